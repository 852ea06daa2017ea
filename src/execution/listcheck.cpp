#include "execution/listcheck.h"

#include "core/context.h"
#include "core/runguard.h"
#include "core/textfile.h"
#include "core/textops.h"
#include "core/titles.h"
#include "execution/owners.h"
#include "execution/runentry.h"
#include "schedule/occurrence.h"
#include "schedule/pending.h"
#include "schedule/reservline.h"
#include "schedule/scheduler.h"
#include "schedule/upcoming.h"

#include <QTimer>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

// The reservation line as the error list shows it: without its comment, trimmed.
QString lineWithoutComment(const QString &line)
{
    const int semicolon = OneBased::find(line, u";"_s);
    return OneBased::trim(semicolon >= 2 ? OneBased::left(line, semicolon - 1) : line);
}

// Runs one reservation line in the dry run; nullopt when it resolved, else the comment with the
// names of the commands that did not.
std::optional<QString> dryRun(Context &ctx, const Owners &owners, const ReservLine &line)
{
    // The day does not matter, only whether the commands resolve.
    const Entry entry { u"2000/01/01"_s, u"(日)"_s, u"00:00:00"_s, line.commands, line.comment };
    const RunOutcome outcome = runEntry(ctx, owners, entry, dryRunOptions());
    // Every unresolved command leaves its name in the comment, also when a send follows it and
    // the last outcome is a plain "N".
    if (outcome.mark == RunMark::NoCheck && outcome.comment == line.comment)
        return std::nullopt;
    return outcome.comment;
}

// The error block of one reservation line (without its leading line break); nullopt when the
// line is clean or ignored. ran tells whether a dry run was made.
std::optional<QString> lineError(Context &ctx, const Owners &owners, const QString &text, bool &ran)
{
    const ReservLine line = parseReservLine(text);
    if (line.ignored)
        return std::nullopt;
    if (!line.ok) {
        // The upcoming list leaves such a line out; say why.
        return lineWithoutComment(text) + u" => "_s + line.comment + u" ["_s + line.reason + u"]"_s;
    }
    if (line.commands.isEmpty()) {
        // The comment where the command should be: nothing would run.
        return lineWithoutComment(text) + u" => "_s + line.comment + u" [コマンドがありません]"_s;
    }
    if (isPlaceholderCommand(line.commands))
        return std::nullopt; // the scheduler's own command, not a macro
    ran = true;
    if (const std::optional<QString> unresolved = dryRun(ctx, owners, line))
        return lineWithoutComment(text) + u" => "_s + *unresolved;
    return std::nullopt;
}

// A reservation file that could not be checked, and why.
ListCheckOutcome unchecked(const std::optional<Told> &told)
{
    ListCheckOutcome outcome;
    outcome.told = told;
    return outcome;
}

// What to tell when the error file cannot be written.
std::optional<Told> writeErrorFile(
    const QString &path, const QString &errors, TextEncoding reservEncoding)
{
    // An earlier error file keeps its encoding; a new one takes the reservation file's, so a
    // CP932 list gets a CP932 report.
    TextEncoding encoding = reservEncoding;
    if (fileExists(path)) {
        if (const std::optional<TextFile> old = readTextFile(path))
            encoding = old->encoding;
    }
    // The list begins with a line break, so the file begins with an empty line.
    QString error;
    if (!writeTextFile(path, errors.split(u"\r\n"_s), encoding, &error))
        return Told { path + u" に書き込めません\r\n\r\n"_s + error, MessageTitle };
    return std::nullopt;
}

} // namespace

QString errorFilePath(const QString &reservPath)
{
    const qsizetype nameStart
        = std::max(reservPath.lastIndexOf(u'/'), reservPath.lastIndexOf(u'\\')) + 1;
    const qsizetype dot = reservPath.lastIndexOf(u'.');
    // Only a dot inside the file name starts its extension; one that begins the name
    // (".reserv") or sits in a folder name does not.
    if (dot > nameStart)
        return reservPath.left(dot + 1) + u"ERR"_s;
    return reservPath + u".ERR"_s;
}

ListCheckOutcome dryRunList(Context &ctx, const Owners &owners, const QString &path)
{
    Scheduler &sch = owners.scheduler;
    sch.timer().stop();
    const QDateTime started = ctx.clock().now();

    // While an entry runs, the run that owns the scheduler timer starts it again when it ends.
    if (RunGuard::underWay(ctx))
        return {};
    // No box may hold the schedule: the scheduler runs again before any box waits.
    if (!fileExists(path)) {
        armScheduler(ctx, sch);
        return unchecked(reservMissing(ctx, path));
    }
    ctx.reservMissingTold().clear();
    QString readError;
    const std::optional<TextFile> file = readTextFile(path, &readError);
    if (!file) {
        armScheduler(ctx, sch);
        return unchecked(Told { path + u" を読み込めません\r\n\r\n"_s + readError, MessageTitle });
    }

    // One run for the whole check: the dry runs inside are part of it.
    std::optional<RunGuard> run(std::in_place, ctx);
    QString errors;
    int firstFaulty = -1;
    bool ran = false;
    for (int i = 0; i < file->lines.size(); ++i) {
        if (const std::optional<QString> error = lineError(ctx, owners, file->lines.at(i), ran)) {
            errors += u"\r\n"_s + *error;
            if (firstFaulty < 0)
                firstFaulty = i;
        }
    }
    if (ran)
        checkDayChange(ctx, sch, started);
    run.reset();
    armScheduler(ctx, sch);
    return { true, std::nullopt, errors, file->encoding, file->lines, firstFaulty };
}

std::optional<Told> checkList(Context &ctx, const Owners &owners, const QString &path)
{
    const ListCheckOutcome found = dryRunList(ctx, owners, path);
    if (!found.checked)
        return found.told;
    if (found.errors.isEmpty())
        return std::nullopt;
    // The editor has shown these errors beside their lines as the user saved them.
    if (!ctx.reservShownInEditor().isEmpty() && found.lines == ctx.reservShownInEditor())
        return std::nullopt;
    const QString errorPath = errorFilePath(path);
    const QString question = u"予約リストに以下のエラーがありました\r\n"_s + found.errors
        + u"\r\n\r\n"_s + errorPath + u" に出力しますか？"_s;
    // Where a window can open the editor, the user may mend the line instead.
    if (!ctx.editReservLine()) {
        if (ctx.dialogs().yesNo(question, ListCheckTitle))
            return writeErrorFile(errorPath, found.errors, found.encoding);
        return std::nullopt;
    }
    enum { Write, No, Edit };
    const int chosen = ctx.dialogs().choose(
        question, ListCheckTitle, { u"はい(&Y)"_s, u"いいえ(&N)"_s, u"編集(&E)"_s }, No);
    if (chosen == Write)
        return writeErrorFile(errorPath, found.errors, found.encoding);
    if (chosen == Edit) {
        // After the box and whatever the start still does: the editor opens on the loop.
        QTimer::singleShot(0, &ctx, [&ctx, row = found.firstFaulty] {
            if (ctx.editReservLine())
                ctx.editReservLine()(row);
        });
    }
    return std::nullopt;
}

std::optional<QString> checkReservLine(Context &ctx, const Owners &owners, const QString &text)
{
    // As the dry run: nothing sent, nothing logged, no step mode; one run for the line.
    const RunGuard run(ctx);
    bool ran = false;
    return lineError(ctx, owners, text, ran);
}

} // namespace ravivar
