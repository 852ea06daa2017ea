#pragma once

#include "core/told.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace ravivar {

class Context;
class MacroBook;

// The macro file: read into a macro book (execution/macrobook.h).

// Reads the macro file at path into the macro book; a missing or unreadable file leaves the
// macros loaded before and gives what to tell.
std::optional<Told> loadMacros(const Context &ctx, MacroBook &book, const QString &path);

} // namespace ravivar
