; The per-user installer of ravivar for Windows: no administrator rights; the program goes to
; %LOCALAPPDATA%\Programs\ravivar, where the user can write, so its settings (RAVIVAR.INI) and
; files live beside it as in the portable folder. Start menu entry, uninstaller, and the TV guide's
; iEPG files (.tvpi) opened with the program, for this user only.
;   makensis -DVERSION=1.3.2 -DDEPLOY=<deploy folder> -DOUTFILE=<setup.exe> -DICON=<ico> ravivar.nsi
Unicode true
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define APPNAME "RAVivar"
!define UNINSTKEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ravivar"
!define CLASSES "Software\Classes"
!define PROGID "ravivar.tvpi"

!define PUBLISHER "ravivar"
!define URL "https://github.com/ravivar/ravivar"
!define RUNFOLDER "$LOCALAPPDATA\ravivar"
; Started with Windows: the user's Run value, the program in the status area without a window (the
; same value as the settings tab's "Windows の起動時に開始" writes).
!define RUNKEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUNCOMMAND '"$INSTDIR\ravivar.exe" --minimized'

Name "${APPNAME} ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
; The setup program's own details (Explorer's Details tab).
VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1041 "ProductName" "${APPNAME}"
VIAddVersionKey /LANG=1041 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1041 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1041 "FileDescription" "${APPNAME} ${VERSION} のセットアップ"
VIAddVersionKey /LANG=1041 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1041 "LegalCopyright" "GPL-3.0-or-later"
InstallDir "$LOCALAPPDATA\Programs\ravivar"
InstallDirRegKey HKCU "Software\ravivar" "InstallDir"
ShowInstDetails show

; The modern pages put their own icons in place unless told the program's.
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!include "MUI2.nsh"
!include "FileFunc.nsh"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
; The last page offers the start with Windows, ticked; a silent run (/S) does the same unless
; /NOAUTOSTART is given.
!define MUI_FINISHPAGE_SHOWREADME ""
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Windows の起動時に開始（通知領域で動作します）"
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION startWithWindows
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Japanese"

; A running program holds its files: the user is asked to end it first (a silent run gives up).
!macro WAIT_FOR_PROGRAM_END UN
Function ${UN}waitForProgramEnd
  retry:
  IfFileExists "$INSTDIR\ravivar.exe" 0 done
  ClearErrors
  FileOpen $0 "$INSTDIR\ravivar.exe" a
  IfErrors 0 free
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "RAVivar が動いています。$\r$\nタスクトレイのアイコンの「終了」で終わらせてから［再試行］を押してください。" \
      /SD IDCANCEL IDRETRY retry
    Abort
  free:
  FileClose $0
  done:
FunctionEnd
!macroend
!insertmacro WAIT_FOR_PROGRAM_END ""
!insertmacro WAIT_FOR_PROGRAM_END "un."

Function startWithWindows
  WriteRegStr HKCU "${RUNKEY}" "ravivar" '${RUNCOMMAND}'
FunctionEnd

Section "ravivar"
  SetShellVarContext current
  Call waitForProgramEnd
  SetOutPath "$INSTDIR"
  File /r "${DEPLOY}\*.*"
  ; The samples become the user's files on a first installation only: an update keeps theirs.
  IfFileExists "$INSTDIR\RAVIVAR.LST" +2 0
    CopyFiles /SILENT "$INSTDIR\examples\RAVIVAR.LST" "$INSTDIR\RAVIVAR.LST"
  IfFileExists "$INSTDIR\RAVIVAR.MAC" +2 0
    CopyFiles /SILENT "$INSTDIR\examples\RAVIVAR.MAC" "$INSTDIR\RAVIVAR.MAC"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateDirectory "$SMPROGRAMS\${APPNAME}"
  CreateShortcut "$SMPROGRAMS\${APPNAME}\${APPNAME}.lnk" "$INSTDIR\ravivar.exe"
  CreateShortcut "$SMPROGRAMS\${APPNAME}\${APPNAME} のアンインストール.lnk" "$INSTDIR\uninstall.exe"
  WriteRegStr HKCU "Software\ravivar" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTKEY}" "DisplayName" "${APPNAME} ${VERSION}"
  WriteRegStr HKCU "${UNINSTKEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTKEY}" "DisplayIcon" "$INSTDIR\ravivar.exe"
  WriteRegStr HKCU "${UNINSTKEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTKEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTKEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKCU "${UNINSTKEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTKEY}" "URLInfoAbout" "${URL}"
  WriteRegStr HKCU "${UNINSTKEY}" "HelpLink" "${URL}"
  ; The size Settings → Apps shows, in KB.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTKEY}" "EstimatedSize" "$0"
  WriteRegDWORD HKCU "${UNINSTKEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTKEY}" "NoRepair" 1
  ; .tvpi: a TV guide's iEPG file opens the program's import window. The file type becomes ours
  ; unless another program already has it; we are listed under "open with" in any case.
  WriteRegStr HKCU "${CLASSES}\${PROGID}" "" "テレビ番組情報 (iEPG)"
  WriteRegStr HKCU "${CLASSES}\${PROGID}\DefaultIcon" "" "$INSTDIR\ravivar.exe,0"
  WriteRegStr HKCU "${CLASSES}\${PROGID}\shell\open\command" "" '"$INSTDIR\ravivar.exe" "%1"'
  ReadRegStr $0 HKCU "${CLASSES}\.tvpi" ""
  StrCmp $0 "" 0 +2
    WriteRegStr HKCU "${CLASSES}\.tvpi" "" "${PROGID}"
  WriteRegStr HKCU "${CLASSES}\.tvpi" "Content Type" "application/x-tv-program-info"
  WriteRegStr HKCU "${CLASSES}\.tvpi\OpenWithProgids" "${PROGID}" ""
  ; A browser that gets the file by its content type saves it as .tvpi.
  WriteRegStr HKCU "${CLASSES}\MIME\Database\Content Type\application/x-tv-program-info" \
    "Extension" ".tvpi"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
  IfSilent 0 autostartDone
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/NOAUTOSTART" $1
    IfErrors 0 autostartDone
    Call startWithWindows
  autostartDone:
SectionEnd

; The program and its samples go; the user's own files (settings, reservations, macros, journal)
; stay where they are.
Section "Uninstall"
  SetShellVarContext current
  Call un.waitForProgramEnd
  Delete "$SMPROGRAMS\${APPNAME}\*.lnk"
  RMDir "$SMPROGRAMS\${APPNAME}"
  Delete "$INSTDIR\ravivar.exe"
  Delete "$INSTDIR\*.dll"
  Delete "$INSTDIR\qt.conf"
  Delete "$INSTDIR\LICENSE.txt"
  RMDir /r "$INSTDIR\platforms"
  RMDir /r "$INSTDIR\styles"
  RMDir /r "$INSTDIR\imageformats"
  RMDir /r "$INSTDIR\translations"
  RMDir /r "$INSTDIR\examples"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTKEY}"
  DeleteRegKey HKCU "Software\ravivar"
  ; The start with Windows goes when it starts this copy (a portable copy's stays).
  ReadRegStr $0 HKCU "${RUNKEY}" "ravivar"
  StrCmp $0 '${RUNCOMMAND}' 0 +2
    DeleteRegValue HKCU "${RUNKEY}" "ravivar"
  ; The program's own lock folders (one program per settings file); nothing of the user's.
  FindFirst $0 $1 "${RUNFOLDER}\run-*"
  runFolders:
    StrCmp $1 "" runFoldersDone
    RMDir /r "${RUNFOLDER}\$1"
    FindNext $0 $1
    Goto runFolders
  runFoldersDone:
  FindClose $0
  RMDir "${RUNFOLDER}"
  ; The file type goes with us; what another program set for .tvpi stays.
  DeleteRegKey HKCU "${CLASSES}\${PROGID}"
  DeleteRegValue HKCU "${CLASSES}\.tvpi\OpenWithProgids" "${PROGID}"
  DeleteRegKey /ifempty HKCU "${CLASSES}\.tvpi\OpenWithProgids"
  ReadRegStr $0 HKCU "${CLASSES}\.tvpi" ""
  StrCmp $0 "${PROGID}" 0 +3
    DeleteRegValue HKCU "${CLASSES}\.tvpi" ""
    DeleteRegValue HKCU "${CLASSES}\.tvpi" "Content Type"
  DeleteRegKey /ifempty HKCU "${CLASSES}\.tvpi"
  ReadRegStr $0 HKCU "${CLASSES}\MIME\Database\Content Type\application/x-tv-program-info" "Extension"
  StrCmp $0 ".tvpi" 0 +2
    DeleteRegKey HKCU "${CLASSES}\MIME\Database\Content Type\application/x-tv-program-info"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd
