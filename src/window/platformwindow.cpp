#include "window/platformwindow.h"

#include "window/bringtofront.h"

namespace ravivar {

// Linux: the fonts come from fontconfig and the notices go over D-Bus.
void setUpPlatformWindow(Context &, QWidget &, StatusIcon &) { }

void allowRunningProgramForward() { }

} // namespace ravivar
