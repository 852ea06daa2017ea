#include "schedule/pending.h"

#include "core/context.h"
#include "core/textops.h"
#include "schedule/scheduler.h"
#include "schedule/upcoming.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

constexpr int OverdueIntervalMs = 50;
constexpr int IdleIntervalMs = 60000;
constexpr int DueBackstopMs = 250;

// Shows the time left to the pending entry; its milliseconds left, and the whole seconds.
std::pair<qint64, int> showTimeLeft(Context &ctx, Scheduler &sch)
{
    const QDateTime now = ctx.clock().now();
    const std::optional<QDateTime> due = pendingDue(sch);
    // From local date-times, so a daylight-saving change in between counts as it is. An
    // unreadable pending entry counts as due, so the scheduler moves on from it.
    const qint64 msLeft = due ? now.msecsTo(*due) : 0;
    const double rounded = std::nearbyint(double(msLeft) / 1000.0);
    const int secs = int(std::clamp(
        rounded, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
    sch.setCountdown({ now.time(), secs });
    return { msLeft, secs };
}

} // namespace

Entry pendingEntry(const Scheduler &sch)
{
    return entryOf(sch.pending());
}

std::optional<QDateTime> pendingDue(const Scheduler &sch)
{
    return occurrenceDue(sch.pending());
}

void advanceNext(Context &ctx, Scheduler &sch)
{
    if (sch.upcoming().isEmpty())
        sch.setNoPending(placeholderOccurrence(ctx.clock().today()), true);
    else
        sch.setPending(sch.takeFirst(), true);
    armScheduler(ctx, sch);
}

void clearPending(Context &ctx, Scheduler &sch)
{
    sch.setNoPending(placeholderOccurrence(ctx.clock().today()));
}

void showCountdown(Context &ctx, Scheduler &sch)
{
    showTimeLeft(ctx, sch);
}

void armScheduler(Context &ctx, Scheduler &sch)
{
    const auto [msLeft, secs] = showTimeLeft(ctx, sch);
    const std::optional<QDateTime> due = pendingDue(sch);

    QTimer &timer = sch.timer();
    timer.stop();
    timer.setInterval(0);
    int interval = IdleIntervalMs;
    if (secs <= 60) {
        sch.setState(SchedulerState::Reserv);
        // The exact milliseconds to the due moment, so the entry never runs before its second.
        interval = msLeft > 0 ? int(msLeft) : OverdueIntervalMs;
    } else {
        sch.setState(SchedulerState::Idle);
    }
    // The wall clock's own wake-up comes at the second; the timer then only stands behind it.
    const bool exact = sch.state() == SchedulerState::Reserv && msLeft > 0;
    const auto &armAtDue = sch.runtime().armAtDue;
    if (armAtDue && armAtDue(exact ? due : std::nullopt) && exact)
        interval += DueBackstopMs;
    timer.setInterval(interval);
    timer.start();
}

void checkDayChange(Context &ctx, Scheduler &sch, const QDateTime &since)
{
    const QDate today = ctx.clock().today();
    if (sch.listDay() < today) {
        const CatchUp catchUp { since.isValid() ? since : ctx.clock().now(),
            sch.listDay().addDays(std::max(ctx.settings().dispDays, 0)) };
        sch.setListDay(today);
        // Inside a run or the list check's dry run: told at once, as the rebuild finds it.
        if (const std::optional<Told> told = buildReservList(ctx, sch, sch.reservPath(), catchUp))
            ctx.dialogs().message(told->text, told->title);
    }
}

void showRunningCountdown(Context &ctx, Scheduler &sch)
{
    // A scheduled run starts a hair before its second (its first byte held to it): the time shown
    // is the nearest second, the run's own.
    sch.setCountdown({ ctx.clock().now().addMSecs(500).time(), std::nullopt });
}

} // namespace ravivar
