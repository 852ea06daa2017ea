#include "window/platformwindow.h"

// Linux: the fonts come from fontconfig and the notices go over D-Bus.
void SetUpPlatformWindow(Context &, QWidget &, StatusIcon &) { }
