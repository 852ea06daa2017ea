/*
 * Starts the timer without a window and builds the --status text. startService makes the check
 * ahead of each entry and the file watch, then runs the load sequence with no window. statusReport
 * joins three parts. The first is runningText, read from the lock file through
 * SingleInstance::holder. The second is the pending entry, found by building the list again from
 * the reservation file. The third is the link state and the last results, read from the journal
 * beside the settings file.
 */
#include "app/service.h"

#include "app/precheck.h"
#include "app/reloadwatch.h"
#include "app/sequences.h"
#include "app/singleinstance.h"
#include "core/context.h"
#include "core/journal.h"
#include "core/textfile.h"
#include "core/textops.h"
#include "execution/owners.h"
#include "schedule/pending.h"
#include "schedule/scheduler.h"
#include "schedule/upcoming.h"
#include "settings/settings.h"

#include <QFile>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

// Only the newest results are listed: with eight matching journal lines, mid starts at index 3 and
// the last five are shown.
constexpr int ResultsShown = 5;

// The journal's lines, newest last, split at their tabs.
QList<QStringList> journalLines(const QString &path)
{
    QList<QStringList> lines;
    const std::optional<TextFile> file = readTextFile(path);
    // A journal that is missing or cannot be read gives no lines, so the report shows 不明 and なし.
    if (!file)
        return lines;
    for (const QString &line : file->lines) {
        if (!line.isEmpty())
            lines += line.split(u'\t');
    }
    return lines;
}

} // namespace

void startService(Context &ctx, const Owners &owners)
{
    new PreCheck(ctx, owners, &ctx);
    new ReloadWatch(ctx, owners, &ctx);
    loadSequence(ctx, owners, {});
}

QString runningText(const QString &iniPath)
{
    const SingleInstance::Holder holder = SingleInstance::holder(iniPath);
    switch (holder.state) {
    case SingleInstance::Holder::State::None:
        return u"動いていません"_s;
    case SingleInstance::Holder::State::Unknown:
        return u"確かめられません（"_s + holder.reason + u"）"_s;
    case SingleInstance::Holder::State::Running:
        break;
    }
    // The lock is held but its lines are not written yet, so the kind and process number are not
    // known.
    if (!holder.announced)
        return u"動いています（起動中）"_s;
    return (holder.kind == SingleInstance::Kind::Service ? u"サービスとして動いています"_s
                                                         : u"ウィンドウで動いています"_s)
        + u"（プロセス番号 "_s + QString::number(holder.pid) + u"）"_s;
}

QString statusReport(Context &ctx, Scheduler &sch)
{
    QString text = u"動作: "_s + runningText(ctx.iniPath()) + u"\n設定: "_s + ctx.iniPath() + u'\n';

    QString pending = u"なし"_s;
    if (fileExists(ctx.settings().reservFile)) {
        tell(ctx, buildReservList(ctx, sch, ctx.settings().reservFile));
        advanceNext(ctx, sch);
        // The list is built only to read the pending entry, so the scheduler's timer is stopped
        // after advancing.
        sch.timer().stop();
        if (sch.hasPending())
            pending = occurrenceText(sch.pending(), ctx.settings().commandLen).simplified();
    }
    text += u"次の予約: "_s + pending + u'\n';

    const QString journal = Journal::pathBeside(ctx.iniPath());
    const QList<QStringList> lines = journalLines(journal);
    QString link = u"不明"_s;
    QStringList results;
    // The lines run newest last, so the last link event wins. A later 起動 line sets the link back
    // to unknown, so a state from before a restart is not shown.
    for (const QStringList &fields : lines) {
        const QString event = fields.value(1);
        if (event == u"接続確認"_s || event == u"接続断"_s || event == u"接続回復"_s)
            link = fields.value(2) + u"（"_s + fields.value(0) + u"）"_s;
        if (event == u"起動"_s)
            link = u"不明"_s;
        // Any event ending in 実行 counts as a result, except 未実行. value() gives an empty string for
        // a missing field.
        if (event.endsWith(u"実行"_s) && event != u"未実行"_s)
            results += fields.value(0) + u"  "_s + fields.value(2) + u' ' + fields.value(4);
    }
    text += u"接続: "_s + link + u'\n';
    text += u"最近の実行:"_s;
    if (results.isEmpty())
        text += u" なし"_s;
    for (const QString &line : results.mid(std::max<qsizetype>(0, results.size() - ResultsShown)))
        text += u"\n  "_s + line;
    return text + u"\n記録: "_s + journal + u'\n';
}

} // namespace ravivar
