#include "app/singleinstance.h"

#include "app/appsystem.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

const QByteArray RaiseRequest = "raise\n";
constexpr int ConnectWaitMs = 200;
constexpr int RetryGapMs = 20;
// The first program takes the lock a moment before it listens.
constexpr int HandOverPatienceMs = 3000;

// The same settings file, however the path to it is written.
QString settingsKey(const QString &iniPath)
{
    const QFileInfo info(iniPath);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    // Not made yet (a first start): its folder stands for it.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? info.absolutePath() : folder) + u'/' + info.fileName();
}

QString basePath(const QString &iniPath)
{
    const QString folder = privateRunFolder();
    if (folder.isEmpty())
        return QString();
    const QByteArray hash
        = QCryptographicHash::hash(settingsKey(iniPath).toUtf8(), QCryptographicHash::Sha1);
    return folder + u'/' + QString::fromLatin1(hash.toHex().left(16));
}

} // namespace

SingleInstance::SingleInstance(const QString &iniPath, QObject *parent)
    : QObject(parent)
    , m_lockPath(lockPath(iniPath))
    , m_socketPath(socketPath(iniPath))
{
}

SingleInstance::~SingleInstance()
{
    release();
}

QString SingleInstance::lockPath(const QString &iniPath)
{
    const QString base = basePath(iniPath);
    return base.isEmpty() ? QString() : base + u".lock"_s;
}

QString SingleInstance::socketPath(const QString &iniPath)
{
    const QString base = basePath(iniPath);
    return base.isEmpty() ? QString() : base + u".socket"_s;
}

SingleInstance::Outcome SingleInstance::start()
{
    // Without a folder of its own there is no safe place to meet: run rather than not at all.
    if (m_lockPath.isEmpty())
        return Outcome::First;
    m_lock = std::make_unique<QLockFile>(m_lockPath);
    // Only a lock whose program has gone is stale, however old it is.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        if (m_lock->error() == QLockFile::LockFailedError)
            return handOver(HandOverPatienceMs) ? Outcome::HandedOver : Outcome::Unanswered;
        // The lock cannot be made at all (no room, no rights): run rather than not at all.
        m_lock.reset();
    }
    // A program whose lock file was taken away still answers on its socket.
    if (handOver(0)) {
        release();
        return Outcome::HandedOver;
    }
    QLocalServer::removeServer(m_socketPath); // a socket left by a program that died
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
    m_server->listen(m_socketPath);
    return Outcome::First;
}

void SingleInstance::release()
{
    if (m_server) {
        m_server->close(); // removes the socket file
        delete m_server;
        m_server = nullptr;
    }
    if (m_lock) {
        m_lock->unlock();
        m_lock.reset();
    }
}

bool SingleInstance::handOver(int patienceMs)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        QLocalSocket socket;
        socket.connectToServer(m_socketPath);
        if (socket.waitForConnected(ConnectWaitMs)) {
            socket.write(RaiseRequest);
            const bool sent = socket.waitForBytesWritten(ConnectWaitMs);
            socket.disconnectFromServer();
            return sent;
        }
        if (waited.elapsed() >= patienceMs)
            return false;
        QThread::msleep(RetryGapMs);
    }
}

void SingleInstance::setRequestHandler(std::function<QByteArray(const QByteArray &)> handler)
{
    m_requestHandler = std::move(handler);
}

void SingleInstance::onConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        const auto read = [this, socket] {
            while (socket->canReadLine()) {
                const QByteArray line = socket->readLine();
                if (line == RaiseRequest)
                    Q_EMIT raiseRequested();
                else if (m_requestHandler)
                    socket->write(m_requestHandler(line));
            }
        };
        connect(socket, &QLocalSocket::readyRead, this, read);
        read(); // what came with the connection
    }
}

} // namespace ravivar
