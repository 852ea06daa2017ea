// The status-area icon: its tooltip, its click and its menu, through the real widgets.
#include "app/notices.h"
#include "core/runoutcome.h"
#include "link/link.h"
#include "schedule/scheduler.h"
#include "settings/settings.h"
#include "support/executionsupport.h"
#include "support/testsupport.h"
#include "unitsim.h"
#include "window/mainwindow.h"
#include "window/statusicon.h"

#include <QSignalSpy>

#include <QAction>
#include <QMenu>
#include <QTest>

using namespace ravivar;

using namespace Qt::StringLiterals;

// Each slot builds its own TestApp, MainWindow and StatusIcon, so no state carries over from one
// case to the next.
class TestStatusIcon : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tooltipFollowsPendingCountdownAndLink();
    void clickRaisesOrMinimises();
    void menuChecksAndEnds();
    void iconShowsTheState();
};

void TestStatusIcon::tooltipFollowsPendingCountdownAndLink()
{
    TestApp app;
    Context &ctx = *app.ctx;
    MainWindow window(ctx, ownersOf(ctx));
    StatusIcon status(ctx, ownersOf(ctx), window);

    linkOf(ctx).takeAnswer(true);
    // The expected tooltip pads the command to this width: "REC" is 3 characters followed by 7
    // spaces, 10 in all, before ";録画".
    ctx.settingsOwner().change([&](Settings &s) { s.commandLen = 10; });
    Scheduler &sch = schedulerOf(ctx);
    sch.setPending(makeOccurrence(QDate(2030, 1, 7), u"10:30:00"_s, u"REC"_s, u";録画"_s));
    // A countdown of 30 * 60 = 1800 seconds is expected to read 00:30:00 in the tooltip.
    sch.setCountdown({ QTime(10, 0), 30 * 60 });
    QCOMPARE(status.icon().toolTip(),
        u"RAVivar\n予約: 2030/01/07 月 10:30:00 REC       ;録画\n"
        "残り: 00:30:00\n接続: <接続中>"_s);
    // While it runs the time left is not counted.
    sch.setCountdown({ QTime(10, 30), std::nullopt });
    // QVERIFY2 prints the whole tooltip on failure, since only a substring is checked here.
    QVERIFY2(status.icon().toolTip().contains(u"\n残り: **:**:**\n"_s),
        qPrintable(status.icon().toolTip()));

    // Only the midnight reload to count to: no time left is shown.
    sch.setNoPending(placeholderOccurrence(QDate(2030, 1, 7)));
    linkOf(ctx).takeAnswer(false);
    // The link answer and the placeholder are both set before this Caption change is announced,
    // and the expected text then has no remaining-time line and the unconnected link.
    ctx.changed(FormPart::Caption);
    QCOMPARE(status.icon().toolTip(), u"RAVivar\n予約: なし\n接続: <未接続>"_s);
}

void TestStatusIcon::clickRaisesOrMinimises()
{
    TestApp app;
    Context &ctx = *app.ctx;
    MainWindow window(ctx, ownersOf(ctx));
    StatusIcon status(ctx, ownersOf(ctx), window);

    // A hidden window is shown; a shown one is minimised; a minimised one comes back.
    Q_EMIT status.icon().activated(QSystemTrayIcon::Trigger);
    // QTRY_VERIFY polls because showing and minimising reach the window through the event queue.
    QTRY_VERIFY(window.isVisible());
    QVERIFY(!window.isMinimized());
    Q_EMIT status.icon().activated(QSystemTrayIcon::Trigger);
    QTRY_VERIFY(window.isMinimized());
    Q_EMIT status.icon().activated(QSystemTrayIcon::Trigger);
    QTRY_VERIFY(!window.isMinimized());
    QVERIFY(window.isVisible());
    // The context menu's own press does nothing more.
    Q_EMIT status.icon().activated(QSystemTrayIcon::Context);
    // The Context activation must leave the window as the previous step left it, not minimised.
    QVERIFY(!window.isMinimized());
}

void TestStatusIcon::menuChecksAndEnds()
{
    TestApp app;
    UnitSim unit;
    // The simulated unit's link path is written into the INI as COM1, so loadPorts and
    // setComPort(ctx, 1) select it; the port must open before the link-check action has anything
    // to send over.
    QVERIFY2(unit.start(app.path(u"unit"_s)), qPrintable(unit.errorString()));
    app.writeFile(u"RAVIVAR.INI"_s,
        { u"[OPTION1]"_s, u"WAKEUP=1"_s, u"[PORTS]"_s, u"COM1="_s + unit.linkPath() });
    Context &ctx = *app.ctx;
    ravivar::loadPorts(ctx);
    setComPort(ctx, 1);
    linkOf(ctx).open(ctx.settings().comPort);
    QVERIFY(linkOf(ctx).portOpen());
    MainWindow window(ctx, ownersOf(ctx));
    int closed = 0;
    // Exit is observed through this counter instead of the window's own close handling.
    window.setCloseHandler([&closed] { ++closed; });
    StatusIcon status(ctx, ownersOf(ctx), window);

    QStringList texts;
    QList<QAction *> actions;
    // Separators are skipped, so indexes 0 to 4 below follow the five texts compared next, in
    // order.
    for (QAction *a : status.menu().actions()) {
        if (!a->isSeparator()) {
            texts += a->text();
            actions += a;
        }
    }
    QCOMPARE(texts,
        QStringList({ u"表示"_s, u"接続確認"_s, u"予約の編集…"_s, u"復帰テスト"_s, u"終了"_s }));

    window.showMinimized();
    QTRY_VERIFY(window.isMinimized());
    actions.at(0)->trigger();
    QTRY_VERIFY(!window.isMinimized());
    QVERIFY(window.isVisible());

    // Clearing first makes sure the "/c\r" checked below was sent by this trigger alone.
    unit.clearReceived();
    actions.at(1)->trigger();
    QVERIFY(unit.texts().contains("/c\r"));
    QVERIFY(linkOf(ctx).answered());
    QCOMPARE(linkStateText(linkOf(ctx).state()), u"　<接続中>"_s);
    // The tooltip's link line catches up only after the answer is processed, hence the polling
    // compare.
    QTRY_VERIFY(status.icon().toolTip().endsWith(u"接続: <接続中>"_s));

    // The edit action only emits editRequested, counted here exactly once.
    QSignalSpy edit(&status, &StatusIcon::editRequested);
    actions.at(2)->trigger();
    QCOMPARE(edit.size(), 1);

    // Without the sleep guard of the program nothing happens: no question, no box.
    actions.at(3)->trigger();
    QVERIFY(app.dialogs().texts().isEmpty());

    actions.at(4)->trigger();
    // The last action calls the close handler exactly once and leaves the window hidden.
    QCOMPARE(closed, 1);
    QVERIFY(!window.isVisible());
}

void TestStatusIcon::iconShowsTheState()
{
    TestApp app;
    Context &ctx = *app.ctx;
    ravivar::enableNotices(ctx, linkOf(ctx));
    MainWindow window(ctx, ownersOf(ctx));
    StatusIcon status(ctx, ownersOf(ctx), window);
    // The cache key changes with the icon's image, so comparing keys shows whether the picture
    // changed.
    const qint64 normalImage = status.icon().icon().cacheKey();
    auto tip = [&status] { return status.icon().toolTip(); };
    // Emitting entryStarted before entryLogged is the order in which the status icon receives a
    // run's result here.
    auto run = [&ctx](RunMark mark, const QString &shown) {
        RunOutcome outcome;
        outcome.mark = mark;
        outcome.shown = shown;
        Q_EMIT ctx.entryStarted(false, QDateTime());
        Q_EMIT ctx.entryLogged(outcome);
    };
    QCOMPARE(status.shownState(), AlertState::Normal);

    // The link answers, then is lost: the port is not there.
    linkOf(ctx).takeAnswer(true);
    QCOMPARE(status.shownState(), AlertState::Normal);
    linkOf(ctx).takeAnswer(false);
    // Losing the answer alone moves the state to LinkLost, with the reason as the tooltip's last
    // line.
    QCOMPARE(status.shownState(), AlertState::LinkLost);
    QVERIFY2(tip().endsWith(u"\n接続が切れています: ポートが開いていません"_s), qPrintable(tip()));
    const qint64 lostImage = status.icon().icon().cacheKey();
    QVERIFY(lostImage != normalImage);

    // A run fails: that is the state until the window is opened, whatever the link does.
    run(RunMark::NotSent, u"2030/01/07 月 10:00:00 REC"_s);
    QCOMPARE(status.shownState(), AlertState::RunFailed);
    QVERIFY2(tip().endsWith(u"\n前回の実行に失敗: T: ポートが閉じていて送信できませんでした"_s),
        qPrintable(tip()));
    QVERIFY(status.icon().icon().cacheKey() != lostImage);
    linkOf(ctx).takeAnswer(true);
    // A link that answers again leaves RunFailed in place; only showing the window clears it.
    QCOMPARE(status.shownState(), AlertState::RunFailed);
    window.show();
    QTRY_COMPARE(status.shownState(), AlertState::Normal);
    QVERIFY(!tip().contains(u"失敗"_s));

    // A failure, then a run that goes well; a skipped run changes nothing.
    run(RunMark::Unanswered, u"2030/01/07 月 10:05:00 REC"_s);
    QCOMPARE(status.shownState(), AlertState::RunFailed);
    // A skipped run neither sets nor clears the failure; only RunMark::None returns to Normal.
    run(RunMark::Skipped, u"2030/01/07 月 10:06:00 REC"_s);
    QCOMPARE(status.shownState(), AlertState::RunFailed);
    run(RunMark::None, u"2030/01/07 月 10:10:00 REC"_s);
    QCOMPARE(status.shownState(), AlertState::Normal);
    // Back to Normal, the icon uses the same image as at the start.
    QCOMPARE(status.icon().icon().cacheKey(), normalImage);
}

// QTEST_MAIN gives the widgets the QApplication they need.
QTEST_MAIN(TestStatusIcon)
#include "tst_statusicon.moc"
