#include "app/scheduler.h"
#include "app/sleepwake.h"

#include "core/context.h"
#include "core/runguard.h"
#include "execution/execution.h"
#include "link/link.h"
#include "schedule/schedule.h"

#include <utility>

using namespace Qt::StringLiterals;

namespace {

// False when the tick waits for a run to end.
bool reservTick(Context &ctx)
{
    const std::optional<QDateTime> due = PendingDue(ctx);
    if (due && ctx.clock().now() < *due) {
        ArmScheduler(ctx); // early by a hair: wait for the second itself
    } else if (PassOverOverdue(ctx)) {
        // Passed over entries that fell due while the program could not run them: the next one
        // is armed.
    } else if (ctx.st.NextCommand == u"LISTRELOAD"_s) {
        // From the placeholder's own second: a late tick loses nothing due since midnight.
        CheckDayChange(ctx, due ? *due : QDateTime());
        AdvanceNext(ctx);
    } else if (RunGuard::underWay(ctx)) {
        // Another entry is running; this one runs when that run ends.
        ctx.scheduler().tickWaitsForRun = true;
        return false;
    } else {
        const QString ran = PendingKey(ctx);
        ShowRunningCountdown(ctx);
        RunEntry(ctx, PendingEntry(ctx), chosenRunOptions(ctx.form));
        // Something that moved the pending entry on during the run (the settings accept) has
        // already taken the next one: advancing again would pass it over unrun.
        if (PendingKey(ctx) == ran)
            AdvanceNext(ctx);
        else
            ArmScheduler(ctx);
    }
    return true;
}

void idleTick(Context &ctx)
{
    CheckDayChange(ctx);
    ArmScheduler(ctx);
    ProgramState &st = ctx.st;
    if (st.CheckEvery > 0 && st.IdleCount > st.CheckEvery)
        st.IdleCount = 1; // the settings lowered CheckEvery below the count
    if (st.CheckEvery > 0 && st.IdleCount == st.CheckEvery) {
        st.Connected = PXCheck(ctx);
        st.IdleCount = 1;
    } else if (st.CheckEvery > 0) {
        ++st.IdleCount;
    }
}

} // namespace

void SchedulerTick(Context &ctx)
{
    ctx.Timer1().stop();
    if (ctx.st.TimerState == SchedulerState::Reserv) {
        if (!reservTick(ctx))
            return; // stays stopped until the run ends
    } else if (ctx.st.TimerState == SchedulerState::Idle) {
        idleTick(ctx);
    } else {
        return; // never armed
    }
    // Whatever armed the timer during this tick set the interval to the due moment; restarting
    // it here would push that moment back by the time the tick took.
    if (!ctx.Timer1().isActive())
        ctx.Timer1().start();
}

void StartScheduler(Context &ctx)
{
    if (std::exchange(ctx.scheduler().started, true))
        return;
    QObject::connect(&ctx.Timer1(), &QTimer::timeout, &ctx, [&ctx] { SchedulerTick(ctx); });
    // After a resume or a clock change the list and the timer are taken from the new now at
    // once. A run under way arms the scheduler itself when it ends.
    MarkWallClock(ctx);
    QObject::connect(&ctx.clock(), &Clock::jumped, &ctx, [&ctx] { ClockJumped(ctx); });
    // Queued: the run that ends first finishes its own work (its log line, its next entry).
    QObject::connect(
        &ctx, &Context::entryFinished, &ctx,
        [&ctx] {
            if (!std::exchange(ctx.scheduler().tickWaitsForRun, false))
                return;
            if (ctx.st.TimerState == SchedulerState::Reserv)
                SchedulerTick(ctx);
        },
        Qt::QueuedConnection);
}
