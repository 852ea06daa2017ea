#pragma once

#include "app/reloadwatch.h"

#include <QString>

class Context;

// What the file watch and the one-program rule ask of the system (Linux and Windows each have
// their own; ReloadWatch::stampOf is defined beside these).

// Tells this user's programs from another user's: the user number, or the user's name.
QString sessionUserKey();
// Watches the system for the machine resuming and the clock being set, arms the due second on the
// wall clock and keeps the computer awake for a run (logind on the system bus and timer
// descriptors on Linux; the window's power and time messages on Windows).
void WatchSystemTimeJumps(Context &ctx);
