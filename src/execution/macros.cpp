/*
 * Reads a macro file into a MacroBook, replacing the book's lines only after the whole file has
 * been read.
 */
#include "execution/macros.h"
#include "execution/macrobook.h"

#include "core/context.h"
#include "core/textfile.h"
#include "core/textops.h"
#include "core/titles.h"

namespace ravivar {

using namespace Qt::StringLiterals;

std::optional<Told> loadMacros(const Context &ctx, MacroBook &book, const QString &path)
{
    // The missing-file text comes from the context. The unreadable case adds the read error after
    // a blank line.
    if (!fileExists(path))
        return Told { missingFileText(ctx, path), MessageTitle };
    QString error;
    const std::optional<TextFile> file = readTextFile(path, &error);
    if (!file) {
        // The macros loaded before stay, as for a missing file.
        return Told { path + u" を読み込めません\r\n\r\n"_s + error, MessageTitle };
    }

    book.setLines(file->lines);
    return std::nullopt;
}

} // namespace ravivar
