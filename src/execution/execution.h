#pragma once

#include "core/runoutcome.h"
#include "core/textfile.h"

#include <QString>
#include <QStringList>
#include <optional>

class Context;
struct Entry;
struct Occurrence;

// ---- Macro file and command interpreter -------------------------------------------------------
// Macro calls nest at most this deep; a deeper call (a macro calling itself) ends its command.
constexpr int MacroDepthLimit = 64;
// One command of an entry runs at most this many single commands, repetitions and macro
// expansions included; beyond that the rest of it is dropped.
constexpr int CommandStepLimit = 100000;

// Reads the macro file at path into MacroLines.
void LoadMacros(Context &ctx, const QString &path);
// Takes the macro lines from the lines of a macro file, as LoadMacros does from the file.
void SetMacroLines(Context &ctx, const QStringList &fileLines);
// The index of the first of MacroLines[0..MacroLast] named name, else the first that begins
// with name; -1 when none does.
int FindMacro(const Context &ctx, const QString &name);
// Runs one command of an entry whose comment is held in comment: a manual run's step mode is
// read from it. A command that cannot be carried out (a missing macro, a time or count that
// cannot be read, a call nested too deep) sends nothing, sets ResultMark "M" and adds its name in
// brackets to comment.
void RunCommand(Context &ctx, const QString &command, QString &comment, const RunOptions &options);
// What one command would do, worked out by the same reading as RunCommand without sending or
// waiting: the texts the unit would receive (without their carriage return), how long it would
// take (sends, their closing waits and pauses, in hundredths) and what cannot be carried out.
struct CommandPlan
{
    QStringList sends;
    qint64 hundredths = 0;
    QStringList problems;
};
CommandPlan PlanCommand(Context &ctx, const QString &command);

// ---- Entry execution and log ------------------------------------------------------------------
// Runs one entry and, unless it is a dry run, logs it and tells its outcome. A RunGuard is held
// while it runs.
RunOutcome RunEntry(Context &ctx, const Entry &entry, const RunOptions &options);
// Logs an entry passed over (RunMark::PassedOver), running nothing.
RunOutcome PassOverEntry(Context &ctx, const Entry &entry);
// Runs an occurrence at once, as a run by hand; refused while a run is under way or when it has
// no date.
void ManualRun(Context &ctx, const Occurrence &occurrence, const RunOptions &options);

// ---- List check ------------------------------------------------------------------------------
// Dry-runs every line of the reservation file at path and offers to write what failed.
void CheckList(Context &ctx, const QString &path);
// What the list check's dry run found in the reservation file.
struct ListCheckOutcome
{
    QString errors; // a block for each failing line, each beginning with a line break
    TextEncoding encoding = TextEncoding::Utf8; // the reservation file's
    QStringList lines; // the reservation file's, as read
};
// The dry run of the list check without its question: nullopt when the reservation file is
// missing or cannot be read (the user has been told) or an entry is running.
std::optional<ListCheckOutcome> DryRunList(Context &ctx, const QString &path);
// The list check of one reservation line, as the dry run makes it: nullopt when the line is clean
// (or a comment), else its block as the error file holds it. Must not be called while an entry
// runs.
std::optional<QString> CheckReservLine(Context &ctx, const QString &text);
// The error file beside the reservation file: list.lst -> list.ERR, a name without a dot + ".ERR".
QString ErrorFilePath(const QString &reservPath);
