#pragma once

#include "core/textfile.h"

#include <QString>
#include <optional>

class Context;

// ---- Macro file and command interpreter ---------------------------------------------------------
// Macro calls nest at most this deep; a deeper call (a macro calling itself) ends its command.
constexpr int MacroDepthLimit = 64;
// One command of an entry runs at most this many single commands, repetitions and macro
// expansions included; beyond that the rest of it is dropped.
constexpr int CommandStepLimit = 100000;

void LoadMacros(Context &ctx);
// The index of the first of MacroLines[0..MacroLast] named name, else the first that begins
// with name; -1 when none does.
int FindMacro(const Context &ctx, const QString &name);
// Runs one command. A command that cannot be carried out (a missing macro, a time or count that
// cannot be read, a call nested too deep) sends nothing, sets ResultMark "M" and adds its name in
// brackets to NextComment.
void RunCommand(Context &ctx, const QString &command, int depth = 0);

// ---- Entry execution and log
// --------------------------------------------------------------------- Runs the pending fields as
// one entry and logs it. While it runs txtNext is disabled (the busy sign); entryFinished is
// emitted once the sign is gone.
void RunEntry(Context &ctx);
// Runs an entry text at once; refused while an entry runs or when its first field is not a date.
void ManualRun(Context &ctx, const QString &text);

// ---- List check
// ------------------------------------------------------------------------------------
void CheckList(Context &ctx);
// What the list check's dry run found in the reservation file.
struct ListCheckOutcome
{
    QString errors; // a block for each failing line, each beginning with a line break
    TextEncoding encoding = TextEncoding::Utf8; // the reservation file's
};
// The dry run of the list check without its question: nullopt when the reservation file is
// missing or cannot be read (the user has been told) or an entry is running.
std::optional<ListCheckOutcome> DryRunList(Context &ctx);
// The error file beside the reservation file: list.lst -> list.ERR, a name without a dot + ".ERR".
QString ErrorFilePath(const QString &reservPath);
