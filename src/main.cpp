#include "app/app.h"
#include "app/notices.h"
#include "core/context.h"
#include "settings/settings.h"
#include "window/mainwindow.h"
#include "window/programend.h"
#include "window/qtdialogs.h"
#include "window/statusicon.h"
#include "window/translation.h"

#include <QApplication>
#include <QDBusConnection>
#include <cstdio>
#include <cstdlib>

// Main: the shared state, the window and its load sequence. The process ends in EndProc,
// however the window goes.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ravivar"));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.ravivar.Ravivar"));
    installJapaneseQtTranslation(app);

    auto dialogs = std::make_unique<QtDialogs>();
    QtDialogs *boxes = dialogs.get();
    Context ctx(std::move(dialogs));
    ctx.st.IniPath = ResolveIniPath(ctx.appFolder);
    EnableNotices(ctx);
    WatchTimeJumps(ctx, QDBusConnection::systemBus());

    MainWindow window(ctx);
    boxes->setParentWidget(&window);
    StatusIcon statusIcon(ctx, window);

    // Ends at once, from wherever the end was asked for, a wait within an entry included:
    // nothing further is handled.
    ProgramEnd programEnd(ctx, [] {
        std::fflush(nullptr);
        std::_Exit(0);
    });
    programEnd.watchSignals();
    programEnd.watchSession(&app);
    window.setCloseHandler([&programEnd] { programEnd.end(); });

    WindowHooks hooks = window.hooks();
    // For the start-up benchmark: say on stderr when the window is on the screen.
    if (qEnvironmentVariableIsSet("RAVIVAR_TRACE_STARTUP")) {
        hooks.show = [show = hooks.show] {
            show();
            std::fprintf(stderr, "ravivar: window shown\n");
        };
    }
    LoadSequence(ctx, hooks);
    return app.exec();
}
