#pragma once

#include <QString>
#include <QStringList>

class Context;

// The macro file: read into the context's macro book (execution/macrobook.h).

// Reads the macro file at path into the macro book; a missing or unreadable file is told and
// the macros loaded before stay.
void LoadMacros(Context &ctx, const QString &path);
// Takes the macro lines from the lines of a macro file, as LoadMacros does from the file.
void SetMacroLines(Context &ctx, const QStringList &fileLines);
// The index of the first macro line named name, else the first that begins with name; -1 when
// none does.
int FindMacro(const Context &ctx, const QString &name);
