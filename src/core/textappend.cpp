#include "core/textappend.h"

#include "core/cp932forms.h"
#include "core/filelock.h"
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

bool rewriteFileBytes(const QString &path,
    const std::function<bool(std::optional<QByteArray> &bytes, QString *error)> &change,
    QString *error)
{
    // A pipe would block the reader until some writer came: only plain files are changed (and
    // nothing is locked for anything else).
    if (QFileInfo::exists(path) && !QFileInfo(path).isFile())
        return fail(error, u"通常のファイルではありません"_s);
    FileLock lock(path);
    if (!lock.lock(FileLock::DefaultWait, error))
        return false;
    std::optional<QByteArray> bytes;
    if (QFileInfo::exists(path)) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return fail(error, japaneseReason(f.errorString()));
        bytes = f.readAll();
        if (f.error() != QFileDevice::NoError)
            return fail(error, japaneseReason(f.errorString()));
    }
    if (!change(bytes, error))
        return false;
    return !bytes || writeFileBytes(path, *bytes, error);
}

bool appendTextLines(const QString &path, const QStringList &lines, QString *error)
{
    // Under the file's lock: two processes appending at once would each rename their own copy
    // over the file, and the first one's lines would be lost.
    return rewriteFileBytes(
        path,
        [&lines](std::optional<QByteArray> &file, QString *why) {
            const QByteArray bytes = file.value_or(QByteArray());
            const TextEncoding encoding = file ? detectEncoding(bytes) : TextEncoding::Utf8;
            const QByteArray lineEnd = lineEndOf(bytes);
            QByteArray added;
            if (!bytes.isEmpty() && !bytes.endsWith('\n') && !bytes.endsWith('\r'))
                added += lineEnd;
            for (const QString &line : lines) {
                const QByteArray encoded = encodeText(line, encoding);
                // A CP932 file cannot hold every character: refuse rather than write a "?". The
                // JIS forms (〜, −…) go in as CP932's own and are no reason to refuse.
                const bool cp932 = encoding == TextEncoding::Cp932;
                if (decodeText(encoded, encoding) != (cp932 ? cp932Form(line) : line))
                    return fail(why,
                        u"「%1」はこのファイルの文字コード (CP932) で書けない文字です: %2"_s.arg(
                            cp932 ? cp932Unwritable(line) : QString(), line));
                added += encoded + lineEnd;
            }
            file = bytes + added;
            return true;
        },
        error);
}

} // namespace ravivar
