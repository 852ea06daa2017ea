#include "execution/execution.h"

#include "core/context.h"
#include "core/textfile.h"

using namespace Qt::StringLiterals;

void LoadMacros(Context &ctx)
{
    const QString path = ctx.form.txtMacro;
    if (!fileExists(path)) {
        ctx.dialogs().message(path + u" がありません"_s, u"RAVivar"_s);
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
