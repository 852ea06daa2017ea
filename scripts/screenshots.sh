#!/usr/bin/env bash
# Pictures of the window's three tabs for the README: docs/window-reservlist.png,
# docs/window-logview.png, docs/window-setting.png on a screen of 96 dpi, and the same with
# -144dpi before .png on a screen of 144 dpi (scripts/screenshots.sh 144).
#
# The program runs from a temporary folder (its settings, reservation and macro files beside
# it) under Xvfb with the Japanese fonts, talking to the simulated unit; xdotool runs one entry
# by hand and marks another to be skipped, so every tab has something to show.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

dpi=${1:-96}
suffix=""
[ "$dpi" = 96 ] || suffix="-${dpi}dpi"

if [ -z "${RAVIVAR_SCREENSHOT_DISPLAY:-}" ]; then
    for tool in xvfb-run xdotool import; do
        command -v "$tool" >/dev/null || { echo "screenshots.sh: $tool is missing" >&2; exit 1; }
    done
    fc-list "Noto Sans Mono CJK JP" | grep -q . || echo "screenshots.sh: fonts-noto-cjk is missing" >&2
    if [ ! -x build/bin/ravivar ] || [ ! -x build/bin/ravivar-unitsim ]; then
        cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
        cmake --build build --target ravivar ravivar-unitsim
    fi
    exec env RAVIVAR_SCREENSHOT_DISPLAY=1 xvfb-run -a -s "-screen 0 1280x800x24 -dpi $dpi" "$0" "$@"
fi

# A fixed folder, so the paths on the settings tab read the same from one run to the next.
work=/tmp/ravivar-sample
mkdir -m 0700 "$work" || { echo "screenshots.sh: $work is in use" >&2; exit 1; }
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
build/bin/ravivar-unitsim --link "$work/unit" --no-commands >/dev/null &
unit_pid=$!
for _ in $(seq 50); do [ -e "$work/unit" ] && break; sleep 0.1; done

day() { date -d "+$1 day" +%Y/%m/%d; }
crlf() { sed 's/$/\r/'; }

crlf >"$work/RAVIVAR.INI" <<EOF
[POSITION]
TOP= 300
LEFT= 300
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

crlf >"$work/RAVIVAR.LST" <<EOF
;日付・曜日  時刻   コマンド             コメント
$(day 1)  06:45  TVON                 ;天気予報
$(day 1)  07:30  REC                  ;ニュース
$(day 1)  21:00  REC*2                ;ドラマ 2話
$(day 2)  12:00  TVON,WAIT(300),D1/31 ;昼の番組
$(day 2)  07:30  REC                  ;ニュース
$(day 2)  23:15  D2/5(200)            ;深夜
EOF

crlf >"$work/RAVIVAR.MAC" <<EOF
;名前  コマンド                  説明
TVON   D1/12,WAIT(50),D1/31      テレビ
REC    TVON,D2/5(100)            録画
EOF

# The resolution as a desktop sets it (Xft.dpi): Qt then scales the window.
QT_FONT_DPI=$dpi "$work/ravivar" &
app_pid=$!
window=$(xdotool search --sync --onlyvisible --name "PalvexTimer")
# The load ends with the connection check: the caption then shows the link.
for _ in $(seq 100); do
    xdotool getwindowname "$window" | grep -q "接続中" && break
    sleep 0.1
done
sleep 0.5

# Items of the upcoming list: 1440 twips to the inch at 96 dpi, so 15 twips a pixel; Qt scales
# the whole window on a screen of more dots to the inch.
list_x=$(((60 + 120 + 400) * dpi / 96 / 15))
row_y() { echo $((((60 + 720) / 15 + 9 + 17 * $1) * dpi / 96)); }
xdotool mousemove --window "$window" "$list_x" "$(row_y 0)" click 1
sleep 0.3
xdotool click --repeat 2 --delay 80 1 # run the 07:30 news by hand
sleep 8
xdotool mousemove --window "$window" "$list_x" "$(row_y 3)" click 1
sleep 0.3
xdotool click 3 # mark the 12:00 programme to be skipped
sleep 0.5
xdotool mousemove --window "$window" 5 5
sleep 0.3

mkdir -p docs
shot() {
    sleep 0.6
    import -window "$window" "$root/docs/$1"
    echo "docs/$1"
}
shot "window-reservlist$suffix.png"
xdotool key --window "$window" alt+l
shot "window-logview$suffix.png"
xdotool key --window "$window" alt+s
shot "window-setting$suffix.png"

# The port chooser's list dropped down: a window of its own, so the screen's picture around it.
combo_x=$(((60 + 3720 + 915 - 120) * dpi / 96 / 15))
combo_y=$(((60 + 1200 + 140) * dpi / 96 / 15 + 9 * dpi / 96))
xdotool mousemove --window "$window" "$combo_x" "$combo_y" click 1
sleep 0.8
eval "$(xdotool getwindowgeometry --shell "$window")"
import -window root -crop "$((WIDTH + 200))x$((HEIGHT + 100))+$X+$Y" "$root/docs/port-chooser$suffix.png"
echo "docs/port-chooser$suffix.png"
xdotool key Escape
sleep 0.3

# A guide's file with two programmes handed to the running window by a second start.
"$work/ravivar" "$root/tests/fixtures/iepg/multi.tvpi" >/dev/null 2>&1 || true
dialog=""
for _ in $(seq 100); do
    dialog=$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | grep -vx "$window" | head -1 || true)
    [ -n "$dialog" ] && break
    sleep 0.1
done
if [ -n "$dialog" ]; then
    sleep 1.5
    import -window "$dialog" "$root/docs/import-dialog$suffix.png"
    echo "docs/import-dialog$suffix.png ($(xdotool getwindowgeometry "$dialog" | grep Geometry))"
    xdotool windowfocus --sync "$dialog" key Escape
else
    echo "screenshots.sh: the guide's confirmation did not open" >&2
fi

kill -TERM "$app_pid"
wait "$app_pid" || true
app_pid=""
