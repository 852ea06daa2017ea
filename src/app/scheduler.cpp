#include "app/scheduler.h"
#include "app/sleepwake.h"

#include "core/context.h"
#include "core/runguard.h"
#include "execution/runentry.h"
#include "link/link.h"
#include "schedule/pending.h"
#include "schedule/scheduler.h"

#include <utility>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

// False when the tick waits for a run to end.
bool reservTick(Context &ctx)
{
    Scheduler &sch = Scheduler::of(ctx);
    const std::optional<QDateTime> due = pendingDue(ctx);
    if (due && ctx.clock().now() < *due) {
        armScheduler(ctx); // early by a hair: wait for the second itself
    } else if (passOverOverdue(ctx)) {
        // Passed over entries that fell due while the program could not run them: the next one
        // is armed.
    } else if (sch.pending().commands == u"LISTRELOAD"_s) {
        // From the placeholder's own second: a late tick loses nothing due since midnight.
        checkDayChange(ctx, due ? *due : QDateTime());
        advanceNext(ctx);
    } else if (RunGuard::underWay(ctx)) {
        // Another entry is running; this one runs when that run ends.
        sch.runtime().tickWaitsForRun = true;
        return false;
    } else {
        const Occurrence ran = sch.pending();
        const bool ranShown = sch.hasPending();
        showRunningCountdown(ctx);
        runEntry(ctx, entryOf(ran), chosenRunOptions(ctx.form));
        // Something that moved the pending entry on during the run (the settings accept) has
        // already taken the next one: advancing again would pass it over unrun.
        if (ranShown ? sch.hasPending() && sameEntry(sch.pending(), ran) : !sch.hasPending())
            advanceNext(ctx);
        else
            armScheduler(ctx);
    }
    return true;
}

void idleTick(Context &ctx)
{
    checkDayChange(ctx);
    armScheduler(ctx);
    ProgramState &st = ctx.st;
    if (st.CheckEvery > 0 && st.IdleCount > st.CheckEvery)
        st.IdleCount = 1; // the settings lowered CheckEvery below the count
    if (st.CheckEvery > 0 && st.IdleCount == st.CheckEvery) {
        st.Connected = pxCheck(ctx);
        st.IdleCount = 1;
    } else if (st.CheckEvery > 0) {
        ++st.IdleCount;
    }
}

} // namespace

void schedulerTick(Context &ctx)
{
    Scheduler &sch = Scheduler::of(ctx);
    sch.timer().stop();
    if (sch.state() == SchedulerState::Reserv) {
        if (!reservTick(ctx))
            return; // stays stopped until the run ends
    } else if (sch.state() == SchedulerState::Idle) {
        idleTick(ctx);
    } else {
        return; // never armed
    }
    // Whatever armed the timer during this tick set the interval to the due moment; restarting
    // it here would push that moment back by the time the tick took.
    if (!sch.timer().isActive())
        sch.timer().start();
}

void startScheduler(Context &ctx)
{
    Scheduler &sch = Scheduler::of(ctx);
    if (std::exchange(sch.runtime().started, true))
        return;
    QObject::connect(&sch.timer(), &QTimer::timeout, &ctx, [&ctx] { schedulerTick(ctx); });
    // After a resume or a clock change the list and the timer are taken from the new now at
    // once. A run under way arms the scheduler itself when it ends.
    markWallClock(ctx);
    QObject::connect(&ctx.clock(), &Clock::jumped, &ctx, [&ctx] { clockJumped(ctx); });
    // Queued: the run that ends first finishes its own work (its log line, its next entry).
    QObject::connect(
        &ctx, &Context::entryFinished, &ctx,
        [&ctx] {
            Scheduler &sch = Scheduler::of(ctx);
            if (!std::exchange(sch.runtime().tickWaitsForRun, false))
                return;
            if (sch.state() == SchedulerState::Reserv)
                schedulerTick(ctx);
        },
        Qt::QueuedConnection);
}

} // namespace ravivar
