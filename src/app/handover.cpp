/*
 * Carries requests from a second start to the program that already holds the settings file's
 * single-instance lock, and answers them on that program's side. The client connects through
 * SingleInstance and writes one tab-separated line: the verb, a fresh random id, then base64
 * fields. It then waits for one answer line that must repeat the id, and handOverAppend or
 * handOverImport reads the answer's verb. HandOverDesk parses the same line, appends only to its
 * own reservation file, remembers recent append ids so that a resent request is not written twice,
 * and defers the import signal to the event loop.
 */
#include "app/handover.h"

#include "app/singleinstance.h"
#include "core/textappend.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QRandomGenerator>
#include <QTimer>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

// The program takes the lock a moment before it listens.
constexpr int ReachMs = 3000;
// Ids remembered: a request seen again is answered without being written twice.
constexpr qsizetype IdsKept = 256;

// Base64 holds no tab and no newline, so any text, even one with tabs or line breaks, stays a
// single field of a single line; text() reverses it.
QByteArray field(const QString &text)
{
    return text.toUtf8().toBase64();
}

QString text(const QByteArray &field)
{
    return QString::fromUtf8(QByteArray::fromBase64(field));
}

// Sixteen random bytes from the system generator, sent as 32 hex characters; the desk only
// compares ids for equality.
QByteArray newId()
{
    QByteArray id(16, '\0');
    QRandomGenerator::system()->generate(id.begin(), id.end());
    return id.toHex();
}

// The same file, however the path to it is written.
QString samePath(const QString &path)
{
    // canonicalFilePath is empty for a file that does not exist yet, so the cleaned absolute path
    // stands in; "x/../list.txt" and "list.txt" in the same folder then still match.
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// Sends one request and reads its answer: the answer's fields after the id.
HandOver ask(const QString &iniPath, const QByteArray &verb, const QByteArray &rest, int answerMs,
    QList<QByteArray> *answer)
{
    SingleInstance::Holder holder;
    const std::unique_ptr<QLocalSocket> socket
        = SingleInstance::connectToHolder(iniPath, ReachMs, &holder);
    // With no socket, a free lock means there is nobody to hand the request to. A held lock that
    // cannot be reached reports the holder's own reason when its state is unknown, and a fixed
    // message otherwise.
    if (!socket) {
        if (holder.state == SingleInstance::Holder::State::None)
            return { HandOver::Result::NoProgram, {} };
        return { HandOver::Result::Unreachable,
            holder.state == SingleInstance::Holder::State::Unknown
                ? holder.reason
                : u"同じ設定ファイルで動いているプログラムに接続できません"_s };
    }
    const QByteArray id = newId();
    socket->write(verb + '\t' + id + '\t' + rest + '\n');
    const auto noAnswer = HandOver { HandOver::Result::NoAnswer,
        u"同じ設定ファイルで動いているプログラムから応答がありません"_s };
    if (!socket->waitForBytesWritten(answerMs))
        return noAnswer;
    // Each wait gets its own answerMs, and partial data keeps the loop going until a whole line
    // has arrived.
    while (!socket->canReadLine()) {
        if (!socket->waitForReadyRead(answerMs))
            return noAnswer;
    }
    *answer = socket->readLine().trimmed().split('\t');
    // An answer too short to carry an id, or one for another request, is not taken as the answer
    // to this one.
    if (answer->size() < 2 || answer->at(1) != id)
        return { HandOver::Result::Refused, u"応答が読めません"_s };
    return { HandOver::Result::Done, {} };
}

} // namespace

HandOver handOverAppend(
    const QString &iniPath, const QString &reservPath, const QStringList &lines, int answerMs)
{
    // The path comes first, then one field per line, so two lines make a request of five fields:
    // verb, id, path, line, line. The desk needs at least one line.
    QByteArray rest = field(reservPath);
    for (const QString &line : lines)
        rest += '\t' + field(line);
    QList<QByteArray> answer;
    HandOver done = ask(iniPath, "append", rest, answerMs, &answer);
    // The verb is read only after Done, because ask guarantees at least two fields then. A fail
    // answer carries exactly one more field, its reason.
    if (done.result != HandOver::Result::Done || answer.at(0) == "ok")
        return done;
    if (answer.at(0) == "fail" && answer.size() == 3)
        return { HandOver::Result::Refused, text(answer.at(2)) };
    return { HandOver::Result::Refused, u"応答が読めません"_s };
}

HandOver handOverImport(const QString &iniPath, const QString &iepgPath)
{
    QList<QByteArray> answer;
    HandOver done = ask(iniPath, "import", field(iepgPath), HandOverAnswerMs, &answer);
    if (done.result != HandOver::Result::Done || answer.at(0) == "ok")
        return done;
    if (answer.at(0) == "nowindow")
        return { HandOver::Result::NoWindow, {} };
    return { HandOver::Result::Refused, u"応答が読めません"_s };
}

HandOverDesk::HandOverDesk(std::function<QString()> reservPath, bool withWindow, QObject *parent)
    : QObject(parent)
    , m_reservPath(std::move(reservPath))
    , m_withWindow(withWindow)
{
}

QByteArray HandOverDesk::answer(const QByteArray &request)
{
    const QList<QByteArray> parts = request.trimmed().split('\t');
    if (parts.size() < 3)
        return {};
    const QByteArray &verb = parts.at(0);
    const QByteArray &id = parts.at(1);
    // An id already written gets ok again without a second write, so a client that resends after
    // getting no answer does not double the lines.
    if (verb == "append" && parts.size() >= 4) {
        if (m_written.contains(id))
            return "ok\t" + id + '\n';
        // Only its own list: a request names no other file for this program to write.
        const QString own = m_reservPath();
        const QString asked = text(parts.at(2));
        if (samePath(asked) != samePath(own))
            return "fail\t" + id + '\t'
                + field(u"動いているプログラムの予約リストは "_s + own + u" です（"_s + asked
                    + u" には加えません）"_s)
                + '\n';
        QStringList lines;
        for (qsizetype i = 3; i < parts.size(); ++i)
            lines.append(text(parts.at(i)));
        QString error;
        // The file watch takes the change: one reload.
        if (!appendTextLines(own, lines, &error))
            return "fail\t" + id + '\t' + field(error) + '\n';
        // The id is recorded only after a successful write, so a failed append can be retried.
        // Once 256 ids are kept, the oldest is dropped.
        m_written.append(id);
        if (m_written.size() > IdsKept)
            m_written.removeFirst();
        return "ok\t" + id + '\n';
    }
    // An import carries exactly one field, the file's path. The service, which has no window,
    // answers nowindow, and the client reports that.
    if (verb == "import" && parts.size() == 3) {
        if (!m_withWindow)
            return "nowindow\t" + id + '\n';
        const QString path = text(parts.at(2));
        // Not within the socket's handler: the dialog comes after the answer has gone.
        QTimer::singleShot(0, this, [this, path] { Q_EMIT importRequested(path); });
        return "ok\t" + id + '\n';
    }
    return {};
}

} // namespace ravivar
