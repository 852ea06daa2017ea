// The due second while the program works on something that grows with a file, measured from
// outside against the simulated unit: the first byte's lateness while idle, while the editor
// opens a 100,000-line list (Ctrl+E a second before each entry, as a user presses it) and while a
// 10 MB guide file is handed over (ravivar --import, a second before each entry). The window runs
// on a virtual X server with a window manager; keys are sent with xdotool.
//   bench_due <path of the ravivar executable> [--quick] [--only=idle|editor|guide]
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
#include <algorithm>
#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Measures how late the first byte of each due entry reaches the simulated unit, with nothing else
// going on and under each of two loads. main checks that Xvfb, openbox and xdotool are installed,
// starts Xvfb, reads the display number it writes, starts openbox on that display and then the
// unit. measure then runs one fresh copy of the program per load with entries a few seconds apart,
// sets off the load a second before each due moment and closes its window four seconds after.
// Lateness comes from the times the unit stamps on what it received, and every verdict goes
// through report into g_allMet, the exit status.
bool g_allMet = true;

void report(const char *what, double value, const char *unit, const char *target, bool met)
{
    std::printf(
        "%-58s %10.2f %-3s target %-12s %s\n", what, value, unit, target, met ? "met" : "NOT MET");
    std::fflush(stdout);
    g_allMet = g_allMet && met;
}

void spin(int ms)
{
    QEventLoop loop;
    // Callers pass computed differences that may be negative once the moment has passed: an entry
    // due in 800 ms, less 1000, gives -200, which becomes 0.
    QTimer::singleShot(std::max(ms, 0), &loop, &QEventLoop::quit);
    loop.exec();
}

// The condition is checked before the first sleep, so a condition already true returns at once.
// Between checks the event loop runs for 50 ms, so a wait can overshoot timeoutMs by up to one
// poll. It returns false on timeout.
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
    // Truncates and writes CRLF lines; if the file cannot be opened, nothing is written and
    // nothing is reported.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        for (const QString &line : lines)
            f.write(line.toUtf8() + "\r\n");
    }
}

// A process ended with SIGTERM when it goes out of scope.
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
        // A child that has already ended, such as an Xvfb that failed, is left as it is.
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(10000))
            process.kill();
        process.waitForFinished(2000);
    }
};

// xdotool, not waited for: the measuring process must be awake at every due second, since the
// simulated unit stamps the bytes in its event loop.
void xdotoolLater(const QProcessEnvironment &env, const QStringList &args)
{
    // On the heap, with nobody waiting; deleteLater frees it once xdotool has finished.
    auto *p = new QProcess;
    p->setProcessEnvironment(env);
    QObject::connect(p, &QProcess::finished, p, &QObject::deleteLater);
    p->start(u"xdotool"_s, args);
}

QString xdotool(const QProcessEnvironment &env, const QStringList &args)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(u"xdotool"_s, args);
    // Waits up to 10 s; the trimmed stdout holds one window id per line for a search.
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// A guide file of about 10 MB: programmes of a dozen stations, a minute apart, far ahead.
QByteArray guideFile()
{
    QByteArray out = "Content-type: application/x-multi-tv-program-info; boundary=b; "
                     "charset=utf-8\r\n\r\n";
    const QDate first(2099, 1, 1);
    // Records are added until the file reaches 10 * 1024 * 1024 - 400 = 10,485,360 bytes. With
    // 1,380 one-minute slots a day, starts run from 0:00 to 22:59, each programme 50 minutes long.
    // For i = 1381: 2099/01/02, start 0:01, end 0:51, station ST1.
    for (int i = 0; out.size() < 10 * 1024 * 1024 - 400; ++i) {
        const QDate day = first.addDays(i / 1380);
        const QTime start = QTime(0, 0).addSecs(60 * (i % 1380));
        // The two-string arg fills %5 and %6 together, so %7 then takes i.
        out += QStringLiteral("--b\r\nContent-type: application/x-tv-program-info\r\n\r\n"
                              "version: 1\r\nstation: ST%1\r\nyear: %2\r\nmonth: %3\r\ndate: "
                              "%4\r\nstart: %5\r\nend: %6\r\nprogram-title: 番組 %7\r\n\r\n")
                   .arg(i % 12)
                   .arg(day.year())
                   .arg(day.month())
                   .arg(day.day())
                   .arg(start.toString(u"H:mm"_s), start.addSecs(50 * 60).toString(u"H:mm"_s))
                   .arg(i)
                   .toUtf8();
    }
    // The closing boundary of the multipart body.
    return out + "--b--\r\n";
}

enum class Load { Idle, Editor, Guide };

// One program on the virtual display with entries spaced apart; before each, the load.
void measure(const QProcessEnvironment &env, const QString &executable, UnitSim &unit, Load load,
    int entries, const char *name)
{
    // A fresh folder for each load, removed when measure returns.
    QTemporaryDir dir;
    const QString program = dir.filePath(u"ravivar"_s);
    QFile::copy(executable, program);
    QFile::setPermissions(program, QFile::permissions(executable));
    QStringList ini { u"[OPTION]"_s, u"COMPORT= 1"_s, u"DISPDAYS= 3"_s, u"TXCONTI= 5"_s,
        u"TXWAIT= 5"_s, u"[OPTION1]"_s, u"PXCHECK= 0"_s, u"PAUSE=0"_s, u"FORCETX=0"_s, u"[PORTS]"_s,
        u"COM1="_s + unit.linkPath(), u"[STATIONS]"_s };
    // Stations ST0 to ST11, the names guideFile writes.
    for (int i = 0; i < 12; ++i)
        ini.append(u"ST%1=CH%1"_s.arg(i));
    writeLines(dir.filePath(u"RAVIVAR.INI"_s), ini);
    QStringList macros { u"REC D2/1"_s, u"STOP D2/2"_s };
    for (int i = 0; i < 12; ++i)
        macros.append(u"CH%1 D1/%1"_s.arg(i + 1));
    writeLines(dir.filePath(u"RAVIVAR.MAC"_s), macros);

    // The start reads and checks the whole list (minutes for 100,000 lines in a debug build):
    // the entries come after it.
    const int spacing = load == Load::Idle ? 3 : 8;
    const int startAllowance = load == Load::Editor ? 240 : 20;
    const QDateTime now = QDateTime::currentDateTime();
    // The first entry falls on a whole second: now 10:00:00.730 plus 20 s, less 730 ms, gives
    // 10:00:20.000.
    const QDateTime first = now.addSecs(startAllowance).addMSecs(-now.time().msec());
    QStringList lines;
    QList<QDateTime> due;
    for (int i = 0; i < entries; ++i) {
        // Entry i is due spacing * i seconds after the first: 15 idle entries span 0 to 42 s.
        due.append(first.addSecs(qint64(spacing) * i));
        lines.append(due.last().toString(u"yyyy/MM/dd HH:mm:ss "_s) + u"D1/%1(5)"_s.arg(i + 1));
    }
    if (load == Load::Editor) {
        // Lines far ahead, a minute apart, as a long kept list has them.
        const QDate far(2099, 1, 1);
        // Filling starts at the entries' count, so the list holds 100,000 lines in all, one a
        // minute from 2099/01/01: i = 1500 gives 2099/01/02 1:00.
        for (int i = lines.size(); i < 100000; ++i)
            lines.append(far.addDays(i / 1440).toString(u"yyyy/MM/dd "_s)
                + QTime(0, 0).addSecs(60 * (i % 1440)).toString(u"H:mm"_s) + u" CH3,REC ;番組"_s);
    }
    writeLines(dir.filePath(u"RAVIVAR.LST"_s), lines);
    const QString guide = dir.filePath(u"guide.tvpi"_s);
    if (load == Load::Guide) {
        QFile f(guide);
        // If the guide cannot be written, the load returns without a figure.
        if (!f.open(QIODevice::WriteOnly) || f.write(guideFile()) < 0)
            return;
    }

    // Stamps left by an earlier load would otherwise fall in this run's matching window.
    unit.clearReceived();
    Child ravivar;
    QProcessEnvironment programEnv = env;
    programEnv.insert(u"RAVIVAR_TRACE_STARTUP"_s, u"1"_s);
    ravivar.start(program, {}, programEnv);
    // The first entry is due startAllowance seconds after `now`, and the window gets the same time
    // to appear.
    if (!waitFor([&] { return ravivar.err.contains("window shown"); }, startAllowance * 1000)) {
        std::printf("%s: the window was not shown in time; the program said:\n%s\n", name,
            ravivar.err.constData());
        g_allMet = false;
        return;
    }
    const QString pid = QString::number(ravivar.process.processId());
    QString mainWindow;
    // The main window is the first visible window of this process's pid. After 20 s without one,
    // mainWindow stays empty.
    waitFor(
        [&] {
            mainWindow = xdotool(env, { u"search"_s, u"--onlyvisible"_s, u"--pid"_s, pid })
                             .split(u'\n')
                             .value(0);
            return !mainWindow.isEmpty();
        },
        20000);
    spin(2000);
    const QDateTime ready = QDateTime::currentDateTime();

    QList<double> delays;
    for (const QDateTime &d : std::as_const(due)) {
        // Entries due less than 2 s after ready are skipped and not counted, so "entries run" may
        // fall below entries.
        if (d < ready.addSecs(2))
            continue;
        // A second before the entry, the load; after it, the window closed for the next round.
        spin(int(QDateTime::currentDateTime().msecsTo(d)) - 1000);
        if (load == Load::Editor)
            xdotoolLater(
                env, { u"windowactivate"_s, u"--sync"_s, mainWindow, u"key"_s, u"ctrl+e"_s });
        else if (load == Load::Guide) {
            // As a browser's "open with" would: on the same display.
            QProcess import;
            import.setProgram(program);
            import.setArguments({ u"--import"_s, guide });
            import.setProcessEnvironment(env);
            import.startDetached();
        }
        // Up to 4 s past due, beyond the 3 s matching window.
        spin(int(QDateTime::currentDateTime().msecsTo(d)) + 4000);
        const QString title = load == Load::Editor ? u"予約の編集"_s : u"番組の録画予約"_s;
        // The window is found by its title, and the "%1" in xdotool's chain stands for the first
        // match; the editor closes with alt+F4, the import window with Escape.
        if (load != Load::Idle)
            xdotoolLater(env,
                { u"search"_s, u"--name"_s, title, u"windowactivate"_s, u"--sync"_s, u"%1"_s,
                    u"key"_s, load == Load::Editor ? u"alt+F4"_s : u"Escape"_s });
        // The first stamp from 1,000 ms early to under 3,000 ms late counts. With the idle spacing
        // of 3 s, the next entry's byte lands at +3,000 ms and the strict bound excludes it.
        for (const UnitSim::Received &r : unit.received()) {
            // Microsecond stamp less the due moment in microseconds, in ms: 250 µs late gives
            // 0.25.
            const double delta = double(r.atUsecs - d.toMSecsSinceEpoch() * 1000) / 1000.0;
            if (delta >= -1000 && delta < 3000) {
                delays.append(delta);
                break;
            }
        }
    }
    spin(1000);
    std::sort(delays.begin(), delays.end());
    if (delays.isEmpty()) {
        std::printf("%s: no entry was measured\n", name);
        g_allMet = false;
        return;
    }
    // With 15 delays the median is index 7 and the 95th percentile min(14, 1425 / 100) = 14, the
    // worst; with 6 they are index 3 and 5.
    const double median = delays.at(delays.size() / 2);
    const double p95
        = delays.at(std::min<qsizetype>(delays.size() - 1, (delays.size() * 95) / 100));
    // Informative only, always met.
    report(
        qPrintable(u"%1: entries run"_s.arg(QString::fromUtf8(name))), delays.size(), "", "", true);
    report(qPrintable(u"%1: first byte late by, median"_s.arg(QString::fromUtf8(name))), median,
        "ms", "<= 1 ms", median >= 0 && median <= 1);
    report(qPrintable(u"%1: first byte late by, 95th percentile"_s.arg(QString::fromUtf8(name))),
        p95, "ms", "<= 2 ms", p95 >= 0 && p95 <= 2);
    // Only the worst allows an early byte; median and 95th percentile need a value of at least 0.
    report(qPrintable(u"%1: first byte late by, worst"_s.arg(QString::fromUtf8(name))),
        delays.last(), "ms", "< 100 ms", delays.last() < 100);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_due <ravivar executable> [--quick]\n");
        return 2;
    }
    const QString executable = QFileInfo(args.at(1)).absoluteFilePath();
    // The entries per load: 6 with --quick, otherwise 15.
    const int entries = args.contains(u"--quick"_s) ? 6 : 15;
    for (const char *tool : { "Xvfb", "openbox", "xdotool" }) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            std::printf("%s is not installed: nothing measured\n", tool);
            return 1;
        }
    }
    Child xvfb;
    // Xvfb's stdout is read on its own, since -displayfd 1 makes it write its display number
    // there.
    xvfb.process.setProcessChannelMode(QProcess::SeparateChannels);
    xvfb.start(u"Xvfb"_s,
        { u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s, u"1280x800x24"_s, u"-nolisten"_s,
            u"tcp"_s },
        QProcessEnvironment::systemEnvironment());
    QByteArray number;
    // Output is gathered until a full line has come, for up to 20 s.
    waitFor(
        [&] {
            number += xvfb.process.readAllStandardOutput();
            return number.contains('\n');
        },
        20000);
    if (!number.contains('\n')) {
        std::printf("Xvfb did not start\n");
        return 1;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A display number such as "1\n" becomes ":1". xcb puts the program's windows on that display.
    env.insert(u"DISPLAY"_s, u":"_s + QString::fromLatin1(number.trimmed()));
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    // The program, openbox and xdotool get no session bus address from this environment.
    env.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
    Child wm;
    // Declared after xvfb, so it is ended first.
    wm.start(u"openbox"_s, {}, env);
    QTemporaryDir unitDir;
    UnitSim unit;
    if (!unit.start(unitDir.filePath(u"com1"_s))) {
        std::fprintf(
            stderr, "cannot start the simulated unit: %s\n", qPrintable(unit.errorString()));
        return 1;
    }
    std::printf("%-58s %10s %-3s %-19s\n", "figure", "value", "", "target");
    // "--only=editor" gives "editor". Any other value runs no load and leaves g_allMet true.
    const QString only = args.filter(u"--only="_s).value(0).mid(7);
    if (only.isEmpty() || only == u"idle"_s)
        measure(env, executable, unit, Load::Idle, entries, "idle");
    if (only.isEmpty() || only == u"editor"_s)
        measure(env, executable, unit, Load::Editor, entries, "editor opening 100,000 lines");
    if (only.isEmpty() || only == u"guide"_s)
        measure(env, executable, unit, Load::Guide, entries, "10 MB guide handed over");
    std::printf("%s\n", g_allMet ? "all targets met" : "SOME TARGETS NOT MET");
    return g_allMet ? 0 : 1;
}
