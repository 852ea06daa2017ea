#include "window/bringtofront.h"

#include <QApplication>
#include <QWidget>

namespace ravivar {

void bringToFront(QWidget &window)
{
    if (window.isVisible()) {
        window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window.raise();
        window.activateWindow();
    }
    if (QWidget *box = QApplication::activeModalWidget()) {
        box->raise();
        box->activateWindow();
    }
}

} // namespace ravivar
