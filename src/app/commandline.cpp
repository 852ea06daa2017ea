#include "app/commandline.h"

#include "core/context.h"
#include "core/textfile.h"
#include "execution/execution.h"
#include "schedule/schedule.h"
#include "settings/settings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int DispDaysLimit = 32000; // as the settings file allows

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
        line.replace(u"\r\n\r\n"_s, u": "_s).replace(u"\r\n"_s, u" "_s).replace(u'\n', u' ');
        writeOut(stderr, u"ravivar: "_s + line + u'\n');
    }
    bool okCancel(const QString &, const QString &) override { return false; }
    bool yesNo(const QString &, const QString &) override { return false; }
    std::optional<QString> openFile(const QString &, const QString &, const QString &) override
    {
        return std::nullopt;
    }
};

// A file the mode needs: told on stderr, as the window tells it, when it cannot be read.
bool readable(Context &ctx, const QString &path)
{
    if (!fileExists(path)) {
        ctx.dialogs().message(MissingFileText(ctx, path), QString());
        return false;
    }
    QString error;
    if (!readTextFile(path, &error)) {
        ctx.dialogs().message(path + u" を読み込めません\r\n\r\n"_s + error, QString());
        return false;
    }
    return true;
}

// The settings as the window would load them, without writing anything.
void loadSettings(Context &ctx)
{
    ctx.st.IniPath = ResolveIniPath(ctx.appFolder());
    LoadSettings(ctx);
}

int runCheck(const QString &list, const QString &macros)
{
    Context ctx(std::make_unique<ConsoleDialogs>());
    loadSettings(ctx);
    if (!list.isNull())
        ctx.form.txtReserv = list;
    if (!macros.isNull())
        ctx.form.txtMacro = macros;
    if (!readable(ctx, ctx.form.txtMacro) || !readable(ctx, ctx.form.txtReserv))
        return ExitTrouble;
    LoadMacros(ctx, ctx.form.txtMacro);
    const std::optional<ListCheckOutcome> found = DryRunList(ctx, ctx.form.txtReserv);
    if (!found)
        return ExitTrouble;
    // The blocks as the error file holds them, a line each.
    for (const QString &block : found->errors.split(u"\r\n"_s, Qt::SkipEmptyParts))
        writeOut(stdout, block + u'\n');
    return found->errors.isEmpty() ? ExitClean : ExitListErrors;
}

int listUpcoming(const std::optional<int> days)
{
    Context ctx(std::make_unique<ConsoleDialogs>());
    loadSettings(ctx);
    if (days)
        ctx.st.DispDays = *days;
    if (!readable(ctx, ctx.form.txtReserv))
        return ExitTrouble;
    BuildReservList(ctx, ctx.form.txtReserv);
    AdvanceNext(ctx);
    QString out;
    if (!ctx.form.txtNext.isEmpty())
        out += ctx.form.txtNext + u'\n';
    for (const QString &item : std::as_const(ctx.form.lstReserv.items))
        out += item + u'\n';
    writeOut(stdout, out);
    return ExitClean;
}

int usageError(const QString &text)
{
    writeOut(
        stderr, u"ravivar: "_s + text + u"\n"_s + u"ravivar --help で使い方を表示します。\n"_s);
    return ExitTrouble;
}

// The program's options, and Qt's own options of a window program (-platform, -style …), which
// the application object takes out of the arguments: accepted here, never listed.
struct Options
{
    QCommandLineParser parser;
    const QCommandLineOption help { { u"h"_s, u"help"_s }, u"この説明を表示して終わります。"_s };
    const QCommandLineOption version { { u"v"_s, u"version"_s }, u"版を表示して終わります。"_s };
    const QCommandLineOption check {
        u"check"_s,
        u"予約リスト（LIST、省くと設定ファイルのもの）を、送信せずに点検します。エラーのある行をエラーファイルと同じ形で 1 行ずつ表示します。終了コード: 0 エラーなし、1 エラーあり、2 ファイルが読めない。"_s
    };
    const QCommandLineOption macros { u"macros"_s,
        u"--check で使うマクロリスト（省くと設定ファイルのもの）。"_s, u"FILE"_s };
    const QCommandLineOption upcoming {
        u"upcoming"_s,
        u"予約一覧を、次に実行する予約を先頭に、ウィンドウと同じ形で 1 行ずつ表示します。DAYS は表示日数（省くと設定ファイルのもの）。"_s
    };

    Options()
    {
        parser.setApplicationDescription(
            u"赤外線送信ユニットで AV 機器を操作するタイマーです。オプションなしで起動するとウィンドウを開きます。"_s);
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.addOptions({ help, version, check, macros, upcoming });
        parser.addPositionalArgument(u"LIST|DAYS"_s,
            u"--check の予約リスト、または --upcoming の表示日数。"_s, u"[LIST|DAYS]"_s);
        const char16_t *const qtValued[] = { u"platform", u"platformpluginpath", u"platformtheme",
            u"plugin", u"qwindowgeometry", u"geometry", u"qwindowtitle", u"title", u"qwindowicon",
            u"icon", u"session", u"display", u"style", u"stylesheet", u"name", u"visual", u"ncols",
            u"qmljsdebugger", u"dialogs", u"fontengine" };
        const char16_t *const qtFlags[] = { u"reverse", u"nograb", u"dograb", u"sync",
            u"widgetcount", u"cmap", u"testability" };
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

} // namespace

QString VersionText()
{
    return u"%1.%2.%3"_s.arg(RAVIVAR_VERSION_MAJOR)
        .arg(RAVIVAR_VERSION_MINOR)
        .arg(RAVIVAR_VERSION_PATCH);
}

bool WantsNoWindow(int argc, const char *const *argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    Options o;
    // A mistake is told without a window, as are help and version.
    return !o.parser.parse(arguments) || o.parser.isSet(o.help) || o.parser.isSet(o.version)
        || o.parser.isSet(o.check) || o.parser.isSet(o.upcoming) || o.parser.isSet(o.macros)
        || !o.parser.positionalArguments().isEmpty();
}

std::optional<int> RunCommandLine(const QStringList &arguments)
{
    QCoreApplication::setApplicationVersion(VersionText());
    Options o;
    QCommandLineParser &parser = o.parser;
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    if (parser.isSet(o.help)) {
        writeOut(stdout, parser.helpText());
        return ExitClean;
    }
    if (parser.isSet(o.version)) {
        writeOut(stdout, u"ravivar "_s + VersionText() + u'\n');
        return ExitClean;
    }
    const QStringList rest = parser.positionalArguments();
    const bool check = parser.isSet(o.check);
    const bool upcoming = parser.isSet(o.upcoming);
    if (check && upcoming)
        return usageError(u"--check と --upcoming は同時に指定できません。"_s);
    if (parser.isSet(o.macros) && !check)
        return usageError(u"--macros は --check と一緒に指定します。"_s);
    if (rest.size() > 1 || (!rest.isEmpty() && !check && !upcoming))
        return usageError(u"余分な引数があります: "_s + rest.join(u' '));

    if (check)
        return runCheck(rest.value(0), parser.isSet(o.macros) ? parser.value(o.macros) : QString());
    if (upcoming) {
        std::optional<int> days;
        if (!rest.isEmpty()) {
            bool ok = false;
            const int n = rest.first().toInt(&ok);
            if (!ok || n < 0 || n > DispDaysLimit)
                return usageError(u"表示日数は 0 から 32000 までの整数です: "_s + rest.first());
            days = n;
        }
        return listUpcoming(days);
    }
    return std::nullopt;
}
