/*
 * Helpers for tests of the schedule layer: they find or make the context's Scheduler and feed it
 * occurrences built from entry texts or fields, then read back what the upcoming model and the
 * pending text show, cut to the configured command length.
 */
#include "support/schedulesupport.h"

#include "core/textops.h"
#include "schedule/pending.h"
#include "schedule/scheduler.h"
#include "schedule/upcomingmodel.h"

using namespace ravivar;

Scheduler &schedulerOf(Context &ctx)
{
    if (auto *sch = ctx.findChild<Scheduler *>(QString(), Qt::FindDirectChildrenOnly))
        return *sch;
    return *new Scheduler(ctx);
}

Occurrence occurrenceFromText(const QString &text)
{
    QString t = text;
    const bool skip = t.startsWith(QStringLiteral("S "));
    if (skip)
        t = t.mid(2);
    QString comment;
    const qsizetype semi = t.indexOf(u';');
    if (semi >= 0) {
        comment = t.mid(semi);
        t = t.left(semi);
    }
    // After simplifying, the first word is the date, the weekday second is ignored, the third is
    // the time and only the fourth word becomes the commands; the comment keeps its leading
    // semicolon, and an unreadable date gives a null QDate.
    const QStringList f = t.simplified().split(u' ');
    return makeOccurrence(
        dateOf(f.value(0)).value_or(QDate()), f.value(2), f.value(3), comment, skip);
}

void setPendingText(Context &ctx, const QString &text)
{
    if (text.isEmpty())
        clearPending(ctx, schedulerOf(ctx));
    else
        schedulerOf(ctx).setPending(occurrenceFromText(text));
}

void setPendingFields(Context &ctx, const QString &date, const QString &time,
    const QString &commands, const QString &comment, bool skip)
{
    schedulerOf(ctx).setPending(
        makeOccurrence(dateOf(date).value_or(QDate()), time, commands, comment, skip));
}

void toggleSkip(Context &ctx, qsizetype index)
{
    Scheduler &sch = schedulerOf(ctx);
    sch.setUpcomingSkip(index, !sch.upcoming().at(index).skip);
}

QStringList shownUpcoming(Context &ctx)
{
    return UpcomingModel(schedulerOf(ctx), [&ctx] { return ctx.settings().commandLen; }).texts();
}

QString shownPending(Context &ctx)
{
    return schedulerOf(ctx).pendingText(ctx.settings().commandLen);
}
