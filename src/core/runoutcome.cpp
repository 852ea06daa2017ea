/*
 * Dry-run options turn off the link check, sending and step mode; a log line puts the mark's text
 * before the shown entry.
 */
#include "core/runoutcome.h"

namespace ravivar {

RunOptions dryRunOptions()
{
    RunOptions options;
    options.checkLink = false;
    options.send = false;
    options.stepMode = false;
    options.dryRun = true;
    return options;
}

QString logLineText(const RunOutcome &outcome)
{
    return runMarkText(outcome.mark) + u' ' + outcome.shown;
}

} // namespace ravivar
