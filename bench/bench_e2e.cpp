// The program as a user runs it, measured from outside: firing precision against the simulated
// unit and through lircd's socket protocol, CPU while idle and during a long pause, start-up time and memory with large files.
//   bench_e2e <path of the ravivar executable> [--quick] [--firing]
// (--firing: the firing precision and the measuring's own reading alone)
#include "procstat.h"
#include "unitsim.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

bool g_allMet = true;

void report(const char *what, double value, const char *unit, const char *target, bool met)
{
    std::printf(
        "%-52s %10.2f %-4s target %-14s %s\n", what, value, unit, target, met ? "met" : "NOT MET");
    std::fflush(stdout);
    g_allMet = g_allMet && met;
}

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool writeLines(const QString &path, const QStringList &lines)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (const QString &line : lines)
        f.write(line.toUtf8() + "\r\n");
    return true;
}

// The peak resident memory (VmHWM) of a process, in MB.
double peakResidentMb(qint64 pid)
{
    QFile f(u"/proc/%1/status"_s.arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// A folder holding a copy of the program, its settings (COM1 = the simulated unit) and files.
struct Setup
{
    QTemporaryDir dir;
    QString program;

    explicit Setup(const QString &executable, const QString &unitLink)
    {
        program = dir.filePath(u"ravivar"_s);
        QFile::copy(executable, program);
        QFile::setPermissions(program, QFile::permissions(executable));
        writeLines(dir.filePath(u"RAVIVAR.INI"_s),
            { u"[POSITION]"_s, u"TOP= 100"_s, u"LEFT= 100"_s, u"HEIGHT= 2800"_s, u"WIDTH= 6195"_s,
                u"[OPTION]"_s, u"COMPORT= 1"_s, u"RESERVFILE="_s + dir.filePath(u"RAVIVAR.LST"_s),
                u"MACROFILE="_s + dir.filePath(u"RAVIVAR.MAC"_s), u"TXCONTI= 5"_s, u"TXWAIT= 5"_s,
                u"DISPDAYS= 3"_s, u"[OPTION1]"_s, u"WAKEUP= 7"_s, u"PXCHECK= 0"_s,
                u"COMMANDLEN= 26"_s, u"FORCETX=0"_s, u"PAUSE=0"_s, u"[PORTS]"_s,
                u"COM1="_s + unitLink });
    }
    void reservations(const QStringList &lines)
    {
        writeLines(dir.filePath(u"RAVIVAR.LST"_s), lines);
    }
    void macros(const QStringList &lines) { writeLines(dir.filePath(u"RAVIVAR.MAC"_s), lines); }
    // The settings with lines added at their end.
    void addSettings(const QStringList &lines)
    {
        QFile f(dir.filePath(u"RAVIVAR.INI"_s));
        if (f.open(QIODevice::Append)) {
            for (const QString &line : lines)
                f.write(line.toUtf8() + "\r\n");
        }
    }
};

QString entryLine(const QDateTime &at, const QString &commands)
{
    return at.toString(u"yyyy/MM/dd HH:mm:ss "_s) + commands;
}

struct Running
{
    QProcess process;
    QElapsedTimer sinceStart;
    qint64 shownMs = -1;

    void start(const QString &program)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"RAVIVAR_TRACE_STARTUP"_s, u"1"_s);
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&process, &QProcess::readyReadStandardError, &process, [this] {
            const QByteArray err = process.readAllStandardError();
            if (shownMs < 0 && err.contains("window shown"))
                shownMs = sinceStart.elapsed();
        });
        sinceStart.start();
        process.start(program, {});
        process.waitForStarted();
    }
    bool waitShown(int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        while (shownMs < 0 && t.elapsed() < timeoutMs && process.state() == QProcess::Running)
            spin(5);
        return shownMs >= 0;
    }
    ~Running()
    {
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(2000);
    }
};

// Runs the program with entries sending a code each, two seconds apart from a whole second twelve
// seconds ahead, until the last has had its time; their due moments.
QList<QDateTime> runEntries(Setup &setup, int entries)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime first = now.addSecs(12).addMSecs(-now.time().msec()); // a whole second
    QStringList lines;
    QList<QDateTime> due;
    for (int i = 0; i < entries; ++i) {
        due.append(first.addSecs(2 * i));
        lines.append(entryLine(due.last(), u"D1/%1(5)"_s.arg(i + 1)));
    }
    setup.reservations(lines);
    setup.macros({ u"TVON D1/12,WAIT(50),D1/31"_s });
    Running run;
    run.start(setup.program);
    const qint64 total = QDateTime::currentDateTime().msecsTo(due.last()) + 3000;
    spin(int(std::max<qint64>(total, 0)));
    return due;
}

// The median and the 95th percentile of sorted delays (not empty).
std::pair<double, double> medianAndP95(const QList<double> &sorted)
{
    return { sorted.at(sorted.size() / 2),
        sorted.at(std::min<qsizetype>(sorted.size() - 1, (sorted.size() * 95) / 100)) };
}

void firingPrecision(const QString &executable, UnitSim &unit, int entries)
{
    Setup setup(executable, unit.linkPath());
    const QList<QDateTime> due = runEntries(setup, entries);

    QList<double> delays;
    int early = 0;
    for (const QDateTime &d : due) {
        // The first byte of an entry's run (the wake-up) within a second around its due moment,
        // to the microsecond.
        for (const UnitSim::Received &r : unit.received()) {
            const double delta = double(r.atUsecs - d.toMSecsSinceEpoch() * 1000) / 1000.0;
            if (delta >= -1000 && delta < 1500) {
                delays.append(delta);
                early += delta < 0;
                break;
            }
        }
    }
    std::sort(delays.begin(), delays.end());
    report("entries run (of the due entries)", delays.size(), "",
        QByteArray::number(entries).constData(), delays.size() == entries);
    if (delays.isEmpty())
        return;
    report("entries run before their second", early, "", "0", early == 0);
    // The wake-up's first byte, from the due second to its arrival at the unit.
    const auto [median, p95] = medianAndP95(delays);
    report("first byte late by, median", median, "ms", "<= 1 ms", median >= 0 && median <= 1);
    report("first byte late by, 95th percentile", p95, "ms", "<= 2 ms", p95 >= 0 && p95 <= 2);
    report("first byte late by, worst", delays.last(), "ms", "< 100 ms", delays.last() < 100);
}

qint64 nowUs()
{
    timespec t {};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return qint64(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// A daemon that speaks lircd's socket protocol: every command line is stamped as it is read and
// answered at once with SUCCESS (LIST with the buttons the map names).
struct LircListener
{
    QLocalServer server;
    QList<std::pair<QString, qint64>> commands; // the command, read at (microseconds, wall clock)

    bool listen(const QString &path)
    {
        QObject::connect(&server, &QLocalServer::newConnection, &server, [this] {
            while (QLocalSocket *s = server.nextPendingConnection()) {
                QObject::connect(s, &QLocalSocket::readyRead, s, [this, s] {
                    const qint64 at = nowUs();
                    while (s->canReadLine()) {
                        const QString command = QString::fromUtf8(s->readLine()).trimmed();
                        commands.append({ command, at });
                        QByteArray reply = "BEGIN\n" + command.toUtf8() + "\nSUCCESS\n";
                        if (command.startsWith(u"LIST "_s))
                            reply += "DATA\n1\n0000000000000001 CODE_1\n";
                        s->write(reply + "END\n");
                    }
                });
            }
        });
        return server.listen(path);
    }
};

// The due second to the first SEND_ONCE read by a daemon that speaks lircd's protocol: the check
// ahead of the entry (VERSION and LIST, each answered) and the send, over the local socket.
void firingThroughLirc(const QString &executable, UnitSim &unit, int entries)
{
    Setup setup(executable, unit.linkPath());
    LircListener lircd;
    if (!lircd.listen(setup.dir.filePath(u"lircd.sock"_s))) {
        report("entries run through lircd's protocol", 0, "", "listening", false);
        return;
    }
    setup.addSettings({ u"[OPTION2]"_s, u"TRANSMITTER=lirc"_s,
        u"LIRCSOCKET="_s + lircd.server.fullServerName(), u"[LIRC]"_s,
        u"1,*=remote CODE_%d"_s });
    const QList<QDateTime> due = runEntries(setup, entries);

    QList<double> delays;
    for (const QDateTime &d : due) {
        for (const auto &[command, at] : lircd.commands) {
            const double delta = double(at - d.toMSecsSinceEpoch() * 1000) / 1000.0;
            if (command.startsWith(u"SEND_ONCE"_s) && delta >= -1000 && delta < 1500) {
                delays.append(delta);
                break;
            }
        }
    }
    std::sort(delays.begin(), delays.end());
    report("entries run through lircd's protocol", delays.size(), "",
        QByteArray::number(entries).constData(), delays.size() == entries);
    if (delays.isEmpty())
        return;
    const auto [median, p95] = medianAndP95(delays);
    report("lircd: SEND_ONCE read late by, median", median, "ms", "<= 5 ms",
        median >= 0 && median <= 5);
    report("lircd: SEND_ONCE read late by, 95th percentile", p95, "ms", "<= 15 ms",
        p95 >= 0 && p95 <= 15);
}

// What the measuring adds: a carriage return written to the pseudo-terminal until the simulated
// unit has read it. As in the firing measurement, the writer is a thread woken at a set moment
// and the unit sleeps in its event loop until the byte comes: part of every firing figure above.
// Beside it, for comparison, a write by this thread while it is awake, read at once.
void readerLatency(UnitSim &unit, int samples)
{
    const int fd = ::open(QFile::encodeName(unit.devicePath()).constData(), O_WRONLY | O_NOCTTY);
    if (fd < 0)
        return;
    termios raw {};
    ::tcgetattr(fd, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(fd, TCSANOW, &raw);
    QList<double> asleep;
    QList<double> awake;
    for (int i = 0; i < samples; ++i) {
        unit.clearReceived();
        const qint64 atUs = nowUs() + 30000;
        qint64 writtenUs = -1;
        std::thread writer([fd, atUs, &writtenUs] {
            const timespec at { time_t(atUs / 1000000), long(atUs % 1000000) * 1000 };
            ::clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &at, nullptr);
            writtenUs = nowUs();
            if (::write(fd, "\r", 1) != 1)
                writtenUs = -1;
        });
        spin(80);
        writer.join();
        if (writtenUs >= 0 && !unit.received().isEmpty())
            asleep.append(double(unit.received().first().atUsecs - writtenUs) / 1000.0);

        unit.clearReceived();
        const qint64 sentUs = nowUs();
        if (::write(fd, "\r", 1) != 1)
            break;
        for (int wait = 0; wait < 200 && unit.received().isEmpty(); ++wait)
            spin(1);
        if (!unit.received().isEmpty())
            awake.append(double(unit.received().first().atUsecs - sentUs) / 1000.0);
    }
    ::close(fd);
    const auto show = [](QList<double> delays, const char *median, const char *p95) {
        if (delays.isEmpty())
            return;
        std::sort(delays.begin(), delays.end());
        report(median, delays.at(delays.size() / 2), "ms", "(informative)", true);
        report(p95, delays.at(std::min<qsizetype>(delays.size() - 1, (delays.size() * 95) / 100)),
            "ms", "(informative)", true);
    };
    show(asleep, "the measuring's own reading (pty to the unit), median",
        "the measuring's own reading, 95th percentile");
    show(awake, "the same, written and read by a thread awake, median",
        "the same, written and read by a thread awake, 95th percentile");
}

void idleCost(const QString &executable, UnitSim &unit, int idleSeconds)
{
    Setup setup(executable, unit.linkPath());
    const QDateTime waitAt = QDateTime::currentDateTime().addSecs(8);
    // A 10-second pause, then nothing for hours.
    setup.reservations({ entryLine(waitAt, u"WAIT(1000)"_s),
        entryLine(QDateTime::currentDateTime().addSecs(5 * 3600), u"D1/1"_s) });
    setup.macros({ u"TVON D1/12"_s });
    Running run;
    run.start(setup.program);
    const qint64 pid = run.process.processId();
    spin(int(QDateTime::currentDateTime().msecsTo(waitAt)) + 1500);
    const double waitStart = cpuSeconds(pid);
    spin(7000);
    const double waitCpu = (cpuSeconds(pid) - waitStart) / 7.0 * 100.0;
    report("CPU during a 10-second WAIT", waitCpu, "%", "< 1 %", waitCpu < 1.0);
    spin(4000); // the pause ends, the entry is logged, the next one is hours away
    const double idleStart = cpuSeconds(pid);
    spin(idleSeconds * 1000);
    const double idleCpu = (cpuSeconds(pid) - idleStart) / idleSeconds * 100.0;
    report(qPrintable(u"CPU while idle (%1 s, next entry hours away)"_s.arg(idleSeconds)), idleCpu,
        "%", "< 0.2 %", idleCpu < 0.2);
}

void startUp(const QString &executable, UnitSim &unit, int repeats)
{
    Setup setup(executable, unit.linkPath());
    QStringList reserv;
    const QString days = u"日月火水木金土"_s;
    for (int i = 0; i < 1000; ++i)
        reserv.append(u"%1 %2:%3 REC%4,D1/%5 ;line %6"_s.arg(days.at(i % 7))
                          .arg(i % 24)
                          .arg(i % 60, 2, 10, QChar(u'0'))
                          .arg(i % 1000)
                          .arg(i % 100)
                          .arg(i));
    QStringList macros;
    for (int i = 0; i < 1000; ++i)
        macros.append(u"REC%1 D1/%2,WAIT(5),D2/%3(40) 録画"_s.arg(i).arg(i % 100).arg(i % 50));
    setup.reservations(reserv);
    setup.macros(macros);
    QList<double> times;
    double peak = 0;
    for (int i = 0; i < repeats; ++i) {
        Running run;
        run.start(setup.program);
        if (!run.waitShown(20000)) {
            report("start-up: window shown", -1, "ms", "< 300 ms", false);
            return;
        }
        times.append(double(run.shownMs));
        spin(300);
        peak = std::max(peak, peakResidentMb(run.process.processId()));
    }
    std::sort(times.begin(), times.end());
    const double median = times.at(times.size() / 2);
    report("start-up to the window shown (median, 1,000 lines)", median, "ms", "< 300 ms",
        median < 300);
    report("peak resident memory after start-up", peak, "MB", "< 45 MB", peak < 45);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_e2e <ravivar executable> [--quick]\n");
        return 2;
    }
    const QString executable = QFileInfo(args.at(1)).absoluteFilePath();
    const bool quick = args.contains(u"--quick"_s);
    const bool firingOnly = args.contains(u"--firing"_s);
    QTemporaryDir unitDir;
    UnitSim unit;
    if (!unit.start(unitDir.filePath(u"com1"_s))) {
        std::fprintf(
            stderr, "cannot start the simulated unit: %s\n", qPrintable(unit.errorString()));
        return 1;
    }
    std::printf("%-52s %10s %-4s %-21s\n", "figure", "value", "", "target");
    if (!firingOnly)
        startUp(executable, unit, quick ? 3 : 7);
    unit.clearReceived();
    const int entries = quick ? 20 : 60;
    firingPrecision(executable, unit, entries);
    unit.clearReceived();
    firingThroughLirc(executable, unit, entries);
    unit.clearReceived();
    readerLatency(unit, entries);
    unit.clearReceived();
    if (!firingOnly)
        idleCost(executable, unit, quick ? 15 : 60);
    std::printf("%s\n", g_allMet ? "all targets met" : "SOME TARGETS NOT MET");
    return g_allMet ? 0 : 1;
}
