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

void loadMacros(Context &ctx, const QString &path)
{
    if (!fileExists(path)) {
        ctx.dialogs().message(missingFileText(ctx, path), MessageTitle);
        return;
    }
    QString error;
    const std::optional<TextFile> file = readTextFile(path, &error);
    if (!file) {
        // The macros loaded before stay, as for a missing file.
        ctx.dialogs().message(path + u" を読み込めません\r\n\r\n"_s + error, MessageTitle);
        return;
    }

    setMacroLines(ctx, file->lines);
}

void setMacroLines(Context &ctx, const QStringList &fileLines)
{
    MacroBook::of(ctx).setLines(fileLines);
}

} // namespace ravivar
