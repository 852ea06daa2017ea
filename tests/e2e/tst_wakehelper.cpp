// The wake alarm as an installed program gets it: the program run as an unprivileged user, with
// the helper of its build tree that alone holds CAP_WAKE_ALARM (given with setcap, as the package
// does); a helper planted beside a copy of the program is never run.
// The armed moment is read back from the helper's own timer. Without the capability anywhere, the
// program says once that waking is not available. Needs root (to give the capability and to
// change user): skipped otherwise.
#include "support/testsupport.h"
#include "unitsim.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <unistd.h>

using namespace ravivar;

using namespace Qt::StringLiterals;

namespace {

constexpr int Patience = 60000; // ms; the machine is shared and slow at times
constexpr int CapWakeAlarm = 35; // bit of CAP_WAKE_ALARM in the capability sets
constexpr qint64 LeadSecs = 2 * 60; // WAKELEAD's default

QString hex(const QString &status, const QString &key)
{
    for (const QString &line : status.split(u'\n')) {
        if (line.startsWith(key + u':'))
            return line.mid(key.size() + 1).trimmed();
    }
    return {};
}

QString procFile(qint64 pid, const QString &name)
{
    return QString::fromUtf8(readBytes(u"/proc/%1/%2"_s.arg(pid).arg(name)));
}

bool hasWakeCap(qint64 pid)
{
    return (hex(procFile(pid, u"status"_s), u"CapEff"_s).toULongLong(nullptr, 16) >> CapWakeAlarm)
        & 1;
}

// The process whose parent is `parent`, found in /proc; 0 when there is none.
qint64 childOf(qint64 parent)
{
    for (const QString &name : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        if (!number)
            continue;
        // "pid (comm) state ppid …": the name may hold blanks, the fields after it do not.
        const QString stat = procFile(pid, u"stat"_s);
        const QStringList after = stat.mid(stat.lastIndexOf(u')') + 2).split(u' ');
        if (after.value(1).toLongLong() == parent)
            return pid;
    }
    return 0;
}

// The moment (seconds since the epoch) the process's alarm timer is armed at, read with
// timerfd_gettime on its own descriptor; nullopt while it holds none or none is armed.
std::optional<qint64> alarmOf(qint64 pid, QString *why)
{
    const QString fdDir = u"/proc/%1/fd"_s.arg(pid);
    for (const QString &name : QDir(fdDir).entryList(QDir::Files | QDir::System)) {
        char target[64] = {};
        const QByteArray link = QFile::encodeName(fdDir + u'/' + name);
        if (::readlink(link.constData(), target, sizeof target - 1) < 0
            || std::strcmp(target, "anon_inode:[timerfd]") != 0)
            continue;
        const QString info = procFile(pid, u"fdinfo/"_s + name);
        if (hex(info, u"clockid"_s) != u"8"_s) // CLOCK_REALTIME_ALARM
            continue;
        // Through the system call: the C library's declarations lack C linkage in Debian 12.
        const int pidfd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
        const int fd = pidfd < 0 ? -1 : int(::syscall(SYS_pidfd_getfd, pidfd, name.toInt(), 0));
        if (fd < 0) {
            *why = u"pidfd_getfd: "_s + QString::fromLocal8Bit(std::strerror(errno));
            if (pidfd >= 0)
                ::close(pidfd);
            return std::nullopt;
        }
        itimerspec left {};
        const bool read = ::timerfd_gettime(fd, &left) == 0;
        timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        ::close(fd);
        ::close(pidfd);
        if (!read || (left.it_value.tv_sec == 0 && left.it_value.tv_nsec == 0))
            return std::nullopt;
        const qint64 ms = qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000
            + qint64(left.it_value.tv_sec) * 1000 + left.it_value.tv_nsec / 1000000;
        return (ms + 500) / 1000;
    }
    return std::nullopt;
}

// A reservation line for a moment, to the second.
QString entryAt(const QDateTime &when, const QString &comment)
{
    return when.toString(u"yyyy/MM/dd HH:mm:ss"_s) + u" TVON ;"_s + comment;
}

// A folder owned by the unprivileged user with its settings, files and the simulated unit, and
// the program run as that user: a copy of the program in the folder, with a copy of the helper
// beside it (root's, as a planted file would be), or the program of the build tree itself, whose
// settings then live in the user's settings folder, and which may use the build tree's helper.
struct UserFolder
{
    QTemporaryDir dir;
    UnitSim sim;
    QString program;
    QString helper;
    QString settings; // the folder of the settings file and the journal
    QProcess process;
    QByteArray err;
    uid_t uid = 0;
    gid_t gid = 0;

    UserFolder(uid_t user, gid_t group, bool built = false)
        : uid(user)
        , gid(group)
    {
        QDir(dir.path()).mkdir(u"runtime"_s);
        if (built) {
            program = QStringLiteral(RAVIVAR_BIN_DIR "/ravivar");
            helper = QStringLiteral(RAVIVAR_BIN_DIR "/ravivar-wakealarm");
            settings = path(u"runtime/ravivar"_s);
            QDir().mkpath(settings);
        } else {
            program = copyProgram(dir.path());
            helper = dir.filePath(u"ravivar-wakealarm"_s);
            QFile::copy(QStringLiteral(RAVIVAR_BIN_DIR "/ravivar-wakealarm"), helper);
            QFile::setPermissions(
                helper, QFile::permissions(QStringLiteral(RAVIVAR_BIN_DIR "/ravivar-wakealarm")));
            settings = dir.path();
        }
        writeBytes(path(u"RAVIVAR.MAC"_s), crlfBytes({ u"TVON   D1/12  テレビ"_s }));
        // The unit answers, so no box about the port holds the start (and the reloads).
        QVERIFY2(sim.start(path(u"com1"_s)), qPrintable(sim.errorString()));
        QVERIFY(::chown(QFile::encodeName(sim.devicePath()).constData(), uid, gid) == 0);
        writeBytes(settings + u"/RAVIVAR.INI"_s,
            crlfBytes(
                programSettings(path(u"RAVIVAR.LST"_s), path(u"RAVIVAR.MAC"_s), sim.linkPath())));
    }
    ~UserFolder()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(10000))
                process.kill();
            process.waitForFinished(5000);
        }
    }
    QString path(const QString &name) const { return dir.filePath(name); }

    void writeList(const QStringList &lines) const
    {
        writeBytes(path(u"RAVIVAR.LST"_s), crlfBytes(lines));
        chownAll();
    }
    // Hands the folder and its files to the unprivileged user; a file that stays root's is a
    // fault of the test machine, said at once rather than as a puzzling failure later.
    void chownAll() const
    {
        const auto give = [this](const QString &file, bool link) {
            const QByteArray name = QFile::encodeName(file);
            const int result
                = link ? ::lchown(name.constData(), uid, gid) : ::chown(name.constData(), uid, gid);
            if (result != 0)
                qFatal("cannot hand %s to the test user: %s", name.constData(), strerror(errno));
        };
        for (const QString &folder : { dir.path(), path(u"runtime"_s), settings }) {
            for (const QString &name : QDir(folder).entryList(
                     QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
                if (folder + u'/' + name != helper)
                    give(folder + u'/' + name, true);
            }
        }
        give(dir.path(), false);
        ::chmod(QFile::encodeName(path(u"runtime"_s)).constData(), 0700);
    }

    void start()
    {
        chownAll();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"RAVIVAR_TRACE_STARTUP"_s, u"1"_s);
        env.insert(u"HOME"_s, dir.path());
        env.insert(u"XDG_RUNTIME_DIR"_s, path(u"runtime"_s));
        for (const char *name :
            { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME" })
            env.insert(QString::fromLatin1(name), path(u"runtime"_s));
        // No bus of the root's session: the program runs as a user without a desktop session.
        env.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(dir.path());
        QObject::connect(&process, &QProcess::readyReadStandardError, &process,
            [this] { err += process.readAllStandardError(); });
        process.start(u"setpriv"_s,
            { u"--reuid=%1"_s.arg(uid), u"--regid=%1"_s.arg(gid), u"--clear-groups"_s, program });
    }
    int reloads() const { return int(err.count("files reloaded")); }

    // The journal's events named so, each split at its tabs, the time stamp dropped.
    QList<QStringList> eventsNamed(const QString &name) const
    {
        QList<QStringList> out;
        const QString text = QString::fromUtf8(readBytes(settings + u"/RAVIVAR.LOG"_s));
        for (const QString &line : text.split(u"\r\n"_s, Qt::SkipEmptyParts)) {
            const QStringList fields = line.split(u'\t').mid(1);
            if (fields.value(0) == name)
                out += fields;
        }
        return out;
    }
};

bool run(const QString &command, const QStringList &arguments, QString *out)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(command, arguments);
    const bool ok = p.waitForFinished(Patience) && p.exitStatus() == QProcess::NormalExit
        && p.exitCode() == 0;
    *out = QString::fromLocal8Bit(p.readAll()).trimmed();
    return ok;
}

} // namespace

class TestWakeHelper : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void helperAloneHoldsTheCapability();
    void noWayToldOnce();

private:
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};

void TestWakeHelper::initTestCase()
{
    if (::geteuid() != 0)
        QSKIP("needs root: gives a copy of the helper the capability and runs as another user");
    for (const QString &tool : { u"setcap"_s, u"setpriv"_s }) {
        if (QStandardPaths::findExecutable(tool).isEmpty()
            && QStandardPaths::findExecutable(tool, { u"/usr/sbin"_s, u"/sbin"_s }).isEmpty())
            QSKIP(qPrintable(tool + u" is not installed"_s));
    }
    const int fd = ::timerfd_create(CLOCK_REALTIME_ALARM, TFD_CLOEXEC);
    if (fd < 0)
        QSKIP(qPrintable(u"no alarm timer here, even for root: "_s
            + QString::fromLocal8Bit(std::strerror(errno))));
    ::close(fd);
    if (!((hex(procFile(::getpid(), u"status"_s), u"CapBnd"_s).toULongLong(nullptr, 16)
              >> CapWakeAlarm)
            & 1))
        QSKIP("CAP_WAKE_ALARM is not in this process's bounding set");
    const passwd *nobody = ::getpwnam("nobody");
    if (!nobody)
        QSKIP("there is no user nobody");
    m_uid = nobody->pw_uid;
    m_gid = nobody->pw_gid;
}

void TestWakeHelper::helperAloneHoldsTheCapability()
{
    // The build tree's own program and helper (a copy of the program never looks beside itself).
    if (QFile::exists(QStringLiteral(RAVIVAR_BIN_DIR "/RAVIVAR.INI")))
        QSKIP("the build folder has settings of its own, which the test user cannot write");
    UserFolder folder(m_uid, m_gid, true);
    QString said;
    if (!run(u"setcap"_s, { u"cap_wake_alarm+ep"_s, folder.helper }, &said))
        QSKIP(qPrintable(u"setcap failed here (a file system without capabilities?): "_s + said));
    // The build's helper gets its capability for this test alone.
    const auto dropCapability = qScopeGuard([&folder] {
        QString out;
        run(u"setcap"_s, { u"-r"_s, folder.helper }, &out);
    });
    QVERIFY2(run(u"getcap"_s, { folder.helper }, &said), qPrintable(said));
    QVERIFY2(said.contains(u"cap_wake_alarm=ep"_s), qPrintable(said));

    const QDateTime first = QDateTime::currentDateTime().addSecs(2 * 3600);
    const QDateTime second = first.addSecs(3600);
    folder.writeList({ entryAt(first, u"朝"_s) });
    folder.start();
    QVERIFY2(folder.process.waitForStarted(Patience), qPrintable(folder.process.errorString()));
    const qint64 program = folder.process.processId();

    // The helper beside the program is started and holds the alarm at the entry less the lead.
    qint64 helper = 0;
    QTRY_VERIFY_WITH_TIMEOUT((helper = childOf(program)) != 0, Patience);
    QString why;
    const qint64 expected = first.toSecsSinceEpoch() - LeadSecs;
    QTRY_COMPARE_WITH_TIMEOUT(alarmOf(helper, &why), std::optional<qint64>(expected), Patience);
    QVERIFY2(why.isEmpty(), qPrintable(why));

    // Only the helper has the capability; both run as the unprivileged user.
    QCOMPARE(hex(procFile(program, u"status"_s), u"Uid"_s).section(u'\t', 0, 0).toUInt(), m_uid);
    QCOMPARE(hex(procFile(helper, u"status"_s), u"Uid"_s).section(u'\t', 0, 0).toUInt(), m_uid);
    QVERIFY(!hasWakeCap(program));
    QVERIFY(hasWakeCap(helper));
    QCOMPARE(procFile(helper, u"cmdline"_s).section(QChar(0), 0, 0), folder.helper);

    // Another pending entry (the list edited): the same helper moves its alarm.
    folder.writeList({ entryAt(second, u"昼"_s) });
    QTRY_VERIFY_WITH_TIMEOUT(folder.reloads() >= 1, Patience);
    QTRY_COMPARE_WITH_TIMEOUT(alarmOf(helper, &why),
        std::optional<qint64>(second.toSecsSinceEpoch() - LeadSecs), Patience);
    QCOMPARE(childOf(program), helper);
    QVERIFY(folder.eventsNamed(u"復帰アラームなし"_s).isEmpty());

    // The program ends: the helper with it, and its alarm.
    folder.process.terminate();
    QVERIFY(folder.process.waitForFinished(Patience));
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(u"/proc/%1"_s.arg(helper)), Patience);
}

void TestWakeHelper::noWayToldOnce()
{
    // Neither the program nor a trusted helper may hold the alarm. Beside the copied program lies
    // a file named as the helper, planted by anyone who could write there: it is never run. The
    // first entry runs while the box that says so is open (it holds the start, and with it the
    // reloads).
    UserFolder folder(m_uid, m_gid);
    const QString ran = folder.path(u"planted-ran"_s);
    QFile::remove(folder.helper);
    writeBytes(
        folder.helper, "#!/bin/sh\ntouch '" + QFile::encodeName(ran) + "'\necho ready\ncat\n");
    QFile::setPermissions(folder.helper,
        QFile::permissions(folder.helper) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther
            | QFile::ReadOther);
    const QDateTime now = QDateTime::currentDateTime();
    folder.writeList(
        { entryAt(now.addSecs(30), u"朝"_s), entryAt(now.addSecs(2 * 3600), u"昼"_s) });
    folder.start();
    QVERIFY2(folder.process.waitForStarted(Patience), qPrintable(folder.process.errorString()));
    QTRY_COMPARE_WITH_TIMEOUT(folder.eventsNamed(u"復帰アラームなし"_s).size(), 1, Patience);
    const QStringList told = folder.eventsNamed(u"復帰アラームなし"_s).first();
    QVERIFY2(told.value(1).contains(u"補助プログラム"_s), qPrintable(told.join(u" | "_s)));
    // The remedy names the installed helper, never a file in the program's folder.
    QVERIFY2(told.value(2).contains(u"sudo setcap cap_wake_alarm+ep /"_s),
        qPrintable(told.join(u" | "_s)));
    QVERIFY2(!told.join(u' ').contains(folder.dir.path()), qPrintable(told.join(u" | "_s)));
    QVERIFY(!QFile::exists(ran));
    QCOMPARE(childOf(folder.process.processId()), 0);

    // The next entry pending after the run looks for a way again, and says nothing more.
    QTRY_COMPARE_WITH_TIMEOUT(folder.eventsNamed(u"実行"_s).size(), 1, 2 * Patience);
    QVERIFY(folder.sim.texts().contains("/t1,12\r"));
    QTest::qWait(1000); // a second word would be written by now
    QCOMPARE(folder.eventsNamed(u"復帰アラームなし"_s).size(), 1);
    QCOMPARE(folder.process.state(), QProcess::Running);
    QVERIFY(!QFile::exists(ran));
}

QTEST_GUILESS_MAIN(TestWakeHelper)
#include "tst_wakehelper.moc"
