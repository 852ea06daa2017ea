#include "app/handover.h"

#include "app/singleinstance.h"
#include "core/textappend.h"

#include <QLocalSocket>
#include <QTimer>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

constexpr int ConnectWaitMs = 500;
// The running program may be within an entry's waits; its event loop answers all the same.
constexpr int AnswerWaitMs = 30000;

QByteArray field(const QString &text)
{
    return text.toUtf8().toBase64();
}

QString text(const QByteArray &field)
{
    return QString::fromUtf8(QByteArray::fromBase64(field));
}

std::optional<QByteArray> ask(const QString &iniPath, const QByteArray &request)
{
    QLocalSocket socket;
    socket.connectToServer(SingleInstance::socketPath(iniPath));
    if (!socket.waitForConnected(ConnectWaitMs))
        return std::nullopt;
    socket.write(request + '\n');
    if (!socket.waitForBytesWritten(AnswerWaitMs))
        return std::nullopt;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(AnswerWaitMs))
            return std::nullopt;
    }
    return socket.readLine().trimmed();
}

} // namespace

std::optional<QString> handOverAppend(
    const QString &iniPath, const QString &reservPath, const QStringList &lines)
{
    QByteArray request = "append\t" + field(reservPath);
    for (const QString &line : lines)
        request += '\t' + field(line);
    const std::optional<QByteArray> answer = ask(iniPath, request);
    if (!answer)
        return std::nullopt;
    if (*answer == "ok")
        return QString();
    const QList<QByteArray> parts = answer->split('\t');
    return parts.size() == 2 && parts.at(0) == "fail" ? text(parts.at(1)) : u"応答が読めません"_s;
}

bool handOverImport(const QString &iniPath, const QString &iepgPath)
{
    return ask(iniPath, "import\t" + field(iepgPath)) == QByteArray("ok");
}

QByteArray HandOverDesk::answer(const QByteArray &request)
{
    const QList<QByteArray> parts = request.trimmed().split('\t');
    if (parts.size() >= 3 && parts.at(0) == "append") {
        QStringList lines;
        for (qsizetype i = 2; i < parts.size(); ++i)
            lines.append(text(parts.at(i)));
        QString error;
        // The file watch takes the change: one reload.
        if (appendTextLines(text(parts.at(1)), lines, &error))
            return "ok\n";
        return "fail\t" + field(error) + '\n';
    }
    if (parts.size() == 2 && parts.at(0) == "import") {
        const QString path = text(parts.at(1));
        // Not within the socket's handler: the dialog comes after the answer has gone.
        QTimer::singleShot(0, this, [this, path] { Q_EMIT importRequested(path); });
        return "ok\n";
    }
    return {};
}

} // namespace ravivar
