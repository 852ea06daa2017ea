#include "app/appsystem.h"
#include "app/commandline.h"
#include "app/handover.h"
#include "app/importcommands.h"
#include "app/notices.h"
#include "app/precheck.h"
#include "app/programend.h"
#include "app/reloadwatch.h"
#include "app/sequences.h"
#include "app/service.h"
#include "app/singleinstance.h"
#include "app/sleepwake.h"
#include "core/context.h"
#include "execution/owners.h"
#include "schedule/scheduler.h"
#include "settings/settings.h"
#include "window/bringtofront.h"
#include "window/closeguard.h"
#include "window/countdownticker.h"
#include "window/editorlauncher.h"
#include "window/importdialog.h"
#include "window/mainwindow.h"
#include "window/platformwindow.h"
#include "window/qtdialogs.h"
#include "window/statusicon.h"
#include "window/translation.h"

#include <QApplication>
#include <QFileInfo>
#include <QSessionManager>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

using namespace ravivar;

namespace {

void say(const QString &text)
{
    std::fprintf(stderr, "ravivar: %s\n", text.toUtf8().constData());
}

// One program per settings file: nullopt when this one runs, else its exit status. A window
// start also shows in a box what it says (dialogs set).
std::optional<int> claimSettings(SingleInstance &instance, const QString &iniPath, Dialogs *boxes)
{
    const auto tell = [boxes](const QString &text) {
        say(text);
        if (boxes)
            boxes->message(text, QStringLiteral("RAVivar"));
    };
    switch (instance.start()) {
    case SingleInstance::Outcome::HandedOver:
        if (!boxes)
            say(QStringLiteral(
                "同じ設定ファイルでタイマーが動いています（ravivar --status で状態を表示します）"));
        else if (SingleInstance::holder(iniPath).kind == SingleInstance::Kind::Service)
            tell(QStringLiteral("タイマーはサービスとして動いています。ウィンドウは開きません"
                                "（ravivar --status で状態を表示します）"));
        return 0;
    case SingleInstance::Outcome::Unanswered:
        say(QStringLiteral("同じ設定ファイルで動いているプログラムが応答しません"));
        return 1;
    case SingleInstance::Outcome::Unsafe:
        // Without a lock no one else can hold, a second timer could drive the same unit.
        tell(QStringLiteral("一つの設定ファイルに一つのタイマーを守るロックを安全に取れないため、"
                            "起動しません: ")
            + instance.reason());
        return 1;
    case SingleInstance::Outcome::First:
        if (!instance.reason().isEmpty())
            say(QStringLiteral("ほかの起動からの受け渡しを受けられません: ") + instance.reason());
        break;
    }
    return std::nullopt;
}

// ravivar --service: the timer without a window, ended by SIGTERM or SIGINT; SIGHUP reloads.
int runService()
{
    Context ctx(makeConsoleDialogs());
    ctx.settingsOwner().setPath(resolveIniPath(ctx.appFolder()));
    SingleInstance instance(ctx.iniPath(), SingleInstance::Kind::Service);
    if (const std::optional<int> status = claimSettings(instance, ctx.iniPath(), nullptr))
        return *status;
    // Lines handed over are written here; an iEPG file is confirmed by the start that opened it.
    HandOverDesk desk([&ctx] { return ctx.settings().reservFile; }, false);
    instance.setRequestHandler([&desk](const QByteArray &request) { return desk.answer(request); });
    const Owners owners = makeOwners(ctx);
    enableNotices(ctx, owners.link);
    watchSystemTimeJumps(ctx, owners);
    ProgramEnd programEnd(ctx, owners.link, [&instance] {
        instance.release();
        std::fflush(nullptr);
        std::_Exit(0);
    });
    programEnd.watchSignals();
    programEnd.reloadOnHangUp([&ctx, &owners] { reloadAll(ctx, owners); });
    startService(ctx, owners);
    return QCoreApplication::exec();
}

// An iEPG file opened while the timer runs as the service: its confirmation is shown here and
// the accepted lines are handed to the service, which writes them.
int confirmForService(Context &ctx, const QString &path, bool trace)
{
    const QString iniPath = ctx.iniPath();
    openImportDialog(
        ctx, path, nullptr,
        [iniPath](const QString &reservPath, const QStringList &lines) {
            const HandOver done = appendReservations(iniPath, reservPath, lines);
            if (done.result == HandOver::Result::Done)
                return QString();
            if (done.result == HandOver::Result::NoAnswer)
                return done.reason + QStringLiteral("。予約は、あとで加わることがあります。")
                    + reservPath + QStringLiteral(" を確かめてください");
            return done.reason;
        },
        [trace](ImportDialog *dialog) {
            if (!dialog) {
                QCoreApplication::exit(1);
                return;
            }
            if (trace)
                std::fprintf(stderr, "ravivar: import confirmation shown\n");
            QObject::connect(dialog, &QDialog::finished, dialog,
                [](int result) { QCoreApplication::exit(result == QDialog::Accepted ? 0 : 1); });
        });
    return QCoreApplication::exec();
}

} // namespace

// Main: the command line first (its modes need no display), then one program per settings file,
// then the shared state, the window and its load sequence. The process ends in endProc, however
// the window goes.
int main(int argc, char **argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("ravivar"));
    if (wantsNoWindow(argc, argv)) {
        useStartingConsole();
        QCoreApplication app(argc, argv);
        installJapaneseQtTranslation(app);
        if (wantsService(QCoreApplication::arguments()))
            return runService();
        return runCommandLine(QCoreApplication::arguments()).value_or(ExitTrouble);
    }

    // Qt would end the process with a message of its own (and an abort) without a display.
    if (!displayAvailable(argc, argv)) {
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments.append(QString::fromLocal8Bit(argv[i]));
        say(QStringLiteral("画面がありません（DISPLAY も WAYLAND_DISPLAY もありません）。"
                           "ウィンドウを開けません")
            + (importFileArgument(arguments).isEmpty()
                    ? QStringLiteral("（画面なしでは ravivar --service でタイマーとして動きます）")
                    : QStringLiteral("（TV ガイドのファイルは ravivar --import FILE --yes で、"
                                     "確認せずに加えられます）")));
        return ExitTrouble;
    }
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.ravivar.Ravivar"));
    installJapaneseQtTranslation(app);
    if (const std::optional<int> status = runCommandLine(QCoreApplication::arguments()))
        return *status;
    const bool trace = qEnvironmentVariableIsSet("RAVIVAR_TRACE_STARTUP");
    // An iEPG file to confirm: the running program's window takes it, or this one's.
    QString importPath = importFileArgument(QCoreApplication::arguments());
    if (!importPath.isEmpty())
        importPath = QFileInfo(importPath).absoluteFilePath();

    auto dialogs = std::make_unique<QtDialogs>();
    QtDialogs *boxes = dialogs.get();
    Context ctx(std::move(dialogs));
    ctx.settingsOwner().setPath(resolveIniPath(ctx.appFolder()));
    // Before the port, the settings file or any box: a program already running with this
    // settings file comes to the front instead.
    allowRunningProgramForward();
    if (!importPath.isEmpty()) {
        const HandOver handed = handOverImport(ctx.iniPath(), importPath);
        switch (handed.result) {
        case HandOver::Result::NoProgram:
            break;
        case HandOver::Result::Done:
            return 0;
        case HandOver::Result::NoWindow:
            return confirmForService(ctx, importPath, trace);
        default:
            say(importPath + QStringLiteral(" を渡せません: ") + handed.reason);
            boxes->message(
                importPath + QStringLiteral(" を渡せません\r\n\r\n") + handed.reason, QString());
            return 1;
        }
    }
    SingleInstance instance(ctx.iniPath());
    if (const std::optional<int> status = claimSettings(instance, ctx.iniPath(), boxes))
        return *status;
    // The composition root: the owners, made once and in order, handed to whoever needs them.
    const Owners owners = makeOwners(ctx);
    enableNotices(ctx, owners.link);
    SleepGuard *sleepGuard = watchSystemTimeJumps(ctx, owners);

    MainWindow window(ctx, owners);
    boxes->setParentWidget(&window);
    StatusIcon statusIcon(ctx, owners, window);
    window.setSleepGuard(sleepGuard);
    statusIcon.setSleepGuard(sleepGuard);
    QObject::connect(&statusIcon, &StatusIcon::editRequested, &window,
        [&window] { window.editorLauncher().open(); });
    setUpPlatformWindow(ctx, window, statusIcon);
    QObject::connect(&instance, &SingleInstance::raiseRequested, &window, [&window, trace] {
        bringToFront(window);
        if (trace)
            std::fprintf(stderr, "ravivar: window raised\n");
    });

    HandOverDesk desk([&ctx] { return ctx.settings().reservFile; }, true);
    instance.setRequestHandler([&desk](const QByteArray &request) { return desk.answer(request); });
    QObject::connect(
        &desk, &HandOverDesk::importRequested, &window, [&ctx, &window](const QString &path) {
            bringToFront(window);
            openImportDialog(ctx, path, &window);
        });

    // Ends at once, from wherever the end was asked for, a wait within an entry included:
    // nothing further is handled.
    ProgramEnd programEnd(ctx, owners.link, [&instance] {
        instance.release();
        std::fflush(nullptr);
        std::_Exit(0);
    });
    programEnd.watchSignals();
    programEnd.watchQuit(&app);
#ifndef QT_NO_SESSIONMANAGER
    // The desktop session ending (logout, shutdown).
    QObject::connect(
        &app, &QGuiApplication::commitDataRequest, &programEnd,
        [&programEnd](QSessionManager &) { programEnd.end(); }, Qt::DirectConnection);
#endif
    programEnd.keepWindowGeometry([&window] { return window.geometryToKeep(); });
    window.setCloseHandler([&programEnd] { programEnd.end(); });
    // The window may be hidden with the timer running on in the status area.
    app.setQuitOnLastWindowClosed(false);
    CloseGuard closeGuard(ctx, window, [] { return QSystemTrayIcon::isSystemTrayAvailable(); });
    // Started with the session (--minimized): the status icon alone, where there is a status area.
    window.setStartHidden(
        wantsMinimized(QCoreApplication::arguments()) && QSystemTrayIcon::isSystemTrayAvailable());
    CountdownTicker ticker(ctx, owners.scheduler, window);
    PreCheck preCheck(ctx, owners);

    ReloadWatch reloadWatch(ctx, owners);
    WindowHooks hooks = window.hooks();
    // For the benchmarks: say on stderr when the window is on the screen and when the files
    // have been read again.
    if (trace) {
        hooks.show = [show = hooks.show] {
            show();
            std::fprintf(stderr, "ravivar: window shown\n");
        };
        QObject::connect(&reloadWatch, &ReloadWatch::reloaded, &reloadWatch, [&owners] {
            const Scheduler &sch = owners.scheduler;
            std::fprintf(stderr, "ravivar: files reloaded, %d upcoming\n",
                int(sch.upcoming().size()) + (sch.hasPending() ? 1 : 0));
        });
    }
    loadSequence(ctx, owners, hooks);
    if (!importPath.isEmpty())
        QTimer::singleShot(0, &window,
            [&ctx, &window, importPath] { openImportDialog(ctx, importPath, &window); });
    return app.exec();
}
