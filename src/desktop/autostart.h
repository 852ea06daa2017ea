#pragma once

#include <QString>

namespace ravivar {

// Starting with the system's session: on Windows the value "ravivar" under the user's
// HKCU\Software\Microsoft\Windows\CurrentVersion\Run, whose command starts this program with
// --minimized (in the status area, no window). Linux has its own way (the systemd user unit, the
// autostart folder), set up outside the program: there is nothing to switch here.
namespace autostart {

// Whether the program can switch it (Windows).
bool available();
// The command that the value holds for this program: "C:\…\ravivar.exe" --minimized.
QString command();
// Whether the value is there and starts this very program (a value naming another copy, one
// moved away, say, does not count).
bool enabled();
// Writes (on) or removes (off) the value; false with Windows' reason in *error when it fails.
bool setEnabled(bool on, QString *error);

} // namespace autostart

} // namespace ravivar
