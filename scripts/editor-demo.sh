#!/usr/bin/env bash
# The editor used as a user does, keyboard only, under Xvfb: Ctrl+E opens it, a new entry is
# added and given its time and commands, Ctrl+S saves it, and the running program sends it to
# the simulated unit at its second. Leaves docs/editor-reserv.png and docs/editor-macro.png
# (with -144dpi before .png for scripts/editor-demo.sh 144) and prints what the unit received.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

dpi=${1:-96}
suffix=""
[ "$dpi" = 96 ] || suffix="-${dpi}dpi"

if [ -z "${RAVIVAR_SCREENSHOT_DISPLAY:-}" ]; then
    for tool in xvfb-run xdotool import; do
        command -v "$tool" >/dev/null || { echo "editor-demo.sh: $tool is missing" >&2; exit 1; }
    done
    exec env RAVIVAR_SCREENSHOT_DISPLAY=1 xvfb-run -a -s "-screen 0 1280x800x24 -dpi $dpi" "$0" "$@"
fi

work=/tmp/ravivar-editor-demo
mkdir -m 0700 "$work" || { echo "editor-demo.sh: $work is in use" >&2; exit 1; }
unit_pid=""
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$unit_pid" ] && kill "$unit_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

cp build/bin/ravivar "$work/"
build/bin/ravivar-unitsim --link "$work/unit" --no-commands >"$work/unit.log" &
unit_pid=$!
for _ in $(seq 50); do [ -e "$work/unit" ] && break; sleep 0.1; done

day() { date -d "+$1 day" +%Y/%m/%d; }
crlf() { sed 's/$/\r/'; }

crlf >"$work/RAVIVAR.INI" <<EOF
[POSITION]
TOP= 100
LEFT= 100
HEIGHT= 3400
WIDTH= 7200
[OPTION]
COMPORT= 1
RESERVFILE=$work/RAVIVAR.LST
MACROFILE=$work/RAVIVAR.MAC
TXCONTI= 35
TXWAIT= 20
DISPDAYS= 3
[OPTION1]
WAKEUP= 7
PXCHECK= 0
COMMANDLEN= 26
FORCETX=0
PAUSE=0
[PORTS]
COM1=$work/unit
EOF

# CP932 with CRLF, as files made on Windows are.
crlf <<EOF | iconv -f UTF-8 -t CP932 >"$work/RAVIVAR.LST"
;日付・曜日  時刻   コマンド             コメント
$(day 1)  07:30  REC                  ;ニュース
月          21:00  REC*2                ;ドラマ
$(day 2)  12:00  TVON,WAIT(300),D1/31 ;昼の番組

そのうち    7:00   REC                  ;日付が読めない行
$(day 2)  23:15  D2/5(200) RE         ;空白の後ろは無視される
EOF

crlf >"$work/RAVIVAR.MAC" <<EOF
;名前  コマンド                  説明
TVON   D1/12,WAIT(50),D1/31      テレビ
REC    TVON,D2/5(100)            録画
EOF

QT_FONT_DPI=$dpi "$work/ravivar" &
app_pid=$!
window=$(xdotool search --sync --onlyvisible --name "PalvexTimer")
# The start's list check asks about the two faulty lines: no error file.
box=$(xdotool search --sync --onlyvisible --name "List Check" | head -1)
xdotool windowfocus --sync "$box" key Escape
for _ in $(seq 100); do
    xdotool getwindowname "$window" | grep -q "接続中" && break
    sleep 0.1
done
sleep 0.5

# Ctrl+E: the editor.
xdotool windowfocus --sync "$window" key ctrl+e
# The other visible window of the program (its Japanese title is not matched reliably).
editor=""
for _ in $(seq 100); do
    editor=$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | grep -vx "$window" | grep -vx "$box" | head -1 || true)
    [ -n "$editor" ] && break
    sleep 0.1
done
[ -n "$editor" ] || { echo "editor-demo.sh: the editor did not open" >&2; exit 1; }
echo "editor: $(xdotool getwindowname "$editor")"
xdotool windowfocus --sync "$editor"
sleep 0.5

# A new line, due 40 seconds from now (with its seconds), sending D2/7(5).
due=$(date -d "+40 sec" +%H:%M:%S)
IFS=: read -r hh mm ss <<<"$due"
key() { xdotool key --window "$editor" --delay 60 "$@"; }
type() { xdotool type --window "$editor" --delay 60 "$1"; }
key alt+n
# A button's letter clicks it a moment later (the button is seen pressed): type after that.
sleep 0.5
type "D2/7(5)"
key alt+m
type "added by keyboard"
key alt+h ctrl+a
type "$((10#$hh))"
key Tab ctrl+a
type "$((10#$mm))"
key Tab space Tab ctrl+a
type "$((10#$ss))"
key Tab
sleep 0.8
import -window "$editor" "$root/docs/editor-reserv$suffix.png"
echo "docs/editor-reserv$suffix.png"
key ctrl+s
# The list keeps two lines that cannot run: the save lists them and asks; Enter says yes.
question=""
for _ in $(seq 50); do
    question=$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | grep -vx "$window" | grep -vx "$editor" | grep -vx "$box" | head -1 || true)
    [ -n "$question" ] && break
    sleep 0.1
done
if [ -n "$question" ]; then
    sleep 0.5
    import -window "$question" "$root/docs/editor-save-question$suffix.png"
    echo "docs/editor-save-question$suffix.png"
    xdotool windowfocus --sync "$question" key Return
fi
sleep 0.5
echo "saved:"
iconv -f CP932 -t UTF-8 "$work/RAVIVAR.LST" | sed 's/\r$/ [CRLF]/'

key alt+k
sleep 0.3
key Down
sleep 0.8
import -window "$editor" "$root/docs/editor-macro$suffix.png"
echo "docs/editor-macro$suffix.png"

echo "due at $due; waiting for the unit"
for _ in $(seq 600); do
    grep -q "/t2,7" "$work/unit.log" && break
    sleep 0.1
done
grep "/t" "$work/unit.log" || { echo "editor-demo.sh: nothing was sent" >&2; exit 1; }
kill -TERM "$app_pid"
wait "$app_pid" || true
app_pid=""
