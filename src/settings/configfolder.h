#pragma once

#include <QString>

namespace ravivar {

// The user's own settings folder, for a program whose folder cannot be written:
// ~/.config/ravivar on Linux, %APPDATA%\ravivar on Windows. Empty when the system names none.
QString perUserSettingsFolder();
// How the system compares file names: Windows without regard to case.
Qt::CaseSensitivity fileNameCase();

} // namespace ravivar
