#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>
#include <optional>

namespace ravivar {

// The small text, number and calendar operations that every part of the program shares.
// Positions are 1-based and count characters; comparisons are exact and case-sensitive.

// ---- Text -----------------------------------------------------------------------------------
// Positions count from 1, as in the reservation and macro texts: never mix these with the 0-based
// QString calls of the same names.
namespace OneBased {
QString left(const QString &t, int n);
QString right(const QString &t, int n);
QString mid(const QString &t, int p);
QString mid(const QString &t, int p, int n);
int find(const QString &t, const QString &s, int p = 1); // 0 when not found
QString trim(const QString &t); // blanks (U+0020) only; tabs stay
} // namespace OneBased

struct Fields
{
    int n = 0;
    QStringList field; // index 0: the whole text; 1..count: the fields found, the rest empty
    const QString &operator[](int i) const { return field.at(i); }
};
Fields splitFields(const QString &text, const QString &separator, bool skipEmpty, int count);

// The weekday kanji and a blank; an empty text when dateText is not a date.
QString weekdayMark(const QString &dateText);

// ---- Numbers --------------------------------------------------------------------------------
constexpr int IntegerMin = -32768;
constexpr int IntegerMax = 32767;

double numberValue(const QString &text);
// Nearest integer, halves to even, clamped into the signed 16-bit range.
int toInteger(double x);
// Whether toInteger(x) needs no clamping.
bool fitsInteger(double x);
QString integerText(int i);
QString numberText(double x);
QString numberText(float x); // shortest form of at most 7 significant digits
QString decimalText(double x);
double clampSetting(const QString &text, double max);

// ---- Paths ----------------------------------------------------------------------------------
struct PathParts
{
    QString drive;
    QString folder; // keeps its trailing separator
    QString name;
    QString extension;
};
// Both "\" and "/" separate folders.
PathParts splitPath(const QString &path);

// ---- Calendar -------------------------------------------------------------------------------
// year/month/day with slashes (one- or two-digit month and day), optionally followed by a
// time after a comma or blank; nullopt for anything else, including impossible dates.
std::optional<QDate> dateOf(const QString &text);
// H:MM, HH:MM or HH:MM:SS (hours 0-23, minutes and seconds 0-59); nullopt otherwise.
std::optional<QTime> timeOf(const QString &text);
// Days (and months) beyond the end run on into the following months and years.
QDate dateFromParts(int year, int month, int day);
int weekdayOf(const QDate &date); // 1 (Sunday) … 7 (Saturday)
QString formatDate(const QDate &date); // YYYY/MM/DD
QString formatTime(const QTime &time); // HH:MM:SS
QString formatDateTime(const QDateTime &moment); // YYYY/MM/DD,HH:MM:SS
QString formatFixed2(double x); // 0.00

} // namespace ravivar
