#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <utility>

namespace ravivar {

// Which lines of the reservation and macro files call a macro, read through the command values
// (execution/command.h): what the editor asks before renaming or deleting a macro.

// Whether a list of commands calls one of the names.
bool callsAny(const QString &commands, const QSet<QString> &names);
// The first of the macros in names that a list of commands calls; empty when none.
QString firstCalled(const QString &commands, const QSet<QString> &names);
// The macro name and every macro that calls it, directly or through others.
QSet<QString> macrosReaching(const QStringList &macroLines, const QString &name);

// A line as the editor's questions list it: the file's word, its number from 1, its text.
QString lineNumbered(const QString &file, int row, const QString &text);

// Renaming a macro: the lines that call the old name, their texts calling the new name instead
// (counts and times stay), and the question that offers the rewriting.
struct MacroRename
{
    QList<std::pair<int, QString>> reservTexts; // row, rewritten text
    QList<std::pair<int, QString>> macroTexts;
    QString question; // empty when no line calls the old name
};
// The renamed macro's own line (renamedRow of macroLines) is left as it is.
MacroRename planMacroRename(const QStringList &reservLines, const QStringList &macroLines,
    int renamedRow, const QString &before, const QString &after);

} // namespace ravivar
