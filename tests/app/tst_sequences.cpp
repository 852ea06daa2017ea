#include "app/app.h"
#include "support/testsupport.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestSequences : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void titleCarriesVersion();
    void loadSetsTitleAndLinkStatus();
    void chooseFileStartsInPathFolder_data();
    void chooseFileStartsInPathFolder();
    void chooseFileKeepsFolderOnCancel();
    void tabChangeShowsAcceptOnSettingsTab();
};

void TestSequences::titleCarriesVersion()
{
    QCOMPARE(ProgramTitle(), u"PalvexTimer 1.32"_s);
}

void TestSequences::loadSetsTitleAndLinkStatus()
{
    TestApp app;
    Context &ctx = *app.ctx;
    QCOMPARE(ctx.st.LinkStatus, u"<未接続>"_s);
    int shown = 0;
    QString captionWhenShown;
    QString statusWhenShown;
    LoadSequence(ctx, { {}, [&] {
                           ++shown;
                           statusWhenShown = ctx.st.LinkStatus;
                       } });
    QCOMPARE(shown, 1);
    QCOMPARE(ctx.st.AppTitle, u"PalvexTimer 1.32"_s);
    // The start value without the full-width space is gone before the window is shown.
    QCOMPARE(statusWhenShown, u"　<未接続>"_s);
    QCOMPARE(ctx.form.caption, ctx.st.AppTitle + ctx.st.LinkStatus);
    QCOMPARE(ctx.form.currentTab, 0);
    QVERIFY(!ctx.form.btnAcceptVisible);
    QVERIFY(!ctx.st.SkipNext);
}

void TestSequences::chooseFileStartsInPathFolder_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder"); // empty: the application folder
    QTest::newRow("absolute path") << u"/data/lists/week.lst"_s << u"/data/lists/"_s;
    QTest::newRow("drive and folder") << u"D:\\tv\\week.lst"_s << u"D:\\tv\\"_s;
    QTest::newRow("relative folder") << u"lists/week.lst"_s << u"lists/"_s;
    QTest::newRow("bare name") << u"RAVIVAR.LST"_s << QString();
    QTest::newRow("empty box") << QString() << QString();
}

void TestSequences::chooseFileStartsInPathFolder()
{
    QFETCH(QString, path);
    QFETCH(QString, folder);
    TestApp app;
    Context &ctx = *app.ctx;
    app.dialogs().files = { u"/elsewhere/chosen.lst"_s };
    QCOMPARE(ChooseFile(ctx, path, ListFileFilter), u"/elsewhere/chosen.lst"_s);
    QCOMPARE(app.dialogs().shown.size(), 1);
    QCOMPARE(app.dialogs().shown[0].text, folder.isEmpty() ? ctx.appFolder : folder);
    QCOMPARE(app.dialogs().shown[0].title, ListFileFilter);
    // The next dialog starts at the chosen file, whatever path it is given.
    QCOMPARE(ctx.form.dlgInitialFolder, u"/elsewhere/chosen.lst"_s);
    ChooseFile(ctx, u"/data/other.mac"_s, MacroFileFilter);
    QCOMPARE(app.dialogs().shown[1].text, u"/elsewhere/chosen.lst"_s);
}

void TestSequences::chooseFileKeepsFolderOnCancel()
{
    TestApp app;
    Context &ctx = *app.ctx;
    app.dialogs().files = { u"/a/one.lst"_s, std::nullopt, u" "_s };
    QVERIFY(ChooseFile(ctx, u"/x/y.lst"_s, ListFileFilter));
    QCOMPARE(ChooseFile(ctx, u"/x/y.lst"_s, ListFileFilter), std::nullopt);
    QCOMPARE(ChooseFile(ctx, u"/x/y.lst"_s, ListFileFilter), std::nullopt);
    QCOMPARE(ctx.form.dlgInitialFolder, u"/a/one.lst"_s);

    ctx.form.txtReserv = u"/x/y.lst"_s;
    ChooseReservFile(ctx);
    QCOMPARE(ctx.form.txtReserv, u"/x/y.lst"_s);
}

void TestSequences::tabChangeShowsAcceptOnSettingsTab()
{
    TestApp app;
    Context &ctx = *app.ctx;
    for (int tab : { 2, 1, 2, 0 }) {
        TabChanged(ctx, tab);
        QCOMPARE(ctx.form.currentTab, tab);
        QCOMPARE(ctx.form.btnAcceptVisible, tab == 2);
    }
}

QTEST_GUILESS_MAIN(TestSequences)
#include "tst_sequences.moc"
