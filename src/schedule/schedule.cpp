#include "schedule/schedule.h"

#include "core/context.h"

ReservLine ParseReservLine(const QString &)
{
    return {};
}
void BuildReservList(Context &) {}
void AddOccurrence(Context &, const QDate &, const QTime &, const QDate &, const QString &,
                   const QString &, const QString &)
{
}
void ParsePending(Context &, const QString &) {}
QString PlaceholderEntry(const Context &)
{
    return {};
}
void PendingTextChange(Context &) {}
void SetNextText(Context &ctx, const QString &text)
{
    ctx.form.txtNext = text;
}
void AdvanceNext(Context &) {}
void ArmScheduler(Context &) {}
void CheckDayChange(Context &) {}
void ShowRunningCountdown(Context &) {}
