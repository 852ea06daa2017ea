#include "execution/macros.h"
#include "execution/macrobook.h"

#include "core/context.h"
#include "core/textfile.h"
#include "core/textops.h"
#include "core/titles.h"

namespace ravivar {

using namespace Qt::StringLiterals;

int findMacro(const Context &ctx, const QString &name)
{
    return MacroBook::of(ctx).find(name);
}

std::optional<Told> loadMacros(Context &ctx, const QString &path)
{
    if (!fileExists(path))
        return Told { missingFileText(ctx, path), MessageTitle };
    QString error;
    const std::optional<TextFile> file = readTextFile(path, &error);
    if (!file) {
        // The macros loaded before stay, as for a missing file.
        return Told { path + u" を読み込めません\r\n\r\n"_s + error, MessageTitle };
    }

    setMacroLines(ctx, file->lines);
    return std::nullopt;
}

void setMacroLines(Context &ctx, const QStringList &fileLines)
{
    MacroBook::of(ctx).setLines(fileLines);
}

} // namespace ravivar
