#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>
#include <optional>

namespace ravivar {

struct ReservLine;

// One occurrence of a reservation: an entry of the upcoming list or the pending entry.
struct Occurrence
{
    QDate date;
    QString time; // the time of day as the reservation line writes it ("7:30:00")
    QTime at; // that time read; invalid when it cannot be read
    QString commands;
    QString comment; // ";" and the comment, or empty
    bool skip = false; // marked to be skipped
    // The rebuild of the list at the start of a day stands here: nothing is run for it. The
    // scheduler's own stand-in, and a line whose commands name it.
    bool placeholder = false;
    int line = 0; // the reservation file's line it came from (1 for the first), 0 for none
};
// An occurrence of commands at a time of day (as written) on a date.
Occurrence makeOccurrence(const QDate &date, const QString &time, const QString &commands,
    const QString &comment = QString(), bool skip = false);
// What stands pending while nothing is: the rebuild at the start of the day after today.
Occurrence placeholderOccurrence(const QDate &today);
bool isPlaceholder(const Occurrence &o);
// The placeholder's command as a line writes it: such a line (the scheduler's own) sends nothing.
bool isPlaceholderCommand(const QString &commands);

// The entry text the window, the log and the notices show: the skip mark, the date, the
// weekday mark, the time, the commands padded to commandLen, and the comment.
QString occurrenceText(const Occurrence &o, int commandLen);
// The day part of the entry text for a date ("2026/12/13 日 "): the same for every entry of a
// day, so that a list made in date order makes it once a day.
QString occurrenceDayText(const QDate &date);
// The entry text with its day part made beforehand by occurrenceDayText(o.date).
QString occurrenceText(const Occurrence &o, int commandLen, const QString &dayText);
// Whether a comes before b in the upcoming list: by date, then time of day; in the same second
// by the time as written, the commands and the comment, as their texts sort (skip marks and the
// command column's width do not count). An unreadable time goes after the day's others.
bool occurrenceBefore(const Occurrence &a, const Occurrence &b);
// The same entry: the same day, time and commands, whatever its comment and skip mark.
bool sameEntry(const Occurrence &a, const Occurrence &b);
// What the window shows of it is the same.
bool sameShown(const Occurrence &a, const Occurrence &b);

// The local moment a time of day on a date comes: a time skipped by a daylight-saving change
// counts as the moment it would have been; a time the clocks go back over is its first coming.
QDateTime dueMoment(const QDate &date, const QTime &time);
// The moment an occurrence is due; nullopt when its time cannot be read.
std::optional<QDateTime> occurrenceDue(const Occurrence &o);

// When a reservation line runs, the one rule every part of the program asks: the moment it is
// due on a day (dueMoment of its time of day), nullopt when it does not name that day or cannot
// be read.
std::optional<QDateTime> lineDueOn(const ReservLine &line, const QDate &day);
struct LineRun
{
    QDate day; // the day the line names
    QDateTime due; // the moment it is due that day
};
// Its runs due from `from` (included) to `to` (excluded), in order, at most `limit`.
QList<LineRun> lineOccurrences(
    const ReservLine &line, const QDateTime &from, const QDateTime &to, qsizetype limit = -1);

// One entry as a run works on it.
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
Entry entryOf(const Occurrence &o);
// An entry run by hand: the comment it is logged with says so (";手動送信", in place of its own).
Entry byHand(const Occurrence &o);
// Whether an entry counts as run by hand (its sends and pauses are confirmed in step mode): one
// run by hand, or one whose own comment begins as a run by hand is logged.
bool runsAsByHand(const Entry &entry);
// The moment an entry is due; nullopt when its date or time cannot be read.
std::optional<QDateTime> entryDue(const Entry &entry);

} // namespace ravivar

// Its members move as bytes, so a list of them grows and shifts without copying each.
Q_DECLARE_TYPEINFO(ravivar::Occurrence, Q_RELOCATABLE_TYPE);
