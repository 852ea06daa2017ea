#!/usr/bin/env bash
# Cross-builds ravivar for Windows x86-64 with mingw-w64 on Debian 12 and lays out:
#   build-windows/deploy/                         ravivar.exe, the DLLs and plugins, the examples
#   build-windows/ravivar-VERSION-win64-setup.exe a per-user installer (NSIS)
#   build-windows/ravivar-VERSION-win64.zip       the same folder to unpack anywhere
#
# Qt for Windows comes from RAVIVAR_QT_WIN: an unpacked prefix folder, or the tarball
# qt6.4.2-win64-mingw.tar.xz (unpacked once into the cache folder below). Without it, Qt is built
# once from Debian's own qt6-base source by packaging/windows/build-qt-win64.sh into the cache
# folder: about 40 minutes on two cores, 2 GB of disk, as root.
#   RAVIVAR_WIN_CACHE   the cache folder (default ~/.cache/ravivar-win)
#   RAVIVAR_QT_BUILDER  the script that builds Qt (default packaging/windows/build-qt-win64.sh)
#   RAVIVAR_WIN_TESTS=1 also builds the logic test programs (scripts/windows-check.sh sets it)
set -euo pipefail
# A step that fails stops the script and says which; functions in $(...) stop as well.
shopt -s inherit_errexit
trap 'echo "windows-build.sh: failed (line $LINENO: $BASH_COMMAND)" >&2' ERR
cd "$(dirname "$0")/.."
ROOT=$PWD
OUT=$ROOT/build-windows
BUILD=$OUT/build
DEPLOY=$OUT/deploy
CACHE=${RAVIVAR_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/ravivar-win}
TRIPLET=x86_64-w64-mingw32

# Packages: the cross compiler, Debian's host Qt tools (moc, rcc; the same 6.4.2), NSIS.
source scripts/setup.sh
RAVIVAR_PACKAGES=(cmake ninja-build g++-mingw-w64-x86-64-posix qt6-base-dev qt6-base-dev-tools
    qt6-translations-l10n nsis xz-utils)
ensure_packages

# ---- Qt for Windows ------------------------------------------------------------------------------
qt_prefix() {
    local from=${RAVIVAR_QT_WIN:-}
    if [ -n "$from" ] && [ -d "$from" ]; then
        realpath "$from"
        return
    fi
    if [ -n "$from" ]; then
        [ -f "$from" ] || { echo "RAVIVAR_QT_WIN: no such file or folder: $from" >&2; return 1; }
        # One unpacked copy per tarball, named after its checksum.
        local sum dir
        sum=$(sha256sum "$from" | cut -c1-16)
        dir=$CACHE/qt-$sum
        if [ ! -f "$dir/qt6-win64/lib/cmake/Qt6/Qt6Config.cmake" ]; then
            echo "Unpacking $from into $dir" >&2
            rm -rf "$dir.tmp"
            mkdir -p "$dir.tmp"
            tar -xJf "$from" -C "$dir.tmp"
            rm -rf "$dir"
            mv "$dir.tmp" "$dir"
        fi
        echo "$dir/qt6-win64"
        return
    fi
    local built=$CACHE/qt-build
    if [ ! -f "$built/qt6-win64/lib/cmake/Qt6/Qt6Config.cmake" ]; then
        echo "RAVIVAR_QT_WIN is not set: building Qt 6.4.2 for Windows from Debian's source" >&2
        echo "into $built (about 40 minutes on two cores, 2 GB of disk)" >&2
        # The recipe installs packages: root runs it as it is, a user through sudo.
        local sudo=()
        if [ "$(id -u)" -ne 0 ]; then
            command -v sudo >/dev/null ||
                { echo "Building Qt needs root: run this as root or install sudo" >&2; return 1; }
            sudo=(sudo)
        fi
        local builder=${RAVIVAR_QT_BUILDER:-packaging/windows/build-qt-win64.sh}
        # Built beside its place and moved in once whole: a failed build leaves no half prefix.
        rm -rf "$built.tmp"
        mkdir -p "$built.tmp"
        if ! "${sudo[@]}" env JOBS="${JOBS:-$(nproc)}" "$builder" "$built.tmp" >&2 ||
            [ ! -f "$built.tmp/qt6-win64/lib/cmake/Qt6/Qt6Config.cmake" ]; then
            echo "Building Qt for Windows failed (the build folder $built.tmp is kept)" >&2
            return 1
        fi
        rm -rf "$built"
        mv "$built.tmp" "$built"
    fi
    echo "$built/qt6-win64"
}
QT=$(qt_prefix)
echo "Qt for Windows: $QT"

# ---- Build -----------------------------------------------------------------------------------
VERSION=$(sed -n 's/^project(ravivar VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
tests=OFF
[ "${RAVIVAR_WIN_TESTS:-0}" = 1 ] && tests=ON
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/packaging/windows/mingw-w64-x86_64.cmake" \
    -DQT_WIN64_PREFIX="$QT" -DBUILD_TESTING=$tests "${launcher[@]}" >/dev/null
cmake --build "$BUILD" -j 2

# ---- The folder a user runs it from ------------------------------------------------------------
# Laid out beside its place and moved in once whole: a failure leaves the last good one.
FINAL_DEPLOY=$DEPLOY
DEPLOY=$OUT/deploy.tmp
rm -rf "$DEPLOY"
mkdir -p "$DEPLOY"/{platforms,styles,imageformats,translations,examples}
cp "$BUILD/bin/ravivar.exe" "$DEPLOY/"
cp "$QT"/bin/Qt6{Core,Gui,Widgets,Network}.dll "$DEPLOY/"
cp "$QT/plugins/platforms/qwindows.dll" "$DEPLOY/platforms/"
cp "$QT/plugins/styles/qwindowsvistastyle.dll" "$DEPLOY/styles/"
cp "$QT/plugins/imageformats/qico.dll" "$DEPLOY/imageformats/"
gccdir=$(dirname "$("$TRIPLET-g++-posix" -print-libgcc-file-name)")
cp "$gccdir/libstdc++-6.dll" "$gccdir/libgcc_s_seh-1.dll" \
    "/usr/$TRIPLET/lib/libwinpthread-1.dll" "$DEPLOY/"
# Qt's own Japanese catalogue: the standard buttons and dialogs speak Japanese.
cp /usr/share/qt6/translations/qtbase_ja.qm "$DEPLOY/translations/"
printf '[Paths]\nPrefix = .\n' >"$DEPLOY/qt.conf"
cp examples/RAVIVAR.LST examples/RAVIVAR.MAC examples/RAVIVAR-CP932.LST "$DEPLOY/examples/"
cp LICENSE "$DEPLOY/LICENSE.txt"
"$TRIPLET-strip" --strip-unneeded "$DEPLOY"/*.exe "$DEPLOY"/lib*.dll
rm -rf "$FINAL_DEPLOY"
mv "$DEPLOY" "$FINAL_DEPLOY"
DEPLOY=$FINAL_DEPLOY

# ---- Portable zip: unpack anywhere, the settings live beside ravivar.exe -------------------------
ZIP=$OUT/ravivar-$VERSION-win64.zip
rm -f "$ZIP"
stage=$OUT/zip/ravivar-$VERSION-win64
rm -rf "$OUT/zip"
mkdir -p "$stage"
cp -r "$DEPLOY"/. "$stage/"
(cd "$OUT/zip" && cmake -E tar cf "$ZIP" --format=zip "ravivar-$VERSION-win64")
rm -rf "$OUT/zip"

# ---- Per-user installer ------------------------------------------------------------------------
SETUP=$OUT/ravivar-$VERSION-win64-setup.exe
makensis -V2 -DVERSION="$VERSION" -DDEPLOY="$DEPLOY" -DOUTFILE="$SETUP" \
    -DICON="$ROOT/packaging/windows/ravivar.ico" packaging/windows/ravivar.nsi

echo "Built:"
ls -l "$SETUP" "$ZIP" | awk '{ printf "  %s  %d bytes\n", $NF, $5 }'
