// The journal on disk, the desktop's notifications and the scheduler's answer to a resume or a
// clock change, on a private session bus with a notification service of the test's own and the
// simulated unit on a pseudo-terminal.
#include "app/app.h"
#include "app/notices.h"
#include "core/journal.h"
#include "core/textops.h"
#include "desktop/timewatch.h"
#include "execution/execution.h"
#include "link/link.h"
#include "settings/settings.h"
#include "support/privatebus.h"
#include "support/testsupport.h"
#include "unitsim.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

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
        LoadPorts(ctx);
        EnableNotices(ctx);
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
    void missedEntriesAtStart_data();
    void missedEntriesAtStart();
    void watchListensForResumeAndClockSet();
    void rearmsAtOnceAfterJump_data();
    void rearmsAtOnceAfterJump();
    void rotatesAtOneMegabyte_data();
    void rotatesAtOneMegabyte();
    void unwritableJournalToldOnce_data();
    void unwritableJournalToldOnce();
    void silentWithoutService();

private:
    PrivateBus m_bus;
    NotificationService m_service;
    FakeLogind m_logind;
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
    LoadSequence(ctx, {});
    QCOMPARE(rig.events(), QStringList({ u"起動"_s, u"接続確認"_s }));
    QCOMPARE(rig.journal().at(0).value(1), ProgramTitle());
    QCOMPARE(rig.journal().at(1).value(1), u"<接続中>"_s);

    // The first entry runs with the unit answering, the second finds it silent.
    rig.sim.clearReceived();
    QTRY_COMPARE_WITH_TIMEOUT(ctx.form.lstLog.items.size(), 1, 20000);
    const QList<QByteArray> firstTexts = rig.sim.texts();
    rig.sim.clearReceived();
    rig.sim.setSilent(true);
    QTRY_COMPARE_WITH_TIMEOUT(ctx.form.lstLog.items.size(), 2, 20000);
    const QList<QByteArray> secondTexts = rig.sim.texts();

    QCOMPARE(
        rig.events(), QStringList({ u"起動"_s, u"接続確認"_s, u"実行"_s, u"接続断"_s, u"実行"_s }));
    const QList<QStringList> runs = rig.eventsNamed(u"実行"_s);
    QCOMPARE(runs.at(0).mid(0, 2), QStringList({ u"実行"_s, u"[ ]"_s }));
    // The entry as the on-screen log shows it, without the mark.
    auto shown = [&ctx](int i) { return ctx.form.lstLog.items.at(i).mid(2); };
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
    QVERIFY(ctx.form.lstLog.items.at(0).startsWith(u"C 2030/01/07 月 10:00:03 REC"_s));
    QVERIFY(ctx.form.lstLog.items.at(1).startsWith(u"  2030/01/07 月 10:00:00 REC"_s));

    // One notice for the failed run, one for the link lost; none for the run that went well.
    QTRY_COMPARE(m_service.notices.size(), 2);
    QTest::qWait(200);
    QCOMPARE(m_service.summaries(),
        QStringList({ u"送信機との接続が切れました"_s, u"予約の実行結果: C"_s }));
    QVERIFY(m_service.notices.at(1).body.contains(u"10:00:03 REC"_s));
    QVERIFY(m_service.notices.at(1).body.contains(u"応答せず"_s));
    QCOMPARE(m_service.notices.at(1).appName, u"RAVivar"_s);

    // A manual run carries no lateness; the end is the last line.
    ctx.form.chkNoPX = true;
    ManualRun(ctx, u"2030/01/07 月 10:00:03 REC"_s, chosenRunOptions(ctx.form));
    EndProc(ctx);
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
    QTest::addColumn<bool>("unit"); // the port open on the answering unit
    QTest::addColumn<bool>("forced");
    QTest::addColumn<bool>("noDevice");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("mark");
    QTest::addColumn<QString>("meaning"); // empty: no notice

    const QString rec = u"2030/01/07 月 10:00:00 REC"_s;
    QTest::newRow("ran") << true << false << false << rec << u" "_s << QString();
    QTest::newRow("no device") << false << false << true << rec << u"N"_s << QString();
    QTest::newRow("skipped") << true << false << false << u"S "_s + rec << u"S"_s << QString();
    QTest::newRow("check failed") << false << false << false << rec << u"C"_s
                                  << u"応答せず、送信しませんでした"_s;
    QTest::newRow("port closed, forced")
        << false << true << false << rec << u"T"_s << u"ポートが閉じていて"_s;
    QTest::newRow("missing macro") << false << false << true << u"2030/01/07 月 10:00:00 NOSUCH"_s
                                   << u"M"_s << u"マクロが見つからない"_s;
    QTest::newRow("forced") << true << true << false << rec << u"F"_s << u"強制送信モード"_s;
}

void TestNotices::eachMarkNotifiedOrNot()
{
    QFETCH(bool, unit);
    QFETCH(bool, forced);
    QFETCH(bool, noDevice);
    QFETCH(QString, entry);
    QFETCH(QString, mark);
    QFETCH(QString, meaning);

    Rig rig({});
    Context &ctx = rig.ctx;
    if (unit) {
        ctx.form.vscComPort = 1;
        OpenPort(ctx);
        QVERIFY(ctx.st.PortOpen);
    }
    ctx.form.txtMacro = rig.app.path(u"RAVIVAR.MAC"_s);
    LoadMacros(ctx, ctx.form.txtMacro);
    ctx.st.ForceTx = forced;
    ctx.form.chkNoPX = noDevice;
    ManualRun(ctx, entry, chosenRunOptions(ctx.form));
    QCOMPARE(ctx.form.lstLog.items.size(), 1);
    QCOMPARE(ctx.form.lstLog.items.at(0).left(1), mark);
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
    }
}

void TestNotices::linkChangesOncePerChange()
{
    Rig rig({}, { u"PXCHECK=1"_s });
    Context &ctx = rig.ctx;
    LoadSequence(ctx, {});
    QVERIFY(ctx.st.Connected);
    // The scheduler's idle minute, as its timer would deliver it.
    auto idleMinute = [&ctx] {
        ctx.st.TimerState = SchedulerState::Idle;
        SchedulerTick(ctx);
    };
    rig.sim.setSilent(true);
    idleMinute();
    idleMinute();
    QVERIFY(!ctx.st.Connected);
    rig.sim.setSilent(false);
    idleMinute();
    idleMinute();
    QVERIFY(ctx.st.Connected);

    QCOMPARE(rig.events(), QStringList({ u"起動"_s, u"接続確認"_s, u"接続断"_s, u"接続回復"_s }));
    QCOMPARE(rig.journal().at(3).value(1), u"<接続中>"_s);
    QTRY_COMPARE(m_service.notices.size(), 2);
    QTest::qWait(200);
    QCOMPARE(m_service.summaries(),
        QStringList({ u"送信機との接続が切れました"_s, u"送信機との接続が戻りました"_s }));
}

void TestNotices::missedEntriesAtStart_data()
{
    QTest::addColumn<QStringList>("journal"); // earlier lines; empty: no journal
    QTest::addColumn<QString>("now");
    QTest::addColumn<QStringList>("reservations");
    QTest::addColumn<QStringList>("missed"); // due moments
    QTest::addColumn<QString>("boxTail"); // how the box ends its list

    const QStringList week = { u"日 11:00 REC ;日"_s, u"月 11:00 REC ;月"_s, u"火 11:00 REC ;火"_s,
        u"水 11:00 REC ;水"_s, u"木 11:00 REC ;木"_s, u"金 11:00 REC ;金"_s,
        u"土 11:00 REC ;土"_s };
    QTest::newRow("gap of two days")
        << QStringList { u"2030/01/05 08:00:00.000\t起動\tPalvexTimer 1.32"_s,
               u"2030/01/05 08:30:00.250\t実行\t[ ]\t250ms\t2030/01/05 土 08:30:00 REC\t\\r"_s }
        << u"2030/01/07 12:00:00.000"_s
        << QStringList { u"2030/01/05 08:30 REC ;ran before the gap"_s, u"月 09:00 REC ;weekly"_s,
               u"2030/01/06 10:00:00 REC ;dated"_s, u"2030/01/06 23:00 REC,,"_s,
               u"2030/01/07 12:30 REC ;still to come"_s }
        << QStringList { u"2030/01/06 10:00:00"_s, u"2030/01/06 23:00:00"_s,
               u"2030/01/07 09:00:00"_s }
        << QString();
    QTest::newRow("clean restart within the minute")
        << QStringList { u"2030/01/07 12:00:00.050\t実行\t[ ]\t50ms\t2030/01/07 月 12:00:00 REC\t\\r"_s,
               u"2030/01/07 12:00:05.000\t終了"_s }
        << u"2030/01/07 12:00:40.000"_s << QStringList { u"2030/01/07 12:00 REC"_s }
        << QStringList {} << QString();
    QTest::newRow("an entry due at the start itself runs")
        << QStringList { u"2030/01/07 11:59:00.000\t終了"_s } << u"2030/01/07 12:00:00.400"_s
        << QStringList { u"2030/01/07 12:00 REC"_s } << QStringList {} << QString();
    QStringList month;
    for (int d = 8; d <= 31; ++d)
        month += u"2029/12/%1 11:00:00"_s.arg(d, 2, 10, QChar(u'0'));
    for (int d = 1; d <= 7; ++d)
        month += u"2030/01/%1 11:00:00"_s.arg(d, 2, 10, QChar(u'0'));
    QTest::newRow("no further back than 31 days")
        << QStringList { u"2029/10/01 09:00:00.000\t終了"_s } << u"2030/01/07 12:00:00.000"_s
        << week << month << u"ほか 26 件"_s;
    QTest::newRow("the first start")
        << QStringList {} << u"2030/01/07 12:00:00.000"_s << week << QStringList {} << QString();
}

void TestNotices::missedEntriesAtStart()
{
    QFETCH(QStringList, journal);
    QFETCH(QString, now);
    QFETCH(QStringList, reservations);
    QFETCH(QStringList, missed);
    QFETCH(QString, boxTail);

    Rig rig(reservations);
    Context &ctx = rig.ctx;
    if (!journal.isEmpty())
        QVERIFY(writeBytes(rig.journalPath(), crlfBytes(journal)));
    ctx.clock().setNow(at(now));
    rig.sim.clearReceived();
    LoadSequence(ctx, {});

    const QList<QStringList> lines = rig.journal().mid(journal.size());
    QCOMPARE(lines.value(0).value(0), u"起動"_s);
    QStringList due;
    for (const QStringList &fields : rig.eventsNamed(u"未実行"_s))
        due += fields.value(1);
    QCOMPARE(due, missed);

    const QStringList boxes = rig.app.dialogs().texts();
    if (missed.isEmpty()) {
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(u'|')));
    } else {
        QVERIFY2(boxes.size() == 1, qPrintable(boxes.join(u'|')));
        QVERIFY(boxes.at(0).contains(QString::number(missed.size()) + u" 件"_s));
        QVERIFY(boxes.at(0).contains(rig.journalPath()));
        const QString first = rig.eventsNamed(u"未実行"_s).at(0).value(2);
        QVERIFY(first.contains(u"REC          "_s)); // the journal keeps the list's columns
        QVERIFY2(
            boxes.at(0).contains(u"\n"_s + first.simplified() + u"\n"_s), qPrintable(boxes.at(0)));
        if (!boxTail.isEmpty())
            QVERIFY2(boxes.at(0).contains(boxTail), qPrintable(boxes.at(0)));
        QTRY_COMPARE(m_service.notices.size(), 1);
        QCOMPARE(m_service.notices.at(0).summary,
            u"実行されなかった予約が "_s + QString::number(missed.size()) + u" 件あります"_s);
    }
    // Nothing is caught up: only the start's check reached the unit.
    for (const QByteArray &text : rig.sim.texts())
        QVERIFY2(!text.startsWith("/t"), text.constData());
    if (now.endsWith(u"12:00:00.400"_s)) {
        QTRY_COMPARE(ctx.form.lstLog.items.size(), 1); // due at the start: the scheduler runs it
    } else {
        QTest::qWait(300);
        QVERIFY(ctx.form.lstLog.items.isEmpty());
    }
    if (missed.isEmpty()) {
        QTest::qWait(200);
        QVERIFY2(m_service.notices.isEmpty(), qPrintable(m_service.summaries().join(u'|')));
    }
}

void TestNotices::watchListensForResumeAndClockSet()
{
    Clock clock;
    QSignalSpy jumps(&clock, &Clock::jumped);
    TimeWatch watch(clock, m_systemBus);
    QVERIFY(watch.watchesSleep());
    QVERIFY(watch.watchesClockSet());
    // Going to sleep is not a jump; waking is.
    QVERIFY(m_logind.prepareForSleep(true));
    QVERIFY(m_logind.prepareForSleep(false));
    QTRY_COMPARE(jumps.size(), 1);
    QTest::qWait(100);
    QCOMPARE(jumps.size(), 1);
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
    WatchTimeJumps(ctx, m_systemBus);
    ctx.clock().setNow(at(u"2030/01/07 10:00:00.000"_s));
    LoadSequence(ctx, {});
    QCOMPARE(schedulerStateText(ctx.st.TimerState), u"IDLE"_s);
    QCOMPARE(ctx.Timer1().interval(), 60000);

    // The machine slept (or its clock was set) while the scheduler waited out its minute.
    ctx.clock().setNow(at(after));
    if (resume) {
        QVERIFY(m_logind.prepareForSleep(true));
        QVERIFY(m_logind.prepareForSleep(false));
    } else {
        ctx.clock().announceJump();
    }
    QTRY_COMPARE(schedulerStateText(ctx.st.TimerState), u"RESERV"_s);
    QVERIFY(ctx.Timer1().interval() <= 1000);
    // Runs long before the idle minute would have ended.
    QTRY_COMPARE(ctx.form.lstLog.items.size(), 1);

    const QList<QStringList> runs = rig.eventsNamed(late ? u"遅延実行"_s : u"実行"_s);
    QCOMPARE(runs.size(), 1);
    const qint64 lateness = runs.at(0).value(2).chopped(2).toLongLong();
    if (late) {
        QVERIFY(lateness >= 5 * 60 * 1000);
        QTRY_COMPARE(m_service.notices.size(), 1);
        QVERIFY2(m_service.notices.at(0).summary.startsWith(u"予約が遅れて実行されました（5分"_s),
            qPrintable(m_service.notices.at(0).summary));
        QVERIFY(m_service.notices.at(0).body.contains(u"10:30:00 REC"_s));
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
    JournalEnd(rig.ctx);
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

    ctx.form.chkNoPX = true;
    ctx.st.CommandLen = 26;
    ctx.form.txtMacro = rig.app.path(u"RAVIVAR.MAC"_s);
    LoadMacros(ctx, ctx.form.txtMacro);
    JournalStart(ctx);
    QVERIFY(rig.app.dialogs().texts().isEmpty()); // told once the start is through
    TellStartNotices(ctx);
    ManualRun(ctx, u"2030/01/07 月 10:00:00 REC ;手"_s, chosenRunOptions(ctx.form));
    ManualRun(ctx, u"2030/01/07 月 10:00:00 REC ;手"_s, chosenRunOptions(ctx.form));
    JournalEnd(ctx);
    QTest::qWait(100);
    full.reset();
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QStringList boxes = rig.app.dialogs().texts();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes.at(0).startsWith(rig.journalPath() + u" に書き込めません"_s));
    // The program went on: both runs are in the on-screen log.
    QCOMPARE(ctx.form.lstLog.items.size(), 2);
    QVERIFY2(ctx.form.lstLog.items.at(0).startsWith(u"N 2030/01/07 月 10:00:00 REC"_s),
        qPrintable(ctx.form.lstLog.items.at(0)));
    QTRY_COMPARE(m_service.notices.size(), 1);
}

void TestNotices::silentWithoutService()
{
    m_service.unregister();
    Rig rig({ u"2030/01/07 10:00:00 REC"_s });
    Context &ctx = rig.ctx;
    ctx.clock().setNow(at(u"2030/01/07 09:59:59.000"_s));
    rig.sim.setSilent(true);
    LoadSequence(ctx, {});
    QTRY_COMPARE_WITH_TIMEOUT(ctx.form.lstLog.items.size(), 1, 20000);
    QVERIFY(ctx.form.lstLog.items.at(0).startsWith(u"C "_s));
    QCOMPARE(rig.eventsNamed(u"実行"_s).size(), 1);
    QVERIFY(rig.app.dialogs().texts().isEmpty());
    QVERIFY(m_service.registerOn(m_bus.connect(u"test-notifications-again"_s)));
    QTest::qWait(200);
    QVERIFY(m_service.notices.isEmpty());
}

QTEST_GUILESS_MAIN(TestNotices)
#include "tst_notices.moc"
