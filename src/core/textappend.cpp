#include "core/textappend.h"

#include "core/reasons.h"
#include "core/textfile.h"

#include <QFile>
#include <QFileInfo>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

QByteArray lineEndOf(const QByteArray &bytes)
{
    const qsizetype at = bytes.indexOf('\n');
    const qsizetype cr = bytes.indexOf('\r');
    if (at < 0 && cr < 0)
        return "\r\n";
    if (at < 0 || (cr >= 0 && cr + 1 < at))
        return "\r"; // a lone CR before any LF
    return at > 0 && bytes.at(at - 1) == '\r' ? QByteArray("\r\n") : QByteArray("\n");
}

bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

} // namespace

bool appendTextLines(const QString &path, const QStringList &lines, QString *error)
{
    QByteArray bytes;
    TextEncoding encoding = TextEncoding::Utf8;
    const QFileInfo info(path);
    if (info.exists()) {
        if (!info.isFile())
            return fail(error, u"通常のファイルではありません"_s);
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return fail(error, japaneseReason(f.errorString()));
        bytes = f.readAll();
        if (f.error() != QFileDevice::NoError)
            return fail(error, japaneseReason(f.errorString()));
        encoding = detectEncoding(bytes);
    }
    const QByteArray lineEnd = lineEndOf(bytes);
    QByteArray added;
    if (!bytes.isEmpty() && !bytes.endsWith('\n') && !bytes.endsWith('\r'))
        added += lineEnd;
    for (const QString &line : lines) {
        const QByteArray encoded = encodeText(line, encoding);
        // A CP932 file cannot hold every character: refuse rather than write a "?".
        if (decodeText(encoded, encoding) != line)
            return fail(error,
                u"「%1」にはこのファイルの文字コード (CP932) で書けない文字があります"_s.arg(line));
        added += encoded + lineEnd;
    }
    return writeFileBytes(path, bytes + added, error);
}

} // namespace ravivar
