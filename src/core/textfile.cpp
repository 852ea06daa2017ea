/*
 * Reads and writes the program's text files. On reading, the bytes are classed as UTF-8 with BOM,
 * plain UTF-8 or CP932, then decoded and split into lines. On writing, lines are joined with CRLF,
 * encoded, given back their BOM and saved through QSaveFile. readTextFile chains detectEncoding,
 * decodeText and splitLines, and writeTextFile chains encodeText and writeFileBytes, so a file
 * read and written back keeps its encoding but its LF line ends become CRLF.
 */
#include "core/textfile.h"

#include "core/cp932.h"
#include "core/fileowner.h"
#include "core/reasons.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace ravivar {

using namespace Qt::StringLiterals;

bool fileExists(const QString &path)
{
    const QFileInfo info(path);
    // This is true for anything that is not a folder, devices and pipes included; readTextFile
    // refuses those separately.
    return info.exists() && !info.isDir();
}

static bool isValidUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(bytes);
    return !decoder.hasError();
}

TextEncoding detectEncoding(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return TextEncoding::Utf8Bom;
    // Empty or pure ASCII bytes are valid UTF-8 and so count as Utf8. Only bytes that fail UTF-8
    // decoding are taken as CP932.
    return isValidUtf8(bytes) ? TextEncoding::Utf8 : TextEncoding::Cp932;
}

QString decodeText(const QByteArray &bytes, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8Bom:
        return QString::fromUtf8(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
    case TextEncoding::Utf8:
        return QString::fromUtf8(bytes);
    case TextEncoding::Cp932:
        return decodeCp932(bytes);
    }
    return {};
}

QByteArray encodeText(const QString &text, TextEncoding encoding)
{
    switch (encoding) {
    // Neither UTF-8 kind gets a BOM here; writeTextFile prepends it. That lets the same encoding
    // serve single lines added after a file's existing bytes.
    case TextEncoding::Utf8Bom:
    case TextEncoding::Utf8:
        return text.toUtf8();
    case TextEncoding::Cp932:
        return encodeCp932(text);
    }
    return {};
}

QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        // For example, "a\r\nb\rc\n" gives a, b and c: a CRLF counts once and a final line end
        // adds no empty line. "a\n\n" gives a and one empty line, and an empty text gives no lines
        // at all.
        if (c == u'\n' || c == u'\r') {
            lines.append(text.mid(start, i - start));
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

std::optional<TextFile> readTextFile(const QString &path, QString *error)
{
    // A pipe would block the reader until some writer came, a device might never end: only
    // plain files are read.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        if (error)
            *error = u"通常のファイルではありません"_s;
        return std::nullopt;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = japaneseReason(f.errorString());
        return std::nullopt;
    }
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        if (error)
            *error = japaneseReason(f.errorString());
        return std::nullopt;
    }
    TextFile out;
    out.encoding = detectEncoding(bytes);
    out.lines = splitLines(decodeText(bytes, out.encoding));
    return out;
}

bool writeTextFile(
    const QString &path, const QStringList &lines, TextEncoding encoding, QString *error)
{
    QString text;
    for (const QString &line : lines) {
        text += line;
        text += u"\r\n"_s;
    }
    QByteArray bytes = encodeText(text, encoding);
    if (encoding == TextEncoding::Utf8Bom)
        bytes.prepend("\xEF\xBB\xBF");
    return writeFileBytes(path, bytes, error);
}

bool writeFileBytes(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile f(path);
    // Unbuffered, and written until every byte is taken: a disk that fills up takes part of a
    // write without a reason, and only the next write says why (no space, over quota).
    bool ok = f.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    if (ok)
        keepOwnerAndMode(path, f);
    // The loop repeats because one write may take only part of the bytes, and a write that takes
    // none ends it as a failure. Empty bytes skip the loop and commit an empty file.
    for (qsizetype done = 0; ok && done < bytes.size();) {
        const qint64 n = f.write(bytes.constData() + done, bytes.size() - done);
        ok = n > 0;
        done += n;
    }
    // Without a commit, QSaveFile discards its temporary file and leaves the target as it was.
    if (!ok || !f.commit()) {
        if (error)
            *error = japaneseReason(f.errorString());
        return false;
    }
    return true;
}

} // namespace ravivar
