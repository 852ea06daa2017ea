#include "app/importcommands.h"
#include "app/macrocalls.h"
#include "app/sequences.h"
#include "core/textappend.h"
#include "core/textfile.h"
#include "core/textops.h"
#include "execution/macrobook.h"
#include "link/link.h"
#include "schedule/pending.h"
#include "schedule/scheduler.h"
#include "schedule/upcoming.h"
#include "settings/configfolder.h"
#include "settings/iepgsettings.h"
#include "settings/settings.h"
#include "support/executionsupport.h"
#include "support/schedulesupport.h"
#include "support/serialrig.h"
#include "unitsim.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPort>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <QTest>

using namespace ravivar;

using namespace Qt::StringLiterals;

class TestSequences : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void titleCarriesVersion();
    void loadSetsTitleAndLinkStatus();
    void chooseFileStartsInPathFolder_data();
    void chooseFileStartsInPathFolder();
    void chooseFileKeepsFolderOnCancel();
    void settingsTabShowsWhatIsStored();

    void pauseMessageBeforePortOpens_data();
    void pauseMessageBeforePortOpens();
    void forcedSendAtStart_data();
    void forcedSendAtStart();
    void firstRunFileBeforePortOpens();
    void existingFileGetsNoFirstRunKeys();
    void loadReachesPendingEntryWithUnit();
    void endProcClosesPortAndWritesGeometry();
    void withoutWindowNoGeometryWritten();
    void firstStartOfInstalledProgram();
    void firstStartInAnyOrder_data();
    void firstStartInAnyOrder();
    void missingReservationToldOncePerStart();
    void movedFolderFindsItsFiles();
    void examplesBesideProgram();
    void examplesBesideInstalledProgram();
    void unansweredStartBoxHoldsNoEntry_data();
    void unansweredStartBoxHoldsNoEntry();
    void acceptReopensWhenThePortsDeviceChanges();
    void importedLinesThenTheChoices_data();
    void importedLinesThenTheChoices();
    void macroRenameRewritesTheCalls_data();
    void macroRenameRewritesTheCalls();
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
        const qsizetype before = ctx->runLog().lines().size();
        QDeadlineTimer deadline(20000);
        while (ctx->runLog().lines().size() == before && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        boxes.append({ text, ctx->runLog().lines().size() > before });
    }
};

} // namespace

void TestSequences::initTestCase()
{
    isolateUserFolders();
}

void TestSequences::titleCarriesVersion()
{
    QCOMPARE(ravivar::programTitle(), u"PalvexTimer 1.32"_s);
}

void TestSequences::loadSetsTitleAndLinkStatus()
{
    TestApp app;
    Context &ctx = *app.ctx;
    // Not connected from the start, with the same text the link writes.
    QCOMPARE(linkOf(ctx).state(), LinkState::NotConnected);
    QCOMPARE(linkStateText(linkOf(ctx).state()), u"　<未接続>"_s);
    int shown = 0;
    QString captionWhenShown;
    QString statusWhenShown;
    ravivar::loadSequence(ctx, ownersOf(ctx),
        { {},
            [&] {
                ++shown;
                statusWhenShown = linkStateText(linkOf(ctx).state());
            },
            {} });
    QCOMPARE(shown, 1);
    QCOMPARE(ctx.appTitle(), u"PalvexTimer 1.32"_s);
    QCOMPARE(statusWhenShown, u"　<未接続>"_s);
    QCOMPARE(windowCaption(ctx, ownersOf(ctx), false),
        ctx.appTitle() + linkStateText(linkOf(ctx).state()));
    QVERIFY(!schedulerOf(ctx).pending().skip);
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
    QString start;
    QCOMPARE(ravivar::chooseFile(ctx, start, path, ListFileFilter), u"/elsewhere/chosen.lst"_s);
    QCOMPARE(app.dialogs().shown.size(), 1);
    QCOMPARE(app.dialogs().shown[0].text, folder.isEmpty() ? ctx.appFolder() : folder);
    QCOMPARE(app.dialogs().shown[0].title, ListFileFilter);
    // The next dialog starts in the chosen file's folder, whatever path it is given, and no
    // file name is ever filled in.
    QCOMPARE(start, u"/elsewhere/"_s);
    ravivar::chooseFile(ctx, start, u"/data/other.mac"_s, MacroFileFilter);
    QCOMPARE(app.dialogs().shown[1].text, u"/elsewhere/"_s);
    QCOMPARE(app.dialogs().shown[0].preset, QString());
    QCOMPARE(app.dialogs().shown[1].preset, QString());
}

void TestSequences::chooseFileKeepsFolderOnCancel()
{
    TestApp app;
    Context &ctx = *app.ctx;
    app.dialogs().files = { u"/a/one.lst"_s, std::nullopt, u" "_s };
    QString start;
    QVERIFY(ravivar::chooseFile(ctx, start, u"/x/y.lst"_s, ListFileFilter));
    QCOMPARE(ravivar::chooseFile(ctx, start, u"/x/y.lst"_s, ListFileFilter), std::nullopt);
    QCOMPARE(ravivar::chooseFile(ctx, start, u"/x/y.lst"_s, ListFileFilter), std::nullopt);
    QCOMPARE(start, u"/a/"_s);

    QCOMPARE(ravivar::chooseReservFile(ctx, start, u"/x/y.lst"_s), std::nullopt);
    QCOMPARE(start, u"/a/"_s);
}

// The settings tab coming to the front reads what is stored (its boxes then show it); the other
// tabs leave the settings alone.
void TestSequences::settingsTabShowsWhatIsStored()
{
    TestApp app;
    Context &ctx = *app.ctx;
    app.writeFile(u"RAVIVAR.INI"_s, { u"[OPTION]"_s, u"DISPDAYS=4"_s });
    int shown = 0;
    QObject::connect(&ctx, &Context::formChanged, &ctx, [&shown](FormPart part) {
        if (part == FormPart::Settings)
            ++shown;
    });
    for (int tab : { 0, 1, 2, 1 }) {
        ctx.settingsOwner().change([](Settings &s) { s.dispDays = 99; });
        const int before = shown;
        ravivar::tabChanged(ctx, tab);
        QCOMPARE(ctx.settings().dispDays, tab == 2 ? 4 : 99);
        QCOMPARE(shown - before, tab == 2 ? 1 : 0);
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
    ravivar::loadSequence(*app.ctx, ownersOf(*app.ctx), {});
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
    ravivar::loadSequence(ctx, ownersOf(ctx),
        { {}, [&] { statusWhenShown = linkStateText(linkOf(ctx).state()); }, {} });
    QCOMPARE(linkOf(ctx).forcedSending(), forced);
    const QString status = forced ? u"　<強制送信>"_s : u"　<未接続>"_s;
    QCOMPARE(statusWhenShown, status);
    // The check at the end finds no unit: the status stays, and so does the caption.
    QVERIFY(!linkOf(ctx).answered());
    QCOMPARE(linkStateText(linkOf(ctx).state()), status);
    QCOMPARE(windowCaption(ctx, ownersOf(ctx), false), u"PalvexTimer 1.32"_s + status);
}

void TestSequences::firstRunFileBeforePortOpens()
{
    TestApp app;
    Context &ctx = *app.ctx;
    QVERIFY(!QFileInfo::exists(ctx.iniPath()));
    // The first start tries the default port; whatever comes of it, the port reports it.
    bool fileAtPort = false;
    bool portTried = false;
    QObject::connect(&linkOf(ctx).port(), &QSerialPort::errorOccurred, &ctx, [&] {
        if (!portTried)
            fileAtPort = QFileInfo::exists(ctx.iniPath());
        portTried = true;
    });
    ravivar::loadSequence(ctx, ownersOf(ctx), {});
    QVERIFY(portTried);
    QVERIFY(fileAtPort);
    // Written after the settings were loaded: the boxes' defaults, not their initial texts.
    QCOMPARE(ravivar::readIniString(ctx, u"OPTION"_s, u"TXCONTI"_s, QString()), u"35"_s);
    // Named relative to the folder, which may move.
    QCOMPARE(
        ravivar::readIniString(ctx, u"OPTION"_s, u"RESERVFILE"_s, QString()), u"RAVIVAR.LST"_s);
    QCOMPARE(ravivar::readIniString(ctx, u"OPTION1"_s, u"COMMANDLEN"_s, QString()), u"26"_s);
    QCOMPARE(ravivar::readIniString(ctx, u"OPTION1"_s, u"PAUSE"_s, QString()), u"0"_s);
    QCOMPARE(ravivar::readIniString(ctx, u"POSITION"_s, u"WIDTH"_s, QString()), u"6195"_s);
    // The missing reservation and macro files are told, and the program goes on.
    QCOMPARE(
        app.dialogs().texts().count(missingFileMessage(ctx.appFolder() + u"/RAVIVAR.LST"_s)), 1);
    QCOMPARE(
        app.dialogs().texts().count(missingFileMessage(ctx.appFolder() + u"/RAVIVAR.MAC"_s)), 1);
    QCOMPARE(shownPending(ctx), QString());
    QVERIFY(schedulerOf(ctx).timer().isActive());
}

void TestSequences::existingFileGetsNoFirstRunKeys()
{
    TestApp app;
    writeSettings(app, {});
    ravivar::loadSequence(*app.ctx, ownersOf(*app.ctx), {});
    QFile file(app.ctx->iniPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(!text.contains("COMMANDLEN"));
    QVERIFY(!text.contains("[POSITION]"));
    QVERIFY(!text.contains("TXCONTI"));
}

void TestSequences::loadReachesPendingEntryWithUnit()
{
    SerialRig rig;
    QVERIFY2(rig.started(), qPrintable(rig.sim.errorString()));
    TestApp &app = rig.app;
    app.writeFile(u"RAVIVAR.LST"_s, { u"2030/01/09 7:30 REC ;news"_s, u"2030/01/09 7:45 TV"_s });
    app.writeFile(u"RAVIVAR.MAC"_s, { u"REC D2/5(100)"_s, u"TV D1/12"_s });
    rig.writeSettings({ u"[OPTION1]"_s, u"WAKEUP=1"_s });
    Context &ctx = rig.ctx;
    ctx.clock().setNow(QDateTime(QDate(2030, 1, 9), QTime(7, 0)));
    ravivar::loadSequence(ctx, ownersOf(ctx), {});
    QVERIFY(linkOf(ctx).portOpen());
    QVERIFY(linkOf(ctx).answered());
    QCOMPARE(linkStateText(linkOf(ctx).state()), u"　<接続中>"_s);
    QCOMPARE(windowCaption(ctx, ownersOf(ctx), false), u"PalvexTimer 1.32　<接続中>"_s);
    QVERIFY(shownPending(ctx).startsWith(u"2030/01/09 水 7:30:00 REC "_s));
    QCOMPARE(shownUpcoming(ctx).size(), 1);
    QCOMPARE(schedulerStateText(schedulerOf(ctx).state()), u"IDLE"_s);
    QVERIFY(schedulerOf(ctx).timer().isActive());
    QVERIFY(rig.sim.texts().contains("/c\r"));
    QVERIFY(app.dialogs().shown.isEmpty());
}

void TestSequences::endProcClosesPortAndWritesGeometry()
{
    SerialRig rig;
    QVERIFY2(rig.started(), qPrintable(rig.sim.errorString()));
    Context &ctx = rig.ctx;
    QVERIFY(rig.open());
    ravivar::endProc(ctx, linkOf(ctx), Geometry { 1234, -60, 3456.5f, 7890 }); // a window's
    QVERIFY(!linkOf(ctx).portOpen());
    QVERIFY(!linkOf(ctx).port().isOpen());
    QCOMPARE(ravivar::readIniString(ctx, u"POSITION"_s, u"TOP"_s, QString()), u"1234"_s);
    QCOMPARE(ravivar::readIniString(ctx, u"POSITION"_s, u"LEFT"_s, QString()), u"-60"_s);
    QCOMPARE(ravivar::readIniString(ctx, u"POSITION"_s, u"HEIGHT"_s, QString()), u"3456.5"_s);
    QCOMPARE(ravivar::readIniString(ctx, u"POSITION"_s, u"WIDTH"_s, QString()), u"7890"_s);
    // The port line is left as it was.
    QCOMPARE(ravivar::readIniString(ctx, u"PORTS"_s, u"COM1"_s, QString()), rig.sim.linkPath());
}

// The service has no window: the place the window keeps in the settings file stays as it was,
// never one worked out for a screen of no size.
void TestSequences::withoutWindowNoGeometryWritten()
{
    SerialRig rig;
    QVERIFY2(rig.started(), qPrintable(rig.sim.errorString()));
    TestApp &app = rig.app;
    app.writeFile(u"RAVIVAR.LST"_s, { u"2030/01/09 7:30 REC ;news"_s });
    app.writeFile(u"RAVIVAR.MAC"_s, { u"REC D2/5(100)"_s });
    rig.writeSettings({ u"[POSITION]"_s, u"TOP= 1500"_s, u"LEFT= 2000"_s });
    Context &ctx = rig.ctx;
    ctx.clock().setNow(QDateTime(QDate(2030, 1, 9), QTime(7, 0)));
    ravivar::loadSequence(ctx, ownersOf(ctx), {});
    ravivar::endProc(ctx, linkOf(ctx));
    QCOMPARE(ravivar::readIniString(ctx, u"POSITION"_s, u"TOP"_s, QString()), u"1500"_s);
    QCOMPARE(ravivar::readIniString(ctx, u"POSITION"_s, u"LEFT"_s, QString()), u"2000"_s);
    QCOMPARE(ravivar::readIniString(ctx, u"POSITION"_s, u"HEIGHT"_s, u"none"_s), u"none"_s);
    QCOMPARE(ravivar::readIniString(ctx, u"POSITION"_s, u"WIDTH"_s, u"none"_s), u"none"_s);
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
    ctx.setAppFolder(dir.path());
    ctx.settingsOwner().setPath(dir.filePath(u"RAVIVAR.INI"_s));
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
    ctx.clock().setNow(due.addSecs(-3));
    QDateTime started;
    Scheduler &sch = schedulerOf(ctx);
    QObject::connect(&sch, &Scheduler::countdownChanged, &ctx, [&] {
        if (started.isNull() && !sch.countdown()->secondsLeft)
            started = ctx.clock().now();
    });
    ravivar::loadSequence(ctx, ownersOf(ctx), {});

    QVERIFY(!dialogs.boxes.isEmpty());
    const UnansweredBoxes::Box first = dialogs.boxes.first();
    QVERIFY2(first.text.startsWith(box.isEmpty() ? missingMacros : box), qPrintable(first.text));
    QVERIFY2(first.entryRanWhileOpen, qPrintable(first.text));
    QCOMPARE(ctx.runLog().lines().size(), 1);
    QVERIFY2(ctx.runLog().lines().first().startsWith(mark + u" 2000/01/09 日 7:30:00 D1/5"_s),
        qPrintable(ctx.runLog().lines().first()));
    if (unit)
        QVERIFY(sim.texts().contains("/t1,5\r"));
    // At its second, not before.
    QVERIFY(started >= due);
}

void TestSequences::acceptReopensWhenThePortsDeviceChanges()
{
    SerialRig rig;
    QVERIFY2(rig.started(), qPrintable(rig.sim.errorString()));
    TestApp &app = rig.app;
    app.writeFile(u"RAVIVAR.LST"_s, { u"日 7:30 D1/5"_s });
    app.writeFile(u"RAVIVAR.MAC"_s, { u"REC D2/5"_s });
    app.writeFile(u"RAVIVAR.INI"_s,
        { u"[OPTION1]"_s, u"WAKEUP=1"_s, u"[PORTS]"_s, u"COM1="_s + app.path(u"no-port"_s) });
    Context &ctx = *app.ctx;
    ctx.clock().setNow(QDateTime(QDate(2000, 1, 9), QTime(7, 0)));
    ravivar::loadSequence(ctx, ownersOf(ctx), {});
    QVERIFY(!linkOf(ctx).portOpen());
    const auto portBoxes
        = [&] { return app.dialogs().texts().filter(u"ポートが開けません"_s).size(); };
    QCOMPARE(portBoxes(), 1);

    // The same number and the same device: no new attempt.
    ravivar::acceptSettings(ctx, ownersOf(ctx), ravivar::settingsDraft(ctx));
    QCOMPARE(portBoxes(), 1);
    QVERIFY(!linkOf(ctx).portOpen());

    // A [PORTS] line names another device for the same number: the accept opens it.
    QVERIFY(ravivar::writeIniString(ctx, u"PORTS"_s, u"COM1"_s, rig.sim.linkPath()));
    ravivar::acceptSettings(ctx, ownersOf(ctx), ravivar::settingsDraft(ctx));
    QVERIFY(linkOf(ctx).portOpen());
    QVERIFY(linkOf(ctx).answered());
    QCOMPARE(portBoxes(), 1);
    QCOMPARE(ctx.settings().comPort, 1);
}

QTEST_GUILESS_MAIN(TestSequences)

// An installed program started by a new user: the settings folder is made with two files of
// comments beside the settings, and the start says what it wrote, where, and what comes next.
void TestSequences::firstStartOfInstalledProgram()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QVERIFY(QDir(config).removeRecursively());
    TestApp app;
    Context &ctx = *app.ctx;
    // The folder of an installed program belongs to the system.
    ctx.settingsOwner().setPath(ravivar::resolveIniPath(u"/usr/bin"_s));
    QCOMPARE(ctx.iniPath(), config + u"/RAVIVAR.INI"_s);
    ravivar::loadSequence(ctx, ownersOf(ctx), {});

    const QStringList texts = app.dialogs().texts();
    const QStringList told = texts.filter(u"次のファイルがなかったので作りました"_s);
    QCOMPARE(told.size(), 1);
    for (const QString &name : { u"RAVIVAR.INI"_s, u"RAVIVAR.LST"_s, u"RAVIVAR.MAC"_s })
        QVERIFY2(told.at(0).contains(config + u'/' + name), qPrintable(told.at(0)));
    QVERIFY2(told.at(0).contains(u"次にすること"_s) && told.at(0).contains(u"Ctrl+E"_s),
        qPrintable(told.at(0)));
    for (const QString &text : texts) {
        QVERIFY2(
            text == told.at(0) || text.startsWith(u"COM1ポートが開けません\n"_s), qPrintable(text));
    }
    QVERIFY(QFileInfo::exists(ctx.iniPath()));
    QCOMPARE(ctx.settings().reservFile, config + u"/RAVIVAR.LST"_s);
    QCOMPARE(ctx.settings().macroFile, config + u"/RAVIVAR.MAC"_s);
    // Nothing to run until the user writes a line.
    QCOMPARE(macrosOf(ctx).last(), -1);
    QVERIFY(shownUpcoming(ctx).isEmpty());
    QCOMPARE(shownPending(ctx), QString());

    for (const QString &name : { u"RAVIVAR.LST"_s, u"RAVIVAR.MAC"_s }) {
        const QByteArray bytes = readBytes(config + u'/' + name);
        QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
        QVERIFY2(
            bytes.endsWith("\r\n") && bytes.count("\r\n") == bytes.count('\n'), qPrintable(name));
        const QString text = QString::fromUtf8(bytes);
        QCOMPARE(text.toUtf8(), bytes); // valid UTF-8
        const QStringList lines = text.split(u"\r\n"_s, Qt::SkipEmptyParts);
        QVERIFY(lines.size() > 5);
        for (const QString &line : lines)
            QVERIFY2(line.startsWith(u';'), qPrintable(line));
        QVERIFY2(
            lines.contains(u";記入例: "_s + ravivar::examplesFolder(u"/usr/bin"_s) + u'/' + name),
            qPrintable(lines.last()));
        // The examples are whole lines of the format, a ";" in front.
        QVERIFY(lines.contains(name.endsWith(u"LST"_s)
                ? u";月         21:00  REC                      ;月曜ドラマ"_s
                : u";REC    TVON,D2/5(100)           録画"_s));
    }

    QVERIFY(QDir(config).removeRecursively());
}

// The order the README gives for trying the simulated unit: the settings file with its [PORTS]
// first, then the program. The default files the settings name are missing: they are written as
// starter files and the start says so; a file named elsewhere is left to the user.
void TestSequences::firstStartInAnyOrder_data()
{
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QStringList>("present"); // default files that are there already
    QTest::addColumn<QStringList>("written"); // the default files written at start

    const QStringList ports = { u"[PORTS]"_s, u"COM1=/tmp/ravivar-com1"_s };
    QTest::newRow("settings with [PORTS] first")
        << ports << QStringList() << QStringList { u"RAVIVAR.LST"_s, u"RAVIVAR.MAC"_s };
    QTest::newRow("the list removed later")
        << ports << QStringList { u"RAVIVAR.MAC"_s } << QStringList { u"RAVIVAR.LST"_s };
    QTest::newRow("both there") << ports << QStringList { u"RAVIVAR.LST"_s, u"RAVIVAR.MAC"_s }
                                << QStringList();
    QTest::newRow("a list named elsewhere")
        << QStringList { u"[OPTION]"_s, u"RESERVFILE=/nonexistent/week.lst"_s } + ports
        << QStringList() << QStringList { u"RAVIVAR.MAC"_s };
}

void TestSequences::firstStartInAnyOrder()
{
    QFETCH(QStringList, settings);
    QFETCH(QStringList, present);
    QFETCH(QStringList, written);
    const QString config = perUserSettingsFolder();
    QVERIFY(QDir(config).removeRecursively());
    QVERIFY(QDir().mkpath(config));
    const QString ini = config + u"/RAVIVAR.INI"_s;
    QVERIFY(writeTextFile(ini, settings, TextEncoding::Utf8));
    for (const QString &name : present)
        QVERIFY(writeTextFile(config + u'/' + name, { u";mine"_s }, TextEncoding::Utf8));

    TestApp app;
    Context &ctx = *app.ctx;
    ctx.settingsOwner().setPath(ravivar::resolveIniPath(u"/usr/bin"_s));
    QCOMPARE(ctx.iniPath(), ini);
    ravivar::loadSequence(ctx, ownersOf(ctx), {});

    for (const QString &name : { u"RAVIVAR.LST"_s, u"RAVIVAR.MAC"_s }) {
        const QString path = config + u'/' + name;
        QVERIFY2(QFileInfo::exists(path) == (present.contains(name) || written.contains(name)),
            qPrintable(name));
        if (present.contains(name))
            QCOMPARE(readBytes(path), QByteArray(";mine\r\n")); // the user's own, untouched
        else if (written.contains(name))
            QVERIFY(readBytes(path).contains(";記入例: "));
    }
    const QStringList texts = app.dialogs().texts();
    const QStringList told = texts.filter(u"なかったので"_s);
    if (written.isEmpty()) {
        QVERIFY2(told.isEmpty(), qPrintable(texts.join(u" | "_s)));
    } else {
        QCOMPARE(told.size(), 1);
        for (const QString &name : written)
            QVERIFY2(told.at(0).contains(config + u'/' + name), qPrintable(told.at(0)));
        // Written in time: the missing list is not told as well.
        QVERIFY2(texts.filter(u"RAVIVAR.LST がありません"_s).isEmpty(),
            qPrintable(texts.join(u" | "_s)));
    }

    // The next start finds what the first one wrote: nothing more is written or told.
    TestApp again;
    again.ctx->settingsOwner().setPath(ini);
    ravivar::loadSequence(*again.ctx, ownersOf(*again.ctx), {});
    QVERIFY2(again.dialogs().texts().filter(u"なかったので"_s).isEmpty(),
        qPrintable(again.dialogs().texts().join(u" | "_s)));
    QVERIFY(QDir(config).removeRecursively());
}

// The list check and the rebuild after it both find the reservation file missing; the user is
// told once. A rebuild on its own (the new day) says nothing new; a load the user asks for
// (the settings' accept) tells again, and so does a file that has come and gone again.
void TestSequences::missingReservationToldOncePerStart()
{
    TestApp app;
    Context &ctx = *app.ctx;
    writeSettings(app, {});
    const QString reserv = app.path(u"RAVIVAR.LST"_s);
    const QString told = missingFileMessage(reserv);
    ravivar::loadSequence(ctx, ownersOf(ctx), {});
    QCOMPARE(app.dialogs().texts().count(told), 1);
    QCOMPARE(app.dialogs().texts().count(missingFileMessage(app.path(u"RAVIVAR.MAC"_s))), 1);

    showTold(ctx, ravivar::buildReservList(ctx, schedulerOf(ctx), ctx.settings().reservFile));
    QCOMPARE(app.dialogs().texts().count(told), 1);
    ravivar::acceptSettings(ctx, ownersOf(ctx), ravivar::settingsDraft(ctx));
    QCOMPARE(app.dialogs().texts().count(told), 2);

    app.writeFile(u"RAVIVAR.LST"_s, { u";empty"_s });
    showTold(ctx, ravivar::buildReservList(ctx, schedulerOf(ctx), ctx.settings().reservFile));
    QVERIFY(QFile::remove(reserv));
    showTold(ctx, ravivar::buildReservList(ctx, schedulerOf(ctx), ctx.settings().reservFile));
    QCOMPARE(app.dialogs().texts().count(told), 3);
}

// A folder moved before its settings named files relative to it: the files beside the settings
// are used, the start tells it once and the settings then name them relative to the folder.
void TestSequences::movedFolderFindsItsFiles()
{
    TestApp app;
    Context &ctx = *app.ctx;
    const QString reserv = app.writeFile(u"RAVIVAR.LST"_s, { u";mine"_s });
    const QString macros = app.writeFile(u"RAVIVAR.MAC"_s, { u";mine"_s });
    writeSettings(app,
        { u"[OPTION]"_s, u"RESERVFILE=/media/old-stick/ravivar/RAVIVAR.LST"_s,
            u"MACROFILE=E:\\ravivar\\RAVIVAR.MAC"_s });
    ravivar::loadSequence(ctx, ownersOf(ctx), {});
    QCOMPARE(ctx.settings().reservFile, reserv);
    QCOMPARE(ctx.settings().macroFile, macros);
    const QStringList told = app.dialogs().texts().filter(u"見つからないので"_s);
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.at(0).contains(u"/media/old-stick/ravivar/RAVIVAR.LST"_s)
            && told.at(0).contains(QDir::toNativeSeparators(reserv))
            && told.at(0).contains(u"E:\\ravivar\\RAVIVAR.MAC"_s),
        qPrintable(told.at(0)));
    QVERIFY2(app.dialogs().texts().filter(u"がありません"_s).isEmpty(),
        qPrintable(app.dialogs().texts().join(u" | "_s)));
    QCOMPARE(
        ravivar::readIniString(ctx, u"OPTION"_s, u"RESERVFILE"_s, QString()), u"RAVIVAR.LST"_s);
    QCOMPARE(ravivar::readIniString(ctx, u"OPTION"_s, u"MACROFILE"_s, QString()), u"RAVIVAR.MAC"_s);

    // The next start says nothing more.
    TestApp again;
    again.ctx->setAppFolder(ctx.appFolder());
    again.ctx->settingsOwner().setPath(ctx.iniPath());
    ravivar::loadSequence(*again.ctx, ownersOf(*again.ctx), {});
    QVERIFY2(again.dialogs().texts().filter(u"見つからないので"_s).isEmpty(),
        qPrintable(again.dialogs().texts().join(u" | "_s)));
    QCOMPARE(again.ctx->settings().reservFile, reserv);
}

void TestSequences::examplesBesideProgram()
{
    // A folder unpacked anywhere: its own examples come first.
    TestApp app;
    QVERIFY(QDir().mkpath(app.path(u"usr/bin/examples"_s)));
    QVERIFY(QDir().mkpath(app.path(u"usr/share/ravivar/examples"_s)));
    app.writeFile(u"usr/bin/examples/RAVIVAR.LST"_s, { u";sample"_s });
    QCOMPARE(ravivar::examplesFolder(app.path(u"usr/bin"_s)), app.path(u"usr/bin/examples"_s));
    // A folder of that name without the samples is not theirs.
    QVERIFY(QFile::remove(app.path(u"usr/bin/examples/RAVIVAR.LST"_s)));
    QCOMPARE(
        ravivar::examplesFolder(app.path(u"usr/bin"_s)), app.path(u"usr/share/ravivar/examples"_s));
}

void TestSequences::examplesBesideInstalledProgram()
{
    // Installed: share/ravivar/examples beside bin/.
    TestApp app;
    QVERIFY(QDir().mkpath(app.path(u"usr/bin"_s)));
    QVERIFY(QDir().mkpath(app.path(u"usr/share/ravivar/examples"_s)));
    QCOMPARE(
        ravivar::examplesFolder(app.path(u"usr/bin"_s)), app.path(u"usr/share/ravivar/examples"_s));
    // Run from the build folder: the source tree's samples.
    const QString source = ravivar::examplesFolder(app.path(u"build/bin"_s));
    QVERIFY2(QFileInfo::exists(source + u"/RAVIVAR.LST"_s), qPrintable(source));
    QVERIFY(QFileInfo::exists(source + u"/RAVIVAR.MAC"_s));
}

void TestSequences::importedLinesThenTheChoices_data()
{
    QTest::addColumn<bool>("cp932"); // the reservation file is a CP932 one
    QTest::addColumn<QString>("refused"); // what the writer answers; empty: it writes
    QTest::newRow("UTF-8 list") << false << QString();
    QTest::newRow("CP932 list: the wave dash is told") << true << QString();
    QTest::newRow("the running program refuses: nothing is remembered")
        << false << u"ロックを取れません"_s;
}

// An import's lines go in first; only then are the margins and the stations' macros remembered,
// and a CP932 list says which characters it holds instead.
void TestSequences::importedLinesThenTheChoices()
{
    QFETCH(bool, cp932);
    QFETCH(QString, refused);
    TestApp app;
    Context &ctx = *app.ctx;
    app.writeFile(u"RAVIVAR.INI"_s, { u"[STATIONS]"_s, u"ＮＨＫ総合=CH1"_s });
    const QString reservPath = app.path(u"RAVIVAR.LST"_s);
    QVERIFY(writeBytes(reservPath,
        cp932 ? QByteArray("; \x83\x8a\x83\x58\x83\x67\r\n") : QByteArray("; list\r\n")));
    const QStringList lines { u"2030/01/09 21:00 CH2,REC ;ドラマ〜最終回"_s };
    IepgSettings chosen;
    chosen.startMargin = 3;
    QStringList written;
    const ImportLineWriter writer = [&](const QString &path, const QStringList &handed) {
        if (!refused.isEmpty())
            return refused;
        QString error;
        written += handed;
        return appendTextLines(path, handed, &error) ? QString() : error;
    };
    const QMap<QString, QString> stations { { u"ＮＨＫ総合"_s, u"CH1"_s },
        { u"ＥＴＶ"_s, u"CH2"_s } };

    const ImportWrite done = addImportedLines(ctx, reservPath, lines, writer, chosen, stations);
    QCOMPARE(done.error, refused);
    if (!refused.isEmpty()) {
        QVERIFY(written.isEmpty());
        QCOMPARE(loadIepgSettings(ctx), IepgSettings());
        QCOMPARE(stationMacro(ctx, u"ＥＴＶ"_s), std::nullopt);
        return;
    }
    QCOMPARE(written, lines);
    QCOMPARE(done.cp932Changes.isEmpty(), !cp932);
    QVERIFY(done.remembered);
    QCOMPARE(loadIepgSettings(ctx), chosen);
    QCOMPARE(stationMacro(ctx, u"ＥＴＶ"_s), u"CH2"_s);
    QCOMPARE(stationMacro(ctx, u"ＮＨＫ総合"_s), u"CH1"_s);
}

// Only the commands that call the renamed macro change, as the interpreter reads them: a longer
// name, a send, a pause and a macro of the same name in another case are no calls of it.
void TestSequences::macroRenameRewritesTheCalls_data()
{
    QTest::addColumn<QString>("reserv");
    QTest::addColumn<QString>("macro"); // a second macro line beside the renamed one
    QTest::addColumn<QString>("reservAfter"); // empty: not offered
    QTest::addColumn<QString>("macroAfter");

    QTest::newRow("count and time stay") << u"月 21:00 REC*2,D1/1,REC(30) ;a"_s << u"B REC,X 備考"_s
                                         << u"月 21:00 RX*2,D1/1,RX(30) ;a"_s << u"B RX,X 備考"_s;
    QTest::newRow("a longer name is no call")
        << u"月 21:00 RECORD"_s << u"B RECORD"_s << QString() << QString();
    QTest::newRow("other case is no call")
        << u"月 21:00 rec"_s << u"B rec"_s << QString() << QString();
    QTest::newRow("a trailing comma stays")
        << u"月 21:00 D1/1,REC,"_s << u"B D1/1"_s << u"月 21:00 D1/1,RX,"_s << QString();
    QTest::newRow("a call with an unreadable count is still its call")
        << u"月 21:00 REC*40000"_s << u"B D1/1"_s << u"月 21:00 RX*40000"_s << QString();
}

void TestSequences::macroRenameRewritesTheCalls()
{
    QFETCH(QString, reserv);
    QFETCH(QString, macro);
    QFETCH(QString, reservAfter);
    QFETCH(QString, macroAfter);
    const QStringList macros { u"RX TVON,D2/5(100) 録画"_s, macro };
    const MacroRename rename
        = planMacroRename({ u"; 予約"_s, reserv }, macros, 0, u"REC"_s, u"RX"_s);
    QCOMPARE(rename.question.isEmpty(), reservAfter.isEmpty() && macroAfter.isEmpty());
    using Rows = QList<std::pair<int, QString>>;
    const Rows reservRows = reservAfter.isEmpty() ? Rows() : Rows { { 1, reservAfter } };
    const Rows macroRows = macroAfter.isEmpty() ? Rows() : Rows { { 1, macroAfter } };
    QCOMPARE(rename.reservTexts, reservRows);
    QCOMPARE(rename.macroTexts, macroRows);
    if (!reservAfter.isEmpty())
        QVERIFY(rename.question.contains(u"予約 2行目: "_s + reserv));
}

#include "tst_sequences.moc"
