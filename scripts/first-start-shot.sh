#!/usr/bin/env bash
# The first start as a new user meets it: an empty home, the program in a folder it may not
# write (as the installed package is), a notification daemon (dunst) on a 1280x800 screen under
# Xvfb. Leaves docs/first-start-notice.png (docs/first-start-notice-144dpi.png for
# scripts/first-start-shot.sh 144) and prints the files the start wrote. Run as root, it runs
# the program as the user nobody (root may write into any folder).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

dpi=${1:-96}
suffix=""
[ "$dpi" = 96 ] || suffix="-${dpi}dpi"

if [ -z "${RAVIVAR_SHOT_WORK:-}" ]; then
    for tool in xvfb-run dbus-run-session dunst import; do
        command -v "$tool" >/dev/null || { echo "first-start-shot.sh: $tool is missing" >&2; exit 1; }
    done
    [ -x build/bin/ravivar ] || { echo "first-start-shot.sh: build/bin/ravivar is missing" >&2; exit 1; }
    work=$(mktemp -d /tmp/ravivar-first-start.XXXXXX)
    trap 'rm -rf "$work"' EXIT
    mkdir -p "$work/home" "$work/app"
    cp build/bin/ravivar "$work/app/"
    cp "$0" "$work/shot.sh"
    chmod 0555 "$work/app"
    run=()
    if [ "$(id -u)" = 0 ]; then
        chown -R nobody "$work/home"
        chown nobody "$work"
        run=(runuser -u nobody --)
    fi
    "${run[@]}" env -i PATH="$PATH" HOME="$work/home" RAVIVAR_SHOT_WORK="$work" LANG=C.UTF-8 \
        xvfb-run -a -s "-screen 0 1280x800x24 -dpi $dpi" dbus-run-session -- "$work/shot.sh" "$dpi"
    mkdir -p docs
    cp "$work/shot.png" "docs/first-start-notice$suffix.png"
    echo "docs/first-start-notice$suffix.png"
    exit 0
fi

work=$RAVIVAR_SHOT_WORK
dunst_pid=""
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$dunst_pid" ] && kill "$dunst_pid" 2>/dev/null || true
    wait 2>/dev/null || true
}
trap cleanup EXIT

# The notices as a desktop shows them: at the top right, wide enough for a sentence.
mkdir -p "$HOME/.config/dunst"
cat >"$HOME/.config/dunst/dunstrc" <<DUNST
[global]
    font = Noto Sans CJK JP $((9 * dpi / 96))
    width = $((420 * dpi / 96))
    height = $((300 * dpi / 96))
    offset = 16x16
    origin = top-right
    frame_width = 2
[urgency_normal]
    timeout = 0
DUNST
dunst >/dev/null 2>&1 &
dunst_pid=$!
sleep 1

QT_FONT_DPI=$dpi "$work/app/ravivar" 2>/dev/null &
app_pid=$!
for _ in $(seq 100); do
    [ -e "$HOME/.config/ravivar/RAVIVAR.MAC" ] && break
    sleep 0.1
done
sleep 3
import -window root -crop "$((640 * dpi / 96))x$((400 * dpi / 96))+0+0" "$work/shot.png"
echo "written:"
ls "$HOME/.config/ravivar"
