/*
 * Adds reservations from the command line, and the lines of an iEPG import for the window. Lines
 * are first checked with LineChecker. appendReservations then hands them to a program running with
 * the same settings file, or appends them itself when there is none. write turns the outcome into
 * an exit status, echoes each written line on stdout and tells on stderr when a CP932 list changed
 * characters. addImportedLines is the window's path: it writes the lines, then saves the iEPG
 * choices and the station macros that differ.
 */
#include "app/importcommands.h"

#include "app/commandline.h"
#include "app/handover.h"
#include "core/context.h"
#include "core/cp932forms.h"
#include "core/textappend.h"
#include "core/textfile.h"
#include "execution/iepgimport.h"
#include "execution/linecheck.h"
#include "schedule/reservline.h"
#include "settings/iepgsettings.h"
#include "settings/settings.h"

#include <cstdio>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

// Writes raw UTF-8 bytes plus a newline, whatever the console's locale.
void tell(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
}

int failed(int status, const QString &text)
{
    tell(stderr, u"ravivar: "_s + text);
    return status;
}

// The settings file as the window would find it.
QString iniPath()
{
    const Context ctx;
    return resolveIniPath(ctx.appFolder());
}

// Returns 0 once the lines are in and 2 for any other outcome.
int write(const QString &ini, const QString &reservPath, const QStringList &lines)
{
    const HandOver done = appendReservations(ini, reservPath, lines);
    switch (done.result) {
    case HandOver::Result::Done:
        break;
    case HandOver::Result::NoAnswer:
        // The program may still write the lines: writing them here too would double them.
        return failed(ExitTrouble,
            done.reason + u"。予約は、あとで加わることがあります。"_s + reservPath
                + u" を確かめてください"_s);
    case HandOver::Result::Unreachable:
        return failed(ExitTrouble, done.reason + u"（予約は加えていません）"_s);
    // Refused, and every other result, is reported with the reservation file's path.
    default:
        return failed(ExitTrouble, reservPath + u" に書き込めません: "_s + done.reason);
    }
    // A CP932 list holds the Windows forms of 〜, −…: say what went in instead.
    const std::optional<TextFile> file = readTextFile(reservPath);
    const bool cp932 = file && file->encoding == TextEncoding::Cp932;
    for (const QString &line : lines) {
        const QString changes = cp932 ? cp932Changes(line) : QString();
        if (!changes.isEmpty())
            tell(
                stderr, u"ravivar: CP932 のファイルなので文字を置き換えて書きました: "_s + changes);
        // Each line is echoed in the form the file now holds.
        tell(stdout, cp932 ? cp932Form(line) : line);
    }
    return ExitClean;
}

} // namespace

ImportWrite addImportedLines(Context &ctx, const QString &reservPath, const QStringList &lines,
    const ImportLineWriter &writer, const IepgSettings &chosen,
    const QMap<QString, QString> &stations)
{
    ImportWrite done;
    if (writer)
        done.error = writer(reservPath, lines);
    else if (!appendTextLines(reservPath, lines, &done.error) && done.error.isEmpty())
        done.error = u"書き込めません"_s;
    if (!done.error.isEmpty())
        return done;
    // A CP932 list holds the Windows forms of 〜, −…: say what went in instead.
    const std::optional<TextFile> written = readTextFile(reservPath);
    // The lines are joined into one string, so the changes are reported once for the whole import.
    if (written && written->encoding == TextEncoding::Cp932)
        done.cp932Changes = cp932Changes(lines.join(QString()));
    // The choices are remembered once the lines are in.
    done.remembered = saveIepgSettings(ctx, chosen);
    for (auto it = stations.cbegin(); it != stations.cend(); ++it) {
        if (stationMacro(ctx, it.key()) != it.value())
            done.remembered = rememberStation(ctx, it.key(), it.value()) && done.remembered;
    }
    return done;
}

HandOver appendReservations(
    const QString &iniPath, const QString &reservPath, const QStringList &lines)
{
    // Every outcome except NoProgram is returned as it is, NoAnswer included, so this process
    // never writes lines that a running program may still be writing.
    const HandOver handed = handOverAppend(iniPath, reservPath, lines);
    if (handed.result != HandOver::Result::NoProgram)
        return handed;
    // No program runs with the settings file (its lock is free): this one writes.
    QString error;
    if (appendTextLines(reservPath, lines, &error))
        return { HandOver::Result::Done, {} };
    return { HandOver::Result::Refused, error };
}

int addReservationLine(const QString &line)
{
    const QString text = line.trimmed();
    // The check runs after trimming, so only a break inside the text fails, not a trailing
    // newline.
    if (text.contains(u'\n') || text.contains(u'\r'))
        return failed(ExitListErrors, u"予約は 1 行で指定します"_s);
    // An empty or comment line is refused because it would add no reservation.
    if (parseReservLine(text).ignored)
        return failed(ExitListErrors, u"予約の行が空か、コメントです: "_s + line);
    const QString ini = iniPath();
    LineChecker checker(ini);
    if (!checker.problem().isEmpty())
        return failed(ExitTrouble, checker.problem());
    // A line the checker rejects exits 1; a problem the checker reports before any check exits 2.
    if (const std::optional<QString> error = checker.check(text))
        return failed(ExitListErrors, u"予約の行にエラーがあります: "_s + *error);
    return write(ini, checker.reservPath(), { text });
}

int importWithoutDialog(const QString &iepgPath)
{
    const IepgReading reading = readIepgFile(iepgPath);
    // A file that cannot be read exits 2; a readable file with bad content exits 1.
    if (!reading.error.isEmpty())
        return failed(
            reading.unreadable ? ExitTrouble : ExitListErrors, iepgPath + u": "_s + reading.error);
    // No one to ask: nothing it reads on this context tells anything.
    Context ctx;
    ctx.settingsOwner().setPath(resolveIniPath(ctx.appFolder()));
    const IepgSettings settings = loadIepgSettings(ctx);
    LineChecker checker(ctx.iniPath());
    if (!checker.problem().isEmpty())
        return failed(ExitTrouble, checker.problem());

    QHash<QString, QString> stations;
    for (const Programme &p : reading.programmes) {
        // Each station is resolved only once. The guide's station id is tried first, then the
        // station's name when it differs from the id.
        if (stations.contains(p.station))
            continue;
        std::optional<QString> macro = stationMacro(ctx, p.station);
        if (!macro && p.stationName != p.station)
            macro = stationMacro(ctx, p.stationName);
        // The first station without a macro stops the whole import before anything is written.
        if (!macro)
            return failed(ExitListErrors,
                u"放送局「%1」のマクロが設定ファイルの [STATIONS] にありません"
                u"（ravivar --import で確かめて選ぶか、[STATIONS] に %1=マクロ名 と書いてください）"_s
                    .arg(p.station));
        stations.insert(p.station, *macro);
    }
    const ImportReview review = reviewImport(checker, reading.programmes, settings, stations);
    if (!review.errors.isEmpty())
        return failed(
            ExitListErrors, u"追加する行にエラーがあります: "_s + review.errors.join(u" / "_s));
    // Clashes and lines already in the list are told on stderr but do not fail the import.
    for (const QString &clash : review.clashes)
        tell(stderr, u"ravivar: 時間の重なる予約があります: "_s + clash);
    for (const QString &line : review.present)
        tell(stderr, u"ravivar: すでに予約にあります（加えません）: "_s + line);
    const QStringList &lines = review.lines;
    // When every programme is already listed there is nothing to write, and the exit is still
    // clean.
    if (lines.isEmpty())
        return ExitClean;
    return write(ctx.iniPath(), checker.reservPath(), lines);
}

} // namespace ravivar
