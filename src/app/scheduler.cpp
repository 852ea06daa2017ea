#include "app/scheduler.h"
#include "app/sleepwake.h"

#include "core/context.h"
#include "core/runguard.h"
#include "desktop/duetimer.h"
#include "execution/owners.h"
#include "execution/runentry.h"
#include "link/link.h"
#include "schedule/pending.h"
#include "schedule/scheduler.h"

#include <chrono>
#include <utility>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

// The wall-clock moment (microseconds since the epoch) to hold the first byte of the pending
// entry's run to, when the due timer woke the program a hair before the entry's second: the run
// gets ready now and its first byte leaves at the second. Nothing for the midnight placeholder,
// during another run, or on a clock that stands still.
std::optional<qint64> firstByteHold(Context &ctx, const Scheduler &sch, const QDateTime &due)
{
    if (!sch.hasPending() || RunGuard::underWay(ctx) || ctx.clock().now() >= due)
        return std::nullopt;
    const std::optional<qint64> dueMs = ctx.clock().realMsecsAt(due);
    if (!dueMs)
        return std::nullopt;
    const qint64 dueUs = *dueMs * 1000;
    const qint64 nowUs = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch())
                             .count();
    if (dueUs - nowUs > DueTimer::EarlyUs + 500)
        return std::nullopt;
    return dueUs;
}

// False when the tick waits for a run to end.
bool reservTick(Context &ctx, const Owners &owners)
{
    Scheduler &sch = owners.scheduler;
    const std::optional<QDateTime> due = pendingDue(sch);
    const std::optional<qint64> hold = due ? firstByteHold(ctx, sch, *due) : std::nullopt;
    if (due && ctx.clock().now() < *due && !hold) {
        armScheduler(ctx, sch); // early by a hair: wait for the second itself
    } else if (passOverOverdue(ctx, sch)) {
        // Passed over entries that fell due while the program could not run them: the next one
        // is armed.
    } else if (isPlaceholder(sch.pending())) {
        // From the placeholder's own second: a late tick loses nothing due since midnight.
        checkDayChange(ctx, sch, due ? *due : QDateTime());
        advanceNext(ctx, sch);
    } else if (RunGuard::underWay(ctx)) {
        // Another entry is running; this one runs when that run ends.
        sch.runtime().tickWaitsForRun = true;
        return false;
    } else {
        const Occurrence ran = sch.pending();
        const bool ranShown = sch.hasPending();
        if (hold)
            owners.link.holdNextByteUntil(*hold);
        showRunningCountdown(ctx, sch);
        runEntry(ctx, owners, entryOf(ran), sch.runOptions());
        owners.link.holdNextByteUntil(0); // a run that sent nothing
        // Something that moved the pending entry on during the run (the settings accept) has
        // already taken the next one: advancing again would pass it over unrun.
        if (ranShown ? sch.hasPending() && sameEntry(sch.pending(), ran) : !sch.hasPending())
            advanceNext(ctx, sch);
        else
            armScheduler(ctx, sch);
    }
    return true;
}

void idleTick(Context &ctx, const Owners &owners)
{
    Scheduler &sch = owners.scheduler;
    checkDayChange(ctx, sch);
    armScheduler(ctx, sch);
    const int checkEvery = ctx.settings().checkEvery;
    if (checkEvery > 0 && sch.idleCount() > checkEvery)
        sch.setIdleCount(1); // the settings lowered the check's interval below the count
    if (checkEvery > 0 && sch.idleCount() == checkEvery) {
        owners.link.check();
        sch.setIdleCount(1);
    } else if (checkEvery > 0) {
        sch.setIdleCount(sch.idleCount() + 1);
    }
}

} // namespace

void schedulerTick(Context &ctx, const Owners &owners)
{
    Scheduler &sch = owners.scheduler;
    sch.timer().stop();
    if (sch.state() == SchedulerState::Reserv) {
        if (!reservTick(ctx, owners))
            return; // stays stopped until the run ends
    } else if (sch.state() == SchedulerState::Idle) {
        idleTick(ctx, owners);
    } else {
        return; // never armed
    }
    // Whatever armed the timer during this tick set the interval to the due moment; restarting
    // it here would push that moment back by the time the tick took.
    if (!sch.timer().isActive())
        sch.timer().start();
}

void startScheduler(Context &ctx, const Owners &owners)
{
    Scheduler &sch = owners.scheduler;
    if (std::exchange(sch.runtime().started, true))
        return;
    QObject::connect(
        &sch.timer(), &QTimer::timeout, &ctx, [&ctx, owners] { schedulerTick(ctx, owners); });
    // After a resume or a clock change the list and the timer are taken from the new now at
    // once. A run under way arms the scheduler itself when it ends.
    markWallClock(ctx, sch);
    QObject::connect(&ctx.clock(), &Clock::jumped, &ctx, [&ctx, &sch] { clockJumped(ctx, sch); });
    // Queued: the run that ends first finishes its own work (its log line, its next entry).
    QObject::connect(
        &ctx, &Context::entryFinished, &ctx,
        [&ctx, owners] {
            Scheduler &sch = owners.scheduler;
            if (!std::exchange(sch.runtime().tickWaitsForRun, false))
                return;
            if (sch.state() == SchedulerState::Reserv)
                schedulerTick(ctx, owners);
        },
        Qt::QueuedConnection);
}

} // namespace ravivar
