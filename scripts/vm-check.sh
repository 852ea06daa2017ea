#!/usr/bin/env bash
# Sleep and wake on a real kernel: boots a Debian 12 virtual machine with the project's package
# installed, runs `ravivar --service` there as an ordinary user, and lets the machine really
# suspend (S3 under qemu's PIIX4). The guest's second serial port is the host's simulated unit,
# so the host sees when each text of a run arrives; QMP tells when the guest slept and woke.
#   scripts/vm-check.sh [SCENARIO...]   (default: every scenario; see scripts/vm/guest.sh)
# Needs root (debootstrap, chroot, mkfs.ext4) and a Debian mirror the first time; the guest's
# base is cached in ~/.cache/ravivar-vm/, keyed by a hash of its recipe. Output of each run is
# kept in build/vm-check/. Ends with "N passed, N failed". One scenario needs no sleep: the
# kernel's IR device, rc-loopback's /dev/lirc0, as the transmitter, read back in the guest.
set -euo pipefail
cd "$(dirname "$0")/.."
here=$PWD
scenarios=("$@")
[ ${#scenarios[@]} -eq 0 ] && scenarios=(1 3 4 2 5)
[ "$(id -u)" -eq 0 ] || { echo "vm-check: needs root (debootstrap, chroot, mkfs.ext4)" >&2; exit 2; }
started=$(date +%s)

source scripts/setup.sh
ensure_packages "${RAVIVAR_VM_PACKAGES[@]}"
mirror=${RAVIVAR_MIRROR:-http://deb.debian.org/debian}
build=${RAVIVAR_VM_BUILD:-build}
if [ ! -x "$build/bin/ravivar-unitsim" ]; then
    configure_and_build
fi
# The package installs under /usr: the program looks for its wake helper where it was built to
# be installed, so the build is for /usr as well.
if ! grep -q '^CMAKE_INSTALL_PREFIX:PATH=/usr$' "$build/CMakeCache.txt"; then
    cmake -S . -B "$build" -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
fi
nice cmake --build "$build" -j2 --target ravivar ravivar-unitsim ravivar-wakealarm ravivar_docs >/dev/null
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(realpath "$(ls -t "$build"/ravivar_*.deb | head -n 1)")
depends=$(dpkg-deb -f "$deb" Depends)

# The guest's base: everything but the package itself. The recipe is this script's part between
# the two marks, the kernel's version and the package's dependencies; a change in any of them
# makes a new base.
# --- recipe
kernel_pkg=$(apt-cache depends linux-image-amd64 | awk '/Depends: linux-image-[0-9]/{print $2; exit}')
guest_include=systemd-sysv,dbus,dbus-user-session,udev,libpam-systemd,polkitd,libcap2-bin,procps,fonts-ipafont-gothic,kmod,ir-keytable
initrd_modules=(virtio_ring virtio virtio_pci_legacy_dev virtio_pci_modern_dev virtio_pci virtio_blk
    crc16 mbcache jbd2 crc32c_generic ext4)
# On the guest's disk for modprobe: the kernel's IR core, its loopback device (a /dev/lirc0 that
# receives what it sends), the NEC decoder, and evdev for the receiver's input device.
guest_modules=(rc-core rc-loopback ir-nec-decoder evdev)
make_base() {
    local dir=$1 root=$1/root
    mkdir -p "$dir/kernel"
    (cd "$dir/kernel" && apt-get download -q "$kernel_pkg" >/dev/null && dpkg-deb -x ./*.deb .)
    local kver=${kernel_pkg#linux-image-}
    cp "$dir/kernel/boot/vmlinuz-$kver" "$dir/vmlinuz"
    # The initramfs: busybox loads the disk's modules and hands over to the guest's systemd.
    local ird=$dir/initrd.d
    mkdir -p "$ird/bin" "$ird/lib/modules" "$ird/dev" "$ird/proc" "$ird/sys" "$ird/newroot"
    cp /bin/busybox "$ird/bin/busybox"
    for m in "${initrd_modules[@]}"; do
        find "$dir/kernel/lib/modules/$kver" -name "$m.ko" -exec cp {} "$ird/lib/modules/" \;
    done
    local mods=$dir/modules
    mkdir -p "$mods"
    cp "$dir/kernel/lib/modules/$kver"/modules.{builtin,builtin.modinfo,order} "$mods/"
    for m in "${guest_modules[@]}"; do
        (cd "$dir/kernel/lib/modules/$kver" && find . -name "$m.ko" -exec cp --parents {} "$mods/" \;)
    done
    cat >"$ird/init" <<EOF
#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc; mount -t sysfs sys /sys; mount -t devtmpfs dev /dev
for m in ${initrd_modules[*]}; do insmod /lib/modules/\$m.ko; done
for i in 1 2 3 4 5 6 7 8 9 10; do [ -b /dev/vda ] && break; sleep 0.5; done
mount -t ext4 /dev/vda /newroot || exec sh
umount /proc /sys; mount --move /dev /newroot/dev
exec switch_root /newroot /sbin/init
EOF
    chmod 755 "$ird/init"
    (cd "$ird" && find . | cpio -o -H newc --quiet | gzip -1) >"$dir/initrd.img"
    rm -rf "$dir/kernel" "$ird"

    echo "vm-check: debootstrap bookworm (one time, a few minutes)"
    debootstrap --variant=minbase --include="$guest_include" bookworm "$root" "$mirror" \
        >"$dir/debootstrap.log" 2>&1 || { tail -20 "$dir/debootstrap.log"; return 1; }
    mount -t proc proc "$root/proc"
    # The package's dependencies, not the package: each run installs the package of the day.
    # The version bounds of Depends do not matter to a fresh bookworm; a choice is left to apt
    # (the Japanese font is there already).
    local deps
    deps=$(echo "$depends" | sed 's/([^)]*)//g; s/[^,]*|[^,]*//g; s/,/ /g')
    # shellcheck disable=SC2086
    chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -q --no-install-recommends $deps >"$dir/apt.log" 2>&1 ||
        { umount "$root/proc"; tail -20 "$dir/apt.log"; return 1; }
    chroot "$root" apt-get clean
    mkdir -p "$root/lib/modules"
    mv "$mods" "$root/lib/modules/$kver"
    chroot "$root" depmod "$kver"
    umount "$root/proc"
    echo ravivar-vm >"$root/etc/hostname"
    echo "/dev/vda / ext4 defaults 0 1" >"$root/etc/fstab"
    # The user the service runs as: the unit's port by the dialout group, the IR device by the
    # video group (the udev rule the README gives), running without a login.
    chroot "$root" useradd --create-home --shell /bin/bash --groups dialout,video tester
    mkdir -p "$root/var/lib/systemd/linger"
    touch "$root/var/lib/systemd/linger/tester"
    # No login prompt on the console: the check speaks there.
    ln -sf /dev/null "$root/etc/systemd/system/serial-getty@ttyS0.service"
    ln -sf /dev/null "$root/etc/systemd/system/getty@tty1.service"
}
# --- recipe
recipe_hash=$( (sed -n '/^# --- recipe/,/^# --- recipe/p' scripts/vm-check.sh; echo "$kernel_pkg $depends") |
    sha256sum | cut -c1-16)
cache=${RAVIVAR_VM_CACHE:-$HOME/.cache/ravivar-vm}
base=$cache/$recipe_hash
if [ ! -f "$base/ready" ]; then
    rm -rf "$base"
    mkdir -p "$base"
    t0=$(date +%s)
    make_base "$base"
    touch "$base/ready"
    echo "vm-check: guest base made in $(($(date +%s) - t0)) s: $base"
    # Older bases are of older recipes.
    find "$cache" -mindepth 1 -maxdepth 1 -type d ! -name "$recipe_hash" -exec rm -rf {} +
else
    echo "vm-check: guest base from the cache: $base"
fi

out=$here/$build/vm-check
rm -rf "$out" && mkdir -p "$out"
work=$(mktemp -d /tmp/ravivar-vm.XXXXXX)
unit_pid=
cleanup() {
    [ -n "$unit_pid" ] && kill "$unit_pid" 2>/dev/null
    mountpoint -q "$work/root/proc" && umount "$work/root/proc"
    rm -rf --one-file-system "$work"
}
trap cleanup EXIT

# This run's disk: the base, the package installed with apt (so postinst gives the wake helper
# its capability) and the guest's part of the check started at boot.
t0=$(date +%s)
cp -a "$base/root" "$work/root"
cp "$deb" "$work/root/tmp/ravivar.deb"
mount -t proc proc "$work/root/proc"
chroot "$work/root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends /tmp/ravivar.deb >"$out/apt.log" 2>&1 ||
    { tail -20 "$out/apt.log"; exit 1; }
umount "$work/root/proc"
rm "$work/root/tmp/ravivar.deb"
install -m 755 scripts/vm/guest.sh "$work/root/usr/local/sbin/ravivar-vm-scenario"
# polkit hands a block lock only to an active login session; the service runs without one, so
# the guest's administrator lets the user have its locks, as for any such service.
install -m 644 scripts/vm/ravivar-locks.rules "$work/root/etc/polkit-1/rules.d/50-ravivar-locks.rules"
# The IR device for the user's group, as the README tells users to do.
install -m 644 scripts/vm/70-lirc.rules "$work/root/etc/udev/rules.d/70-lirc.rules"
install -m 644 scripts/vm/ravivar-vm-scenario.service "$work/root/etc/systemd/system/"
ln -sf ../ravivar-vm-scenario.service \
    "$work/root/etc/systemd/system/multi-user.target.wants/ravivar-vm-scenario.service"
echo "vm-check: the package: $(chroot "$work/root" getcap /usr/libexec/ravivar/ravivar-wakealarm)"
rm -f "$work/disk.img"
truncate -s 1G "$work/disk.img"
mkfs.ext4 -q -L ravivar -d "$work/root" "$work/disk.img"
rm -rf --one-file-system "$work/root"
echo "vm-check: disk made in $(($(date +%s) - t0)) s"

# KVM when it works: a /dev/kvm of a nested or sandboxed host may start no guest at all (the
# kernel's first line never comes), and then TCG emulation it is.
accel=${RAVIVAR_VM_ACCEL:-}
if [ -z "$accel" ]; then
    accel=tcg
    if [ -w /dev/kvm ]; then
        timeout 15 qemu-system-x86_64 -accel kvm -smp 1 -m 128M -machine pc -display none \
            -monitor none -kernel "$base/vmlinuz" -append "console=ttyS0 panic=-1" \
            -serial "file:$work/kvm-probe.log" -no-reboot >/dev/null 2>&1 || true
        grep -q "Linux version" "$work/kvm-probe.log" 2>/dev/null && accel=kvm
    fi
fi
passed=0
failed=0
for n in "${scenarios[@]}"; do
    dir=$out/scenario-$n
    mkdir -p "$dir"
    # The unit the guest's second serial port is wired to.
    "$build/bin/ravivar-unitsim" --no-commands --link "$work/unit" >"$dir/unit.log" 2>&1 &
    unit_pid=$!
    for _ in $(seq 50); do [ -e "$work/unit" ] && break; sleep 0.1; done
    t0=$(date +%s)
    echo "vm-check: scenario $n (qemu, $accel)"
    nice qemu-system-x86_64 -accel "$accel" -smp 1 -m 512M -machine pc \
        -global PIIX4_PM.disable_s3=0 -rtc base=utc,clock=host -no-reboot \
        -display none -monitor none \
        -kernel "$base/vmlinuz" -initrd "$base/initrd.img" \
        -append "console=ttyS0 no_console_suspend quiet ravivar.scenario=$n" \
        -drive "file=$work/disk.img,if=virtio,format=raw,snapshot=on" \
        -chardev "socket,id=con,path=$work/console.sock,server=on,wait=off" -serial chardev:con \
        -chardev "serial,id=unit,path=$work/unit" -device isa-serial,chardev=unit \
        -qmp "unix:$work/qmp.sock,server=on,wait=off" >"$dir/qemu.log" 2>&1 &
    qemu_pid=$!
    if /usr/bin/python3 scripts/vm/watch.py --scenario "$n" --qmp "$work/qmp.sock" \
        --console "$work/console.sock" --unit-log "$dir/unit.log" --out "$dir" \
        --timeout "${RAVIVAR_VM_TIMEOUT:-900}"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
    fi
    kill "$qemu_pid" 2>/dev/null || true
    wait "$qemu_pid" 2>/dev/null || true
    kill "$unit_pid" 2>/dev/null || true
    wait "$unit_pid" 2>/dev/null || true
    unit_pid=
    echo "vm-check: scenario $n took $(($(date +%s) - t0)) s"
done
echo "vm-check: $(($(date +%s) - started)) s in all; output in $out"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
