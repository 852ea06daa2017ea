/*
 * Keeps one program per settings file with an exclusive lock file beside the settings file and a
 * local socket. start() tries to take the lock in a loop. While another program holds it, start()
 * asks that holder to come forward through its socket, until HandOverPatienceMs runs out. Once the
 * lock is taken, start() probes its own socket path, listens, and writes four lines into the lock:
 * the tag, the pid, the kind and the socket. holder() and connectToHolder() read those lines for
 * other starts and --status. onConnection serves lines only from this user's peers.
 */
#include "app/singleinstance.h"

#include "app/appsystem.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

// The newline is part of the request because onConnection compares whole lines from readLine,
// which keeps the terminator.
const QByteArray RaiseRequest = "raise\n";
const QByteArray LockTag = "ravivar";
constexpr int ConnectWaitMs = 500;
constexpr int RetryGapMs = 20;
// The first program takes the lock a moment before it listens.
constexpr int HandOverPatienceMs = 3000;

// The same settings file, however the path to it is written.
QString settingsKey(const QString &iniPath)
{
    const QFileInfo info(iniPath);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist, and otherwise resolves symlinks
    // and dot segments, so two spellings of one file give one key.
    if (!canonical.isEmpty())
        return canonical;
    // Not made yet (a first start): its folder stands for it.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    // When even the folder is missing, its absolute path is used as written.
    return (folder.isEmpty() ? info.absolutePath() : folder) + u'/' + info.fileName();
}

QByteArray kindWord(SingleInstance::Kind kind)
{
    return kind == SingleInstance::Kind::Service ? "service" : "window";
}

} // namespace

SingleInstance::SingleInstance(const QString &iniPath, Kind kind, QObject *parent)
    : QObject(parent)
    , m_iniPath(iniPath)
    , m_lockPath(lockPath(iniPath))
    , m_kind(kind)
{
}

SingleInstance::~SingleInstance()
{
    release();
}

QString SingleInstance::lockPath(const QString &iniPath)
{
    return settingsKey(iniPath) + u".instance"_s;
}

QString SingleInstance::socketPath(const QString &iniPath)
{
    const QString folder = privateRunFolder();
    if (folder.isEmpty())
        return QString();
    // The first 16 hex digits of the key's SHA-1 give one fixed-length socket name per settings
    // file, however long its path.
    const QByteArray hash
        = QCryptographicHash::hash(settingsKey(iniPath).toUtf8(), QCryptographicHash::Sha1);
    return folder + u"/ravivar-"_s + QString::fromLatin1(hash.toHex().left(16)) + u".socket"_s;
}

SingleInstance::Holder SingleInstance::holder(const QString &iniPath)
{
    Holder h;
    const ProgramLock lock = readProgramLock(lockPath(iniPath));
    switch (lock.state) {
    // Both states mean no program holds the lock, so the holder stays None.
    case ProgramLock::State::Free:
    case ProgramLock::State::Taken:
        return h;
    case ProgramLock::State::Unsafe:
        h.state = Holder::State::Unknown;
        h.reason = lock.reason;
        return h;
    case ProgramLock::State::Held:
        break;
    }
    h.state = Holder::State::Running;
    // "ravivar", the pid, the kind and the socket, a line each.
    const QList<QByteArray> lines = lock.content.split('\n');
    // With fewer than four lines or another tag, the holder counts as running but not announced.
    if (lines.size() >= 4 && lines.at(0) == LockTag) {
        h.announced = true;
        h.pid = lines.at(1).toLongLong();
        // Any kind word other than service reads as Window.
        h.kind = lines.at(2) == kindWord(Kind::Service) ? Kind::Service : Kind::Window;
        h.socket = QString::fromUtf8(lines.at(3));
    }
    return h;
}

std::unique_ptr<QLocalSocket> SingleInstance::connectToHolder(
    const QString &iniPath, int patienceMs, Holder *found)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        // Each round reads the lock again, so a holder that quits ends the wait with nullptr. With
        // patienceMs 0 there is a single try.
        const Holder h = holder(iniPath);
        if (found)
            *found = h;
        if (h.state != Holder::State::Running)
            return nullptr;
        if (!h.socket.isEmpty()) {
            auto socket = std::make_unique<QLocalSocket>();
            socket->connectToServer(h.socket);
            if (socket->waitForConnected(ConnectWaitMs)
                && peerIsThisUser(socket->socketDescriptor()))
                return socket;
        }
        if (waited.elapsed() >= patienceMs)
            return nullptr;
        QThread::msleep(RetryGapMs);
    }
}

SingleInstance::Outcome SingleInstance::start()
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const ProgramLock lock = takeProgramLock(m_lockPath);
        if (lock.state == ProgramLock::State::Unsafe) {
            m_reason = lock.reason;
            return Outcome::Unsafe;
        }
        if (lock.state == ProgramLock::State::Taken) {
            m_lock = lock.handle;
            break;
        }
        // Held: by a program (or, for a moment, by a start that only looked).
        if (raise(connectToHolder(m_iniPath, 0)))
            return Outcome::HandedOver;
        if (waited.elapsed() >= HandOverPatienceMs)
            return Outcome::Unanswered;
        QThread::msleep(RetryGapMs);
    }
    // A program whose lock file was taken away still answers on its socket.
    if (const QString own = socketPath(m_iniPath); !own.isEmpty()) {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(own);
        if (socket->waitForConnected(ConnectWaitMs) && peerIsThisUser(socket->socketDescriptor())
            && raise(socket)) {
            // Another program answered on this settings file's socket, so the lock just taken is
            // given back.
            release();
            return Outcome::HandedOver;
        }
    }
    listen();
    // The socket line is empty when listen failed, so connectToHolder finds no socket and keeps
    // retrying until its patience ends.
    const QByteArray words = LockTag + '\n' + QByteArray::number(QCoreApplication::applicationPid())
        + '\n' + kindWord(m_kind) + '\n' + (m_server ? m_socketPath.toUtf8() : QByteArray()) + '\n';
    // A reason already set by listen is kept before the write's own reason.
    if (!writeProgramLock(m_lock, words) && m_reason.isEmpty())
        m_reason = m_lockPath + u" に書き込めません"_s;
    return Outcome::First;
}

void SingleInstance::listen()
{
    QString why;
    const QString folder = privateRunFolder(&why);
    m_socketPath = folder.isEmpty() ? QString() : socketPath(m_iniPath);
    if (m_socketPath.isEmpty()) {
        m_reason = why;
        return;
    }
    QLocalServer::removeServer(m_socketPath); // a socket left by a program that died
    m_server = new QLocalServer(this);
    // The socket file is restricted to this user.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
    if (!m_server->listen(m_socketPath)) {
        m_reason = m_socketPath + u" で待ち受けられません（"_s + m_server->errorString() + u"）"_s;
        delete m_server;
        // With m_server null, start writes an empty socket line.
        m_server = nullptr;
    }
}

void SingleInstance::release()
{
    if (m_server) {
        m_server->close(); // removes the socket file
        delete m_server;
        m_server = nullptr;
    }
    // m_lock becomes -1, so a later call from the destructor passes -1.
    dropProgramLock(std::exchange(m_lock, -1));
}

bool SingleInstance::raise(const std::unique_ptr<QLocalSocket> &socket)
{
    if (!socket)
        return false;
    socket->write(RaiseRequest);
    // True only if the request was written within ConnectWaitMs; no answer is awaited.
    const bool sent = socket->waitForBytesWritten(ConnectWaitMs);
    socket->disconnectFromServer();
    return sent;
}

void SingleInstance::setRequestHandler(std::function<QByteArray(const QByteArray &)> handler)
{
    m_requestHandler = std::move(handler);
}

void SingleInstance::onConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Only this user's programs may ask anything of it.
        if (!peerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Only complete lines are handled. A partial line waits for the next readyRead.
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
        // Lines that arrived before readyRead was connected would otherwise wait for more data.
        read(); // what came with the connection
    }
}

} // namespace ravivar
