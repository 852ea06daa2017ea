#include "execution/execution.h"

#include "core/context.h"
#include "core/textfile.h"
#include "core/textops.h"

#include <QHash>
#include <unordered_map>

using namespace Qt::StringLiterals;

namespace {

// What FindMacro found for each name, for one set of macro lines. The list check looks up the
// same few names thousands of times against up to 1024 lines.
struct MacroMemo
{
    QStringList lines; // a shared copy: any change to MacroLines detaches it from this one
    int last = 0;
    QHash<QString, int> found;
};

constexpr qsizetype MemoNames = 65536;

MacroMemo &memoFor(const Context &ctx)
{
    static std::unordered_map<const Context *, MacroMemo> memos;
    auto it = memos.find(&ctx);
    if (it == memos.end()) {
        it = memos.emplace(&ctx, MacroMemo()).first;
        QObject::connect(&ctx, &QObject::destroyed, [key = &ctx] { memos.erase(key); });
    }
    MacroMemo &memo = it->second;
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
    MacroMemo &memo = memoFor(ctx);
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

void LoadMacros(Context &ctx)
{
    const QString path = ctx.form.txtMacro;
    if (!fileExists(path)) {
        ctx.dialogs().message(MissingFileText(ctx, path), u"RAVivar"_s);
        return;
    }
    QString error;
    const std::optional<TextFile> file = readTextFile(path, &error);
    if (!file) {
        // The macros loaded before stay, as for a missing file.
        ctx.dialogs().message(path + u" を読み込めません\r\n\r\n"_s + error, u"RAVivar"_s);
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
