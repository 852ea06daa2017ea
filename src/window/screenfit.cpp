#include "window/screenfit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace ravivar {

void fitOnScreen(QWidget &window, const QWidget *parent, QSize wanted)
{
    QScreen *screen = parent ? parent->screen() : window.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The frame is not known before the window is shown: a title bar and borders of the usual
    // size, in the screen's own pixels.
    const int unit = std::max(1, window.fontMetrics().height());
    const QSize frame(unit, unit * 2 + unit / 2);
    QSize size = wanted.isValid() ? wanted : window.sizeHint();
    size = size.expandedTo(window.minimumSizeHint()).boundedTo(area.size() - frame);
    size = size.expandedTo(window.minimumSize()).boundedTo(window.maximumSize());
    window.resize(size);

    const QRect around = parent && parent->isVisible() ? parent->frameGeometry() : area;
    QPoint at = around.center() - QPoint(size.width() / 2, size.height() / 2);
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - size.width() - frame.width())));
    at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - size.height() - frame.height())));
    window.move(at);
}

} // namespace ravivar
