#include "core/textappend.h"

#include "core/cp932forms.h"
#include "core/reasons.h"
#include "core/textfile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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
        // A CP932 file cannot hold every character: refuse rather than write a "?". The JIS
        // forms (〜, −…) go in as CP932's own and are no reason to refuse.
        const bool cp932 = encoding == TextEncoding::Cp932;
        if (decodeText(encoded, encoding) != (cp932 ? cp932Form(line) : line))
            return fail(error,
                u"「%1」はこのファイルの文字コード (CP932) で書けない文字です: %2"_s.arg(
                    cp932 ? cp932Unwritable(line) : QString(), line));
        added += encoded + lineEnd;
    }
    QSaveFile f(path);
    // The explicit flush: commit() does not notice a buffered write that fails on closing.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()
        || f.write(added) != added.size() || !f.flush() || !f.commit())
        return fail(error, japaneseReason(f.errorString()));
    return true;
}

} // namespace ravivar
