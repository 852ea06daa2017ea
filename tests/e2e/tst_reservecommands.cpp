// Adding reservations from the command line, as a user or a browser's "open with" runs the
// built program: --add and --import --yes without a display, with and without the program
// running beside them, and the upcoming list exported as an iCalendar file read back by a parser.

#include "app/commandline.h"
#include "app/handover.h"
#include "app/singleinstance.h"
#include "core/textfile.h"
#include "support/testsupport.h"
#include "unitsim.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <array>

using namespace ravivar;

using namespace Qt::StringLiterals;

namespace {

constexpr int Patience = 60000; // ms; the machine is shared and slow at times
constexpr int Ahead = 10; // seconds: the added entry is due long after the reload
constexpr int SettleMs = 2500; // longer than a reload that was due takes to come

const QStringList Macros = { u"TVON D1/12"_s, u"CH1 D1/1"_s, u"REC D2/5"_s, u"STOP D2/6"_s };

struct Result
{
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// A folder with a copy of the program, its settings, a CP932 list and the macros; the unit is
// simulated when the program is to run.
struct Folder
{
    QTemporaryDir dir;
    UnitSim sim;
    QString program;
    QByteArray listBefore;

    explicit Folder(const QStringList &extraSettings = {}, bool withUnit = false)
    {
        program = copyProgram(dir.path());
        if (withUnit)
            sim.start(dir.filePath(u"com1"_s));
        listBefore = encodeText(u";予約\r\n日 7:00 TVON ;毎週\r\n"_s, TextEncoding::Cp932);
        writeBytes(reserv(), listBefore);
        writeBytes(dir.filePath(u"RAVIVAR.MAC"_s), crlfBytes(Macros));
        const QString unit = withUnit ? sim.linkPath() : dir.filePath(u"nounit"_s);
        writeBytes(iniPath(),
            crlfBytes(
                programSettings(reserv(), dir.filePath(u"RAVIVAR.MAC"_s), unit) + extraSettings));
    }
    QString reserv() const { return dir.filePath(u"RAVIVAR.LST"_s); }
    // Starts the program without waiting for it (no display of any kind).
    void startWithoutDisplay(QProcess &process, const QStringList &arguments) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString &name : { u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s })
            env.remove(name);
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(dir.path());
        process.start(program, arguments);
    }
    QString iniPath() const { return dir.filePath(u"RAVIVAR.INI"_s); }
    // What the list holds after the lines were appended as CP932 with CRLF.
    QByteArray listWith(const QStringList &lines) const
    {
        QByteArray bytes = listBefore;
        for (const QString &line : lines)
            bytes += encodeText(line, TextEncoding::Cp932) + "\r\n";
        return bytes;
    }

    // Runs the program without a display of any kind, and waits for it to end.
    Result run(const QStringList &arguments) const
    {
        QProcess process;
        startWithoutDisplay(process, arguments);
        Result r;
        if (!process.waitForFinished(Patience) || process.exitStatus() != QProcess::NormalExit)
            return r;
        r.status = process.exitCode();
        r.out = process.readAllStandardOutput();
        r.err = process.readAllStandardError();
        return r;
    }
};

// The program running with its window, telling on stderr when it has read its files again.
struct Running
{
    QProcess process;
    QByteArray err;

    void start(const Folder &folder, const QStringList &arguments = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"RAVIVAR_TRACE_STARTUP"_s, u"1"_s);
        // The service runs without a display, as on a machine without a desktop.
        if (arguments.contains(u"--service"_s)) {
            for (const QString &name : { u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s })
                env.remove(name);
        }
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(folder.dir.path());
        QObject::connect(&process, &QProcess::readyReadStandardError, &process,
            [this] { err += process.readAllStandardError(); });
        process.start(folder.program, arguments);
    }
    int reloads() const { return int(err.count("files reloaded")); }
    ~Running()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(10000))
                process.kill();
            process.waitForFinished(5000);
        }
    }
};

QString text(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes);
}

} // namespace

class TestReserveCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { isolateUserFolders(); }
    void addWithoutProgram_data();
    void addWithoutProgram();
    void importWithoutDialog_data();
    void importWithoutDialog();
    void importingTwiceAddsNothing();
    void jisFormsIntoCp932List_data();
    void jisFormsIntoCp932List();
    void addToRunningProgram();
    void importToRunningProgram();
    void concurrentAddsKeepEveryLine_data();
    void concurrentAddsKeepEveryLine();
    void unansweredHandOverWritesNothing();
    void importWithoutDisplay();
    void calendarReadBack();
    void calendarUidsUniqueAndStable();
    void whichArgumentsOpenTheWindow_data();
    void whichArgumentsOpenTheWindow();
    void deskAnswersRequests();
    void importWhileServiceRuns();
};

void TestReserveCommands::addWithoutProgram_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("listIsFolder");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("told");
    QTest::newRow("a clean line") << u"2030/01/09 21:00 CH1,REC ;春の海"_s << false << 0
                                  << QString();
    QTest::newRow("a weekday line") << u"  月 6:30 TVON  "_s << false << 0 << QString();
    QTest::newRow("a macro that is not there")
        << u"2030/01/09 21:00 CH9,REC ;春"_s << false << 1
        << u"ravivar: 予約の行にエラーがあります: 2030/01/09 21:00 CH9,REC => ;春 [CH9]\n"_s;
    QTest::newRow("a date that is not there")
        << u"2030/02/30 7:00 TVON"_s << false << 1
        << u"ravivar: 予約の行にエラーがあります: 2030/02/30 7:00 TVON => "_s;
    QTest::newRow("a comment") << u";2030/01/09 7:00 TVON"_s << false << 1
                               << u"ravivar: 予約の行が空か、コメントです: "_s;
    QTest::newRow("nothing") << QString() << false << 1 << u"予約の行が空か、コメントです"_s;
    QTest::newRow("two lines") << u"月 6:30 TVON\n火 6:30 TVON"_s << false << 1
                               << u"ravivar: 予約は 1 行で指定します\n"_s;
    QTest::newRow("a list that cannot be written")
        << u"月 6:30 TVON"_s << true << 2 << u"に書き込めません: 通常のファイルではありません"_s;
}

void TestReserveCommands::addWithoutProgram()
{
    QFETCH(QString, line);
    QFETCH(bool, listIsFolder);
    QFETCH(int, status);
    QFETCH(QString, told);
    Folder f;
    if (listIsFolder) {
        QFile::remove(f.reserv());
        QVERIFY(QDir().mkdir(f.reserv()));
    }
    const Result r = f.run({ u"--add"_s, line });
    QCOMPARE(r.status, status);
    if (status == 0) {
        QCOMPARE(text(r.out), line.trimmed() + u'\n');
        QCOMPARE(r.err, QByteArray());
        QCOMPARE(readBytes(f.reserv()), f.listWith({ line.trimmed() }));
    } else {
        QVERIFY2(text(r.err).contains(told), r.err.constData());
        QCOMPARE(r.out, QByteArray());
        if (!listIsFolder)
            QCOMPARE(readBytes(f.reserv()), f.listBefore);
    }
}

void TestReserveCommands::importWithoutDialog_data()
{
    QTest::addColumn<QString>("file"); // a fixture, or a file made here
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("told");
    QTest::addColumn<QStringList>("added");
    const QStringList nhk = { u"[STATIONS]"_s, u"ＮＨＫ総合=CH1"_s };
    const QString drama = u"ドラマ「春の海」第１回"_s;
    QTest::newRow("version 1, station known")
        << u"iepg/v1-crlf.tvpi"_s << nhk << 0 << QString()
        << QStringList { u"2030/01/09 20:59 CH1,REC ;"_s + drama,
               u"2030/01/09 21:55 STOP ;"_s + drama };
    QTest::newRow("margins and no stop line")
        << u"iepg/v1-crlf.tvpi"_s
        << nhk + QStringList { u"[IEPG]"_s, u"STARTMARGIN=3"_s, u"STOPLINE=0"_s } << 0 << QString()
        << QStringList { u"2030/01/09 20:57 CH1,REC ;"_s + drama };
    QTest::newRow("version 2, known by its code")
        << u"iepg/v2-lf.tvpi"_s << QStringList { u"[STATIONS]"_s, u"DFS00400=CH1"_s } << 0
        << QString()
        << QStringList { u"2030/01/10 06:59 CH1,REC ;おはよう日本"_s,
               u"2030/01/10 07:31 STOP ;おはよう日本"_s };
    QTest::newRow("station not known")
        << u"iepg/v1-crlf.tvpi"_s << QStringList() << 1
        << u"ravivar: 放送局「ＮＨＫ総合」のマクロが設定ファイルの [STATIONS] にありません"_s
        << QStringList();
    QTest::newRow("one station of two not known")
        << u"iepg/multi.tvpi"_s << nhk << 1 << u"放送局「ＢＳ１」のマクロが"_s << QStringList();
    QTest::newRow("both stations known")
        << u"iepg/multi.tvpi"_s << nhk + QStringList { u"ＢＳ１=CH1"_s } << 0 << QString()
        << QStringList { u"2030/01/11 18:59 CH1,REC ;ニュース７"_s,
               u"2030/01/11 19:31 STOP ;ニュース７"_s,
               u"2030/01/11 19:59 CH1,REC ;世界のドキュメンタリー"_s,
               u"2030/01/11 21:51 STOP ;世界のドキュメンタリー"_s };
    QTest::newRow("a stop macro that is not there")
        << u"iepg/v1-crlf.tvpi"_s << nhk + QStringList { u"[IEPG]"_s, u"STOP=HALT"_s } << 1
        << u"追加する行にエラーがあります: 2030/01/09 21:55 HALT => "_s << QStringList();
    QTest::newRow("not iEPG") << u"made:<html></html>"_s << nhk << 1
                              << u"iEPG のファイルではありません"_s << QStringList();
    QTest::newRow("unknown version")
        << u"made:Content-type: application/x-tv-program-info\r\nversion: 9\r\n"_s << nhk << 1
        << u"iEPG の版「9」には対応していません"_s << QStringList();
    QTest::newRow("a file that is not there")
        << u"none.tvpi"_s << nhk << 2 << u"none.tvpi がありません"_s << QStringList();
}

void TestReserveCommands::importWithoutDialog()
{
    QFETCH(QString, file);
    QFETCH(QStringList, settings);
    QFETCH(int, status);
    QFETCH(QString, told);
    QFETCH(QStringList, added);
    Folder f(settings);
    QString path = f.dir.filePath(file);
    if (file.startsWith(u"made:"_s)) {
        path = f.dir.filePath(u"made.tvpi"_s);
        writeBytes(path, file.mid(5).toUtf8());
    } else if (file.startsWith(u"iepg/"_s)) {
        path = fixturePath(file);
    }
    const Result r = f.run({ u"--import"_s, path, u"--yes"_s });
    QCOMPARE(r.status, status);
    QVERIFY2(told.isEmpty() ? r.err.isEmpty() : text(r.err).contains(told), r.err.constData());
    QCOMPARE(readBytes(f.reserv()), f.listWith(added));
    if (status == 0)
        QCOMPARE(text(r.out), added.join(u'\n') + u'\n');
}

void TestReserveCommands::importingTwiceAddsNothing()
{
    Folder f({ u"[STATIONS]"_s, u"ＮＨＫ総合=CH1"_s });
    const QString drama = u"ドラマ「春の海」第１回"_s;
    const QStringList added
        = { u"2030/01/09 20:59 CH1,REC ;"_s + drama, u"2030/01/09 21:55 STOP ;"_s + drama };
    const QString path = fixturePath(u"iepg/v1-crlf.tvpi"_s);
    QCOMPARE(f.run({ u"--import"_s, path, u"--yes"_s }).status, 0);
    QCOMPARE(readBytes(f.reserv()), f.listWith(added));
    // The same programme again: nothing added, and it says so.
    const Result again = f.run({ u"--import"_s, path, u"--yes"_s });
    QCOMPARE(again.status, 0);
    QCOMPARE(text(again.out), QString());
    for (const QString &line : added)
        QVERIFY2(text(again.err).contains(u"すでに予約にあります（加えません）: "_s + line),
            again.err.constData());
    QCOMPARE(readBytes(f.reserv()), f.listWith(added));
}

void TestReserveCommands::jisFormsIntoCp932List_data()
{
    QTest::addColumn<QStringList>("arguments"); // "made" stands for an iEPG file made here
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("told");
    QTest::addColumn<QStringList>("added");
    QTest::newRow("--add, wave dash and minus")
        << QStringList { u"--add"_s, u"月 6:30 TVON ;朝〜昼 −1"_s } << 0
        << u"ravivar: CP932 のファイルなので文字を置き換えて書きました: 「〜」→「～」、「−」→「－」\n"_s
        << QStringList { u"月 6:30 TVON ;朝～昼 －1"_s };
    QTest::newRow("--add, the rest of the JIS forms")
        << QStringList { u"--add"_s, u"火 6:30 TVON ;‖—¢£¬"_s } << 0 << u"「‖」→「∥」"_s
        << QStringList { u"火 6:30 TVON ;∥―￠￡￢"_s };
    QTest::newRow("--add, a character CP932 has not")
        << QStringList { u"--add"_s, u"月 6:30 TVON ;朝😀"_s } << 2
        << u"「😀」はこのファイルの文字コード (CP932) で書けない文字です"_s << QStringList();
    QTest::newRow("--import --yes, wave dash in the title")
        << QStringList { u"--import"_s, u"made"_s, u"--yes"_s } << 0 << u"「〜」→「～」"_s
        << QStringList { u"2030/01/09 20:59 CH1,REC ;春～夏"_s,
               u"2030/01/09 21:55 STOP ;春～夏"_s };
}

void TestReserveCommands::jisFormsIntoCp932List()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, told);
    QFETCH(QStringList, added);
    Folder f({ u"[STATIONS]"_s, u"ＮＨＫ総合=CH1"_s });
    const int made = int(arguments.indexOf(u"made"_s));
    if (made >= 0) {
        arguments[made] = f.dir.filePath(u"made.tvpi"_s);
        QVERIFY(writeBytes(arguments.at(made),
            u"Content-type: application/x-tv-program-info\r\nversion: 1\r\n"
            "station: ＮＨＫ総合\r\nyear: 2030\r\nmonth: 01\r\ndate: 09\r\n"
            "start: 21:00\r\nend: 21:54\r\nprogram-title: 春〜夏\r\n\r\n"_s.toUtf8()));
    }
    const Result r = f.run(arguments);
    QCOMPARE(r.status, status);
    QVERIFY2(text(r.err).contains(told), r.err.constData());
    // The list stays CP932 and takes the Windows forms; nothing goes in when one is refused.
    QCOMPARE(readBytes(f.reserv()), f.listWith(added));
    QCOMPARE(text(r.out), added.isEmpty() ? QString() : added.join(u'\n') + u'\n');
}

void TestReserveCommands::addToRunningProgram()
{
    Folder f({}, true);
    QVERIFY2(f.sim.isPresent(), qPrintable(f.sim.errorString()));
    Running program;
    program.start(f);
    QTRY_VERIFY_WITH_TIMEOUT(program.err.contains("window shown"), Patience);
    QTRY_VERIFY_WITH_TIMEOUT(f.sim.checksAnswered() >= 1, Patience); // the start's link check
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(SingleInstance::socketPath(f.iniPath())), Patience);
    f.sim.clearReceived();

    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime due = now.addSecs(Ahead).addMSecs(-now.time().msec());
    const QString line = due.toString(u"yyyy/MM/dd HH:mm:ss"_s) + u" TVON ;追加"_s;
    const Result r = f.run({ u"--add"_s, line });
    QCOMPARE(r.status, 0);
    QCOMPARE(text(r.out), line + u'\n');
    QCOMPARE(readBytes(f.reserv()), f.listWith({ line }));
    QTRY_COMPARE_WITH_TIMEOUT(program.reloads(), 1, Patience);

    // The entry runs at its second: its code reaches the unit, not before the second.
    QTRY_VERIFY_WITH_TIMEOUT(f.sim.texts().contains(QByteArray("/t1,12\r")), Patience);
    const QList<UnitSim::Received> got = f.sim.received();
    QVERIFY(!got.isEmpty());
    QVERIFY2(got.first().at >= due, qPrintable(got.first().at.toString(Qt::ISODateWithMs)));
    QVERIFY2(
        got.first().at < due.addSecs(2), qPrintable(got.first().at.toString(Qt::ISODateWithMs)));
    QTest::qWait(SettleMs);
    QCOMPARE(program.reloads(), 1);

    // A line in error is refused by the command line before anything reaches the program.
    QCOMPARE(f.run({ u"--add"_s, u"月 6:00 NOPE"_s }).status, 1);
    QTest::qWait(SettleMs);
    QCOMPARE(program.reloads(), 1);
    QCOMPARE(readBytes(f.reserv()), f.listWith({ line }));
}

void TestReserveCommands::importToRunningProgram()
{
    Folder f({ u"[STATIONS]"_s, u"ＮＨＫ総合=CH1"_s, u"ＢＳ１=CH1"_s }, true);
    QVERIFY2(f.sim.isPresent(), qPrintable(f.sim.errorString()));
    Running program;
    program.start(f);
    QTRY_VERIFY_WITH_TIMEOUT(program.err.contains("window shown"), Patience);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(SingleInstance::socketPath(f.iniPath())), Patience);

    const Result r = f.run({ u"--import"_s, fixturePath(u"iepg/multi.tvpi"_s), u"--yes"_s });
    QCOMPARE(r.status, 0);
    const QStringList added = text(r.out).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(added.size(), 4);
    QCOMPARE(readBytes(f.reserv()), f.listWith(added));
    // Four lines, one reload.
    QTRY_COMPARE_WITH_TIMEOUT(program.reloads(), 1, Patience);
    QTest::qWait(SettleMs);
    QCOMPARE(program.reloads(), 1);
}

void TestReserveCommands::concurrentAddsKeepEveryLine_data()
{
    QTest::addColumn<QStringList>("program"); // the running program's arguments
    QTest::newRow("the window runs") << QStringList();
    QTest::newRow("the service runs") << QStringList { u"--service"_s };
}

// Eight --add at once while a program runs: each hands its line over, the program writes it
// once and answers, and the client prints it.
void TestReserveCommands::concurrentAddsKeepEveryLine()
{
    QFETCH(QStringList, program);
    Folder f({}, true);
    QVERIFY2(f.sim.isPresent(), qPrintable(f.sim.errorString()));
    Running running;
    running.start(f, program);
    QTRY_VERIFY_WITH_TIMEOUT(f.sim.checksAnswered() >= 1, Patience); // the start's link check
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(SingleInstance::socketPath(f.iniPath())), Patience);

    constexpr int Clients = 8;
    std::array<QProcess, Clients> clients;
    QStringList lines;
    for (int i = 0; i < Clients; ++i) {
        lines += u"2031/01/%1 21:00 TVON ;同時%2"_s.arg(i + 10).arg(i);
        f.startWithoutDisplay(clients[i], { u"--add"_s, lines.last() });
    }
    for (int i = 0; i < Clients; ++i) {
        QVERIFY(clients[i].waitForFinished(Patience));
        QVERIFY2(clients[i].exitCode() == 0, clients[i].readAllStandardError().constData());
        QCOMPARE(text(clients[i].readAllStandardOutput()), lines[i] + u'\n');
    }
    // Each line exactly once, after the lines that were there.
    const QByteArray list = readBytes(f.reserv());
    QVERIFY(list.startsWith(f.listBefore));
    QCOMPARE(list.count("\r\n"), f.listBefore.count("\r\n") + Clients);
    for (const QString &line : lines) {
        QVERIFY2(list.count(encodeText(line, TextEncoding::Cp932) + "\r\n") == 1,
            qPrintable(line + u" in\n"_s + decodeText(list, TextEncoding::Cp932)));
    }
    QVERIFY(running.process.state() == QProcess::Running);
}

// A program that holds the lock but never answers: the client says so and exits non-zero, and
// never appends the line itself (the program may still write it when it comes to).
void TestReserveCommands::unansweredHandOverWritesNothing()
{
    Folder f;
    SingleInstance silent(f.iniPath()); // no handler: takes requests and never answers
    QCOMPARE(silent.start(), SingleInstance::Outcome::First);
    const Result r = f.run({ u"--add"_s, u"2031/01/09 21:00 TVON ;返事なし"_s });
    QCOMPARE(r.status, 2);
    QVERIFY2(text(r.err).contains(u"応答がありません"_s), r.err.constData());
    QVERIFY(r.out.isEmpty());
    QCOMPARE(readBytes(f.reserv()), f.listBefore);
}

// The confirmation window needs a display: without one it is said, in Japanese, and the exit
// status tells of it; the list is untouched.
void TestReserveCommands::importWithoutDisplay()
{
    Folder f({ u"[STATIONS]"_s, u"ＮＨＫ総合=CH1"_s });
    for (const QStringList &arguments :
        { QStringList { u"--import"_s, fixturePath(u"iepg/v1-crlf.tvpi"_s) },
            QStringList { fixturePath(u"iepg/v1-crlf.tvpi"_s) } }) {
        const Result r = f.run(arguments);
        QCOMPARE(r.status, 2);
        QVERIFY2(text(r.err).contains(u"画面がありません"_s), r.err.constData());
        QVERIFY2(!r.err.contains("reinstall"), r.err.constData());
        QCOMPARE(readBytes(f.reserv()), f.listBefore);
    }
}

void TestReserveCommands::calendarReadBack()
{
    // Debian's own Python, which python3-icalendar (scripts/setup.sh) goes with.
    const QString python = u"/usr/bin/python3"_s;
    QProcess probe;
    probe.start(python, { u"-c"_s, u"import icalendar"_s });
    QVERIFY2(probe.waitForFinished(Patience) && probe.exitCode() == 0,
        "python3-icalendar is needed (scripts/setup.sh installs it)");

    Folder f;
    const QDate tomorrow = QDate::currentDate().addDays(1);
    const QString longTitle
        = u"とても長い番組名、カンマ, とセミコロン; とバックスラッシュ\\ を含み、"
          u"七十五バイトで折り返される行になるほど長い題名"_s;
    writeBytes(f.reserv(),
        crlfBytes({ tomorrow.toString(u"yyyy/MM/dd"_s) + u" 7:30 CH1,REC ;"_s + longTitle,
            tomorrow.addDays(1).toString(u"yyyy/MM/dd"_s) + u" 21:05:30 TVON"_s }));
    const Result r = f.run({ u"--upcoming"_s, u"--ics"_s, u"3"_s });
    QCOMPARE(r.status, 0);
    // Every line ends with CRLF and has at most 75 bytes.
    for (const QByteArray &line : r.out.split('\n')) {
        if (line.isEmpty())
            continue;
        QVERIFY2(line.endsWith('\r'), line.constData());
        QVERIFY2(line.size() - 1 <= 75, line.constData());
    }
    const QString ics = f.dir.filePath(u"upcoming.ics"_s);
    QVERIFY(writeBytes(ics, r.out));
    QProcess parser;
    parser.start(python,
        { u"-c"_s,
            u"import sys, icalendar\n"
            "cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())\n"
            "for e in cal.walk('VEVENT'):\n"
            "    print(e.decoded('DTSTART').isoformat(), e.decoded('DURATION'), str(e['SUMMARY']),"
            " str(e['DESCRIPTION']), sep='|')\n"_s,
            ics });
    QVERIFY(parser.waitForFinished(Patience));
    QVERIFY2(parser.exitCode() == 0, parser.readAllStandardError().constData());
    const QStringList events
        = text(parser.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // Local times, floating: the time of day as written in the list.
    QCOMPARE(events,
        QStringList({ tomorrow.toString(Qt::ISODate) + u"T07:30:00|0:01:00|"_s + longTitle
                + u"|コマンド: CH1,REC"_s,
            tomorrow.addDays(1).toString(Qt::ISODate)
                + u"T21:05:30|0:01:00|TVON|コマンド: TVON"_s }));
}

// Identical lines are distinct events to a calendar: each its own UID, the same at every export.
void TestReserveCommands::calendarUidsUniqueAndStable()
{
    Folder f;
    const QString day = QDate::currentDate().addDays(1).toString(u"yyyy/MM/dd"_s);
    writeBytes(f.reserv(),
        crlfBytes({ day + u" 7:30 REC ;朝"_s, day + u" 7:30 REC ;朝"_s, day + u" 7:30 REC ;朝"_s,
            day + u" 8:00 REC ;朝"_s }));
    const auto uids = [&f] {
        const Result r = f.run({ u"--upcoming"_s, u"--ics"_s, u"3"_s });
        QStringList out;
        for (const QString &line : text(r.out).split(u"\r\n"_s)) {
            if (line.startsWith(u"UID:"_s))
                out += line;
        }
        return out;
    };
    const QStringList first = uids();
    QCOMPARE(first.size(), 4);
    QCOMPARE(QSet<QString>(first.begin(), first.end()).size(), 4);
    QCOMPARE(uids(), first);
}

void TestReserveCommands::whichArgumentsOpenTheWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("window");
    QTest::addColumn<QString>("confirmed"); // the file the window confirms
    const QString fixture = fixturePath(u"iepg/v1-crlf.tvpi"_s);
    QTest::newRow("nothing") << QStringList() << true << QString();
    QTest::newRow("--import") << QStringList { u"--import"_s, fixture } << true << fixture;
    // As a browser's "open with" passes it (the desktop file's %f).
    QTest::newRow("a file alone") << QStringList { fixture } << true << fixture;
    QTest::newRow("a .tvpi not there") << QStringList { u"gone.tvpi"_s } << true << u"gone.tvpi"_s;
    QTest::newRow("--import --yes")
        << QStringList { u"--import"_s, fixture, u"--yes"_s } << false << fixture;
    QTest::newRow("--add") << QStringList { u"--add"_s, u"月 7:00 REC"_s } << false << QString();
    QTest::newRow("--upcoming --ics")
        << QStringList { u"--upcoming"_s, u"--ics"_s } << false << QString();
    QTest::newRow("a stray word") << QStringList { u"list.lst"_s } << false << QString();
}

void TestReserveCommands::whichArgumentsOpenTheWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, window);
    QFETCH(QString, confirmed);
    QList<QByteArray> bytes { "ravivar" };
    for (const QString &a : arguments)
        bytes.append(a.toLocal8Bit());
    QList<const char *> argv;
    for (const QByteArray &b : bytes)
        argv.append(b.constData());
    QCOMPARE(!ravivar::wantsNoWindow(int(argv.size()), argv.constData()), window);
    if (window)
        QCOMPARE(ravivar::importFileArgument(QStringList { u"ravivar"_s } + arguments), confirmed);
}

void TestReserveCommands::deskAnswersRequests()
{
    QTemporaryDir dir;
    const QString list = dir.filePath(u"RAVIVAR.LST"_s);
    QVERIFY(writeBytes(list, "\x93\xfa 7:00 REC\r\n")); // CP932
    HandOverDesk desk([&list] { return list; }, true);
    QSignalSpy imports(&desk, &HandOverDesk::importRequested);
    const auto field = [](const QString &t) { return t.toUtf8().toBase64(); };

    // Written once and answered with the request's id, however often the request comes.
    const QByteArray append
        = "append\tid1\t" + field(list) + '\t' + field(u"月 8:00 REC ;朝"_s) + '\n';
    QCOMPARE(desk.answer(append), QByteArray("ok\tid1\n"));
    QCOMPARE(desk.answer(append), QByteArray("ok\tid1\n"));
    const QByteArray once
        = "\x93\xfa 7:00 REC\r\n" + encodeText(u"月 8:00 REC ;朝"_s, TextEncoding::Cp932) + "\r\n";
    QCOMPARE(readBytes(list), once);

    // Another file than its own list: refused with the reason, and not made.
    const QString other = dir.filePath(u"other.lst"_s);
    const QByteArray refused = desk.answer("append\tid2\t" + field(other) + '\t' + field(u"x"_s));
    QVERIFY2(refused.startsWith("fail\tid2\t"), refused.constData());
    const QString reason = QString::fromUtf8(QByteArray::fromBase64(refused.split('\t').value(2)));
    QVERIFY2(reason.contains(list) && reason.contains(other), qPrintable(reason));
    QVERIFY(!QFile::exists(other));
    QCOMPARE(readBytes(list), once);

    // Its own list cannot be written: the reason goes back.
    HandOverDesk folderDesk([&dir] { return dir.path(); }, true);
    QCOMPARE(folderDesk.answer("append\tid3\t" + field(dir.path()) + '\t' + field(u"x"_s)),
        "fail\tid3\t" + field(u"通常のファイルではありません"_s) + '\n');

    // An import is answered at once; the window is asked after the answer.
    QCOMPARE(
        desk.answer("import\tid4\t" + field(u"/tmp/番組.tvpi"_s) + '\n'), QByteArray("ok\tid4\n"));
    QCOMPARE(imports.size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(imports.size(), 1, Patience);
    QCOMPARE(imports.first().first().toString(), u"/tmp/番組.tvpi"_s);
    // Without a window (the service) the start that opened the file confirms it itself.
    HandOverDesk service([&list] { return list; }, false);
    QSignalSpy serviceImports(&service, &HandOverDesk::importRequested);
    QCOMPARE(service.answer("import\tid5\t" + field(u"/tmp/番組.tvpi"_s) + '\n'),
        QByteArray("nowindow\tid5\n"));
    QTest::qWait(100);
    QCOMPARE(serviceImports.size(), 0);
    QCOMPARE(desk.answer("what\n"), QByteArray());
    QCOMPARE(desk.answer("append\tid6\n"), QByteArray());
}

// An iEPG file opened (as a browser's "open with" does) while only the service runs: the start
// that opened it shows the confirmation itself; the service goes on.
void TestReserveCommands::importWhileServiceRuns()
{
    Folder f({ u"[STATIONS]"_s, u"ＮＨＫ総合=CH1"_s, u"ＢＳ１=CH1"_s }, true);
    QVERIFY2(f.sim.isPresent(), qPrintable(f.sim.errorString()));
    Running service;
    service.start(f, { u"--service"_s });
    QTRY_VERIFY_WITH_TIMEOUT(f.sim.checksAnswered() >= 1, Patience);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(SingleInstance::socketPath(f.iniPath())), Patience);

    Running opened;
    opened.start(f, { fixturePath(u"iepg/multi.tvpi"_s) });
    QTRY_VERIFY_WITH_TIMEOUT(opened.err.contains("import confirmation shown")
            || opened.process.state() == QProcess::NotRunning,
        Patience);
    QVERIFY2(opened.err.contains("import confirmation shown"), opened.err.constData());
    QVERIFY(!opened.err.contains("window shown"));
    QCOMPARE(service.process.state(), QProcess::Running);
    QCOMPARE(readBytes(f.reserv()), f.listBefore);
}

QTEST_GUILESS_MAIN(TestReserveCommands)
#include "tst_reservecommands.moc"
