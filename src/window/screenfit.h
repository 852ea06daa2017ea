#pragma once

#include <QSize>

class QWidget;

namespace ravivar {

// Gives a window the size it asks for (`wanted`, or its size hint) within the available area of
// the screen it opens on (its parent's), and places it centred on its parent (or the screen),
// wholly inside that area, room left for the frame the window manager adds.
void fitOnScreen(QWidget &window, const QWidget *parent, QSize wanted = {});

} // namespace ravivar
