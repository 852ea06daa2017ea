#pragma once

#include "app/reloadwatch.h"

#include <QString>

namespace ravivar {

class Context;

// What the file watch and the one-program rule ask of the system (Linux and Windows each have
// their own; ReloadWatch::stampOf is defined beside these).

// Tells this user's programs from another user's: the user number, or the user's name.
QString sessionUserKey();
// The user's own folder for the one-program lock and socket. It is the same whatever the
// environment (a start from cron, su, a service or a script has another XDG_RUNTIME_DIR or
// TMPDIR, or none), and only its user can reach it: on Linux /tmp/ravivar-<uid>, a folder of that
// name made by anyone else, or open to others, is not used; on Windows a folder in the user's
// local application data named after the user. Empty when there is none to trust.
QString privateRunFolder();
// The command-line modes write where they were started from. Linux: the streams as they are.
// Windows (the program is a window program, which gets no console): streams that lead nowhere
// are joined to the console of the starting cmd.exe or PowerShell, whose output code page is
// UTF-8 until the program ends, so Japanese texts read right.
void useStartingConsole();
// Watches the system for the machine resuming and the clock being set, arms the due second on the
// wall clock and keeps the computer awake for a run (logind on the system bus and timer
// descriptors on Linux; the window's power and time messages on Windows).
void watchSystemTimeJumps(Context &ctx);

} // namespace ravivar
