// lircd's replies read out of what comes in, however it is cut; the map from codes to buttons.
#include "core/transmitter.h"
#include "link/lircclient.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace ravivar;

using namespace Qt::StringLiterals;

namespace {

using Chunks = QList<QByteArray>;

// Each reply as "command|S or E|data lines joined by /".
QStringList shown(LircReplyParser &parser)
{
    QStringList out;
    while (const std::optional<LircReply> r = parser.take())
        out.append(r->command + u'|' + (r->success ? u'S' : u'E') + u'|' + r->data.join(u'/'));
    return out;
}

} // namespace

// Each private slot runs as one test, and a slot named x_data first fills the table of rows that
// QTest then runs x once for.
class TestLircClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every _data slot below adds its columns and rows; the slot after it reads them back with
    // QFETCH or QTEST in the same column order.
    void replies_data();
    void replies();
    void everyCutGivesTheSameReplies();
    void hostAndPort_data();
    void hostAndPort();
    void mapLines_data();
    void mapLines();
    void buttonFor_data();
    void buttonFor();
    void kernelCodeFor_data();
    void kernelCodeFor();
    void overTcp();
    void tcpRefused();
    void buttonFaults_data();
    void buttonFaults();
    void buttonQuery_data();
    void buttonQuery();
};

void TestLircClient::replies_data()
{
    QTest::addColumn<Chunks>("chunks");
    QTest::addColumn<QStringList>("expected");

    // The command echoed after BEGIN becomes the reply's command, and SUCCESS with no DATA gives
    // empty data, so the shown string ends in a bare separator.
    QTest::newRow("plain SUCCESS")
        << Chunks { "BEGIN\nSEND_ONCE recorder KEY_RECORD\nSUCCESS\nEND\n" }
        << QStringList { u"SEND_ONCE recorder KEY_RECORD|S|"_s };
    // The line after DATA is a count of the data lines that follow; the count itself does not
    // appear in the data.
    QTest::newRow("ERROR with its text")
        << Chunks { "BEGIN\nSEND_ONCE recorder KEY_NOPE\nERROR\nDATA\n1\n"
                    "unknown command: \"KEY_NOPE\"\nEND\n" }
        << QStringList { u"SEND_ONCE recorder KEY_NOPE|E|unknown command: \"KEY_NOPE\""_s };
    QTest::newRow("DATA block")
        << Chunks { "BEGIN\nLIST recorder\nSUCCESS\nDATA\n2\n00000000000000ff KEY_POWER\n"
                    "000000000000807f KEY_RECORD\nEND\n" }
        << QStringList {
               u"LIST recorder|S|00000000000000ff KEY_POWER/000000000000807f KEY_RECORD"_s
           };
    // A BEGIN/SIGHUP/END packet has no result line and yields no reply, so only the VERSION reply
    // comes out.
    QTest::newRow("SIGHUP packet between")
        << Chunks { "BEGIN\nSIGHUP\nEND\nBEGIN\nVERSION\nSUCCESS\nDATA\n1\n0.10.1\nEND\n" }
        << QStringList { u"VERSION|S|0.10.1"_s };
    // A line outside any BEGIN/END, here a button press lircd broadcasts, is skipped and does not
    // break the reply after it.
    QTest::newRow("button press between")
        << Chunks { "000000000000807f 00 KEY_RECORD recorder\nBEGIN\nVERSION\nSUCCESS\nEND\n" }
        << QStringList { u"VERSION|S|"_s };
    // Lines split across feeds, even in the middle of a word, are joined before they are read.
    QTest::newRow("cut in two reads") << Chunks { "BEGIN\nSEND_ONCE tv KEY_PO", "WER\nSUCC",
        "ESS\nEND\n" } << QStringList { u"SEND_ONCE tv KEY_POWER|S|"_s };
    // Without END nothing is taken; the partial reply stays in the parser.
    QTest::newRow("not finished") << Chunks { "BEGIN\nVERSION\nSUCCESS\n" } << QStringList {};
    // Carriage returns before the newlines are dropped, and two whole replies in one feed come out
    // in order.
    QTest::newRow("two in one read, CRLF")
        << Chunks { "BEGIN\r\nVERSION\r\nSUCCESS\r\nEND\r\nBEGIN\r\nLIST\r\nSUCCESS\r\nEND\r\n" }
        << QStringList { u"VERSION|S|"_s, u"LIST|S|"_s };
    // Inside a DATA block the count governs, so a data line that reads BEGIN is data and does not
    // start a new packet.
    QTest::newRow("a DATA line that reads BEGIN")
        << Chunks { "BEGIN\nLIST x\nERROR\nDATA\n1\nBEGIN\nEND\n" }
        << QStringList { u"LIST x|E|BEGIN"_s };
}

void TestLircClient::replies()
{
    QFETCH(Chunks, chunks);
    QFETCH(QStringList, expected);
    // A fresh parser per row, so nothing is left over from another row.
    LircReplyParser parser;
    for (const QByteArray &c : chunks)
        parser.feed(c);
    QCOMPARE(shown(parser), expected);
}

// Cut at every byte, a stream with a SIGHUP and a button press between replies reads the same.
void TestLircClient::everyCutGivesTheSameReplies()
{
    const QByteArray stream = "BEGIN\nSIGHUP\nEND\nBEGIN\nVERSION\nSUCCESS\nDATA\n1\n0.10.1\nEND\n"
                              "0000 00 KEY_STOP recorder\nBEGIN\nSEND_ONCE a b\nERROR\nDATA\n1\n"
                              "unknown remote: \"a\"\nEND\n";
    const QStringList expected { u"VERSION|S|0.10.1"_s,
        u"SEND_ONCE a b|E|unknown remote: \"a\""_s };
    // The cut runs from 0 to the full size inclusive, so the rows with an empty first or an empty
    // second feed are covered too.
    for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
        LircReplyParser parser;
        parser.feed(stream.left(cut));
        parser.feed(stream.mid(cut));
        QCOMPARE(shown(parser), expected);
    }
}

void TestLircClient::hostAndPort_data()
{
    QTest::addColumn<QString>("address");
    // An empty host in a row means splitHostPort must give no value at all; the port is then not
    // checked.
    QTest::addColumn<QString>("host"); // empty: not an address
    QTest::addColumn<int>("port");
    QTest::newRow("name") << u"localhost:8765"_s << u"localhost"_s << 8765;
    // Blanks around the address are trimmed before it is split.
    QTest::newRow("IPv4") << u" 127.0.0.1:8765 "_s << u"127.0.0.1"_s << 8765;
    // An IPv6 host is written in brackets, which are not part of the host returned.
    QTest::newRow("IPv6") << u"[::1]:8765"_s << u"::1"_s << 8765;
    QTest::newRow("no port") << u"localhost"_s << QString() << 0;
    // 70000 is above 65535, the largest port, so the whole address is refused rather than cut
    // down.
    QTest::newRow("port out of range") << u"localhost:70000"_s << QString() << 0;
    QTest::newRow("no host") << u":8765"_s << QString() << 0;
}

void TestLircClient::hostAndPort()
{
    QFETCH(QString, address);
    QFETCH(QString, host);
    QFETCH(int, port);
    const std::optional<HostPort> hp = splitHostPort(address);
    QCOMPARE(hp.has_value(), !host.isEmpty());
    if (hp) {
        QCOMPARE(hp->host, host);
        QCOMPARE(int(hp->port), port);
    }
}

void TestLircClient::mapLines_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    // channel,code=remote button, or =protocol number:scancode for the kernel's device; empty:
    // not read
    QTest::addColumn<QString>("expected");
    QTest::newRow("exact") << u"1,12"_s << u"recorder KEY_RECORD"_s
                           << u"1,12=recorder KEY_RECORD"_s;
    QTest::newRow("leading zero, blanks")
        << u" 1 , 012 "_s << u"  recorder   KEY_RECORD "_s << u"1,12=recorder KEY_RECORD"_s;
    // The key "*" makes a pattern line: its code is stored empty, and the value keeps %d for the
    // code to fill in later.
    QTest::newRow("pattern") << u"2,*"_s << u"tv CODE_%d"_s << u"2,=tv CODE_%d"_s;
    QTest::newRow("pattern without %d") << u"2,*"_s << u"tv KEY_POWER"_s << QString();
    QTest::newRow("no button") << u"1,12"_s << u"recorder"_s << QString();
    QTest::newRow("three words") << u"1,12"_s << u"recorder KEY_A KEY_B"_s << QString();
    QTest::newRow("letters in the code") << u"1,1a"_s << u"recorder KEY_A"_s << QString();
    // Only a single-digit channel is accepted.
    QTest::newRow("two-digit channel") << u"12,1"_s << u"recorder KEY_A"_s << QString();
    QTest::newRow("no comma") << u"112"_s << u"recorder KEY_A"_s << QString();
    // A kernel line is protocol:scancode; the scancode 0x0412 is kept as the number 0x412, and the
    // protocol name becomes a number.
    QTest::newRow("kernel: nec, hexadecimal")
        << u"1,012"_s << u" nec:0x0412 "_s << u"1,12=9:0x412"_s;
    QTest::newRow("kernel: name in capitals, decimal")
        << u"2,5"_s << u"SONY12:1045"_s << u"2,5=6:0x415"_s;
    QTest::newRow("kernel: 32 bits")
        << u"2,6"_s << u"rc6_mce:0x800F040C"_s << u"2,6=19:0x800f040c"_s;
    QTest::newRow("kernel: the last protocol") << u"3,1"_s << u"xbox_dvd:0x1"_s << u"3,1=27:0x1"_s;
    QTest::newRow("kernel: unknown protocol") << u"1,12"_s << u"rc7:0x12"_s << QString();
    QTest::newRow("kernel: not a number") << u"1,12"_s << u"nec:0x12g"_s << QString();
    QTest::newRow("kernel: bare 0x") << u"1,12"_s << u"nec:0x"_s << QString();
    QTest::newRow("kernel: negative") << u"1,12"_s << u"nec:-5"_s << QString();
    // 4294967296 is 2^32, one past the largest 32-bit value, so the line is refused.
    QTest::newRow("kernel: over 32 bits") << u"1,12"_s << u"nec32:4294967296"_s << QString();
    // A kernel pattern keeps its value as text, blanks trimmed, to be formatted per code later.
    QTest::newRow("kernel: pattern") << u"1,*"_s << u" nec:0x04%02x"_s << u"1,=nec:0x04%02x"_s;
    // This expected string reads the same out of the kernel branch and the lircd branch of
    // mapLines, so the row only checks that the line is accepted.
    QTest::newRow("lircd: a remote with a colon")
        << u"1,*"_s << u"av:1 CODE_%d"_s << u"1,=av:1 CODE_%d"_s;
    // A kernel pattern is accepted with one integer conversion (%d, %x, %X or %02x in these
    // tests); two conversions, none, or %s are refused.
    QTest::newRow("kernel: pattern, two conversions") << u"1,*"_s << u"nec:0x%x%x"_s << QString();
    QTest::newRow("kernel: pattern, no conversion") << u"1,*"_s << u"nec:0x0412"_s << QString();
    QTest::newRow("kernel: pattern, another conversion") << u"1,*"_s << u"nec:0x%s"_s << QString();
    QTest::newRow("kernel: pattern, unknown protocol") << u"1,*"_s << u"nex:0x%x"_s << QString();
}

void TestLircClient::mapLines()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    const std::optional<LircMapping> m = parseLircMapping(key, value);
    QCOMPARE(m.has_value(), !expected.isEmpty());
    // An empty code with kernel set is a kernel pattern, shown by its text; an exact kernel line
    // is shown as protocol and hexadecimal scancode.
    if (m && m->kernel && m->code.isEmpty()) {
        QCOMPARE(m->channel + u",="_s + m->kernel->text, expected);
    } else if (m && m->kernel) {
        QCOMPARE(m->channel + u',' + m->code + u'=' + QString::number(m->kernel->protocol)
                + u":0x"_s + QString::number(m->kernel->scancode, 16),
            expected);
    } else if (m) {
        QCOMPARE(m->channel + u',' + m->code + u'=' + m->to.remote + u' ' + m->to.button, expected);
    }
}

void TestLircClient::buttonFor_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected"); // empty: none
    // Code 12 has both an exact line and the 1,* pattern; the exact line's button is the one
    // returned.
    QTest::newRow("exact wins over the pattern") << u"1"_s << u"12"_s << u"recorder KEY_RECORD"_s;
    QTest::newRow("pattern") << u"1"_s << u"7"_s << u"recorder CODE_7"_s;
    // Leading zeros go before the pattern is filled: 007 gives CODE_7, not CODE_007.
    QTest::newRow("leading zero") << u"1"_s << u"007"_s << u"recorder CODE_7"_s;
    QTest::newRow("other channel, exact only") << u"2"_s << u"5"_s << u"tv KEY_POWER"_s;
    QTest::newRow("unmapped") << u"2"_s << u"6"_s << QString();
    QTest::newRow("unmapped channel") << u"3"_s << u"5"_s << QString();
    // 2,6 is mapped, but to the kernel's device, so no lircd button comes out of it.
    QTest::newRow("a line of the kernel's device") << u"2"_s << u"6"_s << QString();
}

void TestLircClient::buttonFor()
{
    QFETCH(QString, channel);
    QFETCH(QString, code);
    QFETCH(QString, expected);
    TransmitterSettings tx;
    tx.kind = TransmitterKind::Lirc;
    for (const auto &[k, v] : { std::pair(u"1,*"_s, u"recorder CODE_%d"_s),
             std::pair(u"1,12"_s, u"recorder KEY_RECORD"_s), std::pair(u"2,5"_s, u"tv KEY_POWER"_s),
             std::pair(u"2,6"_s, u"nec:0x0406"_s) })
        tx.map.append(*parseLircMapping(k, v));
    const std::optional<LircButton> b = tx.buttonFor(channel, code);
    QCOMPARE(b ? b->remote + u' ' + b->button : QString(), expected);
    QCOMPARE(tx.codeMapped(channel, code), !expected.isEmpty());
    // The kernel's kind maps its own lines alone.
    tx.kind = TransmitterKind::Kernel;
    // Once the kind is switched, only the one kernel line, 2,6, counts as mapped, while lircd
    // lines no longer do.
    QCOMPARE(tx.codeMapped(channel, code), channel == u"2"_s && code == u"6"_s);
    // remotes() names recorder once although two lines use it, and the kernel line adds no remote,
    // even with the kind set to Kernel.
    QCOMPARE(tx.remotes(), (QStringList { u"recorder"_s, u"tv"_s }));
}

void TestLircClient::kernelCodeFor_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected"); // protocol number:scancode; empty: none
    QTest::newRow("exact wins over the pattern") << u"1"_s << u"12"_s << u"9:0x999"_s;
    // Code 7 through "nec:0x04%02x" gives 0x0407, read as the scancode 0x407.
    QTest::newRow("pattern, two hexadecimal digits") << u"1"_s << u"7"_s << u"9:0x407"_s;
    QTest::newRow("pattern, leading zeros of the code") << u"1"_s << u"007"_s << u"9:0x407"_s;
    // Code 15 through "rc5:%d" gives 15, shown as 0xf.
    QTest::newRow("pattern, decimal") << u"2"_s << u"15"_s << u"2:0xf"_s;
    // Code 255 through "necx:0x12%X" gives 0x12FF, shown in lower case as 0x12ff.
    QTest::newRow("pattern, capitals") << u"3"_s << u"255"_s << u"10:0x12ff"_s;
    // Code 4096 is 0x1000, so "0xffffff%x" gives 0xffffff1000, wider than 32 bits, and no code
    // comes out.
    QTest::newRow("pattern beyond 32 bits") << u"4"_s << u"4096"_s << QString();
    // A lircd button line gives no kernel code.
    QTest::newRow("a button of lircd") << u"5"_s << u"1"_s << QString();
    QTest::newRow("unmapped channel") << u"6"_s << u"1"_s << QString();
}

void TestLircClient::kernelCodeFor()
{
    QFETCH(QString, channel);
    QFETCH(QString, code);
    QFETCH(QString, expected);
    TransmitterSettings tx;
    tx.kind = TransmitterKind::Kernel;
    for (const auto &[k, v] :
        { std::pair(u"1,*"_s, u"nec:0x04%02x"_s), std::pair(u"1,12"_s, u"nec:0x999"_s),
            std::pair(u"2,*"_s, u"rc5:%d"_s), std::pair(u"3,*"_s, u"necx:0x12%X"_s),
            std::pair(u"4,*"_s, u"nec32:0xffffff%x"_s), std::pair(u"5,1"_s, u"tv KEY_POWER"_s) })
        tx.map.append(*parseLircMapping(k, v));
    const std::optional<KernelCode> c = tx.kernelCodeFor(channel, code);
    QCOMPARE(
        c ? QString::number(c->protocol) + u":0x"_s + QString::number(c->scancode, 16) : QString(),
        expected);
    // Under the Kernel kind codeMapped agrees with kernelCodeFor, so a pattern that overflows
    // leaves its code unmapped.
    QCOMPARE(tx.codeMapped(channel, code), !expected.isEmpty());
}

// lircd (or WinLIRC) on another machine: the client connects over TCP, a command goes out as one
// line, the reply comes back whole although a SIGHUP packet comes first and the bytes arrive cut,
// and the daemon going away is seen.
void TestLircClient::overTcp()
{
    QTcpServer daemon;
    QVERIFY(daemon.listen(QHostAddress::LocalHost));
    LircClient client;
    // The socket path does not exist and an address is also given; target() then reports the TCP
    // address.
    client.open(u"/nonexistent/socket"_s, u"127.0.0.1:%1"_s.arg(daemon.serverPort()));
    QCOMPARE(client.target(), u"127.0.0.1:%1"_s.arg(daemon.serverPort()));
    // QTRY_VERIFY keeps the event loop running until the connection arrives or the macro's time
    // runs out.
    QTRY_VERIFY(daemon.hasPendingConnections());
    QTcpSocket *peer = daemon.nextPendingConnection();
    QTRY_VERIFY(client.isOpen());

    // The command is written with a newline added, as the peer's readLine shows.
    QVERIFY(client.write(u"SEND_ONCE recorder KEY_RECORD"_s));
    QTRY_VERIFY(peer->canReadLine());
    QCOMPARE(peer->readLine(), QByteArray("SEND_ONCE recorder KEY_RECORD\n"));
    // The SIGHUP packet and half of the reply go out first; qWait(0) lets the client read them
    // before the rest is sent.
    peer->write("BEGIN\nSIGHUP\nEND\nBEGIN\nSEND_ONCE recorder KEY_RE");
    peer->flush();
    QTest::qWait(0);
    peer->write("CORD\nERROR\nDATA\n1\nunknown command: \"KEY_RECORD\"\nEND\n");
    std::optional<LircReply> reply;
    // (The macro looks once more when it is done: the reply taken stays taken.)
    QTRY_VERIFY(reply.has_value() || (reply = client.takeReply()).has_value());
    QCOMPARE(reply->command, u"SEND_ONCE recorder KEY_RECORD"_s);
    QVERIFY(!reply->success);
    QCOMPARE(reply->data, QStringList { u"unknown command: \"KEY_RECORD\""_s });
    // An ERROR reply is a reply like any other; it does not mark the client as failed.
    QVERIFY(!client.failed());

    // Closing the peer must show as failure, the client no longer open, and a write refused.
    peer->close();
    QTRY_VERIFY(client.failed());
    QVERIFY(!client.isOpen());
    QVERIFY(!client.write(u"VERSION"_s));
}

void TestLircClient::tcpRefused()
{
    // A port nothing listens on: the one just given back by a server.
    quint16 port = 0;
    {
        // The server closes at the end of this block, so the port it had is free and nothing
        // listens on it.
        QTcpServer gone;
        QVERIFY(gone.listen(QHostAddress::LocalHost));
        port = gone.serverPort();
    }
    LircClient client;
    // An empty socket path leaves only the TCP address to try.
    client.open(QString(), u"127.0.0.1:%1"_s.arg(port));
    QTRY_VERIFY(client.failed());
    QVERIFY(!client.isOpen());
    // A refused connection leaves a message in errorText.
    QVERIFY(!client.errorText().isEmpty());
}

namespace {

// Lirc-kind settings with the given lines in order; every line must parse, as each optional is
// dereferenced unchecked.
TransmitterSettings mapOf(const QList<std::pair<QString, QString>> &lines)
{
    TransmitterSettings tx;
    tx.kind = TransmitterKind::Lirc;
    for (const auto &[key, value] : lines)
        tx.map.append(*parseLircMapping(key, value));
    return tx;
}

// Two remotes; lircd lacks KEY_NOPE of the first (and knows nothing of tv, in buttonFaults).
TransmitterSettings twoRemotes()
{
    // 1,12 and 1,13 are exact, 1,* a pattern, and 2,5 the only line for tv.
    return mapOf({ { u"1,12"_s, u"recorder KEY_RECORD"_s }, { u"1,13"_s, u"recorder KEY_NOPE"_s },
        { u"1,*"_s, u"recorder CODE_%d"_s }, { u"2,5"_s, u"tv KEY_POWER"_s } });
}

} // namespace

void TestLircClient::buttonFaults_data()
{
    // Each sent code is "channel,code", split at the first comma into the pair that faults takes.
    QTest::addColumn<QStringList>("sent"); // the codes the list sends, "1,12"
    QTest::addColumn<QStringList>("faults");
    const QString nope = u"コード 1,13 のボタン recorder KEY_NOPE が lircd にありません"_s;
    const QString tv = u"リモコン tv が lircd にありません"_s;
    // With nothing sent, only exact lines are checked: KEY_RECORD is known, KEY_NOPE is not, and
    // tv is unknown to lircd.
    QTest::newRow("the map's lines alone") << QStringList {} << QStringList { nope, tv };
    // 2,6 has no line in twoRemotes, 1,13 is already reported, 1,7 fills CODE_7 which lircd knows,
    // and 1,8 fills CODE_8, reported once although sent twice, after the map's faults.
    QTest::newRow("each once, the map's first")
        << QStringList { u"2,6"_s, u"1,8"_s, u"1,13"_s, u"1,7"_s, u"1,8"_s }
        << QStringList { nope, tv, u"コード 1,8 のボタン recorder CODE_8 が lircd にありません"_s };
    // 3,1 maps to no button, so it adds nothing to the faults.
    QTest::newRow("a code without a button is none of these")
        << QStringList { u"3,1"_s } << QStringList { nope, tv };
}

void TestLircClient::buttonFaults()
{
    QFETCH(QStringList, sent);
    QFETCH(QStringList, faults);
    LircButtonNames names;
    // lircd knows these two buttons for recorder and has no remote tv.
    names.buttons.insert(u"recorder"_s, { u"KEY_RECORD"_s, u"CODE_7"_s });
    names.unknownRemotes = { u"tv"_s };
    QList<std::pair<QString, QString>> codes;
    for (const QString &code : sent)
        codes.append({ code.section(u',', 0, 0), code.section(u',', 1) });
    QCOMPARE(names.faults(twoRemotes(), codes), faults);
}

void TestLircClient::buttonQuery_data()
{
    QTest::addColumn<QByteArray>("answer"); // to both LISTs
    QTest::addColumn<bool>("close"); // the peer goes after answering
    QTest::addColumn<QString>("expected"); // "recorder: buttons | unknown: remotes", or empty
    // A LIST reply whose data lines end in button names; the buttons taken are KEY_RECORD and
    // CODE_7.
    const QByteArray recorder = "BEGIN\nLIST recorder\nSUCCESS\nDATA\n2\n"
                                "000000000000807f KEY_RECORD\n00000000000007f8 CODE_7\nEND\n";
    // An ERROR reply to LIST tv, which the expected string lists as an unknown remote.
    const QByteArray tvUnknown = "BEGIN\nLIST tv\nERROR\nDATA\n1\nunknown remote: \"tv\"\nEND\n";
    // tv is answered before recorder and a SIGHUP and a button press come first, yet both answers
    // are matched.
    QTest::newRow("both answered, a SIGHUP and a press between")
        << (QByteArray("BEGIN\nSIGHUP\nEND\n0000 00 KEY_X other\n") + tvUnknown + recorder) << false
        << u"recorder: KEY_RECORD CODE_7 | unknown: tv"_s;
    // tv never gets an answer, so the query ends by its timeout with no names.
    QTest::newRow("one remote never answered") << recorder << false << QString();
    // The peer closes after answering tv only, so the query ends without names.
    QTest::newRow("gone before the last answer") << tvUnknown << true << QString();
}

// The buttons asked of a daemon on a port, without blocking: done once, with what it answered.
void TestLircClient::buttonQuery()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, close);
    QFETCH(QString, expected);
    QTcpServer daemon;
    QVERIFY(daemon.listen(QHostAddress::LocalHost));
    TransmitterSettings tx = twoRemotes();
    tx.address = u"127.0.0.1:%1"_s.arg(daemon.serverPort());
    LircButtonQuery query;
    QSignalSpy done(&query, &LircButtonQuery::done);
    // Short, as the one row that waits for it out needs: the others end before it.
    query.start(tx, expected.isEmpty() && !close ? 300 : 30000);
    QVERIFY(query.running());
    QTRY_VERIFY(daemon.hasPendingConnections());
    QTcpSocket *peer = daemon.nextPendingConnection();
    QByteArray asked;
    // Bytes are gathered until two lines have come, one LIST per remote, in the order remotes()
    // gives them.
    QTRY_VERIFY((asked += peer->readAll()).count('\n') == 2);
    QCOMPARE(asked, QByteArray("LIST recorder\nLIST tv\n"));
    peer->write(answer);
    peer->flush();
    if (close)
        peer->close();
    // done must be emitted exactly once, and within 30 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 30000);
    QVERIFY(!query.running());
    if (expected.isEmpty()) {
        // Any incomplete answer leaves names() holding nothing, not a partial list.
        QVERIFY(!query.names());
    } else {
        QVERIFY(query.names());
        QCOMPARE(u"recorder: "_s + query.names()->buttons.value(u"recorder"_s).join(u' ')
                + u" | unknown: "_s + query.names()->unknownRemotes.join(u' '),
            expected);
    }
}

// QTEST_GUILESS_MAIN builds a main that runs every private slot of the class without a GUI
// application.
QTEST_GUILESS_MAIN(TestLircClient)
#include "tst_lircclient.moc"
