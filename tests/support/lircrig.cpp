/*
 * Runs lircd for tests, or stands in for it. LircDaemon starts a real lircd with the file driver
 * in a private temporary directory and waits until its socket and port both connect. It then
 * rereads the driver's output on a timer and decodes NEC frames into button names from the fixture
 * configuration. LircStandIn records each line any client writes and writes back what its Answer
 * function returns; reply and sighup build such answers.
 */
#include "support/lircrig.h"

#include <QDateTime>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

constexpr int PollMs = 5;
constexpr int StartPatienceMs = 10000;

bool near(int value, int wanted)
{
    // True within 30% either side, bounds excluded, with integer division: for 560 that is 392 <
    // value < 728, for 1690 it is 1183 < value < 2197, so a space falls in one band or neither.
    return value > wanted * 7 / 10 && value < wanted * 13 / 10;
}

// The 32 bits of every button of the configuration: pre_data, then the code.
QHash<quint32, QString> buttonBits(const QString &confPath)
{
    QHash<quint32, QString> names;
    QFile f(confPath);
    if (!f.open(QIODevice::ReadOnly))
        return names;
    QString remote;
    quint32 pre = 0;
    bool codes = false;
    for (const QString &raw : QString::fromUtf8(f.readAll()).split(u'\n')) {
        // Lines of fewer than two words are passed over. A name line sets the remote for the
        // buttons after it and pre_data the upper 16 bits. Each line between begin codes and end
        // codes adds a button, its second word giving the lower 16 bits; a word that is not hex
        // reads as 0.
        const QStringList w = raw.simplified().split(u' ', Qt::SkipEmptyParts);
        if (w.size() >= 2 && w.at(0) == u"name"_s)
            remote = w.at(1);
        else if (w.size() >= 2 && w.at(0) == u"pre_data"_s)
            pre = w.at(1).toUInt(nullptr, 16);
        else if (w.size() >= 2 && w.at(0) == u"begin"_s && w.at(1) == u"codes"_s)
            codes = true;
        else if (w.size() >= 2 && w.at(0) == u"end"_s && w.at(1) == u"codes"_s)
            codes = false;
        else if (codes && w.size() >= 2)
            names.insert((pre << 16) | (w.at(1).toUInt(nullptr, 16) & 0xFFFF), remote + u' ' + w.at(0));
    }
    return names;
}

quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

} // namespace

LircDaemon::LircDaemon()
{
    m_names = buttonBits(QStringLiteral(RAVIVAR_FIXTURES "/lirc/lircd.conf"));
    m_poll.setInterval(PollMs);
    connect(&m_poll, &QTimer::timeout, this, &LircDaemon::poll);
}

LircDaemon::~LircDaemon()
{
    stop();
}

QString LircDaemon::program()
{
    QString found = QStandardPaths::findExecutable(u"lircd"_s);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(u"lircd"_s, { u"/usr/sbin"_s, u"/sbin"_s });
    return found;
}

bool LircDaemon::start()
{
    stop();
    if (program().isEmpty()) {
        m_error = u"lircd is not installed"_s;
        return false;
    }
    m_port = freePort();
    QFile::remove(socketPath());
    m_process.setProgram(program());
    // --nodaemon keeps lircd the child process that stop() ends; the file driver writes every
    // signal it sends to sent.txt, which poll() reads.
    m_process.setArguments({ u"--nodaemon"_s, u"--driver=file"_s,
        u"--device="_s + m_dir.filePath(u"sent.txt"_s), u"--output="_s + socketPath(),
        u"--pidfile="_s + m_dir.filePath(u"lircd.pid"_s),
        u"--logfile="_s + m_dir.filePath(u"lircd.log"_s), u"--listen=127.0.0.1:"_s + QString::number(m_port),
        QStringLiteral(RAVIVAR_FIXTURES "/lirc/lircd.conf") });
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted()) {
        m_error = m_process.errorString();
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    // Each round tries fresh sockets, the TCP one only after the local one connects, then lets
    // events run for 50 ms; it ends early when lircd exits. The clock starts only once both
    // connect.
    while (waited.elapsed() < StartPatienceMs && running()) {
        QLocalSocket local;
        local.connectToServer(socketPath());
        QTcpSocket tcp;
        tcp.connectToHost(QHostAddress::LocalHost, m_port);
        if (local.waitForConnected(200) && tcp.waitForConnected(200)) {
            m_clock.start();
            m_poll.start();
            return true;
        }
        QTest::qWait(50);
    }
    m_error = u"lircd did not take connections: "_s + m_dir.filePath(u"lircd.log"_s);
    return false;
}

void LircDaemon::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // One last look counts frames written just before lircd ended.
    poll();
    m_poll.stop();
}

QStringList LircDaemon::buttons() const
{
    QStringList out;
    for (const Frame &f : m_frames)
        out.append(f.button);
    return out;
}

// Decodes the frames written since the last look: a 9000/4500 header, 32 bits of 560 and a space
// of 560 (0) or 1690 (1), most significant first. Repeat codes (9000/2250) are passed over.
void LircDaemon::poll()
{
    // The whole file is read again each time; m_read is the line where the last look stopped. A
    // line of exactly two words gives its second as a number, any other line -1, which is near
    // nothing.
    QFile f(m_dir.filePath(u"sent.txt"_s));
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> lines = f.readAll().split('\n');
    // The last line may still be written: only whole frames (up to their closing gap) count.
    QList<int> values;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> w = line.simplified().split(' ');
        values.append(w.size() == 2 ? w.at(1).toInt() : -1);
    }
    // A frame is 68 lines: the header pair, a pulse and a space for each of the 32 bits, and a
    // closing pulse and gap.
    const qint64 frameLines = 2 + 64 + 2;
    qint64 i = m_read;
    while (i + 1 < values.size()) {
        if (!(near(values.at(i), 9000) && near(values.at(i + 1), 4500))) {
            ++i;
            continue;
        }
        // Whole means all 68 lines end in a newline: split then adds one empty value, so with i =
        // 0 a whole frame gives 69 values and 0 + 68 > 68 is false, while one missing its last
        // newline gives 68 and waits.
        if (i + frameLines > values.size() - 1)
            break; // not whole yet
        quint32 bits = 0;
        // Bit b's space is at i + 3 + 2b (i + 3 for the first, i + 65 for the last); a space near
        // 1690 is a 1, any other a 0.
        for (int b = 0; b < 32; ++b)
            bits = (bits << 1) | (near(values.at(i + 3 + 2 * b), 1690) ? 1U : 0U);
        const QString name = m_names.value(bits, QString::number(bits, 16));
        // seenMs is 0 while the clock has not been started, as when stop() polls before any start.
        m_frames.append({ name, m_clock.isValid() ? m_clock.elapsed() : 0,
            QDateTime::currentMSecsSinceEpoch() });
        i += frameLines;
    }
    // A header whose frame was not yet whole is where the next look begins.
    m_read = i;
}

LircStandIn::LircStandIn(Answer answer)
    : m_answer(std::move(answer))
    , m_local(new QLocalServer(this))
    , m_tcp(new QTcpServer(this))
{
    connect(m_local, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *s = m_local->nextPendingConnection())
            take(s);
    });
    connect(m_tcp, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *s = m_tcp->nextPendingConnection())
            take(s);
    });
}

LircStandIn::~LircStandIn() = default;

bool LircStandIn::listen()
{
    return m_local->listen(m_dir.filePath(u"standin.sock"_s))
        && m_tcp->listen(QHostAddress::LocalHost, 0);
}

QString LircStandIn::socketPath() const
{
    return m_local->fullServerName();
}

QString LircStandIn::address() const
{
    return u"127.0.0.1:"_s + QString::number(m_tcp->serverPort());
}

QByteArray LircStandIn::reply(const QString &command, bool success, const QStringList &data)
{
    // For example reply(c, true, {a, b}) gives BEGIN, c, SUCCESS, DATA, 2, a, b and END, each on a
    // line of its own; with no data the DATA block is left out.
    QByteArray out = "BEGIN\n" + command.toUtf8() + '\n' + (success ? "SUCCESS\n" : "ERROR\n");
    if (!data.isEmpty()) {
        out += "DATA\n" + QByteArray::number(data.size()) + '\n';
        for (const QString &line : data)
            out += line.toUtf8() + '\n';
    }
    return out + "END\n";
}

QByteArray LircStandIn::sighup()
{
    return "BEGIN\nSIGHUP\nEND\n";
}

void LircStandIn::take(QIODevice *client)
{
    client->setParent(this);
    connect(client, &QIODevice::readyRead, this, [this, client] {
        // Bytes wait in a per-client buffer until a newline ends a line, so a command split over
        // reads is seen once, whole; the commands of all clients go into one list in arrival
        // order, and an empty answer writes nothing.
        QByteArray &partial = m_partial[client];
        partial += client->readAll();
        qsizetype nl;
        while ((nl = partial.indexOf('\n')) >= 0) {
            const QString command = QString::fromUtf8(partial.left(nl)).trimmed();
            partial.remove(0, nl + 1);
            m_commands.append(command);
            const QByteArray answer = m_answer(command);
            if (!answer.isEmpty())
                client->write(answer);
        }
    });
}
