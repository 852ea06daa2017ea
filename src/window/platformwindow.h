#pragma once

class QWidget;

namespace ravivar {

class Context;
class StatusIcon;

// What the window needs of its system beyond Qt: nothing more on Linux; on Windows a Japanese
// UI font and the notices shown as the status-area icon's messages (there is no notification
// bus).
void setUpPlatformWindow(Context &ctx, QWidget &window, StatusIcon &icon);

} // namespace ravivar
