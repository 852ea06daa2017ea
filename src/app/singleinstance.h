#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace ravivar {

// One program per settings file. The first program started with a settings file holds an
// exclusive lock on a file beside it (the user's own, which no one else can make, hold or swap)
// and listens on a local socket in a folder only the user can reach; the lock file names the
// socket, so a start in another environment finds it. A second start with the same file asks the
// first to come to the front and ends. The system drops the lock of a program that died.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Kind { Window, Service };
    enum class Outcome {
        First, // this program runs: the lock is held (and the socket listens unless reason() says)
        HandedOver, // another program runs with the same settings file and was asked to come
                    // forward
        Unanswered, // another program holds the lock but does not answer
        Unsafe, // the lock cannot be had safely (reason() says why): no timer may run
    };

    // What holds a settings file's lock, as the lock file tells it.
    struct Holder
    {
        enum class State { None, Running, Unknown };
        State state = State::None;
        Kind kind = Kind::Window;
        bool announced = false; // the holder has written its words (it is past its start)
        qint64 pid = 0;
        QString socket;
        QString reason; // why Unknown
    };

    explicit SingleInstance(
        const QString &iniPath, Kind kind = Kind::Window, QObject *parent = nullptr);
    ~SingleInstance() override;

    Outcome start();
    // Why the lock is Unsafe, or why a First program does not listen; empty otherwise.
    QString reason() const { return m_reason; }
    // Gives up the lock and the socket: the program ends without running destructors.
    void release();

    // The lock file of a settings file: beside it, whatever the path to it is written as.
    static QString lockPath(const QString &iniPath);
    // Where a program started here listens for a settings file (in this user's private run
    // folder); empty when there is no such folder.
    static QString socketPath(const QString &iniPath);
    static Holder holder(const QString &iniPath);
    // A connection to the program that holds the lock, checked to run as this user; nullptr when
    // none runs (holder.state None) or it cannot be reached within patienceMs.
    static std::unique_ptr<QLocalSocket> connectToHolder(
        const QString &iniPath, int patienceMs, Holder *holder = nullptr);

    // Answers the other requests of a second start (one line each); an empty answer is none.
    void setRequestHandler(std::function<QByteArray(const QByteArray &)> handler);

Q_SIGNALS:
    // A second start asked this program's window to come to the front.
    void raiseRequested();

private:
    bool raise(const std::unique_ptr<QLocalSocket> &socket);
    void listen();
    void onConnection();

    QString m_iniPath;
    QString m_lockPath;
    Kind m_kind;
    QString m_socketPath;
    QString m_reason;
    qintptr m_lock = -1;
    QLocalServer *m_server = nullptr;
    std::function<QByteArray(const QByteArray &)> m_requestHandler;
};

} // namespace ravivar
