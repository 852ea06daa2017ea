#include "execution/macros.h"
#include "execution/macrobook.h"

#include "core/context.h"
#include "core/textfile.h"
#include "core/textops.h"
#include "core/titles.h"

using namespace Qt::StringLiterals;

int FindMacro(const Context &ctx, const QString &name)
{
    return MacroBook::of(ctx).find(name);
}

void LoadMacros(Context &ctx, const QString &path)
{
    if (!fileExists(path)) {
        ctx.dialogs().message(MissingFileText(ctx, path), MessageTitle);
        return;
    }
    QString error;
    const std::optional<TextFile> file = readTextFile(path, &error);
    if (!file) {
        // The macros loaded before stay, as for a missing file.
        ctx.dialogs().message(path + u" を読み込めません\r\n\r\n"_s + error, MessageTitle);
        return;
    }

    SetMacroLines(ctx, file->lines);
}

void SetMacroLines(Context &ctx, const QStringList &fileLines)
{
    MacroBook::of(ctx).setLines(fileLines);
}
