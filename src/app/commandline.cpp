/*
 * Reads the program's arguments and either runs a command-line mode or tells the caller to start
 * the window or the service. Each entry point builds a fresh Options and parses again, so every
 * decision sees the same option set, Qt's own window options included. The console modes each
 * build a Context with ConsoleDialogs, load the settings without writing them, and return an exit
 * code. Messages from those modes go to stderr and questions are answered No. runCommandLine
 * returning nullopt means no console mode applied. wantsNoWindow, wantsService, wantsMinimized and
 * importFileArgument let the startup code choose before any application object exists.
 */
#include "app/commandline.h"

#include "app/calendar.h"
#include "app/importcommands.h"
#include "app/lircnames.h"
#include "app/sequences.h"
#include "app/service.h"
#include "execution/owners.h"

#include "core/context.h"
#include "core/terminaltext.h"
#include "core/textfile.h"
#include "execution/editchecks.h"
#include "execution/listcheck.h"
#include "execution/macros.h"
#include "link/link.h"
#include "link/lircclient.h"
#include "schedule/pending.h"
#include "schedule/scheduler.h"
#include "schedule/upcoming.h"
#include "settings/settings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <cstdio>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

// The upper bound of the DAYS argument to --upcoming; the usage message repeats it as 32000.
constexpr int DispDaysLimit = 32000; // as the settings file allows

// The text is written as raw UTF-8 bytes with no newline added and no flush, whatever encoding the
// stream has.
void writeOut(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
}

// Boxes become lines on stderr; a question is answered No, so nothing is written.
class ConsoleDialogs : public Dialogs
{
public:
    void message(const QString &text, const QString &) override
    {
        QString line = text;
        // The double break is replaced before the single one, so "A\r\n\r\nB\r\nC" becomes "A: B
        // C", with the title in front and the detail after.
        line.replace(u"\r\n\r\n"_s, u": "_s).replace(u"\r\n"_s, u" "_s).replace(u'\n', u' ');
        writeOut(stderr, u"ravivar: "_s + line + u'\n');
    }
    // Returning false answers Cancel or No, so a console mode never goes ahead with anything that
    // asks first.
    bool okCancel(const QString &, const QString &) override { return false; }
    bool yesNo(const QString &, const QString &) override { return false; }
    // No file is ever chosen on the console.
    std::optional<QString> openFile(const QString &, const QString &, const QString &) override
    {
        return std::nullopt;
    }
};

// A file the mode needs: told on stderr, as the window tells it, when it cannot be read.
bool readable(Context &ctx, const QString &path)
{
    if (!fileExists(path)) {
        ctx.dialogs().message(missingFileText(ctx, path), QString());
        return false;
    }
    QString error;
    // The file is read in full only to learn that it can be; its content is dropped here.
    if (!readTextFile(path, &error)) {
        ctx.dialogs().message(path + u" を読み込めません\r\n\r\n"_s + error, QString());
        return false;
    }
    return true;
}

// The settings as the window would load them, without writing anything.
void loadSettingsReadOnly(Context &ctx, Link &link)
{
    // The path is set before loading, so loadSettings reads that file; whatever loading reports
    // goes through the console dialogs to stderr.
    ctx.settingsOwner().setPath(resolveIniPath(ctx.appFolder(), false));
    tell(ctx, loadSettings(ctx));
    // The dry run reports what it reports in the window, forced sending included.
    link.setForcedSending(forcedSendingSet(ctx));
}

// The codes the reservation lines send, their macros' included, each once in the order met.
QList<std::pair<QString, QString>> sentCodes(
    const Context &ctx, const QStringList &reservLines, const QString &macroPath)
{
    EditChecker checker(ctx);
    // A macro file that cannot be read leaves the checker with no macros rather than failing.
    if (const std::optional<TextFile> macros = readTextFile(macroPath))
        checker.setMacroFile(macros->lines);
    QList<std::pair<QString, QString>> codes;
    // The lines are checked at the clock's present moment.
    for (const LineCheck &line : checker.checkReservFile(reservLines, ctx.clock().now())) {
        for (const QString &send : line.sends) {
            const std::optional<std::pair<QString, QString>> code = sentCode(send);
            // A code already listed is skipped, so two lines sending the same code give one entry,
            // at the place of the first.
            if (code && !codes.contains(*code))
                codes.append(*code);
        }
    }
    return codes;
}

// With lircd as the transmitter, the buttons of the map's lines and of the list's codes asked of
// lircd: each one it lacks a line on stdout, true when there was one. lircd not answering is a
// line on stderr and fails nothing.
bool checkLircButtons(const Context &ctx, const ListCheckOutcome &found)
{
    // With no lircd transmitter, or one with no remotes, nothing is asked and nothing counts as a
    // fault.
    const std::optional<TransmitterSettings> tx = lircTransmitter(ctx);
    if (!tx || tx->remotes().isEmpty())
        return false;
    LircButtonQuery query;
    QEventLoop loop;
    // The loop runs only while the query is still running. A query that finished inside start
    // would never signal done again, so an unconditional exec would wait forever.
    QObject::connect(&query, &LircButtonQuery::done, &loop, &QEventLoop::quit);
    query.start(*tx, LircNamesMs);
    if (query.running())
        loop.exec();
    // No names means lircd did not answer in time or could not be reached.
    if (!query.names()) {
        writeOut(stderr,
            u"ravivar: lircd（"_s + query.target()
                + u"）に接続できないため、ボタン名を確かめていません\n"_s);
        return false;
    }
    const QStringList faults
        = query.names()->faults(*tx, sentCodes(ctx, found.lines, ctx.settings().macroFile));
    for (const QString &fault : faults)
        writeOut(stdout, fault + u'\n');
    return !faults.isEmpty();
}

// A null list or macros keeps the path from the settings file. The macro file is checked first,
// then the list, and both must be readable before anything is loaded.
int runCheck(const QString &list, const QString &macros)
{
    Context ctx(std::make_unique<ConsoleDialogs>());
    const Owners owners = makeOwners(ctx);
    loadSettingsReadOnly(ctx, owners.link);
    ctx.settingsOwner().change([&list, &macros](Settings &s) {
        if (!list.isNull())
            s.reservFile = list;
        if (!macros.isNull())
            s.macroFile = macros;
    });
    if (!readable(ctx, ctx.settings().macroFile) || !readable(ctx, ctx.settings().reservFile))
        return ExitTrouble;
    // Macros are loaded before the dry run so the list's macro calls can be resolved.
    tell(ctx, loadMacros(ctx, owners.macros, ctx.settings().macroFile));
    const ListCheckOutcome found = dryRunList(ctx, owners, ctx.settings().reservFile);
    // A list that could not be checked at all is exit 2, after its reason is told.
    if (!found.checked) {
        tell(ctx, found.told);
        return ExitTrouble;
    }
    // The blocks as the error file holds them, a line each.
    for (const QString &block : found.errors.split(u"\r\n"_s, Qt::SkipEmptyParts))
        writeOut(stdout, block + u'\n');
    const bool lircFaults = checkLircButtons(ctx, found);
    // Exit 0 only when the list had no errors and lircd lacked no button; otherwise exit 1. The
    // "no problems" line goes to stderr, so stdout holds only faults.
    if (found.errors.isEmpty() && !lircFaults) {
        writeOut(stderr,
            u"ravivar: "_s + QDir::toNativeSeparators(ctx.settings().reservFile)
                + u" に問題は見つかりませんでした。\n"_s);
        return ExitClean;
    }
    return ExitListErrors;
}

// days overrides dispDays for this run only; the settings file is never written.
int listUpcoming(const std::optional<int> days, bool calendar)
{
    Context ctx(std::make_unique<ConsoleDialogs>());
    const Owners owners = makeOwners(ctx);
    loadSettingsReadOnly(ctx, owners.link);
    if (days)
        ctx.settingsOwner().change([&](Settings &s) { s.dispDays = *days; });
    if (!readable(ctx, ctx.settings().reservFile))
        return ExitTrouble;
    Scheduler &sch = owners.scheduler;
    tell(ctx, buildReservList(ctx, sch, ctx.settings().reservFile));
    // The scheduler is moved on once after the list is built, before its pending entry and list
    // are read.
    advanceNext(ctx, sch);
    if (calendar) {
        writeOut(stdout, upcomingCalendar(sch, ctx.clock().now()));
        return ExitClean;
    }
    QString out;
    // The pending entry comes first, then the list, one line each, in the window's form with the
    // settings' command width.
    if (sch.hasPending())
        out += occurrenceText(sch.pending(), ctx.settings().commandLen) + u'\n';
    for (const Occurrence &o : sch.upcoming())
        out += occurrenceText(o, ctx.settings().commandLen) + u'\n';
    writeOut(stdout, out);
    return ExitClean;
}

// Every usage mistake ends with exit 2, the same code as an unreadable file.
int usageError(const QString &text)
{
    writeOut(
        stderr, u"ravivar: "_s + text + u"\n"_s + u"ravivar --help で使い方を表示します。\n"_s);
    return ExitTrouble;
}

// Shared by the parser's own help entry and by helpText.
const QString PositionalText = u"--check の予約リスト、または --upcoming の表示日数。"_s;

// The program's options, and Qt's own options of a window program (-platform, -style …), which
// the application object takes out of the arguments: accepted here, never listed.
struct Options
{
    QCommandLineParser parser;
    const QCommandLineOption help { { u"h"_s, u"help"_s }, u"この説明を表示して終わります。"_s };
    const QCommandLineOption version { { u"v"_s, u"version"_s }, u"版を表示して終わります。"_s };
    const QCommandLineOption check {
        u"check"_s,
        u"予約リスト（LIST、省くと設定ファイルのもの）を、送信せずに点検します。エラーのある行をエラーファイルと同じ形で 1 行ずつ表示します。送信機が lircd のときは、lircd にないボタンやリモコンも 1 行ずつ表示します。終了コード: 0 エラーなし、1 エラーあり、2 ファイルが読めない。"_s
    };
    const QCommandLineOption macros { u"macros"_s,
        u"--check で使うマクロリスト（省くと設定ファイルのもの）。"_s, u"FILE"_s };
    const QCommandLineOption service {
        u"service"_s,
        u"ウィンドウを開かずにタイマーとして動きます（デスクトップのない機械や systemd のユーザーサービスで使います）。SIGTERM で終わります。"_s
    };
    const QCommandLineOption minimized {
        u"minimized"_s,
        u"ウィンドウを出さずに、通知領域のアイコンだけで起動します（Windows の起動時に開始で使います）。アイコンをクリックするか、もう一度起動するとウィンドウが出ます。"_s
    };
    const QCommandLineOption status {
        u"status"_s,
        u"タイマーが動いているか（ウィンドウかサービスか）、次の予約、接続の状態、最近の実行結果を表示します。"_s
    };
    const QCommandLineOption upcoming {
        u"upcoming"_s,
        u"予約一覧を、次に実行する予約を先頭に、ウィンドウと同じ形で 1 行ずつ表示します。DAYS は表示日数（省くと設定ファイルのもの）。"_s
    };

    const QCommandLineOption ics { u"ics"_s,
        u"--upcoming と一緒に指定すると、予約一覧を iCalendar 形式（.ics）で出力します。"_s };
    const QCommandLineOption add { u"add"_s,
        u"予約の行 LINE を、リストチェックと同じ点検をしてから予約リストの末尾に加えます。終了コード: 0 追加した、1 行にエラーがある、2 ファイルが書けない。"_s,
        u"LINE"_s };
    const QCommandLineOption import { u"import"_s,
        u"TV ガイドの iEPG ファイル（.tvpi）の番組を録画する行を、確認のウィンドウを開いて加えます。"_s,
        u"FILE"_s };
    const QCommandLineOption yes {
        u"yes"_s,
        u"--import で、確認せずに加えます（放送局がすべて設定ファイルの [STATIONS] にあるとき）。"_s
    };

    Options()
    {
        parser.setApplicationDescription(
            u"赤外線送信機で AV 機器を操作するタイマーです。オプションなしで起動するとウィンドウを開きます。"_s);
        // ParseAsLongOptions makes "-check" mean "--check", and lets Qt's single-dash options such
        // as "-platform" be recognised here.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.addOptions({ help, version, check, macros, upcoming, ics, add, import, yes, service,
            status, minimized });
        parser.addPositionalArgument(u"LIST|DAYS"_s, PositionalText, u"[LIST|DAYS]"_s);
        // Qt's valued options are given a value so that, for example, the "xcb" of "-platform xcb"
        // is not taken as a positional argument.
        const char16_t *const qtValued[] = { u"platform", u"platformpluginpath", u"platformtheme",
            u"plugin", u"qwindowgeometry", u"geometry", u"qwindowtitle", u"title", u"qwindowicon",
            u"icon", u"session", u"display", u"style", u"stylesheet", u"name", u"visual", u"ncols",
            u"qmljsdebugger", u"dialogs", u"fontengine" };
        const char16_t *const qtFlags[] = { u"reverse", u"nograb", u"dograb", u"sync",
            u"widgetcount", u"cmap", u"testability" };
        // Hidden from help; they are accepted only so that parsing does not fail on them.
        for (const char16_t *name : qtValued) {
            QCommandLineOption option(QString::fromUtf16(name), QString(), u"VALUE"_s);
            option.setFlags(QCommandLineOption::HiddenFromHelp);
            parser.addOption(option);
        }
        for (const char16_t *name : qtFlags) {
            QCommandLineOption option(QString::fromUtf16(name));
            option.setFlags(QCommandLineOption::HiddenFromHelp);
            parser.addOption(option);
        }
    }
};

// A lone argument naming an iEPG file, as a browser's "open with" passes it.
bool isIepgArgument(const QStringList &rest)
{
    // Exactly one positional argument that ends in .tvpi in any case, or that names any existing
    // file. "show.TVPI" counts even if missing, while "list.txt" counts only if it exists.
    return rest.size() == 1
        && (rest.first().endsWith(u".tvpi"_s, Qt::CaseInsensitive) || fileExists(rest.first()));
}

// Qt's own help text counts a full-width character as one column: this one counts two.
QString helpText(const Options &o)
{
    // A one-letter name gets one dash and longer names two, so help becomes "-h, --help"; value is
    // appended as " <FILE>" or " <LINE>".
    auto row = [](const QCommandLineOption &option, const QString &value = QString()) {
        QStringList names;
        for (const QString &name : option.names())
            names += (name.size() == 1 ? u"-"_s : u"--"_s) + name;
        return std::pair { names.join(u", "_s) + value, option.description() };
    };
    return u"使い方: ravivar [オプション] [LIST|DAYS]\n"_s
        + wrapToColumns(o.parser.applicationDescription()) + u"\n\nオプション:\n"_s
        + helpTable({ row(o.help), row(o.version), row(o.check), row(o.macros, u" <FILE>"_s),
            row(o.upcoming), row(o.ics), row(o.add, u" <LINE>"_s), row(o.import, u" <FILE>"_s),
            row(o.yes), row(o.service), row(o.status), row(o.minimized) })
        + u"\n\n引数:\n"_s + helpTable({ { u"LIST|DAYS"_s, PositionalText } }) + u'\n';
}

} // namespace

QString versionText()
{
    return u"%1.%2.%3"_s.arg(RAVIVAR_VERSION_MAJOR)
        .arg(RAVIVAR_VERSION_MINOR)
        .arg(RAVIVAR_VERSION_PATCH);
}

// Works from raw argv, since no application object exists yet, so arguments are decoded from the
// local 8-bit encoding.
bool wantsNoWindow(int argc, const char *const *argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    Options o;
    // A mistake is told without a window, as are help and version.
    if (!o.parser.parse(arguments))
        return true;
    const QCommandLineParser &p = o.parser;
    // --import and --minimized are left out here; --import is judged below and --minimized keeps
    // the window.
    const bool other = p.isSet(o.help) || p.isSet(o.version) || p.isSet(o.check)
        || p.isSet(o.upcoming) || p.isSet(o.macros) || p.isSet(o.add) || p.isSet(o.yes)
        || p.isSet(o.ics) || p.isSet(o.service) || p.isSet(o.status);
    const QStringList rest = p.positionalArguments();
    // An iEPG file alone opens its confirmation in the window.
    if (!other && (p.isSet(o.import) ? rest.isEmpty() : isIepgArgument(rest)))
        return false;
    // Any other positional argument, or --import with one, stays on the console, where
    // runCommandLine reports the mistake. "30" alone goes there unless a file named 30 exists.
    return other || p.isSet(o.import) || !rest.isEmpty();
}

// True only for --service with no mode, help, version, --minimized or positional argument. A parse
// failure gives false. Options such as --add are not examined here; runCommandLine refuses them
// beside --service.
bool wantsService(const QStringList &arguments)
{
    Options o;
    return o.parser.parse(arguments) && o.parser.isSet(o.service) && !o.parser.isSet(o.help)
        && !o.parser.isSet(o.version) && !o.parser.isSet(o.check) && !o.parser.isSet(o.upcoming)
        && !o.parser.isSet(o.status) && !o.parser.isSet(o.minimized)
        && o.parser.positionalArguments().isEmpty();
}

std::unique_ptr<Dialogs> makeConsoleDialogs()
{
    return std::make_unique<ConsoleDialogs>();
}

// The order of checks matters. Help and version win over everything, so "--help --check" prints
// help. Mistakes are caught before any file is touched. Only then does a mode run.
std::optional<int> runCommandLine(const QStringList &arguments)
{
    QCoreApplication::setApplicationVersion(versionText());
    Options o;
    QCommandLineParser &parser = o.parser;
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    if (parser.isSet(o.help)) {
        writeOut(stdout, helpText(o));
        return ExitClean;
    }
    if (parser.isSet(o.version)) {
        writeOut(stdout, u"ravivar "_s + versionText() + u'\n');
        return ExitClean;
    }
    const QStringList rest = parser.positionalArguments();
    const bool check = parser.isSet(o.check);
    const bool upcoming = parser.isSet(o.upcoming);
    const bool add = parser.isSet(o.add);
    const bool import = parser.isSet(o.import);
    // At most one of the six modes may be given; each isSet counts as 0 or 1.
    if (int(check) + int(upcoming) + int(add) + int(import) + int(parser.isSet(o.service))
            + int(parser.isSet(o.status))
        > 1)
        return usageError(
            u"--check、--upcoming、--add、--import、--service、--status は同時に指定できません。"_s);
    // --minimized only changes how the window starts, so it must come alone; --service here is
    // refused too.
    if (parser.isSet(o.minimized)
        && (check || upcoming || add || import || parser.isSet(o.service) || parser.isSet(o.status)
            || parser.isSet(o.macros) || parser.isSet(o.ics) || parser.isSet(o.yes)
            || !rest.isEmpty()))
        return usageError(
            u"--minimized はウィンドウのプログラムを起動するときだけ指定できます。"_s);
    if (parser.isSet(o.yes) && !import)
        return usageError(u"--yes は --import と一緒に指定します。"_s);
    if (parser.isSet(o.ics) && !upcoming)
        return usageError(u"--ics は --upcoming と一緒に指定します。"_s);
    if ((add || import) && !rest.isEmpty())
        return usageError(u"余分な引数があります: "_s + rest.join(u' '));
    // --add runs before the import cases and exits with its own codes.
    if (add)
        return addReservationLine(parser.value(o.add));
    if (import && parser.isSet(o.yes))
        return importWithoutDialog(parser.value(o.import));
    // nullopt hands over to the window, which shows the confirmation. This covers --import without
    // --yes and a lone iEPG argument with no other mode.
    if (import || (!check && !upcoming && !parser.isSet(o.macros) && isIepgArgument(rest)))
        return std::nullopt; // the window, with its confirmation
    if (check && upcoming)
        return usageError(u"--check と --upcoming は同時に指定できません。"_s);
    // --macros belongs to --check only; the import cases have already returned above.
    if (parser.isSet(o.macros) && !check)
        return usageError(u"--macros は --check と一緒に指定します。"_s);
    // At most one positional argument, and only as --check's LIST or --upcoming's DAYS.
    if (rest.size() > 1 || (!rest.isEmpty() && !check && !upcoming))
        return usageError(u"余分な引数があります: "_s + rest.join(u' '));

    // rest.value(0) is a null string when no LIST was given, which keeps the settings file's list.
    if (check)
        return runCheck(rest.value(0), parser.isSet(o.macros) ? parser.value(o.macros) : QString());
    if (upcoming) {
        std::optional<int> days;
        if (!rest.isEmpty()) {
            bool ok = false;
            const int n = rest.first().toInt(&ok);
            // "40000", "-1" and "abc" are each refused; "0" and "32000" pass.
            if (!ok || n < 0 || n > DispDaysLimit)
                return usageError(u"表示日数は 0 から 32000 までの整数です: "_s + rest.first());
            days = n;
        }
        return listUpcoming(days, parser.isSet(o.ics));
    }
    if (parser.isSet(o.status)) {
        Context ctx(std::make_unique<ConsoleDialogs>());
        const Owners owners = makeOwners(ctx);
        loadSettingsReadOnly(ctx, owners.link);
        writeOut(stdout, statusReport(ctx, owners.scheduler));
        return ExitClean;
    }
    // No console mode was asked for: the window, or the service when --service was given.
    return std::nullopt;
}

// A parse failure gives false.
bool wantsMinimized(const QStringList &arguments)
{
    Options o;
    return o.parser.parse(arguments) && o.parser.isSet(o.minimized);
}

// The value of --import wins; otherwise a lone iEPG argument; otherwise an empty string, as for a
// parse failure.
QString importFileArgument(const QStringList &arguments)
{
    Options o;
    if (!o.parser.parse(arguments))
        return {};
    if (o.parser.isSet(o.import))
        return o.parser.value(o.import);
    const QStringList rest = o.parser.positionalArguments();
    return isIepgArgument(rest) ? rest.first() : QString();
}

} // namespace ravivar
