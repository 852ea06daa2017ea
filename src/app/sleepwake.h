#pragma once

#include <QDateTime>
#include <QString>

class QDBusConnection;

namespace ravivar {

class Context;
class Scheduler;
class SleepGuard;
struct Owners;

// The scheduler's side of sleep, wake and clock jumps: the due second taken from the wall clock
// itself, the list rebuilt from the new now after a jump, and the late limit for the entries that
// fell due while the program could not run them.

// Puts the wall clock's own wake-up under the scheduler: the tick then comes at the due second
// and not a rounded millisecond later. Without it the scheduler's timer alone waits.
void useDueTimer(Context &ctx, const Owners &owners);

// Notes where the clock stands, so the next jump can tell how far and which way it went.
void markWallClock(Context &ctx, Scheduler &sch);
// The clock jumped (a resume, the clock set): notes the span the program could not run entries
// in and, unless an entry runs, rebuilds the list from the new now and arms the scheduler. Ahead,
// what came due meanwhile stays overdue; back (more than BackStepMs), the pending entry and the
// list are taken again from now.
void clockJumped(Context &ctx, Scheduler &sch);
constexpr qint64 BackStepMs = 60 * 1000;

// Whether an entry due at `due` is passed over now: it fell due while the program could not run
// it and would start more than LateLimit minutes after its second.
bool passesOver(Context &ctx, const Scheduler &sch, const QDateTime &due);
// Passes over the pending entry and those behind it while they are to be passed over: each is
// logged and journalled, and one notice tells of them all. False when the pending entry runs.
bool passOverOverdue(Context &ctx, Scheduler &sch);

// Wakes the computer for the pending entry (the wake alarm at its second less WakeLead, armed
// again whenever the pending entry changes or sleep comes; the helper at alarmHelper, or the
// installed one, when the program may not hold it itself; told once when no way is there) and
// keeps it from sleeping under a run: logind's delay lock on sleep from now on (a
// sleep that comes during a run waits for it to end, then the lock goes, and it is taken again
// on the resume), and a block lock on idle sleep from WakeLead minutes before the pending entry
// until its run ends. After a resume the port is opened anew and the unit checked before any
// entry runs; the journal says 復帰. Without logind nothing is held, and the journal says so once.
SleepGuard &useSleepLocks(Context &ctx, const Owners &owners, const QDBusConnection &systemBus,
    const QString &alarmHelper = QString());
#ifdef Q_OS_WIN
// Windows: the execution state for the block lock, a waitable timer that resumes the computer.
SleepGuard &useSleepLocks(Context &ctx, const Owners &owners);
#endif
// What the settings tab says about waking the computer for an entry: empty while it can be
// woken (or no guard is in use); otherwise its words, and why with what to do about it as the tip.
// It changes with FormPart::NoWake.
struct NoWake
{
    QString text;
    QString reason;
};
NoWake noWake(const SleepGuard *guard);
// The status icon's 復帰テスト: after a confirmation, arms the alarm a minute ahead and asks
// logind to suspend; after the resume a box tells whether the alarm woke the computer.
void wakeTest(SleepGuard &guard);

} // namespace ravivar
