#pragma once

#include <QDate>
#include <QString>
#include <QTime>

class Context;

// ---- Reservation file and upcoming list -------------------------------------------------------
// One reservation line taken apart; ok is false (with a short Japanese reason) when its day or
// time cannot be read. Comment and empty lines give ignored = true.
struct ReservLine
{
    bool ignored = false;
    bool ok = false;
    QString reason;
    QString day;      // a date text or weekday kanji as written
    QString time;     // completed with ":00" when it had hours and minutes only
    QString commands;
    QString comment;  // ";" + the trimmed comment, or empty
    int weekday = 0;  // 1-7 for a weekday line, 0 for a dated line
    QDate date;       // for a dated line
};
ReservLine ParseReservLine(const QString &line);

void BuildReservList(Context &ctx);
void AddOccurrence(Context &ctx, const QDate &today, const QTime &nowTime, const QDate &date,
                   const QString &time, const QString &commands, const QString &comment);

// ---- Pending entry and scheduler clock ------------------------------------------------------
void ParsePending(Context &ctx, const QString &text);
QString PlaceholderEntry(const Context &ctx);
// Runs whenever txtNext's text changes.
void PendingTextChange(Context &ctx);
// Sets txtNext's text; the pending-text change runs when it differs.
void SetNextText(Context &ctx, const QString &text);
void AdvanceNext(Context &ctx);
void ArmScheduler(Context &ctx);
void CheckDayChange(Context &ctx);
// The countdown label while an entry runs.
void ShowRunningCountdown(Context &ctx);
