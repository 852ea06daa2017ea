#pragma once

#include "schedule/occurrence.h"

#include <QDateTime>
#include <optional>

namespace ravivar {

class Context;
class Scheduler;

// ---- The pending entry and the scheduler clock ------------------------------------------------
// The pending entry as a run takes it (the placeholder while nothing is pending).
Entry pendingEntry(const Scheduler &sch);
// The local moment the pending entry is due; nullopt when its time cannot be read.
std::optional<QDateTime> pendingDue(const Scheduler &sch);
// Takes the first of the upcoming list as the pending entry (the placeholder when the list is
// empty) and arms the scheduler for it.
void advanceNext(Context &ctx, Scheduler &sch);
// Nothing pending: the placeholder of tomorrow's rebuild stands in.
void clearPending(Context &ctx, Scheduler &sch);
void armScheduler(Context &ctx, Scheduler &sch);
// The countdown for this moment, the timer left alone.
void showCountdown(Context &ctx, Scheduler &sch);
// The countdown while an entry runs.
void showRunningCountdown(Context &ctx, Scheduler &sch);
// Rebuilds the list once a new day has begun. since: when the caller's work began (a run's
// start), so that what came due during it is kept; now when not given.
void checkDayChange(Context &ctx, Scheduler &sch, const QDateTime &since = QDateTime());

} // namespace ravivar
