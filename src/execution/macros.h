#pragma once

#include "core/told.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace ravivar {

class Context;

// The macro file: read into the context's macro book (execution/macrobook.h).

// Reads the macro file at path into the macro book; a missing or unreadable file leaves the
// macros loaded before and gives what to tell.
std::optional<Told> loadMacros(Context &ctx, const QString &path);
// Takes the macro lines from the lines of a macro file, as loadMacros does from the file.
void setMacroLines(Context &ctx, const QStringList &fileLines);
// The index of the first macro line named name, else the first that begins with name; -1 when
// none does.
int findMacro(const Context &ctx, const QString &name);

} // namespace ravivar
