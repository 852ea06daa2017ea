#pragma once

#include "core/transmitter.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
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

// What lircd answered to LIST of the remotes the map names: the buttons of each remote it knows.
// A remote it answered with ERROR is unknown; one it was not asked of is not judged.
struct LircButtonNames
{
    QHash<QString, QStringList> buttons; // by remote
    QStringList unknownRemotes;

    // What is wrong with the button the code leaves through: its remote or the button missing
    // from lircd. nullopt when lircd has it, or when the code has no button (the text of
    // unmappedCodeText is the code's fault then). channel and code as the unit would receive them.
    std::optional<QString> fault(
        const TransmitterSettings &tx, const QString &channel, const QString &code) const;
    // The faults of the buttons of the map's lines and of the codes given, each once: the map's
    // lines first, then the codes, in order.
    QStringList faults(
        const TransmitterSettings &tx, const QList<std::pair<QString, QString>> &codes) const;
};
// The buttons of a remote as lircd's LIST of it names them.
QStringList listedButtons(const LircReply &list);
// "コード 1,12 のボタン recorder KEY_NOPE が lircd にありません"
QString unknownButtonText(const QString &channel, const QString &code, const LircButton &button);
// "リモコン recorder が lircd にありません"
QString unknownRemoteText(const QString &remote);
// The channel and code of a send of the unit ("/t1,12"); nullopt for anything else.
std::optional<std::pair<QString, QString>> sentCode(const QString &send);

// Asks lircd, without blocking, for the buttons of the given remotes (LIST of each): done() comes
// once, when every remote is answered, the connection failed or the time is up.
class LircButtonQuery : public QObject
{
    Q_OBJECT

public:
    explicit LircButtonQuery(QObject *parent = nullptr);
    // Starts asking lircd where tx says for the remotes its map names, for ms at most (a query
    // under way is dropped, without its done()).
    void start(const TransmitterSettings &tx, int ms);
    // Drops a query under way, without its done(), and what was answered before.
    void stop();
    bool running() const { return m_running; }
    // After done(): the answers, nullopt when lircd did not answer them all.
    const std::optional<LircButtonNames> &names() const { return m_names; }
    // Where it asked, for messages.
    const QString &target() const { return m_client.target(); }

Q_SIGNALS:
    void done();

private:
    void onActivity();
    void finish(bool answered);

    LircClient m_client;
    QTimer m_timer;
    QStringList m_remotes;
    QStringList m_asked; // the remotes whose LIST was written
    LircButtonNames m_found;
    qsizetype m_answered = 0;
    bool m_running = false;
    std::optional<LircButtonNames> m_names;
};

// "host:port" taken apart; nullopt when it is not of that form (the host may be "[::1]").
struct HostPort
{
    QString host;
    quint16 port = 0;
};
std::optional<HostPort> splitHostPort(const QString &address);

} // namespace ravivar
