#!/usr/bin/env bash
# Builds the Windows version (scripts/windows-build.sh, with its tests) and checks it under wine
# on a virtual X server:
#   - the logic test programs that need no pseudo-terminal and no D-Bus, cross-built;
#   - ravivar.exe in a folder with RAVIVAR.INI and CP932/CRLF reservation and macro files, COM1
#     mapped to the simulated unit's pseudo-terminal: the link check is answered, an entry is
#     sent at its second with the right texts, the journal is written, and a screenshot of the
#     window is kept (build-windows/ravivar-wine.png);
#   - the program's folder on another drive letter (D:, started from elsewhere) with the settings
#     naming its files relative to it, as a folder moved or a USB stick renamed has;
#   - the command-line modes printing in a console (cmd /c) with their exit codes;
#   - the settings tab's "Windows の起動時に開始" writing and removing the user's Run value, and
#     the program started as that value starts it (--minimized: no window until a second start);
#   - the window's layout tests at 96 and 144 dpi with the Windows style and fonts;
#   - the exe's version information and manifest, the installer's and uninstaller's icons;
#   - the installer installed and uninstalled silently, and the portable zip;
#   - windows-build.sh's own Qt build as root: a failure stops it with its reason.
# Prints "N passed, N failed" at the end; exits non-zero when a check failed.
# Qt for Windows: RAVIVAR_QT_WIN as for scripts/windows-build.sh. Wine runs in its own prefix,
# build-windows/wine (made at the first run, about half a minute).
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
OUT=$ROOT/build-windows
export WINEPREFIX=$OUT/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# wine hands the environment on: the Windows programs keep their run-time files in their own
# temporary folder, not in the Linux session's.
unset XDG_RUNTIME_DIR

source scripts/setup.sh
# wine (64-bit), the virtual X server, screenshots; the simulated unit is built natively.
RAVIVAR_PACKAGES=(wine wine64 xvfb xauth x11-utils xdotool imagemagick unzip icoutils
    cmake ninja-build g++ qt6-base-dev qt6-base-dev-tools qt6-serialport-dev)
ensure_packages || exit 1

passed=0
failed=0
check() { # check NAME COMMAND...: runs the command, counts and tells the outcome
    local name=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
        echo "PASS  $name"
    else
        failed=$((failed + 1))
        echo "FAIL  $name"
    fi
}
finish() {
    [ -n "${UNIT_PID:-}" ] && kill "$UNIT_PID" 2>/dev/null
    wineserver -k 2>/dev/null
    [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
    exit $?
}

echo "== Building"
if ! RAVIVAR_WIN_TESTS=1 scripts/windows-build.sh; then
    failed=$((failed + 1))
    echo "FAIL  windows build"
    finish
fi
passed=$((passed + 1))
echo "PASS  windows build"
VERSION=$(sed -n 's/^project(ravivar VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
DEPLOY=$OUT/deploy

# ---- Resources -----------------------------------------------------------------------------------
echo "== Version information, manifest and icons"
# The version information's texts are UTF-16.
versioninfo=$(wrestool -x --raw -t16 "$DEPLOY/ravivar.exe" 2>/dev/null | strings -el | tr '\n' ' ')
check "ravivar.exe tells its version ($versioninfo)" bash -c \
    "grep -q 'ProductName RAVivar' <<<'$versioninfo' && grep -q 'ProductVersion $VERSION' <<<'$versioninfo' &&
     grep -q 'FileDescription' <<<'$versioninfo' && grep -q 'LegalCopyright' <<<'$versioninfo'"
check "ravivar.exe carries its manifest (per-monitor DPI v2, Windows 10/11)" bash -c \
    "wrestool -x --raw -t24 '$DEPLOY/ravivar.exe' | grep -q PerMonitorV2 &&
     wrestool -x --raw -t24 '$DEPLOY/ravivar.exe' | grep -q 8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a"
check "objdump sees the resources" bash -c \
    "x86_64-w64-mingw32-objdump -p '$DEPLOY/ravivar.exe' | grep -q 'Resource Directory'"
same_icon() { # same_icon EXE: the 32-pixel picture of EXE's icon is the program's
    local got=$OUT/icon-$(basename "$1").ico i j
    wrestool -x -t14 "$1" >"$got" 2>/dev/null
    i=$(identify "$got" 2>/dev/null | grep -n ' 32x32 ' | head -1 | cut -d: -f1)
    j=$(identify "$ROOT/packaging/windows/ravivar.ico" | grep -n ' 32x32 ' | head -1 | cut -d: -f1)
    [ -n "$i" ] && [ -n "$j" ] &&
        [ "$(compare -metric AE "$got[$((i - 1))]" "$ROOT/packaging/windows/ravivar.ico[$((j - 1))]" null: 2>&1)" = 0 ]
}
check "ravivar.exe has the program's icon" same_icon "$DEPLOY/ravivar.exe"
check "the installer has the program's icon" same_icon "$OUT/ravivar-$VERSION-win64-setup.exe"

# ---- windows-build.sh's own Qt build -------------------------------------------------------------
echo "== windows-build.sh without a Qt for Windows, as $(id -un)"
# A stand-in for the 40-minute recipe that notes how it was called and fails; the real deploy stays.
FALLBACK=$OUT/fallback
rm -rf "$FALLBACK"
mkdir -p "$FALLBACK"
printf '#!/bin/sh\necho "JOBS=$JOBS into $1" >"%s/called"\nmkdir -p "$1/qt6-win64/lib"\nexit 3\n' \
    "$FALLBACK" >"$FALLBACK/builder.sh"
chmod +x "$FALLBACK/builder.sh"
env -u RAVIVAR_QT_WIN RAVIVAR_WIN_CACHE="$FALLBACK/cache" RAVIVAR_QT_BUILDER="$FALLBACK/builder.sh" \
    JOBS=2 scripts/windows-build.sh >"$FALLBACK/out.txt" 2>&1
status=$?
check "the Qt build is started with its jobs ($(cat "$FALLBACK/called" 2>/dev/null))" \
    grep -q '^JOBS=2 into ' "$FALLBACK/called"
check "its failure stops windows-build.sh with the reason (status $status)" bash -c \
    "[ $status -ne 0 ] && grep -q 'Building Qt for Windows failed' '$FALLBACK/out.txt'"
check "no half-made Qt is left in its place, the last deploy stays" bash -c \
    "[ ! -e '$FALLBACK/cache/qt-build/qt6-win64' ] && [ -f '$DEPLOY/ravivar.exe' ]"

# The simulated unit, built for this machine.
cmake -S . -B "$OUT/native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null &&
    cmake --build "$OUT/native" -j 2 --target ravivar-unitsim >/dev/null ||
    { failed=$((failed + 1)); echo "FAIL  native ravivar-unitsim"; finish; }

# One virtual X server for every wine program of this run.
for n in $(seq 90 130); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || break
done
Xvfb ":$n" -screen 0 1024x768x24 -dpi 96 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
export DISPLAY=":$n"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.2; done

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "== Making the wine prefix $WINEPREFIX"
    wine wineboot -i >/dev/null 2>&1
    wine winecfg -v win10 >/dev/null 2>&1
    wineserver -w
fi

# ---- The command line in a console ---------------------------------------------------------------
echo "== The command-line modes in a console (cmd /c)"
# Under wine the standard streams are the Unix ones and the program keeps them; on Windows an
# unconnected stream is joined to the starting console (useStartingConsole).
CLI=$OUT/cli
rm -rf "$CLI"
mkdir -p "$CLI"
cp -r "$DEPLOY"/. "$CLI/"
cp "$DEPLOY/examples/RAVIVAR.LST" "$DEPLOY/examples/RAVIVAR.MAC" "$CLI/"
printf '2030/01/09 25:99 NOSUCHMACRO\r\n' >"$CLI/BAD.LST"
cli() { # cli ARGS: the program run through cmd /c in its folder; its output, then "status=N"
    (cd "$CLI" && wine cmd /c "ravivar.exe $*" 2>&1)
    echo "status=$?"
}
out=$(cli --version | tr -d '\r' | tr '\n' ' ')
check "--version prints in the console, status 0 ($out)" test "$out" = "ravivar $VERSION status=0 "
out=$(cli --check | tr -d '\r' | tr '\n' ' ')
check "--check prints in Japanese, status 0 ($out)" bash -c \
    "grep -q 'RAVIVAR.LST に問題は見つかりませんでした。' <<<'$out' && grep -q 'status=0 \$' <<<'$out'"
out=$(cli --check BAD.LST | tr -d '\r' | tr '\n' ' ')
check "--check of a faulty list: status 1 as on Linux ($out)" bash -c "grep -q 'status=1 \$' <<<'$out'"
out=$(cli --check NOSUCH.LST | tr -d '\r' | tr '\n' ' ')
check "--check of a missing list: status 2 as on Linux ($out)" bash -c "grep -q 'status=2 \$' <<<'$out'"

# ---- Test programs -------------------------------------------------------------------------------
echo "== Test programs under wine"
TESTS=$OUT/tests
rm -rf "$TESTS"
mkdir -p "$TESTS"
# The program's folder as deployed: the window's tests need its platform and style plugins.
cp -r "$DEPLOY"/. "$TESTS/"
QT=$(sed -n 's/^QT_WIN64_PREFIX:PATH=//p' "$OUT/build/CMakeCache.txt")
cp "$QT/bin/Qt6Test.dll" "$TESTS/"
# The screen's resolution as Windows sets it (96 dpi, 144 for the layout's second run).
screen_dpi() {
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
    wineserver -k 2>/dev/null
}
screen_dpi 96
# Left out under wine, checked on Linux: the daylight-saving cases set the local time zone through
# TZ, which Windows' own time zone does not follow; the windows fitting a 1280x800 screen lay out
# that screen offscreen, where wine has its virtual X server's.
NOT_UNDER_WINE="daylightSaving windowsFitTheScreen"
run_test() { # run_test NAME LOGNAME [ENV=VALUE…]: one test program under wine, told as one check
    local name=$1 logname=$2 functions=() f status totals
    shift 2
    local log=$OUT/$logname.txt
    for f in $(cd "$TESTS" && wine "$name.exe" -functions 2>/dev/null | tr -d '\r()'); do
        [[ " $NOT_UNDER_WINE " == *" $f "* ]] || functions+=("$f")
    done
    rm -f "$TESTS/$logname.txt"
    (cd "$TESTS" && env "$@" wine "$name.exe" -o "$logname.txt,txt" "${functions[@]}") >/dev/null 2>&1
    status=$?
    tr -d '\r' <"$TESTS/$logname.txt" >"$log" 2>/dev/null
    totals=$(grep -o 'Totals: [0-9]* passed, [0-9]* failed, [0-9]* skipped' "$log")
    if [ "$status" -eq 0 ] && [ -n "$totals" ]; then
        check "$logname ($totals)" true
    else
        grep -E '^(FAIL|XPASS)' "$log" | sed 's/^/      /'
        check "$logname ($totals; log: $log)" false
    fi
}
for exe in "$OUT"/build/bin/tst_*.exe; do
    name=$(basename "$exe" .exe)
    cp "$exe" "$TESTS/"
    run_test "$name" "$name" RAVIVAR_TEST_SYSTEM_DPI=96
done
# The layout once more on a screen of 144 dpi (the frames, the texts, the editor's date box),
# with the Windows style and fonts.
screen_dpi 144
run_test tst_layout tst_layout-144dpi RAVIVAR_TEST_SYSTEM_DPI=144
screen_dpi 96

# ---- The program against the simulated unit ------------------------------------------------------
echo "== ravivar.exe under wine against the simulated unit on COM1"
E2E=$OUT/e2e
rm -rf "$E2E"
# The program's folder on drive D:, as a folder moved or a USB stick given another letter: the
# settings name its files relative to it, and the program is started from another folder.
mkdir -p "$E2E/drive-d/app"
ln -sfn "$E2E/drive-d" "$WINEPREFIX/dosdevices/d:"
APP=$E2E/drive-d/app
cp -r "$DEPLOY"/. "$APP/"
"$OUT/native/bin/ravivar-unitsim" --link "$E2E/com1" --no-commands >"$E2E/unit.log" 2>&1 &
UNIT_PID=$!
for _ in $(seq 50); do [ -L "$E2E/com1" ] && break; sleep 0.1; done
PTY=$(readlink -f "$E2E/com1")
wineserver -k 2>/dev/null
wine reg add 'HKLM\Software\Wine\Ports' /v COM1 /t REG_SZ /d "$PTY" /f >/dev/null 2>&1
wineserver -k 2>/dev/null # COM1 is linked to the device when wine starts again
check "COM1 is $PTY in wine's registry" \
    bash -c "wine reg query 'HKLM\\Software\\Wine\\Ports' /v COM1 2>/dev/null | tr -d '\r' | grep -q '$PTY'"

crlf() { sed 's/$/\r/'; }
cp932() { iconv -f UTF-8 -t CP932; }
KANJI=(日 月 火 水 木 金 土)
start=$(date +%s)
# Room for a slow start: wine on a busy machine has taken 50 s to show the window.
due=$((start + 90))
crlf <<EOF | cp932 >"$APP/RAVIVAR.INI"
[POSITION]
TOP= 0
LEFT= 0
HEIGHT= 4800
WIDTH= 10500
[OPTION]
COMPORT= 1
RESERVFILE=RAVIVAR.LST
MACROFILE=RAVIVAR.MAC
TXCONTI= 30
TXWAIT= 10
DISPDAYS= 3
[OPTION1]
WAKEUP= 7
PXCHECK= 0
COMMANDLEN= 26
FORCETX=0
PAUSE=0
EOF
crlf <<'EOF' | cp932 >"$APP/RAVIVAR.MAC"
;名前   コマンド                   備考
TVON    D1/12,WAIT(50),D1/31       テレビをつける
REC     TVON,D2/5(100)             録画
EOF
{
    echo ";日付/曜日  時刻      コマンド            コメント"
    printf '%-10s %-9s %-19s %s\n' "$(date -d "@$due" +%Y/%m/%d)" "$(date -d "@$due" +%H:%M:%S)" \
        TVON ";ウインドウズで送信"
    printf '%-10s %-9s %-19s %s\n' "${KANJI[$(date -d "@$((start + 86400))" +%w)]}" 21:00 REC \
        ";毎週の録画"
} | crlf | cp932 >"$APP/RAVIVAR.LST"
# A lock of one program per settings file left by an earlier run that was cut short goes first:
# wine hands out the same small process numbers again, so the lock could name a running program.
rm -f "$WINEPREFIX"/drive_c/users/*/AppData/Local/ravivar/run-*/*.lock
(cd "$E2E" && wine 'D:\app\ravivar.exe') >"$E2E/ravivar.log" 2>&1 &
APP_PID=$!

waitfor() { # waitfor SECONDS COMMAND...: true once the command succeeds
    local end=$(($(date +%s) + $1))
    shift
    until "$@"; do
        [ "$(date +%s)" -ge "$end" ] && return 1
        sleep 0.5
    done
}
window_id() { xdotool search --name 'PalvexTimer' 2>/dev/null | head -1; }
check "the window opens" waitfor 80 bash -c "[ -n \"\$(xdotool search --name PalvexTimer 2>/dev/null)\" ]"
# Wine cannot resume a computer for a timer and says so (as Windows does where it cannot): the
# program tells it once, in the journal and, with a reservation waiting, in a box, closed here.
check "the journal says the computer cannot be woken here" waitfor 40 bash -c \
    "tr -d '\r' <'$APP/RAVIVAR.LOG' | grep -q \$'\t復帰アラームなし\t'"
if waitfor 15 bash -c "[ -n \"\$(xdotool search --name '^RAVivar\$' 2>/dev/null)\" ]"; then
    box=$(xdotool search --name '^RAVivar$' 2>/dev/null | head -1)
    import -window root "$OUT/ravivar-wine-nowake.png" 2>/dev/null
    xdotool windowfocus --sync "$box" key Return 2>/dev/null
    check "the box that tells it closes" waitfor 15 bash -c \
        "[ -z \"\$(xdotool search --name '^RAVivar\$' 2>/dev/null)\" ]"
fi
check "the link check is answered" waitfor 30 grep -q 'answered Ok' "$E2E/unit.log"
caption=$(xdotool getwindowname "$(window_id)" 2>/dev/null)
check "the caption says connected ($caption)" test "$caption" = "PalvexTimer 1.32　<接続中>"
sleep 1
import -window root "$OUT/ravivar-wine-upcoming.png" 2>/dev/null
check "the entry is sent (the folder on D:, its files named relative to it)" waitfor $((due - $(date +%s) + 20)) grep -q '/t1,31' "$E2E/unit.log"
# The entry's first byte within its due second; how late it came is told.
first=$(awk -v from="$(date -d "@$due" '+%F %T')" \
    '$1 " " substr($2, 1, 8) >= from && /  \+/ { print $1 " " $2; exit }' "$E2E/unit.log")
first_ms=$(date -d "$first" +%s%3N 2>/dev/null || echo 0)
late_ms=$((first_ms - due * 1000))
check "the first byte came at its second ($first, due $(date -d "@$due" +%T), $late_ms ms late)" \
    test "$late_ms" -ge 0 -a "$late_ms" -lt 1000
# The journal tells the run once it has ended, so every text has gone by then.
check "the journal tells the run" waitfor 10 bash -c \
    "tr -d '\r' <'$APP/RAVIVAR.LOG' | grep -P '\t実行\t\[ \]\t\d+ms\t.*TVON.*ウインドウズで送信' >/dev/null"
texts=$(awk -v from="$(date -d "@$due" '+%F %T')" '$1 " " substr($2, 1, 8) >= from && /  \+/ { print $NF }' "$E2E/unit.log" | tr '\n' ' ')
check "the texts of TVON in order ($texts)" test "$texts" = "<CR> /c<CR> /t1,12<CR> <CR> <CR> /t1,31<CR> <CR> "
check "the journal starts with the start line" bash -c "tr -d '\r' <'$APP/RAVIVAR.LOG' | grep -q \$'\t起動\t'"
sleep 2
xdotool key --window "$(window_id)" alt+l 2>/dev/null
sleep 1
import -window root "$OUT/ravivar-wine.png" 2>/dev/null
check "screenshot build-windows/ravivar-wine.png" test -s "$OUT/ravivar-wine.png"
# The start with Windows through the settings tab's box (Alt+W, as a click): the user's Run value
# names the program on D: with --minimized, and goes again with the next press.
RUNKEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
wine reg delete "$RUNKEY" /v ravivar /f >/dev/null 2>&1
run_value() { wine reg query "$RUNKEY" /v ravivar 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ *//p'; }
run_value_is() { local v; v=$(run_value); [ "${v,,}" = "${1,,}" ]; } # paths: any case
xdotool key --window "$(window_id)" alt+s 2>/dev/null
sleep 1
xdotool key --window "$(window_id)" alt+w 2>/dev/null
check "the box writes the Run value ($(waitfor 15 run_value_is '"D:\app\ravivar.exe" --minimized'; run_value))" \
    run_value_is '"D:\app\ravivar.exe" --minimized'
sleep 1
import -window root "$OUT/ravivar-wine-settings.png" 2>/dev/null
xdotool key --window "$(window_id)" alt+w 2>/dev/null
check "the box removes the Run value" waitfor 15 bash -c \
    "! wine reg query '$RUNKEY' /v ravivar >/dev/null 2>&1"
xdotool key --window "$(window_id)" alt+l 2>/dev/null
sleep 1
# Closed with an entry waiting, the window is kept running in the status area (the box's default
# answer); a second start brings it back.
visible() { [ -n "$(xdotool search --onlyvisible --name PalvexTimer 2>/dev/null)" ]; }
xdotool windowfocus --sync "$(window_id)" key alt+F4 2>/dev/null
if waitfor 15 bash -c "[ -n \"\$(xdotool search --name '^RAVivar\$' 2>/dev/null)\" ]"; then
    box=$(xdotool search --name '^RAVivar$' 2>/dev/null | head -1)
    xdotool windowfocus --sync "$box" key Return 2>/dev/null
fi
check "closed with an entry waiting, the window hides to the status area" waitfor 15 bash -c \
    "! { xdotool search --onlyvisible --name PalvexTimer 2>/dev/null | grep -q .; }"
(cd "$E2E" && timeout 60 wine 'D:\app\ravivar.exe') >"$E2E/second.log" 2>&1
check "a second start hands over and shows the hidden window" waitfor 30 visible
# Asked to close as Windows asks a program at the end of the session (the task manager's close
# is the window's close, which asks first while an entry is pending).
# wineboot waits for every program to go; it goes with the wine server below.
wine wineboot --end-session >/dev/null 2>&1 &
check "the program runs its end at the end of the session" waitfor 30 bash -c \
    "tr -d '\r' <'$APP/RAVIVAR.LOG' | tail -1 | grep -q \$'\t終了'"
# Then the process goes (Windows would end it anyway once the session end is answered).
check "the process goes after its end" waitfor 20 bash -c "! kill -0 $APP_PID 2>/dev/null"
check "the settings file stays CP932 with CRLF" bash -c \
    "iconv -f CP932 -t UTF-8 '$APP/RAVIVAR.INI' >/dev/null && grep -q \$'\r\$' '$APP/RAVIVAR.INI'"
# Started as the Run value starts it: no window, the timer running in the status area; a second
# start shows the window.
starts() { tr -d '\r' <"$APP/RAVIVAR.LOG" | grep -c $'\t起動\t'; }
before=$(starts)
(cd "$E2E" && wine 'D:\app\ravivar.exe' --minimized) >"$E2E/minimized.log" 2>&1 &
MIN_PID=$!
check "--minimized starts the timer (its start line)" waitfor 80 bash -c \
    "[ \$(tr -d '\r' <'$APP/RAVIVAR.LOG' | grep -c \$'\t起動\t') -gt $before ]"
sleep 3
import -window root "$OUT/ravivar-wine-minimized.png" 2>/dev/null
check "--minimized shows no window" bash -c "! { xdotool search --onlyvisible --name PalvexTimer 2>/dev/null | grep -q .; }"
(cd "$E2E" && timeout 60 wine 'D:\app\ravivar.exe') >"$E2E/second-minimized.log" 2>&1
check "a second start shows the window of the program started minimised" waitfor 30 visible
wine wineboot --end-session >/dev/null 2>&1 &
waitfor 30 bash -c "! kill -0 $MIN_PID 2>/dev/null"
wineserver -k 2>/dev/null
wait "$APP_PID" 2>/dev/null
kill "$UNIT_PID" 2>/dev/null
UNIT_PID=

# ---- Installer and zip ---------------------------------------------------------------------------
echo "== Installer and portable zip"
SETUP=$OUT/ravivar-$VERSION-win64-setup.exe
ZIP=$OUT/ravivar-$VERSION-win64.zip
user=$(wine cmd /c 'echo %USERNAME%' 2>/dev/null | tr -d '\r')
INSTALLED="$WINEPREFIX/drive_c/users/$user/AppData/Local/Programs/ravivar"
MENU="$WINEPREFIX/drive_c/users/$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/RAVivar"
rm -rf "$INSTALLED"
wine "$SETUP" /S >/dev/null 2>&1
wineserver -w
check "the installer puts the program in %LOCALAPPDATA%\\Programs\\ravivar" \
    test -f "$INSTALLED/ravivar.exe" -a -f "$INSTALLED/Qt6Core.dll" -a -f "$INSTALLED/platforms/qwindows.dll"
check "the installer makes the Start menu entry" test -f "$MENU/RAVivar.lnk"
check "the installer leaves sample files to start with" test -f "$INSTALLED/RAVIVAR.LST" -a -f "$INSTALLED/RAVIVAR.MAC"
check "the program is listed for removal" bash -c \
    "wine reg query 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ravivar' /v UninstallString 2>/dev/null | grep -q uninstall.exe"
entry=$(wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\ravivar' 2>/dev/null | tr -d '\r')
check "the entry names publisher, version, size and link" bash -c \
    "grep -q 'Publisher.*REG_SZ.*ravivar' <<<'$entry' && grep -q 'DisplayVersion.*$VERSION' <<<'$entry' &&
     grep -Eq 'EstimatedSize.*REG_DWORD.*0x[0-9a-f]*[1-9a-f]' <<<'$entry' && grep -q 'URLInfoAbout.*https://' <<<'$entry'"
check "the uninstaller has the program's icon" same_icon "$INSTALLED/uninstall.exe"
check "the installer opens .tvpi files with the program" bash -c \
    "wine reg query 'HKCU\\Software\\Classes\\.tvpi' /ve 2>/dev/null | grep -q ravivar.tvpi &&
     wine reg query 'HKCU\\Software\\Classes\\ravivar.tvpi\\shell\\open\\command' /ve 2>/dev/null |
         tr -d '\r' | grep -qF 'ravivar.exe\" \"%1\"'"
installed_win=$(wine winepath -w "$INSTALLED/ravivar.exe" 2>/dev/null | tr -d '\r')
check "the installer starts the program with Windows (its last page's default; $(run_value))" \
    run_value_is "\"$installed_win\" --minimized"
check "the installed program answers --version" bash -c \
    "cd '$INSTALLED' && wine ravivar.exe --version 2>/dev/null | tr -d '\r' | grep -qx \"ravivar $VERSION\""
echo "user file" >"$INSTALLED/RAVIVAR.INI"
wine "$INSTALLED/uninstall.exe" /S >/dev/null 2>&1
wineserver -w
for _ in $(seq 40); do [ -f "$INSTALLED/ravivar.exe" ] || break; sleep 0.5; done
check "the uninstaller removes the program and the menu entry" \
    test ! -e "$INSTALLED/ravivar.exe" -a ! -e "$INSTALLED/Qt6Core.dll" -a ! -e "$MENU/RAVivar.lnk"
check "the uninstaller keeps the user's settings" test -f "$INSTALLED/RAVIVAR.INI"
check "the uninstaller removes the program's lock folders" bash -c \
    "! ls -d '$WINEPREFIX/drive_c/users/$user/AppData/Local/ravivar/run-'* >/dev/null 2>&1"
check "the uninstaller removes the start with Windows" bash -c \
    "! wine reg query '$RUNKEY' /v ravivar >/dev/null 2>&1"
check "the uninstaller removes the .tvpi file type" bash -c \
    "! wine reg query 'HKCU\\Software\\Classes\\ravivar.tvpi' >/dev/null 2>&1 &&
     ! wine reg query 'HKCU\\Software\\Classes\\.tvpi' >/dev/null 2>&1"
check "the zip holds the program folder" bash -c \
    "unzip -l '$ZIP' | grep -q 'ravivar-$VERSION-win64/ravivar.exe' && unzip -l '$ZIP' | grep -q 'platforms/qwindows.dll'"
ls -l "$SETUP" "$ZIP" | awk '{ printf "      %s  %d bytes\n", $NF, $5 }'
finish
