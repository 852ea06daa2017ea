// The lircd kind of transmitter end to end: the program started by its load sequence with
// TRANSMITTER=lirc, its scheduler on its own clock (shifted so that entries come due within
// seconds), a real lircd with the file driver whose signals are decoded back into buttons, and a
// stand-in for the replies a real lircd gives only when something is wrong.

#include "app/notices.h"
#include "app/sequences.h"
#include "core/context.h"
#include "core/textops.h"
#include "execution/runentry.h"
#include "link/link.h"
#include "schedule/occurrence.h"
#include "schedule/scheduler.h"
#include "settings/settings.h"
#include "support/executionsupport.h"
#include "support/lircrig.h"
#include "support/testsupport.h"

#include <QDateTime>
#include <QTcpServer>
#include <QTest>

using namespace ravivar;

using namespace Qt::StringLiterals;

namespace {

constexpr int Patience = 30000; // ms; the machine is shared and slow at times

const QDate Day(2031, 3, 10);

// REC: the recorder's record button, a pause of a second, a code by the pattern, the TV's power.
const QStringList Macros
    = { u";name commands"_s, u"REC D1/12,WAIT(100),D1/7,D2/5 録画"_s, u"NOPE D3/99 ボタンなし"_s };
const QStringList Map = { u"[LIRC]"_s, u"1,12=recorder KEY_RECORD"_s, u"1,*=recorder CODE_%d"_s,
    u"2,5=tv KEY_POWER"_s };

QString entryAt(const QTime &t, const QString &commands)
{
    return Day.toString(u"yyyy/MM/dd"_s) + u' ' + t.toString(u"HH:mm:ss"_s) + u' ' + commands;
}

// The program in a temporary folder, its transmitter lircd at socket (or address, when set).
struct Program
{
    TestApp app;
    Context &ctx = *app.ctx;
    QString reservPath;
    QString macroPath;
    QTime start { 10, 0, 0 };

    Program(const QStringList &reserv, const QString &socket, const QString &address,
        const QStringList &map = Map)
    {
        reservPath = app.writeFile(u"RAVIVAR.LST"_s, reserv);
        macroPath = app.writeFile(u"RAVIVAR.MAC"_s, Macros);
        app.writeFile(u"RAVIVAR.INI"_s,
            programSettings(reservPath, macroPath, app.path(u"nounit"_s))
                + QStringList { u"[OPTION2]"_s, u"TRANSMITTER=lirc"_s, u"LIRCSOCKET="_s + socket,
                    u"LIRCADDRESS="_s + address }
                + map);
    }
    void run() { run(start); }
    void run(const QTime &at)
    {
        ctx.clock().setNow(QDateTime(Day, at));
        ravivar::loadSequence(ctx, ownersOf(ctx), {});
    }
    const QStringList &log() const { return ctx.runLog().lines(); }
    QString lastMark() const { return log().isEmpty() ? QString() : log().first().left(1); }
    QString lastLine() const { return log().isEmpty() ? QString() : log().first(); }
    // Runs one entry at once, as a double-click does.
    RunOutcome runNow(const QString &commands)
    {
        const Entry entry { u"2031/03/10"_s, u"(月)"_s, u"10:00:00"_s, commands, u";試験"_s };
        return runEntry(ctx, ownersOf(ctx), entry, schedulerOf(ctx).runOptions());
    }
};

// A lircd of the test's own, started; the test is skipped where lircd is not installed.
#define START_LIRCD(lircd)                                                                         \
    if (LircDaemon::program().isEmpty())                                                           \
        QSKIP("lircd is not installed");                                                           \
    LircDaemon lircd;                                                                              \
    QVERIFY2(lircd.start(), qPrintable(lircd.errorString()))

} // namespace

class TestLircE2E : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { isolateUserFolders(); }
    void reservationLeavesThroughLircd_data();
    void reservationLeavesThroughLircd();
    void unmappedCodeIsFoundAndNeverSent();
    void checkAsksLircdForTheButtons_data();
    void checkAsksLircdForTheButtons();
    void daemonStoppedThenBack();
    void repliesOfAStandIn_data();
    void repliesOfAStandIn();
    void refusedConnection_data();
    void refusedConnection();
};

void TestLircE2E::reservationLeavesThroughLircd_data()
{
    QTest::addColumn<bool>("tcp");
    QTest::newRow("local socket") << false;
    QTest::newRow("TCP") << true;
}

void TestLircE2E::reservationLeavesThroughLircd()
{
    QFETCH(bool, tcp);
    START_LIRCD(lircd);
    Program p({ entryAt(QTime(10, 0, 3), u"REC"_s) }, tcp ? u"/nonexistent"_s : lircd.socketPath(),
        tcp ? lircd.address() : QString());
    const qint64 startedAt = QDateTime::currentMSecsSinceEpoch();
    p.run();
    QVERIFY2(p.app.dialogs().texts().isEmpty(), qPrintable(p.app.dialogs().texts().join(u'|')));
    QCOMPARE(linkOf(p.ctx).state(), LinkState::Connected);

    QTRY_COMPARE_WITH_TIMEOUT(p.log().size(), 1, Patience);
    QCOMPARE(p.lastMark(), u" "_s);
    QTRY_COMPARE(lircd.buttons(),
        (QStringList { u"recorder KEY_RECORD"_s, u"recorder CODE_7"_s, u"tv KEY_POWER"_s }));
    const QList<LircDaemon::Frame> &f = lircd.frames();
    // At its second (the clock was set 3 s before it), not before.
    const qint64 dueAt = startedAt + 3000;
    QVERIFY2(f.at(0).seenEpochMs >= dueAt - 50,
        qPrintable(QString::number(f.at(0).seenEpochMs - dueAt)));
    // The pause of a second between the first two, none between the last two.
    QVERIFY2(f.at(1).seenMs - f.at(0).seenMs >= 1000,
        qPrintable(QString::number(f.at(1).seenMs - f.at(0).seenMs)));
    QVERIFY2(f.at(2).seenMs - f.at(1).seenMs < 1000,
        qPrintable(QString::number(f.at(2).seenMs - f.at(1).seenMs)));
}

// --check (the program run as a user does) names the code; an entry with it runs nothing.
void TestLircE2E::unmappedCodeIsFoundAndNeverSent()
{
    START_LIRCD(lircd);
    Program p({ entryAt(QTime(11, 0, 0), u"NOPE"_s), entryAt(QTime(11, 0, 0), u"REC"_s) },
        lircd.socketPath(), QString());

    const CheckRun check = runCheck(p.app.dir.path(), Patience);
    QVERIFY(check.finished);
    const QString &out = check.out;
    QVERIFY2(check.exitCode != 0, qPrintable(out + check.err));
    QVERIFY2(out.contains(u"コード 3,99 の送信先がありません"_s), qPrintable(out));
    QVERIFY2(!out.contains(u"REC"_s), qPrintable(out)); // the mapped entry is clean

    p.run();
    // The list check at the start finds it too.
    QVERIFY(p.app.dialogs().texts().join(u'|').contains(u"コード 3,99 の送信先がありません"_s));
    const RunOutcome outcome = p.runNow(u"NOPE"_s);
    QCOMPARE(runMarkText(outcome.mark), u"M"_s);
    QVERIFY2(outcome.comment.contains(u"[コード 3,99 の送信先がありません]"_s),
        qPrintable(outcome.comment));
    QTest::qWait(300); // a signal sent by mistake would be in the file by now
    QCOMPARE(lircd.buttons(), QStringList {});
}

void TestLircE2E::checkAsksLircdForTheButtons_data()
{
    QTest::addColumn<QStringList>("reserv"); // the entries' commands
    QTest::addColumn<QStringList>("map");
    // lircd running on its socket or address; "none": nothing there; "silent": a stand-in that
    // takes the connection and never answers.
    QTest::addColumn<QString>("lircd");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("out"); // the lines of standard output, in order
    QTest::addColumn<QString>("err"); // in standard error

    const QString clean = u"に問題は見つかりませんでした。"_s;
    QTest::newRow("every button known")
        << QStringList { u"REC"_s } << Map << u"socket"_s << 0 << QStringList {} << clean;
    QTest::newRow("every button known, over TCP")
        << QStringList { u"REC"_s } << Map << u"tcp"_s << 0 << QStringList {} << clean;
    QTest::newRow("a button of the map and one by the pattern unknown")
        << QStringList { u"D1/8,D1/13"_s, u"D1/8"_s }
        << (Map + QStringList { u"1,13=recorder KEY_NOPE"_s }) << u"socket"_s << 1
        << QStringList { u"コード 1,13 のボタン recorder KEY_NOPE が lircd にありません"_s,
               u"コード 1,8 のボタン recorder CODE_8 が lircd にありません"_s }
        << QString();
    QTest::newRow("a line of the map no entry uses")
        << QStringList { u"REC"_s } << (Map + QStringList { u"3,1=tv KEY_NOPE"_s }) << u"tcp"_s << 1
        << QStringList { u"コード 3,1 のボタン tv KEY_NOPE が lircd にありません"_s } << QString();
    QTest::newRow("an unknown remote, once")
        << QStringList { u"D3/1,D3/2"_s }
        << (Map + QStringList { u"3,1=vcr KEY_PLAY"_s, u"3,*=vcr KEY_%d"_s }) << u"socket"_s << 1
        << QStringList { u"リモコン vcr が lircd にありません"_s } << QString();
    QTest::newRow("lircd not running: not asked, not failed")
        << QStringList { u"REC"_s } << (Map + QStringList { u"1,13=recorder KEY_NOPE"_s })
        << u"none"_s << 0 << QStringList {} << clean;
    QTest::newRow("lircd silent: not asked, not failed")
        << QStringList { u"REC"_s } << (Map + QStringList { u"1,13=recorder KEY_NOPE"_s })
        << u"silent"_s << 0 << QStringList {} << clean;
    QTest::newRow("lircd not running, an unmapped code")
        << QStringList { u"D3/99"_s } << Map << u"none"_s << 1 << QStringList {} << QString();
}

// --check asks lircd for the buttons the map and the list's codes leave through.
void TestLircE2E::checkAsksLircdForTheButtons()
{
    QFETCH(QStringList, reserv);
    QFETCH(QStringList, map);
    QFETCH(QString, lircd);
    QFETCH(int, exitCode);
    QFETCH(QStringList, out);
    QFETCH(QString, err);
    if (LircDaemon::program().isEmpty())
        QSKIP("lircd is not installed");
    LircDaemon daemon;
    const bool answers = lircd == u"socket"_s || lircd == u"tcp"_s;
    if (answers)
        QVERIFY2(daemon.start(), qPrintable(daemon.errorString()));
    LircStandIn silent([](const QString &) { return QByteArray(); });
    QVERIFY(silent.listen());
    QStringList entries;
    for (const QString &commands : reserv)
        entries.append(entryAt(QTime(11, 0, 0), commands));
    TestApp scratch;
    const QString socket = lircd == u"socket"_s ? daemon.socketPath()
        : lircd == u"silent"_s                  ? silent.socketPath()
                                                : scratch.path(u"none"_s);
    Program p(entries, socket, lircd == u"tcp"_s ? daemon.address() : QString(), map);

    const CheckRun check = runCheck(p.app.dir.path(), Patience);
    QVERIFY(check.finished);
    QCOMPARE(check.exitCode, exitCode);
    QStringList told;
    for (const QString &line : check.out.split(u'\n')) {
        if (line.contains(u"lircd"_s))
            told.append(line);
    }
    QCOMPARE(told, out);
    // An error of the list's own fails it alone.
    QCOMPARE(check.out.contains(u"送信先がありません"_s), exitCode == 1 && out.isEmpty());
    QVERIFY2(check.err.contains(err), qPrintable(check.err));
    const QString notAsked
        = u"lircd（"_s + socket + u"）に接続できないため、ボタン名を確かめていません"_s;
    QCOMPARE(check.err.contains(notAsked), !answers);
}

// lircd stopped before an entry: the link is told lost at once, the entry's check says lircd did
// not answer; started again, the next entry runs.
void TestLircE2E::daemonStoppedThenBack()
{
    START_LIRCD(lircd);
    Program p({ entryAt(QTime(10, 0, 4), u"D1/12"_s), entryAt(QTime(10, 0, 12), u"D2/5"_s) },
        lircd.socketPath(), QString());
    enableNotices(p.ctx, linkOf(p.ctx));
    p.run();
    QCOMPARE(linkOf(p.ctx).state(), LinkState::Connected);

    lircd.stop();
    QTRY_COMPARE(linkOf(p.ctx).state(), LinkState::NotConnected);
    QVERIFY2(linkFailureReason(p.ctx, &linkOf(p.ctx)).contains(u"lircd との接続が切れました"_s),
        qPrintable(linkFailureReason(p.ctx, &linkOf(p.ctx))));
    QTRY_COMPARE_WITH_TIMEOUT(p.log().size(), 1, Patience);
    QCOMPARE(p.lastMark(), u"C"_s);
    QVERIFY2(linkFailureReason(p.ctx, &linkOf(p.ctx)).contains(u"lircd に接続できません"_s),
        qPrintable(linkFailureReason(p.ctx, &linkOf(p.ctx))));

    QVERIFY2(lircd.start(), qPrintable(lircd.errorString()));
    QTRY_COMPARE_WITH_TIMEOUT(p.log().size(), 2, Patience);
    QCOMPARE(p.lastMark(), u" "_s);
    QCOMPARE(linkOf(p.ctx).state(), LinkState::Connected);
    QTRY_COMPARE(lircd.buttons(), QStringList { u"tv KEY_POWER"_s });
}

void TestLircE2E::repliesOfAStandIn_data()
{
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<QString>("failing"); // the command answered otherwise
    QTest::addColumn<QByteArray>("answer"); // its answer (empty: none)
    QTest::addColumn<QByteArray>("before"); // what comes before every reply
    QTest::addColumn<QString>("mark");
    QTest::addColumn<QString>("told"); // in the comment (sends) or the link's reason (checks)

    const QString send = u"SEND_ONCE recorder KEY_RECORD"_s;
    QTest::newRow("all well, SIGHUP and a button press between")
        << false << QString() << QByteArray() << (LircStandIn::sighup() + "0000 00 KEY_X other\n")
        << u" "_s << QString();
    QTest::newRow("ERROR with lircd's text")
        << true << send << LircStandIn::reply(send, false, { u"unknown command: \"KEY_RECORD\""_s })
        << QByteArray() << u"T"_s << u"[unknown command: \"KEY_RECORD\"]"_s;
    QTest::newRow("a send never answered") << false << send << QByteArray() << QByteArray()
                                           << u"T"_s << u"[lircd が応答しませんでした]"_s;
    QTest::newRow("VERSION never answered") << false << u"VERSION"_s << QByteArray() << QByteArray()
                                            << u"C"_s << u"lircd が応答しませんでした"_s;
    QTest::newRow("unknown remote")
        << true << u"LIST tv"_s
        << LircStandIn::reply(u"LIST tv"_s, false, { u"unknown remote: \"tv\""_s }) << QByteArray()
        << u"C"_s << u"lircd にリモコン tv がありません（unknown remote: \"tv\"）"_s;
    QTest::newRow("a mapped button not there")
        << false << u"LIST recorder"_s
        << LircStandIn::reply(u"LIST recorder"_s, true, { u"00000000000000ff KEY_POWER"_s })
        << QByteArray() << u"C"_s << u"リモコン recorder にボタン KEY_RECORD がありません"_s;
}

void TestLircE2E::repliesOfAStandIn()
{
    QFETCH(bool, tcp);
    QFETCH(QString, failing);
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, before);
    QFETCH(QString, mark);
    QFETCH(QString, told);
    LircStandIn standIn([&](const QString &command) -> QByteArray {
        if (command == failing)
            return answer;
        QStringList data;
        if (command == u"LIST recorder"_s)
            data = { u"000000000000807f KEY_RECORD"_s, u"00000000000000ff KEY_POWER"_s };
        else if (command == u"LIST tv"_s)
            data = { u"00000000000010ef KEY_POWER"_s };
        return before + LircStandIn::reply(command, true, data);
    });
    QVERIFY(standIn.listen());
    Program p(
        {}, tcp ? u"/nonexistent"_s : standIn.socketPath(), tcp ? standIn.address() : QString());
    p.run();
    const RunOutcome outcome = p.runNow(u"D1/12,D2/5"_s);
    QCOMPARE(runMarkText(outcome.mark), mark);
    if (mark == u"T"_s)
        QVERIFY2(outcome.comment.contains(told), qPrintable(outcome.comment));
    if (mark == u"C"_s) {
        QVERIFY2(linkFailureReason(p.ctx, &linkOf(p.ctx)).contains(told),
            qPrintable(linkFailureReason(p.ctx, &linkOf(p.ctx))));
        QVERIFY(!standIn.commands().join(u'|').contains(u"SEND_ONCE"_s));
    }
    if (mark == u" "_s) {
        QVERIFY(standIn.commands().contains(u"SEND_ONCE recorder KEY_RECORD"_s));
        QVERIFY(standIn.commands().contains(u"SEND_ONCE tv KEY_POWER"_s));
    }
}

void TestLircE2E::refusedConnection_data()
{
    QTest::addColumn<bool>("tcp");
    QTest::newRow("no socket") << false;
    QTest::newRow("nothing on the port") << true;
}

void TestLircE2E::refusedConnection()
{
    QFETCH(bool, tcp);
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    TestApp scratch;
    Program p({}, scratch.path(u"lircd.sock"_s),
        tcp ? u"127.0.0.1:"_s + QString::number(port) : QString());
    p.run();
    const QStringList told = p.app.dialogs().texts();
    QVERIFY2(!told.isEmpty() && told.first().startsWith(u"lircd に接続できません"_s),
        qPrintable(told.join(u'|')));
    QCOMPARE(linkOf(p.ctx).state(), LinkState::NotConnected);
    const RunOutcome outcome = p.runNow(u"D1/12"_s);
    QCOMPARE(runMarkText(outcome.mark), u"C"_s);
}

QTEST_GUILESS_MAIN(TestLircE2E)
#include "tst_lirc_e2e.moc"
