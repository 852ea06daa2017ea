#pragma once

#include "core/runoutcome.h"

#include <QString>

namespace ravivar {

class Context;
class Link;
struct Owners;
struct Entry;
struct Occurrence;

// Entry execution and the run log.

// Runs one entry and, unless it is a dry run, logs it and tells its outcome. A RunGuard is held
// while it runs.
RunOutcome runEntry(
    Context &ctx, const Owners &owners, const Entry &entry, const RunOptions &options);
// The program ends in mid-run: logs and tells each run under way (innermost first) as cut
// (RunMark::Cut), with the texts it sent until now. Those runs then log nothing themselves.
void logRunsCut(Context &ctx);
// Sleep comes in mid-run: the run under way (a told one, not the list check's) stops where it
// is, the code being sent ended, and ends at once, journalled as cut (RunMark::Cut) with what it
// sent, so logind's delay lock can go before the sleep.
void cutRunForSleep(Context &ctx, Link &link);
// Logs an entry passed over (RunMark::PassedOver), running nothing.
RunOutcome passOverEntry(Context &ctx, const Entry &entry);
// Runs an occurrence at once, as a run by hand; refused while a run is under way or when it has
// no date.
void manualRun(
    Context &ctx, const Owners &owners, const Occurrence &occurrence, const RunOptions &options);

} // namespace ravivar
