// CPU of the real program while it waits for an entry hours ahead, measured from outside over an
// interval from /proc/<pid>/stat: the window shown on a virtual X server (its clock ticks every
// second), the same window minimised (nothing ticks), and the timer without a window
// (--service). Not a test: the figures depend on the machine and on what else runs on it.
//   bench_idle <path of the ravivar executable> [--quick]
#include "procstat.h"
#include "unitsim.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

bool g_allMet = true;

void report(const char *what, double value, const char *target, bool met)
{
    std::printf("%-58s %8.3f %%  target %-10s %s\n", what, value, target, met ? "met" : "NOT MET");
    std::fflush(stdout);
    g_allMet = g_allMet && met;
}

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Waits, handling events, until done() or the deadline.
template <typename Done> bool waitFor(Done done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        spin(50);
    }
    return true;
}

void writeLines(const QString &path, const QStringList &lines)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        for (const QString &line : lines)
            f.write(line.toUtf8() + "\r\n");
    }
}

// Percent of one core used by pid over the next seconds.
double cpuPercentOver(qint64 pid, int seconds)
{
    const double before = cpuSeconds(pid);
    QElapsedTimer t;
    t.start();
    spin(seconds * 1000);
    const double after = cpuSeconds(pid);
    if (before < 0 || after < 0)
        return -1;
    return (after - before) / (double(t.elapsed()) / 1000.0) * 100.0;
}

// A program's folder: a copy of it, its settings (COM1 = the simulated unit, no idle checks)
// and one entry five hours ahead.
struct Folder
{
    QTemporaryDir dir;
    QString program;

    Folder(const QString &executable, const QString &unitLink)
    {
        program = dir.filePath(u"ravivar"_s);
        QFile::copy(executable, program);
        QFile::setPermissions(program, QFile::permissions(executable));
        writeLines(dir.filePath(u"RAVIVAR.INI"_s),
            { u"[OPTION]"_s, u"COMPORT= 1"_s, u"DISPDAYS= 3"_s, u"[OPTION1]"_s, u"PXCHECK= 0"_s,
                u"PAUSE=0"_s, u"FORCETX=0"_s, u"[PORTS]"_s, u"COM1="_s + unitLink });
        const QDateTime ahead = QDateTime::currentDateTime().addSecs(5 * 3600);
        writeLines(dir.filePath(u"RAVIVAR.LST"_s),
            { ahead.toString(u"yyyy/MM/dd HH:mm:ss"_s) + u" TVON ;far ahead"_s });
        writeLines(dir.filePath(u"RAVIVAR.MAC"_s), { u"TVON D1/12"_s });
    }
};

// A process ended with SIGTERM (the way the service is stopped) when it goes out of scope.
struct Child
{
    QProcess process;
    QByteArray err;

    void start(const QString &program, const QStringList &args, const QProcessEnvironment &env)
    {
        process.setProcessEnvironment(env);
        QObject::connect(&process, &QProcess::readyReadStandardError, &process,
            [this] { err += process.readAllStandardError(); });
        process.start(program, args);
        process.waitForStarted();
    }
    ~Child()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(10000))
            process.kill();
        process.waitForFinished(2000);
    }
};

QString xdotool(const QProcessEnvironment &env, const QStringList &args)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(u"xdotool"_s, args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The window shown, then minimised, on a virtual X server with a window manager (without one,
// nothing can minimise a window).
void windowed(const QString &executable, UnitSim &unit, int seconds)
{
    for (const char *tool : { "Xvfb", "openbox", "xdotool" }) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            std::printf("%s is not installed: the window is not measured\n", tool);
            g_allMet = false;
            return;
        }
    }
    Child xvfb;
    xvfb.process.setProcessChannelMode(QProcess::SeparateChannels);
    // -displayfd 1: the server writes the display number it found free.
    xvfb.start(u"Xvfb"_s,
        { u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s, u"1280x800x24"_s, u"-nolisten"_s,
            u"tcp"_s },
        QProcessEnvironment::systemEnvironment());
    QByteArray number;
    waitFor(
        [&] {
            number += xvfb.process.readAllStandardOutput();
            return number.contains('\n');
        },
        20000);
    if (!number.contains('\n')) {
        std::printf("Xvfb did not start\n");
        g_allMet = false;
        return;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DISPLAY"_s, u":"_s + QString::fromLatin1(number.trimmed()));
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    env.insert(u"RAVIVAR_TRACE_STARTUP"_s, u"1"_s);
    env.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
    Child wm;
    wm.start(u"openbox"_s, {}, env);

    Folder folder(executable, unit.linkPath());
    Child ravivar;
    ravivar.start(folder.program, {}, env);
    if (!waitFor([&] { return ravivar.err.contains("window shown"); }, 60000)) {
        std::printf("the window was not shown: %s\n", ravivar.err.constData());
        g_allMet = false;
        return;
    }
    const QString pid = QString::number(ravivar.process.processId());
    QString window;
    waitFor(
        [&] {
            window = xdotool(env, { u"search"_s, u"--onlyvisible"_s, u"--pid"_s, pid })
                         .split(u'\n')
                         .value(0);
            return !window.isEmpty();
        },
        20000);
    spin(3000); // the start's link check and first paint are over
    const double shown = cpuPercentOver(ravivar.process.processId(), seconds);
    report(qPrintable(u"window shown, clock ticking (%1 s)"_s.arg(seconds)), shown, "< 0.5 %",
        shown >= 0 && shown < 0.5);

    xdotool(env, { u"windowminimize"_s, u"--sync"_s, window });
    const bool minimised = waitFor(
        [&] {
            return xdotool(env, { u"search"_s, u"--onlyvisible"_s, u"--pid"_s, pid }).isEmpty();
        },
        20000);
    if (!minimised) {
        std::printf("the window could not be minimised\n");
        g_allMet = false;
        return;
    }
    spin(2000);
    const double idle = cpuPercentOver(ravivar.process.processId(), seconds);
    report(qPrintable(u"window minimised (%1 s)"_s.arg(seconds)), idle, "0.0 %",
        idle >= 0 && idle < 0.05);
}

void service(const QString &executable, UnitSim &unit, int seconds)
{
    Folder folder(executable, unit.linkPath());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"DISPLAY"_s);
    env.remove(u"WAYLAND_DISPLAY"_s);
    env.remove(u"QT_QPA_PLATFORM"_s);
    env.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
    unit.clearReceived();
    Child ravivar;
    ravivar.start(folder.program, { u"--service"_s }, env);
    // Started once the start's link check has reached the unit.
    if (!waitFor([&] { return !unit.received().isEmpty(); }, 60000)) {
        std::printf("the service did not start: %s\n", ravivar.err.constData());
        g_allMet = false;
        return;
    }
    spin(3000);
    const double idle = cpuPercentOver(ravivar.process.processId(), seconds);
    report(qPrintable(u"--service, no window (%1 s)"_s.arg(seconds)), idle, "0.0 %",
        idle >= 0 && idle < 0.05);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_idle <ravivar executable> [--quick]\n");
        return 2;
    }
    const QString executable = QFileInfo(args.at(1)).absoluteFilePath();
    const int seconds = args.contains(u"--quick"_s) ? 15 : 60;
    QTemporaryDir unitDir;
    UnitSim unit;
    if (!unit.start(unitDir.filePath(u"com1"_s))) {
        std::fprintf(
            stderr, "cannot start the simulated unit: %s\n", qPrintable(unit.errorString()));
        return 1;
    }
    std::printf(
        "%-58s %8s    %-17s\n", "CPU of one core, next entry five hours ahead", "value", "target");
    windowed(executable, unit, seconds);
    service(executable, unit, seconds);
    std::printf("%s\n", g_allMet ? "all targets met" : "SOME TARGETS NOT MET");
    return g_allMet ? 0 : 1;
}
