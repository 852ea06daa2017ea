#include "app/notices.h"

#include "app/noticesruntime.h"
#include "app/sequences.h"
#include "core/context.h"
#include "core/runguard.h"
#include "core/textfile.h"
#include "core/textops.h"
#include "core/titles.h"
#include "desktop/timewatch.h"
#include "link/link.h"
#include "schedule/occurrence.h"
#include "schedule/reservline.h"
#include "schedule/scheduler.h"

#include <QRegularExpression>
#include <QTimer>
#include <algorithm>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

constexpr int MissedShownInBox = 5;
constexpr int MissedShownInNotice = 3;
constexpr qsizetype UnwrittenKept = 1000;
const QString StartEvent = u"起動"_s;
const QString EndEvent = u"終了"_s;

using Urgency = DesktopNotifier::Urgency;

// The facts whose notice is replaced or withdrawn as they change: the link to the unit (lost,
// not answering ahead of an entry, back) and the last run's failure.
const QString LinkFact = u"link"_s;
const QString RunFact = u"run"_s;
// "Back" is good news, not urgent, but stays long enough to be read: 30 seconds.
constexpr int BackNoticeMs = 30 * 1000;

// A check that failed says why: the port is gone, or the unit did not answer.
QString markMeaning(const Context &ctx, const NoticesRuntime &rt, RunMark mark)
{
    if (mark == RunMark::Unanswered)
        return linkFailureReason(ctx, rt.link) + u"。送信しませんでした"_s;
    return runMarkMeaning(mark);
}

QString lateText(qint64 ms)
{
    const qint64 secs = ms / 1000;
    QString text;
    if (secs >= 3600)
        text += QString::number(secs / 3600) + u"時間"_s;
    if (secs >= 60)
        text += QString::number(secs / 60 % 60) + u"分"_s;
    return text + QString::number(secs % 60) + u"秒遅れ"_s;
}

// An entry text for a box or a notice, where the list's column padding only spreads it out.
QString shownEntry(const QString &text)
{
    return OneBased::trim(text).replace(QRegularExpression(u" {2,}"_s), u" "_s);
}

QString linkText(const Link *link)
{
    const LinkState state = link ? link->state() : LinkState::NotConnected;
    return OneBased::trim(linkStateText(state).remove(u'\u3000'));
}

void showBoxWhenIdle(Context &ctx)
{
    NoticesRuntime *rt = noticesRuntime(ctx);
    // A box inside a run would hold the run's waits until it is closed.
    if (!rt || rt->boxToShow.isEmpty() || RunGuard::underWay(ctx))
        return;
    const QString text = std::exchange(rt->boxToShow, QString());
    ctx.dialogs().message(text, MessageTitle);
}

// Writes what could not be written before, then this line; false (with the reason) while the
// journal cannot be written, the lines kept for the next try.
bool writeKept(NoticesRuntime &rt, const QDateTime &at, const QStringList &fields, QString *error)
{
    rt.unwritten.append({ at, fields });
    if (rt.unwritten.size() > UnwrittenKept) {
        rt.unwritten.removeFirst();
        ++rt.unwrittenDropped;
    }
    if (rt.unwrittenDropped > 0) {
        // Say where lines are missing, at the place they would have been.
        if (!rt.journal.append(rt.unwritten.first().at,
                { u"記録欠落"_s, QString::number(rt.unwrittenDropped) + u" 行"_s }, error))
            return false;
        rt.unwrittenDropped = 0;
    }
    while (!rt.unwritten.isEmpty()) {
        if (!rt.journal.append(rt.unwritten.first().at, rt.unwritten.first().fields, error))
            return false;
        rt.unwritten.removeFirst();
    }
    return true;
}

void write(Context &ctx, NoticesRuntime &rt, const QStringList &fields)
{
    QString error;
    if (writeKept(rt, ctx.clock().now(), fields, &error) || rt.unwritableTold)
        return;
    rt.unwritableTold = true;
    const QString text = rt.journal.path() + u" に書き込めません（"_s + error
        + u"）。\n記録を残さずに動作を続けます。"_s;
    rt.notifier.notify(u"記録ファイルに書き込めません"_s, text);
    rt.boxToShow = text;
    if (rt.started)
        QTimer::singleShot(0, &rt, [&ctx] { showBoxWhenIdle(ctx); });
}

// The last session's end: its end line, or, when it has none (it crashed, or its journal could
// not be written to the end), the journal's last line. Lines after an end line and before the
// next start belong to no session.
std::optional<Journal::Line> lastSessionEnd(const Journal &journal)
{
    const std::optional<Journal::Line> boundary = journal.lastLineOf({ StartEvent, EndEvent });
    if (boundary && boundary->event == EndEvent)
        return boundary;
    return journal.lastLine();
}

void onEntryLogged(Context &ctx, NoticesRuntime &rt, const RunOutcome &outcome)
{
    QString entry = outcome.shown;
    while (entry.endsWith(u' '))
        entry.chop(1);
    // A manual run, or a due moment that cannot be read, is never late.
    const bool timed = !outcome.manual && outcome.due.isValid();
    // Late until the first byte reached the unit: a port opened anew may hold it long after the
    // run began.
    const QDateTime from = outcome.firstSent.isValid() ? outcome.firstSent : outcome.started;
    const qint64 lateMs = timed ? outcome.due.msecsTo(from) : 0;
    // A skipped entry did not run, late or not.
    const bool late = timed && lateMs > LateRunMs && outcome.mark != RunMark::Skipped;

    QStringList sent;
    for (const QString &text : outcome.sent)
        sent += Journal::field(text);
    const QString mark = runMarkText(outcome.mark);
    write(ctx, rt,
        { outcome.manual ? u"手動実行"_s
                : late   ? u"遅延実行"_s
                         : u"実行"_s,
            u'[' + mark + u']', timed ? QString::number(lateMs) + u"ms"_s : u"-"_s,
            Journal::field(entry), sent.join(u' ') });
    if (outcome.due.isValid() && rt.missedDue.value(outcome.due) > 0) {
        if (--rt.missedDue[outcome.due] == 0)
            rt.missedDue.remove(outcome.due);
        write(ctx, rt,
            { u"訂正"_s, outcome.due.toString(u"yyyy/MM/dd HH:mm:ss"_s),
                u"未実行と記録した予約を実行しました"_s });
    }

    const QString meaning = markMeaning(ctx, rt, outcome.mark);
    // A run that went well: the warning of an earlier failed one has had its day.
    if (outcome.mark == RunMark::None)
        rt.notifier.withdraw(RunFact);
    if (outcome.mark == RunMark::None && !rt.runFailure.isEmpty()) {
        rt.runFailure.clear();
        Q_EMIT rt.alertChanged();
    } else if (!meaning.isEmpty()) {
        rt.runFailure = mark + u": "_s + meaning;
        Q_EMIT rt.alertChanged();
    }
    if (!late && meaning.isEmpty())
        return;
    const QString summary = late ? u"予約が遅れて実行されました（"_s + lateText(lateMs) + u"）"_s
                                 : u"予約の実行結果: "_s + mark;
    QString body = shownEntry(entry);
    if (!meaning.isEmpty())
        body += u'\n' + mark + u": "_s + meaning;
    if (meaning.isEmpty())
        rt.notifier.notify(summary, body);
    else
        rt.notifier.notify(summary, body, Urgency::Critical, RunFact);
}

void onAnswerChanged(Context &ctx, NoticesRuntime &rt, std::optional<bool> before, bool answered)
{
    Q_EMIT rt.alertChanged();
    if (!before) {
        write(ctx, rt, { u"接続確認"_s, Journal::field(linkText(rt.link)) });
        return;
    }
    write(ctx, rt, { answered ? u"接続回復"_s : u"接続断"_s, Journal::field(linkText(rt.link)) });
    if (!answered) {
        rt.lostTold = true;
        if (rt.checkingAhead)
            return;
        rt.notifier.notify(u"送信機との接続が切れました"_s,
            linkText(rt.link) + u'\n' + linkFailureReason(ctx, rt.link), Urgency::Critical,
            LinkFact);
    } else if (std::exchange(rt.lostTold, false)) {
        // In place of the warning, which is no longer true.
        rt.notifier.notify(u"送信機との接続が戻りました"_s, linkText(rt.link), Urgency::Normal,
            LinkFact, BackNoticeMs);
    }
}

} // namespace

NoticesRuntime *noticesRuntime(Context &ctx)
{
    return ctx.notices();
}

void enableNotices(Context &ctx, const Link &link)
{
    if (noticesRuntime(ctx))
        return;
    auto *rt = new NoticesRuntime(&ctx);
    ctx.setNotices(rt);
    rt->journal.setPath(Journal::pathBeside(ctx.iniPath()));
    QObject::connect(&ctx, &Context::entryLogged, rt,
        [&ctx, rt](const RunOutcome &outcome) { onEntryLogged(ctx, *rt, outcome); });
    QObject::connect(
        &ctx, &Context::entryFinished, rt, [&ctx] { showBoxWhenIdle(ctx); }, Qt::QueuedConnection);
    rt->link = &link;
    QObject::connect(
        &link, &Link::answerChanged, rt, [&ctx, rt](std::optional<bool> before, bool answered) {
            onAnswerChanged(ctx, *rt, before, answered);
        });
}

void watchTimeJumps(Context &ctx, const QDBusConnection &systemBus)
{
    NoticesRuntime *rt = noticesRuntime(ctx);
    if (!rt || rt->timeWatch)
        return;
    rt->timeWatch = new TimeWatch(ctx.clock(), systemBus, rt);
}

QList<DueEntry> entriesDue(Context &ctx, const QDateTime &after, const QDateTime &before)
{
    QList<DueEntry> due;
    const std::optional<TextFile> file = readTextFile(ctx.settings().reservFile);
    if (!file || !(after < before))
        return due;
    QDateTime end = before;
    end.setTime(QTime(before.time().hour(), before.time().minute(), before.time().second()));
    for (const QString &text : file->lines) {
        const ReservLine r = parseReservLine(text);
        const QString commands = OneBased::trim(r.commands);
        if (r.ignored || !r.ok || commands.isEmpty() || isPlaceholderCommand(commands))
            continue;
        // After `after`, before `end`: both ends left out.
        for (const LineRun &run : lineOccurrences(r, after.addMSecs(1), end))
            due.append({ run.due,
                occurrenceText(makeOccurrence(run.day, r.time, r.commands, r.comment),
                    ctx.settings().commandLen) });
    }
    std::stable_sort(due.begin(), due.end(), [](const DueEntry &a, const DueEntry &b) {
        return a.due != b.due ? a.due < b.due : a.text < b.text;
    });
    return due;
}

void journalStart(Context &ctx)
{
    NoticesRuntime *rt = noticesRuntime(ctx);
    if (!rt)
        return;
    rt->journal.setPath(Journal::pathBeside(ctx.iniPath()));
    const QDateTime now = ctx.clock().now();
    const std::optional<Journal::Line> last = lastSessionEnd(rt->journal);
    const bool begun = std::exchange(rt->sessionBegun, true);
    write(ctx, *rt, { StartEvent, Journal::field(programTitle()) });
    if (!begun) {
        for (const QStringList &fields : std::exchange(rt->beforeStart, {}))
            write(ctx, *rt, fields);
    }
    if (!last)
        return; // the first start: nothing was expected to run before it
    const QDateTime from = std::max(last->at, now.addDays(-MissedLookBackDays));
    rt->missed = entriesDue(ctx, from, now);
    // Without its end line the last session may have run on after its last line (its journal
    // could not be written): what came due since then may have run.
    rt->missedUnsure = last->event != EndEvent;
    if (rt->missedUnsure)
        write(ctx, *rt, { u"記録欠落"_s, Journal::stamp(last->at), Journal::stamp(now) });
    for (const DueEntry &e : std::as_const(rt->missed)) {
        ++rt->missedDue[e.due];
        write(ctx, *rt,
            { rt->missedUnsure ? u"未確認"_s : u"未実行"_s,
                e.due.toString(u"yyyy/MM/dd HH:mm:ss"_s), Journal::field(e.text) });
    }
}

void notifyStartNotices(Context &ctx)
{
    NoticesRuntime *rt = noticesRuntime(ctx);
    if (!rt || std::exchange(rt->missedNotified, true) || rt->missed.isEmpty())
        return;
    const QList<DueEntry> &missed = rt->missed;
    QStringList shown;
    for (const DueEntry &e : missed.mid(0, MissedShownInNotice))
        shown += shownEntry(e.text);
    const QString more = missed.size() > MissedShownInNotice
        ? u"\nほか "_s + QString::number(missed.size() - MissedShownInNotice) + u" 件"_s
        : QString();
    const QString count = QString::number(missed.size()) + u" 件"_s;
    rt->notifier.notify(rt->missedUnsure
            ? u"記録が途切れています。"_s + count + u"の予約は実行されたか確認できません"_s
            : u"実行されなかった予約が "_s + count + u"あります"_s,
        shown.join(u'\n') + more, Urgency::Critical);
}

void tellStartNotices(Context &ctx)
{
    NoticesRuntime *rt = noticesRuntime(ctx);
    if (!rt || rt->started)
        return;
    rt->started = true;
    notifyStartNotices(ctx);
    const QList<DueEntry> missed = std::exchange(rt->missed, {});
    if (!missed.isEmpty()) {
        const QString count = QString::number(missed.size()) + u" 件"_s;
        QStringList lines;
        for (const DueEntry &e : missed.mid(0, MissedShownInBox))
            lines += shownEntry(e.text);
        if (missed.size() > MissedShownInBox)
            lines += u"ほか "_s + QString::number(missed.size() - MissedShownInBox) + u" 件"_s;
        const QString head = rt->missedUnsure
            ? u"前回の記録は終了の記録がないまま途切れています。その間の次の予約（"_s + count
                + u"）は実行されたか確認できません（あとから実行はしません）。\n\n"_s
            : u"前回の終了から今回の起動までに、次の予約（"_s + count
                + u"）は実行されませんでした（あとから実行はしません）。\n\n"_s;
        ctx.dialogs().message(
            head + lines.join(u'\n') + u"\n\n記録: "_s + rt->journal.path(), MessageTitle);
    }
    showBoxWhenIdle(ctx);
}

void journalEnd(Context &ctx)
{
    if (NoticesRuntime *rt = noticesRuntime(ctx))
        write(ctx, *rt, { EndEvent });
}

void journalEvent(Context &ctx, const QStringList &fields)
{
    if (NoticesRuntime *rt = noticesRuntime(ctx))
        write(ctx, *rt, fields);
}

void journalSystemEvent(Context &ctx, const QStringList &fields)
{
    NoticesRuntime *rt = noticesRuntime(ctx);
    if (!rt)
        return;
    if (!rt->sessionBegun) {
        if (rt->beforeStart.size() < UnwrittenKept)
            rt->beforeStart.append(fields);
        return;
    }
    write(ctx, *rt, fields);
}

void notify(Context &ctx, const QString &summary, const QString &body)
{
    if (NoticesRuntime *rt = noticesRuntime(ctx))
        rt->notifier.notify(summary, body);
}

void tellPassedOver(Context &ctx, const QList<DueEntry> &passed)
{
    NoticesRuntime *rt = noticesRuntime(ctx);
    if (!rt || passed.isEmpty())
        return;
    for (const DueEntry &e : passed) {
        write(ctx, *rt,
            { u"未実行"_s, e.due.toString(u"yyyy/MM/dd HH:mm:ss"_s), Journal::field(e.text),
                u"[L]"_s });
        // Ahead again after the clock is set back, it runs after all: the 訂正 says so.
        ++rt->missedDue[e.due];
    }
    QStringList shown;
    for (const DueEntry &e : passed.mid(0, MissedShownInNotice))
        shown += shownEntry(e.text);
    if (passed.size() > MissedShownInNotice)
        shown += u"ほか "_s + QString::number(passed.size() - MissedShownInNotice) + u" 件"_s;
    rt->notifier.notify(u"遅れすぎたため実行しなかった予約が "_s + QString::number(passed.size())
            + u" 件あります"_s,
        shown.join(u'\n') + u"\n予定時刻から "_s + QString::number(ctx.settings().lateLimit)
            + u" 分を過ぎていました（スリープ中または時計の変更中に予定時刻が来ました）"_s,
        Urgency::Critical);
}

QString statusText(const Context &ctx, const Scheduler &sch, const Link &link)
{
    const bool pending = sch.hasPending();
    QString text = u"RAVivar\n予約: "_s
        + (pending ? OneBased::trim(occurrenceText(sch.pending(), ctx.settings().commandLen))
                   : u"なし"_s);
    // With nothing pending the countdown only runs to the midnight reload.
    if (pending && sch.countdown())
        text += u"\n残り: "_s
            + (sch.countdown()->secondsLeft ? timeLeftText(*sch.countdown()->secondsLeft)
                                            : u"**:**:**"_s);
    text += u"\n接続: "_s + linkText(&link);
    const Alert alert = currentAlert(ctx);
    if (alert.state != AlertState::Normal)
        text += u"\n"_s + alert.reason;
    return text;
}

Alert currentAlert(const Context &ctx)
{
    const NoticesRuntime *rt = ctx.notices();
    if (!rt)
        return {};
    if (!rt->runFailure.isEmpty())
        return { AlertState::RunFailed, u"前回の実行に失敗: "_s + rt->runFailure };
    if (rt->link && rt->link->lastAnswer() == false)
        return { AlertState::LinkLost,
            u"接続が切れています: "_s + linkFailureReason(ctx, rt->link) };
    return {};
}

void acknowledgeFailure(Context &ctx)
{
    NoticesRuntime *rt = noticesRuntime(ctx);
    if (!rt || rt->runFailure.isEmpty())
        return;
    rt->runFailure.clear();
    Q_EMIT rt->alertChanged();
}

QString linkFailureReason(const Context &ctx, const Link *link)
{
    const bool portOpen = link && link->portOpen();
    if (ctx.settings().transmitter.mapsCodes() && link && !link->trouble().isEmpty())
        return link->trouble();
    if (ctx.settings().transmitter.lirc())
        return u"lircd に接続していません"_s;
    if (ctx.settings().transmitter.kernel())
        return u"赤外線デバイスを開いていません"_s;
    if (!portOpen && link && !link->lostPath().isEmpty())
        return u"ポート "_s + link->lostPath()
            + u" がなくなりました（アダプタが外れていないか確かめてください）"_s;
    if (!portOpen)
        return u"ポートが開いていません"_s;
    return u"送信機が応答しませんでした（電源とケーブルを確かめてください）"_s;
}

void tellPrecheckFailed(Context &ctx, int minutesAhead, const QString &entry)
{
    NoticesRuntime *rt = noticesRuntime(ctx);
    if (!rt)
        return;
    rt->lostTold = true;
    write(
        ctx, *rt, { u"事前確認失敗"_s, Journal::field(linkText(rt->link)), Journal::field(entry) });
    rt->notifier.notify(u"送信機が応答しません — "_s + QString::number(minutesAhead)
            + u" 分後に予約 "_s + shownEntry(entry) + u" があります"_s,
        linkFailureReason(ctx, rt->link), Urgency::Critical, LinkFact);
}

void checkLinkNow(Context &ctx, Link &link)
{
    if (RunGuard::underWay(ctx))
        return;
    link.check();
}

} // namespace ravivar
