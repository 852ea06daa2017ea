#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

class QLocalServer;
class QTcpServer;
class QIODevice;

// A real lircd on a private socket and a free TCP port, run as the user of the test with the file
// driver and the remotes of tests/fixtures/lirc/lircd.conf. Every signal it sends goes to a file as
// pulse and space lines; the NEC frames in it are decoded into "remote button" and stamped with the
// moment they were first seen there (the file is looked at every few milliseconds).
class LircDaemon : public QObject
{
    Q_OBJECT

public:
    struct Frame
    {
        QString button; // "recorder KEY_RECORD", or the 32 bits in hex when no button has them
        qint64 seenMs = 0; // since the daemon started
        qint64 seenEpochMs = 0; // the wall clock
    };

    LircDaemon();
    ~LircDaemon() override;
    // The lircd program, or empty when it is not installed.
    static QString program();
    // Starts it and waits until both the socket and the port take connections.
    bool start();
    void stop();
    bool running() const { return m_process.state() == QProcess::Running; }
    QString errorString() const { return m_error; }
    QString socketPath() const { return m_dir.filePath(QStringLiteral("lircd.sock")); }
    QString address() const { return QStringLiteral("127.0.0.1:") + QString::number(m_port); }
    // The frames sent so far (repeat codes left out), in order.
    const QList<Frame> &frames() const { return m_frames; }
    QStringList buttons() const;

private:
    void poll();

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
    QTimer m_poll;
    QElapsedTimer m_clock;
    qint64 m_read = 0; // lines of the output file decoded so far
    QList<Frame> m_frames;
    QHash<quint32, QString> m_names; // the 32 bits of each button of the configuration
};

// A stand-in for lircd on a local socket and a TCP port: each command line the program writes is
// kept and answered with what answer(command) gives (nothing: no answer at all).
class LircStandIn : public QObject
{
    Q_OBJECT

public:
    using Answer = std::function<QByteArray(const QString &command)>;
    explicit LircStandIn(Answer answer);
    ~LircStandIn() override;
    bool listen();
    QString socketPath() const;
    QString address() const;
    const QStringList &commands() const { return m_commands; }
    // The reply lircd gives: BEGIN, the command, SUCCESS or ERROR, the data lines, END.
    static QByteArray reply(const QString &command, bool success, const QStringList &data = {});
    // The packet lircd sends to every client after reading its configuration again.
    static QByteArray sighup();

private:
    void take(QIODevice *client);

    Answer m_answer;
    QTemporaryDir m_dir;
    QLocalServer *m_local;
    QTcpServer *m_tcp;
    QStringList m_commands;
    QHash<QIODevice *, QByteArray> m_partial;
};
