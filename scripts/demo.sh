#!/usr/bin/env bash
# The demonstration: ravivar against the simulated transmitter unit, without any hardware.
#
#   scripts/demo.sh              with a display: the window until you close it;
#                                without one: a timed run on a virtual X server with screenshots
#   scripts/demo.sh --headless   the timed run with screenshots even when there is a display
#   scripts/demo.sh --lirc       either of them with lircd (its file driver, which writes every
#                                signal to demo/lircd-sent.txt) instead of the simulated unit
#
# It lays out a folder of its own (./demo, or RAVIVAR_DEMO_DIR) holding a copy of the program
# (whose settings live beside it), a RAVIVAR.INI whose [PORTS] section points COM1 at the
# simulated unit, a reservation file with two entries due in a minute or two and one on every
# weekday, and a macro file. The folder is laid out anew at every start.
# Expects build/bin/ravivar and build/bin/ravivar-unitsim (./run builds them first).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BIN=${RAVIVAR_BIN:-$ROOT/build/bin}
DEMO=${RAVIVAR_DEMO_DIR:-$ROOT/demo}
LINK=$DEMO/com1
UNIT_LOG=$DEMO/unit.log
# Seconds from the start to the two demonstration entries.
FIRST_IN=${RAVIVAR_DEMO_FIRST:-66}
SECOND_IN=${RAVIVAR_DEMO_SECOND:-82}
# The window in twips (15 a pixel): roomier than the program's own default, so the screenshots
# show whole lines of the list and the log.
WIN_WIDTH=10500
WIN_HEIGHT=4800

headless=0
in_xvfb=0
lirc=0
LIRC_SOCKET=$DEMO/lircd.sock
LIRC_SENT=$DEMO/lircd-sent.txt
for arg in "$@"; do
    case "$arg" in
    --headless) headless=1 ;;
    --in-xvfb) headless=1 in_xvfb=1 ;;
    --lirc) lirc=1 ;;
    -h | --help)
        sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
        exit 0
        ;;
    *)
        echo "demo: unknown option $arg (see $0 --help)" >&2
        exit 2
        ;;
    esac
done
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    headless=1
fi

for program in ravivar ravivar-unitsim; do
    if [ ! -x "$BIN/$program" ]; then
        echo "demo: $BIN/$program is missing; build first (./run does)" >&2
        exit 1
    fi
done

# The timed run needs its own X server: start this script again under one.
if [ $headless -eq 1 ] && [ $in_xvfb -eq 0 ]; then
    for tool in xvfb-run import xdotool; do
        if ! command -v "$tool" >/dev/null; then
            echo "demo: $tool is missing (scripts/setup.sh installs it)" >&2
            exit 1
        fi
    done
    echo "No display (or --headless): the demonstration runs for about two minutes on a virtual X server."
    exec xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96 -nolisten tcp" "$0" --in-xvfb \
        $([ $lirc -eq 1 ] && echo --lirc)
fi

# ---- The demo folder ----------------------------------------------------------------------------

KANJI=(日 月 火 水 木 金 土)
start=$(date +%s)
first_at=$((start + FIRST_IN))
second_at=$((start + SECOND_IN))

weekday_of() { echo "${KANJI[$(date -d "@$1" +%w)]}"; }
# A text file as Windows users keep them: CRLF line ends.
crlf() { sed 's/$/\r/'; }

prepare() {
    mkdir -p "$DEMO"
    # The program keeps its one-program lock beside its settings: only in a folder no one else
    # may change.
    chmod go-w "$DEMO"
    rm -f "$DEMO"/RAVIVAR.* "$DEMO"/*.png "$UNIT_LOG" "$DEMO/ravivar.log" "$DEMO"/lircd*
    cp -f "$BIN/ravivar" "$DEMO/ravivar"

    crlf >"$DEMO/RAVIVAR.INI" <<EOF
[POSITION]
TOP= 100
LEFT= 100
HEIGHT= $WIN_HEIGHT
WIDTH= $WIN_WIDTH
[OPTION]
COMPORT= 1
RESERVFILE=$DEMO/RAVIVAR.LST
MACROFILE=$DEMO/RAVIVAR.MAC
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
COM1=$LINK
EOF
    if [ $lirc -eq 1 ]; then
        prepare_lirc
    fi

    crlf >"$DEMO/RAVIVAR.MAC" <<'EOF'
;名前   コマンド                   備考
TVON    D1/12,WAIT(50),D1/31       テレビをつけて1チャンネル
REC     TVON,D2/5(100)             録画
TVOFF   D1/12                      テレビを消す
VOLUP   D1/16*3                    音量を3段上げる
NEWS    TVON,D1/33,VOLUP           ニュースの時間
EOF

    # Every weekday once a week, at times that cannot fall into the two minutes of the demo.
    local now_s evening=21:00 morning=6:30
    now_s=$((10#$(date -d "@$start" +%H) * 3600 + 10#$(date -d "@$start" +%M) * 60))
    if [ $now_s -ge $((20 * 3600 + 50 * 60)) ] && [ $now_s -le $((21 * 3600 + 5 * 60)) ]; then
        evening=21:30
    fi
    if [ $now_s -ge $((6 * 3600 + 20 * 60)) ] && [ $now_s -le $((6 * 3600 + 35 * 60)) ]; then
        morning=7:00
    fi

    {
        echo ";日付/曜日  時刻      コマンド            コメント"
        echo ";お試し用の予約です（./run が起動のたびに作り直します）"
        printf '%-10s %-9s %-19s %s\n' "$(date -d "@$first_at" +%Y/%m/%d)" \
            "$(date -d "@$first_at" +%H:%M:%S)" TVON ";一分後 テレビをつける"
        printf '%-10s %-9s %-19s %s\n' "$(weekday_of "$second_at")" \
            "$(date -d "@$second_at" +%H:%M:%S)" "REC,D1/4" ";毎週この時刻に録画"
        echo ";毎週の予約"
        printf '%-10s %-9s %-19s %s\n' \
            日 "$morning" NEWS ";日曜の朝" \
            月 "$evening" REC ";月曜ドラマ" \
            火 "$morning" NEWS ";朝のニュース" \
            水 "$evening" "REC*2" ";二回送る" \
            木 "$morning" "TVON,VOLUP" ";音量も上げる" \
            金 "$evening" "D1/12(50),D2/3" ";コードを直接送る" \
            土 "$evening" TVOFF ";消し忘れ防止"
    } | crlf >"$DEMO/RAVIVAR.LST"
}

# lircd's side: the settings name its socket and map the codes of the macros to buttons of two
# NEC remotes of its configuration.
prepare_lirc() {
    crlf >>"$DEMO/RAVIVAR.INI" <<EOF
[OPTION2]
TRANSMITTER=lirc
LIRCSOCKET=$LIRC_SOCKET
[LIRC]
1,12=tv KEY_POWER
1,*=tv CODE_%d
2,5=recorder KEY_RECORD
2,*=recorder CODE_%d
EOF
    local remote code
    for remote in "tv 0x20DF KEY_POWER:0x10EF CODE_4:0x04FB CODE_16:0x906F CODE_31:0x1FE0 CODE_33:0x21DE" \
        "recorder 0x10EF KEY_RECORD:0x807F CODE_3:0x03FC"; do
        set -- $remote
        printf 'begin remote\n  name %s\n  bits 16\n  flags SPACE_ENC|CONST_LENGTH\n' "$1"
        printf '  header 9000 4500\n  one 560 1690\n  zero 560 560\n  ptrail 560\n'
        printf '  repeat 9000 2250\n  pre_data_bits 16\n  pre_data %s\n  gap 108000\n' "$2"
        printf '  begin codes\n'
        shift 2
        for code in "$@"; do printf '    %s %s\n' "${code%%:*}" "${code#*:}"; done
        printf '  end codes\nend remote\n'
    done >"$DEMO/lircd.conf"
}

# The frames lircd's file driver wrote, as "pre_data code" in hex, a line each (repeats left out).
lirc_frames() {
    awk '$1 == "pulse" && $2 > 8000 { head = 1; next }
         head && $1 == "space" { if ($2 > 4000) { bits = 0; n = 0; on = 1 } head = 0; next }
         on && $1 == "space" { bits = bits * 2 + ($2 > 1100); if (++n == 32) { printf "0x%08X\n", bits; on = 0 } }' \
        "$LIRC_SENT" 2>/dev/null || true
}

start_lircd() {
    local lircd
    lircd=$(command -v lircd || echo /usr/sbin/lircd)
    if [ ! -x "$lircd" ]; then
        echo "demo: lircd is missing (scripts/setup.sh installs the package lirc)" >&2
        exit 1
    fi
    "$lircd" --nodaemon --driver=file --device="$LIRC_SENT" --output="$LIRC_SOCKET" \
        --pidfile="$DEMO/lircd.pid" --logfile="$DEMO/lircd.log" "$DEMO/lircd.conf" &
    unit_pid=$!
    if ! wait_for 10 test -S "$LIRC_SOCKET"; then
        echo "demo: lircd did not come up:" >&2
        cat "$DEMO/lircd.log" >&2
        exit 1
    fi
}

# ---- The simulated unit and the program ---------------------------------------------------------

unit_pid=
program_pid=
stop_all() {
    if [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null; then
        kill -TERM "$program_pid" 2>/dev/null || true
        wait "$program_pid" 2>/dev/null || true
    fi
    if [ -n "$unit_pid" ] && kill -0 "$unit_pid" 2>/dev/null; then
        kill -TERM "$unit_pid" 2>/dev/null || true
        wait "$unit_pid" 2>/dev/null || true
    fi
}
trap stop_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
    local deadline=$(($(date +%s) + $1))
    shift
    until "$@"; do
        [ "$(date +%s)" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}

start_unit() {
    rm -f "$LINK"
    if [ $headless -eq 1 ]; then
        "$BIN/ravivar-unitsim" --link "$LINK" --no-commands >"$UNIT_LOG" 2>&1 &
    else
        # Shown in this terminal as it arrives, and kept in unit.log.
        "$BIN/ravivar-unitsim" --link "$LINK" --no-commands > >(tee "$UNIT_LOG") 2>&1 &
    fi
    unit_pid=$!
    if ! wait_for 10 test -e "$LINK"; then
        echo "demo: the simulated unit did not come up:" >&2
        cat "$UNIT_LOG" >&2
        exit 1
    fi
}

sends_received() {
    if [ $lirc -eq 1 ]; then
        lirc_frames | wc -l
    else
        grep -c '  /t' "$UNIT_LOG" 2>/dev/null || true
    fi
}
at_least_sends() { [ "$(sends_received)" -ge "$1" ]; }

# ---- The timed run with screenshots -------------------------------------------------------------

window_id=
find_window() {
    window_id=$(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | head -n 1)
    [ -n "$window_id" ]
}

shot_number=0
shot() {
    shot_number=$((shot_number + 1))
    local file
    file=$DEMO/$(printf '%d-%s.png' "$shot_number" "$1")
    if import -window "$window_id" "$file" 2>/dev/null; then
        echo "  screenshot: $file ($2)"
    else
        echo "  (could not take the screenshot $file)"
    fi
}

# Brings a tab to the front through its keyboard accelerator (Alt+R list, Alt+L log).
show_tab() {
    xdotool windowfocus --sync "$window_id" 2>/dev/null || true
    xdotool key --clearmodifiers "alt+$1" 2>/dev/null || true
    sleep 0.5
}

sleep_until() {
    local left=$(($1 - $(date +%s)))
    [ $left -le 0 ] || sleep "$left"
}

run_timed() {
    "$DEMO/ravivar" >"$DEMO/ravivar.log" 2>&1 &
    program_pid=$!
    if ! wait_for 30 find_window; then
        echo "demo: the window did not appear; the program said:" >&2
        cat "$DEMO/ravivar.log" >&2
        exit 1
    fi
    sleep 2
    # No window manager draws the caption here, so it is told instead.
    echo "  window caption: $(xdotool getwindowname "$window_id" 2>/dev/null)"
    shot upcoming "the pending entry, the upcoming list and the countdown"

    # The countdown is refreshed every minute, and within the last minute once more, at arming.
    sleep_until $((first_at - 2))
    shot countdown "the last minute: the countdown armed for the exact second"
    sleep_until "$first_at"
    if wait_for 10 at_least_sends 1; then
        shot running "the first entry while it runs: the pending box is busy, the countdown **:**:**"
    fi
    # The log line follows the entry's last send and its pause.
    if wait_for 30 at_least_sends 2; then
        sleep 2
    fi
    show_tab l
    shot log-first "the log with the first entry"
    show_tab r
    shot pending "the weekly entry pending next, counted down"

    sleep_until "$second_at"
    if wait_for 40 at_least_sends 6; then
        sleep 2
    fi
    show_tab l
    shot log-both "the log with both entries"
    show_tab r
    shot next "the weekly entries still to come"

    stop_all
    program_pid=

    if [ $lirc -eq 1 ]; then
        echo
        echo "The signals lircd sent (pre_data and code of each NEC frame; see $DEMO/lircd.conf):"
        lirc_frames | sed 's/^/  /'
        local sent
        sent=$(sends_received)
        echo "$sent signals; the screenshots are in $DEMO/ (*.png)."
        if [ "$sent" -lt 6 ]; then
            echo "demo: lircd did not send all the codes of the two entries" >&2
            return 1
        fi
        return 0
    fi
    echo
    echo "What the simulated unit received (\"/c\" is the check, \"/t<channel>,<code>\" a send):"
    sed 's/^/  /' "$UNIT_LOG"
    echo
    local checks sends
    checks=$(grep -c '  /c' "$UNIT_LOG" || true)
    sends=$(sends_received)
    echo "$checks checks and $sends sends; the screenshots are in $DEMO/ (*.png)."
    if [ "$sends" -lt 6 ]; then
        echo "demo: the unit did not receive all the sends of the two entries" >&2
        return 1
    fi
}

# ---- Go -----------------------------------------------------------------------------------------

prepare
if [ $lirc -eq 1 ]; then
    start_lircd
    LINK="lircd at $LIRC_SOCKET"
    sent_line="lircd-sent.txt every signal lircd sent, as pulse and space lines"
else
    start_unit
    sent_line="unit.log      what the simulated unit received"
fi
cat <<EOF
Demo folder: $DEMO
  ravivar       a copy of the program; RAVIVAR.INI beside it, COM1 = $LINK
  RAVIVAR.LST   reservations: $(date -d "@$first_at" +%H:%M:%S) TVON, $(date -d "@$second_at" +%H:%M:%S) REC,D1/4, one on every weekday
  RAVIVAR.MAC   macros TVON, REC, TVOFF, VOLUP, NEWS
  $sent_line
EOF

if [ $headless -eq 1 ]; then
    run_timed
else
    echo
    echo "The countdown reaches zero at $(date -d "@$first_at" +%H:%M:%S); the unit's texts appear here,"
    echo "the log line on the LogView tab. Close the window to end the demonstration."
    echo
    "$DEMO/ravivar" && status=0 || status=$?
    exit "$status"
fi
