#include "execution/execution.h"

#include "core/context.h"
#include "core/textfile.h"
#include "core/textops.h"
#include "core/titles.h"

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype MemoNames = 65536;

// The cache, emptied when the macro lines are no longer those it was filled for.
MacroCache &memoFor(const Context &ctx)
{
    MacroCache &memo = ctx.macroCache();
    if (memo.lines.constData() != ctx.st.MacroLines.constData() || memo.last != ctx.st.MacroLast
        || memo.found.size() > MemoNames) {
        memo.lines = ctx.st.MacroLines;
        memo.last = ctx.st.MacroLast;
        memo.found.clear();
    }
    return memo;
}

} // namespace

int FindMacro(const Context &ctx, const QString &name)
{
    MacroCache &memo = memoFor(ctx);
    const auto known = memo.found.constFind(name);
    if (known != memo.found.cend())
        return *known;
    // A macro named exactly so wins over one whose name only begins so (RECON before REC).
    int found = -1;
    int prefixed = -1;
    const int last = std::min(ctx.st.MacroLast, int(ctx.st.MacroLines.size()) - 1);
    for (int i = 0; i <= last; ++i) {
        const QString &line = ctx.st.MacroLines.at(i);
        if (!line.startsWith(name))
            continue;
        if (prefixed < 0)
            prefixed = i;
        if (SplitFields(line, u" "_s, true, 1)[1] == name) {
            found = i;
            break;
        }
    }
    if (found < 0)
        found = prefixed;
    memo.found.insert(name, found);
    return found;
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

    ProgramState &st = ctx.st;
    st.MacroLines = QStringList(ProgramState::MacroCapacity);
    int stored = 0;
    for (const QString &line : file->lines) {
        if (stored >= ProgramState::MacroCapacity)
            break;
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        st.MacroLines[stored++] = line;
    }
    st.MacroLast = stored - 1;
}
