/*
 * Exercises the scheduler with a fresh TestApp per test. Each test writes a reservation file, sets
 * the clock and DispDays/CommandLen through setUp, then calls buildReservList, addOccurrence,
 * advanceNext, armScheduler or checkDayChange and compares the texts the list and countdown show.
 * Data-driven slots pair a _data function that adds rows with a body that fetches them. init and
 * cleanup make and drop the TestApp, so no settings, list, clock or dialog record carries from one
 * test to the next. The time zone is process-wide: daylightSaving changes TZ and cleanup puts back
 * the value initTestCase read.
 */
#include "core/runguard.h"
#include "core/textops.h"
#include "schedule/occurrence.h"
#include "schedule/pending.h"
#include "schedule/reservline.h"
#include "schedule/scheduler.h"
#include "schedule/upcoming.h"
#include "schedule/upcomingmodel.h"
#include "support/schedulesupport.h"
#include "support/testsupport.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <ctime>

using namespace ravivar;

using namespace Qt::StringLiterals;

namespace {

// Builds a local-time QDateTime from its parts, which is why the TZ setting below changes what
// these values mean; milliseconds default to 0, so most times fall on a whole second, as entries
// do.
QDateTime at(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

// Sunday 2000/01/09, noon.
const QDateTime Noon = at(2000, 1, 9, 12, 0, 0);

// An empty name leaves the zone to the system.
void setTimeZone(const QByteArray &tz)
{
    if (tz.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", tz);
    // tzset makes the C library read TZ again at once; without it, conversions through the C time
    // functions could go on using the zone read earlier.
    tzset();
}

} // namespace

class TestSchedule : public QObject
{
    Q_OBJECT

private:
    // Made in init and reset in cleanup, so every test starts with its own folder, settings, list,
    // clock and record of dialogs.
    std::unique_ptr<TestApp> app;
    // TZ as it stood before any test ran, empty when it was unset; cleanup compares against it and
    // restores it.
    QByteArray startTz;
    // Valid only between init and cleanup, while app holds a TestApp.
    Context &ctx() { return *app->ctx; }
    // The countdown as the window shows it.
    QString countdownShown() { return countdownText(schedulerOf(ctx()).countdown().value()); }
    // A reservation file, the clock at `now`, DispDays and CommandLen set.
    void setUp(const QStringList &lines, const QDateTime &now, int dispDays = 3, int commandLen = 0)
    {
        // The lines go into RAVIVAR.LST in the test folder; an empty list gives an empty file.
        // Nothing is built here: each test calls buildReservList itself.
        app->writeFile(u"RAVIVAR.LST"_s, lines);
        setReservFile(ctx(), app->path(u"RAVIVAR.LST"_s));
        ctx().clock().setNow(now);
        // The list day is set to the clock's date, so checkDayChange sees no change of day until
        // the clock is moved past midnight.
        schedulerOf(ctx()).setListDay(now.date());
        // DispDays and CommandLen are changed in the settings held in memory, not written to a
        // settings file, so they apply without any load.
        ctx().settingsOwner().change([&](Settings &s) { s.dispDays = dispDays; });
        ctx().settingsOwner().change([&](Settings &s) { s.commandLen = commandLen; });
    }

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    // Each _data slot adds rows; QTest runs the slot of the same name once per row, and QFETCH
    // reads that row's columns by name.
    void parseReservLine_data();
    void parseReservLine();
    void badLinesLeftOut();
    void weekdayLines_data();
    void weekdayLines();
    void datedLines_data();
    void datedLines();
    void entryLayout();
    void sortedByTimeOfDay();
    void addOccurrenceKeepsOrder();
    void sameSecondOrder_data();
    void sameSecondOrder();
    void skipMarksSurviveRebuild();
    void upcomingModelFollowsTheList();
    void skipMarkFollowsWeeklyEntry();
    void pendingNotListedTwice_data();
    void pendingNotListedTwice();
    void missingFile();
    void listCapacity();

    void parsePending_data();
    void parsePending();
    void placeholderWhenListEmpty();
    void arming_data();
    void arming();
    void runningCountdownShowsTheRunsSecond();
    void daylightSaving_data();
    void daylightSaving();
    void checkDayChange();
};

void TestSchedule::initTestCase()
{
    // Read once, before any test can change it; qgetenv gives an empty array when TZ is unset,
    // which setTimeZone turns back into an unset TZ.
    startTz = qgetenv("TZ");
}

void TestSchedule::init()
{
    // A new TestApp per test function, and per data row of the data-driven ones.
    app = std::make_unique<TestApp>();
}

void TestSchedule::cleanup()
{
    // Dropping the TestApp here means init always starts from a fresh one.
    app.reset();
    // TZ is restored only when a test changed it, so tests that leave the zone alone don't trigger
    // a tzset.
    if (qgetenv("TZ") != startTz)
        setTimeZone(startTz);
}

// ---- Reservation lines --------------------------------------------------------------------------

void TestSchedule::parseReservLine_data()
{
    // Columns: the raw line, whether it parses, the reason text when it doesn't, the time text
    // with seconds filled in, the commands, the comment, the weekday number and the date.
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("commands");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<int>("weekday");
    QTest::addColumn<QDate>("date");

    // Rows that parse expect an empty reason.
    const QString noReason;
    // A dated line: H:MM gains ':00', the commands end at the blanks before ';', and the comment
    // keeps its ';'. Weekday 0 and a valid date mark a dated line.
    QTest::newRow("dated, H:MM completed")
        << u"2000/01/09 7:30  D1/12(50),D2/3       ;news"_s << true << noReason << u"7:30:00"_s
        << u"D1/12(50),D2/3"_s << u";news"_s << 0 << QDate(2000, 1, 9);
    // A weekday line has a null date. Monday reads as weekday 2 here, and the rows below show
    // Sunday as 1 and Saturday as 7; seconds that are given are kept.
    QTest::newRow("weekday, seconds kept")
        << u"月 21:00:15 RECORD*2"_s << true << noReason << u"21:00:15"_s << u"RECORD*2"_s
        << QString() << 2 << QDate();
    // Of a pair of adjacent day kanji only the first counts, giving Monday's 2; in the comment the
    // blanks after ';' and at the end are dropped, so ';  two  ' becomes ';two'.
    QTest::newRow("two kanji: the first wins")
        << u"月火 8:00 X ;  two  "_s << true << noReason << u"8:00:00"_s << u"X"_s << u";two"_s << 2
        << QDate();
    // A one-digit month and day give the same date as the padded form; the text after the commands
    // with no ';' before it is neither command nor comment.
    QTest::newRow("short date, fourth field ignored")
        << u"  2000/1/9   07:05 A  extra"_s << true << noReason << u"07:05:00"_s << u"A"_s
        << QString() << 0 << QDate(2000, 1, 9);
    // Day and time alone make a valid line with empty commands and no comment.
    QTest::newRow("no commands") << u"土 6:00"_s << true << noReason << u"6:00:00"_s << QString()
                                 << QString() << 7 << QDate();
    // Failing rows still expect the time, commands and comment split out, so the fields are read
    // before the check that fails; February 30 fails at the date.
    QTest::newRow("impossible date")
        << u"2000/02/30 7:30 A"_s << false << u"日付または曜日が読めません"_s << u"7:30:00"_s
        << u"A"_s << QString() << 0 << QDate();
    // A two-digit year fails at the date as well, as does a first field that is neither date nor
    // day.
    QTest::newRow("short year") << u"13/13/13 7:30 A"_s << false << u"日付または曜日が読めません"_s
                                << u"7:30:00"_s << u"A"_s << QString() << 0 << QDate();
    QTest::newRow("day not a day") << u"abc 7:30 A"_s << false << u"日付または曜日が読めません"_s
                                   << u"7:30:00"_s << u"A"_s << QString() << 0 << QDate();
    // Monday followed by Wednesday fails, unlike the Monday-Tuesday pair that parses above.
    QTest::newRow("kanji pair out of order")
        << u"月水 7:30 A"_s << false << u"日付または曜日が読めません"_s << u"7:30:00"_s << u"A"_s
        << QString() << 0 << QDate();
    // Hour 25 fails at the time. The row still carries Sunday's weekday 1, which the body leaves
    // unchecked because ok is false.
    QTest::newRow("hour 25") << u"日 25:00 A"_s << false << u"時刻が読めません"_s << u"25:00:00"_s
                             << u"A"_s << QString() << 1 << QDate();
    // A date read before the time failed stays set: the body compares the date on every row, so
    // this row expects 2000/01/09.
    QTest::newRow("minute 60") << u"2000/01/09 7:60 A"_s << false << u"時刻が読めません"_s
                               << u"7:60:00"_s << u"A"_s << QString() << 0 << QDate(2000, 1, 9);
    // A time that isn't a number still gains ':00' in the time text.
    QTest::newRow("time not a time") << u"日 abc A"_s << false << u"時刻が読めません"_s
                                     << u"abc:00"_s << u"A"_s << QString() << 1 << QDate();
    // With no time field at all, the time text is ':00' alone.
    QTest::newRow("day only") << u"日"_s << false << u"時刻が読めません"_s << u":00"_s << QString()
                              << QString() << 1 << QDate();
    const QString tabs = u"区切りにタブまたは全角空白があります"_s;
    // A tab between fields isn't taken as a separator: the whole line becomes the day field, the
    // time text is ':00', and the comment is still found by its ';'.
    QTest::newRow("tabs between the fields") << u"月\t7:30\tREC ;news"_s << false << tabs
                                             << u":00"_s << QString() << u";news"_s << 0 << QDate();
    // A tab after the time joins the commands onto the time field, giving the time text
    // '7:30\tREC:00' and no commands.
    QTest::newRow("tab before the commands")
        << u"月 7:30\tREC"_s << false << tabs << u"7:30\tREC:00"_s << QString() << QString() << 0
        << QDate();
    // The full-width blank U+3000 is treated like the tab, with the same reason text.
    QTest::newRow("full-width blanks between the fields")
        << u"2000/01/09\u30007:30\u3000REC"_s << false << tabs << u":00"_s << QString() << QString()
        << 0 << QDate();
    QTest::newRow("full-width blank before the commands")
        << u"月 7:30\u3000REC"_s << false << tabs << u"7:30\u3000REC:00"_s << QString() << QString()
        << 0 << QDate();
}

void TestSchedule::parseReservLine()
{
    QFETCH(QString, line);
    QFETCH(bool, ok);
    QFETCH(QString, reason);
    QFETCH(QString, time);
    QFETCH(QString, commands);
    QFETCH(QString, comment);
    QFETCH(int, weekday);
    QFETCH(QDate, date);

    // None of these rows is an ignored line; the body checks this first.
    const ReservLine r = ravivar::parseReservLine(line);
    QVERIFY(!r.ignored);
    QCOMPARE(r.ok, ok);
    QCOMPARE(r.reason, reason);
    QCOMPARE(r.time, time);
    QCOMPARE(r.commands, commands);
    QCOMPARE(r.comment, comment);
    // The weekday is compared only for lines that parse, since a failing row may have set it
    // before failing.
    if (ok)
        QCOMPARE(r.weekday, weekday);
    QCOMPARE(r.date, date);
    // at is the parsed time of day; it must equal what timeOf makes of the completed time text,
    // e.g. '7:30:00' from '7:30'.
    if (ok)
        QCOMPARE(r.at, timeOf(time).value());
}

void TestSchedule::badLinesLeftOut()
{
    // Nothing to read and nothing wrong.
    for (const QString &line : { QString(), u";day time commands"_s, u"    "_s, u"\t \u3000"_s,
             u"   ;only a note"_s, u"\t;a note after a tab"_s })
        QVERIFY2(ravivar::parseReservLine(line).ignored, qPrintable(line));

    // setUp writes an empty RAVIVAR.LST and sets the clock to Sunday noon with 3 days; the fixture
    // then takes the place of that file.
    setUp({}, Noon, 3);
    setReservFile(ctx(), fixturePath(u"reserv_bad_lines.lst"_s));
    ravivar::buildReservList(ctx(), schedulerOf(ctx()), ctx().settings().reservFile);
    // Only the two good lines come through: GOOD1 at 13:00 is still ahead today and GOOD2 falls on
    // Monday inside the 3 days.
    QCOMPARE(shownUpcoming(ctx()),
        (QStringList { u"2000/01/09 日 13:00:00 GOOD1"_s, u"2000/01/10 月 8:00:00 GOOD2;ok"_s }));
    // The bad lines are left out while the list is built without any dialog being shown.
    QVERIFY(app->dialogs().shown.isEmpty());
}

// ---- The upcoming list --------------------------------------------------------------------------

void TestSchedule::weekdayLines_data()
{
    QTest::addColumn<QString>("time");
    QTest::addColumn<int>("dispDays");
    QTest::addColumn<QStringList>("items");

    // The clock stands at Sunday noon and DispDays counts today as day one: with 7 days the last
    // day is Saturday, so a Sunday 7:30 already past today has no occurrence; with 8, the next
    // Sunday, 01/16, joins.
    QTest::newRow("past, 7 days") << u"7:30"_s << 7 << QStringList {};
    QTest::newRow("past, 8 days") << u"7:30"_s << 8
                                  << QStringList { u"2000/01/16 日 7:30:00 REC"_s };
    // 13:00 is still ahead today, so it shows today and, with 8 days, again a week on.
    QTest::newRow("future, 7 days")
        << u"13:00"_s << 7 << QStringList { u"2000/01/09 日 13:00:00 REC"_s };
    QTest::newRow("future, 8 days")
        << u"13:00"_s << 8
        << QStringList { u"2000/01/09 日 13:00:00 REC"_s, u"2000/01/16 日 13:00:00 REC"_s };
    // An entry due at the clock's very second counts as still to come.
    QTest::newRow("this very second")
        << u"12:00:00"_s << 1 << QStringList { u"2000/01/09 日 12:00:00 REC"_s };
    // Zero or negative DispDays shows nothing, even for a time later today.
    QTest::newRow("no days") << u"13:00"_s << 0 << QStringList {};
    QTest::newRow("negative days") << u"13:00"_s << -3 << QStringList {};
}

void TestSchedule::weekdayLines()
{
    QFETCH(QString, time);
    QFETCH(int, dispDays);
    QFETCH(QStringList, items);
    // One Sunday line with the row's time and the command REC.
    setUp({ u"日 "_s + time + u" REC"_s }, Noon, dispDays);
    ravivar::buildReservList(ctx(), schedulerOf(ctx()), ctx().settings().reservFile);
    QCOMPARE(shownUpcoming(ctx()), items);
}

void TestSchedule::datedLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("dispDays");
    QTest::addColumn<QStringList>("items");

    // Dated lines against Sunday noon: 11:59 today has passed, 12:01 today is still to come.
    QTest::newRow("today, past") << u"2000/01/09 11:59 A"_s << 3 << QStringList {};
    QTest::newRow("today, to come")
        << u"2000/01/09 12:01 A"_s << 3 << QStringList { u"2000/01/09 日 12:01:00 A"_s };
    // Tomorrow's 11:59 shows with 2 days though that clock time has passed today: only today's
    // occurrences are held against the current time.
    QTest::newRow("tomorrow, past time, 2 days")
        << u"2000/01/10 11:59 A"_s << 2 << QStringList { u"2000/01/10 月 11:59:00 A"_s };
    // With 1 day only today is in view, so tomorrow's line is left out.
    QTest::newRow("tomorrow, 1 day") << u"2000/01/10 11:59 A"_s << 1 << QStringList {};
    // With 3 days the window runs from 01/09 to 01/11 inclusive; midnight of 01/11 is its first
    // second and shows, while 01/12 doesn't.
    QTest::newRow("last day in view")
        << u"2000/1/11 0:00 A"_s << 3 << QStringList { u"2000/01/11 火 0:00:00 A"_s };
    QTest::newRow("beyond the days") << u"2000/01/12 0:00 A"_s << 3 << QStringList {};
    // A date before today is never listed.
    QTest::newRow("yesterday") << u"2000/01/08 13:00 A"_s << 3 << QStringList {};
}

void TestSchedule::datedLines()
{
    QFETCH(QString, line);
    QFETCH(int, dispDays);
    QFETCH(QStringList, items);
    setUp({ line }, Noon, dispDays);
    ravivar::buildReservList(ctx(), schedulerOf(ctx()), ctx().settings().reservFile);
    QCOMPARE(shownUpcoming(ctx()), items);
}

void TestSchedule::entryLayout()
{
    // DispDays 2 and CommandLen 26.
    setUp({ u"2000/01/09 17:30  D1/12(50),D2/3       ;  news "_s,
              u"月 21:00 A_COMMAND_LONGER_THAN_THE_COLUMN ;weekly"_s, u"月 22:00 SHORT"_s },
        Noon, 2, 26);
    ravivar::buildReservList(ctx(), schedulerOf(ctx()), ctx().settings().reservFile);
    // Commands are padded with blanks to 26 characters before the comment: 'D1/12(50),D2/3' has
    // 14, so 12 blanks follow. A longer command isn't cut and its comment follows at once; with no
    // comment the padding stays at the end. The blanks after ';' and at the comment's end are
    // dropped.
    QCOMPARE(shownUpcoming(ctx()),
        (QStringList { u"2000/01/09 日 17:30:00 D1/12(50),D2/3            ;news"_s,
            u"2000/01/10 月 21:00:00 A_COMMAND_LONGER_THAN_THE_COLUMN;weekly"_s,
            u"2000/01/10 月 22:00:00 SHORT                     "_s }));
}

void TestSchedule::sortedByTimeOfDay()
{
    // As text, 7:30:00 would come after 12:00:00 and 9:00:00 after 10:00:00.
    setUp({ u"日 12:00 NOON"_s, u"2000/01/10 10:00 B"_s, u"月 9:00 A"_s, u"日 12:00 ANOTHER"_s,
              u"月 7:30 EARLY"_s, u"火 0:00 MIDNIGHT"_s },
        at(2000, 1, 9, 7, 0, 0), 3);
    // The clock is at Sunday 7:00 with 3 days: the dated 01/10 line merges with Monday's weekday
    // lines by time, and the two Sunday 12:00 entries order by command, ANOTHER before NOON, not
    // by their places in the file.
    ravivar::buildReservList(ctx(), schedulerOf(ctx()), ctx().settings().reservFile);
    QCOMPARE(shownUpcoming(ctx()),
        (QStringList { u"2000/01/09 日 12:00:00 ANOTHER"_s, u"2000/01/09 日 12:00:00 NOON"_s,
            u"2000/01/10 月 7:30:00 EARLY"_s, u"2000/01/10 月 9:00:00 A"_s,
            u"2000/01/10 月 10:00:00 B"_s, u"2000/01/11 火 0:00:00 MIDNIGHT"_s }));
}

void TestSchedule::addOccurrenceKeepsOrder()
{
    // DispDays 1 at Sunday 7:00 lists NOON and ONE; row 1, ONE, is then marked to skip.
    setUp({ u"日 12:00 NOON"_s, u"日 13:00 ONE"_s }, at(2000, 1, 9, 7, 0, 0), 1);
    ravivar::buildReservList(ctx(), schedulerOf(ctx()), ctx().settings().reservFile);
    toggleSkip(ctx(), 1);

    const QDate today(2000, 1, 9);
    const QTime nowTime(7, 0, 0);
    // addOccurrence puts each occurrence at its sorted place, not at the end: EARLY at 7:30 goes
    // first.
    ravivar::addOccurrence(
        schedulerOf(ctx()), today, nowTime, makeOccurrence(today, u"7:30:00"_s, u"EARLY"_s));
    ravivar::addOccurrence(schedulerOf(ctx()), today, nowTime,
        makeOccurrence(today, u"12:30:00"_s, u"HALF"_s, u";x"_s));
    // A second ONE at 13:00 is kept beside the marked one, not merged with it, and lands after it.
    ravivar::addOccurrence(
        schedulerOf(ctx()), today, nowTime, makeOccurrence(today, u"13:00:00"_s, u"ONE"_s));
    // 6:59:59 on today is before nowTime, so PAST is dropped.
    ravivar::addOccurrence(
        schedulerOf(ctx()), today, nowTime, makeOccurrence(today, u"6:59:59"_s, u"PAST"_s));
    // The next day's occurrence is listed though DispDays is 1.
    ravivar::addOccurrence(schedulerOf(ctx()), today, nowTime,
        makeOccurrence(today.addDays(1), u"6:00:00"_s, u"TOMORROW"_s));
    QCOMPARE(shownUpcoming(ctx()),
        (QStringList { u"2000/01/09 日 7:30:00 EARLY"_s, u"2000/01/09 日 12:00:00 NOON"_s,
            u"2000/01/09 日 12:30:00 HALF;x"_s, u"S 2000/01/09 日 13:00:00 ONE"_s,
            u"2000/01/09 日 13:00:00 ONE"_s, u"2000/01/10 月 6:00:00 TOMORROW"_s }));
}

// Entries of one second come in one order, whatever the width of the command column: the one
// the list's texts sort in when the commands fit it (a command list that begins another first,
// then by comment). A narrow column once let the comment's ";" decide.
void TestSchedule::sameSecondOrder_data()
{
    QTest::addColumn<int>("commandLen");
    QTest::newRow("no column") << 0;
    QTest::newRow("narrower than the commands") << 3;
    QTest::newRow("wide") << 26;
}

void TestSchedule::sameSecondOrder()
{
    QFETCH(int, commandLen);
    // Five lines due at the same second, in reverse of the expected order; '13:00' and '13:00:00'
    // give the same time.
    const QStringList lines { u"日 13:00 RECORD"_s, u"日 13:00 REC2"_s, u"日 13:00 REC ;b"_s,
        u"日 13:00 REC ;a"_s, u"日 13:00:00 A"_s };
    // Expected order: a command that is the start of another sorts first (A, REC, REC2, RECORD),
    // and equal commands order by comment, ';a' before ';b'.
    const QStringList order { u"13:00:00 A"_s, u"13:00:00 REC;a"_s, u"13:00:00 REC;b"_s,
        u"13:00:00 REC2"_s, u"13:00:00 RECORD"_s };
    // DispDays 1 and the row's CommandLen.
    setUp(lines, Noon, 1, commandLen);
    ravivar::buildReservList(ctx(), schedulerOf(ctx()), ctx().settings().reservFile);
    // Texts made from the raw values, not the padded display text, so the expected list is the
    // same for every column width.
    const auto listed = [this] {
        QStringList texts;
        for (const Occurrence &o : schedulerOf(ctx()).upcoming())
            texts += o.time + u' ' + o.commands + o.comment;
        return texts;
    };
    QCOMPARE(listed(), order);
    // Put in one by one, each finds the same place.
    schedulerOf(ctx()).clearUpcoming();
    // After the list is emptied, each line is parsed and inserted on its own at noon; each must
    // find the place the full build gave it.
    const QDate today(2000, 1, 9);
    for (const QString &line : lines) {
        const ReservLine r = ravivar::parseReservLine(line);
        ravivar::addOccurrence(schedulerOf(ctx()), today, QTime(12, 0),
            makeOccurrence(today, r.time, r.commands, r.comment));
    }
    QCOMPARE(listed(), order);
}

void TestSchedule::skipMarksSurviveRebuild()
{
    const QStringList lines { u"日 13:00 A ;first"_s, u"日 14:00 B"_s, u"日 15:00 C ;third"_s };
    setUp(lines, Noon, 1);
    ravivar::buildReservList(ctx(), schedulerOf(ctx()), ctx().settings().reservFile);
    // Marks rows 0 and 2, A and C.
    toggleSkip(ctx(), 0);
    toggleSkip(ctx(), 2);
    QCOMPARE(shownUpcoming(ctx())[2], u"S 2000/01/09 日 15:00:00 C;third"_s);

    // The comment is not part of the key: a changed comment keeps the mark.
    app->writeFile(
        u"RAVIVAR.LST"_s, { u"日 13:00 A ;first"_s, u"日 14:00 B"_s, u"日 15:00 C ;changed"_s });
    // Rebuilt from the file with C's comment changed.
    ravivar::buildReservList(ctx(), schedulerOf(ctx()), ctx().settings().reservFile);
    QCOMPARE(shownUpcoming(ctx()),
        (QStringList { u"S 2000/01/09 日 13:00:00 A;first"_s, u"2000/01/09 日 14:00:00 B"_s,
            u"S 2000/01/09 日 15:00:00 C;changed"_s }));

    // A marked entry that is no longer listed takes its mark with it.
    app->writeFile(u"RAVIVAR.LST"_s, { u"日 14:00 B"_s, u"日 15:00 C2"_s });
    // C2 differs from C in its commands, so C's mark has no entry to follow, and A's mark leaves
    // with its line.
    ravivar::buildReservList(ctx(), schedulerOf(ctx()), ctx().settings().reservFile);
    QCOMPARE(shownUpcoming(ctx()),
        (QStringList { u"2000/01/09 日 14:00:00 B"_s, u"2000/01/09 日 15:00:00 C2"_s }));
    // Writing the first lines back brings A and C back without marks: a mark doesn't outlive a
    // rebuild that lost its entry.
    app->writeFile(u"RAVIVAR.LST"_s, lines);
    ravivar::buildReservList(ctx(), schedulerOf(ctx()), ctx().settings().reservFile);
    QVERIFY(!shownUpcoming(ctx()).join(u'|').contains(u"S "_s));
}

void TestSchedule::skipMarkFollowsWeeklyEntry()
{
    // DispDays 8 at Sunday noon gives two occurrences, 01/09 and 01/16.
    setUp({ u"日 13:00 REC"_s }, Noon, 8);
    ravivar::buildReservList(ctx(), schedulerOf(ctx()), ctx().settings().reservFile);
    QCOMPARE(shownUpcoming(ctx()).size(), 2);
    // Marks the 01/16 occurrence; the check below shows the mark goes with that date, not with the
    // row index.
    toggleSkip(ctx(), 1);

    // A week on, the marked occurrence has become the first one.
    ctx().clock().setNow(Noon.addDays(7));
    // Rebuilt at Sunday 01/16 noon: 01/16 and 01/23 are listed.
    ravivar::buildReservList(ctx(), schedulerOf(ctx()), ctx().settings().reservFile);
    QCOMPARE(shownUpcoming(ctx()),
        (QStringList { u"S 2000/01/16 日 13:00:00 REC"_s, u"2000/01/23 日 13:00:00 REC"_s }));
}

// The list model a view shows follows every change of the scheduler's list (a rebuild, an entry
// inserted or taken as the pending one, a mark toggled) without a copy of its own: after each,
// its rows are the texts of the scheduler's values, and the model keeps Qt's rules for models.
void TestSchedule::upcomingModelFollowsTheList()
{
    // CommandLen 3 pads 'A', 'B' and 'C' to three characters.
    setUp({ u"日 13:00 A ;first"_s, u"日 14:00 B"_s, u"日 15:00 C"_s }, Noon, 1, 3);
    // The model reads CommandLen through this function each time it makes a text, which the last
    // check relies on.
    UpcomingModel model(schedulerOf(ctx()), [this] { return ctx().settings().commandLen; });
    // The tester checks the model's rules after each change and fails the test through QTest on a
    // breach.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Spies count each kind of change signal so every step can be checked for the exact signal it
    // sends.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    const auto rows = [&model] {
        QStringList texts;
        for (int row = 0; row < model.rowCount(); ++row)
            texts.append(model.index(row).data().toString());
        return texts;
    };
    // Before any build the model has no rows.
    QCOMPARE(model.rowCount(), 0);

    ravivar::buildReservList(ctx(), schedulerOf(ctx()), ctx().settings().reservFile);
    // A full build resets the model rather than inserting rows one by one.
    QVERIFY(!reset.isEmpty());
    const QStringList built { u"2000/01/09 日 13:00:00 A  ;first"_s,
        u"2000/01/09 日 14:00:00 B  "_s, u"2000/01/09 日 15:00:00 C  "_s };
    QCOMPARE(rows(), built);
    QCOMPARE(model.texts(), built);

    toggleSkip(ctx(), 1);
    // A toggled mark changes one row: one dataChanged whose first index is row 1.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 1);
    QCOMPARE(rows().at(1), u"S 2000/01/09 日 14:00:00 B  "_s);

    ravivar::addOccurrence(schedulerOf(ctx()), Noon.date(), Noon.time(),
        makeOccurrence(Noon.date(), u"13:30:00"_s, u"D"_s, QString()));
    // Argument 1 of rowsInserted is the first new row: 1, since 13:30 lies between A at 13:00 and
    // B at 14:00.
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(inserted.at(0).at(1).toInt(), 1);
    QCOMPARE(rows().at(1), u"2000/01/09 日 13:30:00 D  "_s);
    QCOMPARE(rows().size(), 4);

    // advanceNext takes the first entry as the pending one, which removes row 0: four rows become
    // three.
    ravivar::advanceNext(ctx(), schedulerOf(ctx()));
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.at(0).at(1).toInt(), 0);
    QCOMPARE(rows(), shownUpcoming(ctx()));
    QCOMPARE(rows().size(), 3);

    // A wider command column is read when the texts are made.
    ctx().settingsOwner().change([&](Settings &s) { s.commandLen = 5; });
    // C padded to five characters shows the new width read at text time.
    QCOMPARE(rows().last(), u"2000/01/09 日 15:00:00 C    "_s);
}

void TestSchedule::pendingNotListedTwice_data()
{
    QTest::addColumn<QString>("pending");
    QTest::addColumn<QStringList>("items");

    const QStringList both { u"2000/01/09 日 13:00:00 A;a"_s, u"2000/01/09 日 14:00:00 B"_s };
    // The file lists A at 13:00 and B at 14:00; a pending text equal to the first entry leaves it
    // out of the list.
    QTest::newRow("first is pending") << u"2000/01/09 日 13:00:00 A;a"_s << both.mid(1);
    // The skip mark and a different comment don't stop the match, so the pending text is matched
    // by date, time and commands.
    QTest::newRow("pending carries the skip mark")
        << u"S 2000/01/09 日 13:00:00 A ;other"_s << both.mid(1);
    // A pending text equal to the second entry leaves it in.
    QTest::newRow("only the first is compared") << u"2000/01/09 日 14:00:00 B"_s << both;
    // With no pending text both entries show.
    QTest::newRow("nothing pending") << QString() << both;
}

void TestSchedule::pendingNotListedTwice()
{
    QFETCH(QString, pending);
    QFETCH(QStringList, items);
    // B stands before A in the file; the list is sorted, A first.
    setUp({ u"日 14:00 B"_s, u"日 13:00 A ;a"_s }, Noon, 1);
    // The pending text is set before the build that reads it.
    setPendingText(ctx(), pending);
    ravivar::buildReservList(ctx(), schedulerOf(ctx()), ctx().settings().reservFile);
    QCOMPARE(shownUpcoming(ctx()), items);
}

void TestSchedule::missingFile()
{
    setUp({ u"日 13:00 A"_s }, Noon, 1);
    ravivar::buildReservList(ctx(), schedulerOf(ctx()), ctx().settings().reservFile);
    QCOMPARE(shownUpcoming(ctx()).size(), 1);
    // The settings now name a file that doesn't exist.
    setReservFile(ctx(), app->path(u"NOFILE.LST"_s));
    // buildReservList returns what the user is to be told; showTold shows it through the test's
    // record of dialogs.
    showTold(
        ctx(), ravivar::buildReservList(ctx(), schedulerOf(ctx()), ctx().settings().reservFile));
    // The old list is cleared, not kept.
    QVERIFY(shownUpcoming(ctx()).isEmpty());
    QCOMPARE(
        app->dialogs().texts(), QStringList { missingFileMessage(app->path(u"NOFILE.LST"_s)) });
    // One message naming the missing path, under the title RAVivar.
    QCOMPARE(app->dialogs().shown.first().title, u"RAVivar"_s);
}

void TestSchedule::listCapacity()
{
    // 2,400 weekly lines over 100 days give about 34,000 occurrences.
    QStringList lines;
    const QString kanji = u"日月火水木金土"_s;
    // Line i has day i % 7 and minute i % 60, all in the 13 o'clock hour, so each weekday gets
    // about 343 lines.
    for (int i = 0; i < 2400; ++i)
        lines.append(kanji.at(i % 7) + u" 13:%1 C%2"_s.arg(i % 60, 2, 10, QChar(u'0')).arg(i));
    // 100 days of weekly lines.
    setUp(lines, Noon, 100);
    showTold(
        ctx(), ravivar::buildReservList(ctx(), schedulerOf(ctx()), ctx().settings().reservFile));
    const QStringList items = shownUpcoming(ctx());
    // The list stops at ReservListCapacity items.
    QCOMPARE(items.size(), ReservListCapacity);
    const QList<Occurrence> &listed = schedulerOf(ctx()).upcoming();
    // Cut or not, the list stays in the order occurrenceBefore gives.
    QVERIFY(std::is_sorted(listed.begin(), listed.end(), occurrenceBefore));
    // The earliest are kept.
    QVERIFY(items.first().startsWith(u"2000/01/09 日 13:00:00"_s));
    // The last kept date falls before the 100th day, so the earliest occurrences fill the list and
    // later ones are dropped.
    QVERIFY(dateOf(items.last().left(10)).value() < QDate(2000, 1, 9).addDays(99));
    // Reaching the cap tells the user once, and that message contains 32767.
    QCOMPARE(app->dialogs().shown.size(), 1);
    QVERIFY(app->dialogs().texts().first().contains(u"32767"_s));

    // Told once per rebuild.
    showTold(
        ctx(), ravivar::buildReservList(ctx(), schedulerOf(ctx()), ctx().settings().reservFile));
    // A second rebuild that again reaches the cap tells again: two dialogs in all.
    QCOMPARE(app->dialogs().shown.size(), 2);
}

// ---- The pending entry --------------------------------------------------------------------------

void TestSchedule::parsePending_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("skip");
    QTest::addColumn<int>("commandLen");
    QTest::addColumn<QStringList>("fields"); // date, weekday, time, command, comment

    // CommandLen 19: 'D1/12' has five characters, so fourteen blanks follow before ';memo'.
    QTest::newRow("plain") << u"2000/01/09 日 07:30:00 D1/12              ;memo"_s << false << 19
                           << QStringList { u"2000/01/09"_s, u"日"_s, u"07:30:00"_s, u"D1/12"_s,
                                  u";memo"_s };
    // A skip mark shows as a leading 'S '; the comment may hold more ';'.
    QTest::newRow("skip mark") << u"S 2000/01/09 日 7:30:00 A,B ;x;y"_s << true << 4
                               << QStringList { u"2000/01/09"_s, u"日"_s, u"7:30:00"_s, u"A,B"_s,
                                      u";x;y"_s };
    // No command: the six-character column is all blanks.
    QTest::newRow("no command") << u"2000/01/09 日 7:30:00       ;n"_s << false << 6
                                << QStringList { u"2000/01/09"_s, u"日"_s, u"7:30:00"_s, QString(),
                                       u";n"_s };
    // A command longer than the column is written whole, and the time text '00:00' keeps its form.
    QTest::newRow("commands past the column")
        << u"2000/01/10 月 00:00 LISTRELOAD"_s << false << 3
        << QStringList { u"2000/01/10"_s, u"月"_s, u"00:00"_s, u"LISTRELOAD"_s, QString() };
}

// The one formatter makes the entry text from the values, and a run takes them as they are.
void TestSchedule::parsePending()
{
    QFETCH(QString, text);
    QFETCH(bool, skip);
    QFETCH(int, commandLen);
    QFETCH(QStringList, fields);
    // An occurrence built from the fields; formatted, it must give the row's text, and entryOf
    // must split it back into the same fields.
    const Occurrence o
        = makeOccurrence(dateOf(fields[0]).value(), fields[2], fields[3], fields[4], skip);
    QCOMPARE(occurrenceText(o, commandLen), text);
    const Entry entry = entryOf(o);
    QCOMPARE(entry.skip, skip);
    QCOMPARE((QStringList { entry.date, entry.weekday, entry.time, entry.command, entry.comment }),
        fields);
}

void TestSchedule::placeholderWhenListEmpty()
{
    // The only entry, Sunday 11:00, has passed at noon, so the list is empty.
    setUp({ u"日 11:00 PAST"_s }, Noon, 1);
    ravivar::buildReservList(ctx(), schedulerOf(ctx()), ctx().settings().reservFile);
    QVERIFY(shownUpcoming(ctx()).isEmpty());
    // With no entry to take, advanceNext sets a placeholder: 00:00 on the next day with
    // LISTRELOAD.
    ravivar::advanceNext(ctx(), schedulerOf(ctx()));
    // The placeholder shows as no pending text, and hasPending is false.
    QCOMPARE(shownPending(ctx()), QString());
    QVERIFY(!schedulerOf(ctx()).hasPending());
    QCOMPARE(formatDate(schedulerOf(ctx()).pending().date), u"2000/01/10"_s);
    QCOMPARE(schedulerOf(ctx()).pending().time, u"00:00"_s);
    QCOMPARE(schedulerOf(ctx()).pending().commands, u"LISTRELOAD"_s);
    QCOMPARE(schedulerStateText(schedulerOf(ctx()).state()), u"IDLE"_s);
    // Noon to midnight is twelve hours.
    QCOMPARE(countdownShown(), u"Now  12:00:00\r\nLast 12:00:00"_s);
    // The timer runs with only the placeholder pending.
    QVERIFY(schedulerOf(ctx()).timer().isActive());
}

void TestSchedule::arming_data()
{
    QTest::addColumn<QDateTime>("now"); // the clock stands still there
    QTest::addColumn<QDateTime>("due"); // on its whole second, as entries are
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("countdown");
    QTest::addColumn<int>("interval");

    // Adds one row: the frozen time, the due time, the state and countdown expected, and the timer
    // interval in milliseconds.
    const auto row = [](const char *name, const QDateTime &now, const QDateTime &due,
                         const QString &state, const QString &countdown, int interval) {
        QTest::newRow(name) << now << due << state << countdown << interval;
    };
    // Due within a minute the scheduler is armed (RESERV) with the timer set for the whole wait:
    // 45 s gives 45000 ms.
    row("45 s", Noon, Noon.addSecs(45), u"RESERV"_s, u"Now  12:00:00\r\nLast 00:00:45"_s, 45000);
    row("60 s", Noon, Noon.addSecs(60), u"RESERV"_s, u"Now  12:00:00\r\nLast 00:01:00"_s, 60000);
    // 61 s is past the minute: the state stays IDLE and the timer gets the 60000 ms cap.
    row("61 s", Noon, Noon.addSecs(61), u"IDLE"_s, u"Now  12:00:00\r\nLast 00:01:01"_s, 60000);
    // Armed for the exact milliseconds left, never for the rounded second.
    row("44.7 s", Noon.addMSecs(300), Noon.addSecs(45), u"RESERV"_s,
        u"Now  12:00:00\r\nLast 00:00:45"_s, 44700);
    // With 700 ms of the second gone, 44.3 s remain: the countdown rounds to 44, the timer gets
    // 44300 ms.
    row("44.3 s", Noon.addMSecs(700), Noon.addSecs(45), u"RESERV"_s,
        u"Now  12:00:00\r\nLast 00:00:44"_s, 44300);
    // 60.4 s rounds to 60 in the countdown, so the state is RESERV, yet the timer takes the full
    // 60400 ms; 60.6 s rounds to 61 and stays IDLE.
    row("60.4 s rounds to a minute", Noon.addMSecs(-400), Noon.addSecs(60), u"RESERV"_s,
        u"Now  11:59:59\r\nLast 00:01:00"_s, 60400);
    row("60.6 s", Noon.addMSecs(-600), Noon.addSecs(60), u"IDLE"_s,
        u"Now  11:59:59\r\nLast 00:01:01"_s, 60000);
    // 400 ms left shows 00:00:00 and 700 ms shows 00:00:01, each armed for the exact milliseconds.
    row("under half a second", Noon.addMSecs(-400), Noon, u"RESERV"_s,
        u"Now  11:59:59\r\nLast 00:00:00"_s, 400);
    row("under a second", Noon.addMSecs(-700), Noon, u"RESERV"_s,
        u"Now  11:59:59\r\nLast 00:00:01"_s, 700);
    // Due this second or already past, the timer is set for 50 ms.
    row("this second", Noon, Noon, u"RESERV"_s, u"Now  12:00:00\r\nLast 00:00:00"_s, 50);
    row("overdue", Noon, Noon.addSecs(-5), u"RESERV"_s, u"Now  12:00:00\r\nLast -1:-1:-5"_s, 50);
    // Hours past 24 aren't made into days: 26 h shows 26.
    row("a day and more", Noon, Noon.addSecs(26 * 3600 + 3 * 60 + 4), u"IDLE"_s,
        u"Now  12:00:00\r\nLast 26:03:04"_s, 60000);
    // 123 hours show as 23.
    row("hundreds of hours", Noon, Noon.addSecs(123 * 3600 + 5), u"IDLE"_s,
        u"Now  12:00:00\r\nLast 23:00:05"_s, 60000);
}

void TestSchedule::arming()
{
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, due);
    QFETCH(QString, state);
    QFETCH(QString, countdown);
    QFETCH(int, interval);
    // No entries; the clock is set, then frozen so the wait is measured against a fixed now.
    setUp({}, now);
    ctx().clock().freeze(now);
    // The pending entry has date and time only, as texts, and no commands.
    setPendingFields(ctx(), formatDate(due.date()), formatTime(due.time()), QString());
    ravivar::armScheduler(ctx(), schedulerOf(ctx()));
    QCOMPARE(schedulerStateText(schedulerOf(ctx()).state()), state);
    QCOMPARE(countdownShown(), countdown);
    QVERIFY(schedulerOf(ctx()).timer().isActive());
    // The timer gets the exact interval of the row.
    QCOMPARE(schedulerOf(ctx()).timer().interval(), interval);
    // A coarse timer may fire up to 5 % early or late: the entry would run before its second.
    QCOMPARE(schedulerOf(ctx()).timer().timerType(), Qt::PreciseTimer);
}

void TestSchedule::daylightSaving_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("last");

    // Clocks go forward at 02:00 on 2024/03/31 and back at 03:00 on 2024/10/27 in Berlin.
    QTest::newRow("short day") << at(2024, 3, 30, 12, 0, 0) << u"2024/03/31 12:00:00"_s << u"IDLE"_s
                               << u"23:00:00"_s;
    // Waits are real elapsed time: from 1:59:30, clocks jump from 2:00 to 3:00, so 3:00:30 is 60 s
    // away and the entry is armed.
    QTest::newRow("across the gap")
        << at(2024, 3, 31, 1, 59, 30) << u"2024/03/31 3:00:30"_s << u"RESERV"_s << u"00:01:00"_s;
    // 2:30 doesn't occur that night; the countdown shows 30 min 30 s and the state stays IDLE.
    QTest::newRow("a time the clocks skip")
        << at(2024, 3, 31, 1, 59, 30) << u"2024/03/31 2:30:00"_s << u"IDLE"_s << u"00:30:30"_s;
    // Noon to noon over the autumn change is 25 hours; over the spring one above, 23.
    QTest::newRow("long day") << at(2024, 10, 26, 12, 0, 0) << u"2024/10/27 12:00:00"_s << u"IDLE"_s
                              << u"25:00:00"_s;
}

void TestSchedule::daylightSaving()
{
    QFETCH(QDateTime, now);
    QFETCH(QString, entry);
    QFETCH(QString, state);
    QFETCH(QString, last);
    // Set before the QDateTimes below are made, so they are read as Berlin time; cleanup puts the
    // zone back.
    setTimeZone("Europe/Berlin");
    // now was made in the data function under the starting zone; rebuilding it from its date and
    // time reads that wall-clock time in Berlin.
    setUp({}, QDateTime(now.date(), now.time()));
    ctx().clock().freeze(QDateTime(now.date(), now.time()));
    // The entry text splits at its one blank into date and time.
    const QStringList parts = entry.split(u' ');
    setPendingFields(ctx(), parts[0], parts[1], QString());
    ravivar::armScheduler(ctx(), schedulerOf(ctx()));
    QCOMPARE(schedulerStateText(schedulerOf(ctx()).state()), state);
    // Only the Last part is checked; the message shows the whole countdown when it fails.
    QVERIFY2(countdownShown().endsWith(u"Last "_s + last), qPrintable(countdownShown()));
    // Every row waits a minute or more, so each gets the 60000 ms interval.
    QCOMPARE(schedulerOf(ctx()).timer().interval(), 60000);
}

// A scheduled run gets ready a hair before its second: the countdown shows that second, not the
// one before it.
void TestSchedule::runningCountdownShowsTheRunsSecond()
{
    // 3 ms short of 7:30:00, the countdown rounds to 07:30:00, and while a run is on, Last shows
    // stars.
    setUp({}, at(2000, 1, 9, 7, 29, 59, 997));
    ravivar::showRunningCountdown(ctx(), schedulerOf(ctx()));
    QCOMPARE(countdownShown(), u"Now  07:30:00\r\nLast **:**:**"_s);
    // 20 ms past the second shows the same 07:30:00.
    ctx().clock().setNow(at(2000, 1, 9, 7, 30, 0, 20));
    ravivar::showRunningCountdown(ctx(), schedulerOf(ctx()));
    QCOMPARE(countdownShown(), u"Now  07:30:00\r\nLast **:**:**"_s);
}

void TestSchedule::checkDayChange()
{
    setUp({ u"日 13:00 A"_s }, Noon, 1);
    ravivar::buildReservList(ctx(), schedulerOf(ctx()), ctx().settings().reservFile);
    // After the build the file gains a Monday line, which only a rebuild would show.
    app->writeFile(u"RAVIVAR.LST"_s, { u"日 13:00 A"_s, u"月 13:00 B"_s });

    ravivar::checkDayChange(ctx(), schedulerOf(ctx())); // the same day: nothing rebuilt
    QCOMPARE(shownUpcoming(ctx()), QStringList { u"2000/01/09 日 13:00:00 A"_s });

    // A day on, the list is rebuilt from the changed file; with DispDays 1 only Monday's B shows.
    ctx().clock().setNow(Noon.addDays(1));
    ravivar::checkDayChange(ctx(), schedulerOf(ctx()));
    QCOMPARE(schedulerOf(ctx()).listDay(), QDate(2000, 1, 10));
    // Sunday's A is gone because its day has passed.
    QCOMPARE(shownUpcoming(ctx()), QStringList { u"2000/01/10 月 13:00:00 B"_s });
}

// Makes main with a QCoreApplication, as the tests need no GUI.
QTEST_GUILESS_MAIN(TestSchedule)
#include "tst_schedule.moc"
