#pragma once

#include "core/runoutcome.h"
#include "execution/command.h"

#include <QString>
#include <QStringList>

namespace ravivar {

class Context;
class MacroBook;
struct Owners;

// The command interpreter.

// Macro calls nest at most this deep; a deeper call (a macro calling itself) ends its command.
constexpr int MacroDepthLimit = 64;
// One command of an entry runs at most this many single commands, repetitions and macro
// expansions included; beyond that the rest of it is dropped.
constexpr int CommandStepLimit = 100000;

// Runs one command of an entry whose comment is held in comment (a run by hand in step mode,
// options.byHand and stepMode, confirms each send and pause). A command that cannot be carried out
// (a missing macro, a time or count that cannot be read, a call nested too deep) sends nothing,
// sets the run's mark "M" and adds its name in brackets to comment.
void runCommand(Context &ctx, const Owners &owners, const Command &command, QString &comment,
    const RunOptions &options);
// The same for a command's text, read first.
void runCommand(Context &ctx, const Owners &owners, const QString &command, QString &comment,
    const RunOptions &options);
// What one command would do, worked out by the same reading as runCommand without sending or
// waiting: the texts the unit would receive (without their carriage return), how long it would
// take (sends, their closing waits and pauses, in hundredths) and what cannot be carried out.
struct CommandPlan
{
    QStringList sends;
    qint64 hundredths = 0;
    QStringList problems;
};
CommandPlan planCommand(Context &ctx, const MacroBook &macros, const QString &command);

} // namespace ravivar
