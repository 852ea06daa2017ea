#include "app/app.h"
#include "core/context.h"
#include "window/mainwindow.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Context ctx;
    MainWindow window(ctx);
    LoadSequence(ctx, {{}, [&] { window.show(); }});
    return app.exec();
}
