// The journal on disk, the desktop's notifications and the scheduler's answer to a resume or a
// clock change, on a private session bus with a notification service of the test's own and the
// simulated unit on a pseudo-terminal.
#include "app/notices.h"
#include "app/precheck.h"
#include "app/programend.h"
#include "app/scheduler.h"
#include "app/sequences.h"
#include "app/sleepwake.h"
#include "core/journal.h"
#include "core/runguard.h"
#include "core/textops.h"
#include "desktop/duetimer.h"
#include "desktop/sleepinhibitor.h"
#include "desktop/timewatch.h"
#include "desktop/wakealarm.h"
#include "execution/macros.h"
#include "execution/runentry.h"
#include "link/link.h"
#include "schedule/pending.h"
#include "schedule/scheduler.h"
#include "settings/settings.h"
#include "support/executionsupport.h"
#include "support/logindstandin.h"
#include "support/privatebus.h"
#include "support/testsupport.h"
#include "unitsim.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <ctime>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace ravivar;

using namespace Qt::StringLiterals;

namespace {

const QString Rec = u"REC    D2/5(10)"_s;

QDateTime at(const QString &text)
{
    return QDateTime::fromString(text, u"yyyy/MM/dd HH:mm:ss.zzz"_s);
}

// A program in a temporary folder: settings naming the simulated unit, a macro file and the
// given reservation lines; notices on.
struct Rig
{
    TestApp app;
    UnitSim sim;
    Context &ctx = *app.ctx;

    explicit Rig(const QStringList &reservations, const QStringList &option1 = {})
    {
        QVERIFY2(sim.start(app.path(u"com1"_s)), qPrintable(sim.errorString()));
        app.writeFile(u"RAVIVAR.INI"_s,
            QStringList { u"[OPTION1]"_s, u"WAKEUP=1"_s } + option1
                + QStringList { u"[PORTS]"_s, u"COM1="_s + sim.linkPath() });
        app.writeFile(u"RAVIVAR.MAC"_s, { Rec });
        app.writeFile(u"RAVIVAR.LST"_s, reservations);
        ravivar::loadPorts(ctx);
        ravivar::enableNotices(ctx, linkOf(ctx));
    }

    QString journalPath() const { return app.path(u"RAVIVAR.LOG"_s); }

    // The journal's lines split at their tabs, the time stamp dropped.
    QList<QStringList> journal() const
    {
        QList<QStringList> out;
        const QString text = QString::fromUtf8(readBytes(journalPath()));
        for (const QString &line : text.split(u"\r\n"_s, Qt::SkipEmptyParts))
            out += line.split(u'\t').mid(1);
        return out;
    }
    QStringList events() const
    {
        QStringList out;
        for (const QStringList &fields : journal())
            out += fields.value(0);
        return out;
    }
    QList<QStringList> eventsNamed(const QString &name) const
    {
        QList<QStringList> out;
        for (const QStringList &fields : journal()) {
            if (fields.value(0) == name)
                out += fields;
        }
        return out;
    }
};

// While it lives, this thread may not hold a wake alarm itself (CAP_WAKE_ALARM out of its effective
// set, as for an ordinary user), also when the tests run as root.
class WithoutWakeCapability
{
public:
    WithoutWakeCapability()
    {
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct data[2] = { m_saved[0], m_saved[1] };
        data[CAP_WAKE_ALARM / 32].effective &= ~(1u << (CAP_WAKE_ALARM % 32));
        m_ok = ::syscall(SYS_capset, &m_header, data) == 0;
    }
    ~WithoutWakeCapability()
    {
        if (m_ok)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    WithoutWakeCapability(const WithoutWakeCapability &) = delete;
    WithoutWakeCapability &operator=(const WithoutWakeCapability &) = delete;

private:
    __user_cap_header_struct m_header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct m_saved[2] {};
    bool m_ok = false;
};

// What the journal writes for the texts the unit received.
QString sentField(const QList<QByteArray> &texts)
{
    QStringList out;
    for (const QByteArray &t : texts)
        out += Journal::field(QString::fromLatin1(t));
    return out.join(u' ');
}

} // namespace

class TestNotices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void fieldEscapesControls();
    void runsAreJournalledAndFailuresNotified();
    void eachMarkNotifiedOrNot_data();
    void eachMarkNotifiedOrNot();
    void linkChangesOncePerChange();
    void noticesFollowTheFacts();
    void entryWithoutCommandIsLogged();
    void missedEntriesAtStart_data();
    void missedEntriesAtStart();
    void missedEntriesNotifiedBeforeTheBoxes();
    void sessionBoundaries_data();
    void sessionBoundaries();
    void endInMidRunJournalled_data();
    void endInMidRunJournalled();
    void hangUpReloadsTheService();
    void lateUntilTheFirstByte();
    void runsWhileTheDiskIsFull_data();
    void runsWhileTheDiskIsFull();
    void watchListensForResumeAndClockSet();
    void rearmsAtOnceAfterJump_data();
    void rearmsAtOnceAfterJump();
    void rotatesAtOneMegabyte_data();
    void rotatesAtOneMegabyte();
    void unwritableJournalToldOnce_data();
    void unwritableJournalToldOnce();
    void silentWithoutService();
    void dueSecondFromTheWallClock();
    void lateLimitAfterResume_data();
    void lateLimitAfterResume();
    void passedOverThenSetBackCorrected();
    void lateByAnotherRunStillRuns();
    void jumpAcrossMidnight_data();
    void jumpAcrossMidnight();
    void clockSetBackRelistsAndCorrects();
    void sleepLocksAroundARun();
    void sleepCutsALongRunShort();
    void sleepLocksUnavailableToldOnce_data();
    void sleepLocksUnavailableToldOnce();
    void sleepLocksRefusedDuringSuspend();
    void sleepLocksAnsweredLate();
    void wokenByTheAlarmArmedAtSleep();
    void resumeByTheAlarm_data();
    void resumeByTheAlarm();
    void wakeAlarmAtTheLeadTime();
    void wakeAlarmHelper();
    void wakeTestFromTheMenu();
    void noWakeAlarmToldOnce_data();
    void noWakeAlarmToldOnce();
    void noBackWithoutLost();
    void precheckAheadOfEntry_data();
    void precheckAheadOfEntry();
    void precheckMinutesRead_data();
    void precheckMinutesRead();

private:
    PrivateBus m_bus;
    NotificationService m_service;
    LogindStandIn m_logind;
    QDBusConnection m_systemBus { QString() };
};

void TestNotices::initTestCase()
{
    QVERIFY2(m_bus.start(true), qPrintable(m_bus.errorString()));
    QVERIFY(m_service.registerOn(m_bus.connect(u"test-notifications"_s)));
    QVERIFY(m_logind.registerOn(m_bus.connect(u"test-logind"_s)));
    m_systemBus = m_bus.connect(u"test-system"_s);
    QVERIFY(m_systemBus.isConnected());
}

void TestNotices::init()
{
    m_service.notices.clear();
}

void TestNotices::fieldEscapesControls()
{
    QCOMPARE(Journal::field(u"/t2,5\r"_s), u"/t2,5\\r"_s);
    QCOMPARE(Journal::field(u"a\tb\nc\\d\x01"_s), u"a\\tb\\nc\\\\d\\x01"_s);
    QCOMPARE(Journal::field(u"録画 ;ニュース"_s), u"録画 ;ニュース"_s);
}

void TestNotices::runsAreJournalledAndFailuresNotified()
{
    Rig rig({ u"2030/01/07 10:00:00 REC ;ニュース"_s, u"2030/01/07 10:00:03 REC ;映画"_s });
    Context &ctx = rig.ctx;
    ctx.clock().setNow(at(u"2030/01/07 09:59:58.000"_s));
    ravivar::loadSequence(ctx, ownersOf(ctx), {});
    QCOMPARE(rig.events(), QStringList({ u"起動"_s, u"接続確認"_s }));
    QCOMPARE(rig.journal().at(0).value(1), ravivar::programTitle());
    QCOMPARE(rig.journal().at(1).value(1), u"<接続中>"_s);

    // The first entry runs with the unit answering, the second finds it silent.
    rig.sim.clearReceived();
    QTRY_COMPARE_WITH_TIMEOUT(ctx.runLog().lines().size(), 1, 20000);
    const QList<QByteArray> firstTexts = rig.sim.texts();
    rig.sim.clearReceived();
    rig.sim.setSilent(true);
    QTRY_COMPARE_WITH_TIMEOUT(ctx.runLog().lines().size(), 2, 20000);
    const QList<QByteArray> secondTexts = rig.sim.texts();

    QCOMPARE(
        rig.events(), QStringList({ u"起動"_s, u"接続確認"_s, u"実行"_s, u"接続断"_s, u"実行"_s }));
    const QList<QStringList> runs = rig.eventsNamed(u"実行"_s);
    QCOMPARE(runs.at(0).mid(0, 2), QStringList({ u"実行"_s, u"[ ]"_s }));
    // The entry as the on-screen log shows it, without the mark.
    auto shown = [&ctx](int i) { return ctx.runLog().lines().at(i).mid(2); };
    QCOMPARE(runs.at(0).value(3), shown(1));
    QVERIFY(shown(1).startsWith(u"2030/01/07 月 10:00:00 REC "_s));
    QVERIFY(shown(1).endsWith(u" ;ニュース"_s));
    QCOMPARE(runs.at(0).value(4), sentField(firstTexts));
    QVERIFY(runs.at(0).value(4).contains(u"/t2,5\\r"_s));
    QCOMPARE(runs.at(1).value(1), u"[C]"_s);
    QCOMPARE(runs.at(1).value(3), shown(0));
    QCOMPARE(runs.at(1).value(4), sentField(secondTexts));
    QVERIFY(!runs.at(1).value(4).contains(u"/t"_s));
    for (const QStringList &run : runs) {
        // Lateness against the due second: the timer may fire a little early or late.
        const QRegularExpressionMatch m = QRegularExpression(u"^(-?\\d+)ms$"_s).match(run.value(2));
        QVERIFY2(m.hasMatch(), qPrintable(run.value(2)));
        QVERIFY(m.captured(1).toLongLong() > -1000);
        QVERIFY(m.captured(1).toLongLong() < LateRunMs);
    }
    QCOMPARE(rig.eventsNamed(u"接続断"_s).at(0).value(1), u"<未接続>"_s);

    // The on-screen log as ever.
    QVERIFY(ctx.runLog().lines().at(0).startsWith(u"C 2030/01/07 月 10:00:03 REC"_s));
    QVERIFY(ctx.runLog().lines().at(1).startsWith(u"  2030/01/07 月 10:00:00 REC"_s));

    // One notice for the failed run, one for the link lost; none for the run that went well.
    QTRY_COMPARE(m_service.notices.size(), 2);
    QTest::qWait(200);
    QCOMPARE(m_service.summaries(),
        QStringList({ u"送信機との接続が切れました"_s, u"予約の実行結果: C"_s }));
    QVERIFY(m_service.notices.at(1).body.contains(u"10:00:03 REC"_s));
    QVERIFY(m_service.notices.at(1).body.contains(u"送信機が応答しませんでした"_s));
    QCOMPARE(m_service.notices.at(1).appName, u"RAVivar"_s);
    // Both failures stay until dismissed; the lost link's "<未接続>" is plain text.
    for (const NotificationService::Notice &n : std::as_const(m_service.notices)) {
        QCOMPARE(n.urgency, 2);
        QCOMPARE(n.icon, u"io.github.ravivar.Ravivar"_s);
    }
    QVERIFY2(m_service.notices.at(0).body.startsWith(u"&lt;未接続&gt;\n"_s),
        qPrintable(m_service.notices.at(0).body));

    // A manual run carries no lateness; the end is the last line.
    schedulerOf(ctx).setWithoutUnit(true);
    ravivar::manualRun(ctx, ownersOf(ctx), occurrenceFromText(u"2030/01/07 月 10:00:03 REC"_s),
        schedulerOf(ctx).runOptions());
    ravivar::endProc(ctx, linkOf(ctx));
    const QList<QStringList> manual = rig.eventsNamed(u"手動実行"_s);
    QCOMPARE(manual.size(), 1);
    QCOMPARE(manual.at(0).mid(1, 2), QStringList({ u"[N]"_s, u"-"_s }));
    QCOMPARE(rig.events().constLast(), u"終了"_s);

    // Every line: local time to the millisecond, UTF-8, CRLF.
    const QByteArray bytes = readBytes(rig.journalPath());
    QVERIFY(bytes.endsWith("\r\n"));
    QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));
    const QRegularExpression stamp(u"^2030/01/07 (09:59|10:00):\\d\\d\\.\\d{3}\t"_s);
    for (const QString &line : QString::fromUtf8(bytes).split(u"\r\n"_s, Qt::SkipEmptyParts))
        QVERIFY2(stamp.match(line).hasMatch(), qPrintable(line));
}

void TestNotices::eachMarkNotifiedOrNot_data()
{
    QTest::addColumn<bool>("unit"); // the port open on the unit
    QTest::addColumn<bool>("silent"); // the unit does not answer
    QTest::addColumn<bool>("forced");
    QTest::addColumn<bool>("noDevice");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("mark");
    QTest::addColumn<QString>("meaning"); // empty: no notice

    const QString rec = u"2030/01/07 月 10:00:00 REC"_s;
    QTest::newRow("ran") << true << false << false << false << rec << u" "_s << QString();
    QTest::newRow("no device") << false << false << false << true << rec << u"N"_s << QString();
    QTest::newRow("skipped") << true << false << false << false << u"S "_s + rec << u"S"_s
                             << QString();
    QTest::newRow("check failed, no port") << false << false << false << false << rec << u"C"_s
                                           << u"C: ポートが開いていません。送信しませんでした"_s;
    QTest::newRow("check failed, unit silent")
        << true << true << false << false << rec << u"C"_s
        << u"C: 送信機が応答しませんでした（電源とケーブルを確かめてください）。送信しませんでした"_s;
    QTest::newRow("port closed, forced")
        << false << false << true << false << rec << u"T"_s << u"ポートが閉じていて"_s;
    QTest::newRow("missing macro")
        << false << false << false << true << u"2030/01/07 月 10:00:00 NOSUCH"_s << u"M"_s
        << u"マクロが見つからない"_s;
    QTest::newRow("forced") << true << false << true << false << rec << u"F"_s
                            << u"強制送信モード"_s;
    QTest::newRow("no command") << true << false << false << false << u"2030/01/07 月 10:00:00"_s
                                << u"E"_s << u"コマンドがない"_s;
}

void TestNotices::eachMarkNotifiedOrNot()
{
    QFETCH(bool, unit);
    QFETCH(bool, silent);
    QFETCH(bool, forced);
    QFETCH(bool, noDevice);
    QFETCH(QString, entry);
    QFETCH(QString, mark);
    QFETCH(QString, meaning);

    Rig rig({});
    Context &ctx = rig.ctx;
    if (unit) {
        setComPort(ctx, 1);
        linkOf(ctx).open(ctx.settings().comPort);
        QVERIFY(linkOf(ctx).portOpen());
    }
    rig.sim.setSilent(silent);
    setMacroFile(ctx, rig.app.path(u"RAVIVAR.MAC"_s));
    ravivar::loadMacros(ctx, ownersOf(ctx).macros, ctx.settings().macroFile);
    linkOf(ctx).setForcedSending(forced);
    schedulerOf(ctx).setWithoutUnit(noDevice);
    ravivar::manualRun(
        ctx, ownersOf(ctx), occurrenceFromText(entry), schedulerOf(ctx).runOptions());
    QCOMPARE(ctx.runLog().lines().size(), 1);
    QCOMPARE(ctx.runLog().lines().at(0).left(1), mark);
    QCOMPARE(rig.eventsNamed(u"手動実行"_s).value(0).value(1), u'[' + mark + u']');

    const QString notice = u"予約の実行結果: "_s + mark;
    if (meaning.isEmpty()) {
        QTest::qWait(200);
        QVERIFY2(
            !m_service.summaries().contains(notice), qPrintable(m_service.summaries().join(u'|')));
    } else {
        QTRY_VERIFY(m_service.summaries().contains(notice));
        QCOMPARE(m_service.summaries().count(notice), 1);
        const NotificationService::Notice &n
            = m_service.notices.at(m_service.summaries().indexOf(notice));
        QVERIFY2(n.body.contains(meaning), qPrintable(n.body));
        QVERIFY(n.body.startsWith(entry.mid(entry.startsWith(u"S "_s) ? 2 : 0)));
        QCOMPARE(n.urgency, 2); // a failure stays until dismissed
        QCOMPARE(n.icon, u"io.github.ravivar.Ravivar"_s);
    }
}

void TestNotices::linkChangesOncePerChange()
{
    Rig rig({}, { u"PXCHECK=1"_s });
    Context &ctx = rig.ctx;
    ravivar::loadSequence(ctx, ownersOf(ctx), {});
    QVERIFY(linkOf(ctx).answered());
    // The scheduler's idle minute, as its timer would deliver it.
    auto idleMinute = [&ctx] {
        schedulerOf(ctx).setState(SchedulerState::Idle);
        ravivar::schedulerTick(ctx, ownersOf(ctx));
    };
    rig.sim.setSilent(true);
    idleMinute();
    idleMinute();
    QVERIFY(!linkOf(ctx).answered());
    rig.sim.setSilent(false);
    idleMinute();
    idleMinute();
    QVERIFY(linkOf(ctx).answered());

    QCOMPARE(rig.events(), QStringList({ u"起動"_s, u"接続確認"_s, u"接続断"_s, u"接続回復"_s }));
    QCOMPARE(rig.journal().at(3).value(1), u"<接続中>"_s);
    // "Back" takes the place of "lost": one notice for the one fact, not urgent, kept 30 s.
    QTRY_COMPARE(m_service.summaries(), QStringList({ u"送信機との接続が戻りました"_s }));
    QTest::qWait(200);
    QCOMPARE(m_service.notices.size(), 1);
    const NotificationService::Notice &n = m_service.notices.at(0);
    QCOMPARE(n.replaced, 1);
    QCOMPARE(n.urgency, 1);
    QCOMPARE(n.expireTimeout, 30000);
    QCOMPARE(n.body, u"&lt;接続中&gt;"_s);
}

void TestNotices::noticesFollowTheFacts()
{
    Rig rig({}, { u"PXCHECK=1"_s });
    Context &ctx = rig.ctx;
    ravivar::loadSequence(ctx, ownersOf(ctx), {});
    QVERIFY(linkOf(ctx).answered());

    // Pulled: told at once, without waiting for a check.
    rig.sim.unplug();
    QTRY_COMPARE_WITH_TIMEOUT(rig.events().constLast(), u"接続断"_s, 5000);
    QTRY_COMPARE(m_service.shownSummaries(), QStringList({ u"送信機との接続が切れました"_s }));
    QCOMPARE(m_service.notices.at(0).urgency, 2);
    QVERIFY2(statusText(ctx, schedulerOf(ctx), linkOf(ctx)).contains(u"接続: <未接続>"_s),
        qPrintable(statusText(ctx, schedulerOf(ctx), linkOf(ctx))));
    QCOMPARE(currentAlert(ctx).state, AlertState::LinkLost);

    // Back: the port reopened, the unit checked, the warning replaced.
    QVERIFY2(rig.sim.plugIn(), qPrintable(rig.sim.errorString()));
    QTRY_COMPARE_WITH_TIMEOUT(rig.events().constLast(), u"接続回復"_s, 10000);
    QTRY_COMPARE(m_service.shownSummaries(), QStringList({ u"送信機との接続が戻りました"_s }));
    QCOMPARE(m_service.notices.size(), 1);
    QCOMPARE(m_service.notices.at(0).urgency, 1);
    QVERIFY2(statusText(ctx, schedulerOf(ctx), linkOf(ctx)).contains(u"接続: <接続中>"_s),
        qPrintable(statusText(ctx, schedulerOf(ctx), linkOf(ctx))));
    QCOMPARE(currentAlert(ctx).state, AlertState::Normal);
    QCOMPARE(rig.events().count(u"接続断"_s), 1);

    // A failed run's warning is taken back once a run goes well.
    schedulerOf(ctx).setWithoutUnit(false);
    rig.sim.setSilent(true);
    ravivar::manualRun(ctx, ownersOf(ctx), occurrenceFromText(u"2030/01/07 月 10:00:00 REC"_s),
        schedulerOf(ctx).runOptions());
    QTRY_VERIFY(m_service.shownSummaries().contains(u"予約の実行結果: C"_s));
    rig.sim.setSilent(false);
    ravivar::manualRun(ctx, ownersOf(ctx), occurrenceFromText(u"2030/01/07 月 10:00:00 REC"_s),
        schedulerOf(ctx).runOptions());
    QCOMPARE(ctx.runLog().lines().at(0).left(1), u" "_s);
    QTRY_COMPARE(m_service.shownSummaries(), QStringList({ u"送信機との接続が戻りました"_s }));
    QTest::qWait(200);
    QCOMPARE(m_service.shownSummaries(), QStringList({ u"送信機との接続が戻りました"_s }));
}

void TestNotices::noBackWithoutLost()
{
    // The unit is off at start: the first check fails without a notice, so its first answer is
    // no "back" either.
    Rig rig({}, { u"PXCHECK=1"_s });
    Context &ctx = rig.ctx;
    rig.sim.setSilent(true);
    ravivar::loadSequence(ctx, ownersOf(ctx), {});
    QVERIFY(!linkOf(ctx).answered());
    rig.sim.setSilent(false);
    schedulerOf(ctx).setState(SchedulerState::Idle);
    ravivar::schedulerTick(ctx, ownersOf(ctx));
    QVERIFY(linkOf(ctx).answered());
    QCOMPARE(rig.events(), QStringList({ u"起動"_s, u"接続確認"_s, u"接続回復"_s }));
    QTest::qWait(200);
    QVERIFY2(m_service.notices.isEmpty(), qPrintable(m_service.summaries().join(u'|')));
}

void TestNotices::precheckAheadOfEntry_data()
{
    QTest::addColumn<QString>("fault"); // silent, unplugged, replugged, none
    QTest::addColumn<QString>("told"); // the notice's body; empty: no notice

    QTest::newRow("unit silent")
        << u"silent"_s << u"送信機が応答しませんでした（電源とケーブルを確かめてください）"_s;
    QTest::newRow("port gone") << u"unplugged"_s << u"がなくなりました"_s;
    QTest::newRow("port back: reopened") << u"replugged"_s << QString();
    QTest::newRow("all well") << u"none"_s << QString();
}

void TestNotices::precheckAheadOfEntry()
{
    QFETCH(QString, fault);
    QFETCH(QString, told);

    Rig rig({ u"2030/01/07 10:05:00 REC ;録画"_s });
    Context &ctx = rig.ctx;
    PreCheck preCheck(ctx, ownersOf(ctx));
    QSignalSpy checked(&preCheck, &PreCheck::checked);
    // Three minutes ahead of the entry is a second away.
    ctx.clock().setNow(at(u"2030/01/07 10:01:59.000"_s));
    ravivar::loadSequence(ctx, ownersOf(ctx), {});
    QVERIFY(linkOf(ctx).answered());
    const int startTexts = int(rig.sim.texts().size());

    if (fault == u"silent"_s)
        rig.sim.setSilent(true);
    if (fault != u"silent"_s && fault != u"none"_s) {
        rig.sim.unplug();
        linkOf(ctx).send(u"\r"_s); // the write into the vanished device shows it gone
        QTRY_VERIFY_WITH_TIMEOUT(!linkOf(ctx).portOpen(), 10000);
    }
    if (fault == u"replugged"_s)
        QVERIFY2(rig.sim.plugIn(), qPrintable(rig.sim.errorString()));

    QTRY_COMPARE_WITH_TIMEOUT(checked.size(), 1, 20000);
    QCOMPARE(checked.at(0).at(0).toBool(), told.isEmpty());
    QCOMPARE(linkOf(ctx).answered(), told.isEmpty());
    // Checked, nothing sent: the entry is still three minutes away.
    QVERIFY(ctx.runLog().lines().isEmpty());
    for (const QByteArray &text : rig.sim.texts().mid(startTexts))
        QVERIFY2(!text.startsWith("/t"), text.constData());
    if (fault == u"replugged"_s || fault == u"none"_s)
        QVERIFY(linkOf(ctx).portOpen());

    if (told.isEmpty()) {
        QTest::qWait(200);
        // A unit pulled and back before the check: the one notice says it is back.
        const QStringList shown = fault == u"replugged"_s
            ? QStringList({ u"送信機との接続が戻りました"_s })
            : QStringList();
        QCOMPARE(m_service.shownSummaries(), shown);
        QCOMPARE(m_service.notices.size(), shown.size());
        return;
    }
    // One notice, at once: for a pulled unit it takes the place of "link lost".
    QTRY_COMPARE(m_service.notices.size(), 1);
    QTest::qWait(200);
    QCOMPARE(m_service.notices.size(), 1);
    const NotificationService::Notice &n = m_service.notices.at(0);
    QCOMPARE(n.summary,
        u"送信機が応答しません — 3 分後に予約 2030/01/07 月 10:05:00 REC ;録画 があります"_s);
    QVERIFY2(n.body.contains(told), qPrintable(n.body));
    QCOMPARE(n.urgency, 2);
    QCOMPARE(rig.events().mid(2), QStringList({ u"接続断"_s, u"事前確認失敗"_s }));

    // The unit answers when the entry runs: the warning gives way to "back".
    if (fault == u"silent"_s) {
        rig.sim.setSilent(false);
        ravivar::manualRun(ctx, ownersOf(ctx),
            occurrenceFromText(u"2030/01/07 月 10:05:00 REC ;録画"_s),
            schedulerOf(ctx).runOptions());
        QTRY_COMPARE(m_service.shownSummaries(), QStringList({ u"送信機との接続が戻りました"_s }));
        QCOMPARE(m_service.notices.size(), 1);
        QCOMPARE(m_service.notices.at(0).urgency, 1);
    }
}

void TestNotices::precheckMinutesRead_data()
{
    QTest::addColumn<QString>("setting"); // PRECHECK; empty: none written
    QTest::addColumn<int>("minutes");

    QTest::newRow("default") << QString() << 3;
    QTest::newRow("off") << u"0"_s << 0;
    QTest::newRow("ten") << u"10"_s << 10;
    QTest::newRow("unreadable") << u"soon"_s << 3;
    QTest::newRow("negative") << u"-5"_s << 0;
}

void TestNotices::precheckMinutesRead()
{
    QFETCH(QString, setting);
    QFETCH(int, minutes);
    Rig rig({});
    if (!setting.isNull())
        QVERIFY(ravivar::writeIniString(rig.ctx, u"OPTION2"_s, u"PRECHECK"_s, setting));
    ravivar::loadSettings(rig.ctx);
    QCOMPARE(PreCheck::minutes(rig.ctx), minutes);
}

void TestNotices::entryWithoutCommandIsLogged()
{
    // The comment where the command should be, then an entry that sends.
    Rig rig({ u"2030/01/07 10:00:00 ;REC ドラマ"_s, u"2030/01/07 10:00:02 REC ;映画"_s });
    Context &ctx = rig.ctx;
    rig.app.dialogs().defaultAnswer = false; // the list check's question
    ctx.clock().setNow(at(u"2030/01/07 09:59:58.500"_s));
    ravivar::loadSequence(ctx, ownersOf(ctx), {});
    rig.sim.clearReceived();
    QTRY_COMPARE_WITH_TIMEOUT(ctx.runLog().lines().size(), 2, 20000);

    const QString logged = ctx.runLog().lines().at(1);
    QVERIFY2(logged.startsWith(u"E 2030/01/07 月 10:00:00 "_s), qPrintable(logged));
    QVERIFY(logged.endsWith(u" ;REC ドラマ"_s));
    QVERIFY(ctx.runLog().lines().at(0).startsWith(u"  2030/01/07 月 10:00:02 REC"_s));
    // Nothing went to the unit for it, not even a check: only the second entry's.
    QList<QByteArray> sends;
    for (const QByteArray &text : rig.sim.texts()) {
        if (text.startsWith("/t"))
            sends += text;
    }
    QCOMPARE(sends, QList<QByteArray>({ "/t2,5\r" }));
    QCOMPARE(rig.sim.texts().count("/c\r"), 1);

    const QList<QStringList> runs = rig.eventsNamed(u"実行"_s);
    QCOMPARE(runs.size(), 2);
    QCOMPARE(runs.at(0).value(1), u"[E]"_s);
    QCOMPARE(runs.at(0).value(3), logged.mid(2));
    QCOMPARE(runs.at(0).value(4), QString());
    QTRY_VERIFY(m_service.summaries().contains(u"予約の実行結果: E"_s));
    // Told by the list check at the start too.
    QVERIFY2(rig.app.dialogs().texts().join(u'|').contains(
                 u"2030/01/07 10:00:00 => ;REC ドラマ [コマンドがありません]"_s),
        qPrintable(rig.app.dialogs().texts().join(u'|')));
}

void TestNotices::missedEntriesAtStart_data()
{
    QTest::addColumn<QStringList>("journal"); // earlier lines; empty: no journal
    QTest::addColumn<QString>("now");
    QTest::addColumn<QStringList>("reservations");
    QTest::addColumn<QStringList>("missed"); // due moments
    QTest::addColumn<QString>("boxTail"); // how the box ends its list
    QTest::addColumn<bool>("unsure"); // the last session ended without its end line

    const QStringList week = { u"日 11:00 REC ;日"_s, u"月 11:00 REC ;月"_s, u"火 11:00 REC ;火"_s,
        u"水 11:00 REC ;水"_s, u"木 11:00 REC ;木"_s, u"金 11:00 REC ;金"_s,
        u"土 11:00 REC ;土"_s };
    const QStringList session = { u"2030/01/05 08:00:00.000\t起動\tPalvexTimer 1.32"_s,
        u"2030/01/05 08:30:00.250\t実行\t[ ]\t250ms\t2030/01/05 土 08:30:00 REC\t\\r"_s };
    const QStringList gapLines = { u"2030/01/05 08:30 REC ;ran before the gap"_s,
        u"月 09:00 REC ;weekly"_s, u"2030/01/06 10:00:00 REC ;dated"_s, u"2030/01/06 23:00 REC,,"_s,
        u"2030/01/07 12:30 REC ;still to come"_s };
    const QStringList gapDue
        = { u"2030/01/06 10:00:00"_s, u"2030/01/06 23:00:00"_s, u"2030/01/07 09:00:00"_s };
    QTest::newRow("gap of two days")
        << QStringList(session) + QStringList { u"2030/01/05 08:31:00.000\t終了"_s }
        << u"2030/01/07 12:00:00.000"_s << gapLines << gapDue << QString() << false;
    // It may have run on with a journal it could not write, or stopped at once: who knows.
    QTest::newRow("the last session without its end line")
        << session << u"2030/01/07 12:00:00.000"_s << gapLines << gapDue << QString() << true;
    QTest::newRow("clean restart within the minute")
        << QStringList { u"2030/01/07 12:00:00.050\t実行\t[ ]\t50ms\t2030/01/07 月 12:00:00 REC\t\\r"_s,
               u"2030/01/07 12:00:05.000\t終了"_s }
        << u"2030/01/07 12:00:40.000"_s << QStringList { u"2030/01/07 12:00 REC"_s }
        << QStringList {} << QString() << false;
    QTest::newRow("an entry due at the start itself runs")
        << QStringList { u"2030/01/07 11:59:00.000\t終了"_s } << u"2030/01/07 12:00:00.400"_s
        << QStringList { u"2030/01/07 12:00 REC"_s } << QStringList {} << QString() << false;
    QStringList month;
    for (int d = 8; d <= 31; ++d)
        month += u"2029/12/%1 11:00:00"_s.arg(d, 2, 10, QChar(u'0'));
    for (int d = 1; d <= 7; ++d)
        month += u"2030/01/%1 11:00:00"_s.arg(d, 2, 10, QChar(u'0'));
    QTest::newRow("no further back than 31 days")
        << QStringList { u"2029/10/01 09:00:00.000\t終了"_s } << u"2030/01/07 12:00:00.000"_s
        << week << month << u"ほか 26 件"_s << false;
    QTest::newRow("the first start") << QStringList {} << u"2030/01/07 12:00:00.000"_s << week
                                     << QStringList {} << QString() << false;
}

void TestNotices::missedEntriesAtStart()
{
    QFETCH(QStringList, journal);
    QFETCH(QString, now);
    QFETCH(QStringList, reservations);
    QFETCH(QStringList, missed);
    QFETCH(QString, boxTail);
    QFETCH(bool, unsure);
    const QString event = unsure ? u"未確認"_s : u"未実行"_s;

    Rig rig(reservations);
    Context &ctx = rig.ctx;
    if (!journal.isEmpty())
        QVERIFY(writeBytes(rig.journalPath(), crlfBytes(journal)));
    ctx.clock().setNow(at(now));
    rig.sim.clearReceived();
    ravivar::loadSequence(ctx, ownersOf(ctx), {});

    const QList<QStringList> lines = rig.journal().mid(journal.size());
    QCOMPARE(lines.value(0).value(0), u"起動"_s);
    QStringList due;
    for (const QStringList &fields : rig.eventsNamed(event))
        due += fields.value(1);
    QCOMPARE(due, missed);
    // Never called not run when that cannot be told, nor the other way round.
    QVERIFY(rig.eventsNamed(unsure ? u"未実行"_s : u"未確認"_s).isEmpty());
    QCOMPARE(rig.eventsNamed(u"記録欠落"_s).size(), unsure ? 1 : 0);

    const QStringList boxes = rig.app.dialogs().texts();
    if (missed.isEmpty()) {
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(u'|')));
    } else {
        QVERIFY2(boxes.size() == 1, qPrintable(boxes.join(u'|')));
        QVERIFY(boxes.at(0).contains(QString::number(missed.size()) + u" 件"_s));
        QVERIFY(boxes.at(0).contains(rig.journalPath()));
        QVERIFY(boxes.at(0).contains(
            unsure ? u"実行されたか確認できません"_s : u"実行されませんでした"_s));
        const QString first = rig.eventsNamed(event).at(0).value(2);
        QVERIFY(first.contains(u"REC          "_s)); // the journal keeps the list's columns
        QVERIFY2(
            boxes.at(0).contains(u"\n"_s + first.simplified() + u"\n"_s), qPrintable(boxes.at(0)));
        if (!boxTail.isEmpty())
            QVERIFY2(boxes.at(0).contains(boxTail), qPrintable(boxes.at(0)));
        QTRY_COMPARE(m_service.notices.size(), 1);
        const QString count = QString::number(missed.size()) + u" 件"_s;
        QCOMPARE(m_service.notices.at(0).summary,
            unsure ? u"記録が途切れています。"_s + count + u"の予約は実行されたか確認できません"_s
                   : u"実行されなかった予約が "_s + count + u"あります"_s);
        QCOMPARE(m_service.notices.at(0).urgency, 2);
    }
    // Nothing is caught up: only the start's check reached the unit.
    for (const QByteArray &text : rig.sim.texts())
        QVERIFY2(!text.startsWith("/t"), text.constData());
    if (now.endsWith(u"12:00:00.400"_s)) {
        QTRY_COMPARE(ctx.runLog().lines().size(), 1); // due at the start: the scheduler runs it
    } else {
        QTest::qWait(300);
        QVERIFY(ctx.runLog().lines().isEmpty());
    }
    if (missed.isEmpty()) {
        QTest::qWait(200);
        QVERIFY2(m_service.notices.isEmpty(), qPrintable(m_service.summaries().join(u'|')));
    }
}

void TestNotices::missedEntriesNotifiedBeforeTheBoxes()
{
    Rig rig({ u"2030/01/07 10:00 REC ;missed"_s });
    Context &ctx = rig.ctx;
    // An unattended start: the unit is not there, and its box is left open.
    rig.app.writeFile(u"RAVIVAR.INI"_s,
        { u"[OPTION1]"_s, u"WAKEUP=1"_s, u"[PORTS]"_s, u"COM1="_s + rig.app.path(u"nothere"_s) });
    ravivar::loadPorts(ctx);
    QVERIFY(writeBytes(rig.journalPath(), crlfBytes({ u"2030/01/07 09:00:00.000\t終了"_s })));
    ctx.clock().setNow(at(u"2030/01/07 12:00:00.000"_s));
    QStringList noticesWhileOpen = { u"(no box)"_s };
    rig.app.dialogs().whileShown = [&](const ScriptedDialogs::Shown &box) {
        if (!box.text.contains(u"ポートが開けません"_s))
            return;
        (void)QTest::qWaitFor([this] { return !m_service.notices.isEmpty(); }, 10000);
        noticesWhileOpen = m_service.summaries();
    };
    ravivar::loadSequence(ctx, ownersOf(ctx), {});
    QCOMPARE(noticesWhileOpen, QStringList { u"実行されなかった予約が 1 件あります"_s });
    QCOMPARE(rig.eventsNamed(u"未実行"_s).size(), 1);
    // The box about them still comes, after the port's.
    const QStringList boxes = rig.app.dialogs().texts();
    QCOMPARE(boxes.size(), 2);
    QVERIFY(boxes.at(1).contains(u"実行されませんでした"_s));
    QTest::qWait(200);
    QCOMPARE(m_service.notices.size(), 1);
}

void TestNotices::sessionBoundaries_data()
{
    QTest::addColumn<QStringList>("journal"); // earlier lines
    QTest::addColumn<bool>("systemBus"); // else none: the sleep locks are refused at once
    QTest::addColumn<QString>("gapFrom"); // the 記録欠落 line's start; empty: none expected

    const QStringList ended = { u"2030/01/05 08:00:00.000\t起動\tPalvexTimer 1.32"_s,
        u"2030/01/05 08:30:00.250\t実行\t[ ]\t250ms\t2030/01/05 土 08:30:00 REC\t\\r"_s,
        u"2030/01/05 08:31:00.000\t終了"_s };
    QTest::newRow("no system bus, after a clean end") << ended << false << QString();
    // A start that wrote a line before its start line and went no further.
    QTest::newRow("a line after the end line")
        << ended + QStringList { u"2030/01/05 09:00:00.000\tスリープ抑止なし\tx"_s } << true
        << QString();
    QTest::newRow("an ended session, then one without its end")
        << ended
            + QStringList { u"2030/01/06 09:00:00.000\t起動\tPalvexTimer 1.32"_s,
                  u"2030/01/06 09:30:00.000\t接続確認\t<接続中>"_s }
        << false << u"2030/01/06 09:30:00.000"_s;
}

// A session's first line is its start, whatever is told before it; the scan for missed entries
// starts at the last session's end line, not at whatever line came last.
void TestNotices::sessionBoundaries()
{
    QFETCH(QStringList, journal);
    QFETCH(bool, systemBus);
    QFETCH(QString, gapFrom);

    Rig rig({ u"月 09:00 REC ;weekly"_s, u"2030/01/06 10:00:00 REC ;dated"_s,
        u"2030/01/07 12:30 REC ;still to come"_s });
    Context &ctx = rig.ctx;
    QVERIFY(writeBytes(rig.journalPath(), crlfBytes(journal)));
    ctx.clock().setNow(at(u"2030/01/07 12:00:00.000"_s));
    // As the program starts: the sleep locks are asked for before the load sequence.
    ravivar::useSleepLocks(ctx, ownersOf(ctx),
        systemBus ? m_systemBus : QDBusConnection(u"no-such-bus"_s),
        u"/nonexistent/ravivar-wakealarm"_s);
    ravivar::loadSequence(ctx, ownersOf(ctx), {});

    const QList<QStringList> lines = rig.journal().mid(journal.size());
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines.at(0).value(0), u"起動"_s);
    if (!systemBus)
        QCOMPARE(rig.eventsNamed(u"スリープ抑止なし"_s).size(), 1);
    const QList<QStringList> gaps = rig.eventsNamed(u"記録欠落"_s);
    QCOMPARE(gaps.size(), gapFrom.isEmpty() ? 0 : 1);
    if (!gapFrom.isEmpty())
        QCOMPARE(gaps.at(0).value(1), gapFrom);
    const QString event = gapFrom.isEmpty() ? u"未実行"_s : u"未確認"_s;
    QStringList due;
    for (const QStringList &fields : rig.eventsNamed(event))
        due += fields.value(1);
    QCOMPARE(due, QStringList({ u"2030/01/06 10:00:00"_s, u"2030/01/07 09:00:00"_s }));
    QTRY_COMPARE(m_service.notices.size(), 1);
    QCOMPARE(m_service.notices.at(0).summary,
        gapFrom.isEmpty() ? u"実行されなかった予約が 2 件あります"_s
                          : u"記録が途切れています。2 件の予約は実行されたか確認できません"_s);
}

void TestNotices::endInMidRunJournalled_data()
{
    QTest::addColumn<int>("signal"); // 0: the desktop session's end, told without a signal
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP (the window ends with its terminal)") << SIGHUP;
    QTest::newRow("the session's end") << 0;
}

// The unit has received part of an entry when the program is told to end: the run's line says
// what went out and that it was cut, then the end line; the run, going on, logs nothing more.
void TestNotices::endInMidRunJournalled()
{
    QFETCH(int, signal);
    struct sigaction hangUp = {};
    if (signal == SIGHUP
        && (sigaction(SIGHUP, nullptr, &hangUp) != 0 || hangUp.sa_handler == SIG_IGN))
        QSKIP("started ignoring SIGHUP (nohup): the program leaves it ignored");

    Rig rig({ u"2030/01/07 10:00:00 REC,WAIT(150) ;録画"_s });
    Context &ctx = rig.ctx;
    int terminated = 0;
    ProgramEnd end(ctx, linkOf(ctx), [&terminated] { ++terminated; });
    QVERIFY(end.watchSignals());
    // As soon as the send command is out, from inside the run's wait.
    QList<QByteArray> received;
    QObject::connect(&linkOf(ctx), &Link::sent, &ctx, [&](const QString &text) {
        if (text != u"/t2,5\r"_s)
            return;
        QTimer::singleShot(50, &end, [&] {
            received = rig.sim.texts();
            if (signal != 0)
                ::raise(signal);
            else
                end.end();
        });
    });
    ctx.clock().setNow(at(u"2030/01/07 09:59:58.000"_s));
    ravivar::loadSequence(ctx, ownersOf(ctx), {});
    rig.sim.clearReceived();
    QTRY_COMPARE_WITH_TIMEOUT(terminated, 1, 20000);
    QVERIFY(end.ended());
    // The run goes on here (a real end stops the process): it adds nothing once cut.
    QTRY_VERIFY_WITH_TIMEOUT(!RunGuard::underWay(ctx), 20000);
    QTest::qWait(100);

    const QStringList events = rig.events();
    QCOMPARE(events.mid(events.size() - 2), QStringList({ u"実行"_s, u"終了"_s }));
    const QList<QStringList> runs = rig.eventsNamed(u"実行"_s);
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.at(0).value(1), u"[I]"_s);
    QVERIFY2(
        runs.at(0).value(3).contains(u"10:00:00 REC,WAIT(150)"_s), qPrintable(runs.at(0).value(3)));
    QVERIFY(runs.at(0).value(3).endsWith(u";録画"_s));
    // What the unit received until the end.
    QCOMPARE(runs.at(0).value(4), sentField(received));
    QVERIFY(runs.at(0).value(4).endsWith(u"/t2,5\\r"_s));
    QCOMPARE(ctx.runLog().lines().size(), 1);
    QVERIFY2(ctx.runLog().lines().at(0).startsWith(u"I 2030/01/07 月 10:00:00 REC"_s),
        qPrintable(ctx.runLog().lines().at(0)));
}

// SIGHUP to the service reads the settings file again, with the files it names; after a run
// under way, never inside it.
void TestNotices::hangUpReloadsTheService()
{
    struct sigaction hangUp = {};
    if (sigaction(SIGHUP, nullptr, &hangUp) != 0 || hangUp.sa_handler == SIG_IGN)
        QSKIP("started ignoring SIGHUP (nohup): the program leaves it ignored");
    Rig rig({ u"2030/01/07 11:00:00 REC ;古い予約"_s });
    Context &ctx = rig.ctx;
    ProgramEnd end(ctx, linkOf(ctx), {});
    end.reloadOnHangUp([&ctx] { ravivar::reloadAll(ctx, ownersOf(ctx)); });
    QVERIFY(end.watchSignals());
    ctx.clock().setNow(at(u"2030/01/07 09:59:59.000"_s));
    ravivar::loadSequence(ctx, ownersOf(ctx), {});
    QVERIFY(shownPending(ctx).contains(u"古い予約"_s));

    // Another list named in the settings file; the signal comes in the middle of a run.
    const QString other
        = rig.app.writeFile(u"OTHER.LST"_s, { u"2030/01/07 12:00:00 REC ;新しい予約"_s });
    QFile ini(rig.app.path(u"RAVIVAR.INI"_s));
    QVERIFY(ini.open(QIODevice::Append));
    QVERIFY(ini.write((u"[OPTION]\r\nRESERVFILE="_s + other + u"\r\n"_s).toUtf8()) > 0);
    ini.close();
    bool reloadedInRun = false;
    QObject::connect(&ctx, &Context::filesLoading, &ctx,
        [&ctx, &reloadedInRun] { reloadedInRun = reloadedInRun || RunGuard::underWay(ctx); });
    QTimer::singleShot(100, &ctx, [] { ::raise(SIGHUP); });
    ravivar::manualRun(ctx, ownersOf(ctx),
        occurrenceFromText(u"2030/01/07 月 10:00:00 REC,WAIT(50)"_s),
        schedulerOf(ctx).runOptions());
    QTRY_VERIFY(shownPending(ctx).contains(u"新しい予約"_s));
    QVERIFY(!reloadedInRun);
    QVERIFY(!end.ended());
    QCOMPARE(ctx.settings().reservFile, other);
    QCOMPARE(rig.eventsNamed(u"再読込"_s).size(), 1);
}

// After a replug the first write finds the old device dead and the port is opened anew: the run
// is late until its first byte reached the unit, not from the moment it began.
void TestNotices::lateUntilTheFirstByte()
{
    Rig rig({ u"2030/01/07 10:00:00 REC"_s });
    Context &ctx = rig.ctx;
    ctx.clock().setNow(at(u"2030/01/07 09:59:58.000"_s));
    ravivar::loadSequence(ctx, ownersOf(ctx), {});
    QVERIFY(linkOf(ctx).answered());
    rig.sim.unplug();
    QVERIFY2(rig.sim.plugIn(), qPrintable(rig.sim.errorString()));
    // The reopening takes its time, as a USB adapter's does: the clock moves on before any byte.
    QObject::connect(&ctx, &Context::entryStarted, &ctx,
        [&ctx] { ctx.clock().setNow(ctx.clock().now().addMSecs(400)); });
    QTRY_COMPARE_WITH_TIMEOUT(ctx.runLog().lines().size(), 1, 20000);
    const QList<QStringList> runs = rig.eventsNamed(u"実行"_s);
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.at(0).value(1), u"[ ]"_s);
    const QRegularExpressionMatch m
        = QRegularExpression(u"^(\\d+)ms$"_s).match(runs.at(0).value(2));
    QVERIFY2(m.hasMatch(), qPrintable(runs.at(0).value(2)));
    QVERIFY2(m.captured(1).toLongLong() >= 400, qPrintable(runs.at(0).value(2)));
    QVERIFY2(m.captured(1).toLongLong() < 1400, qPrintable(runs.at(0).value(2)));
}

void TestNotices::runsWhileTheDiskIsFull_data()
{
    QTest::addColumn<bool>("freedBeforeTheEnd");
    QTest::newRow("the session ends while the disk is full") << false;
    QTest::newRow("space comes back before the end") << true;
}

void TestNotices::runsWhileTheDiskIsFull()
{
    QFETCH(bool, freedBeforeTheEnd);
    Rig rig({ u"2030/01/07 10:00:00 REC ;ニュース"_s, u"2030/01/07 10:00:02 REC ;映画"_s });
    Context &ctx = rig.ctx;
    ctx.clock().setNow(at(u"2030/01/07 09:59:58.500"_s));
    ravivar::loadSequence(ctx, ownersOf(ctx), {});
    QCOMPARE(rig.events(), QStringList({ u"起動"_s, u"接続確認"_s }));

    // The disk fills; both entries run, and the unit receives them.
    auto full = std::make_unique<FileSizeLimit>(QFileInfo(rig.journalPath()).size());
    rig.sim.clearReceived();
    QTRY_COMPARE_WITH_TIMEOUT(ctx.runLog().lines().size(), 2, 20000);
    QCOMPARE(rig.sim.texts().count("/t2,5\r"), 2);
    if (freedBeforeTheEnd)
        full.reset();
    ravivar::journalEnd(ctx);
    full.reset();
    linkOf(ctx).close();
    const QByteArray bytes = readBytes(rig.journalPath());
    QCOMPARE(bytes.count('\n'), bytes.count("\r\n")); // no half line left behind

    // The next start, a few minutes later.
    ScriptedDialogs *boxes = nullptr;
    const std::unique_ptr<Context> next = scriptedContext(&boxes);
    next->setAppFolder(rig.app.dir.path());
    next->settingsOwner().setPath(ctx.iniPath());
    ravivar::enableNotices(*next, linkOf(*next));
    next->clock().setNow(at(u"2030/01/07 10:05:00.000"_s));
    m_service.notices.clear();
    ravivar::loadSequence(*next, ownersOf(*next), {});

    QVERIFY(rig.eventsNamed(u"未実行"_s).isEmpty());
    if (freedBeforeTheEnd) {
        // What could not be written was kept and written once there was room, in its order.
        QCOMPARE(rig.events(),
            QStringList({ u"起動"_s, u"接続確認"_s, u"実行"_s, u"実行"_s, u"終了"_s, u"起動"_s,
                u"接続確認"_s }));
        QVERIFY(boxes->texts().isEmpty());
        QTest::qWait(200);
        QVERIFY2(m_service.notices.isEmpty(), qPrintable(m_service.summaries().join(u'|')));
        return;
    }
    QCOMPARE(rig.events(),
        QStringList({ u"起動"_s, u"接続確認"_s, u"起動"_s, u"記録欠落"_s, u"未確認"_s, u"未確認"_s,
            u"接続確認"_s }));
    const QList<QStringList> unsure = rig.eventsNamed(u"未確認"_s);
    QCOMPARE(unsure.at(0).value(1), u"2030/01/07 10:00:00"_s);
    QCOMPARE(unsure.at(1).value(1), u"2030/01/07 10:00:02"_s);
    QCOMPARE(boxes->texts().size(), 1);
    QVERIFY2(boxes->texts().at(0).contains(u"（2 件）は実行されたか確認できません"_s),
        qPrintable(boxes->texts().at(0)));
    QTRY_COMPARE(m_service.summaries(),
        QStringList { u"記録が途切れています。2 件の予約は実行されたか確認できません"_s });
}

void TestNotices::watchListensForResumeAndClockSet()
{
    Clock clock;
    QSignalSpy jumps(&clock, &Clock::jumped);
    TimeWatch watch(clock, m_systemBus);
    QVERIFY(watch.watchesSleep());
    QVERIFY(watch.watchesClockSet());
    // Going to sleep is not a jump; waking is. The machine's own time service may step the wall
    // clock meanwhile: those jumps are counted apart.
    const auto fromSleep = [&] { return int(jumps.size()) - watch.clockSetsSeen(); };
    QVERIFY(m_logind.prepareForSleep(true));
    QVERIFY(m_logind.prepareForSleep(false));
    QTRY_COMPARE(fromSleep(), 1);
    QTest::qWait(100);
    QCOMPARE(fromSleep(), 1);
    // Without a bus only the clock is watched.
    TimeWatch alone(clock, QDBusConnection(u"no-such-bus"_s));
    QVERIFY(!alone.watchesSleep());
    QVERIFY(alone.watchesClockSet());
}

void TestNotices::rearmsAtOnceAfterJump_data()
{
    QTest::addColumn<bool>("resume"); // through logind; else the clock set
    QTest::addColumn<QString>("after"); // where the clock stands after the jump
    QTest::addColumn<bool>("late");

    QTest::newRow("resume, due in a moment") << true << u"2030/01/07 10:29:59.300"_s << false;
    QTest::newRow("clock set, due in a moment") << false << u"2030/01/07 10:29:59.300"_s << false;
    QTest::newRow("resume, five minutes late") << true << u"2030/01/07 10:35:00.000"_s << true;
    QTest::newRow("clock set, five minutes late") << false << u"2030/01/07 10:35:00.000"_s << true;
}

void TestNotices::rearmsAtOnceAfterJump()
{
    QFETCH(bool, resume);
    QFETCH(QString, after);
    QFETCH(bool, late);

    Rig rig({ u"2030/01/07 10:30 REC ;録画"_s });
    Context &ctx = rig.ctx;
    ravivar::watchTimeJumps(ctx, m_systemBus);
    ctx.clock().setNow(at(u"2030/01/07 10:00:00.000"_s));
    ravivar::loadSequence(ctx, ownersOf(ctx), {});
    QCOMPARE(schedulerStateText(schedulerOf(ctx).state()), u"IDLE"_s);
    QCOMPARE(schedulerOf(ctx).timer().interval(), 60000);

    // The machine slept (or its clock was set) while the scheduler waited out its minute.
    ctx.clock().setNow(at(after));
    if (resume) {
        QVERIFY(m_logind.prepareForSleep(true));
        QVERIFY(m_logind.prepareForSleep(false));
    } else {
        ctx.clock().announceJump();
    }
    QTRY_COMPARE(schedulerStateText(schedulerOf(ctx).state()), u"RESERV"_s);
    QVERIFY(schedulerOf(ctx).timer().interval() <= 1000);
    // Runs long before the idle minute would have ended.
    QTRY_COMPARE(ctx.runLog().lines().size(), 1);

    const QList<QStringList> runs = rig.eventsNamed(late ? u"遅延実行"_s : u"実行"_s);
    QCOMPARE(runs.size(), 1);
    const qint64 lateness = runs.at(0).value(2).chopped(2).toLongLong();
    if (late) {
        QVERIFY(lateness >= 5 * 60 * 1000);
        QTRY_COMPARE(m_service.notices.size(), 1);
        QVERIFY2(m_service.notices.at(0).summary.startsWith(u"予約が遅れて実行されました（5分"_s),
            qPrintable(m_service.notices.at(0).summary));
        QVERIFY(m_service.notices.at(0).body.contains(u"10:30:00 REC"_s));
        QCOMPARE(m_service.notices.at(0).urgency, 1); // it ran: a notice that goes by
    } else {
        QVERIFY(lateness < LateRunMs);
        QTest::qWait(200);
        QVERIFY(m_service.notices.isEmpty());
    }
}

void TestNotices::rotatesAtOneMegabyte_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("rotated");
    QTest::newRow("just below") << Journal::RotateBytes - 1 << false;
    QTest::newRow("at one megabyte") << Journal::RotateBytes << true;
    QTest::newRow("beyond") << Journal::RotateBytes + 4096 << true;
}

void TestNotices::rotatesAtOneMegabyte()
{
    QFETCH(qint64, size);
    QFETCH(bool, rotated);

    Rig rig({});
    const QByteArray line = "2030/01/07 09:00:00.000\t接続確認\t<接続中>\r\n";
    QByteArray old;
    while (old.size() < size)
        old += line;
    old.truncate(size);
    QVERIFY(writeBytes(rig.journalPath(), old));
    QVERIFY(writeBytes(rig.journalPath() + u".1"_s, "older\r\n"));

    rig.ctx.clock().setNow(at(u"2030/01/07 10:00:00.000"_s));
    ravivar::journalEnd(rig.ctx);
    const QByteArray now = readBytes(rig.journalPath());
    QVERIFY(now.endsWith("\t終了\r\n"));
    if (rotated) {
        QCOMPARE(readBytes(rig.journalPath() + u".1"_s), old);
        QVERIFY(now.startsWith("2030/01/07 10:00:"));
        QCOMPARE(now.count("\r\n"), 1);
    } else {
        QCOMPARE(readBytes(rig.journalPath() + u".1"_s), QByteArray("older\r\n"));
        QVERIFY(now.startsWith(old));
    }
    QVERIFY(rig.app.dialogs().texts().isEmpty());
}

void TestNotices::unwritableJournalToldOnce_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("read-only folder") << u"folder"_s;
    QTest::newRow("a folder in the journal's place") << u"directory"_s;
    QTest::newRow("disk full") << u"full"_s;
}

void TestNotices::unwritableJournalToldOnce()
{
    QFETCH(QString, how);

    Rig rig({});
    Context &ctx = rig.ctx;
    const QString folder = rig.app.dir.path();
    std::unique_ptr<FileSizeLimit> full;
    if (how == u"folder"_s) {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        QFile probe(rig.app.path(u"probe"_s));
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QSKIP("this user writes into read-only folders (root)");
        }
    } else if (how == u"directory"_s) {
        QVERIFY(QDir(folder).mkdir(u"RAVIVAR.LOG"_s));
    } else {
        full = std::make_unique<FileSizeLimit>(0);
    }

    schedulerOf(ctx).setWithoutUnit(true);
    ctx.settingsOwner().change([&](Settings &s) { s.commandLen = 26; });
    setMacroFile(ctx, rig.app.path(u"RAVIVAR.MAC"_s));
    ravivar::loadMacros(ctx, ownersOf(ctx).macros, ctx.settings().macroFile);
    ravivar::journalStart(ctx);
    QVERIFY(rig.app.dialogs().texts().isEmpty()); // told once the start is through
    ravivar::tellStartNotices(ctx);
    ravivar::manualRun(ctx, ownersOf(ctx), occurrenceFromText(u"2030/01/07 月 10:00:00 REC ;手"_s),
        schedulerOf(ctx).runOptions());
    ravivar::manualRun(ctx, ownersOf(ctx), occurrenceFromText(u"2030/01/07 月 10:00:00 REC ;手"_s),
        schedulerOf(ctx).runOptions());
    ravivar::journalEnd(ctx);
    QTest::qWait(100);
    full.reset();
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QStringList boxes = rig.app.dialogs().texts();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes.at(0).startsWith(rig.journalPath() + u" に書き込めません"_s));
    // The program went on: both runs are in the on-screen log.
    QCOMPARE(ctx.runLog().lines().size(), 2);
    QVERIFY2(ctx.runLog().lines().at(0).startsWith(u"N 2030/01/07 月 10:00:00 REC"_s),
        qPrintable(ctx.runLog().lines().at(0)));
    QTRY_COMPARE(m_service.notices.size(), 1);
}

void TestNotices::silentWithoutService()
{
    m_service.unregister();
    Rig rig({ u"2030/01/07 10:00:00 REC"_s });
    Context &ctx = rig.ctx;
    ctx.clock().setNow(at(u"2030/01/07 09:59:59.000"_s));
    rig.sim.setSilent(true);
    ravivar::loadSequence(ctx, ownersOf(ctx), {});
    QTRY_COMPARE_WITH_TIMEOUT(ctx.runLog().lines().size(), 1, 20000);
    QVERIFY(ctx.runLog().lines().at(0).startsWith(u"C "_s));
    QCOMPARE(rig.eventsNamed(u"実行"_s).size(), 1);
    QVERIFY(rig.app.dialogs().texts().isEmpty());
    QVERIFY(m_service.registerOn(m_bus.connect(u"test-notifications-again"_s)));
    QTest::qWait(200);
    QVERIFY(m_service.notices.isEmpty());
}

void TestNotices::dueSecondFromTheWallClock()
{
    // The descriptor itself: a hair before the moment (its early stretch), never sooner, to the
    // microsecond. A moment already past fires at once.
    DueTimer timer;
    QVERIFY(timer.isAvailable());
    QSignalSpy fired(&timer, &DueTimer::fired);
    QList<qint64> firedAtUs;
    connect(&timer, &DueTimer::fired, this, [&firedAtUs] {
        timespec t {};
        ::clock_gettime(CLOCK_REALTIME, &t);
        firedAtUs.append(qint64(t.tv_sec) * 1000000 + t.tv_nsec / 1000);
    });
    const QList<qint64> aheadMs { 300, 2, -5000 };
    for (qsizetype i = 0; i < aheadMs.size(); ++i) {
        const qint64 moment = QDateTime::currentMSecsSinceEpoch() + aheadMs.at(i);
        QVERIFY(timer.arm(moment));
        QCOMPARE(timer.armedAt(), std::optional<qint64>(moment));
        QTRY_COMPARE(firedAtUs.size(), i + 1);
        QVERIFY2(firedAtUs.last() >= moment * 1000 - DueTimer::EarlyUs,
            qPrintable(u"%1 us early"_s.arg(moment * 1000 - firedAtUs.last())));
        QVERIFY(!timer.armedAt());
    }
    fired.clear();
    QVERIFY(timer.arm(QDateTime::currentMSecsSinceEpoch() + 200));
    timer.disarm();
    QTest::qWait(400);
    QCOMPARE(fired.size(), 0);

    // Under the scheduler: armed at the entry's second on the shifted clock, the timer behind it.
    Rig rig({ u"2030/01/07 10:00:00 REC"_s });
    Context &ctx = rig.ctx;
    ravivar::useDueTimer(ctx, ownersOf(ctx));
    auto *due = ctx.findChild<DueTimer *>();
    QVERIFY(due);
    ctx.clock().setNow(at(u"2030/01/07 09:59:57.000"_s));
    ravivar::loadSequence(ctx, ownersOf(ctx), {});
    QCOMPARE(schedulerStateText(schedulerOf(ctx).state()), u"RESERV"_s);
    const QDateTime dueAt = at(u"2030/01/07 10:00:00.000"_s);
    QCOMPARE(due->armedAt(), ctx.clock().realMsecsAt(dueAt));
    QVERIFY(schedulerOf(ctx).timer().interval() > ctx.clock().now().msecsTo(dueAt));
    QTRY_COMPARE_WITH_TIMEOUT(ctx.runLog().lines().size(), 1, 20000);
    QCOMPARE(rig.eventsNamed(u"実行"_s).size(), 1);
    QVERIFY(rig.eventsNamed(u"実行"_s).at(0).value(2).chopped(2).toLongLong() >= 0);
    // Woken a hair early, the run holds its first byte to the second: nothing reaches the unit
    // in the second before it (the start-up check is over by then), the wake-up at or after it.
    const qint64 dueUs = *ctx.clock().realMsecsAt(dueAt) * 1000;
    QList<qint64> arrivals;
    for (const UnitSim::Received &r : rig.sim.received()) {
        if (r.atUsecs >= dueUs - 1000000)
            arrivals.append(r.atUsecs);
    }
    QVERIFY(!arrivals.isEmpty());
    QVERIFY2(arrivals.first() >= dueUs,
        qPrintable(u"the first byte %1 us before its second"_s.arg(dueUs - arrivals.first())));
    // Nothing left to wait for at the second: nothing armed. A frozen clock never gets there by
    // itself, so the timer alone waits.
    QVERIFY(!due->armedAt());
    ctx.clock().freeze(at(u"2030/01/07 10:00:30.000"_s));
    setPendingText(ctx, u"2030/01/07 月 10:00:40 REC"_s);
    ravivar::armScheduler(ctx, schedulerOf(ctx));
    QVERIFY(!due->armedAt());
    QCOMPARE(schedulerOf(ctx).timer().interval(), 10000);
}

void TestNotices::lateLimitAfterResume_data()
{
    QTest::addColumn<QString>("limit"); // LATELIMIT; empty: the default
    QTest::addColumn<bool>("resume"); // through logind; else the clock set
    QTest::addColumn<QString>("after"); // where the clock stands after the jump
    QTest::addColumn<QStringList>("marks"); // the log's marks, oldest first

    QTest::newRow("11 minutes after a resume: passed over")
        << QString() << true << u"2030/01/07 10:11:00.000"_s << QStringList { u"L"_s, u" "_s };
    QTest::newRow("11 minutes after the clock set: passed over")
        << QString() << false << u"2030/01/07 10:11:00.000"_s << QStringList { u"L"_s, u" "_s };
    QTest::newRow("both beyond the limit, one notice")
        << QString() << true << u"2030/01/07 10:30:00.000"_s << QStringList { u"L"_s, u"L"_s };
    QTest::newRow("within the limit: runs")
        << QString() << true << u"2030/01/07 10:09:00.000"_s << QStringList { u" "_s, u" "_s };
    QTest::newRow("limit 0: runs however late")
        << u"0"_s << true << u"2030/01/07 10:30:00.000"_s << QStringList { u" "_s, u" "_s };
    QTest::newRow("limit 30: runs")
        << u"30"_s << true << u"2030/01/07 10:25:00.000"_s << QStringList { u" "_s, u" "_s };
}

void TestNotices::lateLimitAfterResume()
{
    QFETCH(QString, limit);
    QFETCH(bool, resume);
    QFETCH(QString, after);
    QFETCH(QStringList, marks);

    Rig rig({ u"2030/01/07 10:00 REC ;朝"_s, u"2030/01/07 10:05 REC ;昼"_s,
                u"2030/01/07 12:00 REC ;先"_s },
        limit.isEmpty() ? QStringList() : QStringList { u"[OPTION2]"_s, u"LATELIMIT="_s + limit });
    Context &ctx = rig.ctx;
    ravivar::watchTimeJumps(ctx, m_systemBus);
    ctx.clock().setNow(at(u"2030/01/07 09:50:00.000"_s));
    ravivar::loadSequence(ctx, ownersOf(ctx), {});
    QCOMPARE(ctx.settings().lateLimit, limit.isEmpty() ? 10 : limit.toInt());
    m_service.notices.clear();

    ctx.clock().setNow(at(after));
    if (resume) {
        QVERIFY(m_logind.prepareForSleep(true));
        QVERIFY(m_logind.prepareForSleep(false));
    } else {
        ctx.clock().announceJump();
    }
    QTRY_COMPARE_WITH_TIMEOUT(ctx.runLog().lines().size(), 2, 20000);
    QStringList shownMarks;
    for (const QString &line : ctx.runLog().lines())
        shownMarks.prepend(line.left(1));
    QCOMPARE(shownMarks, marks);
    QVERIFY(shownPending(ctx).contains(u"12:00:00 REC"_s)); // the one still ahead waits

    const int passed = int(marks.count(u"L"_s));
    const QList<QStringList> missed = rig.eventsNamed(u"未実行"_s);
    QCOMPARE(missed.size(), passed);
    for (const QStringList &m : missed)
        QCOMPARE(m.value(3), u"[L]"_s);
    if (passed > 0) {
        QCOMPARE(missed.at(0).value(1), u"2030/01/07 10:00:00"_s);
        QVERIFY(missed.at(0).value(2).contains(u";朝"_s));
    }
    QCOMPARE(rig.eventsNamed(u"実行"_s).size() + rig.eventsNamed(u"遅延実行"_s).size(),
        marks.size() - passed);
    // The passed over entries sent nothing: only checks and the runs' own texts.
    QTest::qWait(200);
    QStringList passedNotices;
    for (const QString &summary : m_service.summaries()) {
        if (summary.startsWith(u"遅れすぎたため実行しなかった予約"_s))
            passedNotices += summary;
    }
    QCOMPARE(passedNotices.size(), passed > 0 ? 1 : 0);
    if (passed > 0)
        QVERIFY(passedNotices.at(0).contains(QString::number(passed) + u" 件"_s));
}

void TestNotices::passedOverThenSetBackCorrected()
{
    // The clock set ahead past the late limit passes the entry over; set back, the entry is
    // ahead again and runs at its second, and the journal corrects its 未実行.
    Rig rig({ u"2030/01/07 10:00:00 REC ;朝"_s, u"2030/01/07 12:00 REC ;先"_s });
    Context &ctx = rig.ctx;
    ravivar::watchTimeJumps(ctx, m_systemBus);
    ctx.clock().setNow(at(u"2030/01/07 09:50:00.000"_s));
    ravivar::loadSequence(ctx, ownersOf(ctx), {});

    ctx.clock().setNow(at(u"2030/01/07 10:11:00.000"_s));
    ctx.clock().announceJump();
    QTRY_COMPARE_WITH_TIMEOUT(rig.eventsNamed(u"未実行"_s).size(), 1, 20000);
    QCOMPARE(rig.eventsNamed(u"未実行"_s).at(0).value(3), u"[L]"_s);
    QVERIFY(rig.eventsNamed(u"訂正"_s).isEmpty());

    ctx.clock().setNow(at(u"2030/01/07 09:59:59.000"_s));
    ctx.clock().announceJump();
    QTRY_COMPARE_WITH_TIMEOUT(rig.eventsNamed(u"実行"_s).size(), 1, 20000);
    QVERIFY(rig.eventsNamed(u"実行"_s).at(0).value(3).contains(u";朝"_s));
    const QList<QStringList> corrected = rig.eventsNamed(u"訂正"_s);
    QCOMPARE(corrected.size(), 1);
    QCOMPARE(corrected.at(0).value(1), u"2030/01/07 10:00:00"_s);
    // The journal's order: the run, then its correction.
    QCOMPARE(
        rig.events().mid(rig.events().lastIndexOf(u"実行"_s) + 1, 1), QStringList { u"訂正"_s });
}

void TestNotices::lateByAnotherRunStillRuns()
{
    Rig rig({ u"2030/01/07 10:00:00 REC ;長い"_s, u"2030/01/07 10:00:05 REC ;次"_s });
    Context &ctx = rig.ctx;
    ctx.clock().setNow(at(u"2030/01/07 09:59:58.000"_s));
    // The first run takes 11 minutes (a long WAIT): the clock runs on during it, once its first
    // byte is out on time.
    bool shifted = false;
    connect(&linkOf(ctx), &Link::sent, this, [&](const QString &text) {
        if (text == u"/t2,5\r"_s && !std::exchange(shifted, true))
            ctx.clock().setNow(ctx.clock().now().addSecs(11 * 60));
    });
    ravivar::loadSequence(ctx, ownersOf(ctx), {});
    QTRY_COMPARE_WITH_TIMEOUT(ctx.runLog().lines().size(), 2, 20000);
    QVERIFY(ctx.runLog().lines().at(0).startsWith(u"  2030/01/07 月 10:00:05 REC"_s));
    QVERIFY(rig.eventsNamed(u"未実行"_s).isEmpty());
    QCOMPARE(rig.eventsNamed(u"遅延実行"_s).size(), 1);
}

void TestNotices::jumpAcrossMidnight_data()
{
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QString>("marks"); // of the three entries passed in the jump, oldest first

    QTest::newRow("late limit: all three passed over") << QString() << u"LLL"_s;
    QTest::newRow("no limit: all three run") << u"0"_s << u"   "_s;
}

void TestNotices::jumpAcrossMidnight()
{
    QFETCH(QString, limit);
    QFETCH(QString, marks);

    // Monday 22:00 to Wednesday 08:00 in one jump.
    Rig rig({ u"2030/01/08 07:00 REC ;火朝"_s, u"2030/01/08 21:00 REC ;火夜"_s,
                u"2030/01/09 07:00 REC ;水朝"_s, u"2030/01/09 21:00 REC ;水夜"_s },
        limit.isEmpty() ? QStringList() : QStringList { u"[OPTION2]"_s, u"LATELIMIT="_s + limit });
    Context &ctx = rig.ctx;
    ctx.clock().setNow(at(u"2030/01/07 22:00:00.000"_s));
    ravivar::loadSequence(ctx, ownersOf(ctx), {});
    QVERIFY(shownPending(ctx).contains(u"火朝"_s));

    ctx.clock().setNow(at(u"2030/01/09 08:00:00.000"_s));
    ctx.clock().announceJump();
    QTRY_COMPARE_WITH_TIMEOUT(ctx.runLog().lines().size(), 3, 30000);
    QString shown;
    for (const QString &line : ctx.runLog().lines())
        shown.prepend(line.at(0));
    QCOMPARE(shown, marks);
    QVERIFY(ctx.runLog().lines().at(2).contains(u"火朝"_s));
    QVERIFY(ctx.runLog().lines().at(1).contains(u"火夜"_s));
    QVERIFY(ctx.runLog().lines().at(0).contains(u"水朝"_s));
    QVERIFY(shownPending(ctx).contains(u"水夜"_s));
    QCOMPARE(schedulerOf(ctx).listDay(), QDate(2030, 1, 9));
    // Each one journalled: passed over or run.
    QCOMPARE(rig.eventsNamed(u"未実行"_s).size(), int(marks.count(u'L')));
    QCOMPARE(rig.eventsNamed(u"遅延実行"_s).size(), int(marks.count(u' ')));
}

void TestNotices::clockSetBackRelistsAndCorrects()
{
    // A wrong clock at Wednesday 02:00 at the start; the journal ends Tuesday 16:00.
    Rig rig({ u"2030/01/08 17:30 REC ;火夕"_s, u"2030/01/08 23:00 REC ;火夜"_s,
        u"2030/01/09 07:00 REC ;水朝"_s });
    Context &ctx = rig.ctx;
    QVERIFY(writeBytes(rig.journalPath(), crlfBytes({ u"2030/01/08 16:00:00.000\t終了"_s })));
    ctx.clock().setNow(at(u"2030/01/09 02:00:00.000"_s));
    ravivar::loadSequence(ctx, ownersOf(ctx), {});
    QCOMPARE(rig.eventsNamed(u"未実行"_s).size(), 2);
    QVERIFY(shownPending(ctx).contains(u"水朝"_s));

    // Corrected to Tuesday 17:29:59: Tuesday is listed again and its evening entry runs.
    ctx.clock().setNow(at(u"2030/01/08 17:29:59.000"_s));
    ctx.clock().announceJump();
    QCOMPARE(schedulerOf(ctx).listDay(), QDate(2030, 1, 8));
    QTRY_COMPARE_WITH_TIMEOUT(ctx.runLog().lines().size(), 1, 20000);
    QVERIFY(ctx.runLog().lines().at(0).startsWith(u"  2030/01/08 火 17:30:00 REC"_s));
    QVERIFY(shownPending(ctx).contains(u"火夜"_s));
    QCOMPARE(shownUpcoming(ctx).size(), 1);
    QVERIFY(shownUpcoming(ctx).at(0).contains(u"水朝"_s));
    const QList<QStringList> corrected = rig.eventsNamed(u"訂正"_s);
    QCOMPARE(corrected.size(), 1);
    QCOMPARE(corrected.at(0).value(1), u"2030/01/08 17:30:00"_s);
}

void TestNotices::sleepLocksAroundARun()
{
    const int first = int(m_logind.locks.size());
    auto locksSince = [&](const QString &mode) {
        QList<int> out;
        for (int i = first; i < m_logind.locks.size(); ++i) {
            if (m_logind.locks.at(i).mode == mode)
                out += i;
        }
        return out;
    };
    Rig rig({ u"2030/01/07 10:00:00 REC ;朝"_s }, { u"[OPTION2]"_s, u"WAKELEAD=3"_s });
    Context &ctx = rig.ctx;
    ravivar::watchTimeJumps(ctx, m_systemBus);
    ravivar::useSleepLocks(ctx, ownersOf(ctx), m_systemBus);
    ctx.clock().setNow(at(u"2030/01/07 09:50:00.000"_s));
    ravivar::loadSequence(ctx, ownersOf(ctx), {});

    // The delay lock from the start; no block lock ten minutes ahead.
    QTRY_COMPARE(locksSince(u"delay"_s).size(), 1);
    auto *locks = ctx.findChild<SleepInhibitor *>();
    QVERIFY(locks);
    QTRY_VERIFY(locks->holds(SleepInhibitor::Lock::Delay));
    const LogindStandIn::Lock delay = m_logind.locks.at(locksSince(u"delay"_s).at(0));
    QCOMPARE(delay.what, u"sleep"_s);
    QCOMPARE(delay.who, u"RAVivar"_s);
    QVERIFY(!delay.why.isEmpty());
    QVERIFY(locksSince(u"block"_s).isEmpty());

    // From the lead time on, idle sleep is blocked.
    ctx.clock().setNow(at(u"2030/01/07 09:57:00.500"_s));
    ctx.clock().announceJump();
    QTRY_COMPARE(locksSince(u"block"_s).size(), 1);
    const int block = locksSince(u"block"_s).at(0);
    QCOMPARE(m_logind.locks.at(block).what, u"sleep:idle"_s);
    QTRY_VERIFY(locks->holds(SleepInhibitor::Lock::Block));
    QVERIFY(!m_logind.released(block));

    // Sleep comes while the entry runs: the run ends and is journalled before the lock goes.
    int heldDuringRun = -1;
    int heldAtLog = -1;
    connect(&ctx, &Context::entryStarted, this, [&] {
        QSignalSpy coming(locks, &SleepInhibitor::sleepComing);
        QVERIFY(m_logind.prepareForSleep(true));
        QVERIFY(coming.wait(20000));
        heldDuringRun = m_logind.held(u"delay"_s);
    });
    connect(&ctx, &Context::entryLogged, this, [&] { heldAtLog = m_logind.held(u"delay"_s); });
    ctx.clock().setNow(at(u"2030/01/07 09:59:59.000"_s));
    ctx.clock().announceJump();
    QTRY_COMPARE_WITH_TIMEOUT(ctx.runLog().lines().size(), 1, 20000);
    QCOMPARE(heldDuringRun, 1);
    QCOMPARE(heldAtLog, 1);
    QCOMPARE(rig.eventsNamed(u"実行"_s).size(), 1);
    QTRY_VERIFY(m_logind.released(locksSince(u"delay"_s).at(0)));
    QTRY_VERIFY(m_logind.released(block)); // the run has ended, nothing else is due

    // The resume: the lock again, the port opened anew on the replugged unit and checked.
    rig.sim.unplug();
    QVERIFY(rig.sim.plugIn());
    rig.sim.clearReceived();
    QVERIFY(m_logind.prepareForSleep(false));
    QTRY_COMPARE(locksSince(u"delay"_s).size(), 2);
    QVERIFY(!m_logind.released(locksSince(u"delay"_s).at(1)));
    QTRY_VERIFY_WITH_TIMEOUT(rig.sim.texts().contains("/c\r"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(linkOf(ctx).state() == LinkState::Connected, 20000);
    const QList<QStringList> resumed = rig.eventsNamed(u"復帰"_s);
    QCOMPARE(resumed.size(), 1);
    QVERIFY(resumed.at(0).value(1).startsWith(u"2030/01/07 10:00:0"_s));
    QVERIFY(rig.eventsNamed(u"スリープ抑止なし"_s).isEmpty());
}

void TestNotices::sleepCutsALongRunShort()
{
    // A macro with a long WAIT: logind waits only seconds for the delay lock, so the run is cut
    // short when sleep comes, journalled while the lock still holds the sleep, and only then is
    // the lock given back. After the resume the port is checked anew.
    Rig rig({ u"2030/01/07 10:00:00 LONG ;長い"_s });
    rig.app.writeFile(u"RAVIVAR.MAC"_s, { Rec, u"LONG   D1/12,WAIT(3000),D1/31  長い"_s });
    Context &ctx = rig.ctx;
    ravivar::watchTimeJumps(ctx, m_systemBus);
    ravivar::useSleepLocks(ctx, ownersOf(ctx), m_systemBus);
    ctx.clock().setNow(at(u"2030/01/07 09:59:50.000"_s));
    ravivar::loadSequence(ctx, ownersOf(ctx), {});
    auto *locks = ctx.findChild<SleepInhibitor *>();
    QVERIFY(locks);
    QTRY_VERIFY(locks->holds(SleepInhibitor::Lock::Delay));
    int delay = int(m_logind.locks.size()) - 1;
    while (delay >= 0 && m_logind.locks.at(delay).mode != u"delay"_s)
        --delay;
    QVERIFY(delay >= 0 && !m_logind.released(delay));

    // The run goes on in its own loop: sleep comes from inside it, half a second into the WAIT
    // of 30 s that follows the code.
    bool asleep = false;
    QElapsedTimer sinceSleep;
    connect(&linkOf(ctx), &Link::sent, this, [&](const QString &text) {
        if (asleep || text != u"\r"_s || !rig.sim.texts().contains("/t1,12\r"))
            return;
        asleep = true;
        QTimer::singleShot(500, this, [&] {
            sinceSleep.start();
            QVERIFY(m_logind.prepareForSleep(true));
        });
    });
    bool heldAtLog = false;
    qint64 loggedAfterMs = -1;
    connect(&ctx, &Context::entryLogged, this, [&] {
        heldAtLog = !m_logind.released(delay);
        loggedAfterMs = sinceSleep.isValid() ? sinceSleep.elapsed() : -1;
    });
    ctx.clock().setNow(at(u"2030/01/07 09:59:59.000"_s));
    ctx.clock().announceJump();
    QTRY_COMPARE_WITH_TIMEOUT(rig.eventsNamed(u"実行"_s).size(), 1, 40000);
    QVERIFY2(
        loggedAfterMs >= 0 && loggedAfterMs < 5000, qPrintable(QString::number(loggedAfterMs)));
    QVERIFY(heldAtLog);
    QTRY_VERIFY(m_logind.released(delay));
    const QStringList run = rig.eventsNamed(u"実行"_s).at(0);
    QCOMPARE(run.value(1), u"[I]"_s);
    // What went out before the sleep is told; the code after the WAIT never left.
    QVERIFY2(run.value(4).contains(u"/t1,12\\r \\r"_s), qPrintable(run.join(u" | "_s)));
    QVERIFY2(!run.value(4).contains(u"/t1,31"_s), qPrintable(run.join(u" | "_s)));
    QVERIFY(!rig.sim.texts().contains("/t1,31\r"));

    // The resume: the port checked anew, not cut short, and the lock had again.
    rig.sim.clearReceived();
    QVERIFY(m_logind.prepareForSleep(false));
    QTRY_VERIFY_WITH_TIMEOUT(rig.sim.texts().contains("/c\r"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(linkOf(ctx).state() == LinkState::Connected, 20000);
    QTRY_VERIFY(locks->holds(SleepInhibitor::Lock::Delay));
    QCOMPARE(rig.eventsNamed(u"復帰"_s).size(), 1);
    QVERIFY(!rig.sim.texts().contains("/t1,31\r"));
}

void TestNotices::sleepLocksUnavailableToldOnce_data()
{
    QTest::addColumn<bool>("bus"); // logind's bus there, refusing; else no bus at all
    QTest::addColumn<QStringList>("says");
    QTest::addColumn<QString>("neverSays");
    QTest::newRow("no system bus")
        << false << QStringList { u"システムバスに接続できません"_s, u"logind を使えない"_s }
        << u"断りました"_s;
    // polkit's refusal is no missing logind: the journal says the lock was refused, and why.
    QTest::newRow("logind refuses")
        << true
        << QStringList { u"logind がスリープ抑止のロックを断りました（refused）"_s, u"polkit"_s }
        << u"logind を使えない"_s;
}

void TestNotices::sleepLocksUnavailableToldOnce()
{
    QFETCH(bool, bus);
    QFETCH(QStringList, says);
    QFETCH(QString, neverSays);
    Rig rig({ u"2030/01/07 10:00:00 REC"_s });
    Context &ctx = rig.ctx;
    m_logind.refuse = bus;
    ravivar::useSleepLocks(
        ctx, ownersOf(ctx), bus ? m_systemBus : QDBusConnection(u"no-such-bus"_s));
    ctx.clock().setNow(at(u"2030/01/07 09:59:58.000"_s));
    ravivar::loadSequence(ctx, ownersOf(ctx), {});
    QTRY_COMPARE_WITH_TIMEOUT(ctx.runLog().lines().size(), 1, 20000);
    m_logind.refuse = false;
    QTRY_COMPARE(rig.eventsNamed(u"スリープ抑止なし"_s).size(), 1);
    QTest::qWait(200);
    const QList<QStringList> told = rig.eventsNamed(u"スリープ抑止なし"_s);
    QCOMPARE(told.size(), 1);
    const QString text = told.at(0).value(1);
    for (const QString &part : std::as_const(says))
        QVERIFY2(text.contains(part), qPrintable(text));
    QVERIFY2(!text.contains(neverSays), qPrintable(text));
    QVERIFY2(text.contains(u"実行中のスリープを止められません"_s), qPrintable(text));
    // The run went on as without any lock.
    QCOMPARE(rig.eventsNamed(u"実行"_s).size(), 1);
}

void TestNotices::sleepLocksRefusedDuringSuspend()
{
    const int first = int(m_logind.locks.size());
    auto heldSince = [&](const QString &mode) {
        int n = 0;
        for (int i = first; i < m_logind.locks.size(); ++i)
            n += m_logind.locks.at(i).mode == mode && !m_logind.released(i);
        return n;
    };
    Rig rig({ u"2030/01/07 10:00:00 REC ;朝"_s }, { u"[OPTION2]"_s, u"WAKELEAD=3"_s });
    Context &ctx = rig.ctx;
    ravivar::watchTimeJumps(ctx, m_systemBus);
    ravivar::useSleepLocks(ctx, ownersOf(ctx), m_systemBus);
    ctx.clock().setNow(at(u"2030/01/07 09:50:00.000"_s));
    ravivar::loadSequence(ctx, ownersOf(ctx), {});
    auto *locks = ctx.findChild<SleepInhibitor *>();
    QVERIFY(locks);
    QTRY_VERIFY(locks->holds(SleepInhibitor::Lock::Delay));

    // The resume's clock signal comes while logind's suspend is still under way: the block lock
    // wanted from the lead time on is refused.
    m_logind.suspending = true;
    QVERIFY(m_logind.prepareForSleep(true));
    QTRY_VERIFY(!locks->holds(SleepInhibitor::Lock::Delay));
    const int asked = int(m_logind.locks.size());
    const int refused = m_logind.refusedWhileSuspending;
    QSignalSpy refusedTakes(locks, &SleepInhibitor::unavailable);
    ctx.clock().setNow(at(u"2030/01/07 09:58:00.000"_s));
    ctx.clock().announceJump();
    QTRY_COMPARE(m_logind.refusedWhileSuspending, refused + 1);
    QCOMPARE(int(m_logind.locks.size()), asked);

    // After the resume both locks are had again, and nothing says logind is missing.
    m_logind.suspending = false;
    QVERIFY(m_logind.prepareForSleep(false));
    QTRY_COMPARE(heldSince(u"delay"_s), 1);
    QTRY_COMPARE(heldSince(u"block"_s), 1);
    QVERIFY(locks->holds(SleepInhibitor::Lock::Block));
    QCOMPARE(refusedTakes.size(), 0);
    QCOMPARE(rig.eventsNamed(u"復帰"_s).size(), 1);
    QVERIFY(rig.eventsNamed(u"スリープ抑止なし"_s).isEmpty());
}

void TestNotices::sleepLocksAnsweredLate()
{
    // logind waits for polkit before it hands a user a lock: seconds on a busy machine. The call
    // that went unanswered in time is asked again, and the lock is had without a word of no
    // logind.
    Rig rig({ u"2030/01/07 10:00:00 REC ;朝"_s });
    Context &ctx = rig.ctx;
    const int first = int(m_logind.locks.size());
    m_logind.slowAnswers = 1;
    m_logind.answerDelayMs = 6000;
    ravivar::useSleepLocks(ctx, ownersOf(ctx), m_systemBus);
    ctx.clock().setNow(at(u"2030/01/07 09:50:00.000"_s));
    ravivar::loadSequence(ctx, ownersOf(ctx), {});
    auto *locks = ctx.findChild<SleepInhibitor *>();
    QVERIFY(locks);
    QSignalSpy unavailable(locks, &SleepInhibitor::unavailable);
    QTRY_VERIFY_WITH_TIMEOUT(locks->holds(SleepInhibitor::Lock::Delay), 20000);
    // Asked twice; the late answer to the first is dropped, and its lock with it.
    QCOMPARE(int(m_logind.locks.size()) - first, 2);
    QTRY_VERIFY_WITH_TIMEOUT(m_logind.released(first), 10000);
    QVERIFY(!m_logind.released(first + 1));
    QCOMPARE(unavailable.size(), 0);
    QVERIFY(rig.eventsNamed(u"スリープ抑止なし"_s).isEmpty());
}

void TestNotices::wokenByTheAlarmArmedAtSleep()
{
    Rig rig({ u"2030/01/07 10:00:00 REC ;朝"_s }, { u"[OPTION2]"_s, u"WAKELEAD=1"_s });
    Context &ctx = rig.ctx;
    ravivar::watchTimeJumps(ctx, m_systemBus);
    ravivar::useSleepLocks(ctx, ownersOf(ctx), m_systemBus, u"/nonexistent/ravivar-wakealarm"_s);
    auto *alarm = ctx.findChild<WakeAlarm *>();
    QVERIFY(alarm);
    if (alarm->way() != WakeAlarm::Way::Direct)
        QSKIP("this process may not hold a wake alarm (no CAP_WAKE_ALARM)");
    // The alarm a second ahead on the real clock, at the lead time.
    ctx.clock().setNow(at(u"2030/01/07 09:58:59.000"_s));
    ravivar::loadSequence(ctx, ownersOf(ctx), {});
    const std::optional<qint64> armed = alarm->armedAt();
    QVERIFY(armed);
    auto *locks = ctx.findChild<SleepInhibitor *>();
    QVERIFY(locks);
    // The sleep is taken in before the resume's signals come (the alarm's second may already
    // have passed when it was armed at the end of a second).
    QSignalSpy coming(locks, &SleepInhibitor::sleepComing);
    QVERIFY(m_logind.prepareForSleep(true));
    QVERIFY(coming.wait(20000));
    QTRY_VERIFY(QDateTime::currentSecsSinceEpoch() >= *armed);

    // The resume: the clock's signal first (it re-arms the alarm a second from now), then
    // logind's. The journal names the alarm that was armed when the sleep began.
    ctx.clock().setNow(at(u"2030/01/07 09:59:00.100"_s));
    ctx.clock().announceJump();
    QVERIFY(alarm->armedAt() != armed);
    QVERIFY(m_logind.prepareForSleep(false));
    QTRY_COMPARE(rig.eventsNamed(u"復帰"_s).size(), 1);
    const QString wokenBy = rig.eventsNamed(u"復帰"_s).at(0).value(2);
    QCOMPARE(wokenBy,
        u"復帰アラーム "_s + QDateTime::fromSecsSinceEpoch(*armed).toString(u"HH:mm:ss"_s));
}

// The real-time clock that keeps the alarm counts whole seconds of its own, and the system clock
// is set from it on resume, so the resume the alarm caused can read a little before its second.
void TestNotices::resumeByTheAlarm_data()
{
    QTest::addColumn<qint64>("fromAlarmMsecs");
    QTest::addColumn<bool>("byAlarm");
    QTest::newRow("at its second") << qint64(0) << true;
    QTest::newRow("a resume's time after") << qint64(7400) << true;
    QTest::newRow("the clock set from the alarm's clock, 0.74 s before") << qint64(-742) << true;
    QTest::newRow("1.9 s before") << qint64(-1900) << true;
    QTest::newRow("2.1 s before: something else woke it") << qint64(-2100) << false;
    QTest::newRow("a minute before") << qint64(-60000) << false;
    QTest::newRow("two minutes after") << qint64(120000) << true;
    QTest::newRow("more than two minutes after") << qint64(120001) << false;
}

void TestNotices::resumeByTheAlarm()
{
    QFETCH(qint64, fromAlarmMsecs);
    QFETCH(bool, byAlarm);
    const qint64 alarm = 1'765'790'940; // a whole second, as the alarm is armed
    QCOMPARE(ravivar::resumedByAlarm(alarm, alarm * 1000 + fromAlarmMsecs), byAlarm);
}

void TestNotices::wakeAlarmAtTheLeadTime()
{
    Rig rig({ u"2030/01/07 10:00:00 REC ;朝"_s, u"2030/01/07 11:00:00 REC ;昼"_s },
        { u"[OPTION2]"_s, u"WAKELEAD=3"_s });
    Context &ctx = rig.ctx;
    ravivar::useSleepLocks(ctx, ownersOf(ctx), m_systemBus, u"/nonexistent/ravivar-wakealarm"_s);
    auto *alarm = ctx.findChild<WakeAlarm *>();
    QVERIFY(alarm);
    if (alarm->way() != WakeAlarm::Way::Direct)
        QSKIP("this process may not hold a wake alarm (no CAP_WAKE_ALARM)");
    ctx.clock().setNow(at(u"2030/01/07 09:50:00.000"_s));
    ravivar::loadSequence(ctx, ownersOf(ctx), {});
    auto realSecs
        = [&ctx](const QString &moment) { return *ctx.clock().realMsecsAt(at(moment)) / 1000; };
    QCOMPARE(alarm->armedAt(), std::optional<qint64>(realSecs(u"2030/01/07 09:57:00.000"_s)));
    QCOMPARE(alarm->kernelMoment(), alarm->armedAt());

    // Another pending entry: the alarm follows it. Sleep coming arms it again.
    ravivar::advanceNext(ctx, schedulerOf(ctx));
    QCOMPARE(alarm->kernelMoment(), std::optional<qint64>(realSecs(u"2030/01/07 10:57:00.000"_s)));
    auto *locks = ctx.findChild<SleepInhibitor *>();
    QVERIFY(locks);
    QSignalSpy coming(locks, &SleepInhibitor::sleepComing);
    QVERIFY(m_logind.prepareForSleep(true));
    QVERIFY(coming.wait(20000));
    QCOMPARE(alarm->kernelMoment(), std::optional<qint64>(realSecs(u"2030/01/07 10:57:00.000"_s)));
    QVERIFY(m_logind.prepareForSleep(false));
    QVERIFY(rig.eventsNamed(u"復帰アラームなし"_s).isEmpty());
    QTRY_COMPARE(rig.eventsNamed(u"復帰"_s).size(), 1);
    QVERIFY(rig.eventsNamed(u"復帰"_s).at(0).value(2).startsWith(u"復帰アラーム以外"_s));
    QTRY_VERIFY(!RunGuard::underWay(ctx));
}

void TestNotices::wakeAlarmHelper()
{
    const QString helper = QStringLiteral(RAVIVAR_BIN_DIR) + u"/ravivar-wakealarm"_s;
    QVERIFY(QFileInfo(helper).isExecutable());
    QProcess p;
    p.start(helper, {});
    QVERIFY(p.waitForStarted());
    QTRY_VERIFY(p.canReadLine());
    const QByteArray first = p.readLine().trimmed();
    if (first.startsWith("error "))
        QSKIP(("the helper may not hold a wake alarm here: " + first).constData());
    QCOMPARE(first, QByteArray("ready"));
    const qint64 moment = QDateTime::currentSecsSinceEpoch() + 3600;
    const QList<std::pair<QByteArray, QByteArray>> exchange = {
        { QByteArray::number(moment), "armed " + QByteArray::number(moment) },
        { "soon", "error unreadable moment" },
        { "0", "dropped" },
    };
    for (const auto &[said, answer] : exchange) {
        p.write(said + '\n');
        QTRY_VERIFY(p.canReadLine());
        QCOMPARE(p.readLine().trimmed(), answer);
    }
    // Its input closed, it ends, and its alarm with it.
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitCode(), 0);
}

void TestNotices::wakeTestFromTheMenu()
{
    Rig rig({});
    Context &ctx = rig.ctx;
    ravivar::SleepGuard &guard = ravivar::useSleepLocks(
        ctx, ownersOf(ctx), m_systemBus, u"/nonexistent/ravivar-wakealarm"_s);
    auto *alarm = ctx.findChild<WakeAlarm *>();
    QVERIFY(alarm);
    if (alarm->way() != WakeAlarm::Way::Direct)
        QSKIP("this process may not hold a wake alarm (no CAP_WAKE_ALARM)");
    ravivar::loadSequence(ctx, ownersOf(ctx), {});
    rig.app.dialogs().clear();
    const int before = m_logind.suspends;

    // Cancelled: nothing armed, no sleep asked for.
    rig.app.dialogs().answers = { false };
    ravivar::wakeTest(guard);
    QCOMPARE(rig.app.dialogs().texts().size(), 1);
    QVERIFY(!alarm->armedAt());
    QCOMPARE(m_logind.suspends, before);

    // Confirmed: the alarm a minute ahead, then the sleep asked for.
    rig.app.dialogs().answers = { true };
    const qint64 asked = QDateTime::currentSecsSinceEpoch();
    ravivar::wakeTest(guard);
    QTRY_COMPARE(m_logind.suspends, before + 1);
    QVERIFY(alarm->kernelMoment());
    QVERIFY(*alarm->kernelMoment() >= asked + 60 && *alarm->kernelMoment() <= asked + 61);
    // Woken at once by something else: the box says the alarm did not do it.
    QVERIFY(m_logind.prepareForSleep(true));
    QVERIFY(m_logind.prepareForSleep(false));
    QTRY_COMPARE(rig.app.dialogs().texts().size(), 3);
    QVERIFY2(rig.app.dialogs().texts().last().startsWith(
                 u"復帰テスト: アラームでは復帰しませんでした"_s),
        qPrintable(rig.app.dialogs().texts().last()));
    QVERIFY(!alarm->armedAt()); // nothing pending: no alarm left
}

void TestNotices::noWakeAlarmToldOnce_data()
{
    QTest::addColumn<QStringList>("reservations");
    QTest::addColumn<int>("boxes"); // the box comes only when an entry waits to be woken for
    QTest::newRow("entries waiting")
        << QStringList { u"2030/01/07 10:00:00 REC ;朝"_s, u"2030/01/07 11:00:00 REC ;昼"_s } << 1;
    QTest::newRow("nothing waiting") << QStringList() << 0;
}

void TestNotices::noWakeAlarmToldOnce()
{
    QFETCH(QStringList, reservations);
    QFETCH(int, boxes);
    Rig rig(reservations);
    Context &ctx = rig.ctx;
    ravivar::SleepGuard *guard = nullptr;
    {
        const WithoutWakeCapability unprivileged;
        guard = &ravivar::useSleepLocks(
            ctx, ownersOf(ctx), m_systemBus, u"/nonexistent/ravivar-wakealarm"_s);
    }
    auto *alarm = ctx.findChild<WakeAlarm *>();
    QVERIFY(alarm);
    QCOMPARE(alarm->way(), WakeAlarm::Way::None);
    QVERIFY2(
        alarm->reason().contains(u"補助プログラム /nonexistent/ravivar-wakealarm もありません"_s),
        qPrintable(alarm->reason()));
    const QString remedy = u"対処: sudo setcap cap_wake_alarm+ep /nonexistent/ravivar-wakealarm"_s;

    // The settings tab says so from the start, with the reason and the remedy in its tip.
    QCOMPARE(ravivar::noWake(guard).text, u"自動復帰は使えません"_s);
    QVERIFY(ravivar::noWake(guard).reason.contains(alarm->reason()));
    QVERIFY(ravivar::noWake(guard).reason.contains(remedy));

    ctx.clock().setNow(at(u"2030/01/07 09:50:00.000"_s));
    ravivar::loadSequence(ctx, ownersOf(ctx), {});
    // The pending entry changes, sleep comes and goes: each looks for a way again.
    ravivar::advanceNext(ctx, schedulerOf(ctx));
    QVERIFY(m_logind.prepareForSleep(true));
    QVERIFY(m_logind.prepareForSleep(false));
    QTRY_COMPARE(rig.eventsNamed(u"復帰"_s).size(), 1);
    QTRY_VERIFY(!RunGuard::underWay(ctx));
    QTest::qWait(200); // a second notice or box would be under way by now

    const QString notice = u"スリープからの自動復帰は使えません"_s;
    const QList<QStringList> told = rig.eventsNamed(u"復帰アラームなし"_s);
    QCOMPARE(told.size(), boxes);
    QCOMPARE(m_service.summaries().count(notice), boxes);
    const QStringList shown = rig.app.dialogs().texts().filter(u"スリープから起こせません"_s);
    QCOMPARE(shown.size(), boxes);
    if (boxes) {
        QCOMPARE(told.at(0).value(1), Journal::field(alarm->reason()));
        QVERIFY2(shown.at(0).contains(remedy), qPrintable(shown.at(0)));
        QVERIFY(rig.eventsNamed(u"復帰"_s).at(0).value(2).contains(u"復帰アラームなし"_s));
    }
    QCOMPARE(ravivar::noWake(guard).text, u"自動復帰は使えません"_s);
}

QTEST_GUILESS_MAIN(TestNotices)
#include "tst_notices.moc"
