/*
 * Writes and reads the journal. Append first renames a full file to <name>.1, then writes one
 * stamped, tab-joined line, and cuts the file back to its earlier size if that write fails.
 * Readers scan lines from the end and count only those whose first 23 bytes parse as a stamp. When
 * the current file has no such line, they fall back to the .1 file.
 */
#include "core/journal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

const QString StampFormat = u"yyyy/MM/dd HH:mm:ss.zzz"_s;
constexpr qint64 TailBytes = 8192;

// The last line with a moment (and one of events, unless they are empty); only the file's tail
// when any line will do. The file stays near RotateBytes, so reading it whole is quick.
std::optional<Journal::Line> lastLineIn(const QString &path, const QStringList &events = {})
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = file.size();
    // Only the any-line case reads just the last 8192 bytes. The first piece after the seek may be
    // cut short, but it counts only if its first 23 bytes still parse as a stamp.
    if (events.isEmpty() && size > TailBytes && !file.seek(size - TailBytes))
        return std::nullopt;
    // Splitting on LF leaves a trailing \r on CRLF lines and an empty last piece after the final
    // break; the empty piece fails the stamp check and is skipped.
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QString head = QString::fromUtf8(it->left(Journal::StampLength));
        const QDateTime at = QDateTime::fromString(head, StampFormat);
        if (!at.isValid())
            continue;
        // Skips the stamp and the tab after it; trimmed() drops the \r of a CRLF ending.
        const QString rest = QString::fromUtf8(it->mid(Journal::StampLength + 1)).trimmed();
        // The event is the first field after the stamp, or the whole rest when no further tab
        // follows.
        const QString event = rest.section(u'\t', 0, 0);
        if (events.isEmpty() || events.contains(event))
            return Journal::Line { at, event };
    }
    return std::nullopt;
}

} // namespace

QString Journal::pathBeside(const QString &iniPath)
{
    return QFileInfo(iniPath).dir().filePath(u"RAVIVAR.LOG"_s);
}

QString Journal::field(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            out += u"\\\\"_s;
            break;
        case u'\t':
            out += u"\\t"_s;
            break;
        case u'\r':
            out += u"\\r"_s;
            break;
        case u'\n':
            out += u"\\n"_s;
            break;
        default:
            // Other C0 controls and DEL become \x with two lowercase hex digits: U+0007 gives
            // \x07, U+001B gives \x1b.
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                out += u"\\x"_s + QString::number(c.unicode(), 16).rightJustified(2, u'0');
            else
                out += c;
        }
    }
    return out;
}

QString Journal::stamp(const QDateTime &at)
{
    // Converted to local time first, so every line reads in the local clock whatever zone the
    // caller's moment carries.
    return at.toLocalTime().toString(StampFormat);
}

bool Journal::rotateIfFull(QString *error)
{
    const QFileInfo info(m_path);
    if (!info.exists() || info.size() < RotateBytes)
        return true;
    const QString older = m_path + u".1"_s;
    // QFile::rename does not replace an existing file, so the older file goes first; if it cannot
    // be removed, the rename fails and so does the append.
    QFile::remove(older);
    QFile file(m_path);
    if (file.rename(older))
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

bool Journal::append(const QDateTime &at, const QStringList &fields, QString *error)
{
    if (m_path.isEmpty()) {
        if (error)
            *error = u"場所が決まっていません"_s;
        return false;
    }
    if (!rotateIfFull(error))
        return false;
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // The size before writing, so a failed or partial write can be cut back to it.
    const qint64 before = file.size();
    const QByteArray line = (QStringList { stamp(at) } + fields).join(u'\t').toUtf8() + "\r\n";
    bool written = file.write(line) == line.size() && file.flush();
    if (!written && error)
        *error = file.errorString();
    file.close();
    // Closing flushes again and can still fail, so the file's error is checked after close as
    // well.
    written = written && file.error() == QFileDevice::NoError;
    // No half line: it would run into the next one written.
    if (!written)
        QFile::resize(m_path, before);
    return written;
}

std::optional<QDateTime> Journal::lastMoment() const
{
    const std::optional<Line> last = lastLine();
    return last ? std::optional<QDateTime>(last->at) : std::nullopt;
}

std::optional<Journal::Line> Journal::lastLine() const
{
    if (m_path.isEmpty())
        return std::nullopt;
    if (const auto line = lastLineIn(m_path))
        return line;
    return lastLineIn(m_path + u".1"_s);
}

std::optional<Journal::Line> Journal::lastLineOf(const QStringList &events) const
{
    if (m_path.isEmpty())
        return std::nullopt;
    if (const auto line = lastLineIn(m_path, events))
        return line;
    return lastLineIn(m_path + u".1"_s, events);
}

} // namespace ravivar
