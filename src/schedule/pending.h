#pragma once

#include "schedule/occurrence.h"

#include <QDateTime>
#include <optional>

namespace ravivar {

class Context;

// ---- The pending entry and the scheduler clock ------------------------------------------------
// The pending entry as a run takes it (the placeholder while nothing is pending).
Entry pendingEntry(Context &ctx);
// The local moment the pending entry is due; nullopt when its time cannot be read.
std::optional<QDateTime> pendingDue(Context &ctx);
// Takes the first of the upcoming list as the pending entry (the placeholder when the list is
// empty) and arms the scheduler for it.
void advanceNext(Context &ctx);
// Nothing pending: the placeholder of tomorrow's rebuild stands in.
void clearPending(Context &ctx);
void armScheduler(Context &ctx);
// The countdown for this moment, the timer left alone.
void showCountdown(Context &ctx);
// The countdown while an entry runs.
void showRunningCountdown(Context &ctx);
// Rebuilds the list once a new day has begun. since: when the caller's work began (a run's
// start), so that what came due during it is kept; now when not given.
void checkDayChange(Context &ctx, const QDateTime &since = QDateTime());

} // namespace ravivar
