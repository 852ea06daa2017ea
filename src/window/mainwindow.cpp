#include "window/mainwindow.h"

#include "core/context.h"

MainWindow::MainWindow(Context &ctx, QWidget *parent) : QMainWindow(parent), m_ctx(ctx)
{
    setWindowTitle(m_ctx.form.caption);
}
