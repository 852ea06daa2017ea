#pragma once

#include "core/runoutcome.h"

#include <QString>

class Context;
struct Entry;

// Entry execution and the run log.

// Runs one entry and, unless it is a dry run, logs it and tells its outcome. A RunGuard is held
// while it runs.
RunOutcome RunEntry(Context &ctx, const Entry &entry, const RunOptions &options);
// Logs an entry passed over (RunMark::PassedOver), running nothing.
RunOutcome PassOverEntry(Context &ctx, const Entry &entry);
// Runs an entry text at once; refused while a run is under way or when its first field is not
// a date.
void ManualRun(Context &ctx, const QString &text, const RunOptions &options);
