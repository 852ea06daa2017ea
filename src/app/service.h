#pragma once

#include <QString>

namespace ravivar {

class Context;
class Scheduler;
struct Owners;

// The timer without a window (ravivar --service), for a machine without a desktop: the same
// settings, files, journal, notices and one program per settings file as the window.

// Starts the timer of ctx (its settings path set, its notices on): the load sequence without a
// window, the file watch and the check ahead of each entry. Objects it makes are children of ctx.
void startService(Context &ctx, const Owners &owners);

// Whether a program runs with a settings file, as --status tells it: not, in a window or as the
// service (with its process number), or that it cannot be told and why.
QString runningText(const QString &iniPath);

// ravivar --status: whether a program runs (window or service), the pending entry, the link
// state and the last results from the journal.
QString statusReport(Context &ctx, Scheduler &sch);

} // namespace ravivar
