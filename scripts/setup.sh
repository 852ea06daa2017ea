# shellcheck shell=bash
# Shared set-up of ./run and ./test (sourced, not run): the Debian 12 packages that the whole
# project needs, and the CMake build in ./build.

# Build: compiler, CMake, Ninja, Qt 6 (Widgets, Test, SerialPort). Tests: the offscreen platform
# comes with Qt; Xvfb for runs without a display; the CJK fonts for the Japanese texts and Qt's
# own Japanese catalogue for its standard buttons and dialogs; a D-Bus daemon of their own for the
# desktop-notice tests.
# The demonstration without a display: xdotool brings the log tab to the front and ImageMagick's
# import takes the screenshots.
# The number tests build a comma-decimal locale from the locales package's sources.
# Fuzzing (clang's libFuzzer runtime) and benchmarks (Google Benchmark) are built on request.
# The package checks of ./test: dpkg-deb, lintian, desktop-file-validate, appstreamcli, man.
# The window icon is an SVG: Qt's SVG icon engine draws it.
RAVIVAR_PACKAGES=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libqt6svg6
    fonts-noto-cjk qt6-translations-l10n xvfb xauth
    dbus-daemon locales libcap2-bin
    xdotool imagemagick openbox
    clang libclang-rt-14-dev
    libbenchmark-dev
    dpkg-dev lintian desktop-file-utils appstream man-db
    python3-icalendar
    lirc
)
# scripts/vm-check.sh (./test --vm): the virtual machine, the guest's root and its initramfs.
RAVIVAR_VM_PACKAGES=(qemu-system-x86 debootstrap busybox-static cpio e2fsprogs python3)

# Installs what is missing of the given packages, or of RAVIVAR_PACKAGES, with apt-get (through
# sudo when not root); the package lists are refreshed only when something has to be installed.
ensure_packages() {
    local missing=() p
    [ $# -gt 0 ] || set -- "${RAVIVAR_PACKAGES[@]}"
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            echo "These packages are missing and sudo is not available: ${missing[*]}" >&2
            echo "Install them as root: apt-get install ${missing[*]}" >&2
            return 1
        fi
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Configures ./build once (Release unless RAVIVAR_BUILD_TYPE says otherwise; a folder configured
# earlier keeps its type, so ./run and ./test share one build) and builds the given targets, or
# everything, with at most two jobs.
configure_and_build() {
    local dir=build
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${RAVIVAR_BUILD_TYPE:-Release}"
    fi
    if [ $# -gt 0 ]; then
        cmake --build "$dir" -j 2 --target "$@"
    else
        cmake --build "$dir" -j 2
    fi
}
