// Commands and entries run against the simulated unit on a pseudo-terminal: the exact texts on
// the line and the waits between them.
#include "core/runguard.h"
#include "execution/macrobook.h"
#include "execution/runcommand.h"
#include "execution/runentry.h"
#include "support/executionsupport.h"

#include "app/scheduler.h"
#include "core/context.h"
#include "core/textops.h"
#include "link/link.h"
#include "schedule/pending.h"
#include "schedule/scheduler.h"
#include "settings/settings.h"
#include "support/schedulesupport.h"
#include "support/serialrig.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

using namespace ravivar;

using namespace Qt::StringLiterals;

namespace {

// Waits on the line are compared loosely: never shorter than asked (less a little for the
// pty's own latency), and not longer than a loaded machine can make them; how late the texts
// leave is the benchmark's job.
constexpr qint64 Early = 40;
// Together with Early this gives each gap an accepted range of expected - 40 to expected + 3000
// ms, so a 350 ms gap passes anywhere from 310 to 3350.
constexpr qint64 Late = 3000;

const QString TvOn = u"TVON   D1/12,WAIT(50),D1/31     テレビ"_s;
// REC calls TVON and then sends D2/5 with its own time of 100 hundredths, which shows up as the
// 1000 ms gap in the REC(30) row of command_data.
const QString Rec = u"REC    TVON,D2/5(100)           録画"_s;

// Sets the four timing settings and both macro lines on the context before open() is called. Every
// test builds its own Rig, so no state carries from one test to the next.
struct Rig : SerialRig
{
    Rig()
    {
        QVERIFY2(started(), qPrintable(sim.errorString()));
        ctx.settingsOwner().change([&](Settings &s) { s.commandLen = 26; });
        ctx.settingsOwner().change([&](Settings &s) { s.txConti = 35; });
        ctx.settingsOwner().change([&](Settings &s) { s.txWait = 20; });
        ctx.settingsOwner().change([&](Settings &s) { s.wakeupTicks = 5; });
        macrosOf(ctx).setLines({ TvOn, Rec });
        QVERIFY2(open(), qPrintable(app.dialogs().texts().join(u'|')));
    }

    // Runs f and returns how long it took.
    qint64 run(const std::function<void()> &f)
    {
        // Measures wall time around a synchronous call, so the result covers every send and wait
        // that f performs before it returns.
        QElapsedTimer t;
        t.start();
        f();
        return t.elapsed();
    }

    // Each text with the time since the one before it.
    QList<qint64> gaps() const
    {
        // One gap per pair of neighbouring texts: with n received texts there are n - 1 gaps, and
        // with zero or one text the list is empty.
        QList<qint64> out;
        const QList<UnitSim::Received> &r = sim.received();
        for (qsizetype i = 1; i < r.size(); ++i)
            out << r.at(i).elapsedMs - r.at(i - 1).elapsedMs;
        return out;
    }
};

// Builds the failure message, for example "gaps 352,704 expected 350,700".
QString describe(const QList<qint64> &actual, const QList<qint64> &expected)
{
    QStringList a, e;
    for (qint64 x : actual)
        a << QString::number(x);
    for (qint64 x : expected)
        e << QString::number(x);
    return u"gaps "_s + a.join(u',') + u" expected "_s + e.join(u',');
}

bool gapsMatch(const QList<qint64> &actual, const QList<qint64> &expected)
{
    // A different count fails outright, even if every gap that lines up would be in range.
    if (actual.size() != expected.size())
        return false;
    for (qsizetype i = 0; i < actual.size(); ++i) {
        // Each gap must lie in [expected - Early, expected + Late]; an expected 700 accepts 660 to
        // 3700.
        if (actual.at(i) < expected.at(i) - Early || actual.at(i) > expected.at(i) + Late)
            return false;
    }
    return true;
}

using Texts = QList<QByteArray>;
using Gaps = QList<qint64>;

} // namespace

// Each slot builds a fresh Rig, so the simulated unit, settings and run log start empty in every
// test.
class TestExecutionE2E : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void command_data();
    void command();
    void pauseWaitsThenWakesTheUnit_data();
    void pauseWaitsThenWakesTheUnit();
    void entry_data();
    void entry();
    void pendingMovedOnDuringTheCheck();
    void entryDueDuringARunWaitsForIt();
    void manualRunInStepMode();
    void closedPortInForcedMode();
    // The link under the run path: a unit back on the same path, a wait under a comma locale.
    void unitBackOnTheSamePath_data();
    void unitBackOnTheSamePath();
    void sendUnderCommaLocale();
};

void TestExecutionE2E::command_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<Texts>("texts");
    QTest::addColumn<Gaps>("gaps"); // between the texts, in ms
    // The run mark after the command as runMarkText gives it: " " when nothing was marked, "M"
    // when a macro name was not found.
    QTest::addColumn<QString>("mark");
    // Text appended to the entry comment: one " [name]" for each failed lookup, repeats included.
    QTest::addColumn<QString>("comment");

    // TxConti 35, TxWait 20, WakeupTicks 5 (hundredths)
    const Texts tvOn { "/t1,12\r", "\r", "\r", "/t1,31\r", "\r" };
    // 350 is TxConti before the closing carriage return, 200 + 500 is TxWait plus WAIT(50) before
    // the wake-up return, and 50 is WakeupTicks before the next command.
    const Gaps tvOnGaps { 350, 200 + 500, 50, 350 };

    // Only the last character of the number before the slash reaches the unit: "12" becomes "/t2".
    QTest::newRow("last channel character only")
        << u"D12/7"_s << Texts { "/t2,7\r", "\r" } << Gaps { 350 } << u" "_s << QString();
    QTest::newRow("leading zero") << u"D1/012"_s << Texts { "/t1,12\r", "\r" } << Gaps { 350 }
                                  << u" "_s << QString();
    QTest::newRow("trailing letters")
        << u"D1/12abc"_s << Texts { "/t1,12\r", "\r" } << Gaps { 350 } << u" "_s << QString();
    // With no digits after the slash, 0 is sent.
    QTest::newRow("no number") << u"D1/abc"_s << Texts { "/t1,0\r", "\r" } << Gaps { 350 } << u" "_s
                               << QString();
    // The command's own time in hundredths replaces TxConti: 250 gives a 2500 ms gap.
    QTest::newRow("own send time")
        << u"D1/12(250)"_s << Texts { "/t1,12\r", "\r" } << Gaps { 2500 } << u" "_s << QString();
    QTest::newRow("macro with a time for its last command")
        << u"REC(30)"_s << tvOn + Texts { "/t2,5\r", "\r" } << tvOnGaps + Gaps { 200, 1000 }
        << u" "_s << QString();
    QTest::newRow("name prefix") << u"TV"_s << tvOn << tvOnGaps << u" "_s << QString();
    QTest::newRow("empty command: first macro line")
        << QString() << tvOn << tvOnGaps << u" "_s << QString();
    // Lower-case "wait" is not taken as a pause. It is looked up as a macro, is not found, and
    // produces mark M with " [wait]".
    QTest::newRow("lower-case wait is a macro")
        << u"wait(200)"_s << Texts {} << Gaps {} << u"M"_s << u" [wait]"_s;
    // A repeat count of zero sends nothing and leaves the mark blank.
    QTest::newRow("no time") << u"D1/1*0"_s << Texts {} << Gaps {} << u" "_s << QString();
    // The count is cut down to 2. The repetitions are separated by TxWait (200) between the first
    // trailing return and the second send.
    QTest::newRow("two and a half times is twice")
        << u"D1/1*2.5"_s << Texts { "/t1,1\r", "\r", "/t1,1\r", "\r" } << Gaps { 350, 200, 350 }
        << u" "_s << QString();
    QTest::newRow("missing macro twice")
        << u"X*2"_s << Texts {} << Gaps {} << u"M"_s << u" [X] [X]"_s;
    // An unclosed parenthesis makes the whole command unreadable. It is reported in full, and
    // nothing is sent.
    QTest::newRow("unreadable send time")
        << u"D1/12("_s << Texts {} << Gaps {} << u"M"_s << u" [D1/12(]"_s;
}

void TestExecutionE2E::command()
{
    QFETCH(QString, command);
    QFETCH(Texts, texts);
    QFETCH(Gaps, gaps);
    QFETCH(QString, mark);
    QFETCH(QString, comment);
    Rig rig;
    // The mark is cleared first, so the comparison at the end sees only what this command set.
    RunGuard::setMark(rig.ctx, RunMark::None);
    // The comment starts non-empty so the test can check that the run only appends to it.
    QString entryComment = u";c"_s;

    qint64 expectedTotal = 0;
    for (qint64 g : gaps)
        expectedTotal += g;
    // The trailing TxWait is added only when something was sent. For D1/12 the gaps {350} give 550
    // ms.
    if (!texts.isEmpty())
        expectedTotal += 200; // the TxWait after the last send
    const qint64 took = rig.run([&] {
        ravivar::runCommand(
            rig.ctx, ownersOf(rig.ctx), command, entryComment, schedulerOf(rig.ctx).runOptions());
    });

    // The texts may still be reaching the simulator after runCommand returns, so this comparison
    // retries.
    QTRY_COMPARE(rig.sim.texts(), texts);
    QVERIFY2(gapsMatch(rig.gaps(), gaps), qPrintable(describe(rig.gaps(), gaps)));
    // Only a lower bound is checked on the total, because a loaded machine can only make it
    // longer.
    QVERIFY2(took >= expectedTotal - Early, qPrintable(QString::number(took)));
    QCOMPARE(runMarkText(RunGuard::mark(rig.ctx)), mark);
    QCOMPARE(entryComment, u";c"_s + comment);
}

void TestExecutionE2E::pauseWaitsThenWakesTheUnit_data()
{
    QTest::addColumn<bool>("noDevice");
    QTest::addColumn<QString>("pause");
    // WAIT is in hundredths, so 200 is a 2000 ms pause; the no-device row asks for 20 s.
    QTest::newRow("unit") << false << u"WAIT(200)"_s;
    QTest::newRow("no-device mode") << true << u"WAIT(2000)"_s;
}

void TestExecutionE2E::pauseWaitsThenWakesTheUnit()
{
    QFETCH(bool, noDevice);
    QFETCH(QString, pause);
    Rig rig;
    schedulerOf(rig.ctx).setWithoutUnit(noDevice);
    const qint64 took = rig.run([&] {
        QString comment;
        ravivar::runCommand(
            rig.ctx, ownersOf(rig.ctx), pause, comment, schedulerOf(rig.ctx).runOptions());
    });
    if (noDevice) {
        // Nothing sent and no pause (of 20 s).
        QVERIFY2(took < 10000, qPrintable(QString::number(took)));
        QTest::qWait(100); // a text written by mistake would have arrived by now
        QCOMPARE(rig.sim.texts(), Texts {});
        return;
    }
    // 2 s, then the wake-up carriage return and its 50 ms.
    QVERIFY2(took >= 2050 - Early, qPrintable(QString::number(took)));
    QTRY_COMPARE(rig.sim.texts(), Texts { "\r" });
    QVERIFY(rig.sim.received().at(0).elapsedMs >= 2000 - Early);
}

void TestExecutionE2E::entry_data()
{
    QTest::addColumn<bool>("silent");
    QTest::addColumn<bool>("forced");
    QTest::addColumn<bool>("noDevice");
    QTest::addColumn<bool>("skip");
    QTest::addColumn<QString>("commands");
    QTest::addColumn<Texts>("texts");
    QTest::addColumn<QString>("line");

    // A run first sends a wake-up return, then one "/c" check.
    const Texts check { "\r", "/c\r" };
    // A silent unit gets one wake-up and five checks before the entry is given up or, in forced
    // mode, sent anyway.
    const Texts silentCheck { "\r", "/c\r", "/c\r", "/c\r", "/c\r", "/c\r" };
    // The first two columns of the log line hold the mark: blank when run, C for a failed check, F
    // for forced, N for no-device, S for skipped, M for a missing macro.
    QTest::newRow("unit answers") << false << false << false << false << u"D12/7,D1/3"_s
                                  << check + Texts { "/t2,7\r", "\r", "/t1,3\r", "\r" }
                                  << u"  2000/01/09 日 7:30:00 D12/7,D1/3                 ;news"_s;
    QTest::newRow("silent unit: not run")
        << true << false << false << false << u"D12/7"_s << silentCheck
        << u"C 2000/01/09 日 7:30:00 D12/7                      ;news"_s;
    QTest::newRow("silent unit, forced")
        << true << true << false << false << u"D12/7"_s << silentCheck + Texts { "/t2,7\r", "\r" }
        << u"F 2000/01/09 日 7:30:00 D12/7                      ;news"_s;
    QTest::newRow("no-device mode: no check, nothing sent")
        << false << false << true << false << u"D12/7"_s << Texts {}
        << u"N 2000/01/09 日 7:30:00 D12/7                      ;news"_s;
    QTest::newRow("skipped: no check, nothing sent")
        << false << false << false << true << u"D12/7"_s << Texts {}
        << u"S 2000/01/09 日 7:30:00 D12/7                      ;news"_s;
    // Commands before the missing macro are still sent; the missing name is appended to the
    // comment.
    QTest::newRow("missing macro last")
        << false << false << false << false << u"D1/3,NOPE"_s << check + Texts { "/t1,3\r", "\r" }
        << u"M 2000/01/09 日 7:30:00 D1/3,NOPE                  ;news [NOPE]"_s;
}

void TestExecutionE2E::entry()
{
    QFETCH(bool, silent);
    QFETCH(bool, forced);
    QFETCH(bool, noDevice);
    QFETCH(bool, skip);
    QFETCH(QString, commands);
    QFETCH(Texts, texts);
    QFETCH(QString, line);
    Rig rig;
    rig.sim.setSilent(silent);
    linkOf(rig.ctx).setForcedSending(forced);
    schedulerOf(rig.ctx).setWithoutUnit(noDevice);
    // The last argument is the skip flag, as in entry_data.
    setPendingFields(rig.ctx, u"2000/01/09"_s, u"7:30:00"_s, commands, u";news"_s, skip);

    ravivar::runEntry(rig.ctx, ownersOf(rig.ctx), ravivar::pendingEntry(schedulerOf(rig.ctx)),
        schedulerOf(rig.ctx).runOptions());
    // The log line is already written when runEntry returns, so it is compared at once, without
    // retrying.
    QCOMPARE(rig.ctx.runLog().lines(), QStringList { line });
    QTRY_COMPARE(rig.sim.texts(), texts);
    QVERIFY(!RunGuard::underWay(rig.ctx));
}

void TestExecutionE2E::pendingMovedOnDuringTheCheck()
{
    Rig rig;
    setPendingFields(rig.ctx, u"2000/01/09"_s, u"7:30:00"_s, u"D1/3"_s, u";first"_s);
    // The settings accept, pressed during the check, takes the next entry as pending.
    QTimer::singleShot(10, &rig.ctx, [&] {
        setPendingFields(rig.ctx, u"2000/01/10"_s, u"8:00:00"_s, u"D9/9"_s, QString(), true);
    });
    ravivar::runEntry(rig.ctx, ownersOf(rig.ctx), ravivar::pendingEntry(schedulerOf(rig.ctx)),
        schedulerOf(rig.ctx).runOptions());
    QTRY_COMPARE(rig.sim.texts(), (Texts { "\r", "/c\r", "/t1,3\r", "\r" }));
    // The run keeps the entry it was given: the line shows D1/3 and the first date, not the
    // replacement.
    QVERIFY(rig.ctx.runLog().lines().at(0).startsWith(u"  2000/01/09 日 7:30:00 D1/3 "_s));
    // The new pending entry is left for its own time.
    QCOMPARE(schedulerOf(rig.ctx).pending().commands, u"D9/9"_s);
}

void TestExecutionE2E::entryDueDuringARunWaitsForIt()
{
    Rig rig;
    // The scheduler must be running for armScheduler at 303 to start the overdue entry.
    ravivar::startScheduler(rig.ctx, ownersOf(rig.ctx));
    setPendingFields(rig.ctx, u"2000/01/09"_s, u"7:30:00"_s, u"D1/1(100)"_s, u";first"_s);
    // During the first entry's send time the settings accept makes an overdue entry pending
    // and arms the scheduler for it.
    const QDate today = rig.ctx.clock().today();
    // Dated today at midnight, so the second entry is already overdue the moment it becomes
    // pending.
    const QString second = formatDate(today) + u' ' + ravivar::weekdayMark(formatDate(today))
        + u"00:00:00 D2/2 ;second"_s;
    // Triggers on the first entry's only command, during its 1000 ms send time of 100 hundredths.
    connect(&rig.sim, &UnitSim::textReceived, &rig.ctx, [&](const QByteArray &text) {
        if (text != "/t1,1\r")
            return;
        setPendingText(rig.ctx, second);
        ravivar::armScheduler(rig.ctx, schedulerOf(rig.ctx));
    });
    ravivar::runEntry(rig.ctx, ownersOf(rig.ctx), ravivar::pendingEntry(schedulerOf(rig.ctx)),
        schedulerOf(rig.ctx).runOptions());

    // Both entries include a check and a 1 s send, hence the longer wait.
    QTRY_COMPARE_WITH_TIMEOUT(rig.ctx.runLog().lines().size(), 2, 20000);
    // One after the other, never interleaved.
    QTRY_COMPARE(
        rig.sim.texts(), (Texts { "\r", "/c\r", "/t1,1\r", "\r", "\r", "/c\r", "/t2,2\r", "\r" }));
    // The newest line comes first in the log, so the second entry's line at index 0 shows it
    // finished after the first.
    QVERIFY(rig.ctx.runLog().lines().at(0).endsWith(u";second"_s));
    QVERIFY(rig.ctx.runLog().lines().at(1).endsWith(u";first"_s));
    QVERIFY(!RunGuard::underWay(rig.ctx));
}

void TestExecutionE2E::manualRunInStepMode()
{
    Rig rig;
    schedulerOf(rig.ctx).setStepByStep(true);
    const QString pending = u"2000/01/11 火 06:00:00 REC                       ;pending"_s;
    setPendingText(rig.ctx, pending);
    // OK to the first send, Cancel to the pause: no pause and no wake-up after it.
    rig.app.dialogs().answers = { false };
    ravivar::manualRun(rig.ctx, ownersOf(rig.ctx),
        occurrenceFromText(u"2000/01/09 日 7:30:00 TVON                      ;news"_s),
        schedulerOf(rig.ctx).runOptions());

    const QStringList shown = rig.app.dialogs().texts();
    // Two sends, the pause, and the closing notice; the cancelled pause does not stop the later
    // send.
    QCOMPARE(shown.size(), 4);
    QVERIFY(shown.at(0).startsWith(u"D1/12 を送信します"_s));
    QCOMPARE(shown.at(1), u"WAIT(50)"_s);
    QVERIFY(shown.at(2).startsWith(u"D1/31 を送信します"_s));
    QCOMPARE(shown.at(3), u"コマンド終了"_s);
    // The check, then each send after its confirmation's wake-up; the cancelled pause leaves
    // out its wake-up.
    QTRY_COMPARE(
        rig.sim.texts(), (Texts { "\r", "/c\r", "\r", "/t1,12\r", "\r", "\r", "/t1,31\r", "\r" }));
    // A manual run logs ";手動送信" in place of the occurrence's own comment.
    QCOMPARE(rig.ctx.runLog().lines(),
        QStringList { u"  2000/01/09 日 7:30:00 TVON                       ;手動送信"_s });
    // A manual run leaves the pending entry and its comment untouched.
    QCOMPARE(schedulerOf(rig.ctx).pending().comment, u";pending"_s);
}

void TestExecutionE2E::closedPortInForcedMode()
{
    Rig rig;
    // With the port closed, forced mode still tries each send. Every send is refused, so the entry
    // is logged with mark T.
    linkOf(rig.ctx).close();
    linkOf(rig.ctx).setForcedSending(true);
    setPendingFields(rig.ctx, u"2000/01/09"_s, u"7:30:00"_s, u"D1/1(2000)"_s, u";news"_s);
    const qint64 took = rig.run([&] {
        ravivar::runEntry(rig.ctx, ownersOf(rig.ctx), ravivar::pendingEntry(schedulerOf(rig.ctx)),
            schedulerOf(rig.ctx).runOptions());
    });
    // Refused sends cost no send time (of 20 s).
    QVERIFY2(took < 10000, qPrintable(QString::number(took)));
    QCOMPARE(rig.ctx.runLog().lines(),
        QStringList { u"T 2000/01/09 日 7:30:00 D1/1(2000)                 ;news"_s });
}

void TestExecutionE2E::unitBackOnTheSamePath_data()
{
    // In the unnoticed row the link still thinks the port is open until a write fails.
    QTest::addColumn<bool>("noticed"); // the program saw the hang-up before the unit came back
    QTest::newRow("hang-up noticed") << true;
    QTest::newRow("hang-up unnoticed until the next write") << false;
}

void TestExecutionE2E::unitBackOnTheSamePath()
{
    QFETCH(bool, noticed);
    Rig rig;
    rig.ctx.settingsOwner().change([&](Settings &s) { s.wakeupTicks = 1; });
    rig.ctx.settingsOwner().change([&](Settings &s) { s.commandLen = 26; });
    // Confirms the unit answers before it is unplugged, so any later failure comes from the
    // hang-up.
    QVERIFY(linkOf(rig.ctx).check());

    rig.sim.unplug();
    if (noticed)
        QTRY_VERIFY_WITH_TIMEOUT(!linkOf(rig.ctx).portOpen(), 10000);
    QVERIFY2(rig.sim.plugIn(), qPrintable(rig.sim.errorString()));
    // Clears what the unit received before the hang-up, so the count at 390 shows exactly one
    // check after replugging.
    rig.sim.clearReceived();

    // The very next entry is checked and sent, without a word to the user.
    setPendingFields(rig.ctx, u"2000/01/09"_s, u"7:30:00"_s, u"D1/5(1)"_s, u";news"_s);
    ravivar::runEntry(rig.ctx, ownersOf(rig.ctx), ravivar::pendingEntry(schedulerOf(rig.ctx)),
        schedulerOf(rig.ctx).runOptions());
    QVERIFY(linkOf(rig.ctx).portOpen());
    QCOMPARE(linkStateText(linkOf(rig.ctx).state()), u"\u3000<接続中>"_s);
    QVERIFY2(rig.ctx.runLog().lines().first().startsWith(u"  2000/01/09 日 7:30:00 D1/5(1)"_s),
        qPrintable(rig.ctx.runLog().lines().first()));
    QTRY_VERIFY_WITH_TIMEOUT(rig.sim.texts().contains("/t1,5\r"), 10000);
    QCOMPARE(rig.sim.texts().count("/c\r"), 1);
    QVERIFY(rig.app.dialogs().shown.isEmpty());
}

void TestExecutionE2E::sendUnderCommaLocale()
{
    // Holds a locale that writes decimals with a comma for the length of the test; where none can
    // be set up, the test is skipped.
    CommaDecimalLocale german;
    if (!german.ok())
        QSKIP(qPrintable(german.why()));
    Rig rig;
    // A short TxWait keeps the wait after the second text from running on.
    rig.ctx.settingsOwner().change([&](Settings &s) { s.txWait = 1; });
    // When each text left: taken as the link tells of it, before the wait that follows begins,
    // so a busy machine can make the gap longer but never shorter.
    QElapsedTimer clock;
    clock.start();
    QList<qint64> sentAt;
    QObject::connect(&linkOf(rig.ctx), &Link::sent, &rig.ctx,
        [&](const QString &) { sentAt.append(clock.elapsed()); });
    QString comment;
    ravivar::runCommand(
        rig.ctx, ownersOf(rig.ctx), u"D1/1.5(35.6)"_s, comment, schedulerOf(rig.ctx).runOptions());
    QTRY_COMPARE_WITH_TIMEOUT(rig.sim.texts().size(), 2, 10000);
    // The channel text "1.5" goes out as written, with its period.
    QCOMPARE(rig.sim.texts(), (QList<QByteArray> { "/t1,1.5\r", "\r" }));
    // 36 hundredths (35.6 rounded), not 35.
    QCOMPARE(sentAt.size(), 2);
    // 35.6 hundredths rounds to 36, so the gap must be at least 360 ms; reading only "35" would
    // allow 350.
    QVERIFY2(sentAt[1] - sentAt[0] >= 360, qPrintable(QString::number(sentAt[1] - sentAt[0])));
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestExecutionE2E)
#include "tst_execution_e2e.moc"
