/*
 * Talks to lircd over a local socket or TCP. LircClient opens one connection, writes newline-ended
 * commands and feeds every byte read into a LircReplyParser, which turns BEGIN…END packets into
 * LircReply values queued for takeReply. A connect, a read and a failure each emit activity, so a
 * caller reads state and replies from one handler. LircButtonQuery sends one LIST per remote once
 * connected, records which buttons each remote has or which remotes lircd lacks, and emits done
 * when all have answered or its timer runs out. LircButtonNames turns those findings into texts
 * for the user.
 */
#include "link/lircclient.h"

#include <QLocalSocket>
#include <QTcpSocket>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

// A line longer than this is no line of lircd's: it is dropped rather than kept growing.
constexpr qsizetype LineLimit = 64 * 1024;

} // namespace

// Only whole lines are handled; the unfinished tail stays in m_pending for the next call, so
// "BEGIN\nLIS" handles "BEGIN" and keeps "LIS". A trailing '\r' is dropped so CRLF lines match
// too.
void LircReplyParser::feed(const QByteArray &bytes)
{
    m_pending += bytes;
    qsizetype start = 0;
    for (qsizetype nl = m_pending.indexOf('\n'); nl >= 0; nl = m_pending.indexOf('\n', start)) {
        QByteArray text = m_pending.mid(start, nl - start);
        if (text.endsWith('\r'))
            text.chop(1);
        line(QString::fromUtf8(text));
        start = nl + 1;
    }
    // Handled lines are removed in one step; a tail longer than LineLimit is discarded, losing
    // that partial line.
    m_pending.remove(0, start);
    if (m_pending.size() > LineLimit)
        m_pending.clear();
}

// One step of the packet reader: Outside, BEGIN, command, SUCCESS or ERROR, optionally DATA, a
// count and that many rows, then END.
void LircReplyParser::line(const QString &text)
{
    switch (m_stage) {
    case Stage::Outside:
        // Anything else between replies is a decoded button press.
        if (text == u"BEGIN"_s) {
            m_reply = {};
            m_sighup = false;
            m_stage = Stage::Command;
        }
        return;
    case Stage::Command:
        m_reply.command = text;
        m_sighup = text == u"SIGHUP"_s;
        // A SIGHUP packet has no result: it only waits for END and is never queued.
        m_stage = m_sighup ? Stage::End : Stage::Result;
        return;
    case Stage::Result:
        // Any other line here is ignored until a result or END arrives.
        if (text == u"SUCCESS"_s || text == u"ERROR"_s) {
            m_reply.success = text == u"SUCCESS"_s;
            m_stage = Stage::DataOrEnd;
        } else if (text == u"END"_s) {
            m_stage = Stage::Outside; // a packet without a result: nothing to answer
        }
        return;
    case Stage::DataOrEnd:
        if (text == u"DATA"_s) {
            m_stage = Stage::Count;
            return;
        }
        break;
    case Stage::Count: {
        bool ok = false;
        // A count that is not a number, or is negative, counts as zero and goes straight to
        // waiting for END.
        m_dataLeft = text.toInt(&ok);
        if (!ok || m_dataLeft < 0)
            m_dataLeft = 0;
        m_stage = m_dataLeft > 0 ? Stage::Data : Stage::End;
        return;
    }
    case Stage::Data:
        m_reply.data.append(text);
        // With a count of 2, the second row moves the stage to End.
        if (--m_dataLeft == 0)
            m_stage = Stage::End;
        return;
    case Stage::End:
        break;
    }
    // DataOrEnd or End: the packet ends here.
    if (text != u"END"_s)
        return;
    m_stage = Stage::Outside;
    // Replies are queued only here, so a packet cut off before END never reaches take.
    if (!m_sighup)
        m_done.append(m_reply);
}

// Replies come out in the order their END lines arrived.
std::optional<LircReply> LircReplyParser::take()
{
    if (m_done.isEmpty())
        return std::nullopt;
    return m_done.takeFirst();
}

// Drops the stage, the pending bytes and every queued reply.
void LircReplyParser::clear()
{
    *this = LircReplyParser();
}

// Splits at the last colon so a bracketed IPv6 address works: "[::1]:8765" gives host "::1", port
// 8765. No colon, an empty host, or a port outside 1 to 65535 gives nullopt.
std::optional<HostPort> splitHostPort(const QString &address)
{
    const QString text = address.trimmed();
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0)
        return std::nullopt;
    QString host = text.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    const uint port = text.mid(colon + 1).toUInt(&ok);
    if (!ok || port == 0 || port > 65535 || host.isEmpty())
        return std::nullopt;
    return HostPort { host, quint16(port) };
}

LircClient::LircClient(QObject *parent)
    : QObject(parent)
{
}

LircClient::~LircClient()
{
    close();
}

// Each socket is disconnected from this client before abort, so the end signals that abort raises
// cannot reach fail and re-enter close. deleteLater is used because close can run inside a
// socket's own signal.
void LircClient::close()
{
    // The sockets go quietly: nothing of this client may hear of their end.
    for (QObject *socket : { static_cast<QObject *>(m_local), static_cast<QObject *>(m_tcp) }) {
        if (!socket)
            continue;
        socket->disconnect(this);
        socket->deleteLater();
    }
    if (m_local)
        m_local->abort();
    if (m_tcp)
        m_tcp->abort();
    m_local = nullptr;
    m_tcp = nullptr;
    // A partial packet from the old connection must not mix with the next one.
    m_parser.clear();
}

// The failed state is set before activity is emitted, so handlers reading failed() find it set.
void LircClient::fail(const QString &why)
{
    m_failed = true;
    m_errorText = why;
    close();
    Q_EMIT activity();
}

// A non-blank address picks TCP, else the socket path. An unreadable address fails at once without
// emitting activity, which is why LircButtonQuery::start starts its timer at 0 then.
void LircClient::open(const QString &socket, const QString &address)
{
    close();
    m_failed = false;
    m_errorText.clear();
    if (!address.trimmed().isEmpty()) {
        m_target = address.trimmed();
        const std::optional<HostPort> hp = splitHostPort(address);
        if (!hp) {
            m_failed = true;
            m_errorText = u"アドレスは ホスト:ポート の形で書いてください"_s;
            return;
        }
        m_tcp = new QTcpSocket(this);
        connect(m_tcp, &QTcpSocket::connected, this, &LircClient::activity);
        connect(m_tcp, &QTcpSocket::readyRead, this, &LircClient::onReadyRead);
        connect(m_tcp, &QTcpSocket::errorOccurred, this, [this] { fail(m_tcp->errorString()); });
        connect(m_tcp, &QTcpSocket::disconnected, this, [this] { fail(u"接続が切れました"_s); });
        m_tcp->connectToHost(hp->host, hp->port);
        return;
    }
    m_target = socket;
    m_local = new QLocalSocket(this);
    connect(m_local, &QLocalSocket::connected, this, &LircClient::activity);
    connect(m_local, &QLocalSocket::readyRead, this, &LircClient::onReadyRead);
    connect(m_local, &QLocalSocket::errorOccurred, this, [this] { fail(m_local->errorString()); });
    connect(m_local, &QLocalSocket::disconnected, this, [this] { fail(u"接続が切れました"_s); });
    m_local->connectToServer(socket);
}

// After open at most one of the two sockets exists; TCP is checked first.
bool LircClient::isOpen() const
{
    if (m_tcp)
        return m_tcp->state() == QAbstractSocket::ConnectedState;
    return m_local && m_local->state() == QLocalSocket::ConnectedState;
}

bool LircClient::write(const QString &command)
{
    if (!isOpen())
        return false;
    // False for a closed connection or a short write; the flush pushes the bytes out without
    // waiting for the event loop.
    const QByteArray bytes = command.toUtf8() + '\n';
    QIODevice *device = m_tcp ? static_cast<QIODevice *>(m_tcp) : m_local;
    if (device->write(bytes) != bytes.size())
        return false;
    if (m_tcp)
        m_tcp->flush();
    else
        m_local->flush();
    return true;
}

void LircClient::onReadyRead()
{
    QIODevice *device = m_tcp ? static_cast<QIODevice *>(m_tcp) : m_local;
    if (!device)
        return;
    // readAll may end mid-line; the parser keeps that part until the rest comes.
    m_parser.feed(device->readAll());
    Q_EMIT activity();
}

QStringList listedButtons(const LircReply &list)
{
    QStringList buttons;
    // The last space-separated field of each row is the button name: a row "abc KEY_POWER" gives
    // "KEY_POWER".
    for (const QString &row : list.data)
        buttons.append(row.section(u' ', -1));
    return buttons;
}

QString unknownButtonText(const QString &channel, const QString &code, const LircButton &button)
{
    return u"コード "_s + channel + u","_s + code + u" のボタン "_s + button.remote + u' '
        + button.button + u" が lircd にありません"_s;
}

QString unknownRemoteText(const QString &remote)
{
    return u"リモコン "_s + remote + u" が lircd にありません"_s;
}

std::optional<std::pair<QString, QString>> sentCode(const QString &send)
{
    // "/t3,12" gives {"3", "12"}; any other prefix or comma count gives nullopt.
    if (!send.startsWith(u"/t"_s))
        return std::nullopt;
    const QStringList parts = send.mid(2).split(u',');
    if (parts.size() != 2)
        return std::nullopt;
    return std::pair { parts.at(0), parts.at(1) };
}

std::optional<QString> LircButtonNames::fault(
    const TransmitterSettings &tx, const QString &channel, const QString &code) const
{
    const std::optional<LircButton> button = tx.buttonFor(channel, code);
    if (!button)
        return std::nullopt;
    // An unknown remote is reported before its buttons are looked at.
    if (unknownRemotes.contains(button->remote))
        return unknownRemoteText(button->remote);
    const auto known = buttons.constFind(button->remote);
    // A remote never listed gets no fault; only a listed remote that lacks the button does.
    if (known == buttons.cend() || known->contains(button->button))
        return std::nullopt;
    return unknownButtonText(channel, code, *button);
}

QStringList LircButtonNames::faults(
    const TransmitterSettings &tx, const QList<std::pair<QString, QString>> &codes) const
{
    QList<std::pair<QString, QString>> all;
    // Mapped codes not marked kernel come first, then the given ones; each fault text is kept
    // once.
    for (const LircMapping &m : tx.map) {
        if (!m.kernel && !m.code.isEmpty())
            all.append({ m.channel, m.code });
    }
    all += codes;
    QStringList out;
    for (const auto &[channel, code] : all) {
        const std::optional<QString> text = fault(tx, channel, code);
        if (text && !out.contains(*text))
            out.append(*text);
    }
    return out;
}

LircButtonQuery::LircButtonQuery(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_client, &LircClient::activity, this, &LircButtonQuery::onActivity);
    // A timeout counts as answered only when the client has not failed and every remote answered;
    // otherwise the names stay unset.
    connect(&m_timer, &QTimer::timeout, this,
        [this] { finish(!m_client.failed() && m_answered == m_remotes.size()); });
}

void LircButtonQuery::start(const TransmitterSettings &tx, int ms)
{
    m_remotes = tx.remotes();
    m_asked.clear();
    m_found = {};
    m_answered = 0;
    // The result is cleared so an old one cannot be read while the query runs.
    m_names.reset();
    m_running = true;
    m_client.open(tx.socket, tx.address);
    // An address that cannot be read, or nothing to ask: done as soon as events are handled.
    m_timer.start(m_client.failed() || m_remotes.isEmpty() ? 0 : ms);
}

void LircButtonQuery::stop()
{
    m_running = false;
    m_timer.stop();
    m_client.close();
    m_names.reset();
}

void LircButtonQuery::onActivity()
{
    if (!m_running)
        return;
    if (m_client.failed()) {
        finish(false);
        return;
    }
    // The LIST requests go out once, on the first activity that finds the connection open; a
    // non-empty m_asked marks them sent.
    if (m_asked.isEmpty() && m_client.isOpen()) {
        for (const QString &remote : std::as_const(m_remotes)) {
            if (!m_client.write(u"LIST "_s + remote)) {
                finish(false);
                return;
            }
            m_asked.append(remote);
        }
    }
    while (const std::optional<LircReply> reply = m_client.takeReply()) {
        if (!reply->command.startsWith(u"LIST "_s))
            continue;
        const QString remote = reply->command.mid(5);
        // Replies for remotes not asked, or already recorded, are skipped so none counts twice.
        // With remotes A and B, A answering SUCCESS and B ERROR, A gets its buttons, B is unknown,
        // and 2 answers finish the query.
        if (!m_asked.contains(remote) || m_found.buttons.contains(remote)
            || m_found.unknownRemotes.contains(remote))
            continue;
        if (reply->success)
            m_found.buttons.insert(remote, listedButtons(*reply));
        else
            m_found.unknownRemotes.append(remote);
        ++m_answered;
    }
    if (m_answered == m_remotes.size())
        finish(true);
}

void LircButtonQuery::finish(bool answered)
{
    // Guarded so the timer and activity cannot both emit done.
    if (!m_running)
        return;
    m_running = false;
    m_timer.stop();
    m_client.close();
    if (answered)
        m_names = m_found;
    Q_EMIT done();
}

} // namespace ravivar
