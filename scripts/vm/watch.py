#!/usr/bin/python3
"""The host's side of scripts/vm-check.sh for one scenario: watches QMP and the guest's console
(each line and event stamped with the host's clock), wakes the guest when it asks to be woken by
hand, and then judges what the guest, QMP and the simulated unit tell. Exit status 0 when every
check of the scenario holds."""

import argparse
import datetime
import json
import os
import re
import select
import socket
import sys
import time

# The first byte may leave this late after its second: measured 4-40 ms under qemu's TCG
# emulation on a shared machine; the rest is room for a busy host.
LATENESS_TOLERANCE = 0.5
# The real-time clock's alarm has whole seconds and the guest's clock may be a second off.
WAKE_TOLERANCE = 3.0


def stamp(t):
    return datetime.datetime.fromtimestamp(t).strftime("%H:%M:%S.%f")[:-3]


def connect(path, deadline):
    while True:
        try:
            s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            s.connect(path)
            return s
        except OSError:
            if time.time() > deadline:
                raise
            time.sleep(0.1)


def watch(args, out):
    deadline = time.time() + args.timeout
    qmp = connect(args.qmp, time.time() + 30)
    con = connect(args.console, time.time() + 30)
    qmp.sendall(b'{"execute": "qmp_capabilities"}\n')
    events, lines, sent = [], [], []
    bufs = {qmp: b"", con: b""}
    wake_at = None
    suspended = False
    conlog = open(os.path.join(out, "console.log"), "w", encoding="utf-8", errors="replace")
    done = False
    open_socks = [qmp, con]
    while open_socks and time.time() < deadline:
        timeout = 0.5
        ready, _, _ = select.select(open_socks, [], [], timeout)
        now = time.time()
        if wake_at is not None and suspended and now >= wake_at:
            qmp.sendall(b'{"execute": "system_wakeup"}\n')
            sent.append((now, "system_wakeup"))
            wake_at = None
        for s in ready:
            data = s.recv(65536)
            if not data:
                open_socks.remove(s)
                continue
            bufs[s] += data
            while b"\n" in bufs[s]:
                raw, bufs[s] = bufs[s].split(b"\n", 1)
                text = raw.decode("utf-8", "replace").rstrip("\r")
                if s is qmp:
                    msg = json.loads(text)
                    if "event" in msg:
                        events.append((now, msg["event"]))
                        suspended = msg["event"] == "SUSPEND" or (
                            suspended and msg["event"] not in ("WAKEUP", "RESUME"))
                        if msg["event"] == "SHUTDOWN":
                            done = True
                    continue
                conlog.write("%s %s\n" % (stamp(now), text))
                conlog.flush()
                at = text.find("VM: ")
                if at < 0:
                    continue
                said = text[at + 4:]
                lines.append((now, said))
                if said.startswith("wake-at "):
                    wake_at = float(said.split()[1])
        if done:
            break
    conlog.close()
    return events, lines, sent, time.time() < deadline


def unit_texts(path):
    """The texts the simulated unit received, each with the host's time of its arrival."""
    texts = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            parts = line.rstrip("\n").split("  ", 2)
            if len(parts) < 3 or not parts[1].startswith("+"):
                continue
            try:
                t = datetime.datetime.strptime(parts[0], "%Y-%m-%d %H:%M:%S.%f").timestamp()
            except ValueError:
                continue
            texts.append((t, parts[2]))
    return texts


def events_named(journal, name):
    """The journal's lines of one event, each as its fields after the time."""
    found = []
    for line in journal:
        fields = line.split("\t")
        if len(fields) > 1 and fields[1] == name:
            found.append(fields[1:])
    return found


def journal_time(line):
    """A journal line's time (the guest's local time, UTC there) as seconds since the epoch."""
    t = datetime.datetime.strptime(line.split("\t", 1)[0], "%Y/%m/%d %H:%M:%S.%f")
    return t.replace(tzinfo=datetime.timezone.utc).timestamp()


def check_first_byte(c, texts, due, offset):
    """The first text at the unit from its second on (the check after the resume and the one
    ahead of the entry come a minute and more before it)."""
    due_host = due - offset
    after = [(t, x) for t, x in texts if t >= due_host - 1.5]
    c.check(bool(after), "the entry's text reached the unit")
    if not after:
        return
    late = after[0][0] - due_host
    print("  first text %s at the unit %.3f s after its second" % (after[0][1], late))
    c.check(-0.05 <= late <= LATENESS_TOLERANCE,
            "the entry left at its second (%.0f ms, tolerance %.0f ms)"
            % (late * 1000, LATENESS_TOLERANCE * 1000))


def scancodes(received):
    """What ir-keytable -t read from the device: (seconds, protocol, scancode) a line."""
    found = []
    for line in received:
        m = re.match(r"\s*(\d+\.\d+): lirc protocol\((\w+)\): scancode = 0x([0-9a-fA-F]+)", line)
        if m:
            found.append((float(m.group(1)), m.group(2), int(m.group(3), 16)))
    return found


class Checks:
    def __init__(self):
        self.failed = 0

    def check(self, ok, text):
        print("  %s %s" % ("ok  " if ok else "FAIL", text))
        if not ok:
            self.failed += 1


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--scenario", required=True)
    ap.add_argument("--qmp", required=True)
    ap.add_argument("--console", required=True)
    ap.add_argument("--unit-log", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--timeout", type=float, default=900)
    args = ap.parse_args()

    t_start = time.time()
    events, lines, sent, in_time = watch(args, args.out)
    said = {}
    for t, text in lines:
        key = text.split(" ", 1)[0]
        said.setdefault(key, []).append((t, text[len(key) + 1:]))
    # Guest minus host: a console line leaves the guest before the host reads it, so the largest
    # difference is the nearest.
    offsets = [float(v) - t for t, v in said.get("clock", [])]
    offset = max(offsets) if offsets else 0.0
    # The same before the suspend, where a scenario's run comes before it.
    offsets = [float(v) - t for t, v in said.get("clock-before", [])]
    offset_before = max(offsets) if offsets else offset
    journal = [v for _, v in said.get("journal", [])]
    texts = unit_texts(args.unit_log)

    c = Checks()
    print("scenario %s: %.0f s" % (args.scenario, time.time() - t_start))
    for t, e in events:
        print("  QMP %s %s" % (stamp(t), e))
    for t, e in sent:
        print("  host %s %s" % (stamp(t), e))
    print("  guest clock minus host clock: %+.3f s" % offset)
    if "clock-before" in said:
        print("  the same before the suspend: %+.3f s" % offset_before)
    for t, text in texts:
        print("  unit %s %s" % (stamp(t), text))
    for line in journal:
        print("  journal %s" % line)
    for _, e in said.get("locks", []):
        print("  guest's locks before the suspend: %s" % e)
    for _, e in said.get("error", []):
        print("  guest error: %s" % e)
    c.check(in_time and "done" in said, "the guest finished its part in time")
    c.check("error" not in said, "the guest reported no error")
    names = [e for _, e in events]

    if args.scenario == "1":
        due = float(said["entry"][0][1]) if "entry" in said else None
        c.check(due is not None, "the guest set an entry")
        if due is None:
            return 1
        print("  entry due %s (host time, the guest's clock taken off)" % stamp(due - offset))
        c.check("SUSPEND" in names, "QMP: the guest suspended")
        c.check(not sent, "the host sent no system_wakeup")
        wakes = [t for t, e in events if e == "WAKEUP"]
        c.check(len(wakes) == 1, "QMP: woken once")
        if wakes:
            early = (due - offset) - wakes[0]
            print("  woken %.3f s before the entry's second" % early)
            c.check(abs(early - 60) <= WAKE_TOLERANCE,
                    "woken by the alarm a minute (WAKELEAD=1) before the entry (%.1f s)" % early)
        check_first_byte(c, texts, due, offset)
        resumes = events_named(journal, "復帰")
        c.check(bool(resumes), "the journal has 復帰")
        c.check(any(f[2:3] and f[2].startswith("復帰アラーム ") for f in resumes),
                "the journal says ravivar's alarm woke the computer")
        c.check(not events_named(journal, "スリープ抑止なし"), "the journal has no スリープ抑止なし")
        runs = events_named(journal, "実行")
        c.check(len(runs) == 1 and runs[0][1] == "[ ]", "the journal has the run, [ ]")
    elif args.scenario == "2":
        dues = [float(v) for _, v in said.get("entry", [])]
        c.check(len(dues) == 2, "the guest set two entries")
        if len(dues) != 2:
            return 1
        c.check("SUSPEND" in names, "QMP: the guest suspended")
        c.check(len(sent) == 1, "the host woke the guest (system_wakeup)")
        wakes = [t for t, e in events if e == "WAKEUP"]
        c.check(len(wakes) == 1 and sent and wakes[0] >= sent[0][0],
                "QMP: woken once, by the host, not before")
        c.check(bool(events_named(journal, "復帰アラームなし")), "the journal has 復帰アラームなし")
        passed = events_named(journal, "未実行")
        c.check(len(passed) == 1 and passed[0][-1] == "[L]", "the first entry passed over: 未実行 … [L]")
        runs = events_named(journal, "実行") + events_named(journal, "遅延実行")
        c.check(len(runs) == 1 and "D2/3" in "\t".join(runs[0]) if runs else False,
                "only the second entry ran")
        check_first_byte(c, texts, dues[1], offset)
    elif args.scenario == "3":
        dues = [float(v) for _, v in said.get("entry", [])]
        c.check(len(dues) == 2, "the guest set two entries")
        if len(dues) != 2:
            return 1
        passed = events_named(journal, "未実行")
        c.check(len(passed) == 1 and passed[0][-1] == "[L]" and "D1/12" in passed[0][2],
                "ahead across midnight: the entry 11.5 minutes late passed over (未実行 … [L])")
        late = events_named(journal, "遅延実行")
        c.check(len(late) == 1 and "D2/3" in late[0][3],
                "ahead across midnight: the entry 4.5 minutes late ran (遅延実行)")
        runs = events_named(journal, "実行")
        c.check(len(runs) == 1 and "D1/12" in runs[0][3] and runs[0][1] == "[ ]",
                "back across midnight: the first entry, ahead again, ran (実行 [ ])")
        corrected = events_named(journal, "訂正")
        c.check(len(corrected) == 1 and passed and corrected[0][1] == passed[0][1],
                "the 未実行 of the entry that ran after the set-back is corrected (訂正)")
        check_first_byte(c, texts, dues[0], offset)
    elif args.scenario == "4":
        due = float(said["entry"][0][1]) if "entry" in said else None
        c.check(due is not None, "the guest set an entry")
        if due is None:
            return 1
        # The run and the sleep's start come before the resume: the guest's clock of then.
        offset = offset_before
        asked = float(said["suspend"][0][1]) - offset if "suspend" in said else None
        suspends = [t for t, e in events if e == "SUSPEND"]
        wakes = [t for t, e in events if e == "WAKEUP"]
        c.check(asked is not None and len(suspends) == 1, "QMP: the guest suspended once")
        c.check(len(sent) == 1 and len(wakes) == 1 and wakes[0] >= sent[0][0],
                "QMP: woken once, by the host")
        runs = events_named(journal, "実行")
        c.check(len(runs) == 1 and runs[0][1] == "[I]",
                "the run is journalled as cut short by the sleep (実行 [I])")
        lines = [line for line in journal if "\t実行\t" in line]
        if runs and lines and suspends and asked is not None:
            logged = journal_time(lines[0]) - offset
            print("  sleep asked %s, the run journalled %s (%.3f s later), QMP SUSPEND %s"
                  " (%.3f s after the run's line)"
                  % (stamp(asked), stamp(logged), logged - asked, stamp(suspends[0]),
                     suspends[0] - logged))
            c.check(asked <= logged <= suspends[0],
                    "the delay lock held the sleep until the run's line was journalled")
            # logind waits 5 s (InhibitDelayMaxSec) for a lock that is not given back.
            c.check(suspends[0] - asked < 5.0,
                    "the sleep came before logind's delay ran out (%.1f s)" % (suspends[0] - asked))
        if runs:
            c.check("/t1,12\\r" in runs[0][4] and "/t1,31" not in runs[0][4],
                    "the run sent its first code, not the one after the WAIT")
        c.check(not any("/t1,31" in x for _, x in texts),
                "the code after the WAIT never reached the unit")
        checks = [t for t, x in texts if x.startswith("/c") and wakes and t > wakes[0]]
        if checks:
            print("  first check after the resume at the unit %.3f s after QMP WAKEUP"
                  % (checks[0] - wakes[0]))
        c.check(bool(checks), "after the resume the port was opened anew and the unit checked")
        c.check(bool(events_named(journal, "復帰")), "the journal has 復帰")
        c.check(not events_named(journal, "スリープ抑止なし"), "the journal has no スリープ抑止なし")
        check_first_byte(c, texts, due, offset)
    elif args.scenario == "5":
        for _, e in said.get("device", []):
            print("  the device in the guest: %s" % e)
        c.check(any(e.startswith("crw-rw---- root video") for _, e in said.get("device", [])),
                "/dev/lirc0 is the group video's by the udev rule (crw-rw---- root video)")
        received = [v for _, v in said.get("received", [])]
        for line in received:
            print("  received %s" % line)
        got = scancodes(received)
        c.check([(p, s) for _, p, s in got] == [("nec", 0x412), ("nec", 0x41F)],
                "the device received nec 0x412, then nec 0x41f, nothing else")
        if len(got) == 2:
            gap = got[1][0] - got[0][0]
            print("  %.3f s between the two codes" % gap)
            c.check(gap >= 1.0, "the macro's pause of a second stood between them (WAIT(100))")
        checked = [f[1] for f in events_named(journal, "接続確認")]
        c.check(checked == ["<接続中>", "<未接続>"],
                "the first check found the device, the one with /dev/lirc9 did not (接続確認)")
        runs = events_named(journal, "実行")
        c.check(len(runs) == 2, "the journal has two runs")
        c.check(len(runs) > 0 and runs[0][1] == "[ ]" and "PAIR" in runs[0][3],
                "the entry through /dev/lirc0 ran: 実行 [ ]")
        c.check(len(runs) > 1 and runs[1][1] == "[C]" and "TVON" in runs[1][3],
                "the entry with IRDEVICE=/dev/lirc9, which does not exist, is marked C: 実行 [C]")
    print("  %s" % ("passed" if c.failed == 0 else "%d checks failed" % c.failed))
    return 0 if c.failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
