#include "window/platformwindow.h"

namespace ravivar {

// Linux: the fonts come from fontconfig and the notices go over D-Bus.
void setUpPlatformWindow(Context &, QWidget &, StatusIcon &) { }

} // namespace ravivar
