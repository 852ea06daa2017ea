#include "execution/busysign.h"
#include "execution/execution.h"

#include "core/context.h"
#include "core/textops.h"
#include "core/titles.h"
#include "link/link.h"
#include "schedule/schedule.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int LogKeepLines = 99;
constexpr int EntryCommandLimit = 20;

// Makes room for the line an entry that actually runs is about to add.
void cutLog(Context &ctx)
{
    ListBox &log = ctx.form.lstLog;
    if (log.items.size() <= LogKeepLines)
        return;
    log.items.resize(LogKeepLines);
    if (log.currentIndex >= LogKeepLines)
        log.currentIndex = -1;
    ctx.changed(FormPart::Log);
}

void addLogLine(Context &ctx, const QString &line)
{
    ListBox &log = ctx.form.lstLog;
    log.items.prepend(line);
    if (log.currentIndex >= 0)
        ++log.currentIndex; // the selected line stays selected
    ctx.changed(FormPart::Log);
}

// The log line's head: date, weekday, time and commands, padded to the command column's width.
QString logHead(const Context &ctx, const Entry &entry)
{
    const QString head
        = entry.date + u' ' + WeekdayMark(entry.date) + entry.time + u' ' + entry.command + u' ';
    return head.leftJustified(ctx.st.CommandLen + 22, u' ');
}

} // namespace

bool ShowBusySign(Context &ctx)
{
    if (!ctx.form.txtNextEnabled)
        return false;
    ctx.form.txtNextEnabled = false;
    ctx.form.busyCursor = true;
    ctx.changed(FormPart::Next);
    ctx.changed(FormPart::Busy);
    return true;
}

void ClearBusySign(Context &ctx)
{
    ctx.form.txtNextEnabled = true;
    ctx.form.busyCursor = false;
    ctx.changed(FormPart::Next);
    ctx.changed(FormPart::Busy);
    Q_EMIT ctx.entryFinished();
}

RunOutcome RunEntry(Context &ctx, const Entry &entry)
{
    // Only the run that put the busy sign up takes it down: a run inside another one (or inside
    // the list check) leaves it to the outer one.
    const bool ownsBusySign = ShowBusySign(ctx);
    ProgramState &st = ctx.st;
    const QDateTime started = ctx.clock().now(); // what comes due from here on must not be lost
    const QString head = st.ListChecking ? QString() : logHead(ctx, entry);
    RunOutcome outcome;
    outcome.comment = entry.comment;
    const bool told = !st.ListChecking;
    if (told) {
        const std::optional<QDateTime> due = entry.manual ? std::nullopt : EntryDue(entry);
        Q_EMIT ctx.entryStarted(entry.manual, due.value_or(QDateTime()));
    }

    st.ResultMark = u" "_s;
    // A line without a command sends nothing and needs no unit; its log line says so.
    const bool noCommand = OneBased::trim(entry.command).isEmpty();
    if (!ctx.form.chkNoPX && !entry.skip && !noCommand) {
        st.Connected = PXCheck(ctx);
        if (!st.Connected)
            st.ResultMark = u"C"_s;
    }
    if (ctx.form.chkNoPX)
        st.ResultMark = u"N"_s;
    if (st.ForceTx)
        st.ResultMark = u"F"_s;

    if (noCommand && !entry.skip) {
        st.ResultMark = u"E"_s;
    } else if (!entry.skip && (st.Connected || st.ForceTx || ctx.form.chkNoPX)) {
        const Fields commands = SplitFields(entry.command, u","_s, false, EntryCommandLimit);
        for (int i = 1; i <= commands.n; ++i)
            RunCommand(ctx, commands[i], outcome.comment);
        if (outcome.comment.startsWith(u";手動送信"_s) && ctx.form.chk1Step)
            ctx.dialogs().message(u"コマンド終了"_s, MessageTitle);
        cutLog(ctx);
        // The list check looks for a new day once, after all its dry runs.
        if (!st.ListChecking)
            CheckDayChange(ctx, started);
    } else if (entry.skip) {
        st.ResultMark = u"S"_s;
    }
    outcome.mark = st.ResultMark;

    if (!st.ListChecking) {
        outcome.logLine = outcome.mark + u' ' + head.left(head.size() - 1) + u' ' + outcome.comment;
        addLogLine(ctx, outcome.logLine);
        Q_EMIT ctx.entryLogged(outcome.logLine);
    }

    if (ownsBusySign)
        ClearBusySign(ctx);
    return outcome;
}

void ManualRun(Context &ctx, const QString &text)
{
    if (!ctx.form.txtNextEnabled)
        return;
    // Nothing to run (the empty txtNext while nothing is pending) and no day to log it under.
    Entry entry = ParsePending(text);
    if (!dateOf(entry.date))
        return;

    ctx.Timer1().stop();
    entry.comment = u";手動送信"_s;
    entry.manual = true;
    RunEntry(ctx, entry);
    // From the clock: the pending entry keeps its second however long this run took.
    ArmScheduler(ctx);
}
