#!/usr/bin/env bash
# Installs the Debian package with apt into a throw-away Debian 12 root made by debootstrap and
# starts it there as a new ordinary user: once with --version (no display), once on a virtual X
# server with an empty home, answering every message box and telling what it showed. Then the
# package is removed again. Needs root, debootstrap and a Debian mirror, and takes minutes, so
# ./test does not run it.
#   scripts/install-check.sh [package.deb]   (default: the newest build/ravivar_*.deb)
# Screenshots and the settings folder of the first start are left in build/install-check/.
set -euo pipefail
cd "$(dirname "$0")/.."
deb=$(realpath "${1:-$(ls -t build/ravivar_*.deb | head -n 1)}")
mirror=${RAVIVAR_MIRROR:-http://deb.debian.org/debian}
out=$PWD/build/install-check
rm -rf "$out" && mkdir -p "$out"
# Downloads are kept between runs (the root itself is new every time).
cache=${RAVIVAR_INSTALL_CHECK_CACHE:-/var/cache/ravivar-install-check}
mkdir -p "$cache/debootstrap" "$cache/apt"
root=$(mktemp -d /tmp/ravivar-root.XXXXXX)
chmod 755 "$root" # the new user has to get in
cleanup() {
    for m in var/cache/apt/archives dev/pts dev proc; do
        mountpoint -q "$root/$m" && umount "$root/$m"
    done
    rm -rf --one-file-system "$root"
}
trap cleanup EXIT
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }

echo "== debootstrap bookworm ($mirror)"
debootstrap --variant=minbase --cache-dir="$cache/debootstrap" bookworm "$root" "$mirror" \
    >"$out/debootstrap.log" 2>&1 ||
    { tail -20 "$out/debootstrap.log"; exit 1; }
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mount --bind "$cache/apt" "$root/var/cache/apt/archives"
cp "$deb" "$root/tmp/"

echo "== apt install ./$(basename "$deb")"
in_root apt-get update -qq
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "/tmp/$(basename "$deb")" |
    grep -E '^(Setting up ravivar|The following NEW|[0-9]+ upgraded)' || true
in_root dpkg -s ravivar | grep -E '^(Package|Version|Status|Depends|Recommends):'
echo "== getcap of the wake alarm helper"
# The maintainer script gives it the capability (setcap comes with libcap2-bin, recommended).
caps=$(in_root sh -c 'command -v getcap >/dev/null && getcap /usr/libexec/ravivar/ravivar-wakealarm || echo "getcap missing"')
echo "${caps:-no capabilities}"
case "$caps" in
*cap_wake_alarm=ep*) ;;
*) echo "the helper lacks cap_wake_alarm=ep"; exit 1 ;;
esac
# What the check itself needs, not the package.
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    xvfb xauth xdotool x11-apps xdg-utils desktop-file-utils shared-mime-info >/dev/null

in_root useradd --create-home --shell /bin/bash tester
as_tester() { in_root su - tester -c "$1"; }

echo "== ravivar --version (as tester, no display)"
as_tester 'ravivar --version; echo "exit status $?"' 2>&1 || true
echo "== the wake alarm helper as tester: ready, then an alarm an hour ahead"
moment=$(($(date +%s) + 3600))
said=$(as_tester "echo $moment | /usr/libexec/ravivar/ravivar-wakealarm" 2>&1 | tr '\n' ' ' || true)
echo "$said"
[ "$said" = "ready armed $moment " ] || { echo "the helper could not arm the alarm as tester"; exit 1; }
echo "== ravivar-unitsim --version"
as_tester 'ravivar-unitsim --version; echo "exit status $?"' 2>&1 || true
echo "== man ravivar"
in_root sh -c 'ls -l /usr/share/man/man1/ravivar*.1.gz /usr/share/doc/ravivar/'

echo "== the TV-guide file types"
# The caches the package's triggers fill when the tools are there first; made again here.
in_root update-mime-database /usr/share/mime
in_root update-desktop-database -q /usr/share/applications
handler=$(as_tester 'xdg-mime query default application/x-tv-program-info')
echo "xdg-mime query default application/x-tv-program-info: $handler"
[ "$handler" = io.github.ravivar.Ravivar.desktop ] || { echo "not the program's desktop file"; exit 1; }

echo "== first start under Xvfb, empty home"
cat >"$root/tmp/first-start.sh" <<'INNER'
#!/bin/sh
# Runs inside xvfb-run: starts the program, answers each message box with Return, and tells the
# windows seen, until the main window has stood alone for five seconds.
export HOME=$(mktemp -d /tmp/home.XXXXXX)
cd "$HOME"
echo "HOME=$HOME (empty: $(ls -A "$HOME" | wc -l) entries)"
ravivar 2>"$HOME.stderr" &
pid=$!
boxes=0
quiet=0
shot=0
for i in $(seq 1 120); do
    sleep 0.5
    kill -0 "$pid" 2>/dev/null || { echo "the program ended by itself"; break; }
    box=$(xdotool search --onlyvisible --name '^RAVivar$' 2>/dev/null | head -n 1)
    if [ -n "$box" ]; then
        # A box still there after its Return is the same box, not another one.
        if [ "$box" != "${last:-}" ]; then
            last=$box
            boxes=$((boxes + 1))
            shot=$((shot + 1))
            sleep 0.5
            xwd -root -silent >"/tmp/shot-$shot-box$boxes.xwd"
            echo "message box $boxes (screenshot $shot)"
        fi
        # The modal box has the keyboard: Return presses its OK.
        xdotool key Return
        quiet=0
        continue
    fi
    main=$(xdotool search --onlyvisible --name '^PalvexTimer' 2>/dev/null | head -n 1)
    if [ -n "$main" ]; then
        quiet=$((quiet + 1))
        if [ "$quiet" -ge 10 ]; then
            echo "main window: $(xdotool getwindowname "$main")"
            shot=$((shot + 1))
            xwd -root -silent >"/tmp/shot-$shot-window.xwd"
            break
        fi
    fi
done
echo "message boxes shown: $boxes"
# The end of the session: the program ends as when its window is closed.
kill -TERM "$pid"
for i in $(seq 1 20); do kill -0 "$pid" 2>/dev/null || break; sleep 0.5; done
if kill -0 "$pid" 2>/dev/null; then
    echo "still running 10 s after SIGTERM; killed"
    kill -9 "$pid"
else
    wait "$pid"
    echo "ended on SIGTERM, exit status $?"
fi
echo "-- stderr:"
cat "$HOME.stderr"
echo "-- files made in the empty home:"
find "$HOME" -type f | sort | while read -r f; do
    printf '%s  %s bytes, %s\n' "${f#$HOME/}" "$(wc -c <"$f")" \
        "$(if grep -q "$(printf '\r')\$" "$f"; then echo CRLF; else echo LF; fi)"
done
echo "-- RAVIVAR.INI after the end:"
tr -d '\r' <"$HOME/.config/ravivar/RAVIVAR.INI"
cp -r "$HOME/.config/ravivar" /tmp/settings-folder 2>/dev/null || true
INNER
chmod 755 "$root/tmp/first-start.sh"
as_tester 'xvfb-run -a -s "-screen 0 1024x768x24" /tmp/first-start.sh' 2>&1 || true
for f in "$root"/tmp/shot-*.xwd; do
    [ -f "$f" ] && convert "xwd:$f" "$out/$(basename "${f%.xwd}").png"
done
[ -d "$root/tmp/settings-folder" ] && cp -r "$root/tmp/settings-folder" "$out/"
if [ -f "$out/settings-folder/RAVIVAR.LST" ]; then
    echo "-- RAVIVAR.LST as made:"
    sed 's/\r$//' "$out/settings-folder/RAVIVAR.LST"
fi

echo "== apt purge ravivar"
in_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q ravivar | grep -E '^(Removing|Purging)' || true
left=$(in_root sh -c 'ls /usr/bin/ravivar* /usr/share/doc/ravivar /usr/share/ravivar 2>/dev/null' || true)
echo "left behind: ${left:-nothing}"
echo "screenshots: $out"
