#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;

namespace ravivar {

// One program per settings file. The first program started with a settings file holds a lock
// for it and listens on a local socket; a second start with the same file asks the first to
// come to the front and ends. A lock left by a program that died does not count.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        First, // this program runs: the lock is held and the socket listens
        HandedOver, // another program runs with the same settings file and was asked to come
                    // forward
        Unanswered, // another program holds the lock but does not answer
    };

    explicit SingleInstance(const QString &iniPath, QObject *parent = nullptr);
    ~SingleInstance() override;

    Outcome start();
    // Gives up the lock and the socket: the program ends without running destructors.
    void release();

    // Where the lock and the socket of a settings file live: the user's own folder
    // /tmp/ravivar-<uid> (mode 0700), named after the settings file's full path; empty when that
    // folder belongs to someone else.
    static QString lockPath(const QString &iniPath);
    static QString socketPath(const QString &iniPath);

    // Answers the other requests of a second start (one line each); an empty answer is none.
    void setRequestHandler(std::function<QByteArray(const QByteArray &)> handler);

Q_SIGNALS:
    // A second start asked this program's window to come to the front.
    void raiseRequested();

private:
    bool handOver(int patienceMs);
    void onConnection();

    QString m_lockPath;
    QString m_socketPath;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    std::function<QByteArray(const QByteArray &)> m_requestHandler;
};

} // namespace ravivar
