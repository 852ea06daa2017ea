// When a reservation line runs on the days the clocks change, asked of every part that asks:
// the upcoming list the scheduler runs from, the editor's "next runs", the journal's entries
// that came due while the program was not running, and the guide import's clash check. Run in
// a zone with daylight saving (Europe/Berlin, real tzdata).

#include "app/notices.h"
#include "execution/editchecks.h"
#include "execution/linecheck.h"
#include "schedule/occurrence.h"
#include "schedule/reservline.h"
#include "schedule/scheduler.h"
#include "schedule/upcoming.h"
#include "support/schedulesupport.h"
#include "support/testsupport.h"

#include <QTest>
#include <QTimeZone>

using namespace ravivar;

using namespace Qt::StringLiterals;

namespace {

// On the spring day 2:00 becomes 3:00; on the autumn day 3:00 becomes 2:00 again.
const QDate Spring(2030, 3, 31);
const QDate Autumn(2030, 10, 27);

const QStringList Lines = {
    u"日 2:30:00 D1/1 ;the hour skipped in spring, twice in autumn"_s,
    u"日 3:10:00 D1/2 ;after the change"_s,
    u"日 1:50:00 D1/3 ;before the change"_s,
};

QDateTime berlin(const QDate &d, int h, int m, int offsetHours)
{
    return QDateTime(d, QTime(h, m), QTimeZone(offsetHours * 3600)).toLocalTime();
}

} // namespace

class TestDaylightSaving : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void everyPartAgrees_data();
    void everyPartAgrees();
};

void TestDaylightSaving::initTestCase()
{
    // The zone the test is run in (CTest sets TZ): without its changes there is nothing to see.
    QVERIFY2(QDateTime(Spring, QTime(1, 0)).offsetFromUtc() == 3600
            && QDateTime(Spring, QTime(4, 0)).offsetFromUtc() == 7200,
        "run with TZ=Europe/Berlin");
}

void TestDaylightSaving::everyPartAgrees_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<int>("line");
    QTest::addColumn<QDateTime>("due");
    // 2:30 does not exist in spring: it runs when it would have been, 3:30 summer time, after
    // 3:10 — so at 3:05 it is still ahead.
    QTest::newRow("spring, the skipped time, asked before the change")
        << berlin(Spring, 1, 0, 1) << 0 << berlin(Spring, 3, 30, 2);
    QTest::newRow("spring, the skipped time, asked after the change")
        << berlin(Spring, 3, 5, 2) << 0 << berlin(Spring, 3, 30, 2);
    QTest::newRow("spring, a time after the change")
        << berlin(Spring, 1, 0, 1) << 1 << berlin(Spring, 3, 10, 2);
    QTest::newRow("spring, a time before the change")
        << berlin(Spring, 1, 0, 1) << 2 << berlin(Spring, 1, 50, 1);
    // 2:30 comes twice in autumn: it runs once, at the first (summer time).
    QTest::newRow("autumn, the doubled time")
        << berlin(Autumn, 1, 0, 2) << 0 << berlin(Autumn, 2, 30, 2);
    QTest::newRow("autumn, the doubled time, asked in it")
        << berlin(Autumn, 2, 10, 2) << 0 << berlin(Autumn, 2, 30, 2);
    QTest::newRow("autumn, a time after the change")
        << berlin(Autumn, 1, 0, 2) << 1 << berlin(Autumn, 3, 10, 1);
}

void TestDaylightSaving::everyPartAgrees()
{
    QFETCH(QDateTime, now);
    QFETCH(int, line);
    QFETCH(QDateTime, due);
    const QString text = Lines.at(line);
    const QString trimmed = text.trimmed();

    // The upcoming list the scheduler runs from.
    TestApp app;
    Context &ctx = *app.ctx;
    setReservFile(ctx, app.writeFile(u"RAVIVAR.LST"_s, Lines));
    ctx.settingsOwner().change([&](Settings &s) { s.dispDays = 3; });
    ctx.clock().freeze(now);
    buildReservList(ctx, schedulerOf(ctx), ctx.settings().reservFile, std::nullopt);
    std::optional<QDateTime> listed;
    QList<QDateTime> order;
    for (const Occurrence &o : schedulerOf(ctx).upcoming()) {
        if (o.date != due.date() && o.date != now.date())
            continue;
        order.append(*occurrenceDue(o));
        if (!listed && u"日 "_s + o.time + u' ' + o.commands + u' ' + o.comment == text
            && o.date == now.date())
            listed = occurrenceDue(o);
    }
    QVERIFY2(listed, qPrintable(u"not listed on its day: "_s + text));
    QCOMPARE(*listed, due);
    // The list is in the order the moments come.
    QVERIFY(std::is_sorted(order.begin(), order.end()));

    // The editor's next runs.
    const QList<QDateTime> next = nextOccurrences(parseReservLine(text), now, 1);
    QCOMPARE(next.value(0), due);

    // What came due while the program was not running, from the night before to an hour after.
    const QList<DueEntry> missed = entriesDue(ctx, now.addSecs(-1), due.addSecs(3600));
    int found = 0;
    for (const DueEntry &e : missed) {
        if (e.text.contains(Lines.at(line).section(u' ', 2, 2))) {
            QCOMPARE(e.due, due);
            ++found;
        }
    }
    QCOMPARE(found, 1);

    // The clash check of a programme recorded around that moment, and of one an hour away
    // (the other 2:30 of the autumn night).
    QCOMPARE(clashingLines(Lines, due.addSecs(-60), due.addSecs(60)), QStringList { trimmed });
    QVERIFY(
        !clashingLines(Lines, due.addSecs(3600 - 60), due.addSecs(3600 + 60)).contains(trimmed));
    QVERIFY(
        !clashingLines(Lines, due.addSecs(-3600 - 60), due.addSecs(-3600 + 60)).contains(trimmed));
}

QTEST_GUILESS_MAIN(TestDaylightSaving)
#include "tst_daylightsaving.moc"
