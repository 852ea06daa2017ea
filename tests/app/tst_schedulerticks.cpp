// The scheduler driven by the app: the idle tick and its periodic link check, entries run at
// their second through the real run path, runs that overlap or cross midnight, a run by hand, the
// caption that follows the pending entry.
#include "app/scheduler.h"
#include "app/sequences.h"
#include "core/runguard.h"
#include "core/textops.h"
#include "execution/macros.h"
#include "execution/runentry.h"
#include "link/link.h"
#include "schedule/occurrence.h"
#include "schedule/pending.h"
#include "schedule/reservline.h"
#include "schedule/scheduler.h"
#include "schedule/upcoming.h"
#include "support/executionsupport.h"
#include "support/testsupport.h"

#include <QSignalSpy>
#include <QTest>

using namespace ravivar;

using namespace Qt::StringLiterals;

namespace {

QDateTime at(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

// Sunday 2000/01/09, noon.
const QDateTime Noon = at(2000, 1, 9, 12, 0, 0);

// What the window would see: the pending text at each moment an entry starts to run (the
// countdown shows "**:**:**" then) and the busy sign.
struct Recorder
{
    QStringList runs;
    QList<QDateTime> runMoments;
    QStringList runClocks; // the time of day the countdown shows as each run starts
    QStringList busy; // "start COMMAND" when the busy sign goes up, "end" when it goes down
    bool enabled;

    explicit Recorder(Context &ctx)
        : enabled(!RunGuard::underWay(ctx))
    {
        QObject::connect(&ctx, &Context::formChanged, &ctx, [this, &ctx](FormPart part) {
            if (part == FormPart::Next && !RunGuard::underWay(ctx) != enabled) {
                enabled = !RunGuard::underWay(ctx);
                busy.append(enabled ? u"end"_s : u"start "_s + schedulerOf(ctx).pending().commands);
            }
        });
        // The countdown of a run under way: no seconds left to count.
        Scheduler &sch = schedulerOf(ctx);
        QObject::connect(&sch, &Scheduler::countdownChanged, &ctx, [this, &ctx, &sch] {
            if (!sch.countdown()->secondsLeft) {
                runs.append(shownPending(ctx));
                runMoments.append(ctx.clock().now());
                runClocks.append(formatTime(sch.countdown()->now));
            }
        });
    }
};

} // namespace

class TestSchedulerTicks : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestApp> app;
    Context &ctx() { return *app->ctx; }
    // The countdown as the window shows it.
    QString countdownShown() { return countdownText(schedulerOf(ctx()).countdown().value()); }
    // A reservation file, the clock at `now`, DispDays and CommandLen set.
    void setUp(const QStringList &lines, const QDateTime &now, int dispDays = 3, int commandLen = 0)
    {
        app->writeFile(u"RAVIVAR.LST"_s, lines);
        setReservFile(ctx(), app->path(u"RAVIVAR.LST"_s));
        ctx().clock().setNow(now);
        schedulerOf(ctx()).setListDay(now.date());
        ctx().settingsOwner().change([&](Settings &s) { s.dispDays = dispDays; });
        ctx().settingsOwner().change([&](Settings &s) { s.commandLen = commandLen; });
        // The entries of the running tests call these, each one code.
        app->writeFile(u"RAVIVAR.MAC"_s,
            { u"FIRST D1/1"_s, u"SECOND D1/2"_s, u"NEWDAY D1/3"_s, u"NEXT D1/4"_s, u"XFAST D1/5"_s,
                u"REC D1/6"_s, u"EARLY D1/7"_s });
        setMacroFile(ctx(), app->path(u"RAVIVAR.MAC"_s));
        ravivar::loadMacros(ctx(), ownersOf(ctx()).macros, ctx().settings().macroFile);
    }

private Q_SLOTS:
    void init();
    void cleanup();

    void pendingChangeUpdatesCaption();
    void idleThenReserv();
    void idleCount_data();
    void idleCount();

    void schedulerRuns_data();
    void schedulerRuns();
    void dueDuringARunAcrossMidnight_data();
    void dueDuringARunAcrossMidnight();
    void manualRunKeepsThePendingSecond();
    void waitsWhileAnEntryRuns();
    void dueDuringAnotherRun();
    void skipMarkedEntryLoggedAsSkipped();
};

void TestSchedulerTicks::init()
{
    app = std::make_unique<TestApp>();
}

void TestSchedulerTicks::cleanup()
{
    app.reset();
}

// ---- Reservation lines --------------------------------------------------------------------------

void TestSchedulerTicks::pendingChangeUpdatesCaption()
{
    setUp({ u"日 13:00 A"_s, u"日 14:00 B"_s }, Noon, 1);
    QCOMPARE(linkOf(ctx()).state(), LinkState::NotConnected);
    ravivar::buildReservList(ctx(), schedulerOf(ctx()), ctx().settings().reservFile);
    ravivar::advanceNext(ctx(), schedulerOf(ctx()));
    QCOMPARE(shownPending(ctx()), u"2000/01/09 日 13:00:00 A"_s);
    QCOMPARE(shownUpcoming(ctx()), QStringList { u"2000/01/09 日 14:00:00 B"_s });
    QCOMPARE(
        windowCaption(ctx(), ownersOf(ctx()), true), u"\u3000<未接続> 2000/01/09 日 13:00:00 A"_s);

    // Whoever changes the text, the pending fields follow.
    schedulerOf(ctx()).setPendingSkip(!schedulerOf(ctx()).pending().skip);
    QVERIFY(schedulerOf(ctx()).pending().skip);
    QCOMPARE(windowCaption(ctx(), ownersOf(ctx()), true),
        u"\u3000<未接続> S 2000/01/09 日 13:00:00 A"_s);
    setPendingText(ctx(), QString());
    QCOMPARE(schedulerOf(ctx()).pending().commands, u"LISTRELOAD"_s);
    QVERIFY(!schedulerOf(ctx()).pending().skip);
}

void TestSchedulerTicks::idleThenReserv()
{
    setUp({ u"日 12:01:01 REC"_s }, Noon, 1);
    ravivar::buildReservList(ctx(), schedulerOf(ctx()), ctx().settings().reservFile);
    ravivar::advanceNext(ctx(), schedulerOf(ctx()));
    QCOMPARE(schedulerStateText(schedulerOf(ctx()).state()), u"IDLE"_s);
    QCOMPARE(schedulerOf(ctx()).timer().interval(), 60000);

    // The next idle tick, a minute on, arms the last second.
    ctx().clock().freeze(Noon.addSecs(60));
    ravivar::schedulerTick(ctx(), ownersOf(ctx()));
    QCOMPARE(schedulerStateText(schedulerOf(ctx()).state()), u"RESERV"_s);
    QVERIFY(schedulerOf(ctx()).timer().isActive());
    QCOMPARE(schedulerOf(ctx()).timer().interval(), 1000);
    QVERIFY(countdownShown().endsWith(u"Last 00:00:01"_s));
    QCOMPARE(shownPending(ctx()), u"2000/01/09 日 12:01:01 REC"_s);
}

void TestSchedulerTicks::idleCount_data()
{
    QTest::addColumn<int>("checkEvery");
    QTest::addColumn<int>("idleCount");
    QTest::addColumn<int>("after");
    QTest::addColumn<bool>("checked");

    QTest::newRow("counting") << 3 << 1 << 2 << false;
    QTest::newRow("check due") << 3 << 3 << 1 << true;
    QTest::newRow("every minute") << 1 << 1 << 1 << true;
    QTest::newRow("never") << 0 << 1 << 1 << false;
    QTest::newRow("never, negative") << -2 << 1 << 1 << false;
    QTest::newRow("lowered below the count") << 2 << 5 << 2 << false;
    QTest::newRow("lowered to 1") << 1 << 7 << 1 << true;
    QTest::newRow("at the top of the range") << 5 << 32767 << 2 << false;
}

void TestSchedulerTicks::idleCount()
{
    QFETCH(int, checkEvery);
    QFETCH(int, idleCount);
    QFETCH(int, after);
    QFETCH(bool, checked);
    setUp({ u"月 13:00 LATER"_s }, Noon, 2);
    ravivar::buildReservList(ctx(), schedulerOf(ctx()), ctx().settings().reservFile);
    ravivar::advanceNext(ctx(), schedulerOf(ctx()));
    QCOMPARE(schedulerStateText(schedulerOf(ctx()).state()), u"IDLE"_s);
    ctx().settingsOwner().change([&](Settings &s) { s.checkEvery = checkEvery; });
    schedulerOf(ctx()).setIdleCount(idleCount);
    // The link has no port: a check answers false.
    QSignalSpy checks(&linkOf(ctx()), &Link::checked);
    ctx().clock().freeze(Noon.addSecs(60));
    ravivar::schedulerTick(ctx(), ownersOf(ctx()));
    QCOMPARE(schedulerOf(ctx()).idleCount(), after);
    QCOMPARE(checks.size(), checked ? 1 : 0);
    QCOMPARE(linkOf(ctx()).lastAnswer(), checked ? std::optional(false) : std::nullopt);
    QCOMPARE(schedulerStateText(schedulerOf(ctx()).state()), u"IDLE"_s);
    QVERIFY(schedulerOf(ctx()).timer().isActive());
    QCOMPARE(countdownShown(), u"Now  12:01:00\r\nLast 24:59:00"_s);
}

// ---- The scheduler running on the real timer ----------------------------------------------------

void TestSchedulerTicks::schedulerRuns_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<int>("commandLen");
    QTest::addColumn<QStringList>("runs"); // the pending text as each run starts
    QTest::addColumn<QString>("next"); // the pending text afterwards
    QTest::addColumn<QString>("state"); // the scheduler's state afterwards

    QTest::newRow("the earlier time first")
        << QStringList { u"日 12:00 NOON"_s, u"日 7:30 EARLY"_s } << at(2000, 1, 9, 7, 29, 59) << 0
        << QStringList { u"2000/01/09 日 7:30:00 EARLY"_s } << u"2000/01/09 日 12:00:00 NOON"_s
        << u"IDLE"_s;
    QTest::newRow("at its second, not before")
        << QStringList { u"日 12:00:02 REC"_s } << at(2000, 1, 9, 12, 0, 0, 600) << 0
        << QStringList { u"2000/01/09 日 12:00:02 REC"_s } << QString() << u"IDLE"_s;
    QTest::newRow("the same second, one after the other")
        << QStringList { u"日 12:00:01 FIRST"_s, u"日 12:00:01 SECOND"_s, u"日 13:00 LATER"_s }
        << Noon << 0
        << QStringList { u"2000/01/09 日 12:00:01 FIRST"_s, u"2000/01/09 日 12:00:01 SECOND"_s }
        << u"2000/01/09 日 13:00:00 LATER"_s << u"IDLE"_s;
    // The day's rebuild at midnight runs the new day's first entry.
    QTest::newRow("midnight") << QStringList { u"月 0:00 NEWDAY"_s, u"月 0:00:30 AFTER"_s }
                              << at(2000, 1, 9, 23, 59, 58, 500) << 0
                              << QStringList { u"2000/01/10 月 0:00:00 NEWDAY"_s }
                              << u"2000/01/10 月 0:00:30 AFTER"_s << u"RESERV"_s;
    // Not passed over in silence: it goes through the run, which logs it as a line without one.
    QTest::newRow("a line without commands is run too")
        << QStringList { u"日 12:00:01 ;a line without commands"_s, u"日 12:00:01 NEXT"_s } << Noon
        << 8
        << QStringList { u"2000/01/09 日 12:00:01         ;a line without commands"_s,
               u"2000/01/09 日 12:00:01 NEXT    "_s }
        << QString() << u"IDLE"_s;
    QTest::newRow("a LISTRELOAD line is not run")
        << QStringList { u"日 12:00:01 LISTRELOAD"_s, u"日 12:00:01 NEXT"_s } << Noon << 0
        << QStringList { u"2000/01/09 日 12:00:01 NEXT"_s } << QString() << u"IDLE"_s;
}

void TestSchedulerTicks::schedulerRuns()
{
    QFETCH(QStringList, lines);
    QFETCH(QDateTime, start);
    QFETCH(int, commandLen);
    QFETCH(QStringList, runs);
    QFETCH(QString, next);
    QFETCH(QString, state);
    setUp(lines, start, 1, commandLen);
    schedulerOf(ctx()).setWithoutUnit(true);
    ravivar::startScheduler(ctx(), ownersOf(ctx()));
    Recorder rec(ctx());
    ravivar::buildReservList(ctx(), schedulerOf(ctx()), ctx().settings().reservFile);
    ravivar::advanceNext(ctx(), schedulerOf(ctx()));

    QTRY_COMPARE_WITH_TIMEOUT(rec.runs.size(), runs.size(), 10000);
    QCOMPARE(rec.runs, runs);
    QTRY_COMPARE(shownPending(ctx()), next);
    QCOMPARE(schedulerStateText(schedulerOf(ctx()).state()), state);
    if (next.isEmpty())
        QCOMPARE(schedulerOf(ctx()).pending().commands, u"LISTRELOAD"_s);

    // Never before its second; each run on its own, logged newest first.
    const QDateTime firstDue = QDateTime::fromString(
        runs.first().section(u' ', 0, 0) + u' ' + runs.first().section(u' ', 2, 2),
        u"yyyy/MM/dd H:mm:ss"_s);
    QVERIFY(firstDue.isValid());
    // A due timer that wakes the program a hair before the second (by design on Linux, by
    // chance under wine) lets the run get ready then, its first byte held to the second: the run
    // may begin up to DueTimer::EarlyUs + 0.5 ms early, never more.
    QVERIFY2(rec.runMoments.first() >= firstDue.addMSecs(-2),
        qPrintable(rec.runMoments.first().toString(u"HH:mm:ss.zzz"_s)));
    QCOMPARE(schedulerOf(ctx()).listDay(), firstDue.date());
    // The countdown shows the run's own second, also when the run got ready a hair before it.
    QCOMPARE(rec.runClocks.first(), firstDue.toString(u"HH:mm:ss"_s));
    QStringList busy;
    QStringList logged;
    for (const QString &run : runs) {
        busy << u"start "_s + run.section(u' ', 3, 3) << u"end"_s;
        // A line without a command is told as such, in place of no-device mode's mark.
        logged.prepend((run.section(u' ', 3, 3).isEmpty() ? u"E "_s : u"N "_s) + run.trimmed());
    }
    QCOMPARE(rec.busy, busy);
    QCOMPARE(ctx().runLog().lines().size(), logged.size());
    for (qsizetype i = 0; i < logged.size(); ++i) {
        QVERIFY2(ctx().runLog().lines().at(i).startsWith(logged.at(i)),
            qPrintable(ctx().runLog().lines().at(i)));
    }
}

void TestSchedulerTicks::dueDuringARunAcrossMidnight_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("dispDays");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QStringList>("logged"); // oldest first, without the mark

    // The first run after midnight ends with the day's rebuild; what came due meanwhile stays.
    QTest::newRow("first run after midnight")
        << QStringList { u"月 0:00 WAIT(300)"_s, u"月 0:00:01 D2/2"_s, u"火 0:00 D3/3"_s } << 3
        << at(2000, 1, 9, 23, 59, 58, 500)
        << QStringList { u"2000/01/10 月 0:00:00 WAIT(300)"_s, u"2000/01/10 月 0:00:01 D2/2"_s };
    // A run that crosses midnight while the list reached no further than the old day.
    QTest::newRow("run across midnight, one day listed")
        << QStringList { u"日 23:59:59 WAIT(300)"_s, u"日 23:59:59 D1/1"_s, u"月 0:00 D2/2"_s,
               u"月 0:00:01 D3/3"_s, u"月 1:00 D4/4"_s }
        << 1 << at(2000, 1, 9, 23, 59, 57, 500)
        << QStringList { u"2000/01/09 日 23:59:59 D1/1"_s, u"2000/01/09 日 23:59:59 WAIT(300)"_s,
               u"2000/01/10 月 0:00:00 D2/2"_s, u"2000/01/10 月 0:00:01 D3/3"_s };
}

void TestSchedulerTicks::dueDuringARunAcrossMidnight()
{
    QFETCH(QStringList, lines);
    QFETCH(int, dispDays);
    QFETCH(QDateTime, start);
    QFETCH(QStringList, logged);
    setUp(lines, start, dispDays);
    // Forced sends to a closed port: the pause really waits, the sends are refused (T).
    linkOf(ctx()).setForcedSending(true);
    ctx().settingsOwner().change([&](Settings &s) { s.wakeupTicks = 1; });
    ravivar::startScheduler(ctx(), ownersOf(ctx()));
    ravivar::buildReservList(ctx(), schedulerOf(ctx()), ctx().settings().reservFile);
    ravivar::advanceNext(ctx(), schedulerOf(ctx()));
    QTRY_COMPARE_WITH_TIMEOUT(ctx().runLog().lines().size(), logged.size(), 30000);
    QTRY_VERIFY(!RunGuard::underWay(ctx()));
    QStringList got;
    for (const QString &line : std::as_const(ctx().runLog().lines()))
        got.prepend(OneBased::trim(line.mid(2).section(u' ', 0, 3)));
    QCOMPARE(got, logged);
    // Nothing runs twice, and the next day is still ahead.
    QCOMPARE(schedulerOf(ctx()).listDay(), QDate(2000, 1, 10));
    QVERIFY2(shownPending(ctx()).startsWith(u"2000/01/1"_s), qPrintable(shownPending(ctx())));
    QVERIFY(shownPending(ctx()) > u"2000/01/10 月 0:00:01"_s);
}

void TestSchedulerTicks::manualRunKeepsThePendingSecond()
{
    // Armed IDLE for a minute, 61 s before its entry; the manual run takes 50 s of it.
    setUp({ u"日 12:01:01 REC"_s, u"日 13:00 LATER"_s }, Noon, 1);
    schedulerOf(ctx()).setWithoutUnit(true);
    ravivar::buildReservList(ctx(), schedulerOf(ctx()), ctx().settings().reservFile);
    ravivar::advanceNext(ctx(), schedulerOf(ctx()));
    QCOMPARE(schedulerStateText(schedulerOf(ctx()).state()), u"IDLE"_s);
    ctx().clock().freeze(Noon.addSecs(50));
    ravivar::manualRun(ctx(), ownersOf(ctx()), schedulerOf(ctx()).upcoming().first(),
        schedulerOf(ctx()).runOptions());
    QCOMPARE(ctx().runLog().lines().size(), 1);
    // Re-armed from the clock: due in 11 s, not a whole minute after the manual run.
    QCOMPARE(schedulerStateText(schedulerOf(ctx()).state()), u"RESERV"_s);
    QVERIFY(schedulerOf(ctx()).timer().isActive());
    QCOMPARE(schedulerOf(ctx()).timer().interval(), 11000);
    QCOMPARE(countdownShown(), u"Now  12:00:50\r\nLast 00:00:11"_s);
}

void TestSchedulerTicks::waitsWhileAnEntryRuns()
{
    setUp({ u"日 12:00:01 SECOND"_s, u"日 13:00 LATER"_s }, Noon, 1);
    ravivar::startScheduler(ctx(), ownersOf(ctx()));
    Recorder rec(ctx());
    ravivar::buildReservList(ctx(), schedulerOf(ctx()), ctx().settings().reservFile);
    ravivar::advanceNext(ctx(), schedulerOf(ctx()));
    std::optional<RunGuard> other(std::in_place, ctx()); // another entry is running
    QSignalSpy ticks(&schedulerOf(ctx()).timer(), &QTimer::timeout);
    QTRY_COMPARE_WITH_TIMEOUT(ticks.size(), 1, 10000);
    QVERIFY(!schedulerOf(ctx()).timer().isActive());
    QVERIFY(rec.runs.isEmpty());
    QCOMPARE(shownPending(ctx()), u"2000/01/09 日 12:00:01 SECOND"_s);

    other.reset();
    QTRY_COMPARE(rec.runs, QStringList { u"2000/01/09 日 12:00:01 SECOND"_s });
    QCOMPARE(shownPending(ctx()), u"2000/01/09 日 13:00:00 LATER"_s);

    // A finished run with nobody waiting changes nothing.
    Q_EMIT ctx().entryFinished();
    QCoreApplication::processEvents();
    QCOMPARE(rec.runs.size(), 1);
}

void TestSchedulerTicks::dueDuringAnotherRun()
{
    // The first entry pauses a second; meanwhile the pending entry is moved on (as the settings
    // accept does) to one that is already due.
    setUp({ u"日 12:00:01 WAIT(100)"_s, u"日 12:00:01 XFAST"_s }, Noon, 1);
    linkOf(ctx()).setForcedSending(true);
    ravivar::startScheduler(ctx(), ownersOf(ctx()));
    Recorder rec(ctx());
    ravivar::buildReservList(ctx(), schedulerOf(ctx()), ctx().settings().reservFile);
    ravivar::advanceNext(ctx(), schedulerOf(ctx()));
    connect(&ctx(), &Context::formChanged, this, [this](FormPart part) {
        if (part == FormPart::Busy && schedulerOf(ctx()).pending().commands == u"WAIT(100)"_s
            && RunGuard::underWay(ctx()))
            QTimer::singleShot(
                100, &ctx(), [this] { ravivar::advanceNext(ctx(), schedulerOf(ctx())); });
    });
    QTRY_COMPARE_WITH_TIMEOUT(rec.busy.size(), 4, 15000);
    QCOMPARE(
        rec.busy, (QStringList { u"start WAIT(100)"_s, u"end"_s, u"start XFAST"_s, u"end"_s }));
    QTRY_COMPARE(shownPending(ctx()), QString());
    QCOMPARE(ctx().runLog().lines().size(), 2);
    // Forced sends to a closed port: the marks tell of that, not of the order.
    QVERIFY(ctx().runLog().lines()[0].mid(2).startsWith(u"2000/01/09 日 12:00:01 XFAST"_s));
    QVERIFY(ctx().runLog().lines()[1].mid(2).startsWith(u"2000/01/09 日 12:00:01 WAIT(100)"_s));
}

void TestSchedulerTicks::skipMarkedEntryLoggedAsSkipped()
{
    setUp({ u"日 12:00:01 REC"_s, u"日 13:00 LATER"_s }, Noon, 1);
    ravivar::startScheduler(ctx(), ownersOf(ctx()));
    ravivar::buildReservList(ctx(), schedulerOf(ctx()), ctx().settings().reservFile);
    ravivar::advanceNext(ctx(), schedulerOf(ctx()));
    schedulerOf(ctx()).setPendingSkip(!schedulerOf(ctx()).pending().skip);
    QTRY_COMPARE_WITH_TIMEOUT(ctx().runLog().lines().size(), 1, 10000);
    QVERIFY(ctx().runLog().lines()[0].startsWith(u"S 2000/01/09 日 12:00:01 REC"_s));
    QTRY_COMPARE(shownPending(ctx()), u"2000/01/09 日 13:00:00 LATER"_s);
    QVERIFY(!schedulerOf(ctx()).pending().skip);
}

QTEST_GUILESS_MAIN(TestSchedulerTicks)
#include "tst_schedulerticks.moc"
