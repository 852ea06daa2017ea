#include "execution/runentry.h"

#include "core/context.h"
#include "core/runguard.h"
#include "core/runlog.h"
#include "core/textops.h"
#include "core/titles.h"
#include "execution/owners.h"
#include "execution/runcommand.h"
#include "link/link.h"
#include "schedule/occurrence.h"
#include "schedule/pending.h"
#include "schedule/scheduler.h"

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

constexpr int LogKeepLines = 99;
constexpr int EntryCommandLimit = 20;

// The log line's head: date, weekday, time and commands, padded to the command column's width.
QString logHead(const Context &ctx, const Entry &entry)
{
    const QString head
        = entry.date + u' ' + weekdayMark(entry.date) + entry.time + u' ' + entry.command + u' ';
    return head.leftJustified(ctx.settings().commandLen + 22, u' ');
}

// The log line's entry: the head without its last blank, then the comment.
QString shownEntry(const QString &head, const QString &comment)
{
    return head.left(head.size() - 1) + u' ' + comment;
}

} // namespace

RunOutcome runEntry(
    Context &ctx, const Owners &owners, const Entry &entry, const RunOptions &options)
{
    const RunGuard run(ctx);
    RunOutcome outcome;
    outcome.started = ctx.clock().now(); // what comes due from here on must not be lost
    outcome.manual = entry.manual;
    outcome.comment = entry.comment;
    const QString head = options.dryRun ? QString() : logHead(ctx, entry);
    if (!options.dryRun) {
        if (!entry.manual) {
            if (const std::optional<QDateTime> due = entryDue(entry))
                outcome.due = *due;
            // Woken a hair before its second, a run holds its first byte to it: it starts there.
            if (outcome.due.isValid() && outcome.started < outcome.due)
                outcome.started = outcome.due;
        }
        outcome.shown = head; // until the comment is final
        ctx.runsToLog().append(&outcome);
        Q_EMIT ctx.entryStarted(entry.manual, outcome.due);
    }
    // The texts of this run, not of a run inside it.
    Link &link = owners.link;
    const QMetaObject::Connection collecting = QObject::connect(
        &link, &Link::sent, &ctx, [&ctx, &outcome, depth = run.depth()](const QString &text) {
            if (RunGuard::currentDepth(ctx) != depth)
                return;
            if (outcome.sent.isEmpty())
                outcome.firstSent = ctx.clock().now();
            outcome.sent.append(text);
        });

    RunGuard::setMark(ctx, RunMark::None);
    // A line without a command sends nothing and needs no unit; its log line says so.
    const bool noCommand = OneBased::trim(entry.command).isEmpty();
    if (options.checkLink && !entry.skip && !noCommand) {
        if (!link.check())
            RunGuard::setMark(ctx, RunMark::Unanswered);
    }
    if (!options.send)
        RunGuard::setMark(ctx, RunMark::NoCheck);
    if (link.forcedSending())
        RunGuard::setMark(ctx, RunMark::Forced);

    if (noCommand && !entry.skip) {
        RunGuard::setMark(ctx, RunMark::NoCommand);
    } else if (!entry.skip && (link.answered() || link.forcedSending() || !options.send)) {
        const QList<Command> commands = parseCommandList(entry.command, EntryCommandLimit);
        RunOptions each = options;
        each.byHand = runsAsByHand(entry);
        for (qsizetype i = 0; i < commands.size() && !(RunGuard::cut(ctx) && !options.dryRun); ++i)
            runCommand(ctx, owners, commands.at(i), outcome.comment, each);
        if (each.byHand && options.stepMode)
            ctx.dialogs().message(u"コマンド終了"_s, MessageTitle);
        ctx.runLog().makeRoom(LogKeepLines); // room for the line this run adds
        // The list check looks for a new day once, after all its dry runs.
        if (!options.dryRun)
            checkDayChange(ctx, owners.scheduler, outcome.started);
    } else if (entry.skip) {
        RunGuard::setMark(ctx, RunMark::Skipped);
    }
    if (RunGuard::cut(ctx) && !options.dryRun)
        RunGuard::setMark(ctx, RunMark::Cut);
    outcome.mark = RunGuard::mark(ctx);
    QObject::disconnect(collecting);

    // Logged as cut already, when the program's end came during the run.
    if (!options.dryRun && ctx.runsToLog().removeOne(&outcome)) {
        outcome.shown = shownEntry(head, outcome.comment);
        ctx.runLog().add(logLineText(outcome));
        Q_EMIT ctx.entryLogged(outcome);
    }
    return outcome;
}

void cutRunForSleep(Context &ctx, Link &link)
{
    if (ctx.runsToLog().isEmpty())
        return;
    RunGuard::setCut(ctx);
    Q_EMIT link.waitsCut();
}

void logRunsCut(Context &ctx)
{
    QList<RunOutcome *> &runs = ctx.runsToLog();
    while (!runs.isEmpty()) {
        RunOutcome cut = *runs.takeLast();
        cut.mark = RunMark::Cut;
        cut.shown = shownEntry(cut.shown, cut.comment);
        ctx.runLog().makeRoom(LogKeepLines);
        ctx.runLog().add(logLineText(cut));
        Q_EMIT ctx.entryLogged(cut);
    }
}

RunOutcome passOverEntry(Context &ctx, const Entry &entry)
{
    RunOutcome outcome;
    outcome.mark = RunMark::PassedOver;
    outcome.comment = entry.comment;
    outcome.started = ctx.clock().now();
    if (const std::optional<QDateTime> due = entryDue(entry))
        outcome.due = *due;
    const QString head = logHead(ctx, entry);
    outcome.shown = shownEntry(head, outcome.comment);
    ctx.runLog().makeRoom(LogKeepLines); // room for the line this run adds
    ctx.runLog().add(logLineText(outcome));
    return outcome;
}

void manualRun(
    Context &ctx, const Owners &owners, const Occurrence &occurrence, const RunOptions &options)
{
    if (RunGuard::underWay(ctx))
        return;
    // No day to log it under.
    if (!occurrence.date.isValid())
        return;
    const Entry entry = byHand(occurrence);
    owners.scheduler.timer().stop();
    runEntry(ctx, owners, entry, options);
    // From the clock: the pending entry keeps its second however long this run took.
    armScheduler(ctx, owners.scheduler);
}

} // namespace ravivar
