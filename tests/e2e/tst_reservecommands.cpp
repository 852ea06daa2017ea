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
#include <QSignalSpy>
#include <QTest>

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
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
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

// The program running with its window, telling on stderr when it has read its files again.
struct Running
{
    QProcess process;
    QByteArray err;

    void start(const Folder &folder)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"RAVIVAR_TRACE_STARTUP"_s, u"1"_s);
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(folder.dir.path());
        QObject::connect(&process, &QProcess::readyReadStandardError, &process,
            [this] { err += process.readAllStandardError(); });
        process.start(folder.program, {});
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
    void jisFormsIntoCp932List_data();
    void jisFormsIntoCp932List();
    void addToRunningProgram();
    void importToRunningProgram();
    void calendarReadBack();
    void whichArgumentsOpenTheWindow_data();
    void whichArgumentsOpenTheWindow();
    void deskAnswersRequests();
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
    HandOverDesk desk;
    QSignalSpy imports(&desk, &HandOverDesk::importRequested);
    const auto field = [](const QString &t) { return t.toUtf8().toBase64(); };
    QCOMPARE(desk.answer("append\t" + field(list) + '\t' + field(u"月 8:00 REC ;朝"_s) + '\n'),
        QByteArray("ok\n"));
    QCOMPARE(readBytes(list),
        "\x93\xfa 7:00 REC\r\n" + encodeText(u"月 8:00 REC ;朝"_s, TextEncoding::Cp932) + "\r\n");
    // A file that cannot be written: the reason goes back.
    const QByteArray failed = desk.answer("append\t" + field(dir.path()) + '\t' + field(u"x"_s));
    QCOMPARE(failed, "fail\t" + field(u"通常のファイルではありません"_s) + '\n');
    // An import is answered at once; the window is asked after the answer.
    QCOMPARE(desk.answer("import\t" + field(u"/tmp/番組.tvpi"_s) + '\n'), QByteArray("ok\n"));
    QCOMPARE(imports.size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(imports.size(), 1, Patience);
    QCOMPARE(imports.first().first().toString(), u"/tmp/番組.tvpi"_s);
    QCOMPARE(desk.answer("what\n"), QByteArray());
}

QTEST_GUILESS_MAIN(TestReserveCommands)
#include "tst_reservecommands.moc"
