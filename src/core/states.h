#pragma once

#include <QString>

namespace ravivar {

// The program's states as values; each has its text in one table beside it.

// The scheduler clock: not armed yet, waiting for the pending entry's second, or idle (ticking
// each minute).
enum class SchedulerState { Unarmed, Reserv, Idle };
QString schedulerStateText(SchedulerState state);

// A text sent to the unit: written to the open port, or not (the port is closed, the write
// failed, or nothing of the text can go on the line).
enum class SendResult { Ok, Failed };
QString sendResultText(SendResult result);

// A run's result mark, the first column of its log line.
enum class RunMark {
    None, // ran and sent
    NoCheck, // "N": run without the unit, nothing sent
    Forced, // "F": sent whatever the connection check said
    Unanswered, // "C": the unit did not answer the check, nothing sent
    NotSent, // "T": the port was closed
    Unresolved, // "M": a command could not be carried out
    Skipped, // "S": the entry carried the skip mark
    PassedOver, // "L": fell due while the program could not run it, too late to start now
    NoCommand, // "E": the line has no command, nothing sent
    Cut, // "I": the program ended or the computer went to sleep in mid-run; what was sent until
         // then went out, the rest not
};
QString runMarkText(RunMark mark);
// What a mark means, for the desktop's notices; empty for a mark that needs no word.
QString runMarkMeaning(RunMark mark);

// The link as the caption shows it.
enum class LinkState { NotConnected, Connected, Forced };
QString linkStateText(LinkState state);

} // namespace ravivar
