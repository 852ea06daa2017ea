#include "app/app.h"
#include "core/textops.h"
#include "link/link.h"
#include "settings/settings.h"
#include "support/testsupport.h"
#include "unitsim.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSerialPort>
#include <QTemporaryDir>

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

    void pauseMessageBeforePortOpens_data();
    void pauseMessageBeforePortOpens();
    void forcedSendAtStart_data();
    void forcedSendAtStart();
    void firstRunFileBeforePortOpens();
    void existingFileGetsNoFirstRunKeys();
    void loadReachesPendingEntryWithUnit();
    void endProcClosesPortAndWritesGeometry();
    void unansweredStartBoxHoldsNoEntry_data();
    void unansweredStartBoxHoldsNoEntry();
    void acceptReopensWhenThePortsDeviceChanges();
};

namespace {

// The settings file of a start whose port is named but absent.
void writeSettings(TestApp &app, const QStringList &option1)
{
    app.writeFile(u"RAVIVAR.INI"_s,
        QStringList { u"[OPTION1]"_s, u"WAKEUP=1"_s } + option1
            + QStringList { u"[PORTS]"_s, u"COM1="_s + app.path(u"no-port"_s) });
}

// Boxes that nobody answers, as on a machine that starts the program unattended: each waits
// (handling events) until the log gets a line or a long time has passed, then goes away.
class UnansweredBoxes : public Dialogs
{
public:
    struct Box
    {
        QString text;
        bool entryRanWhileOpen = false;
    };
    Context *ctx = nullptr;
    QList<Box> boxes;

    void message(const QString &text, const QString &) override { wait(text); }
    bool okCancel(const QString &text, const QString &) override
    {
        wait(text);
        return false;
    }
    bool yesNo(const QString &text, const QString &) override
    {
        wait(text);
        return false;
    }
    std::optional<QString> openFile(const QString &, const QString &, const QString &) override
    {
        return std::nullopt;
    }

private:
    void wait(const QString &text)
    {
        const qsizetype before = ctx->form.lstLog.items.size();
        QDeadlineTimer deadline(20000);
        while (ctx->form.lstLog.items.size() == before && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        boxes.append({ text, ctx->form.lstLog.items.size() > before });
    }
};

} // namespace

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
    // The next dialog starts in the chosen file's folder, whatever path it is given, and no
    // file name is ever filled in.
    QCOMPARE(ctx.form.dlgInitialFolder, u"/elsewhere/"_s);
    ChooseFile(ctx, u"/data/other.mac"_s, MacroFileFilter);
    QCOMPARE(app.dialogs().shown[1].text, u"/elsewhere/"_s);
    QCOMPARE(app.dialogs().shown[0].preset, QString());
    QCOMPARE(app.dialogs().shown[1].preset, QString());
}

void TestSequences::chooseFileKeepsFolderOnCancel()
{
    TestApp app;
    Context &ctx = *app.ctx;
    app.dialogs().files = { u"/a/one.lst"_s, std::nullopt, u" "_s };
    QVERIFY(ChooseFile(ctx, u"/x/y.lst"_s, ListFileFilter));
    QCOMPARE(ChooseFile(ctx, u"/x/y.lst"_s, ListFileFilter), std::nullopt);
    QCOMPARE(ChooseFile(ctx, u"/x/y.lst"_s, ListFileFilter), std::nullopt);
    QCOMPARE(ctx.form.dlgInitialFolder, u"/a/"_s);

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

void TestSequences::pauseMessageBeforePortOpens_data()
{
    QTest::addColumn<QString>("pause");
    QTest::addColumn<bool>("shown");
    QTest::newRow("1") << u"1"_s << true;
    QTest::newRow("1.0 with a blank") << u" 1.0"_s << true;
    QTest::newRow("0") << u"0"_s << false;
    QTest::newRow("2") << u"2"_s << false;
    QTest::newRow("not a number") << u"yes"_s << false;
}

void TestSequences::pauseMessageBeforePortOpens()
{
    QFETCH(QString, pause);
    QFETCH(bool, shown);
    TestApp app;
    writeSettings(app, { u"PAUSE="_s + pause });
    LoadSequence(*app.ctx, {});
    const QList<ScriptedDialogs::Shown> boxes = app.dialogs().shown;
    QVERIFY(!boxes.isEmpty());
    int port = 0;
    if (shown) {
        QCOMPARE(boxes[0].kind, ScriptedDialogs::Kind::Message);
        QCOMPARE(boxes[0].text, u"PalvexTimerを起動します"_s);
        QCOMPARE(boxes[0].title, u"RAVivar"_s);
        port = 1;
    }
    QVERIFY2(boxes.value(port).text.startsWith(u"COM1ポートが開けません"_s),
        qPrintable(boxes.value(port).text));
    for (const ScriptedDialogs::Shown &box : boxes.mid(port))
        QVERIFY(box.text != u"PalvexTimerを起動します"_s);
}

void TestSequences::forcedSendAtStart_data()
{
    QTest::addColumn<QString>("forceTx");
    QTest::addColumn<bool>("forced");
    QTest::newRow("1") << u"1"_s << true;
    QTest::newRow("-1") << u"-1"_s << true;
    QTest::newRow("0") << u"0"_s << false;
    QTest::newRow("not a number") << u"on"_s << false;
}

void TestSequences::forcedSendAtStart()
{
    QFETCH(QString, forceTx);
    QFETCH(bool, forced);
    TestApp app;
    writeSettings(app, { u"FORCETX="_s + forceTx });
    QString statusWhenShown;
    Context &ctx = *app.ctx;
    LoadSequence(ctx, { {}, [&] { statusWhenShown = ctx.st.LinkStatus; } });
    QCOMPARE(ctx.st.ForceTx, forced);
    const QString status = forced ? u"　<強制送信>"_s : u"　<未接続>"_s;
    QCOMPARE(statusWhenShown, status);
    // The check at the end finds no unit: the status stays, and so does the caption.
    QVERIFY(!ctx.st.Connected);
    QCOMPARE(ctx.st.LinkStatus, status);
    QCOMPARE(ctx.form.caption, u"PalvexTimer 1.32"_s + status);
}

void TestSequences::firstRunFileBeforePortOpens()
{
    TestApp app;
    Context &ctx = *app.ctx;
    QVERIFY(!QFileInfo::exists(ctx.st.IniPath));
    // The first start tries the default port; whatever comes of it, the port reports it.
    bool fileAtPort = false;
    bool portTried = false;
    QObject::connect(&ctx.MSComm1, &QSerialPort::errorOccurred, &ctx, [&] {
        if (!portTried)
            fileAtPort = QFileInfo::exists(ctx.st.IniPath);
        portTried = true;
    });
    LoadSequence(ctx, {});
    QVERIFY(portTried);
    QVERIFY(fileAtPort);
    // Written after the settings were loaded: the boxes' defaults, not their initial texts.
    QCOMPARE(ReadIniString(ctx, u"OPTION"_s, u"TXCONTI"_s, QString()), u"35"_s);
    QCOMPARE(ReadIniString(ctx, u"OPTION"_s, u"RESERVFILE"_s, QString()),
        ctx.appFolder + u"/RAVIVAR.LST"_s);
    QCOMPARE(ReadIniString(ctx, u"OPTION1"_s, u"COMMANDLEN"_s, QString()), u"26"_s);
    QCOMPARE(ReadIniString(ctx, u"OPTION1"_s, u"PAUSE"_s, QString()), u"0"_s);
    QCOMPARE(ReadIniString(ctx, u"POSITION"_s, u"WIDTH"_s, QString()), u"6195"_s);
    // The missing reservation and macro files are told, and the program goes on.
    QVERIFY(app.dialogs().texts().contains(ctx.appFolder + u"/RAVIVAR.LST がありません"_s));
    QCOMPARE(ctx.form.txtNext, QString());
    QVERIFY(ctx.Timer1.isActive());
}

void TestSequences::existingFileGetsNoFirstRunKeys()
{
    TestApp app;
    writeSettings(app, {});
    LoadSequence(*app.ctx, {});
    QFile file(app.ctx->st.IniPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(!text.contains("COMMANDLEN"));
    QVERIFY(!text.contains("[POSITION]"));
    QVERIFY(!text.contains("TXCONTI"));
}

void TestSequences::loadReachesPendingEntryWithUnit()
{
    TestApp app;
    UnitSim unit;
    QVERIFY2(unit.start(app.path(u"unit"_s)), qPrintable(unit.errorString()));
    app.writeFile(u"RAVIVAR.LST"_s, { u"2030/01/09 7:30 REC ;news"_s, u"2030/01/09 7:45 TV"_s });
    app.writeFile(u"RAVIVAR.MAC"_s, { u"REC D2/5(100)"_s, u"TV D1/12"_s });
    app.writeFile(u"RAVIVAR.INI"_s,
        { u"[OPTION1]"_s, u"WAKEUP=1"_s, u"[PORTS]"_s, u"COM1="_s + unit.linkPath() });
    Context &ctx = *app.ctx;
    ctx.clock.setNow(QDateTime(QDate(2030, 1, 9), QTime(7, 0)));
    LoadSequence(ctx, {});
    QVERIFY(ctx.st.PortOpen);
    QVERIFY(ctx.st.Connected);
    QCOMPARE(ctx.st.LinkStatus, u"　<接続中>"_s);
    QCOMPARE(ctx.form.caption, u"PalvexTimer 1.32　<接続中>"_s);
    QVERIFY(ctx.form.txtNext.startsWith(u"2030/01/09 水 7:30:00 REC "_s));
    QCOMPARE(ctx.form.lstReserv.items.size(), 1);
    QCOMPARE(ctx.st.TimerState, u"IDLE"_s);
    QVERIFY(ctx.Timer1.isActive());
    QVERIFY(unit.texts().contains("/c\r"));
    QVERIFY(app.dialogs().shown.isEmpty());
}

void TestSequences::endProcClosesPortAndWritesGeometry()
{
    TestApp app;
    UnitSim unit;
    QVERIFY2(unit.start(app.path(u"unit"_s)), qPrintable(unit.errorString()));
    app.writeFile(u"RAVIVAR.INI"_s, { u"[PORTS]"_s, u"COM1="_s + unit.linkPath() });
    Context &ctx = *app.ctx;
    OpenPort(ctx);
    QVERIFY(ctx.st.PortOpen);
    ctx.form.geometry = { 1234, -60, 3456.5f, 7890 };
    EndProc(ctx);
    QVERIFY(!ctx.st.PortOpen);
    QVERIFY(!ctx.MSComm1.isOpen());
    QCOMPARE(ReadIniString(ctx, u"POSITION"_s, u"TOP"_s, QString()), u"1234"_s);
    QCOMPARE(ReadIniString(ctx, u"POSITION"_s, u"LEFT"_s, QString()), u"-60"_s);
    QCOMPARE(ReadIniString(ctx, u"POSITION"_s, u"HEIGHT"_s, QString()), u"3456.5"_s);
    QCOMPARE(ReadIniString(ctx, u"POSITION"_s, u"WIDTH"_s, QString()), u"7890"_s);
    // The port line is left as it was.
    QCOMPARE(ReadIniString(ctx, u"PORTS"_s, u"COM1"_s, QString()), unit.linkPath());
}

void TestSequences::unansweredStartBoxHoldsNoEntry_data()
{
    QTest::addColumn<bool>("unit");
    QTest::addColumn<bool>("macros");
    QTest::addColumn<QString>("badLine"); // a line the list check reports
    QTest::addColumn<QString>("box"); // how the first box begins
    QTest::addColumn<QString>("mark"); // of the entry that runs while it is open

    QTest::newRow("port cannot be opened")
        << false << true << QString() << u"COM1ポートが開けません"_s << u"C"_s;
    QTest::newRow("macro file missing") << true << false << QString() << QString() << u" "_s;
    QTest::newRow("list check question") << true << true << u"日 9:00 NOSUCH"_s
                                         << u"予約リストに以下のエラーがありました"_s << u" "_s;
}

void TestSequences::unansweredStartBoxHoldsNoEntry()
{
    QFETCH(bool, unit);
    QFETCH(bool, macros);
    QFETCH(QString, badLine);
    QFETCH(QString, box);
    QFETCH(QString, mark);

    QTemporaryDir dir;
    auto owned = std::make_unique<UnansweredBoxes>();
    UnansweredBoxes &dialogs = *owned;
    Context ctx(std::move(owned));
    dialogs.ctx = &ctx;
    ctx.appFolder = dir.path();
    ctx.st.IniPath = dir.filePath(u"RAVIVAR.INI"_s);
    const auto write = [&](const QString &name, const QStringList &lines) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        for (const QString &line : lines)
            f.write(line.toUtf8() + "\r\n");
    };
    UnitSim sim;
    if (unit)
        QVERIFY2(sim.start(dir.filePath(u"unit"_s)), qPrintable(sim.errorString()));
    write(u"RAVIVAR.INI"_s,
        { u"[OPTION1]"_s, u"WAKEUP=1"_s, u"[PORTS]"_s,
            u"COM1="_s + (unit ? sim.linkPath() : dir.filePath(u"no-port"_s)) });
    QStringList lines { u"日 7:30 D1/5 ;news"_s };
    if (!badLine.isEmpty())
        lines.append(badLine);
    write(u"RAVIVAR.LST"_s, lines);
    if (macros)
        write(u"RAVIVAR.MAC"_s, { u"REC D2/5"_s });
    const QString missingMacros = dir.filePath(u"RAVIVAR.MAC"_s) + u" がありません"_s;

    // Sunday, three seconds before the entry: the first box opens before it is due.
    const QDateTime due(QDate(2000, 1, 9), QTime(7, 30));
    ctx.clock.setNow(due.addSecs(-3));
    QDateTime started;
    QObject::connect(&ctx, &Context::formChanged, &ctx, [&](FormPart part) {
        if (part == FormPart::Countdown && started.isNull()
            && ctx.form.lblG_Rtime.endsWith(u"**:**:**"_s))
            started = ctx.clock.now();
    });
    LoadSequence(ctx, {});

    QVERIFY(!dialogs.boxes.isEmpty());
    const UnansweredBoxes::Box first = dialogs.boxes.first();
    QVERIFY2(first.text.startsWith(box.isEmpty() ? missingMacros : box), qPrintable(first.text));
    QVERIFY2(first.entryRanWhileOpen, qPrintable(first.text));
    QCOMPARE(ctx.form.lstLog.items.size(), 1);
    QVERIFY2(ctx.form.lstLog.items.first().startsWith(mark + u" 2000/01/09 日 7:30:00 D1/5"_s),
        qPrintable(ctx.form.lstLog.items.first()));
    if (unit)
        QVERIFY(sim.texts().contains("/t1,5\r"));
    // At its second, not before.
    QVERIFY(started >= due);
}

void TestSequences::acceptReopensWhenThePortsDeviceChanges()
{
    TestApp app;
    UnitSim unit;
    QVERIFY2(unit.start(app.path(u"unit"_s)), qPrintable(unit.errorString()));
    app.writeFile(u"RAVIVAR.LST"_s, { u"日 7:30 D1/5"_s });
    app.writeFile(u"RAVIVAR.MAC"_s, { u"REC D2/5"_s });
    app.writeFile(u"RAVIVAR.INI"_s,
        { u"[OPTION1]"_s, u"WAKEUP=1"_s, u"[PORTS]"_s, u"COM1="_s + app.path(u"no-port"_s) });
    Context &ctx = *app.ctx;
    ctx.clock.setNow(QDateTime(QDate(2000, 1, 9), QTime(7, 0)));
    LoadSequence(ctx, {});
    QVERIFY(!ctx.st.PortOpen);
    const auto portBoxes
        = [&] { return app.dialogs().texts().filter(u"ポートが開けません"_s).size(); };
    QCOMPARE(portBoxes(), 1);

    // The same number and the same device: no new attempt.
    AcceptSettings(ctx);
    QCOMPARE(portBoxes(), 1);
    QVERIFY(!ctx.st.PortOpen);

    // A [PORTS] line names another device for the same number: the accept opens it.
    QVERIFY(WriteIniString(ctx, u"PORTS"_s, u"COM1"_s, unit.linkPath()));
    AcceptSettings(ctx);
    QVERIFY(ctx.st.PortOpen);
    QVERIFY(ctx.st.Connected);
    QCOMPARE(portBoxes(), 1);
    QCOMPARE(ctx.form.txtComPort, u"1"_s);
}

QTEST_GUILESS_MAIN(TestSequences)
#include "tst_sequences.moc"
