#include "execution/busysign.h"
#include "execution/entrycommand.h"
#include "execution/execution.h"

#include "core/context.h"
#include "core/textops.h"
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
QString logHead(const Context &ctx)
{
    const ProgramState &st = ctx.st;
    const QString head = st.NextDate + u' ' + WeekdayMark(st.NextDate) + st.NextTime + u' '
        + st.NextCommand + u' ';
    return head.leftJustified(st.CommandLen + 22, u' ');
}

// The first field of an entry text, as ParsePending reads it.
QString firstField(const QString &text)
{
    QString t = text.startsWith(u"S "_s) ? text.mid(2) : text;
    const qsizetype semicolon = t.indexOf(u';');
    if (semicolon >= 0)
        t.truncate(semicolon);
    return SplitFields(trim(t), u" "_s, true, 1)[1];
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

void RunEntry(Context &ctx)
{
    // Only the run that put the busy sign up takes it down: a run inside another one (or inside
    // the list check) leaves it to the outer one.
    const bool ownsBusySign = ShowBusySign(ctx);
    ProgramState &st = ctx.st;
    const QDateTime started = ctx.clock.now(); // what comes due from here on must not be lost
    const bool told = !st.ListChecking;
    if (told)
        Q_EMIT ctx.entryStarted();

    // The entry as it stands now: the settings accept may move the pending fields on to the
    // next entry during the run's waits, and that entry must neither run in this one's place
    // nor lend it its comment.
    const QString head = st.ListChecking ? QString() : logHead(ctx);
    const QString date = st.NextDate;
    const QString time = st.NextTime;
    const QString commandList = st.NextCommand;
    const QString startComment = st.NextComment;
    const bool skip = st.SkipNext;
    QString comment = st.NextComment;

    st.ResultMark = u" "_s;
    if (!ctx.form.chkNoPX && !skip) {
        st.Connected = PXCheck(ctx);
        if (!st.Connected)
            st.ResultMark = u"C"_s;
    }
    if (ctx.form.chkNoPX)
        st.ResultMark = u"N"_s;
    if (st.ForceTx)
        st.ResultMark = u"F"_s;

    if (!skip && (st.Connected || st.ForceTx || ctx.form.chkNoPX)) {
        const Fields commands = SplitFields(commandList, u","_s, false, EntryCommandLimit);
        for (int i = 1; i <= commands.n; ++i)
            RunEntryCommand(ctx, commands[i], comment);
        if (comment.startsWith(u";手動送信"_s) && ctx.form.chk1Step)
            ctx.dialogs().message(u"コマンド終了"_s, u"RAVivar"_s);
        cutLog(ctx);
        // The list check looks for a new day once, after all its dry runs.
        if (!st.ListChecking)
            CheckDayChange(ctx, started);
    } else if (skip) {
        st.ResultMark = u"S"_s;
    }

    // The comment with the names of unresolved commands goes back into the pending fields,
    // unless they have moved on to another entry meanwhile.
    if (st.NextDate == date && st.NextTime == time && st.NextCommand == commandList
        && st.NextComment == startComment && st.SkipNext == skip)
        st.NextComment = comment;

    const QString line = st.ResultMark + u' ' + head.left(head.size() - 1) + u' ' + comment;
    if (!st.ListChecking)
        addLogLine(ctx, line);
    if (told)
        Q_EMIT ctx.entryLogged(line);

    if (ownsBusySign)
        ClearBusySign(ctx);
}

void ManualRun(Context &ctx, const QString &text)
{
    if (!ctx.form.txtNextEnabled)
        return;
    // Nothing to run (the empty txtNext while nothing is pending) and no day to log it under.
    if (!dateOf(firstField(text)))
        return;

    ctx.Timer1.stop();
    ParsePending(ctx, text);
    ctx.st.NextComment = u";手動送信"_s;
    RunEntry(ctx);
    PendingTextChange(ctx);
    // From the clock: the pending entry keeps its second however long this run took.
    ArmScheduler(ctx);
}
