// The status-area icon: its tooltip, its click and its menu, through the real widgets.
#include "app/app.h"
#include "link/link.h"
#include "settings/settings.h"
#include "support/testsupport.h"
#include "unitsim.h"
#include "window/mainwindow.h"
#include "window/statusicon.h"

#include <QAction>
#include <QMenu>
#include <QTest>

using namespace Qt::StringLiterals;

class TestStatusIcon : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tooltipFollowsPendingCountdownAndLink();
    void clickRaisesOrMinimises();
    void menuChecksAndEnds();
};

void TestStatusIcon::tooltipFollowsPendingCountdownAndLink()
{
    TestApp app;
    Context &ctx = *app.ctx;
    MainWindow window(ctx);
    StatusIcon status(ctx, window);

    ctx.st.LinkStatus = LinkState::Connected;
    ctx.form.lblG_Rtime = u"Now  10:00:00\r\nLast 00:30:00"_s;
    ctx.changed(FormPart::Countdown);
    ctx.form.txtNext = u"2030/01/07 月 10:30:00 REC                        ;録画"_s;
    ctx.changed(FormPart::Next);
    QCOMPARE(status.icon().toolTip(),
        u"RAVivar\n予約: 2030/01/07 月 10:30:00 REC                        ;録画\n"
        "残り: 00:30:00\n接続: <接続中>"_s);

    ctx.form.txtNext.clear();
    ctx.st.LinkStatus = LinkState::NotConnected;
    ctx.changed(FormPart::Next);
    QCOMPARE(status.icon().toolTip(), u"RAVivar\n予約: なし\n残り: 00:30:00\n接続: <未接続>"_s);
}

void TestStatusIcon::clickRaisesOrMinimises()
{
    TestApp app;
    Context &ctx = *app.ctx;
    MainWindow window(ctx);
    StatusIcon status(ctx, window);

    // A hidden window is shown; a shown one is minimised; a minimised one comes back.
    Q_EMIT status.icon().activated(QSystemTrayIcon::Trigger);
    QTRY_VERIFY(window.isVisible());
    QVERIFY(!window.isMinimized());
    Q_EMIT status.icon().activated(QSystemTrayIcon::Trigger);
    QTRY_VERIFY(window.isMinimized());
    Q_EMIT status.icon().activated(QSystemTrayIcon::Trigger);
    QTRY_VERIFY(!window.isMinimized());
    QVERIFY(window.isVisible());
    // The context menu's own press does nothing more.
    Q_EMIT status.icon().activated(QSystemTrayIcon::Context);
    QVERIFY(!window.isMinimized());
}

void TestStatusIcon::menuChecksAndEnds()
{
    TestApp app;
    UnitSim unit;
    QVERIFY2(unit.start(app.path(u"unit"_s)), qPrintable(unit.errorString()));
    app.writeFile(u"RAVIVAR.INI"_s,
        { u"[OPTION1]"_s, u"WAKEUP=1"_s, u"[PORTS]"_s, u"COM1="_s + unit.linkPath() });
    Context &ctx = *app.ctx;
    LoadPorts(ctx);
    ctx.form.vscComPort = 1;
    OpenPort(ctx);
    QVERIFY(ctx.st.PortOpen);
    MainWindow window(ctx);
    int closed = 0;
    window.setCloseHandler([&closed] { ++closed; });
    StatusIcon status(ctx, window);

    QStringList texts;
    QList<QAction *> actions;
    for (QAction *a : status.menu().actions()) {
        if (!a->isSeparator()) {
            texts += a->text();
            actions += a;
        }
    }
    QCOMPARE(texts, QStringList({ u"表示"_s, u"接続確認"_s, u"終了"_s }));

    window.showMinimized();
    QTRY_VERIFY(window.isMinimized());
    actions.at(0)->trigger();
    QTRY_VERIFY(!window.isMinimized());
    QVERIFY(window.isVisible());

    unit.clearReceived();
    actions.at(1)->trigger();
    QVERIFY(unit.texts().contains("/c\r"));
    QVERIFY(ctx.st.Connected);
    QCOMPARE(linkStateText(ctx.st.LinkStatus), u"　<接続中>"_s);
    QTRY_VERIFY(status.icon().toolTip().endsWith(u"接続: <接続中>"_s));

    actions.at(2)->trigger();
    QCOMPARE(closed, 1);
    QVERIFY(!window.isVisible());
}

QTEST_MAIN(TestStatusIcon)
#include "tst_statusicon.moc"
