#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class QIODevice;
class QLocalSocket;
class QTcpSocket;

namespace ravivar {

// One reply of lircd to a command: the command as it echoed it, SUCCESS or ERROR, and the lines of
// its DATA block (an ERROR's text, a LIST's buttons, a VERSION's version).
struct LircReply
{
    QString command;
    bool success = false;
    QStringList data;
};

// Reads lircd's replies out of what comes in on the socket, however it is cut into reads. A
// BEGIN/SIGHUP/END packet (lircd read its configuration again) and the lines of decoded button
// presses between replies are passed over.
class LircReplyParser
{
public:
    void feed(const QByteArray &bytes);
    // The next whole reply, in order; nullopt until one is complete.
    std::optional<LircReply> take();
    void clear();

private:
    void line(const QString &text);

    enum class Stage { Outside, Command, Result, DataOrEnd, Count, Data, End };
    QByteArray m_pending; // an unfinished line
    Stage m_stage = Stage::Outside;
    LircReply m_reply;
    bool m_sighup = false;
    int m_dataLeft = 0;
    QList<LircReply> m_done;
};

// The connection to lircd, on its local socket or over TCP ("host:port"). It never blocks: it
// tells of every change (connected, a reply in, closed, failed) through activity(), and whoever
// waits handles events until the state it waits for comes.
class LircClient : public QObject
{
    Q_OBJECT

public:
    explicit LircClient(QObject *parent = nullptr);
    ~LircClient() override;

    // Starts connecting (a connection open or under way is closed first). address, when set,
    // wins over the socket.
    void open(const QString &socket, const QString &address);
    void close();
    bool isOpen() const;
    // The last attempt failed or the connection was lost; why, in the system's words.
    bool failed() const { return m_failed; }
    const QString &errorText() const { return m_errorText; }
    // Where it connects: the socket's path or the address.
    const QString &target() const { return m_target; }
    // Writes one command line; false when the connection is not open or the write fails.
    bool write(const QString &command);
    // The next reply that came in.
    std::optional<LircReply> takeReply() { return m_parser.take(); }

Q_SIGNALS:
    void activity();

private:
    void fail(const QString &why);
    void onReadyRead();

    QLocalSocket *m_local = nullptr;
    QTcpSocket *m_tcp = nullptr;
    QString m_target;
    bool m_failed = false;
    QString m_errorText;
    LircReplyParser m_parser;
};

// "host:port" taken apart; nullopt when it is not of that form (the host may be "[::1]").
struct HostPort
{
    QString host;
    quint16 port = 0;
};
std::optional<HostPort> splitHostPort(const QString &address);

} // namespace ravivar
