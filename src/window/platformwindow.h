#pragma once

class Context;
class QWidget;
class StatusIcon;

// What the window needs of its system beyond Qt: nothing more on Linux; on Windows a Japanese
// UI font and the notices shown as the status-area icon's messages (there is no notification
// bus).
void SetUpPlatformWindow(Context &ctx, QWidget &window, StatusIcon &icon);
