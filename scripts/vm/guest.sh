#!/bin/bash
# The guest's part of scripts/vm-check.sh, started at boot: sets up ravivar --service for the
# user tester, makes the machine sleep (or sends through the kernel's IR device) as the scenario
# on the kernel's command line says, and tells the host on the console. Lines for the host begin
# with "VM: ".
#   1  woken for its entry: an entry 3 minutes ahead, WAKELEAD=1, suspended 30 s after the start
#   2  slept through: the same without the wake alarm, LATELIMIT=1; the host wakes the guest two
#      minutes after the entry, which is passed over; a second entry after the resume runs
#   3  the clock set: at 23:55 ahead across midnight to 00:09:30 (an entry 11.5 minutes late is
#      passed over, one 4.5 minutes late runs), then back to 23:57:50 (the first runs at 23:58,
#      and its 未実行 is corrected)
#   4  a run when sleep comes: an entry whose macro waits a minute after its first code; suspended
#      10 s after its second, the host wakes the guest 30 s later
#   5  the kernel's IR device: rc-loopback's /dev/lirc0 as the transmitter (TRANSMITTER=kernel),
#      an entry whose macro sends two NEC codes a second apart, read back from the same device
#      by ir-keytable; then IRDEVICE set to a device that does not exist, and another entry (each
#      entry some seconds after its service's start, to the second)
set -u
scenario=$(sed -n 's/.*ravivar\.scenario=\([0-9]*\).*/\1/p' /proc/cmdline)
home=/home/tester
folder=$home/.config/ravivar
say() { echo "VM: $*"; }
as_tester() {
    runuser -u tester -- env XDG_RUNTIME_DIR=/run/user/1000 \
        DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus "$@"
}
# The wall clock, not sleep alone: the monotonic clock stands still while the machine sleeps.
wait_until() { while [ "$(date +%s)" -lt "$1" ]; do sleep 0.5; done; }
# The guest's clock for the host to hold against its own (the real-time clock has whole seconds).
# clock_samples [NAME]: "clock" at the end; another name for samples taken before a resume,
# which may leave the clock up to a second off.
clock_samples() { for _ in 1 2 3 4 5; do say "${1:-clock} $(date +%s.%N)"; sleep 0.2; done; }
finish() {
    clock_samples
    as_tester systemctl --user stop ravivar
    while IFS= read -r line; do say "journal $line"; done < <(tr -d '\r' <"$folder/RAVIVAR.LOG")
    journalctl -b -o short-precise --no-pager -u systemd-logind -u systemd-suspend -g 'suspend|sleep|Suspend' |
        while IFS= read -r line; do say "system $line"; done
    say "done"
    sleep 1
    systemctl poweroff
    exit 0
}
fail() { say "error $*"; finish; }

say "booted $(date +%s.%N) scenario ${scenario:-none}"
for _ in $(seq 120); do
    systemctl is-active -q user@1000.service && break
    sleep 0.5
done
systemctl is-active -q user@1000.service || fail "the user's manager did not start"
mkdir -p "$folder"
# "due": the entry's second, a whole minute at least lead seconds ahead.
due_after() { echo $(((($(date +%s) + $1 + 59) / 60) * 60)); }
write_macros() {
    printf ';名前  コマンド  備考\r\nTVON   D1/12  テレビ\r\nLONG   D1/12,WAIT(6000),D1/31  長い\r\nPAIR   D1/12,WAIT(100),D1/31  二つ\r\n' \
        >"$folder/RAVIVAR.MAC"
}
write_settings() {
    printf '[OPTION]\r\nCOMPORT=1\r\n[OPTION2]\r\nWAKELEAD=%s\r\nLATELIMIT=%s\r\n[PORTS]\r\nCOM1=/dev/ttyS1\r\n' \
        "$1" "$2" >"$folder/RAVIVAR.INI"
    write_macros
}
# kernel_settings DEVICE: the kernel's IR device as the transmitter, two codes mapped to NEC.
kernel_settings() {
    printf '[OPTION2]\r\nTRANSMITTER=kernel\r\nIRDEVICE=%s\r\n' "$1" >"$folder/RAVIVAR.INI"
    printf '[LIRC]\r\n1,12=nec:0x0412\r\n1,31=nec:0x041f\r\n' >>"$folder/RAVIVAR.INI"
    write_macros
}
# entry EPOCH COMMAND: one dated line (with the seconds when the epoch is not a whole minute).
entry() {
    local format='+%Y/%m/%d %H:%M'
    [ $(($1 % 60)) -ne 0 ] && format+=':%S'
    printf '%s  %s  ;vm\r\n' "$(date -d "@$1" "$format")" "$2"
}
# kernel_entry DEVICE COMMAND LEAD RUNS: the service sending through the kernel's IR device
# DEVICE, with one entry LEAD seconds ahead, to the second; then until the journal has RUNS runs.
kernel_entry() {
    kernel_settings "$1"
    local due=$(($(date +%s) + $3))
    entry "$due" "$2" >"$folder/RAVIVAR.LST"
    start_service
    say "entry $due"
    wait_runs "$4" $((due + 30))
}
# wait_runs N LAST: until the journal has N runs, or the wall clock reaches LAST.
wait_runs() {
    while [ "$(cat "$folder/RAVIVAR.LOG" 2>/dev/null | grep -c $'\t実行\t')" -lt "$1" ] &&
        [ "$(date +%s)" -lt "$2" ]; do
        sleep 0.5
    done
}
start_service() {
    chown -R tester:tester "$home/.config"
    as_tester systemctl --user start ravivar || fail "the service did not start"
}

case "$scenario" in
1)
    write_settings 1 10
    due=$(due_after 150)
    entry "$due" "D1/12" >"$folder/RAVIVAR.LST"
    start_service
    say "entry $due"
    sleep 30
    systemd-inhibit --list --no-pager | while IFS= read -r line; do say "locks $line"; done
    say "suspend $(date +%s.%N)"
    systemctl suspend
    wait_until $((due + 10))
    finish
    ;;
2)
    write_settings 1 1
    # The helper without its capability: no alarm can wake the machine.
    setcap -r /usr/libexec/ravivar/ravivar-wakealarm || fail "setcap -r"
    due=$(due_after 90)
    { entry "$due" "D1/12"; entry $((due + 240)) "D2/3"; } >"$folder/RAVIVAR.LST"
    start_service
    say "entry $due"
    say "entry $((due + 240))"
    sleep 30
    say "wake-at $((due + 120))"
    say "suspend $(date +%s.%N)"
    systemctl suspend
    wait_until $((due + 250))
    finish
    ;;
3)
    write_settings 2 10
    date -s "$(date +%F) 23:55:00" >/dev/null
    today=$(date +%s)
    a=$((today + 180))  # 23:58
    b=$((today + 600))  # 00:05
    { entry "$a" "D1/12"; entry "$b" "D2/3"; } >"$folder/RAVIVAR.LST"
    start_service
    say "entry $a"
    say "entry $b"
    sleep 20
    say "set $(date +%s.%N) to $((today + 870))"
    date -s "@$((today + 870))" >/dev/null # 00:09:30
    sleep 15
    say "set $(date +%s.%N) to $((today + 170))"
    date -s "@$((today + 170))" >/dev/null # 23:57:50
    wait_until $((a + 5))
    finish
    ;;
4)
    write_settings 1 10
    due=$(due_after 90)
    entry "$due" "LONG" >"$folder/RAVIVAR.LST"
    start_service
    say "entry $due"
    clock_samples clock-before
    wait_until $((due + 10))
    say "wake-at $((due + 40))"
    say "suspend $(date +%s.%N)"
    systemctl suspend
    wait_until $((due + 60))
    finish
    ;;
5)
    for m in evdev rc-loopback ir-nec-decoder; do modprobe "$m" || fail "modprobe $m"; done
    # Until udev has given the new device its group (70-lirc.rules).
    udevadm settle
    [ -c /dev/lirc0 ] || fail "no /dev/lirc0"
    say "device $(stat -c '%A %U %G' /dev/lirc0) $(grep -h DRV_NAME /sys/class/rc/rc0/uevent)"
    echo nec >/sys/class/rc/rc0/protocols || fail "the NEC decoder could not be enabled"
    # The receiving side: the scancodes the decoder makes of what the device sent, line by line.
    received=/run/ravivar-received
    stdbuf -oL ir-keytable -s rc0 -t >"$received" 2>&1 &
    receiver=$!
    for _ in $(seq 40); do grep -q "Testing events" "$received" && break; sleep 0.25; done
    grep -q "Testing events" "$received" ||
        fail "ir-keytable -t did not start: $(head -c 300 "$received")"
    kernel_entry /dev/lirc0 PAIR 15 1
    as_tester systemctl --user stop ravivar
    kill "$receiver"
    while IFS= read -r line; do say "received $line"; done < <(grep "lirc protocol" "$received")
    # A device that does not exist.
    kernel_entry /dev/lirc9 TVON 10 2
    finish
    ;;
*)
    fail "no such scenario: ${scenario:-none}"
    ;;
esac
