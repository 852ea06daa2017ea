// Rebuilding the upcoming list and the list check on large files.
#include "core/context.h"
#include "core/runguard.h"
#include "execution/listcheck.h"
#include "execution/macros.h"
#include "execution/owners.h"
#include "schedule/scheduler.h"
#include "schedule/upcoming.h"
#include "support/scripteddialogs.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

using namespace ravivar;

using namespace Qt::StringLiterals;

namespace {

// A function-local static, so every benchmark in the process shares one temporary folder; it is
// created on first use and removed when the process ends.
QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// Each line ends in CRLF, and any earlier file of that name is overwritten. The path is returned
// even when the open fails, and the file is then left as it was.
QString writeLines(const QString &name, const QStringList &lines)
{
    const QString path = scratch().filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        for (const QString &line : lines)
            f.write(line.toUtf8() + "\r\n");
    }
    return path;
}

// Each benchmark gets its own context pointed at the scratch folder. The command length is 26 and
// the clock is fixed at 00:00:01 on 2026-12-13, so the list built from weekday lines does not
// depend on when the run happens.
std::unique_ptr<Context> makeContext()
{
    auto ctx = scriptedContext();
    ctx->setAppFolder(scratch().path());
    ctx->settingsOwner().setPath(scratch().filePath(u"RAVIVAR.INI"_s));
    ctx->settingsOwner().change([&](Settings &s) { s.commandLen = 26; });
    ctx->clock().setNow(QDateTime(QDate(2026, 12, 13), QTime(0, 0, 1)));
    return ctx;
}

const QString kWeekdays = u"日月火水木金土"_s;

// `lines` weekday lines spread over the week and the day; with DispDays 21 each is listed 3 times.
QStringList weekdayLines(int lines)
{
    QStringList out;
    out.reserve(lines);
    for (int i = 0; i < lines; ++i) {
        const int minute = (i * 7) % (24 * 60);
        out.append(u"%1 %2:%3 D%4/%5,REC%6 ;line %7"_s.arg(kWeekdays.at(i % 7))
                       .arg(minute / 60)
                       .arg(minute % 60, 2, 10, QChar(u'0'))
                       .arg(i % 8 + 1)
                       .arg(i % 100)
                       .arg(i % 1000)
                       .arg(i));
    }
    return out;
}

void BM_BuildReservList(benchmark::State &state)
{
    // The argument is the number of upcoming items wanted, so a third of it in lines reaches about
    // that count: 30000 gives 10000 lines.
    const int items = int(state.range(0));
    auto ctx = makeContext();
    ctx->settingsOwner().change([&](Settings &s) { s.dispDays = 21; });
    const QString list = writeLines(u"build.lst"_s, weekdayLines(items / 3));
    Scheduler &sch = ravivar::makeOwners(*ctx).scheduler;
    // Each iteration rebuilds the whole list from the same file, so the timed figure covers
    // reading and expanding it every time.
    for (auto _ : state) {
        ravivar::buildReservList(*ctx, sch, list);
        benchmark::DoNotOptimize(sch.upcoming().size());
    }
    // The window's list is a view over these values: it makes the texts of the rows it shows.
    state.counters["items"] = double(sch.upcoming().size());
}
BENCHMARK(BM_BuildReservList)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

// The 1000 macros are named REC0 to REC999, and each list line names REC(i % 1000), so every call
// in the list names one of them.
void BM_CheckList(benchmark::State &state)
{
    const int lines = int(state.range(0));
    auto ctx = makeContext();
    QStringList macros;
    for (int i = 0; i < 1000; ++i)
        macros.append(u"REC%1 D1/%2,WAIT(5),D2/%3(40) remark"_s.arg(i).arg(i % 100).arg(i % 50));
    const QString list = writeLines(u"check.lst"_s, weekdayLines(lines));
    const ravivar::Owners owners = ravivar::makeOwners(*ctx);
    ravivar::loadMacros(*ctx, owners.macros, writeLines(u"bench.mac"_s, macros));
    for (auto _ : state) {
        ravivar::checkList(*ctx, owners, list);
        // The mark read after each check goes to DoNotOptimize, so the iteration's work is kept as
        // used.
        RunMark mark = ravivar::RunGuard::mark(*ctx);
        benchmark::DoNotOptimize(mark);
    }
}
BENCHMARK(BM_CheckList)->Arg(10000)->Unit(benchmark::kMillisecond);

// Prints each figure that has a target beside it, after the usual table.
class TargetReporter : public benchmark::ConsoleReporter
{
public:
    bool allMet = true;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // Targets are keyed by the full name including the argument, so only the 30000-item build
        // and the 10000-line check are judged; the other sizes only print.
        static const std::map<std::string, double> targetsMs = {
            { "BM_BuildReservList/30000", 50.0 },
            { "BM_CheckList/10000", 200.0 },
        };
        for (const Run &run : runs) {
            const auto target = targetsMs.find(run.benchmark_name());
            // Only iteration rows are judged, so aggregate rows such as means from repetitions are
            // not counted a second time.
            if (target == targetsMs.end() || run.run_type != Run::RT_Iteration)
                continue;
            // The time is in each benchmark's unit, which both registrations set to milliseconds,
            // so it compares directly with targetsMs.
            const double ms = run.GetAdjustedRealTime(); // the benchmarks report milliseconds
            const bool met = ms < target->second;
            allMet = allMet && met;
            std::printf("%-40s %8.2f ms   target < %.0f ms   %s\n", run.benchmark_name().c_str(),
                ms, target->second, met ? "met" : "NOT MET");
        }
    }
};

} // namespace

// The exit code is 1 when any judged figure misses its target. A filter that leaves out both
// judged benchmarks leaves allMet true.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TargetReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.allMet ? 0 : 1;
}
