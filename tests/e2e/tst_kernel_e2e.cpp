// The kernel's IR device as the transmitter end to end: the program started by its load sequence
// with TRANSMITTER=kernel, its scheduler on its own clock (shifted so that entries come due within
// seconds), and a stand-in for /dev/lircN behind the link that records each scancode written.

#include "app/notices.h"
#include "app/sequences.h"
#include "core/context.h"
#include "execution/editchecks.h"
#include "execution/runentry.h"
#include "link/link.h"
#include "schedule/scheduler.h"
#include "settings/settings.h"
#include "support/executionsupport.h"
#include "support/irdevicestandin.h"
#include "support/testsupport.h"

#include <QDateTime>
#include <QFile>
#include <QTest>
#include <cerrno>

using namespace ravivar;

using namespace Qt::StringLiterals;

namespace {

constexpr int Patience = 30000; // ms; the machine is shared and slow at times

const QDate Day(2031, 3, 10);
const QString Device = u"/dev/lirc7"_s;

// REC: the recorder's record button, a pause of a second, its stop, the TV's power.
const QStringList Macros = { u";name commands"_s, u"REC D1/12,WAIT(100),D1/7,D2/5 録画"_s };
const QStringList Map = { u"[LIRC]"_s, u"1,12=nec:0x0412"_s, u"1,7=RC6_MCE:0x800f040c"_s,
    u"2,5=sony12:1045"_s, u"2,6=tv KEY_POWER"_s, u"3,*=nec:0x05%02x"_s };

// A write as protocol number and scancode: "9:0x412".
using Written = QStringList;
Written written(const QList<IrDeviceStandIn::Write> &writes)
{
    Written out;
    for (const IrDeviceStandIn::Write &w : writes)
        out.append(QString::number(w.protocol) + u":0x"_s + QString::number(w.scancode, 16));
    return out;
}

QString entryAt(const QTime &t, const QString &commands)
{
    return Day.toString(u"yyyy/MM/dd"_s) + u' ' + t.toString(u"HH:mm:ss"_s) + u' ' + commands;
}

// The program in a temporary folder, its transmitter the stand-in device at Device.
struct Program
{
    TestApp app;
    Context &ctx = *app.ctx;
    std::shared_ptr<IrDeviceStandIn::State> device = std::make_shared<IrDeviceStandIn::State>();
    QTime start { 10, 0, 0 };

    Program(const QStringList &reserv, const QStringList &map = Map)
    {
        const QString reservPath = app.writeFile(u"RAVIVAR.LST"_s, reserv);
        const QString macroPath = app.writeFile(u"RAVIVAR.MAC"_s, Macros);
        app.writeFile(u"RAVIVAR.INI"_s,
            programSettings(reservPath, macroPath, app.path(u"nounit"_s))
                + QStringList { u"[OPTION2]"_s, u"TRANSMITTER=kernel"_s, u"IRDEVICE="_s + Device }
                + map);
        linkOf(ctx).setIrDevice(std::make_unique<IrDeviceStandIn>(device));
    }
    void run()
    {
        ctx.clock().setNow(QDateTime(Day, start));
        ravivar::loadSequence(ctx, ownersOf(ctx), {});
    }
    const QStringList &log() const { return ctx.runLog().lines(); }
    QString lastMark() const { return log().isEmpty() ? QString() : log().first().left(1); }
    // Runs one entry at once, as a double-click does.
    RunOutcome runNow(const QString &commands)
    {
        const Entry entry { u"2031/03/10"_s, u"(月)"_s, u"10:00:00"_s, commands, u";試験"_s };
        return runEntry(ctx, ownersOf(ctx), entry, schedulerOf(ctx).runOptions());
    }
};

} // namespace

class TestKernelE2E : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { isolateUserFolders(); }
    void reservationLeavesThroughTheDevice();
    void repeatedPresses_data();
    void repeatedPresses();
    void deviceTrouble_data();
    void deviceTrouble();
    void deviceGoneThenBack();
    void deviceNodeGoneThenBack();
    void unreadableMapValues_data();
    void unreadableMapValues();
    void checkFromTheCommandLine();
};

// A scheduled entry: the three scancodes in order, the first at its second, the pause of a
// second between the first two and none between the last two.
void TestKernelE2E::reservationLeavesThroughTheDevice()
{
    Program p({ entryAt(QTime(10, 0, 3), u"REC"_s) });
    const qint64 startedAt = QDateTime::currentMSecsSinceEpoch();
    p.run();
    QVERIFY2(p.app.dialogs().texts().isEmpty(), qPrintable(p.app.dialogs().texts().join(u'|')));
    QCOMPARE(linkOf(p.ctx).state(), LinkState::Connected);
    QCOMPARE(p.device->opened.value(0), Device);

    QTRY_COMPARE_WITH_TIMEOUT(p.log().size(), 1, Patience);
    QCOMPARE(p.lastMark(), u" "_s);
    QCOMPARE(
        written(p.device->writes), (Written { u"9:0x412"_s, u"19:0x800f040c"_s, u"6:0x415"_s }));
    const QList<IrDeviceStandIn::Write> &w = p.device->writes;
    const qint64 dueAt = startedAt + 3000;
    QVERIFY2(w.at(0).seenEpochMs >= dueAt - 50,
        qPrintable(QString::number(w.at(0).seenEpochMs - dueAt)));
    QVERIFY2(w.at(1).seenMs - w.at(0).seenMs >= 1000,
        qPrintable(QString::number(w.at(1).seenMs - w.at(0).seenMs)));
    QVERIFY2(w.at(2).seenMs - w.at(1).seenMs < 1000,
        qPrintable(QString::number(w.at(2).seenMs - w.at(1).seenMs)));
}

void TestKernelE2E::repeatedPresses_data()
{
    QTest::addColumn<QString>("commands");
    QTest::addColumn<Written>("expected");
    QTest::newRow("one press") << u"D2/5"_s << Written { u"6:0x415"_s };
    QTest::newRow("pressed three times")
        << u"D1/12*3"_s << Written { u"9:0x412"_s, u"9:0x412"_s, u"9:0x412"_s };
    QTest::newRow("leading zeros") << u"D01/012,D2/05"_s << Written { u"9:0x412"_s, u"6:0x415"_s };
    QTest::newRow("by the pattern") << u"D3/7,D3/18"_s << Written { u"9:0x507"_s, u"9:0x512"_s };
}

void TestKernelE2E::repeatedPresses()
{
    QFETCH(QString, commands);
    QFETCH(Written, expected);
    Program p({});
    p.run();
    const RunOutcome outcome = p.runNow(commands);
    QCOMPARE(runMarkText(outcome.mark), u" "_s);
    QCOMPARE(written(p.device->writes), expected);
}

// Each way the device can fail the link: the box at the start, the entry's mark, and the reason
// the link gives (for a refused send, in the entry's comment).
void TestKernelE2E::deviceTrouble_data()
{
    QTest::addColumn<int>("openError");
    QTest::addColumn<quint32>("features");
    QTest::addColumn<int>("featuresError");
    QTest::addColumn<int>("modeError");
    QTest::addColumn<int>("writeError");
    QTest::addColumn<QString>("mark");
    QTest::addColumn<QString>("told");

    const quint32 send = IrDevice::CanSendPulse;
    const quint32 receiveOnly = 0x00040000; // LIRC_CAN_REC_MODE2
    QTest::newRow("device missing")
        << ENOENT << send << 0 << 0 << 0 << u"C"_s
        << u"赤外線デバイスが開けません\n/dev/lirc7: このデバイスはありません"_s;
    QTest::newRow("no permission")
        << EACCES << send << 0 << 0 << 0 << u"C"_s << u"このデバイスを使う権限がありません"_s;
    QTest::newRow("not an IR device")
        << 0 << send << ENOTTY << 0 << 0 << u"C"_s << u"赤外線デバイスではありません"_s;
    QTest::newRow("receives only") << 0 << receiveOnly << 0 << 0 << 0 << u"C"_s
                                   << u"赤外線デバイス /dev/lirc7 は送信できません"_s;
    QTest::newRow("scancode mode refused")
        << 0 << send << 0 << EINVAL << 0 << u"C"_s
        << u"赤外線デバイス /dev/lirc7 がスキャンコードでの送信を受け付けません"_s;
    QTest::newRow("scancode refused")
        << 0 << send << 0 << 0 << EINVAL << u"T"_s
        << u"[赤外線デバイスがコード nec:0x0412 を受け付けませんでした"_s;
    QTest::newRow("device gone at the send") << 0 << send << 0 << 0 << ENODEV << u"T"_s
                                             << u"[赤外線デバイス /dev/lirc7 がなくなりました"_s;
}

void TestKernelE2E::deviceTrouble()
{
    QFETCH(int, openError);
    QFETCH(quint32, features);
    QFETCH(int, featuresError);
    QFETCH(int, modeError);
    QFETCH(int, writeError);
    QFETCH(QString, mark);
    QFETCH(QString, told);
    Program p({});
    *p.device = { openError, features, featuresError, modeError, writeError, {}, {} };
    p.run();
    const QStringList boxes = p.app.dialogs().texts();
    const RunOutcome outcome = p.runNow(u"D1/12,D2/5"_s);
    QCOMPARE(runMarkText(outcome.mark), mark);
    QVERIFY(p.device->writes.isEmpty());
    if (mark == u"C"_s) {
        // Told at the start, with where to look; the entry's check gives the same reason.
        QVERIFY2(!boxes.isEmpty() && boxes.first().contains(told), qPrintable(boxes.join(u'|')));
        QVERIFY2(boxes.first().contains(u"[OPTION2] IRDEVICE"_s), qPrintable(boxes.first()));
        QVERIFY2(linkFailureReason(p.ctx, &linkOf(p.ctx)).contains(told),
            qPrintable(linkFailureReason(p.ctx, &linkOf(p.ctx))));
        QCOMPARE(linkOf(p.ctx).state(), LinkState::NotConnected);
    } else {
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(u'|')));
        QVERIFY2(outcome.comment.contains(told), qPrintable(outcome.comment));
    }
}

// The device gone under the open file: the link says so at once; back, the next entry's check
// opens it again and the entry runs.
void TestKernelE2E::deviceGoneThenBack()
{
    Program p({});
    p.run();
    QCOMPARE(linkOf(p.ctx).state(), LinkState::Connected);
    p.device->writeError = ENODEV;
    QCOMPARE(runMarkText(p.runNow(u"D1/12"_s).mark), u"T"_s);
    QTRY_COMPARE(linkOf(p.ctx).state(), LinkState::NotConnected);
    QVERIFY2(linkFailureReason(p.ctx, &linkOf(p.ctx)).contains(u"がなくなりました"_s),
        qPrintable(linkFailureReason(p.ctx, &linkOf(p.ctx))));

    p.device->openError = ENOENT;
    QCOMPARE(runMarkText(p.runNow(u"D1/12"_s).mark), u"C"_s);
    QVERIFY2(linkFailureReason(p.ctx, &linkOf(p.ctx)).contains(u"このデバイスはありません"_s),
        qPrintable(linkFailureReason(p.ctx, &linkOf(p.ctx))));

    *p.device = {};
    QCOMPARE(runMarkText(p.runNow(u"D1/12"_s).mark), u" "_s);
    QCOMPARE(linkOf(p.ctx).state(), LinkState::Connected);
    QCOMPARE(written(p.device->writes), Written { u"9:0x412"_s });
    QCOMPARE(p.device->opened, QStringList { Device }); // opened anew by the entry's check
}

// The device's node removed while idle (a transceiver pulled out): the link says so at once;
// the node back, the device is opened and checked again without a run.
void TestKernelE2E::deviceNodeGoneThenBack()
{
    Program p({});
    const QString node = p.app.writeFile(u"lirc9"_s, {});
    p.app.writeFile(u"RAVIVAR.INI"_s,
        QString::fromUtf8(readBytes(p.app.path(u"RAVIVAR.INI"_s)))
            .replace(u"IRDEVICE="_s + Device, u"IRDEVICE="_s + node)
            .split(u"\r\n"_s));
    p.run();
    QCOMPARE(linkOf(p.ctx).state(), LinkState::Connected);
    QCOMPARE(p.device->opened, QStringList { node });

    QVERIFY(QFile::remove(node));
    QTRY_COMPARE(linkOf(p.ctx).state(), LinkState::NotConnected);
    QVERIFY2(linkFailureReason(p.ctx, &linkOf(p.ctx))
                 .contains(u"赤外線デバイス "_s + node + u" がなくなりました"_s),
        qPrintable(linkFailureReason(p.ctx, &linkOf(p.ctx))));

    p.app.writeFile(u"lirc9"_s, {});
    QTRY_COMPARE(linkOf(p.ctx).state(), LinkState::Connected);
    QCOMPARE(p.device->opened, (QStringList { node, node }));
    QCOMPARE(runMarkText(p.runNow(u"D1/12"_s).mark), u" "_s);
    QCOMPARE(written(p.device->writes), Written { u"9:0x412"_s });
}

// A map value that is not a protocol:scancode maps nothing: the code is found without a
// transmission, by the editor's check and by the run, and nothing is written.
void TestKernelE2E::unreadableMapValues_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("not hexadecimal") << u"1,12=nec:0x04g2"_s;
    QTest::newRow("unknown protocol") << u"1,12=nec16:0x0412"_s;
    QTest::newRow("no scancode") << u"1,12=nec:"_s;
    QTest::newRow("more than 32 bits") << u"1,12=nec32:0x100000000"_s;
    QTest::newRow("a pattern without the code") << u"1,*=nec:0x0412"_s;
    QTest::newRow("a button of lircd") << u"1,12=recorder KEY_RECORD"_s;
}

void TestKernelE2E::unreadableMapValues()
{
    QFETCH(QString, line);
    const QString missing = u"コード 1,12 の送信先がありません"_s;
    Program p({}, { u"[LIRC]"_s, line, u"2,5=sony12:0x415"_s });
    p.run();
    EditChecker checker(p.ctx);
    checker.setMacroFile(Macros);
    QCOMPARE(checker.checkCommands(u"D2/5,D1/12"_s).errors, QStringList { missing });
    const RunOutcome outcome = p.runNow(u"D1/12"_s);
    QCOMPARE(runMarkText(outcome.mark), u"M"_s);
    QVERIFY2(outcome.comment.contains(u"["_s + missing + u"]"_s), qPrintable(outcome.comment));
    QVERIFY(p.device->writes.isEmpty());
}

// --check (the program run as a user does, no device needed) names a code without a line and
// passes over the mapped entry.
void TestKernelE2E::checkFromTheCommandLine()
{
    Program p({ entryAt(QTime(11, 0, 0), u"D3/99,D4/1"_s), entryAt(QTime(11, 0, 0), u"REC"_s) },
        Map + QStringList { u"4,1=nec:0xnope"_s });
    const CheckRun check = runCheck(p.app.dir.path(), Patience);
    QVERIFY(check.finished);
    const QString &out = check.out;
    QVERIFY2(check.exitCode != 0, qPrintable(out + check.err));
    QVERIFY2(!out.contains(u"コード 3,99 の送信先がありません"_s), qPrintable(out)); // the pattern
    QVERIFY2(out.contains(u"コード 4,1 の送信先がありません"_s), qPrintable(out));
    QVERIFY2(!out.contains(u"REC"_s), qPrintable(out));
}

QTEST_GUILESS_MAIN(TestKernelE2E)
#include "tst_kernel_e2e.moc"
