/*
 * Holds a text file as lines of raw bytes with their decoded text. Load splits on CR, LF or CRLF
 * after dropping a UTF-8 BOM, and an edit re-encodes only the line it touches. bytes() joins
 * everything back with the BOM and each line's own ending. m_diskBytes is the baseline from the
 * last load or save; modified() and save's conflict check both compare against it, and save holds
 * a file lock from that check to the write.
 */
#include "core/linedocument.h"

#include "core/cp932forms.h"
#include "core/filelock.h"
#include "core/reasons.h"

#include <QFile>
#include <QFileInfo>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

const QByteArray Bom = "\xEF\xBB\xBF";

QString encodingName(TextEncoding encoding)
{
    return encoding == TextEncoding::Cp932 ? u"Shift_JIS (CP932)"_s : u"UTF-8"_s;
}

std::optional<QByteArray> readAll(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = japaneseReason(f.errorString());
        return std::nullopt;
    }
    return f.readAll();
}

} // namespace

bool LineDocument::load(const QString &path, QString *error)
{
    m_path = path;
    // Every field is reset, so loading again into a used document keeps nothing of the previous
    // file.
    m_lines.clear();
    m_encoding = TextEncoding::Utf8;
    m_newEnding = "\r\n";
    m_diskBytes.clear();
    m_existed = QFileInfo::exists(path);
    // No file: an empty document, and m_existed stays false, so a file that appears later with
    // content counts as changed on disk.
    if (!m_existed)
        return true;
    if (!QFileInfo(path).isFile()) {
        if (error)
            *error = u"通常のファイルではありません"_s;
        return false;
    }
    const std::optional<QByteArray> read = readAll(path, error);
    if (!read)
        return false;
    m_diskBytes = *read;
    m_encoding = detectEncoding(m_diskBytes);
    // The baseline keeps the BOM; only the lines are split from the body without it.
    QByteArray body = m_diskBytes;
    if (m_encoding == TextEncoding::Utf8Bom)
        body = body.mid(Bom.size());
    // Neither CR nor LF is ever part of a CP932 or UTF-8 character, so the bytes split safely.
    qsizetype start = 0;
    const qsizetype n = body.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = body.at(i);
        if (c != '\n' && c != '\r')
            continue;
        Line line;
        line.bytes = body.mid(start, i - start);
        // A CR directly followed by LF is one CRLF ending; otherwise the lone character is the
        // ending. Example: "a\r\nb\nc" gives "a" with CRLF, "b" with LF, and "c" with no ending
        // from the tail step below.
        line.ending
            = (c == '\r' && i + 1 < n && body.at(i + 1) == '\n') ? "\r\n" : QByteArray(1, c);
        line.text = decodeText(line.bytes, m_encoding);
        // For CRLF, steps past the LF so it does not start an empty line.
        i += line.ending.size() - 1;
        start = i + 1;
        m_lines.append(line);
    }
    // Bytes after the last break become a last line with an empty ending; a file that ends in a
    // break gets no empty last line.
    if (start < n) {
        Line line;
        line.bytes = body.mid(start);
        line.text = decodeText(line.bytes, m_encoding);
        m_lines.append(line);
    }
    // New lines end as the file's first line does.
    for (const Line &line : std::as_const(m_lines)) {
        // A file without any line break keeps the CRLF default for new lines.
        if (!line.ending.isEmpty()) {
            m_newEnding = line.ending;
            break;
        }
    }
    return true;
}

QStringList LineDocument::texts() const
{
    QStringList out;
    out.reserve(m_lines.size());
    for (const Line &line : m_lines)
        out.append(line.text);
    return out;
}

QString LineDocument::writtenForm(const QString &text) const
{
    return m_encoding == TextEncoding::Cp932 ? cp932Form(text) : text;
}

void LineDocument::noteForms(const QString &text, QString *note) const
{
    const QString changes = m_encoding == TextEncoding::Cp932 ? cp932Changes(text) : QString();
    if (note && !changes.isEmpty())
        *note = u"CP932 のファイルなので文字を置き換えます: "_s + changes;
}

std::optional<QString> LineDocument::refusal(const QString &text) const
{
    if (text.contains(u'\n') || text.contains(u'\r'))
        return u"改行は入れられません"_s;
    if (m_encoding != TextEncoding::Cp932) {
        // For UTF-8 files, a text that comes back unchanged from UTF-8 is accepted.
        if (QString::fromUtf8(text.toUtf8()) == text)
            return std::nullopt;
    } else if (cp932Unwritable(text).isEmpty()) {
        return std::nullopt; // the JIS forms (〜, −…) go in as CP932's own
    }
    // Find the first character that does not come back as it went in.
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QString ch = text.mid(i, len);
        // The character is compared with its written form, so a character CP932 writes in its own
        // form is not reported as unwritable.
        if (decodeText(encodeText(ch, m_encoding), m_encoding) != writtenForm(ch))
            return u"「"_s + ch + u"」はこのファイルの文字コード（"_s + encodingName(m_encoding)
                + u"）で書けない文字です"_s;
        i += len;
    }
    return u"このファイルの文字コード（"_s + encodingName(m_encoding)
        + u"）で書けない文字があります"_s;
}

std::optional<QByteArray> LineDocument::encodeLine(const QString &text, QString *why) const
{
    if (const std::optional<QString> no = refusal(text)) {
        if (why)
            *why = *no;
        return std::nullopt;
    }
    return encodeText(text, m_encoding);
}

bool LineDocument::setText(int i, const QString &text, QString *why)
{
    Line &line = m_lines[i];
    // Unchanged text keeps the original bytes, so an untouched line saves byte for byte even if
    // encoding it again would differ.
    if (line.text == text)
        return true;
    const std::optional<QByteArray> bytes = encodeLine(text, why);
    if (!bytes)
        return false;
    // The stored text is the written form, so text() shows what the file will actually hold.
    line.text = writtenForm(text);
    noteForms(text, why);
    line.bytes = *bytes;
    return true;
}

bool LineDocument::insert(int i, const QString &text, QString *why)
{
    const std::optional<QByteArray> bytes = encodeLine(text, why);
    if (!bytes)
        return false;
    // A line added after a last line without an end gives that line one.
    if (i == m_lines.size() && !m_lines.isEmpty() && m_lines.last().ending.isEmpty())
        m_lines.last().ending = m_newEnding;
    // The new line always gets the document's ending, so inserting at the end leaves the file
    // ending in a line break.
    m_lines.insert(i, Line { writtenForm(text), *bytes, m_newEnding });
    noteForms(text, why);
    return true;
}

void LineDocument::remove(int i)
{
    m_lines.removeAt(i);
}

QByteArray LineDocument::bytes() const
{
    QByteArray out;
    if (m_encoding == TextEncoding::Utf8Bom)
        out = Bom;
    for (const Line &line : m_lines) {
        out += line.bytes;
        out += line.ending;
    }
    return out;
}

bool LineDocument::changedOnDisk() const
{
    // A missing file counts as changed only if it existed at the last load or save.
    if (!QFileInfo::exists(m_path))
        return m_existed;
    const std::optional<QByteArray> now = readAll(m_path, nullptr);
    // A file that can no longer be read counts as changed.
    return !now || *now != m_diskBytes;
}

void LineDocument::keepOverDisk()
{
    m_existed = QFileInfo::exists(m_path);
    // The disk's current bytes become the baseline, so an unforced save no longer reports a
    // conflict; an unreadable file gives an empty baseline.
    const std::optional<QByteArray> now = m_existed ? readAll(m_path, nullptr) : QByteArray();
    m_diskBytes = now.value_or(QByteArray());
}

LineDocument::SaveResult LineDocument::save(bool force, QString *error)
{
    // Held from the check to the rename: a line added by another process in between would
    // otherwise be overwritten unseen.
    FileLock lock(m_path);
    if (!lock.lock(FileLock::DefaultWait, error))
        return SaveResult::Failed;
    if (!force && changedOnDisk())
        return SaveResult::ChangedOnDisk;
    const QByteArray out = bytes();
    if (!writeFileBytes(m_path, out, error))
        return SaveResult::Failed;
    // What was written becomes the new baseline for modified() and later conflict checks.
    m_diskBytes = out;
    m_existed = true;
    return SaveResult::Saved;
}

} // namespace ravivar
