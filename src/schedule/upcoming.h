#pragma once

#include "core/told.h"
#include "schedule/occurrence.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

namespace ravivar {

class Context;
class Scheduler;

// The most items the upcoming list holds; a rebuild drops the rest and says so once.
constexpr int ReservListCapacity = 32767;

// What a rebuild on a new day keeps of the time just gone: the occurrences due from `since` on
// that have not run, i.e. those the old list still held and those on days it did not reach
// (from firstDayNotListed on). They run one after the other, as overdue entries do.
struct CatchUp
{
    QDateTime since;
    QDate firstDayNotListed;
};
// Builds the upcoming list from the reservation file at path; skip marks of the old list stay
// on the same entries. What to tell when the file is missing or cannot be read.
std::optional<Told> buildReservList(Context &ctx, Scheduler &sch, const QString &path,
    const std::optional<CatchUp> &catchUp = std::nullopt);
// What tells that the reservation file at path is missing, unless it was told and not found
// since (nullopt then).
std::optional<Told> reservMissing(Context &ctx, const QString &path);
// Inserts at its place in the list (by occurrenceBefore) when it is not past; nothing when the
// list is full.
void addOccurrence(Scheduler &sch, const QDate &today, const QTime &nowTime, const Occurrence &o);

} // namespace ravivar
