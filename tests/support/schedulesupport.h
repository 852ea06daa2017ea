#pragma once

#include "schedule/occurrence.h"
#include "support/coresupport.h"

#include <QString>
#include <QStringList>

// The helpers of the tests from the schedule layer up: the scheduler's values from entry texts
// and what the window shows of them.

namespace ravivar {
class Scheduler;
}

// The scheduler a test's context works with: made on first use as a child of the context (the
// program makes it once, in its composition root).
ravivar::Scheduler &schedulerOf(Context &ctx);

// An entry text ("S " mark, date, weekday, time, commands, comment) as the occurrence it shows.
Occurrence occurrenceFromText(const QString &text);
// The entry text becomes the pending entry; an empty text leaves nothing pending.
void setPendingText(Context &ctx, const QString &text);
// The pending entry from its fields; date as YYYY/MM/DD.
void setPendingFields(Context &ctx, const QString &date, const QString &time,
    const QString &commands, const QString &comment = QString(), bool skip = false);
// Marks the upcoming list's occurrence at index to be skipped, or unmarks it.
void toggleSkip(Context &ctx, qsizetype index);
// The upcoming list's texts and the pending entry's as the window shows them.
QStringList shownUpcoming(Context &ctx);
QString shownPending(Context &ctx);
