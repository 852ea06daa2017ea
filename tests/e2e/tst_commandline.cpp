// The command line of the built program, run as a user runs it from a terminal: without a
// display, in a folder with its settings and files; against the error file and the real window.

#include "app/sequences.h"
#include "core/context.h"
#include "core/terminaltext.h"
#include "core/textfile.h"
#include "core/textops.h"
#include "execution/listcheck.h"
#include "execution/macros.h"
#include "link/link.h"
#include "schedule/scheduler.h"
#include "settings/settings.h"
#include "support/executionsupport.h"
#include "support/privatebus.h"
#include "support/testsupport.h"
#include "unitsim.h"
#include "window/mainwindow.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace ravivar;

using namespace Qt::StringLiterals;

namespace {

constexpr int Patience = 60000; // ms; the machine is shared and slow at times

const QStringList Macros
    = { u";name commands"_s, u"TVON D1/12,D1/31 テレビ"_s, u"REC TVON,D2/5(100) 録画"_s };
const QStringList CleanList = { u";day time commands"_s, u"月 21:00 REC ;weekly"_s,
    u"2030/01/09 7:30 D1/12(50),D2/3 ;special"_s };
const QStringList ListWithErrors = { u";day time commands"_s, u"月 21:00 REC ;weekly"_s,
    u"火 8:00 RECC ;typo"_s, u"2030/01/09 7:30 X"_s, u"水曜 6:30 TVON ;day"_s, u"木 25:00 TVON"_s,
    u"金 9:00 NOSUCH*2,TVON"_s, u"2030/01/10 7:30 ;REC ドラマ"_s };

struct Result
{
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// The program's folder: a copy of the program, its settings file and its two files.
struct Folder
{
    QTemporaryDir dir;
    QString program;

    Folder() { program = copyProgram(dir.path()); }
    QString path(const QString &name) const { return dir.filePath(name); }
    QString write(const QString &name, const QStringList &lines) const
    {
        writeBytes(path(name), crlfBytes(lines));
        return path(name);
    }
    void settings(const QString &reserv, const QString &macros) const
    {
        write(u"RAVIVAR.INI"_s, programSettings(reserv, macros, path(u"nounit"_s)));
    }

    // Runs the program with no display of any kind, from the folder.
    Result run(const QStringList &arguments,
        const QProcessEnvironment &base = QProcessEnvironment::systemEnvironment()) const
    {
        return runProgram(program, arguments, base);
    }
    Result runProgram(const QString &program, const QStringList &arguments,
        const QProcessEnvironment &base = QProcessEnvironment::systemEnvironment()) const
    {
        QProcess process;
        QProcessEnvironment env = base;
        for (const QString &name : { u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s })
            env.remove(name);
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(dir.path());
        process.start(program, arguments);
        Result r;
        if (!process.waitForFinished(Patience) || process.exitStatus() != QProcess::NormalExit)
            return r;
        r.status = process.exitCode();
        r.out = process.readAllStandardOutput();
        r.err = process.readAllStandardError();
        return r;
    }
};

QStringList outputLines(const QByteArray &out)
{
    return QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
}

// The blocks of the error file that the window's list check writes for these files.
QStringList errorFileBlocks(const QString &reserv, const QString &macros, bool forced = false)
{
    TestApp app;
    linkOf(*app.ctx).setForcedSending(forced);
    setReservFile(*app.ctx, reserv);
    setMacroFile(*app.ctx, macros);
    app.dialogs().defaultAnswer = true; // "write the error file?" Yes
    ravivar::loadMacros(*app.ctx, ownersOf(*app.ctx).macros, app.ctx->settings().macroFile);
    ravivar::checkList(*app.ctx, ownersOf(*app.ctx), app.ctx->settings().reservFile);
    const std::optional<TextFile> file = readTextFile(ravivar::errorFilePath(reserv));
    if (!file)
        return { u"(no error file)"_s };
    QStringList blocks = file->lines;
    blocks.removeAll(QString()); // the file begins with an empty line
    QFile::remove(ravivar::errorFilePath(reserv));
    return blocks;
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void helpAndVersion();
    void helpFitsEightyColumns();
    void serviceRunsWithoutWindow();
    void mistakesAreTold_data();
    void mistakesAreTold();
    void checkPrintsTheErrorFileBlocks_data();
    void checkPrintsTheErrorFileBlocks();
    void checkReadsForcedSending_data();
    void checkReadsForcedSending();
    void checkCannotRead_data();
    void checkCannotRead();
    void upcomingAsTheWindowShowsIt();
    void upcomingDays();
    void installedProgramWritesNothing_data();
    void installedProgramWritesNothing();
};

void TestCommandLine::helpAndVersion()
{
    Folder f;
    for (const QString &option : { u"--help"_s, u"-h"_s }) {
        const Result r = f.run({ option });
        QCOMPARE(r.status, 0);
        const QString help = QString::fromUtf8(r.out);
        for (const QString &text : { u"--check"_s, u"--macros <FILE>"_s, u"--upcoming"_s,
                 u"--version"_s, u"[LIST|DAYS]"_s })
            QVERIFY2(help.contains(text), qPrintable(help));
        // Qt's own options of a window program are not listed.
        QVERIFY(!help.contains(u"platform"_s));
    }
    for (const QString &option : { u"--version"_s, u"-v"_s }) {
        const Result r = f.run({ option });
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, QByteArray("ravivar 1.3.2\n"));
    }
    QVERIFY(!QFile::exists(f.path(u"RAVIVAR.INI"_s)));
}

void TestCommandLine::mistakesAreTold_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("told");
    QTest::newRow("unknown option") << QStringList { u"--chek"_s } << u"chek"_s;
    QTest::newRow("a stray argument") << QStringList { u"list.lst"_s } << u"list.lst"_s;
    QTest::newRow("--macros without --check")
        << QStringList { u"--macros"_s, u"a.mac"_s } << u"--macros"_s;
    QTest::newRow("both modes") << QStringList { u"--check"_s, u"--upcoming"_s } << u"--upcoming"_s;
    QTest::newRow("two lists") << QStringList { u"--check"_s, u"a"_s, u"b"_s } << u"a b"_s;
    QTest::newRow("days not a number") << QStringList { u"--upcoming"_s, u"x7"_s } << u"x7"_s;
    QTest::newRow("days out of range") << QStringList { u"--upcoming"_s, u"32001"_s } << u"32001"_s;
    QTest::newRow("--minimized with a mode")
        << QStringList { u"--minimized"_s, u"--check"_s } << u"--minimized"_s;
    QTest::newRow("--minimized with the service")
        << QStringList { u"--service"_s, u"--minimized"_s } << u"--minimized"_s;
}

void TestCommandLine::mistakesAreTold()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, told);
    Folder f;
    const Result r = f.run(arguments);
    QCOMPARE(r.status, 2);
    QVERIFY(r.out.isEmpty());
    const QString err = QString::fromUtf8(r.err);
    QVERIFY2(err.contains(told) && err.contains(u"--help"_s), qPrintable(err));
    QVERIFY(!QFile::exists(f.path(u"RAVIVAR.INI"_s)));
}

void TestCommandLine::checkPrintsTheErrorFileBlocks_data()
{
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<bool>("named"); // the list and the macros named on the command line
    QTest::addColumn<bool>("cp932"); // the list in the Windows code page
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("blocks"); // empty: whatever the error file holds

    QTest::newRow("clean, from the settings") << CleanList << false << false << 0 << QStringList();
    QTest::newRow("clean, named") << CleanList << true << false << 0 << QStringList();
    QTest::newRow("errors, from the settings")
        << ListWithErrors << false << false << 1
        << QStringList { u"火 8:00 RECC => ;typo [RECC]"_s, u"2030/01/09 7:30 X =>  [X]"_s,
               u"2030/01/10 7:30 => ;REC ドラマ [コマンドがありません]"_s };
    QTest::newRow("errors, named") << ListWithErrors << true << false << 1 << QStringList();
    QTest::newRow("errors, CP932 list") << ListWithErrors << false << true << 1 << QStringList();
}

void TestCommandLine::checkPrintsTheErrorFileBlocks()
{
    QFETCH(QStringList, list);
    QFETCH(bool, named);
    QFETCH(bool, cp932);
    QFETCH(int, status);
    QFETCH(QStringList, blocks);
    Folder f;
    // From the settings: the settings file names files elsewhere, which are checked; named: the
    // settings' files are clean and the command line names the files to check.
    QDir().mkpath(f.path(u"data"_s));
    const QString reserv = f.path(u"data/week.lst"_s);
    const QString macros = f.path(u"data/week.mac"_s);
    if (cp932)
        writeBytes(reserv, encodeText(list.join(u"\r\n"_s) + u"\r\n"_s, TextEncoding::Cp932));
    else
        f.write(u"data/week.lst"_s, list);
    f.write(u"data/week.mac"_s, Macros);
    if (named) {
        f.settings(f.write(u"clean.lst"_s, CleanList), f.write(u"clean.mac"_s, Macros));
    } else {
        f.settings(reserv, macros);
    }
    const QByteArray settings = readBytes(f.path(u"RAVIVAR.INI"_s));

    const Result r
        = named ? f.run({ u"--check"_s, reserv, u"--macros"_s, macros }) : f.run({ u"--check"_s });
    QCOMPARE(r.status, status);
    // A clean list is said so on standard error, naming the list; errors only on standard out.
    if (status == 0) {
        QCOMPARE(QString::fromUtf8(r.err),
            u"ravivar: "_s + reserv + u" に問題は見つかりませんでした。\n"_s);
    } else {
        QVERIFY2(r.err.isEmpty(), r.err.constData());
    }
    const QStringList printed = outputLines(r.out);
    // Nothing written: no error file, the settings as they were.
    QVERIFY(!QFile::exists(ravivar::errorFilePath(reserv)));
    QCOMPARE(readBytes(f.path(u"RAVIVAR.INI"_s)), settings);

    if (status == 0) {
        QVERIFY2(printed.isEmpty(), r.out.constData());
        return;
    }
    QCOMPARE(printed, errorFileBlocks(reserv, macros));
    for (const QString &block : blocks)
        QVERIFY2(printed.contains(block), qPrintable(printed.join(u'\n')));
    QVERIFY(printed.size() >= 3);
}

void TestCommandLine::checkReadsForcedSending_data()
{
    QTest::addColumn<QString>("forceTx");
    QTest::addColumn<QStringList>("printed");
    const QStringList none;
    QTest::newRow("forced") << u"1"_s
                            << QStringList { u"2030/01/09 7:30 WAIT(100) => ;pause only"_s };
    QTest::newRow("any number but 0")
        << u"2"_s << QStringList { u"2030/01/09 7:30 WAIT(100) => ;pause only"_s };
    QTest::newRow("not forced") << u"0"_s << none;
}

void TestCommandLine::checkReadsForcedSending()
{
    QFETCH(QString, forceTx);
    QFETCH(QStringList, printed);
    Folder f;
    const QString reserv = f.write(u"RAVIVAR.LST"_s,
        { u"2030/01/09 7:30 WAIT(100) ;pause only"_s, u"2030/01/09 7:31 WAIT(100),D1/2 ;sends"_s });
    const QString macros = f.write(u"RAVIVAR.MAC"_s, Macros);
    QStringList settings = programSettings(reserv, macros, f.path(u"nounit"_s));
    settings.replaceInStrings(u"FORCETX=0"_s, u"FORCETX="_s + forceTx);
    f.write(u"RAVIVAR.INI"_s, settings);

    const Result r = f.run({ u"--check"_s });
    QCOMPARE(r.status, printed.isEmpty() ? 0 : 1);
    // A clean list is said so on stderr; a list with errors prints them alone.
    QCOMPARE(QString::fromUtf8(r.err).contains(u"問題は見つかりませんでした"_s), printed.isEmpty());
    QCOMPARE(outputLines(r.out), printed);
    // What the window's list check writes to the error file with the same setting.
    if (!printed.isEmpty())
        QCOMPARE(outputLines(r.out), errorFileBlocks(reserv, macros, true));
}

void TestCommandLine::checkCannotRead_data()
{
    QTest::addColumn<QString>("file"); // the file that cannot be read
    QTest::addColumn<QString>("kind"); // what is in its place
    QTest::addColumn<QString>("told");
    QTest::newRow("no list") << u"RAVIVAR.LST"_s << u"nothing"_s << u"RAVIVAR.LST がありません"_s;
    QTest::newRow("no macro file")
        << u"RAVIVAR.MAC"_s << u"nothing"_s << u"RAVIVAR.MAC がありません"_s;
    QTest::newRow("a folder in place of the list")
        << u"RAVIVAR.LST"_s << u"folder"_s << u"RAVIVAR.LST がありません"_s;
    QTest::newRow("a pipe in place of the list")
        << u"RAVIVAR.LST"_s << u"pipe"_s << u"RAVIVAR.LST を読み込めません"_s;
}

void TestCommandLine::checkCannotRead()
{
    QFETCH(QString, file);
    QFETCH(QString, kind);
    QFETCH(QString, told);
    Folder f;
    // No settings file: the files beside the program, as at a first start.
    f.write(u"RAVIVAR.LST"_s, ListWithErrors);
    f.write(u"RAVIVAR.MAC"_s, Macros);
    QFile::remove(f.path(file));
    if (kind == u"folder"_s)
        QVERIFY(QDir().mkdir(f.path(file)));
    else if (kind == u"pipe"_s)
        QCOMPARE(mkfifo(QFile::encodeName(f.path(file)).constData(), 0644), 0);
    const Result r = f.run({ u"--check"_s });
    QCOMPARE(r.status, 2);
    QVERIFY(r.out.isEmpty());
    QVERIFY2(QString::fromUtf8(r.err).contains(told), r.err.constData());
    QVERIFY(!QFile::exists(f.path(u"RAVIVAR.INI"_s)));

    // Named on the command line: the same.
    const QString macros = f.write(u"good.mac"_s, Macros);
    const Result named = f.run({ u"--check"_s, f.path(u"nothere.lst"_s), u"--macros"_s, macros });
    QCOMPARE(named.status, 2);
    QVERIFY(QString::fromUtf8(named.err).contains(u"nothere.lst がありません"_s));
}

void TestCommandLine::upcomingAsTheWindowShowsIt()
{
    Folder f;
    // Weekly lines on every day, a dated line for tomorrow and a line that cannot be read.
    const QDate today = QDate::currentDate();
    QStringList lines;
    const QString days = u"日月火水木金土"_s;
    for (int i = 0; i < 7; ++i) {
        for (const QString &time : { u"6:00"_s, u"12:00:30"_s, u"18:00"_s })
            lines.append(days.at(i) + u' ' + time + u" REC ;"_s + QString::number(i));
    }
    lines.append(today.addDays(1).toString(u"yyyy/MM/dd"_s) + u" 6:00:30 TVON,D3/3"_s);
    lines.append(u"月 25:00 TVON ;unreadable"_s);
    f.settings(f.write(u"RAVIVAR.LST"_s, lines), f.write(u"RAVIVAR.MAC"_s, Macros));
    const QByteArray settings = readBytes(f.path(u"RAVIVAR.INI"_s));
    const auto upcoming = [&f] {
        const Result r = f.run({ u"--upcoming"_s });
        return r.status == 0 && r.err.isEmpty() ? outputLines(r.out) : QStringList { u"failed"_s };
    };
    const QStringList printed = upcoming();
    QCOMPARE(readBytes(f.path(u"RAVIVAR.INI"_s)), settings);
    QVERIFY(!QFile::exists(ravivar::errorFilePath(f.path(u"RAVIVAR.LST"_s))));

    // The window, loaded from the same settings file.
    ScriptedDialogs *script = nullptr;
    const std::unique_ptr<Context> owned = scriptedContext(&script);
    Context &ctx = *owned;
    ctx.setAppFolder(f.dir.path());
    ctx.settingsOwner().setPath(f.path(u"RAVIVAR.INI"_s));
    script->defaultAnswer = false;
    MainWindow window(ctx, ownersOf(ctx));
    ravivar::loadSequence(ctx, ownersOf(ctx), window.hooks());
    const QListView *list = window.findChild<QListView *>(u"lstReserv"_s);
    QTRY_COMPARE(rowCount(list), int(schedulerOf(ctx).upcoming().size()));
    const QStringList shown
        = QStringList { window.findChild<QLineEdit *>(u"txtNext"_s)->text() } + rowTexts(list);

    // Once more when an entry's second (or midnight) came between the two.
    QCOMPARE(printed == shown ? printed : upcoming(), shown);
    QVERIFY2(shown.size() >= 7, qPrintable(shown.join(u'\n')));
    const QString tomorrow = today.addDays(1).toString(u"yyyy/MM/dd"_s);
    QVERIFY(shown.contains(tomorrow + u' ' + ravivar::weekdayMark(tomorrow) + u"6:00:30 "_s
        + u"TVON,D3/3"_s.leftJustified(26)));
}

void TestCommandLine::upcomingDays()
{
    if (QTime::currentTime() > QTime(23, 59, 30))
        QSKIP("too close to midnight");
    Folder f;
    // A weekly line for today's weekday in the last second of the day: listed once a week.
    const QDate today = QDate::currentDate();
    const QString weekday = u"日月火水木金土"_s.at(today.dayOfWeek() % 7);
    f.write(u"RAVIVAR.LST"_s, { weekday + u" 23:59:59 REC ;weekly"_s });
    f.write(u"RAVIVAR.MAC"_s, Macros);
    const auto count = [&](const QStringList &arguments) {
        const Result r = f.run(arguments);
        return r.status == 0 ? int(outputLines(r.out).size()) : -1;
    };
    QCOMPARE(count({ u"--upcoming"_s, u"0"_s }), 0);
    QCOMPARE(count({ u"--upcoming"_s, u"1"_s }), 1);
    QCOMPARE(count({ u"--upcoming"_s, u"8"_s }), 2);
    QCOMPARE(count({ u"--upcoming"_s, u"15"_s }), 3);
    QCOMPARE(count({ u"--upcoming"_s }), 1); // the default of three days
    const Result r = f.run({ u"--upcoming"_s, u"8"_s });
    QVERIFY(r.out.startsWith(today.toString(u"yyyy/MM/dd"_s).toUtf8()));
    QVERIFY(r.out.contains(today.addDays(7).toString(u"yyyy/MM/dd"_s).toUtf8()));
    QVERIFY(!QFile::exists(f.path(u"RAVIVAR.INI"_s)));

    QFile::remove(f.path(u"RAVIVAR.LST"_s));
    const Result missing = f.run({ u"--upcoming"_s });
    QCOMPARE(missing.status, 2);
    QVERIFY(QString::fromUtf8(missing.err).contains(u"RAVIVAR.LST がありません"_s));
}

void TestCommandLine::installedProgramWritesNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    // The settings folder does not exist: its files are missing.
    QTest::newRow("--check") << QStringList { u"--check"_s } << 2;
    QTest::newRow("--upcoming") << QStringList { u"--upcoming"_s } << 2;
    // Files named on the command line are read all the same.
    QTest::newRow("--check with named files")
        << QStringList { u"--check"_s, u"@LIST"_s, u"--macros"_s, u"@MAC"_s } << 0;
}

void TestCommandLine::installedProgramWritesNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    Folder f;
    // An installed program: in a folder of the system (as root, who may write anywhere), else in
    // a folder this user cannot write.
    const bool root = ::geteuid() == 0;
    std::unique_ptr<QTemporaryDir> system;
    if (root) {
        system = std::make_unique<QTemporaryDir>(u"/opt/ravivar-test-XXXXXX"_s);
        QVERIFY2(system->isValid(), qPrintable(system->errorString()));
    }
    const QString folder = root ? system->path() : f.path(u"bin"_s);
    QVERIFY(QDir().mkpath(folder));
    const QString program = copyProgram(folder);
    if (!root)
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    const auto restore = qScopeGuard([&] {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    arguments.replaceInStrings(u"@LIST"_s, f.write(u"week.lst"_s, CleanList));
    arguments.replaceInStrings(u"@MAC"_s, f.write(u"week.mac"_s, Macros));

    // A user who never started the window: no settings folder yet.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString config = f.path(u"config"_s);
    env.insert(u"XDG_CONFIG_HOME"_s, config);
    env.insert(u"HOME"_s, f.path(u"home"_s));
    const Result r = f.runProgram(program, arguments, env);
    QCOMPARE(r.status, status);
    if (status == 2)
        QVERIFY2(QString::fromUtf8(r.err).contains(u"/ravivar/RAVIVAR."_s), r.err.constData());
    QVERIFY(!QFileInfo::exists(config));
    QVERIFY(!QFileInfo::exists(f.path(u"home"_s)));
    QCOMPARE(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
        QStringList { u"ravivar"_s });
}

void TestCommandLine::helpFitsEightyColumns()
{
    Folder f;
    const Result r = f.run({ u"--help"_s });
    QCOMPARE(r.status, 0);
    const QStringList lines = QString::fromUtf8(r.out).split(u'\n');
    QVERIFY(lines.size() > 10);
    for (const QString &line : lines)
        QVERIFY2(displayWidth(line) <= 80, qPrintable(line));
    for (const QString &option : { u"--service"_s, u"--status"_s })
        QVERIFY(QString::fromUtf8(r.out).contains(option));
}

// The timer without a window on a private session bus: it runs an entry at its second, --status
// tells of it, a window started meanwhile says the service runs, and SIGTERM ends it cleanly.
void TestCommandLine::serviceRunsWithoutWindow()
{
    PrivateBus bus;
    QVERIFY2(bus.start(true), qPrintable(bus.errorString()));
    NotificationService notices;
    QVERIFY(notices.registerOn(bus.connect(u"service-notices"_s)));
    Folder f;
    UnitSim unit;
    QVERIFY2(unit.start(f.path(u"com1"_s)), qPrintable(unit.errorString()));
    const QDateTime due = QDateTime::currentDateTime().addSecs(6);
    const QString reserv = f.write(
        u"RAVIVAR.LST"_s, { due.toString(u"yyyy/MM/dd HH:mm:ss"_s) + u" REC ;service"_s });
    f.write(u"RAVIVAR.MAC"_s, Macros);
    f.write(u"RAVIVAR.INI"_s, programSettings(reserv, f.path(u"RAVIVAR.MAC"_s), unit.linkPath()));

    QProcess service;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &name : { u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s })
        env.remove(name);
    service.setProcessEnvironment(env);
    service.setWorkingDirectory(f.dir.path());
    service.start(f.program, { u"--service"_s });
    QVERIFY(service.waitForStarted(Patience));

    // The entry's send command reaches the unit.
    QTRY_VERIFY_WITH_TIMEOUT(unit.texts().contains("/t2,5\r"), Patience);
    const QString journal = f.path(u"RAVIVAR.LOG"_s);
    QTRY_VERIFY_WITH_TIMEOUT(readBytes(journal).contains("\t実行\t[ ]\t"), Patience);
    for (const QString &line : QString::fromUtf8(readBytes(journal)).split(u"\r\n"_s)) {
        const QStringList fields = line.split(u'\t');
        if (fields.value(1) != u"実行"_s)
            continue;
        const qint64 lateMs = fields.value(3).chopped(2).toLongLong();
        QVERIFY2(lateMs > -1000 && lateMs < 1000, qPrintable(line));
    }

    const Result status = f.run({ u"--status"_s });
    QCOMPARE(status.status, 0);
    const QString told = QString::fromUtf8(status.out);
    QVERIFY2(told.contains(u"動作: サービスとして動いています"_s), qPrintable(told));
    QVERIFY2(told.contains(u"接続: <接続中>"_s), qPrintable(told));
    QVERIFY2(told.contains(u"[ ] "_s + due.toString(u"yyyy/MM/dd"_s)), qPrintable(told));
    QVERIFY2(told.contains(u";service"_s), qPrintable(told));

    // A window started with the same settings says the service runs (on stderr, and in a box
    // that waits for its OK), and opens no window.
    QProcess window;
    QProcessEnvironment windowEnv = env;
    windowEnv.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    windowEnv.insert(u"RAVIVAR_TRACE_STARTUP"_s, u"1"_s);
    window.setProcessEnvironment(windowEnv);
    window.setWorkingDirectory(f.dir.path());
    QByteArray windowSaid;
    connect(&window, &QProcess::readyReadStandardError, &window,
        [&] { windowSaid += window.readAllStandardError(); });
    window.start(f.program, {});
    QTRY_VERIFY2_WITH_TIMEOUT(
        QString::fromUtf8(windowSaid).contains(u"サービスとして動いています"_s),
        windowSaid.constData(), Patience);
    QVERIFY(!windowSaid.contains("window shown"));
    window.kill();
    QVERIFY(window.waitForFinished(Patience));

    ::kill(pid_t(service.processId()), SIGTERM);
    QVERIFY(service.waitForFinished(Patience));
    QCOMPARE(service.exitStatus(), QProcess::NormalExit);
    QCOMPARE(service.exitCode(), 0);
    QVERIFY(QString::fromUtf8(readBytes(journal)).trimmed().endsWith(u"\t終了"_s));
    // Not running any more.
    QVERIFY(QString::fromUtf8(f.run({ u"--status"_s }).out).contains(u"動作: 動いていません"_s));
}

QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
