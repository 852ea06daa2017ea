#include "execution/macrobook.h"

#include "core/context.h"
#include "core/textops.h"

#include <algorithm>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype MemoNames = 65536;
// A macro line runs at most this many commands; those after them are left out.
constexpr int MacroCommandLimit = 255;

} // namespace

MacroBook::MacroBook(QObject *parent)
    : QObject(parent)
{
}

void MacroBook::setLines(const QStringList &fileLines)
{
    m_lines = QStringList(Capacity);
    m_commands = QList<QList<Command>>(Capacity);
    int stored = 0;
    for (const QString &line : fileLines) {
        if (stored >= Capacity)
            break;
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        m_commands[stored] = parseCommandList(
            OneBased::trim(splitFields(line, u" "_s, true, 3)[2]), MacroCommandLimit);
        m_lines[stored++] = line;
    }
    m_last = stored - 1;
    m_found.clear();
}

int MacroBook::find(const QString &name) const
{
    if (m_found.size() > MemoNames)
        m_found.clear();
    const auto known = m_found.constFind(name);
    if (known != m_found.cend())
        return *known;
    // A macro named exactly so wins over one whose name only begins so (RECON before REC).
    int found = -1;
    int prefixed = -1;
    const int last = std::min(m_last, int(m_lines.size()) - 1);
    for (int i = 0; i <= last; ++i) {
        const QString &line = m_lines.at(i);
        if (!line.startsWith(name))
            continue;
        if (prefixed < 0)
            prefixed = i;
        if (splitFields(line, u" "_s, true, 1)[1] == name) {
            found = i;
            break;
        }
    }
    if (found < 0)
        found = prefixed;
    m_found.insert(name, found);
    return found;
}

} // namespace ravivar
