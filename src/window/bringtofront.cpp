#include "window/bringtofront.h"

#include <QApplication>
#include <QWidget>

namespace ravivar {

void bringToFront(QWidget &window)
{
    // Shown once and hidden since (kept running in the status area): shown again. One never
    // shown yet waits for its start.
    if (window.isHidden() && window.testAttribute(Qt::WA_WState_ExplicitShowHide))
        window.show();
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
