#include "app/notices.h"

#include "app/app.h"
#include "app/noticesruntime.h"
#include "core/context.h"
#include "core/runguard.h"
#include "core/textfile.h"
#include "core/textops.h"
#include "core/titles.h"
#include "desktop/timewatch.h"
#include "link/link.h"
#include "schedule/schedule.h"

#include <QRegularExpression>
#include <QTimer>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int MissedShownInBox = 5;
constexpr int MissedShownInNotice = 3;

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

QString linkText(const Context &ctx)
{
    return OneBased::trim(linkStateText(ctx.st.LinkStatus).remove(u'\u3000'));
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

void write(Context &ctx, NoticesRuntime &rt, const QStringList &fields)
{
    QString error;
    if (rt.journal.append(ctx.clock().now(), fields, &error) || rt.unwritableTold)
        return;
    rt.unwritableTold = true;
    const QString text = rt.journal.path() + u" に書き込めません（"_s + error
        + u"）。\n記録を残さずに動作を続けます。"_s;
    rt.notifier.notify(u"記録ファイルに書き込めません"_s, text);
    rt.boxToShow = text;
    if (rt.started)
        QTimer::singleShot(0, &rt, [&ctx] { showBoxWhenIdle(ctx); });
}

void onEntryLogged(Context &ctx, NoticesRuntime &rt, const RunOutcome &outcome)
{
    QString entry = outcome.shown;
    while (entry.endsWith(u' '))
        entry.chop(1);
    const std::optional<qint64> lateMs = !outcome.manual && outcome.due.isValid()
        ? std::optional<qint64>(outcome.due.msecsTo(outcome.started))
        : std::nullopt;
    // A skipped entry did not run, late or not.
    const bool late = lateMs && *lateMs > LateRunMs && outcome.mark != RunMark::Skipped;

    QStringList sent;
    for (const QString &text : outcome.sent)
        sent += Journal::field(text);
    const QString mark = runMarkText(outcome.mark);
    write(ctx, rt,
        { outcome.manual ? u"手動実行"_s
                : late   ? u"遅延実行"_s
                         : u"実行"_s,
            u'[' + mark + u']', lateMs ? QString::number(*lateMs) + u"ms"_s : u"-"_s,
            Journal::field(entry), sent.join(u' ') });

    const QString meaning = runMarkMeaning(outcome.mark);
    if (!late && meaning.isEmpty())
        return;
    const QString summary = late ? u"予約が遅れて実行されました（"_s + lateText(*lateMs) + u"）"_s
                                 : u"予約の実行結果: "_s + mark;
    QString body = shownEntry(entry);
    if (!meaning.isEmpty())
        body += u'\n' + mark + u": "_s + meaning;
    rt.notifier.notify(summary, body);
}

void onChecked(Context &ctx, NoticesRuntime &rt, bool answered)
{
    const std::optional<bool> before = std::exchange(rt.linkAnswered, answered);
    if (!before) {
        write(ctx, rt, { u"接続確認"_s, Journal::field(linkText(ctx)) });
        return;
    }
    if (*before == answered)
        return;
    write(ctx, rt, { answered ? u"接続回復"_s : u"接続断"_s, Journal::field(linkText(ctx)) });
    rt.notifier.notify(answered ? u"送信機との接続が戻りました"_s : u"送信機との接続が切れました"_s,
        linkText(ctx));
}

QDateTime dueMoment(const QDate &date, const QTime &time)
{
    QDateTime due(date, time);
    if (!due.isValid()) // a time skipped by a daylight-saving change
        due = QDateTime(date, QTime(0, 0)).addMSecs(time.msecsSinceStartOfDay());
    return due;
}

} // namespace

NoticesRuntime *noticesRuntime(Context &ctx)
{
    return ctx.notices();
}

void EnableNotices(Context &ctx)
{
    if (noticesRuntime(ctx))
        return;
    auto *rt = new NoticesRuntime(&ctx);
    ctx.setNotices(rt);
    rt->journal.setPath(Journal::pathBeside(ctx.st.IniPath));
    QObject::connect(&ctx, &Context::entryLogged, rt,
        [&ctx, rt](const RunOutcome &outcome) { onEntryLogged(ctx, *rt, outcome); });
    QObject::connect(
        &ctx, &Context::entryFinished, rt, [&ctx] { showBoxWhenIdle(ctx); }, Qt::QueuedConnection);
    InitLink(ctx); // makes the link's runtime with its handlers, once
    QObject::connect(
        &ctx, &Context::checked, rt, [&ctx, rt](bool answered) { onChecked(ctx, *rt, answered); });
}

void WatchTimeJumps(Context &ctx, const QDBusConnection &systemBus)
{
    NoticesRuntime *rt = noticesRuntime(ctx);
    if (!rt || rt->timeWatch)
        return;
    rt->timeWatch = new TimeWatch(ctx.clock(), systemBus, rt);
}

QList<DueEntry> EntriesDue(Context &ctx, const QDateTime &after, const QDateTime &before)
{
    QList<DueEntry> due;
    const std::optional<TextFile> file = readTextFile(ctx.form.txtReserv);
    if (!file || !(after < before))
        return due;
    QDateTime end = before;
    end.setTime(QTime(before.time().hour(), before.time().minute(), before.time().second()));
    for (const QString &text : file->lines) {
        const ReservLine r = ParseReservLine(text);
        const QString commands = OneBased::trim(r.commands);
        if (r.ignored || !r.ok || commands.isEmpty() || commands == u"LISTRELOAD"_s)
            continue;
        for (QDate d = after.date(); d <= end.date(); d = d.addDays(1)) {
            if (r.weekday > 0 ? weekdayOf(d) != r.weekday : r.date != d)
                continue;
            const QDateTime at = dueMoment(d, r.at);
            if (at > after && at < end)
                due.append({ at, OccurrenceText(ctx, d, r.time, r.commands, r.comment) });
        }
    }
    std::stable_sort(due.begin(), due.end(), [](const DueEntry &a, const DueEntry &b) {
        return a.due != b.due ? a.due < b.due : a.text < b.text;
    });
    return due;
}

void JournalStart(Context &ctx)
{
    NoticesRuntime *rt = noticesRuntime(ctx);
    if (!rt)
        return;
    rt->journal.setPath(Journal::pathBeside(ctx.st.IniPath));
    const QDateTime now = ctx.clock().now();
    const std::optional<QDateTime> last = rt->journal.lastMoment();
    write(ctx, *rt, { u"起動"_s, Journal::field(ProgramTitle()) });
    if (!last)
        return; // the first start: nothing was expected to run before it
    const QDateTime from = std::max(*last, now.addDays(-MissedLookBackDays));
    rt->missed = EntriesDue(ctx, from, now);
    for (const DueEntry &e : std::as_const(rt->missed)) {
        write(ctx, *rt,
            { u"未実行"_s, e.due.toString(u"yyyy/MM/dd HH:mm:ss"_s), Journal::field(e.text) });
    }
}

void TellStartNotices(Context &ctx)
{
    NoticesRuntime *rt = noticesRuntime(ctx);
    if (!rt || rt->started)
        return;
    rt->started = true;
    const QList<DueEntry> missed = std::exchange(rt->missed, {});
    if (!missed.isEmpty()) {
        const QString count = QString::number(missed.size()) + u" 件"_s;
        QStringList shown;
        for (const DueEntry &e : missed.mid(0, MissedShownInNotice))
            shown += shownEntry(e.text);
        const QString more = missed.size() > MissedShownInNotice
            ? u"\nほか "_s + QString::number(missed.size() - MissedShownInNotice) + u" 件"_s
            : QString();
        rt->notifier.notify(
            u"実行されなかった予約が "_s + count + u"あります"_s, shown.join(u'\n') + more);

        QStringList lines;
        for (const DueEntry &e : missed.mid(0, MissedShownInBox))
            lines += shownEntry(e.text);
        if (missed.size() > MissedShownInBox)
            lines += u"ほか "_s + QString::number(missed.size() - MissedShownInBox) + u" 件"_s;
        ctx.dialogs().message(u"前回の終了から今回の起動までに、次の予約（"_s + count
                + u"）は実行されませんでした（あとから実行はしません）。\n\n"_s + lines.join(u'\n')
                + u"\n\n記録: "_s + rt->journal.path(),
            MessageTitle);
    }
    showBoxWhenIdle(ctx);
}

void JournalEnd(Context &ctx)
{
    if (NoticesRuntime *rt = noticesRuntime(ctx))
        write(ctx, *rt, { u"終了"_s });
}

QString StatusText(const Context &ctx)
{
    const QString pending = OneBased::trim(ctx.form.txtNext);
    const QString countdown = ctx.form.lblG_Rtime;
    const qsizetype last = countdown.indexOf(u"Last "_s);
    QString text = u"RAVivar\n予約: "_s + (pending.isEmpty() ? u"なし"_s : pending);
    if (last >= 0)
        text += u"\n残り: "_s + OneBased::trim(countdown.mid(last + 5));
    return text + u"\n接続: "_s + linkText(ctx);
}

void CheckLinkNow(Context &ctx)
{
    if (RunGuard::underWay(ctx))
        return;
    ctx.st.Connected = PXCheck(ctx);
}
