#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <optional>

class Context;

// ---- Reservation file and upcoming list -------------------------------------------------------
// One reservation line taken apart; ok is false (with a short Japanese reason) when its day or
// time cannot be read. Comment and empty lines give ignored = true.
struct ReservLine
{
    bool ignored = false;
    bool ok = false;
    QString reason;
    QString day; // a date text or weekday kanji as written
    QString time; // completed with ":00" when it had hours and minutes only
    QString commands;
    QString comment; // ";" + the trimmed comment, or empty
    int weekday = 0; // 1-7 for a weekday line, 0 for a dated line
    QDate date; // for a dated line
    QTime at; // the time of day read from time
};
ReservLine ParseReservLine(const QString &line);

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
// Builds the upcoming list from the reservation file at path.
void BuildReservList(
    Context &ctx, const QString &path, const std::optional<CatchUp> &catchUp = std::nullopt);
// Tells that the reservation file at path is missing, unless it was told and not found since.
void TellReservMissing(Context &ctx, const QString &path);
// Inserts at its place by date and time of day (ties by text); nothing when the list is full.
void AddOccurrence(Context &ctx, const QDate &today, const QTime &nowTime, const QDate &date,
    const QString &time, const QString &commands, const QString &comment);
// The entry text of one occurrence: date, weekday mark, time, padded commands, comment.
QString OccurrenceText(const Context &ctx, const QDate &date, const QString &time,
    const QString &commands, const QString &comment);
// Whether entry text a comes before b in the upcoming list: by date, then time of day, then
// text; skip marks do not count.
bool EntryBefore(const QString &a, const QString &b);

// ---- Pending entry and scheduler clock ------------------------------------------------------
// One entry as a run works on it: taken from an entry text, never from the pending fields
// unless it is the pending entry itself.
struct Entry
{
    QString date;
    QString weekday;
    QString time;
    QString command; // the commands, separated by commas
    QString comment; // ";" and the comment, or empty
    bool skip = false; // the entry carries the skip mark
    bool manual = false; // run by hand, not by the scheduler
};
// An entry text taken apart: skip mark, date, weekday, time, commands and comment.
Entry ParsePending(const QString &text);
// The pending entry, as the pending fields hold it.
Entry PendingEntry(const Context &ctx);
QString PlaceholderEntry(const Context &ctx);
// Runs whenever txtNext's text changes.
void PendingTextChange(Context &ctx);
// EntryKey of txtNext without its skip mark.
QString PendingKey(const Context &ctx);
// Sets txtNext's text; the pending-text change runs when it differs.
void SetNextText(Context &ctx, const QString &text);
void AdvanceNext(Context &ctx);
// The local moment the pending entry is due; nullopt when its date or time cannot be read.
std::optional<QDateTime> PendingDue(const Context &ctx);
// The moment an entry is due; nullopt when its date or time cannot be read.
std::optional<QDateTime> EntryDue(const Entry &entry);
void ArmScheduler(Context &ctx);
// Rebuilds the list once a new day has begun. since: when the caller's work began (a run's
// start), so that what came due during it is kept; now when not given.
void CheckDayChange(Context &ctx, const QDateTime &since = QDateTime());
// The countdown label while an entry runs.
void ShowRunningCountdown(Context &ctx);
