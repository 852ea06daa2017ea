#include "app/calendar.h"

#include "app/commandline.h"
#include "core/context.h"
#include "schedule/occurrence.h"
#include "schedule/scheduler.h"

#include <QCryptographicHash>
#include <QHash>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

// A text value: backslash, semicolon, comma and line breaks escaped.
QString escaped(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c == u'\\' || c == u';' || c == u',')
            out += u'\\';
        if (c == u'\n') {
            out += u"\\n"_s;
            continue;
        }
        if (c == u'\r')
            continue;
        out += c;
    }
    return out;
}

// One content line, folded after 75 bytes (never inside a character), ending with CRLF.
QByteArray folded(const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    QByteArray out;
    int width = 0;
    for (qsizetype i = 0; i < bytes.size();) {
        qsizetype n = 1; // the bytes of this character
        while (i + n < bytes.size() && (uchar(bytes.at(i + n)) & 0xC0) == 0x80)
            ++n;
        if (width + n > 75) {
            out += "\r\n ";
            width = 1;
        }
        out += bytes.mid(i, n);
        width += int(n);
        i += n;
    }
    return out + "\r\n";
}

} // namespace

QString upcomingCalendar(const Scheduler &sch, const QDateTime &stamp)
{
    QList<Occurrence> entries;
    if (sch.hasPending())
        entries.append(sch.pending());
    entries += sch.upcoming();

    QByteArray out;
    const auto add = [&out](const QString &line) { out += folded(line); };
    add(u"BEGIN:VCALENDAR"_s);
    add(u"VERSION:2.0"_s);
    add(u"PRODID:-//ravivar//ravivar "_s + versionText() + u"//JA"_s);
    add(u"CALSCALE:GREGORIAN"_s);
    add(u"X-WR-CALNAME:ravivar"_s);
    const QString dtstamp = stamp.toUTC().toString(u"yyyyMMdd'T'HHmmss'Z'"_s);
    QHash<QByteArray, int> seen; // identical lines: the second and later are numbered
    for (const Occurrence &o : std::as_const(entries)) {
        const Entry entry = entryOf(o);
        const std::optional<QDateTime> due = occurrenceDue(o);
        if (!due || isPlaceholder(o)) // not an entry: the midnight rebuild
            continue;
        const QString start = due->toString(u"yyyyMMdd'T'HHmmss"_s);
        const QString comment = entry.comment.startsWith(u';') ? entry.comment.mid(1).trimmed()
                                                               : entry.comment.trimmed();
        const QByteArray key = QCryptographicHash::hash(
            (start + u'\t' + entry.command + u'\t' + comment).toUtf8(), QCryptographicHash::Sha1);
        const int nth = ++seen[key];
        add(u"BEGIN:VEVENT"_s);
        // The same occurrence keeps its UID from one export to the next; a calendar keeps only
        // one event of a UID, so an identical line's gets its place among them.
        add(u"UID:%1-%2%3@ravivar"_s.arg(start, QString::fromLatin1(key.toHex().left(16)),
            nth > 1 ? u'-' + QString::number(nth) : QString()));
        add(u"DTSTAMP:"_s + dtstamp);
        add(u"DTSTART:"_s + start);
        add(u"DURATION:PT1M"_s);
        add(u"SUMMARY:"_s + escaped(comment.isEmpty() ? entry.command : comment));
        add(u"DESCRIPTION:"_s + escaped(u"コマンド: "_s + entry.command));
        if (entry.skip)
            add(u"STATUS:CANCELLED"_s);
        add(u"END:VEVENT"_s);
    }
    add(u"END:VCALENDAR"_s);
    return QString::fromUtf8(out);
}

} // namespace ravivar
