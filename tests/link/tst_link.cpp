/*
 * Qt Test suite that drives the program's serial link against a simulated unit and checks what
 * reaches the line, how checks retry and time out, how waits nest, how a lost or returning device
 * is noticed, and what the dialog says when a port cannot open. Each slot builds its own TestApp
 * or Rig, so no state is shared between tests. Rig opens COM1 in its constructor, so tests that
 * need an unopened port pass false or use a bare TestApp. Timing checks use the real clock and
 * allow 5 ms of slack below each expected duration.
 */
#include "core/caption.h"
#include "core/context.h"
#include "link/link.h"
#include "link/serialdevices.h"
#include "settings/settings.h"
#include "support/linksupport.h"
#include "support/serialrig.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <ctime>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

using namespace ravivar;

using namespace Qt::StringLiterals;

namespace {

// The three suffixes linkStateText is expected to return; each begins with an ideographic space
// (U+3000), and the caption tests expect it appended straight after the title.
const QString Connected = u"\u3000<接続中>"_s;
const QString NotConnected = u"\u3000<未接続>"_s;
const QString Forced = u"\u3000<強制送信>"_s;

// The rig with the program's title; opened unless told otherwise.
struct Rig : SerialRig
{
    // QVERIFY2 returns from this constructor, not from the test, so a failed start marks the test
    // failed while the test body still runs on a half-built rig.
    explicit Rig(bool open = true)
    {
        QVERIFY2(started(), qPrintable(sim.errorString()));
        writeSettings();
        // The caption tests compare against this exact title.
        ctx.setAppTitle(u"PalvexTimer 1.32"_s);
        // The rig's unit is reached as COM1, the port opened below.
        setComPort(ctx, 1);
        linkOf(ctx);
        // On failure, every dialog text is joined with '|' so the reason the open failed shows in
        // the test log.
        if (open)
            QVERIFY2(SerialRig::open(), qPrintable(app.dialogs().texts().join(u'|')));
    }

    // Counts received texts equal to "/c\r", which is one per check attempt; the wake-up "\r"
    // before a check is not counted.
    int checksSent() const { return sim.texts().count("/c\r"); }
};

// The caption of a window not minimised: the title and the link's state.
QString shownCaption(Context &ctx)
{
    // false: the window is taken as not minimised, so the caption is the title followed by the
    // link's state text.
    return captionText(ctx.appTitle(), linkOf(ctx).state(), false, QString());
}

// Returns the wall-clock milliseconds f took; used for the lower bounds on waits and checks.
qint64 timed(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.elapsed();
}

} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows for the slot of the same
// name.
class TestLink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void serialDevicesPresent_data();
    void serialDevicesPresent();
    void bytesOnTheLine_data();
    void bytesOnTheLine();
    void heldByteLeavesAtItsMoment_data();
    void heldByteLeavesAtItsMoment();
    void closedPort();
    void lineBreakRules_data();
    void lineBreakRules();
    void rxBufferStaysBounded();
    void checkAnswers_data();
    void checkAnswers();
    void piecesAnswerFoundAtOnce();
    void forcedSendStatus_data();
    void forcedSendStatus();
    void waitHandlesEventsOnceForZero_data();
    void waitHandlesEventsOnceForZero();
    void nestedWaitKeepsOuterDeadline_data();
    void nestedWaitKeepsOuterDeadline();
    void checkInsideSendTime();
    void checkInsideCheck();
    void pulledUnitComesBack();
    void lossSeenAtOnce_data();
    void lossSeenAtOnce();
    void sendWithoutCp932_data();
    void sendWithoutCp932();
    void portThatCannotOpen_data();
    void portThatCannotOpen();
    void portInUse();
    void portWithoutPermission();
    void portGroupNotYetInThisLogin();
    void openAnotherPort();
    void portDevicePath_data();
    void portDevicePath();
    void commandLineUnit();
};

void TestLink::bytesOnTheLine_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("send") << u"send"_s << QByteArray("/t2,5\r");
    QTest::newRow("wake-up") << u"wakeup"_s << QByteArray("\r");
    // A check sends the wake-up "\r" first and then "/c\r", so the line carries both in that
    // order.
    QTest::newRow("check: wake-up, then /c") << u"check"_s << QByteArray("\r/c\r");
}

void TestLink::bytesOnTheLine()
{
    QFETCH(QString, action);
    QFETCH(QByteArray, bytes);
    Rig rig;
    // closedPort pairs 20 ticks with at least 195 ms, so 5 ticks keeps the wake-up before a check
    // near 50 ms.
    rig.ctx.settingsOwner().change([&](Settings &s) { s.wakeupTicks = 5; });
    if (action == u"send"_s)
        QCOMPARE(linkOf(rig.ctx).send(u"/t2,5\r"_s), SendResult::Ok);
    else if (action == u"wakeup"_s)
        linkOf(rig.ctx).wakeUp();
    else
        QVERIFY(linkOf(rig.ctx).check());
    // The simulator receives bytes asynchronously, so the comparison is polled until it holds or
    // QTRY_COMPARE's default timeout ends.
    QTRY_COMPARE(rig.sim.bytes(), bytes);
}

void TestLink::heldByteLeavesAtItsMoment_data()
{
    QTest::addColumn<qint64>("holdUs"); // how far ahead the next byte is held
    QTest::addColumn<bool>("held"); // whether it waits for that moment
    QTest::newRow("2 ms ahead: at the moment") << qint64(2000) << true;
    QTest::newRow("a moment past: at once") << qint64(-5000) << false;
    // A moment a full second ahead is read as a clock set back, and send must not wait it out:
    // under 500 ms.
    QTest::newRow("a second ahead (a clock set back): a few ms at most")
        << qint64(1000000) << false;
}

void TestLink::heldByteLeavesAtItsMoment()
{
    QFETCH(qint64, holdUs);
    QFETCH(bool, held);
    Rig rig;
    // Wall-clock microseconds from CLOCK_REALTIME, the clock the hold moment is given in; e.g. 10
    // s and 2,500,000 ns give 10,002,500 us.
    const auto nowUs = [] {
        timespec t {};
        ::clock_gettime(CLOCK_REALTIME, &t);
        return qint64(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
    };
    const qint64 startUs = nowUs();
    const qint64 momentUs = startUs + holdUs;
    // The hold is set before send, so the first byte of that send is the one held.
    linkOf(rig.ctx).holdNextByteUntil(momentUs);
    // The test relies on send returning only after the held byte has gone, so the time taken just
    // after send marks when it left.
    QCOMPARE(linkOf(rig.ctx).send(u"/t2,5\r"_s), SendResult::Ok);
    const qint64 sentUs = nowUs();
    if (held)
        QVERIFY2(sentUs >= momentUs, qPrintable(u"%1 us early"_s.arg(momentUs - sentUs)));
    else
        QVERIFY2(sentUs - startUs < 500000, qPrintable(u"held %1 us"_s.arg(sentUs - startUs)));
    // Held or not, the whole text must reach the unit.
    QTRY_COMPARE(rig.sim.bytes(), QByteArray("/t2,5\r"));
}

void TestLink::closedPort()
{
    // A bare TestApp: no port is ever opened in this test.
    TestApp app;
    Context &ctx = *app.ctx;
    linkOf(ctx);
    ctx.settingsOwner().change([&](Settings &s) { s.wakeupTicks = 20; });
    // A send on a port that is not open fails at once.
    QCOMPARE(linkOf(ctx).send(u"/t1,1\r"_s), SendResult::Failed);

    // The wake-up still takes its full time; the five attempts fail at once, without their waits.
    const qint64 wake = timed([&] { linkOf(ctx).wakeUp(); });
    // 20 ticks must take at least 195 ms, 200 ms less the 5 ms slack.
    QVERIFY2(wake >= 195, qPrintable(QString::number(wake)));
    bool answered = true;
    const qint64 check = timed([&] { answered = linkOf(ctx).check(); });
    QVERIFY(!answered);
    // At least the wake-up's 195 ms, but under 200 + 5 × 300 = 1700 ms, which five waited attempts
    // would need.
    QVERIFY2(check >= 195 && check < 200 + 5 * 300, qPrintable(QString::number(check)));
    QCOMPARE(linkStateText(linkOf(ctx).state()), NotConnected);
    // A closed port fails quietly: no dialog is shown.
    QVERIFY(app.dialogs().shown.isEmpty());
}

void TestLink::lineBreakRules_data()
{
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<QStringList>("after"); // RxBuffer after each piece

    // "Ok" is kept; each lone "\r" or "\n" that follows as its own piece empties the buffer.
    QTest::newRow("answer in three pieces")
        << QByteArrayList { "Ok", "\r", "\n" } << QStringList { u"Ok"_s, QString(), QString() };
    QTest::newRow("answer in one piece stays whole")
        << QByteArrayList { "Ok\r\n" } << QStringList { u"Ok\r\n"_s };
    QTest::newRow("pieces are appended")
        << QByteArrayList { "O", "k", "\r\n?" } << QStringList { u"O"_s, u"Ok"_s, u"Ok\r\n?"_s };
    // A piece that is only "\r\n" empties the buffer even after an earlier line such as "ERR\r\n".
    QTest::newRow("a lone line break empties the buffer") << QByteArrayList { "ERR\r\n", "\r\n",
        "Ok" } << QStringList { u"ERR\r\n"_s, QString(), u"Ok"_s };
}

void TestLink::lineBreakRules()
{
    QFETCH(QByteArrayList, pieces);
    QFETCH(QStringList, after);
    Rig rig;
    // Counting readyRead lets the loop wait until each piece has been read before looking at the
    // buffer.
    QSignalSpy notified(&linkOf(rig.ctx).port(), &QSerialPort::readyRead);
    for (int i = 0; i < pieces.size(); ++i) {
        QVERIFY(rig.sim.write(pieces[i]));
        // One notification per piece; i + 1 of them means piece i has arrived.
        QTRY_COMPARE_WITH_TIMEOUT(notified.count(), i + 1, 10000);
        QCOMPARE(linkOf(rig.ctx).rxBuffer(), after[i]);
    }
}

void TestLink::rxBufferStaysBounded()
{
    Rig rig;
    QSignalSpy notified(&linkOf(rig.ctx).port(), &QSerialPort::readyRead);
    // "HEAD" is written first so the test can tell which end of the buffer survives.
    QVERIFY(rig.sim.write("HEAD"));
    QTRY_COMPARE_WITH_TIMEOUT(notified.count(), 1, 10000);
    const QByteArray chatter(500, 'x');
    // Writes 2 × RxBufferLimit / 500 + 2 pieces of 500 bytes, more than twice the limit; e.g. a
    // limit of 1000 gives 6 pieces, 3000 bytes.
    for (int i = 0; i < 2 * RxBufferLimit / chatter.size() + 2; ++i) {
        QVERIFY(rig.sim.write(chatter));
        // Waits until the buffer holds 4 + 500 per piece so far, capped at the limit, and nothing
        // is left unread on the port, so each piece is taken in before the next goes out.
        QTRY_VERIFY_WITH_TIMEOUT(
            linkOf(rig.ctx).rxBuffer().size() >= qMin(RxBufferLimit, 4 + (i + 1) * 500)
                && !linkOf(rig.ctx).port().bytesAvailable(),
            10000);
    }
    // However much arrives, the buffer ends at exactly the limit.
    QCOMPARE(linkOf(rig.ctx).rxBuffer().size(), RxBufferLimit);
    // The oldest text is kept, so the bytes past the limit are the ones dropped.
    QVERIFY(linkOf(rig.ctx).rxBuffer().startsWith(u"HEADxxx"_s));
}

void TestLink::checkAnswers_data()
{
    QTest::addColumn<SerialRig::Answers>("unit");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<int>("checks"); // "/c" texts on the line
    QTest::addColumn<int>("atLeast"); // ms the check must have taken, at least

    using A = SerialRig::Answers;
    QTest::newRow("answers at once") << A::AtOnce << true << 1 << 0;
    // Arrives after the first 300 ms wait: still in RxBuffer for the second attempt.
    QTest::newRow("late Ok found by the second attempt") << A::Late << true << 2 << 400;
    // Two 300 ms waits pass before the third attempt, hence at least 600 ms.
    QTest::newRow("answered on the third attempt") << A::OnTheThirdCheck << true << 3 << 600;
    // Only the first four characters count, and RxBuffer is not emptied between attempts.
    QTest::newRow("stray line hides every Ok") << A::AfterAStrayLine << false << 5 << 1500;
    QTest::newRow("lone line break before Ok does not hide it")
        << A::AfterALineBreak << true << 1 << 0;
    // Five attempts with a 300 ms wait each: 5 × 300 = 1500 ms at least.
    QTest::newRow("silent unit") << A::Never << false << 5 << 1500;
}

void TestLink::checkAnswers()
{
    QFETCH(SerialRig::Answers, unit);
    QFETCH(bool, answered);
    QFETCH(int, checks);
    QFETCH(int, atLeast);
    Rig rig;
    rig.answers(unit);

    // Starts as the opposite of the expected result, so a check that never assigned it fails the
    // comparison.
    bool result = !answered;
    const qint64 ms = timed([&] { result = linkOf(rig.ctx).check(); });
    QCOMPARE(result, answered);
    QCOMPARE(rig.checksSent(), checks);
    QVERIFY2(ms >= atLeast - 5, qPrintable(QString::number(ms)));
    // The state follows the check's outcome.
    QCOMPARE(linkStateText(linkOf(rig.ctx).state()), answered ? Connected : NotConnected);
    // The caption is the title with the state text appended.
    QCOMPARE(shownCaption(rig.ctx), u"PalvexTimer 1.32"_s + linkStateText(linkOf(rig.ctx).state()));
}

void TestLink::piecesAnswerFoundAtOnce()
{
    Rig rig;
    // The simulator sends its answer split into pieces.
    rig.sim.setPieces(true, 50);
    QVERIFY(linkOf(rig.ctx).check());
    // The check ends on "Ok" without waiting out its 300 ms; the line break that follows alone
    // then empties the buffer.
    QCOMPARE(linkOf(rig.ctx).rxBuffer(), u"Ok"_s);
    // Waits until the simulator has sent all of its answer, including the line break after "Ok".
    QTRY_COMPARE_WITH_TIMEOUT(rig.sim.checksAnswered(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(linkOf(rig.ctx).rxBuffer(), QString(), 10000);
    // The early "Ok" ended the check after its first attempt: one "/c" only.
    QCOMPARE(rig.checksSent(), 1);
}

void TestLink::forcedSendStatus_data()
{
    QTest::addColumn<bool>("unitPresent");
    QTest::addColumn<bool>("forceTx");
    QTest::addColumn<QString>("status");

    // Without a unit, forced sending shows its own state; a unit that answers shows Connected even
    // with forced sending on.
    QTest::newRow("no unit, forced send") << false << true << Forced;
    QTest::newRow("no unit") << false << false << NotConnected;
    QTest::newRow("unit answers, forced send") << true << true << Connected;
}

void TestLink::forcedSendStatus()
{
    QFETCH(bool, unitPresent);
    QFETCH(bool, forceTx);
    QFETCH(QString, status);
    // The port is opened only when a unit is present.
    Rig rig(unitPresent);
    linkOf(rig.ctx).setForcedSending(forceTx);
    // The spy starts before the check so the caption change the check causes is recorded.
    QSignalSpy changes(&rig.ctx, &Context::formChanged);

    QCOMPARE(linkOf(rig.ctx).check(), unitPresent);
    QCOMPARE(linkStateText(linkOf(rig.ctx).state()), status);
    QCOMPARE(shownCaption(rig.ctx), u"PalvexTimer 1.32"_s + status);
    // The check must emit formChanged for FormPart::Caption so the window's title is redrawn.
    QVERIFY(changes.contains(QVariantList { QVariant::fromValue(FormPart::Caption) }));
}

void TestLink::waitHandlesEventsOnceForZero_data()
{
    QTest::addColumn<int>("ms");
    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -20;
}

void TestLink::waitHandlesEventsOnceForZero()
{
    QFETCH(int, ms);
    TestApp app;
    bool ran = false;
    // A queued call runs only when events are processed, so ran being true proves that a wait of
    // zero or less still processes events once.
    QMetaObject::invokeMethod(
        app.ctx.get(), [&] { ran = true; }, Qt::QueuedConnection);
    linkOf(*app.ctx).wait(ms);
    QVERIFY(ran);
}

void TestLink::nestedWaitKeepsOuterDeadline_data()
{
    QTest::addColumn<int>("outer");
    QTest::addColumn<int>("innerStart");
    QTest::addColumn<int>("inner");

    // In the second row the inner wait starts at 100 ms and ends at 500 ms, past the outer 200 ms.
    QTest::newRow("short wait inside a long one") << 600 << 100 << 100;
    QTest::newRow("inner wait outlasts the outer") << 200 << 100 << 400;
}

void TestLink::nestedWaitKeepsOuterDeadline()
{
    QFETCH(int, outer);
    QFETCH(int, innerStart);
    QFETCH(int, inner);
    TestApp app;
    qint64 innerMs = -1;
    // The timer fires during the outer wait's event processing, so the inner wait runs nested
    // inside it.
    QTimer::singleShot(
        innerStart, app.ctx.get(), [&] { innerMs = timed([&] { linkOf(*app.ctx).wait(inner); }); });
    const qint64 outerMs = timed([&] { linkOf(*app.ctx).wait(outer); });

    // The inner wait takes its full time.
    QVERIFY2(innerMs >= inner - 5, qPrintable(QString::number(innerMs)));
    // The outer wait takes at least its own time.
    QVERIFY2(outerMs >= outer - 5, qPrintable(QString::number(outerMs)));
    // The outer wait cannot return before the nested one: e.g. 100 + 400 = 500 ms, though outer
    // asked for only 200.
    QVERIFY2(outerMs >= innerStart + inner - 5, qPrintable(QString::number(outerMs)));
}

void TestLink::checkInsideSendTime()
{
    // A check answered before its 300 ms (a manual run during a send) leaves the send time whole.
    Rig rig;
    bool answered = false;
    // The check runs 100 ms into the 800 ms wait.
    QTimer::singleShot(100, &rig.ctx, [&] { answered = linkOf(rig.ctx).check(); });
    const qint64 ms = timed([&] { linkOf(rig.ctx).wait(800); });
    QVERIFY(answered);
    // 795 ms: the full 800 ms less the 5 ms slack.
    QVERIFY2(ms >= 795, qPrintable(QString::number(ms)));
}

void TestLink::checkInsideCheck()
{
    // A manual run during the idle check: the second check runs inside the first one's wait.
    Rig rig;
    // The simulator ignores the first check, so the outer check keeps waiting while the inner one
    // runs.
    rig.sim.setIgnoreChecks(1);
    bool inner = false;
    // The inner check starts 100 ms into the outer check's wait and is answered.
    QTimer::singleShot(100, &rig.ctx, [&] { inner = linkOf(rig.ctx).check(); });
    QVERIFY(linkOf(rig.ctx).check());
    QVERIFY(inner);
    // Two "/c" in all: after the inner check's answer, the outer check needs no second attempt.
    QCOMPARE(rig.checksSent(), 2);
    QCOMPARE(linkStateText(linkOf(rig.ctx).state()), Connected);
}

void TestLink::pulledUnitComesBack()
{
    Rig rig;
    QVERIFY(linkOf(rig.ctx).check());

    // The simulator's device goes away while the link still has it open.
    rig.sim.unplug();
    // The write into a vanished device fails.
    QCOMPARE(linkOf(rig.ctx).send(u"/t1,1\r"_s), SendResult::Failed);
    // The failed write leads the link to mark its port closed, which is polled for.
    QTRY_VERIFY_WITH_TIMEOUT(!linkOf(rig.ctx).portOpen(), 10000);
    // The QSerialPort itself ends up closed too.
    QTRY_VERIFY_WITH_TIMEOUT(!linkOf(rig.ctx).port().isOpen(), 10000);
    // A send after the loss still fails, now on a closed port.
    QCOMPARE(linkOf(rig.ctx).send(u"/t1,1\r"_s), SendResult::Failed);

    // Still gone: the check tries the port again without a word and fails.
    QVERIFY(!linkOf(rig.ctx).check());
    QCOMPARE(linkStateText(linkOf(rig.ctx).state()), NotConnected);
    QVERIFY(!linkOf(rig.ctx).portOpen());

    // The device comes back.
    QVERIFY(rig.sim.plugIn());
    // Clears what the simulator received so far, so only texts sent after the return are seen
    // below.
    rig.sim.clearReceived();
    QVERIFY(linkOf(rig.ctx).check());
    QVERIFY(linkOf(rig.ctx).portOpen());
    QCOMPARE(linkStateText(linkOf(rig.ctx).state()), Connected);
    QCOMPARE(linkOf(rig.ctx).send(u"/t3,7\r"_s), SendResult::Ok);
    QTRY_VERIFY_WITH_TIMEOUT(rig.sim.texts().contains("/t3,7\r"), 10000);
    // Losing and regaining the unit shows no dialog.
    QVERIFY(rig.app.dialogs().shown.isEmpty());
}

void TestLink::lossSeenAtOnce_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("unit pulled: hang-up and node gone") << u"hang-up"_s;
    QTest::newRow("device node gone, port still open") << u"node"_s;
    // As /dev/serial/by-id goes with the last adapter and comes back with the next.
    QTest::newRow("by-id folder gone and made anew") << u"folder"_s;
}

void TestLink::lossSeenAtOnce()
{
    // No check, no send: the hang-up or the node's going is enough, and so is its return.
    QFETCH(QString, how);
    Rig rig;
    // One tick keeps the wake-up before the automatic check after the device's return short.
    rig.ctx.settingsOwner().change([&](Settings &s) { s.wakeupTicks = 1; });
    const QString byId = rig.app.path(u"serial/by-id"_s);
    // In the folder case the port is reached through a link inside the by-id folder; otherwise
    // through the simulator's own link.
    const QString node = how == u"folder"_s ? byId + u"/unit"_s : rig.sim.linkPath();
    if (how == u"folder"_s) {
        QVERIFY(QDir().mkpath(byId));
        QVERIFY(QFile::link(rig.sim.devicePath(), node));
        // Index 1 must exist before it is overwritten below.
        QVERIFY(rig.ctx.settings().portDevices.size() > 1);
        // COM1's device is pointed at the link in the by-id folder, then the port is opened again
        // through it.
        rig.ctx.settingsOwner().change([&](Settings &s) { s.portDevices[1] = node; });
        showTold(rig.ctx, linkOf(rig.ctx).open(1));
        QCOMPARE(linkOf(rig.ctx).openPath(), node);
    }
    QVERIFY(linkOf(rig.ctx).check());
    rig.sim.clearReceived();
    // The spy starts after the first check, so it records only the loss and the return.
    QSignalSpy checked(&linkOf(rig.ctx), &Link::checked);
    if (how == u"hang-up"_s)
        rig.sim.unplug();
    else if (how == u"node"_s)
        QVERIFY(QFile::remove(node));
    else
        QVERIFY(QDir(byId).removeRecursively());
    // Within 5 s, one checked signal arrives with no check or send made.
    QTRY_COMPARE_WITH_TIMEOUT(checked.size(), 1, 5000);
    QCOMPARE(checked.at(0).at(0).toBool(), false);
    QVERIFY(!linkOf(rig.ctx).portOpen());
    QVERIFY(!linkOf(rig.ctx).answered());
    QVERIFY(!linkOf(rig.ctx).port().isOpen());
    QCOMPARE(shownCaption(rig.ctx), u"PalvexTimer 1.32"_s + NotConnected);
    // The loss was noticed without any "/c" on the line.
    QCOMPARE(rig.sim.texts().count("/c\r"), 0);

    if (how == u"hang-up"_s) {
        QVERIFY2(rig.sim.plugIn(), qPrintable(rig.sim.errorString()));
    } else {
        if (how == u"folder"_s)
            QVERIFY(QDir().mkpath(byId));
        QVERIFY(QFile::link(rig.sim.devicePath(), node));
    }
    // On the device's return the link opens and checks again by itself, reporting true.
    QTRY_COMPARE_WITH_TIMEOUT(checked.size(), 2, 10000);
    QCOMPARE(checked.at(1).at(0).toBool(), true);
    QVERIFY(linkOf(rig.ctx).portOpen());
    QVERIFY(linkOf(rig.ctx).answered());
    QCOMPARE(shownCaption(rig.ctx), u"PalvexTimer 1.32"_s + Connected);
    QCOMPARE(linkOf(rig.ctx).send(u"/t2,4\r"_s), SendResult::Ok);
    QTRY_VERIFY_WITH_TIMEOUT(rig.sim.texts().contains("/t2,4\r"), 10000);
    // Half a second more: no further checked signals arrive.
    QTest::qWait(500);
    QCOMPARE(checked.size(), 2); // one change, one word each
    QVERIFY(rig.app.dialogs().shown.isEmpty());
}

void TestLink::sendWithoutCp932_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("plain ASCII goes as it is") << u"/t1,5\r"_s << u"OK"_s << QByteArray("/t1,5\r");
    // A text that is not plain ASCII gives NG and puts nothing on the line.
    QTest::newRow("nothing of a Japanese text") << u"/tあ,5\r"_s << u"NG"_s << QByteArray();
    // The empty text counts as OK yet sends no bytes.
    QTest::newRow("the empty text") << QString() << u"OK"_s << QByteArray();
}

void TestLink::sendWithoutCp932()
{
    QFETCH(QString, text);
    QFETCH(QString, answer);
    QFETCH(QByteArray, sent);
    Rig rig;
    linkOf(rig.ctx).setCp932(false); // as on a system whose converter lacks CP932
    QCOMPARE(sendResultText(linkOf(rig.ctx).send(text)), answer);
    // A final "\r" marks the end: once it has arrived, all earlier bytes have, and sent + '\r'
    // proves nothing else went out.
    QCOMPARE(linkOf(rig.ctx).send(u"\r"_s), SendResult::Ok);
    QTRY_VERIFY_WITH_TIMEOUT(rig.sim.bytes().endsWith('\r'), 10000);
    QCOMPARE(rig.sim.bytes(), sent + '\r');
}

void TestLink::portThatCannotOpen_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("device"); // relative names are made under the test folder
    QTest::addColumn<QString>("reason"); // after the device on the second line
    QTest::addColumn<QString>("hint"); // the third line, %1 the settings file; empty: none

    const QString noDevice = u"このデバイスはありません"_s;
    const QString portsHint
        = u"（USB 変換器は、設定ファイル %1 の [PORTS] に COM3=/dev/ttyUSB0 のように書きます）"_s;
    // missing-tty is never created under the test folder.
    QTest::newRow("no such device") << 3 << u"missing-tty"_s << noDevice << portsHint;
    // A pulled adapter leaves its /dev/serial/by-id link behind, pointing nowhere.
    QTest::newRow("link to a pulled adapter") << 3 << u"by-id-link"_s << noDevice << portsHint;
    // Not a serial device at all: the system's own reason, no hint.
    QTest::newRow("a plain file") << 8 << u"plain.txt"_s << QString() << QString();
}

void TestLink::portThatCannotOpen()
{
    QFETCH(int, number);
    QFETCH(QString, device);
    QFETCH(QString, reason);
    QFETCH(QString, hint);
    TestApp app;
    Context &ctx = *app.ctx;
    app.writeFile(u"plain.txt"_s, { u"not a port"_s });
    // gone-ttyUSB0 is never created, so by-id-link dangles.
    QVERIFY(QFile::link(app.path(u"gone-ttyUSB0"_s), app.path(u"by-id-link"_s)));
    const QString devicePath = app.path(device);
    // The settings file maps COMn to the device under test.
    app.writeFile(
        u"RAVIVAR.INI"_s, { u"[PORTS]"_s, u"COM"_s + QString::number(number) + u'=' + devicePath });
    ravivar::loadPorts(*app.ctx);
    linkOf(ctx);
    setComPort(ctx, number);

    // showTold shows what open reports, which is what lands in app.dialogs().
    showTold(ctx, linkOf(ctx).open(ctx.settings().comPort));
    QVERIFY(!linkOf(ctx).portOpen());
    QCOMPARE(linkOf(ctx).portNumber(), number);
    QCOMPARE(app.dialogs().shown.size(), 1);
    const QStringList lines = app.dialogs().shown[0].text.split(u'\n');
    // First line: the port's name followed by the message that it cannot be opened.
    QCOMPARE(lines[0], u"COM"_s + QString::number(number) + u"ポートが開けません"_s);
    // Second line: the device path, ": ", then the reason.
    QVERIFY2(lines.value(1).startsWith(devicePath + u": "_s), qPrintable(lines.value(1)));
    if (!reason.isEmpty())
        QCOMPARE(lines.value(1), devicePath + u": "_s + reason);
    // A missing device also names the way to try without the unit, in one line.
    QCOMPARE(lines.size(), hint.isEmpty() ? 2 : 4);
    if (!hint.isEmpty())
        QCOMPARE(lines.value(3),
            u"送信機なしで試すには: ravivar-unitsim を起動し、表示されたデバイスを [PORTS] に書きます"_s);
    if (!hint.isEmpty())
        QCOMPARE(lines.value(2), hint.arg(ctx.iniPath()));
    // The dialog's title is the program's name.
    QCOMPARE(app.dialogs().shown[0].title, u"RAVivar"_s);
    // A send on the port that failed to open fails.
    QCOMPARE(linkOf(ctx).send(u"/c\r"_s), SendResult::Failed);

    // Each attempt is reported once; a failed open is not retried by the check.
    showTold(ctx, linkOf(ctx).open(ctx.settings().comPort));
    QCOMPARE(app.dialogs().shown.size(), 2);
    // The check neither reopens the port nor adds a dialog: the count stays 2.
    QVERIFY(!linkOf(ctx).check());
    QCOMPARE(app.dialogs().shown.size(), 2);
}

// A port held by another program (here: another context of this process, through the serial
// layer's lock file) is in use, not forbidden: the message names the holder and no group.
void TestLink::portInUse()
{
    // The first rig holds the simulator's link open as COM1; the other context maps COM2 to the
    // same link.
    Rig first;
    TestApp other;
    Context &ctx = *other.ctx;
    other.writeFile(u"RAVIVAR.INI"_s, { u"[PORTS]"_s, u"COM2="_s + first.sim.linkPath() });
    ravivar::loadPorts(*other.ctx);
    linkOf(ctx);
    setComPort(ctx, 2);
    showTold(ctx, linkOf(ctx).open(ctx.settings().comPort));
    QVERIFY(!linkOf(ctx).portOpen());
    QCOMPARE(other.dialogs().shown.size(), 1);
    const QStringList lines = other.dialogs().shown[0].text.split(u'\n');
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], u"COM2ポートが開けません"_s);
    // The holder is this same process, so its process id is the one expected in the message.
    const QString pid = QString::number(QCoreApplication::applicationPid());
    QVERIFY2(lines[1].startsWith(first.sim.linkPath() + u": ほかのプログラムが使用中です（"_s),
        qPrintable(lines[1]));
    QVERIFY2(lines[1].endsWith(u"、プロセス番号 "_s + pid + u"）"_s), qPrintable(lines[1]));
    QCOMPARE(lines[2], u"（そのプログラムを終えてから、もう一度起動してください）"_s);
    // Being in use names no group, unlike a permission failure.
    QVERIFY(!other.dialogs().shown[0].text.contains(u"dialout"_s));

    // Once the holder lets go, the same port opens.
    linkOf(first.ctx).close();
    showTold(ctx, linkOf(ctx).open(ctx.settings().comPort));
    QVERIFY(linkOf(ctx).portOpen());
    // The successful open adds no dialog.
    QCOMPARE(other.dialogs().shown.size(), 1);
}

// A device the user may not open: the dialout group, and that it counts from the next login.
void TestLink::portWithoutPermission()
{
    TestApp app;
    Context &ctx = *app.ctx;
    // A device that only its owner may use, in a folder that everyone may look into.
    const QString device = app.path(u"ttyS9"_s);
    app.writeFile(u"ttyS9"_s, { u"not a port"_s });
    // Only the owner may read and write the device file.
    QFile::setPermissions(device, QFile::ReadOwner | QFile::WriteOwner);
    const QFile::Permissions everyone = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    // Everyone may list and enter the folder, so another user reaches the device but may not open
    // it.
    QFile::setPermissions(app.dir.path(),
        everyone | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    const QString ini = app.writeFile(u"RAVIVAR.INI"_s, { u"[PORTS]"_s, u"COM1="_s + device });
    ravivar::loadPorts(*app.ctx);
    // The settings file is made readable by everyone.
    QFile::setPermissions(ini, everyone | QFile::WriteOwner);
    linkOf(ctx);
    setComPort(ctx, 1);
    // Root opens everything: the open is made as an ordinary user then.
    const bool asRoot = geteuid() == 0;
    if (asRoot && seteuid(65534) != 0)
        QSKIP("cannot take the identity of an ordinary user");
    showTold(ctx, linkOf(ctx).open(ctx.settings().comPort));
    // Root's identity is taken back straight after the open, before any check can return from the
    // test.
    if (asRoot)
        QVERIFY(seteuid(0) == 0);
    QVERIFY(!linkOf(ctx).portOpen());
    QCOMPARE(app.dialogs().shown.size(), 1);
    const QStringList lines = app.dialogs().shown[0].text.split(u'\n');
    // Four lines: the port, the reason, the advice and the command.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[1], device + u": このポートを使う権限がありません"_s);
    QCOMPARE(lines[2], u"（次のコマンドで dialout グループに入り、ログインし直してください）"_s);
    // The user the program runs as; the test runs its open as nobody.
    QVERIFY2(lines[3].startsWith(u"sudo adduser "_s) && lines[3].endsWith(u" dialout"_s),
        qPrintable(lines[3]));
}

// The user is in the device's group by the group database, but this login does not have it yet
// (just added): joining it again would not help, logging in again does.
void TestLink::portGroupNotYetInThisLogin()
{
    if (geteuid() != 0)
        QSKIP("the device's group and the open as another user need root");
    const passwd *nobody = ::getpwnam("nobody");
    // Needs a user nobody whose primary group is not root's group 0.
    if (!nobody || nobody->pw_gid == 0)
        QSKIP("no user nobody with a group of its own");
    TestApp app;
    Context &ctx = *app.ctx;
    const QString device = app.path(u"ttyS9"_s);
    app.writeFile(u"ttyS9"_s, { u"not a port"_s });
    // The device's group is nobody's own (its primary group), which this process, root's,
    // does not have.
    QVERIFY(::chown(QFile::encodeName(device).constData(), 0, nobody->pw_gid) == 0);
    QFile::setPermissions(
        device, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
    const QFile::Permissions everyone = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    QFile::setPermissions(app.dir.path(),
        everyone | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    const QString ini = app.writeFile(u"RAVIVAR.INI"_s, { u"[PORTS]"_s, u"COM1="_s + device });
    QFile::setPermissions(ini, everyone | QFile::WriteOwner);
    ravivar::loadPorts(ctx);
    linkOf(ctx);
    setComPort(ctx, 1);
    // seteuid changes only the user id, so the effective group stays root's, which is not the
    // device's group.
    const gid_t egid = getegid();
    if (seteuid(nobody->pw_uid) != 0)
        QSKIP("cannot take the identity of an ordinary user");
    showTold(ctx, linkOf(ctx).open(ctx.settings().comPort));
    // Root's identity is taken back straight after the open.
    QVERIFY(seteuid(0) == 0);
    // The effective group was the same throughout.
    QCOMPARE(getegid(), egid);
    QVERIFY(!linkOf(ctx).portOpen());
    QCOMPARE(app.dialogs().shown.size(), 1);
    const QString text = app.dialogs().shown[0].text;
    // The group's name as the group database gives it.
    const QString group = QString::fromLocal8Bit(::getgrgid(nobody->pw_gid)->gr_name);
    QVERIFY2(text.contains(u"nobody はすでに "_s + group + u" グループに入っています"_s),
        qPrintable(text));
    QVERIFY2(text.contains(u"ログインし直す"_s), qPrintable(text));
    // No adduser command: joining the group again would not help.
    QVERIFY2(!text.contains(u"adduser"_s), qPrintable(text));
}

void TestLink::openAnotherPort()
{
    Rig rig;
    UnitSim second;
    // A second simulator, linked under the test folder as com2.
    QVERIFY(second.start(rig.app.path(u"com2"_s)));
    rig.app.writeFile(
        u"RAVIVAR.INI"_s, rig.ports() + QStringList { u"COM2="_s + second.linkPath() });
    ravivar::loadPorts(*rig.app.ctx);
    setComPort(rig.ctx, 2);
    // Opening port 2 moves the link off the rig's COM1.
    showTold(rig.ctx, linkOf(rig.ctx).open(rig.ctx.settings().comPort));
    QVERIFY(linkOf(rig.ctx).portOpen());
    QCOMPARE(linkOf(rig.ctx).portNumber(), 2);
    QVERIFY(linkOf(rig.ctx).check());
    QCOMPARE(second.texts().count("/c\r"), 1);
    // The check reaches only the second unit: none on the first.
    QCOMPARE(rig.checksSent(), 0);
}

void TestLink::portDevicePath_data()
{
    QTest::addColumn<QStringList>("ini");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("path");

    // COM2 names a by-id path, com3 has a lower-case key and blanks round the '=', COM4 has an
    // empty value.
    const QStringList ports { u"[PORTS]"_s, u"COM2=/dev/serial/by-id/usb-FTDI_unit-if00-port0"_s,
        u"com3 = /dev/ttyUSB0"_s, u"COM4="_s };
    // Without a settings file COM1 maps to /dev/ttyS0: COMn falls back to ttyS(n-1).
    QTest::newRow("no settings file") << QStringList() << 1 << u"/dev/ttyS0"_s;
    // A port without a key follows the same rule: COM8 gives /dev/ttyS7.
    QTest::newRow("no key: the n-th serial port") << ports << 8 << u"/dev/ttyS7"_s;
    QTest::newRow("stable by-id name")
        << ports << 2 << u"/dev/serial/by-id/usb-FTDI_unit-if00-port0"_s;
    QTest::newRow("key in lower case, blanks round it") << ports << 3 << u"/dev/ttyUSB0"_s;
    // An empty value counts as no key: COM4 gives /dev/ttyS3.
    QTest::newRow("empty value") << ports << 4 << u"/dev/ttyS3"_s;
}

void TestLink::portDevicePath()
{
    QFETCH(QStringList, ini);
    QFETCH(int, number);
    QFETCH(QString, path);
    TestApp app;
    if (!ini.isEmpty())
        app.writeFile(u"RAVIVAR.INI"_s, ini);
    ravivar::loadPorts(*app.ctx);
    QCOMPARE(ravivar::portDevicePath(*app.ctx, number), path);
}

void TestLink::commandLineUnit()
{
    // The command a user runs to try the program without hardware.
    TestApp app;
    Context &ctx = *app.ctx;
    const QString link = app.path(u"unit"_s);
    QProcess unit;
    // RAVIVAR_BIN_DIR is defined at build time, the folder holding the built programs.
    unit.setProgram(QStringLiteral(RAVIVAR_BIN_DIR "/ravivar-unitsim"));
    unit.setArguments({ u"--link"_s, link, u"--no-commands"_s });
    unit.start();
    QVERIFY(unit.waitForStarted(10000));
    QByteArray output;
    // Output arrives in pieces, so it is gathered until the simulator reports the device it
    // listens on.
    QTRY_VERIFY_WITH_TIMEOUT(
        (output += unit.readAllStandardOutput()).contains("listening on /dev/"), 10000);
    // The reported output must name the link the user asked for.
    QVERIFY(output.contains(link.toLocal8Bit()));

    app.writeFile(u"RAVIVAR.INI"_s, { u"[PORTS]"_s, u"COM1="_s + link });
    ravivar::loadPorts(*app.ctx);
    linkOf(ctx);
    setComPort(ctx, 1);
    showTold(ctx, linkOf(ctx).open(ctx.settings().comPort));
    QVERIFY(linkOf(ctx).portOpen());
    QVERIFY(linkOf(ctx).check());
    QCOMPARE(linkOf(ctx).send(u"/t12,34\r"_s), SendResult::Ok);
    // The simulator's output writes carriage returns as <CR> and line feeds as <LF>.
    QTRY_VERIFY_WITH_TIMEOUT(
        (output += unit.readAllStandardOutput()).contains("/t12,34<CR>"), 10000);
    QVERIFY(output.contains("/c<CR>"));
    QVERIFY(output.contains("answered Ok<CR><LF>"));

    linkOf(ctx).close();
    // The simulator is asked to end; it must exit normally and remove its link.
    unit.terminate();
    QVERIFY(unit.waitForFinished(10000));
    QCOMPARE(unit.exitStatus(), QProcess::NormalExit);
    QVERIFY(!QFile::exists(link));
}

void TestLink::serialDevicesPresent_data()
{
    QTest::addColumn<QStringList>("present"); // under the device folder
    QTest::addColumn<QStringList>("offered");

    // None of these three names is offered.
    QTest::newRow("none") << QStringList { u"ttyS0"_s, u"tty1"_s, u"null"_s } << QStringList();
    // The by-id name comes first, then ttyUSB in number order, then ttyACM; ttyS0 is left out.
    QTest::newRow("adapters, stable names first")
        << QStringList { u"ttyS0"_s, u"ttyUSB1"_s, u"ttyACM0"_s, u"ttyUSB0"_s,
               u"serial/by-id/usb-FTDI_FT232R-if00-port0"_s }
        << QStringList { u"serial/by-id/usb-FTDI_FT232R-if00-port0"_s, u"ttyUSB0"_s, u"ttyUSB1"_s,
               u"ttyACM0"_s };
}

void TestLink::serialDevicesPresent()
{
    QFETCH(QStringList, present);
    QFETCH(QStringList, offered);
    // A temporary folder stands in for the system's device folder.
    QTemporaryDir dev;
    // The by-id folder exists in every row, even when nothing is in it.
    QVERIFY(QDir().mkpath(dev.filePath(u"serial/by-id"_s)));
    for (const QString &name : present) {
        // An empty file stands for each device node.
        QFile f(dev.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QStringList expected;
    for (const QString &name : offered)
        expected += dev.filePath(name);
    // The offered list must be full paths under the folder, in the expected order.
    QCOMPARE(ravivar::serialDevicesPresent(dev.path()), expected);
}

// Runs the tests under QCoreApplication, with no GUI; the moc include is needed because TestLink,
// a Q_OBJECT class, is defined in this .cpp.
QTEST_GUILESS_MAIN(TestLink)
#include "tst_link.moc"
