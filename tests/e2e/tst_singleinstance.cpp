// One program per settings file: the built program started twice, from the same folder and from
// another, against the simulated unit; and the first program's real window brought forward.

#include "app/singleinstance.h"
#include "core/context.h"
#include "schedule/scheduler.h"
#include "support/executionsupport.h"
#include "support/testsupport.h"
#include "unitsim.h"
#include "window/bringtofront.h"
#include "window/mainwindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <csignal>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ravivar;

using namespace Qt::StringLiterals;

namespace {

constexpr int Patience = 60000; // ms; the machine is shared and slow at times

// A folder with a copy of the program, its settings and files, and its own simulated unit.
struct Folder
{
    QTemporaryDir dir;
    UnitSim sim;
    QString program;
    bool ready = false;

    explicit Folder(bool pause = false)
    {
        if (!sim.start(dir.filePath(u"com1"_s)))
            return;
        program = copyProgram(dir.path());
        const QString reserv = dir.filePath(u"RAVIVAR.LST"_s);
        const QString macros = dir.filePath(u"RAVIVAR.MAC"_s);
        writeBytes(reserv, crlfBytes({ u"2031/03/10 23:00:00 TVON"_s }));
        writeBytes(macros, crlfBytes({ u"TVON D1/12"_s }));
        writeBytes(iniPath(), crlfBytes(programSettings(reserv, macros, sim.linkPath(), pause)));
        ready = true;
    }
    QString iniPath() const { return dir.filePath(u"RAVIVAR.INI"_s); }
};

// The program running, with what it says on stderr (it traces its window shown and raised).
struct Running
{
    QProcess process;
    QByteArray err;

    void start(const Folder &folder,
        const QProcessEnvironment &base = QProcessEnvironment::systemEnvironment())
    {
        QProcessEnvironment env = base;
        env.insert(u"RAVIVAR_TRACE_STARTUP"_s, u"1"_s);
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(folder.dir.path());
        QObject::connect(&process, &QProcess::readyReadStandardError, &process,
            [this] { err += process.readAllStandardError(); });
        process.start(folder.program, {});
    }
    bool said(const QByteArray &text) const { return err.contains(text); }
    int times(const QByteArray &text) const { return int(err.count(text)); }
    bool running() const { return process.state() == QProcess::Running; }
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

struct Finished
{
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Starts the program and waits for it to end by itself.
Finished startAndWait(
    const Folder &folder, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(folder.dir.path());
    process.start(folder.program, {});
    Finished f;
    if (!process.waitForFinished(Patience)) {
        process.kill();
        process.waitForFinished();
        return f;
    }
    if (process.exitStatus() == QProcess::NormalExit)
        f.status = process.exitCode();
    f.out = process.readAllStandardOutput();
    f.err = process.readAllStandardError();
    return f;
}

struct FileState
{
    QByteArray bytes;
    QDateTime modified;
    bool operator==(const FileState &) const = default;
};

FileState fileState(const QString &path)
{
    return { readBytes(path), QFileInfo(path).lastModified() };
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void secondStartHandsOver_data();
    void secondStartHandsOver();
    void handsOverWhateverTheEnvironment_data();
    void handsOverWhateverTheEnvironment();
    void anotherSettingsFileRunsBeside();
    void staleLockDoesNotStopAStart();
    void raisedWindowIsInFront();
    void plantedFolderDoesNotSwitchOffTheLock();
    void lockFileOfAnotherUserStopsTheStart();
};

void TestSingleInstance::secondStartHandsOver_data()
{
    QTest::addColumn<bool>("pause");
    QTest::newRow("the first shows its window") << false;
    // The first waits in the box of its start (PAUSE=1), before its port is opened.
    QTest::newRow("the first waits in its start box") << true;
}

void TestSingleInstance::secondStartHandsOver()
{
    QFETCH(bool, pause);
    Folder folder(pause);
    QVERIFY2(folder.ready, qPrintable(folder.sim.errorString()));
    Running first;
    first.start(folder);
    if (pause) {
        QTRY_VERIFY_WITH_TIMEOUT(
            QFile::exists(SingleInstance::socketPath(folder.iniPath())), Patience);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(first.said("window shown"), Patience);
        // The start's own link check is over.
        QTRY_VERIFY_WITH_TIMEOUT(folder.sim.checksAnswered() >= 1, Patience);
        QTest::qWait(500);
    }
    folder.sim.clearReceived();
    const FileState settings = fileState(folder.iniPath());

    const Finished second = startAndWait(folder);
    QCOMPARE(second.status, 0);
    QVERIFY2(!second.err.contains("window shown"), second.err.constData());
    QTRY_COMPARE_WITH_TIMEOUT(first.times("window raised"), 1, Patience);
    QVERIFY(first.running());
    // The second start left the settings file and the unit alone, and the first did nothing for
    // it but come forward.
    QTest::qWait(500);
    QVERIFY(fileState(folder.iniPath()) == settings);
    QVERIFY2(folder.sim.texts().isEmpty(), folder.sim.bytes().constData());
    QCOMPARE(first.said("window shown"), !pause);

    // Again: each start hands over.
    QCOMPARE(startAndWait(folder).status, 0);
    QTRY_COMPARE_WITH_TIMEOUT(first.times("window raised"), 2, Patience);
}

void TestSingleInstance::handsOverWhateverTheEnvironment_data()
{
    // Variables set (to folders of their own) for the first start and for the second one.
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    const QStringList none;
    const QStringList runtime = { u"XDG_RUNTIME_DIR"_s };
    // From cron @reboot, a script or a service, without the session's runtime folder.
    QTest::newRow("the second without a runtime folder") << runtime << none;
    QTest::newRow("the first without a runtime folder") << none << runtime;
    QTest::newRow("another temporary folder")
        << QStringList { u"TMPDIR"_s } << QStringList { u"TMPDIR"_s };
}

void TestSingleInstance::handsOverWhateverTheEnvironment()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    Folder folder;
    QVERIFY2(folder.ready, qPrintable(folder.sim.errorString()));
    QTemporaryDir places;
    const auto environment = [&places](const QStringList &set, const QString &tag) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString &name : { u"XDG_RUNTIME_DIR"_s, u"TMPDIR"_s })
            env.remove(name);
        for (const QString &name : set) {
            const QString dir = places.filePath(tag + name);
            QDir().mkpath(dir);
            QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            env.insert(name, dir);
        }
        return env;
    };

    Running running;
    running.start(folder, environment(first, u"first-"_s));
    QTRY_VERIFY_WITH_TIMEOUT(running.said("window shown"), Patience);
    QTRY_VERIFY_WITH_TIMEOUT(folder.sim.checksAnswered() >= 1, Patience);
    QTest::qWait(500);
    folder.sim.clearReceived();

    const Finished again = startAndWait(folder, environment(second, u"second-"_s));
    QCOMPARE(again.status, 0);
    QTRY_COMPARE_WITH_TIMEOUT(running.times("window raised"), 1, Patience);
    QVERIFY(running.running());
    // The second start never checked the unit.
    QTest::qWait(500);
    QVERIFY2(folder.sim.texts().isEmpty(), folder.sim.bytes().constData());
}

void TestSingleInstance::anotherSettingsFileRunsBeside()
{
    Folder one;
    Folder two;
    QVERIFY2(one.ready && two.ready, qPrintable(one.sim.errorString() + two.sim.errorString()));
    Running first;
    Running second;
    first.start(one);
    QTRY_VERIFY_WITH_TIMEOUT(first.said("window shown"), Patience);
    second.start(two);
    QTRY_VERIFY_WITH_TIMEOUT(second.said("window shown"), Patience);
    QTRY_VERIFY_WITH_TIMEOUT(two.sim.checksAnswered() >= 1, Patience);
    QVERIFY(first.running());
    QVERIFY(second.running());

    // A start in the second folder hands over to the second program, not the first.
    QCOMPARE(startAndWait(two).status, 0);
    QTRY_COMPARE_WITH_TIMEOUT(second.times("window raised"), 1, Patience);
    QCOMPARE(first.times("window raised"), 0);
}

void TestSingleInstance::staleLockDoesNotStopAStart()
{
    Folder folder;
    QVERIFY2(folder.ready, qPrintable(folder.sim.errorString()));
    {
        Running crashed;
        crashed.start(folder);
        QTRY_VERIFY_WITH_TIMEOUT(crashed.said("window shown"), Patience);
        ::kill(pid_t(crashed.process.processId()), SIGKILL);
        QVERIFY(crashed.process.waitForFinished(Patience));
    }
    // What the killed program left behind.
    QVERIFY(QFile::exists(SingleInstance::lockPath(folder.iniPath())));
    QVERIFY(QFile::exists(SingleInstance::socketPath(folder.iniPath())));

    Running next;
    next.start(folder);
    QTRY_VERIFY_WITH_TIMEOUT(next.said("window shown"), Patience);
    QVERIFY(next.running());
    QCOMPARE(startAndWait(folder).status, 0);
    QTRY_COMPARE_WITH_TIMEOUT(next.times("window raised"), 1, Patience);
}

void TestSingleInstance::raisedWindowIsInFront()
{
    TestApp app;
    MainWindow window(*app.ctx, ownersOf(*app.ctx));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    SingleInstance first(app.ctx->iniPath());
    QCOMPARE(first.start(), SingleInstance::Outcome::First);
    connect(&first, &SingleInstance::raiseRequested, &window,
        [&window] { ravivar::bringToFront(window); });

    QWidget other; // another window in front
    other.show();
    other.activateWindow();
    window.showMinimized();
    QTRY_VERIFY(window.windowState() & Qt::WindowMinimized);
    QTRY_VERIFY(!window.isActiveWindow());

    SingleInstance second(app.ctx->iniPath());
    QCOMPARE(second.start(), SingleInstance::Outcome::HandedOver);
    QTRY_VERIFY(!(window.windowState() & Qt::WindowMinimized));
    QTRY_VERIFY(window.isActiveWindow());
    QVERIFY(window.isVisible());

    // A maximised window stays maximised.
    window.showMaximized();
    other.activateWindow();
    QTRY_VERIFY(!window.isActiveWindow());
    SingleInstance third(app.ctx->iniPath());
    QCOMPARE(third.start(), SingleInstance::Outcome::HandedOver);
    QTRY_VERIFY(window.isActiveWindow());
    QVERIFY(window.windowState() & Qt::WindowMaximized);

    // A window kept running in the status area (hidden) is shown again.
    window.showNormal();
    window.hide();
    other.activateWindow();
    SingleInstance fourth(app.ctx->iniPath());
    QCOMPARE(fourth.start(), SingleInstance::Outcome::HandedOver);
    QTRY_VERIFY(window.isVisible());
    QTRY_VERIFY(window.isActiveWindow());
}

// Another user makes the folder in /tmp that a program of this user would once have met in:
// the lock does not depend on it, a second start still hands over and --status tells the truth.
// The programs run as the user nobody (root makes the folder): skipped unless run as root.
void TestSingleInstance::plantedFolderDoesNotSwitchOffTheLock()
{
    if (::geteuid() != 0)
        QSKIP("needs root: runs the program as another user");
    const passwd *nobody = ::getpwnam("nobody");
    if (!nobody)
        QSKIP("there is no user nobody");
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;

    // The planted folder: root's, where the victim's would be.
    const QByteArray planted = "/tmp/ravivar-" + QByteArray::number(uint(uid));
    struct stat info
    {
    };
    const bool existed = ::lstat(planted.constData(), &info) == 0;
    if (!existed)
        QVERIFY(::mkdir(planted.constData(), 0755) == 0);
    else if (info.st_uid == uid)
        QVERIFY(::lchown(planted.constData(), 0, 0) == 0);
    const auto restore = qScopeGuard([&] {
        if (!existed)
            ::rmdir(planted.constData());
        else if (info.st_uid == uid && ::lchown(planted.constData(), info.st_uid, info.st_gid) != 0)
            qWarning("%s could not be given back to its user", planted.constData());
    });

    Folder folder;
    QVERIFY2(folder.ready, qPrintable(folder.sim.errorString()));
    QDir(folder.dir.path()).mkdir(u"home"_s);
    for (const QString &name :
        QDir(folder.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
        QVERIFY(::lchown(QFile::encodeName(folder.dir.filePath(name)).constData(), uid, gid) == 0);
    QVERIFY(::chown(QFile::encodeName(folder.dir.path()).constData(), uid, gid) == 0);
    QVERIFY(::chown(QFile::encodeName(folder.sim.devicePath()).constData(), uid, gid) == 0);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString home = folder.dir.filePath(u"home"_s);
    env.insert(u"HOME"_s, home);
    for (const char *name : { "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
             "XDG_CACHE_HOME", "XDG_STATE_HOME", "TMPDIR", "DBUS_SESSION_BUS_ADDRESS" })
        env.remove(QString::fromLatin1(name));
    const auto asNobody = [&](QProcess &process, const QStringList &arguments) {
        QProcessEnvironment e = env;
        e.insert(u"RAVIVAR_TRACE_STARTUP"_s, u"1"_s);
        process.setProcessEnvironment(e);
        process.setWorkingDirectory(folder.dir.path());
        process.start(u"setpriv"_s,
            QStringList { u"--reuid=%1"_s.arg(uid), u"--regid=%1"_s.arg(gid), u"--clear-groups"_s,
                folder.program }
                + arguments);
    };

    Running first;
    QObject::connect(&first.process, &QProcess::readyReadStandardError, &first.process,
        [&first] { first.err += first.process.readAllStandardError(); });
    asNobody(first.process, {});
    QTRY_VERIFY_WITH_TIMEOUT(first.said("window shown"), Patience);

    QProcess status;
    asNobody(status, { u"--status"_s });
    QVERIFY(status.waitForFinished(Patience));
    const QString told = QString::fromUtf8(status.readAllStandardOutput());
    QVERIFY2(told.contains(u"動作: ウィンドウで動いています"_s), qPrintable(told));

    Running second;
    QObject::connect(&second.process, &QProcess::readyReadStandardError, &second.process,
        [&second] { second.err += second.process.readAllStandardError(); });
    asNobody(second.process, {});
    QTRY_VERIFY_WITH_TIMEOUT(!second.running() || second.said("window shown"), Patience);
    QVERIFY2(!second.said("window shown"), second.err.constData());
    QCOMPARE(second.process.exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(first.times("window raised"), 1, Patience);
    QVERIFY(first.running());
}

// A lock file beside the settings file that belongs to another user could be held or swapped by
// them: the program says so and does not run, and --status says it cannot tell. Needs root (to
// give the file away): skipped otherwise.
void TestSingleInstance::lockFileOfAnotherUserStopsTheStart()
{
    if (::geteuid() != 0)
        QSKIP("needs root: makes a file that belongs to another user");
    const passwd *nobody = ::getpwnam("nobody");
    if (!nobody)
        QSKIP("there is no user nobody");
    Folder folder;
    QVERIFY2(folder.ready, qPrintable(folder.sim.errorString()));
    const QString lock = SingleInstance::lockPath(folder.iniPath());
    QVERIFY(lock.startsWith(QFileInfo(folder.dir.path()).canonicalFilePath() + u'/'));
    QVERIFY(writeBytes(lock, QByteArray()));
    QVERIFY(::chown(QFile::encodeName(lock).constData(), nobody->pw_uid, nobody->pw_gid) == 0);

    // Told on stderr and in a box (which waits for its OK): no window, no word to the unit.
    Running start;
    start.start(folder);
    QTRY_VERIFY2_WITH_TIMEOUT(
        QString::fromUtf8(start.err).contains(lock), start.err.constData(), Patience);
    QVERIFY2(!start.said("window shown"), start.err.constData());
    QVERIFY(folder.sim.texts().isEmpty());

    QProcess status;
    status.setWorkingDirectory(folder.dir.path());
    status.start(folder.program, { u"--status"_s });
    QVERIFY(status.waitForFinished(Patience));
    const QString told = QString::fromUtf8(status.readAllStandardOutput());
    QVERIFY2(told.contains(u"動作: 確かめられません"_s), qPrintable(told));
}

QTEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
