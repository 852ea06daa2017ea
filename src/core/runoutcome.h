#pragma once

#include "core/states.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace ravivar {

// How a run is carried out, chosen by whoever starts it: the scheduler and the user's actions
// take the window's options, the list check runs dry.
struct RunOptions
{
    bool checkLink = true; // ask the unit before sending
    bool send = true; // send to the unit and wait out the pauses
    bool stepMode = false; // step by step: a run by hand confirms each send and pause
    bool byHand = false; // the entry runs as one run by hand (the run of the entry decides)
    bool dryRun = false; // the list check: nothing logged, nothing told, no new day looked for
};
// The list check's runs: nothing sent, no step boxes.
RunOptions dryRunOptions();

// What a run of one entry came to.
struct RunOutcome
{
    RunMark mark = RunMark::None;
    QString comment; // the entry's comment with the names of unresolved commands
    QStringList sent; // the texts that went out to the unit during the run
    QDateTime started; // when the run began
    // When its first text reached the unit (after a reopened port, perhaps much later than
    // started); invalid when nothing went out.
    QDateTime firstSent;
    QDateTime due; // the entry's due moment; invalid for a manual run or an unreadable entry
    bool manual = false;
    // The entry as the log shows it after the mark: date, weekday, time, padded commands and
    // the comment above. Empty for a dry run.
    QString shown;
};
// The log line of a run: the mark, a blank, then the entry as shown.
QString logLineText(const RunOutcome &outcome);

} // namespace ravivar
