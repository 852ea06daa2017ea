#pragma once

#include <QString>

namespace ravivar {

class Context;

// The run log the second tab shows, newest line first. Whoever logs a run hands its line over
// as a value; only this keeps the form's log list.

// Adds line at the top; the selected line stays selected.
void addRunLogLine(Context &ctx, const QString &line);
// Cuts the log down to keep lines, so that the line about to be added makes keep + 1.
void makeRunLogRoom(Context &ctx, int keep);

} // namespace ravivar
