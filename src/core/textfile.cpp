#include "core/textfile.h"

#include "core/reasons.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <cerrno>
#include <iconv.h>

using namespace Qt::StringLiterals;

bool fileExists(const QString &path)
{
    const QFileInfo info(path);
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
    return isValidUtf8(bytes) ? TextEncoding::Utf8 : TextEncoding::Cp932;
}

// Converts with iconv, putting `replacement` in place of every sequence it cannot convert, so
// that broken or binary input never stops the program.
static QByteArray convert(
    const char *to, const char *from, const QByteArray &in, const QByteArray &replacement)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        return {};
    QByteArray out;
    out.reserve(in.size() * 2 + 16);
    char *src = const_cast<char *>(in.constData());
    size_t srcLeft = size_t(in.size());
    char buf[4096];
    while (srcLeft > 0) {
        char *dst = buf;
        size_t dstLeft = sizeof buf;
        const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf, qsizetype(dst - buf));
        if (r == size_t(-1)) {
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL: skip one unit of input and mark the spot.
            out.append(replacement);
            const size_t skip = 1;
            src += skip;
            srcLeft -= skip;
            if (qstrcmp(from, "UTF-8") == 0) {
                // skip the continuation bytes of the character that could not be converted
                while (srcLeft > 0 && (uchar(*src) & 0xC0) == 0x80) {
                    ++src;
                    --srcLeft;
                }
            }
        }
    }
    iconv_close(cd);
    return out;
}

QString decodeText(const QByteArray &bytes, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8Bom:
        return QString::fromUtf8(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
    case TextEncoding::Utf8:
        return QString::fromUtf8(bytes);
    case TextEncoding::Cp932:
        return QString::fromUtf8(convert("UTF-8", "CP932", bytes, "\xEF\xBF\xBD"));
    }
    return {};
}

QByteArray encodeText(const QString &text, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8Bom:
    case TextEncoding::Utf8:
        return text.toUtf8();
    case TextEncoding::Cp932:
        return convert("CP932", "UTF-8", text.toUtf8(), "?");
    }
    return {};
}

bool cp932Available()
{
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == iconv_t(-1))
        return false;
    iconv_close(cd);
    return true;
}

QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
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
    // The explicit flush: commit() does not notice a buffered write that fails on closing
    // (a full disk), and would put the cut-off file in place of the old one.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.flush()
        || !f.commit()) {
        if (error)
            *error = japaneseReason(f.errorString());
        return false;
    }
    return true;
}
