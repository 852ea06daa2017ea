#include "schedule/iepg.h"

#include "core/reasons.h"
#include "core/textfile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

const QString SingleType = u"application/x-tv-program-info"_s;
const QString SingleDigitalType = u"application/x-tv-program-digital-info"_s;
const QString MultiType = u"application/x-multi-tv-program-info"_s;
const QString MultiDigitalType = u"application/x-multi-tv-program-digital-info"_s;
// minutesOf refuses hours of 48 or more, so "47:59" is the latest time read.
constexpr int HourLimit = 48; // "start: 25:30" is the next day's 1:30; two days is the most

// The parsed first line: a type such as application/x-tv-program-info and its parameters (charset,
// boundary).
struct ContentType
{
    QString type; // lower case
    QHash<QString, QString> parameters; // names in lower case, values unquoted
};

// "Content-type: type; name=value; …", or nullopt for any other line.
std::optional<ContentType> contentType(const QString &line)
{
    static const QString Prefix = u"content-type:"_s;
    if (!line.startsWith(Prefix, Qt::CaseInsensitive))
        return std::nullopt;
    const QStringList parts = line.mid(Prefix.size()).split(u';');
    ContentType found;
    // Whatever comes before the first ';' is the type; every later piece without '=' is skipped.
    found.type = parts.first().trimmed().toLower();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const qsizetype eq = parts[i].indexOf(u'=');
        if (eq < 0)
            continue;
        QString value = parts[i].mid(eq + 1).trimmed();
        // charset="Shift_JIS" yields Shift_JIS; a lone quote character is kept as it is.
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        // A repeated parameter name replaces the earlier value, because QHash::insert overwrites.
        found.parameters.insert(parts[i].left(eq).trimmed().toLower(), value);
    }
    return found;
}

TextEncoding encodingOf(const QByteArray &bytes, const QString &charset)
{
    // Lower-casing makes "UTF-8" and "utf-8" the same charset.
    const QString c = charset.toLower();
    if (c == u"utf-8"_s || c == u"utf8"_s)
        return TextEncoding::Utf8;
    if (c == u"shift_jis"_s || c == u"shift-jis"_s || c == u"sjis"_s || c == u"x-sjis"_s
        || c == u"cp932"_s || c == u"windows-31j"_s || c == u"ms_kanji"_s)
        return TextEncoding::Cp932;
    // No charset, or one we do not know: as every other file is read.
    return detectEncoding(bytes) == TextEncoding::Cp932 ? TextEncoding::Cp932 : TextEncoding::Utf8;
}

// Refuses C0 controls, DEL and the C1 range 0x80–0x9F, so a station or title cannot carry line
// breaks into the reservation text.
bool hasControlCharacter(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            return true;
    }
    return false;
}

// The fields of one programme: from the first "name: value" line to the empty line after them.
QHash<QString, QString> fieldsOf(const QStringList &lines, qsizetype from, qsizetype to)
{
    QHash<QString, QString> fields;
    for (qsizetype i = from; i < to; ++i) {
        const QString &line = lines.at(i);
        // Blank lines before the first field are passed over; the first blank line after a field
        // ends the header, so the description below it is never read as fields.
        if (line.trimmed().isEmpty()) {
            if (fields.isEmpty())
                continue;
            break;
        }
        if (contentType(line))
            continue; // a part's own type line
        const qsizetype colon = line.indexOf(u':');
        // A line with no colon, or with a colon at position 0 (empty name), is not a field.
        if (colon <= 0)
            continue;
        const QString name = line.left(colon).trimmed().toLower();
        // The first occurrence of a name wins over later ones.
        if (!fields.contains(name))
            fields.insert(name, line.mid(colon + 1).trimmed());
    }
    return fields;
}

// Hours and minutes of "HH:MM" (hours up to 47); nullopt when it cannot be read.
std::optional<int> minutesOf(const QString &text)
{
    static const QRegularExpression Time(u"^(\\d{1,2}):(\\d{2})$"_s);
    const QRegularExpressionMatch m = Time.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int hours = m.captured(1).toInt();
    const int minutes = m.captured(2).toInt();
    if (hours >= HourLimit || minutes >= 60)
        return std::nullopt;
    return hours * 60 + minutes;
}

QDateTime momentOf(const QDate &day, int minutes)
{
    // Minutes past midnight can reach the next day. For 25:30, 1530 minutes gives addDays(1530 /
    // 1440 = 1) and QTime(25 % 24 = 1, 30), which is 1:30 on the next day.
    return QDateTime(day.addDays(minutes / (24 * 60)), QTime(minutes / 60 % 24, minutes % 60));
}

// One programme from its fields; error tells what is wrong.
std::optional<Programme> programmeOf(const QHash<QString, QString> &fields, QString &error)
{
    const auto missing = [&error](const QString &name) {
        error = u"項目「%1:」がありません"_s.arg(name);
        return std::nullopt;
    };
    // Version is checked first, so a file of another version reports the version, not some other
    // missing field.
    if (!fields.contains(u"version"_s))
        return missing(u"version"_s);
    Programme p;
    const QString version = fields.value(u"version"_s);
    if (version == u"1"_s || version == u"2"_s) {
        p.version = version.toInt();
    } else {
        error = u"iEPG の版「%1」には対応していません（1 と 2 に対応しています）"_s.arg(version);
        return std::nullopt;
    }
    for (const QString &name : { u"station"_s, u"year"_s, u"month"_s, u"date"_s, u"start"_s,
             u"end"_s, u"program-title"_s }) {
        if (fields.value(name).isEmpty())
            return missing(name);
    }
    // Guides write numbers and times in full-width figures at times.
    const auto plain = [&fields](const QString &name) {
        // NFKC folds full-width figures, so "２０" becomes "20" before toInt or the time pattern
        // sees it.
        return fields.value(name).normalized(QString::NormalizationForm_KC).trimmed();
    };
    p.station = fields.value(u"station"_s);
    // The default covers a missing station-name, and the next line covers one present but empty.
    p.stationName = fields.value(u"station-name"_s, p.station);
    if (p.stationName.isEmpty())
        p.stationName = p.station;
    p.title = fields.value(u"program-title"_s);
    p.programId = fields.value(u"program-id"_s);
    if (hasControlCharacter(p.station) || hasControlCharacter(p.stationName)) {
        error = u"放送局名に制御文字があります"_s;
        return std::nullopt;
    }
    if (hasControlCharacter(p.title)) {
        error = u"番組名に制御文字があります"_s;
        return std::nullopt;
    }

    bool okYear = false;
    bool okMonth = false;
    bool okDay = false;
    const QDate day(plain(u"year"_s).toInt(&okYear), plain(u"month"_s).toInt(&okMonth),
        plain(u"date"_s).toInt(&okDay));
    // QDate is invalid for a month of 13 or a 30 February, and toInt clears its ok flag for text
    // that is not a number.
    if (!okYear || !okMonth || !okDay || !day.isValid() || day.year() < 1900) {
        error = u"日付 %1/%2/%3 はありません"_s.arg(
            fields.value(u"year"_s), fields.value(u"month"_s), fields.value(u"date"_s));
        return std::nullopt;
    }
    const std::optional<int> start = minutesOf(plain(u"start"_s));
    if (!start) {
        error = u"開始時刻「%1」が読めません"_s.arg(fields.value(u"start"_s));
        return std::nullopt;
    }
    const std::optional<int> end = minutesOf(plain(u"end"_s));
    if (!end) {
        error = u"終了時刻「%1」が読めません"_s.arg(fields.value(u"end"_s));
        return std::nullopt;
    }
    p.start = momentOf(day, *start);
    p.end = momentOf(day, *end);
    // An end before the start is on the next day. An end at the start says nothing of the
    // length: taken as the next day, it would record for a whole day.
    while (p.end < p.start)
        p.end = p.end.addDays(1);
    if (p.end == p.start) {
        error = u"終了時刻「%1」が開始時刻「%2」と同じです（番組の長さがわかりません）"_s.arg(
            fields.value(u"end"_s), fields.value(u"start"_s));
        return std::nullopt;
    }
    return p;
}

// Returns a reading with unreadable false: the file was readable, only too big.
IepgReading tooLarge()
{
    return { {}, u"ファイルが大きすぎます（iEPG のファイルは 10 MB まで）"_s };
}

} // namespace

IepgReading readIepg(const QByteArray &bytes)
{
    if (bytes.size() > IepgSizeLimit)
        return tooLarge();
    IepgReading reading;
    // The byte-order mark would otherwise stop the first line from starting with "content-type:".
    const QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    // The type line is ASCII whatever follows it.
    const qsizetype firstEnd = body.indexOf('\n');
    // With no newline at all, the whole body is taken as the first line.
    const QString firstLine
        = QString::fromLatin1(firstEnd < 0 ? body : body.left(firstEnd)).trimmed();
    const std::optional<ContentType> type = contentType(firstLine);
    const bool multi = type && (type->type == MultiType || type->type == MultiDigitalType);
    if (!type || (!multi && type->type != SingleType && type->type != SingleDigitalType)) {
        reading.error = u"iEPG のファイルではありません（1 行目が Content-type: "
                        u"application/x-tv-program-info などではありません）"_s;
        return reading;
    }
    const QStringList lines
        = splitLines(decodeText(body, encodingOf(body, type->parameters.value(u"charset"_s))));

    // The programmes' line ranges: the whole file, or the parts between the boundaries.
    QList<std::pair<qsizetype, qsizetype>> parts;
    if (!multi) {
        parts.append({ 1, lines.size() });
    } else {
        const QString boundary = type->parameters.value(u"boundary"_s);
        if (boundary.isEmpty()) {
            reading.error = u"複数番組の iEPG ファイルに boundary がありません"_s;
            return reading;
        }
        const QString delimiter = u"--"_s + boundary;
        qsizetype partStart = -1;
        // Lines before the first delimiter are passed over. Each "--b" closes the part before it
        // and opens the next one. "--b--" closes the last part and stops the loop. So "--b", A,
        // "--b", B, "--b--" gives two parts, A and B.
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QString line = lines.at(i).trimmed();
            if (line != delimiter && line != delimiter + u"--"_s)
                continue;
            if (partStart >= 0)
                parts.append({ partStart, i });
            partStart = line == delimiter ? i + 1 : -1;
            if (partStart < 0)
                break;
        }
        if (partStart >= 0)
            parts.append({ partStart, lines.size() }); // no closing delimiter
        if (parts.isEmpty()) {
            reading.error = u"複数番組の iEPG ファイルに番組がありません"_s;
            return reading;
        }
    }
    // All or nothing: the first bad part clears every programme taken so far. When there are
    // several parts, the error names it by its 1-based position.
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString error;
        const std::optional<Programme> p
            = programmeOf(fieldsOf(lines, parts[i].first, parts[i].second), error);
        if (!p) {
            reading.programmes.clear();
            reading.error = parts.size() > 1 ? u"%1 番目の番組: %2"_s.arg(i + 1).arg(error) : error;
            return reading;
        }
        reading.programmes.append(*p);
    }
    return reading;
}

IepgReading readIepgFile(const QString &path)
{
    IepgReading reading;
    reading.unreadable = true;
    const QFileInfo info(path);
    if (!info.exists()) {
        reading.error = path + u" がありません"_s;
        return reading;
    }
    if (!info.isFile()) {
        reading.error = path + u" は通常のファイルではありません"_s;
        return reading;
    }
    // Checked before opening, so a huge file is refused without being read.
    if (info.size() > IepgSizeLimit)
        return tooLarge();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        reading.error = path + u" を読み込めません: "_s + japaneseReason(f.errorString());
        return reading;
    }
    // Read one byte past the limit: a file that grew since is still refused.
    return readIepg(f.read(IepgSizeLimit + 1));
}

} // namespace ravivar
