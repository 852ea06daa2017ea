#pragma once

#include <QDate>
#include <QString>
#include <QTime>

namespace ravivar {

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
ReservLine parseReservLine(const QString &line);

} // namespace ravivar
