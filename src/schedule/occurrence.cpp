#include "schedule/occurrence.h"

#include "core/textops.h"
#include "schedule/reservline.h"

#include <algorithm>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

const QString SkipMark = u"S "_s;
const QString Placeholder = u"LISTRELOAD"_s;
const QString ByHandComment = u";手動送信"_s;
const QString Weekdays = u"日月火水木金土"_s;

} // namespace

Occurrence makeOccurrence(const QDate &date, const QString &time, const QString &commands,
    const QString &comment, bool skip)
{
    Occurrence o;
    o.date = date;
    o.time = time;
    o.at = timeOf(time).value_or(QTime());
    o.commands = commands;
    o.comment = comment;
    o.skip = skip;
    o.placeholder = isPlaceholderCommand(commands);
    return o;
}

Occurrence placeholderOccurrence(const QDate &today)
{
    Occurrence o = makeOccurrence(today.addDays(1), u"00:00"_s, Placeholder);
    o.placeholder = true;
    return o;
}

bool isPlaceholderCommand(const QString &commands)
{
    return commands == Placeholder;
}

bool isPlaceholder(const Occurrence &o)
{
    return o.placeholder;
}

QString occurrenceDayText(const QDate &date)
{
    // The weekday from the date itself.
    QString text = formatDate(date) + u' ';
    if (date.isValid()) {
        text += Weekdays.at(weekdayOf(date) - 1);
        text += u' ';
    }
    return text;
}

QString occurrenceText(const Occurrence &o, int commandLen, const QString &dayText)
{
    // The commands padded to the column, never cut; one allocation for the whole text.
    const qsizetype pad = std::max<qsizetype>(qsizetype(commandLen) - o.commands.size(), 0);
    QString text;
    text.reserve((o.skip ? SkipMark.size() : 0) + dayText.size() + o.time.size() + 1
        + o.commands.size() + pad + o.comment.size());
    if (o.skip)
        text += SkipMark;
    text += dayText;
    text += o.time;
    text += u' ';
    text += o.commands;
    text.resize(text.size() + pad, u' ');
    text += o.comment;
    return text;
}

QString occurrenceText(const Occurrence &o, int commandLen)
{
    return occurrenceText(o, commandLen, occurrenceDayText(o.date));
}

bool occurrenceBefore(const Occurrence &a, const Occurrence &b)
{
    if (a.date != b.date)
        return a.date < b.date;
    if (a.at.isValid() != b.at.isValid())
        return a.at.isValid();
    const int sa = a.at.isValid() ? a.at.msecsSinceStartOfDay() / 1000 : -1;
    const int sb = b.at.isValid() ? b.at.msecsSinceStartOfDay() / 1000 : -1;
    if (sa != sb)
        return sa < sb;
    // The same second: the order the entry texts sort in when every command list fits its
    // column, whatever the column's width: the time as written, then the commands (a list that
    // begins another comes first), then the comment.
    if (const int c = QString::compare(a.time, b.time); c != 0)
        return c < 0;
    if (const int c = QString::compare(a.commands, b.commands); c != 0)
        return c < 0;
    return QString::compare(a.comment, b.comment) < 0;
}

bool sameEntry(const Occurrence &a, const Occurrence &b)
{
    return a.date == b.date && a.time == b.time && a.commands == b.commands;
}

bool sameShown(const Occurrence &a, const Occurrence &b)
{
    return sameEntry(a, b) && a.comment == b.comment && a.skip == b.skip;
}

QDateTime dueMoment(const QDate &date, const QTime &time)
{
    QDateTime due(date, time);
    if (!due.isValid())
        return QDateTime(date, QTime(0, 0)).addMSecs(time.msecsSinceStartOfDay());
    // A time of day the clocks go back over comes twice: the first of the two, whichever the
    // system's conversion happened to give (it may give either from one call to the next).
    const int back = date.startOfDay().offsetFromUtc() - date.endOfDay().offsetFromUtc();
    if (back > 0) {
        const QDateTime earlier = due.addSecs(-back);
        if (earlier.date() == date && earlier.time() == due.time())
            due = earlier;
    }
    return due;
}

std::optional<QDateTime> occurrenceDue(const Occurrence &o)
{
    if (!o.date.isValid() || !o.at.isValid())
        return std::nullopt;
    return dueMoment(o.date, o.at);
}

std::optional<QDateTime> lineDueOn(const ReservLine &line, const QDate &day)
{
    if (line.ignored || !line.ok || !day.isValid() || !line.at.isValid())
        return std::nullopt;
    if (line.weekday > 0 ? weekdayOf(day) != line.weekday : line.date != day)
        return std::nullopt;
    return dueMoment(day, line.at);
}

QList<LineRun> lineOccurrences(
    const ReservLine &line, const QDateTime &from, const QDateTime &to, qsizetype limit)
{
    QList<LineRun> out;
    if (line.ignored || !line.ok || !(from < to) || limit == 0)
        return out;
    // A daylight-saving change moves a moment by an hour or two from its day's midnight: the
    // days around the ends are looked at too.
    QDate day = from.date().addDays(-1);
    QDate last = to.date().addDays(1);
    if (line.weekday == 0) {
        day = std::max(day, line.date);
        last = std::min(last, line.date);
    }
    for (; day <= last; day = day.addDays(1)) {
        const std::optional<QDateTime> due = lineDueOn(line, day);
        if (!due || *due < from || *due >= to)
            continue;
        out.append({ day, *due });
        if (limit > 0 && out.size() >= limit)
            break;
    }
    return out;
}

Entry entryOf(const Occurrence &o)
{
    const QString d = formatDate(o.date);
    return { d, weekdayMark(d).trimmed(), o.time, o.commands, o.comment, o.skip };
}

Entry byHand(const Occurrence &o)
{
    Entry entry = entryOf(o);
    entry.comment = ByHandComment;
    entry.manual = true;
    return entry;
}

bool runsAsByHand(const Entry &entry)
{
    return entry.manual || entry.comment.startsWith(ByHandComment);
}

std::optional<QDateTime> entryDue(const Entry &entry)
{
    const auto d = dateOf(entry.date);
    const auto t = timeOf(entry.time);
    if (!d || !t)
        return std::nullopt;
    return dueMoment(*d, *t);
}

} // namespace ravivar
