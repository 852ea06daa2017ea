/*
 * Holds the shared text, number, path and calendar helpers. The OneBased functions turn positions
 * and counts that are out of range into empty results instead of failing, and splitPath builds on
 * them. numberValue scans a number's leading part itself and parses it under a fixed C locale.
 * toInteger and fitsInteger share one half-to-even rounding into the 16-bit range. Dates and times
 * are read strictly from slash and colon forms.
 */
#include "core/textops.h"

#include <QDateTime>
#include <QLocale>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <stdlib.h>

namespace ravivar {

using namespace Qt::StringLiterals;

// ---- Text ---------------------------------------------------------------------------------------

namespace OneBased {

QString left(const QString &t, int n)
{
    return n <= 0 ? QString() : t.left(n);
}

QString right(const QString &t, int n)
{
    return n <= 0 ? QString() : t.right(n);
}

QString mid(const QString &t, int p)
{
    // A position below 1 starts at the first character, so mid("abc", 0) gives "abc". A position
    // past the end gives an empty text.
    if (p < 1)
        p = 1;
    return p > t.size() ? QString() : t.mid(p - 1);
}

QString mid(const QString &t, int p, int n)
{
    if (p < 1)
        p = 1;
    if (n <= 0 || p > t.size())
        return QString();
    return t.mid(p - 1, n);
}

int find(const QString &t, const QString &s, int p)
{
    if (p < 1)
        p = 1;
    // An empty text finds nothing, not even an empty s. Otherwise an empty s matches at p itself
    // when p lies inside the text. For example, find("abcabc", "c", 4) searches from index 3 and
    // returns 6.
    if (t.isEmpty())
        return 0;
    if (s.isEmpty())
        return p <= t.size() ? p : 0;
    if (p > t.size())
        return 0;
    const qsizetype at = t.indexOf(s, p - 1);
    return at < 0 ? 0 : int(at) + 1;
}

QString trim(const QString &t)
{
    qsizetype b = 0;
    qsizetype e = t.size();
    while (b < e && t.at(b) == u' ')
        ++b;
    while (e > b && t.at(e - 1) == u' ')
        --e;
    return (b == 0 && e == t.size()) ? t : t.mid(b, e - b);
}

} // namespace OneBased

Fields splitFields(const QString &text, const QString &separator, bool skipEmpty, int count)
{
    Fields out;
    if (count < 0)
        count = 0;
    // The list has count + 1 slots so that field[0] holds the whole text and indices 1..count
    // match the field numbers. Slots past n stay empty.
    out.field = QStringList(count + 1);
    out.field[0] = text;
    if (separator.isEmpty()) {
        // No separator to find: the whole text is the one field.
        if (!text.isEmpty() && count > 0)
            out.field[++out.n] = text;
        return out;
    }
    qsizetype start = 0; // the rest of the text begins here
    // For example, with "," and count 3, "a,,b" gives a and b (n = 2) when skipEmpty is set, or a,
    // an empty field and b (n = 3) when it is not. "a," gives only a, because a trailing separator
    // adds no field. Once count fields are found, the rest of the text is dropped.
    while (out.n < count) {
        const qsizetype at = start < text.size() ? text.indexOf(separator, start) : -1;
        if (at >= 0) {
            if (at > start || !skipEmpty)
                out.field[++out.n] = text.mid(start, at - start);
            start = at + separator.size();
        } else {
            if (start < text.size())
                out.field[++out.n] = text.mid(start);
            break;
        }
    }
    return out;
}

QString weekdayMark(const QString &dateText)
{
    const std::optional<QDate> d = dateOf(dateText);
    // weekdayOf gives 1 for Sunday, so the day string is indexed from Sunday onward.
    return d ? QString(u"日月火水木金土"_s.at(weekdayOf(*d) - 1)) + u' ' : QString();
}

// ---- Numbers ------------------------------------------------------------------------------------

// The program's own number syntax (a decimal point), whatever locale the C library has been
// given: strtod alone would read "1.5" as 1 under a comma-decimal locale.
namespace {
const locale_t NumberLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
} // namespace

static double readDouble(const char *digits)
{
    return strtod_l(digits, nullptr, NumberLocale);
}

double numberValue(const QString &text)
{
    // Blanks, tabs and line feeds count nowhere; the leading number is read up to the first
    // character that cannot continue it.
    std::string buf;
    buf.reserve(32);
    enum { Sign, Int, Frac, ExpStart, ExpSign, ExpDigits } stage = Sign;
    std::size_t beforeExp = 0;
    // Blanks, tabs and LFs are skipped anywhere, so "1 2" reads as 12. The stages admit a sign,
    // digits, one point and an exponent, in that order. For example, "-1.5e3x" collects "-1.5e3"
    // and gives -1500, while "3e+" is cut back to "3".
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u' ' || u == u'\t' || u == u'\n')
            continue;
        const bool digit = u >= u'0' && u <= u'9';
        if (stage == Sign && (u == u'+' || u == u'-')) {
            buf.push_back(char(u));
            stage = Int;
        } else if ((stage == Sign || stage == Int) && digit) {
            buf.push_back(char(u));
            stage = Int;
        } else if ((stage == Sign || stage == Int) && u == u'.') {
            buf.push_back('.');
            stage = Frac;
        } else if (stage == Frac && digit) {
            buf.push_back(char(u));
        } else if ((stage == Int || stage == Frac) && (u == u'E' || u == u'e')) {
            beforeExp = buf.size();
            buf.push_back('e');
            stage = ExpStart;
        } else if (stage == ExpStart && (u == u'+' || u == u'-')) {
            buf.push_back(char(u));
            stage = ExpSign;
        } else if ((stage == ExpStart || stage == ExpSign || stage == ExpDigits) && digit) {
            buf.push_back(char(u));
            stage = ExpDigits;
        } else {
            break;
        }
        if (buf.size() > 4096)
            break; // longer than any number a double holds
    }
    if (stage == ExpStart || stage == ExpSign)
        buf.resize(beforeExp); // an E without digits is not part of the number
    // A text with nothing numeric, such as "abc", gives 0. A lone "." or sign does reach strtod,
    // which reads nothing from it and also gives 0.
    if (buf.empty())
        return 0;
    double v = readDouble(buf.c_str());
    if (std::isnan(v))
        return 0;
    // An overflow such as "1e999" becomes the largest finite double of its sign.
    if (std::isinf(v))
        v = v > 0 ? DBL_MAX : -DBL_MAX;
    return v;
}

int toInteger(double x)
{
    if (std::isnan(x))
        return 0;
    const double r = std::nearbyint(x); // the default rounding mode: halves to even
    // For example, 2.5 gives 2, 3.5 gives 4, and 40000 is clamped to 32767.
    if (r < IntegerMin)
        return IntegerMin;
    if (r > IntegerMax)
        return IntegerMax;
    return int(r);
}

bool fitsInteger(double x)
{
    if (std::isnan(x))
        return false;
    const double r = std::nearbyint(x);
    // This uses the same rounding as toInteger, so 32767.4 fits while 32767.5, which rounds to the
    // even 32768, does not.
    return r >= IntegerMin && r <= IntegerMax;
}

QString integerText(int i)
{
    return QString::number(i);
}

static QString withSignBlank(double x, const QString &digits)
{
    // A non-negative value gets a blank where a minus sign would stand.
    return x < 0 ? digits : u' ' + digits;
}

QString decimalText(double x)
{
    if (x == 0)
        return u"0"_s; // also for -0
    QString s = QString::number(x, 'g', 15);
    s.replace(u'e', u'E');
    return s;
}

QString numberText(double x)
{
    return withSignBlank(x, decimalText(x));
}

QString numberText(float x)
{
    if (x == 0)
        return u" 0"_s;
    // The fewest significant digits that read back as x; the form (plain or with an
    // exponent) is that of seven digits, so 100 stays 100 rather than 1E+02.
    QByteArray digits;
    // Tries 1 to 7 significant digits until the text reads back as the same float. If none
    // matches, the 7-digit form is kept.
    for (int precision = 1; precision <= 7; ++precision) {
        digits = QByteArray::number(double(x), 'g', precision);
        if (strtof_l(digits.constData(), nullptr, NumberLocale) == x)
            break;
    }
    // The chosen digits are reformatted at precision 7 so that the plain-or-exponent choice is the
    // one seven digits would make. For example, 100 matches as "1e+02" at one digit and comes out
    // as "100".
    QString s = QString::number(readDouble(digits.constData()), 'g', 7);
    s.replace(u'e', u'E');
    return withSignBlank(double(x), s);
}

double clampSetting(const QString &text, double max)
{
    const double v = numberValue(text);
    return v > max ? max : v;
}

// ---- Paths --------------------------------------------------------------------------------------

static bool isFolderSeparator(QChar c)
{
    return c == u'\\' || c == u'/';
}

PathParts splitPath(const QString &path)
{
    PathParts out;
    int start = 1;
    // A colon as the second character marks a one-letter drive; a colon anywhere else stays in the
    // folder or name.
    if (OneBased::find(path, u":"_s) == 2) {
        out.drive = OneBased::left(path, 1);
        start = 3;
    }
    int nameStart = start;
    for (int i = start; i <= path.size(); ++i) {
        if (isFolderSeparator(path.at(i - 1)))
            nameStart = i + 1;
    }
    if (nameStart != start)
        out.folder = OneBased::mid(path, start, nameStart - start);
    int extStart = nameStart;
    for (int i = nameStart; i <= path.size(); ++i) {
        // The last dot wins. For example, "C:\dir\file.tar.gz" gives drive C, folder "\dir\", name
        // "file.tar" and extension "gz".
        if (path.at(i - 1) == u'.')
            extStart = i + 1;
    }
    if (extStart == nameStart) {
        out.name = OneBased::mid(path, nameStart);
    } else {
        out.name = OneBased::mid(path, nameStart, extStart - nameStart - 1);
        out.extension = OneBased::mid(path, extStart);
    }
    return out;
}

// ---- Calendar -----------------------------------------------------------------------------------

// Reads 1..maxDigits ASCII digits at pos; -1 when there are none or too many.
static int readDigits(QStringView t, qsizetype &pos, int maxDigits)
{
    int value = 0;
    int digits = 0;
    while (pos < t.size() && t.at(pos) >= u'0' && t.at(pos) <= u'9') {
        // Too many digits reject the whole field rather than reading a prefix of it.
        if (++digits > maxDigits)
            return -1;
        value = value * 10 + (t.at(pos).unicode() - u'0');
        ++pos;
    }
    return digits == 0 ? -1 : value;
}

std::optional<QTime> timeOf(const QString &text)
{
    const QStringView t = QStringView(text).trimmed();
    qsizetype pos = 0;
    // Hours and minutes take one or two digits each, so "9:5" reads as 09:05. Anything after the
    // minutes must be a colon followed by seconds that reach the end of the text.
    const int h = readDigits(t, pos, 2);
    if (h < 0 || pos >= t.size() || t.at(pos) != u':')
        return std::nullopt;
    ++pos;
    const int m = readDigits(t, pos, 2);
    if (m < 0)
        return std::nullopt;
    int s = 0;
    if (pos < t.size()) {
        if (t.at(pos) != u':')
            return std::nullopt;
        ++pos;
        s = readDigits(t, pos, 2);
        if (s < 0 || pos != t.size())
            return std::nullopt;
    }
    if (h > 23 || m > 59 || s > 59)
        return std::nullopt;
    return QTime(h, m, s);
}

std::optional<QDate> dateOf(const QString &text)
{
    const QStringView t = QStringView(text).trimmed();
    qsizetype pos = 0;
    const int y = readDigits(t, pos, 4);
    // pos == 4 requires exactly four year digits, so a year below 1000 must be zero-padded.
    if (y < 0 || pos != 4 || pos >= t.size() || t.at(pos) != u'/')
        return std::nullopt;
    ++pos;
    const int m = readDigits(t, pos, 2);
    if (m < 0 || pos >= t.size() || t.at(pos) != u'/')
        return std::nullopt;
    ++pos;
    const int d = readDigits(t, pos, 2);
    if (d < 0)
        return std::nullopt;
    if (pos < t.size()) {
        // A date-time text yields its date part; the rest must be a time.
        if (t.at(pos) != u',' && t.at(pos) != u' ')
            return std::nullopt;
        if (!timeOf(t.mid(pos + 1).toString()))
            return std::nullopt;
    }
    const QDate date(y, m, d);
    // QDate rejects impossible days such as 2024/2/30, and y < 1 rules out year 0000.
    if (!date.isValid() || y < 1)
        return std::nullopt;
    return date;
}

QDate dateFromParts(int year, int month, int day)
{
    // Months are added before days, so any overflow runs on into later dates. For example, (2024,
    // 14, 31) becomes 2025-02-01 plus 30 days, which is 2025-03-03, and day 0 gives the last day
    // of the month before.
    return QDate(year, 1, 1).addMonths(month - 1).addDays(day - 1);
}

int weekdayOf(const QDate &date)
{
    // Qt numbers the days from Monday as 1 to Sunday as 7. Taking modulo 7 makes Sunday 0, so
    // after adding 1 Sunday is 1 and Saturday is 7.
    return date.dayOfWeek() % 7 + 1;
}

QString formatDate(const QDate &date)
{
    return date.toString(u"yyyy/MM/dd"_s);
}

QString formatTime(const QTime &time)
{
    return time.toString(u"HH:mm:ss"_s);
}

QString formatDateTime(const QDateTime &moment)
{
    return moment.toString(u"yyyy/MM/dd,HH:mm:ss"_s);
}

QString formatFixed2(double x)
{
    return QString::number(x, 'f', 2);
}

} // namespace ravivar
