#!/usr/bin/env bash
# Builds the Debian package from ./build and checks it as a Debian maintainer would: lintian
# (pedantic; no error and no warning allowed, the rest shown), the desktop file, the AppStream
# data and the man pages, all as the package installs them. Run by ./test.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build"/ravivar_*.deb | head -n 1)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
failed=0

echo "== lintian --pedantic $(basename "$deb")"
# lintian complains about root only to say so; the package is checked the same.
if ! lintian --pedantic --display-info --fail-on error,warning "$deb" 2> >(grep -v 'root privileges' >&2); then
    echo "lintian: errors or warnings" >&2
    failed=1
fi

echo "== the maintainer script and the wake alarm helper"
# What postinst does, done to the unpacked helper: the full install is scripts/install-check.sh.
helper=$root/usr/libexec/ravivar/ravivar-wakealarm
if [ ! -x "$helper" ]; then
    echo "missing: /usr/libexec/ravivar/ravivar-wakealarm" >&2
    failed=1
elif [ "$(id -u)" -ne 0 ] || ! command -v setcap >/dev/null; then
    echo "skipped: needs root and setcap"
else
    dpkg-deb -e "$deb" "$root/DEBIAN"
    sed "s|/usr/libexec/|$root/usr/libexec/|g" "$root/DEBIAN/postinst" | sh -s configure
    caps=$(getcap "$helper")
    echo "getcap: ${caps:-nothing}"
    case "$caps" in *cap_wake_alarm=ep*) ;; *) failed=1 ;; esac
fi

echo "== desktop-file-validate"
for f in "$root"/usr/share/applications/*.desktop; do
    desktop-file-validate "$f" || failed=1
done

echo "== appstreamcli validate"
for f in "$root"/usr/share/metainfo/*.xml; do
    appstreamcli validate --no-net --explain "$f" || failed=1
done

echo "== man -l"
# The English pages and the Japanese ones in the ja section folder.
for page in man1/ravivar man1/ravivar-unitsim ja/man1/ravivar ja/man1/ravivar-unitsim; do
    f="$root/usr/share/man/$page.1.gz"
    if [ ! -f "$f" ]; then
        echo "missing: /usr/share/man/$page.1.gz" >&2
        failed=1
        continue
    fi
    # groff's warnings (bad requests, lines that do not fit) go to stderr; a page that sends
    # groff round in circles fails rather than hangs.
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 timeout 60 man --warnings -E UTF-8 -l "$f" 2>&1 >/dev/null || echo "man failed")
    if [ -n "$warnings" ]; then
        echo "$page.1: $warnings" >&2
        failed=1
    else
        echo "$page.1: $(LC_ALL=C.UTF-8 man -l "$f" 2>/dev/null | grep -c .) lines, no warnings"
    fi
done

[ "$failed" -eq 0 ] && echo "== package checks passed: $(basename "$deb")"
exit "$failed"
