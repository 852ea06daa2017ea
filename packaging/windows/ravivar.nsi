; The per-user installer of ravivar for Windows: no administrator rights; the program goes to
; %LOCALAPPDATA%\Programs\ravivar, where the user can write, so its settings (RAVIVAR.INI) and
; files live beside it as in the portable folder. Start menu entry and uninstaller.
;   makensis -DVERSION=1.3.2 -DDEPLOY=<deploy folder> -DOUTFILE=<setup.exe> -DICON=<ico> ravivar.nsi
Unicode true
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define APPNAME "RAVivar"
!define UNINSTKEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ravivar"

Name "${APPNAME} ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$LOCALAPPDATA\Programs\ravivar"
InstallDirRegKey HKCU "Software\ravivar" "InstallDir"
ShowInstDetails show

!include "MUI2.nsh"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Japanese"

Section "ravivar"
  SetShellVarContext current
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
  WriteRegDWORD HKCU "${UNINSTKEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTKEY}" "NoRepair" 1
SectionEnd

; The program and its samples go; the user's own files (settings, reservations, macros, journal)
; stay where they are.
Section "Uninstall"
  SetShellVarContext current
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
SectionEnd
