#pragma once

#include <QString>
#include <QStringList>

namespace ravivar {

class Context;

// The macro file: read into the context's macro book (execution/macrobook.h).

// Reads the macro file at path into the macro book; a missing or unreadable file is told and
// the macros loaded before stay.
void loadMacros(Context &ctx, const QString &path);
// Takes the macro lines from the lines of a macro file, as loadMacros does from the file.
void setMacroLines(Context &ctx, const QStringList &fileLines);
// The index of the first macro line named name, else the first that begins with name; -1 when
// none does.
int findMacro(const Context &ctx, const QString &name);

} // namespace ravivar
