#include "app/app.h"
#include "app/appsystem.h"
#include "app/commandline.h"
#include "app/notices.h"
#include "app/reloadwatch.h"
#include "app/singleinstance.h"
#include "core/context.h"
#include "settings/settings.h"
#include "window/bringtofront.h"
#include "window/mainwindow.h"
#include "window/platformwindow.h"
#include "window/programend.h"
#include "window/qtdialogs.h"
#include "window/statusicon.h"
#include "window/translation.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

// Main: the command line first (its modes need no display), then one program per settings file,
// then the shared state, the window and its load sequence. The process ends in EndProc, however
// the window goes.
int main(int argc, char **argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("ravivar"));
    if (WantsNoWindow(argc, argv)) {
        QCoreApplication app(argc, argv);
        installJapaneseQtTranslation(app);
        return RunCommandLine(QCoreApplication::arguments()).value_or(ExitTrouble);
    }

    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.ravivar.Ravivar"));
    installJapaneseQtTranslation(app);
    if (const std::optional<int> status = RunCommandLine(QCoreApplication::arguments()))
        return *status;
    const bool trace = qEnvironmentVariableIsSet("RAVIVAR_TRACE_STARTUP");

    auto dialogs = std::make_unique<QtDialogs>();
    QtDialogs *boxes = dialogs.get();
    Context ctx(std::move(dialogs));
    ctx.st.IniPath = ResolveIniPath(ctx.appFolder());

    // Before the port, the settings file or any box: a program already running with this
    // settings file comes to the front instead.
    SingleInstance instance(ctx.st.IniPath);
    switch (instance.start()) {
    case SingleInstance::Outcome::HandedOver:
        return 0;
    case SingleInstance::Outcome::Unanswered:
        std::fprintf(stderr, "ravivar: %s\n",
            QStringLiteral("同じ設定ファイルで動いているプログラムが応答しません")
                .toUtf8()
                .constData());
        return 1;
    case SingleInstance::Outcome::First:
        break;
    }
    EnableNotices(ctx);
    WatchSystemTimeJumps(ctx);

    MainWindow window(ctx);
    boxes->setParentWidget(&window);
    StatusIcon statusIcon(ctx, window);
    SetUpPlatformWindow(ctx, window, statusIcon);
    QObject::connect(&instance, &SingleInstance::raiseRequested, &window, [&window, trace] {
        BringToFront(window);
        if (trace)
            std::fprintf(stderr, "ravivar: window raised\n");
    });

    // Ends at once, from wherever the end was asked for, a wait within an entry included:
    // nothing further is handled.
    ProgramEnd programEnd(ctx, [&instance] {
        instance.release();
        std::fflush(nullptr);
        std::_Exit(0);
    });
    programEnd.watchSignals();
    programEnd.watchSession(&app);
    window.setCloseHandler([&programEnd] { programEnd.end(); });

    ReloadWatch reloadWatch(ctx);
    WindowHooks hooks = window.hooks();
    // For the benchmarks: say on stderr when the window is on the screen and when the files
    // have been read again.
    if (trace) {
        hooks.show = [show = hooks.show] {
            show();
            std::fprintf(stderr, "ravivar: window shown\n");
        };
        QObject::connect(&reloadWatch, &ReloadWatch::reloaded, &reloadWatch, [&ctx] {
            std::fprintf(stderr, "ravivar: files reloaded, %d upcoming\n",
                int(ctx.form.lstReserv.items.size()) + (ctx.form.txtNext.isEmpty() ? 0 : 1));
        });
    }
    LoadSequence(ctx, hooks);
    return app.exec();
}
