// The program among the user's other tools, measured from outside: an edit of the reservation
// file reaching the upcoming list of the running program, the list check from the command line
// as a whole process, and a second start handing over to the first.
//   bench_desktop <path of the ravivar executable> [--quick]
#include "unitsim.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Measures the running program from outside and prints each figure through report against its
// target. main starts the simulated unit, builds one temporary folder through Setup, writes 1,000
// reservation lines and 1,000 macro lines, starts a copy through Running with startup tracing on
// and waits for "window shown" on its stderr. editReachesTheList and secondStart then read that
// one stderr buffer of the running copy, so they must run while it lives. checkAsAProcess runs
// separate short processes through timedRun. g_allMet starts true, turns false at the first unmet
// target and stays false, and it becomes the exit status.
bool g_allMet = true;

void report(const char *what, double value, const char *unit, const char *target, bool met)
{
    // The fixed widths line the figures up under the header main prints, and fflush shows each
    // line at once even when stdout is a pipe.
    std::printf(
        "%-56s %10.2f %-4s target %-10s %s\n", what, value, unit, target, met ? "met" : "NOT MET");
    std::fflush(stdout);
    g_allMet = g_allMet && met;
}

void spin(int ms)
{
    // A local event loop rather than a sleep, so queued signals such as readyReadStandardError
    // keep being delivered and Running::err keeps growing while this waits.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QByteArray crlf(const QStringList &lines)
{
    // Every line ends with CR LF, the last included: {"a", "b"} becomes "a\r\nb\r\n", encoded as
    // UTF-8.
    QByteArray out;
    for (const QString &line : lines)
        out += line.toUtf8() + "\r\n";
    return out;
}

// As most editors save: a new file beside it, renamed over it.
bool saveByRename(const QString &path, const QStringList &lines)
{
    // The list goes to path plus ".new" first and rename then replaces the old file in one step,
    // so the reservation file is never seen half-written.
    const QString temp = path + u".new"_s;
    QFile f(temp);
    if (!f.open(QIODevice::WriteOnly) || f.write(crlf(lines)) < 0)
        return false;
    f.close();
    QFile::remove(path + u"~"_s);
    // rename returns 0 on success; any other value makes the save fail, and editReachesTheList
    // then stops its rounds.
    return std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData())
        == 0;
}

double median(QList<double> values)
{
    // values is a copy, so sorting leaves the caller's list alone. With an even count the upper
    // middle value is taken: {4,1,3,2} sorts to {1,2,3,4} and index 2 gives 3. An empty list gives
    // -1, which every caller counts as unmet.
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}

QStringList macroLines(int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out.append(u"REC%1 D1/%2,WAIT(5),D2/%3(40) 録画"_s.arg(i).arg(i % 100).arg(i % 50));
    return out;
}

QStringList reservationLines(int n)
{
    const QString days = u"日月火水木金土"_s;
    QStringList out;
    for (int i = 0; i < n; ++i)
        out.append(u"%1 %2:%3 REC%4,D1/%5 ;line %6"_s.arg(days.at(i % 7))
                       .arg(i % 24)
                       .arg(i % 60, 2, 10, QChar(u'0'))
                       .arg(i % 1000)
                       .arg(i % 100)
                       .arg(i));
    return out;
}

// A folder with a copy of the program, its settings (COM1 = the simulated unit) and its files.
struct Setup
{
    // QTemporaryDir removes the folder and all it holds when Setup is destroyed.
    QTemporaryDir dir;
    QString program;
    QString reserv;
    QString macros;

    Setup(const QString &executable, const QString &unitLink)
    {
        program = dir.filePath(u"ravivar"_s);
        QFile::copy(executable, program);
        QFile::setPermissions(program, QFile::permissions(executable));
        reserv = dir.filePath(u"RAVIVAR.LST"_s);
        macros = dir.filePath(u"RAVIVAR.MAC"_s);
        QFile ini(dir.filePath(u"RAVIVAR.INI"_s));
        if (ini.open(QIODevice::WriteOnly)) {
            // RESERVFILE and MACROFILE hold the full paths in this folder, and COM1 is the unit's
            // link path, so the copy talks to the simulated unit.
            ini.write(crlf({ u"[OPTION]"_s, u"COMPORT= 1"_s, u"RESERVFILE="_s + reserv,
                u"MACROFILE="_s + macros, u"DISPDAYS= 3"_s, u"[OPTION1]"_s, u"PXCHECK= 0"_s,
                u"[PORTS]"_s, u"COM1="_s + unitLink }));
        }
    }
};

// The running program and what it traces on stderr.
struct Running
{
    QProcess process;
    // Every stderr byte since start. Measurements remember an offset into it to look only at newer
    // text, so it is never cleared.
    QByteArray err;

    void start(const QString &program)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"RAVIVAR_TRACE_STARTUP"_s, u"1"_s);
        process.setProcessEnvironment(env);
        // Connected before start, so no early trace is lost.
        QObject::connect(&process, &QProcess::readyReadStandardError, &process,
            [this] { err += process.readAllStandardError(); });
        process.start(program, {});
        process.waitForStarted();
    }
    // Waits until stderr holds text (counted from `from`); the moment it was seen, or -1.
    qint64 waitFor(
        const QByteArray &text, qsizetype from, int timeoutMs, const QElapsedTimer &clock)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs && process.state() == QProcess::Running) {
            if (err.indexOf(text, from) >= 0)
                return clock.elapsed();
            spin(2);
        }
        return err.indexOf(text, from) >= 0 ? clock.elapsed() : -1;
    }
    ~Running()
    {
        // terminate first, kill if the program has not ended within 5 s, then wait again so it has
        // ended before the QProcess is destroyed.
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(2000);
    }
};

// Runs a process to its end; its wall time in ms, or -1 when it failed or ended with another
// status than expected.
double timedRun(const QString &program, const QStringList &arguments, int expectedStatus)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    process.setProcessEnvironment(env);
    QElapsedTimer t;
    // The timer starts before start, so the figure includes the launch. A run over 30 s, a crash
    // or any exit code other than expectedStatus gives -1.
    t.start();
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != expectedStatus)
        return -1;
    return double(t.elapsed());
}

void editReachesTheList(Setup &setup, Running &run, int repeats)
{
    // The list only grows: each round adds one entry and saves the whole list, so round i saves
    // 1,000 + i + 1 lines.
    QStringList lines = reservationLines(1000);
    const QString tomorrow = QDate::currentDate().addDays(1).toString(u"yyyy/MM/dd"_s);
    QList<double> times;
    for (int i = 0; i < repeats; ++i) {
        // Count what the list holds now, then add an entry for tomorrow: one more.
        const qsizetype from = run.err.size();
        // The count is the number after the last "files reloaded, ", which is 16 characters long,
        // read up to the next space: "files reloaded, 42 …" gives 42. Before any reload it is -1
        // and the count check is skipped.
        const qsizetype lastReload = run.err.lastIndexOf("files reloaded, ");
        const int before
            = lastReload < 0 ? -1 : run.err.mid(lastReload + 16).split(' ').value(0).toInt();
        // The minute is the round number, two digits: round 3 adds "<tomorrow> 12:03:00 REC3
        // ;added".
        lines.append(tomorrow + u" 12:%1:00 REC%2 ;added"_s.arg(i, 2, 10, QChar(u'0')).arg(i));
        QElapsedTimer clock;
        clock.start();
        if (!saveByRename(setup.reserv, lines))
            break;
        // Only traces after offset `from`, written since this save, count.
        const qint64 seen = run.waitFor("upcoming\n", from, 20000, clock);
        const QByteArray said = run.err.mid(from);
        const int after
            = said.mid(said.indexOf("files reloaded, ") + 16).split(' ').value(0).toInt();
        // No trace within 20 s, or a count that did not rise by exactly one, prints everything the
        // program said, reports the figure unmet and drops the remaining rounds.
        if (seen < 0 || (before >= 0 && after != before + 1)) {
            std::fprintf(stderr, "the program said: %s\n", run.err.constData());
            report("edit of 1,000 lines in the upcoming list", -1, "ms", "< 2000 ms", false);
            return;
        }
        times.append(double(seen));
        spin(1200); // apart from the next edit, and out of the second of this reload
    }
    // If the first save fails, times is empty and median gives -1, which is unmet.
    const double m = median(times);
    report("edit of 1,000 lines in the upcoming list (median)", m, "ms", "< 2000 ms",
        m >= 0 && m < 2000);
}

void checkAsAProcess(const QString &executable, int repeats)
{
    QTemporaryDir dir;
    const QString list = dir.filePath(u"big.lst"_s);
    const QString macros = dir.filePath(u"big.mac"_s);
    QStringList lines;
    for (int i = 0; i < 10; ++i)
        lines.append(reservationLines(1000));
    // No macro line names NOSUCH, so the list holds an error and the run is expected to end with
    // status 1.
    lines.append(u"月 7:00 NOSUCH ;an error to print"_s);
    QFile l(list), m(macros);
    // If the files cannot be opened, no figure is printed and g_allMet is unchanged.
    if (!l.open(QIODevice::WriteOnly) || !m.open(QIODevice::WriteOnly))
        return;
    l.write(crlf(lines));
    m.write(crlf(macroLines(1000)));
    l.close();
    m.close();
    QList<double> times;
    timedRun(executable, { u"--check"_s, list, u"--macros"_s, macros }, 1); // warm the cache
    for (int i = 0; i < repeats; ++i)
        times.append(timedRun(executable, { u"--check"_s, list, u"--macros"_s, macros }, 1));
    const double med = median(times);
    // One failed run fails the figure even when the median passes, since -1 sorts first and is
    // seldom the median.
    report("--check of 10,000 lines, 1,000 macros (median)", med, "ms", "< 500 ms",
        med >= 0 && med < 500 && !times.contains(-1));
}

void secondStart(Setup &setup, Running &run, int repeats)
{
    QList<double> times;
    // "window raised" traces already in err. Each second start must add exactly one: with 9
    // repeats and 2 before, 11 are needed.
    const int raisedBefore = int(run.err.count("window raised"));
    for (int i = 0; i < repeats; ++i)
        times.append(timedRun(setup.program, {}, 0));
    // Leaves the first program time to trace its last raise.
    spin(500);
    const bool allRaised = int(run.err.count("window raised")) == raisedBefore + repeats;
    const double med = median(times);
    report("second start handing over to the first (median)", med, "ms", "< 300 ms",
        med >= 0 && med < 300 && allRaised && !times.contains(-1));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_desktop <ravivar executable> [--quick]\n");
        return 2;
    }
    const QString executable = QFileInfo(args.at(1)).absoluteFilePath();
    // Only the second start and --check use this count; editReachesTheList always runs 5 rounds.
    const int repeats = args.contains(u"--quick"_s) ? 5 : 9;
    // Declared before unit, so the folder outlives it.
    QTemporaryDir unitDir;
    UnitSim unit;
    if (!unit.start(unitDir.filePath(u"com1"_s))) {
        std::fprintf(
            stderr, "cannot start the simulated unit: %s\n", qPrintable(unit.errorString()));
        return 1;
    }
    std::printf("%-56s %10s %-4s %-17s\n", "figure", "value", "", "target");

    Setup setup(executable, unit.linkPath());
    QFile l(setup.reserv), m(setup.macros);
    if (l.open(QIODevice::WriteOnly) && m.open(QIODevice::WriteOnly)) {
        l.write(crlf(reservationLines(1000)));
        m.write(crlf(macroLines(1000)));
    }
    l.close();
    m.close();
    // Declared after setup, so the program is ended before its folder is removed.
    Running run;
    run.start(setup.program);
    QElapsedTimer clock;
    clock.start();
    // clock serves only waitFor's interface here. Without the trace within 20 s, the program's
    // output is printed and the run ends with status 1.
    if (run.waitFor("window shown", 0, 20000, clock) < 0) {
        std::fprintf(stderr, "the program did not start: %s\n", run.err.constData());
        return 1;
    }
    spin(1500); // the start's link check
    editReachesTheList(setup, run, 5);
    secondStart(setup, run, repeats);
    // The original executable, not the copy, with its own folder.
    checkAsAProcess(executable, repeats);
    std::printf("%s\n", g_allMet ? "all targets met" : "SOME TARGETS NOT MET");
    return g_allMet ? 0 : 1;
}
