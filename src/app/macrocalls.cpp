/*
 * Finds and rewrites the calls of macros inside command lists, which are comma-separated and read
 * one command at a time with parseCommand. callsAny and firstCalled test a list against a set of
 * names. macrosReaching grows that set to every macro that calls into it. planMacroRename collects
 * the reservation and macro lines that call the old name, rewrites their texts with renamedCalls
 * and builds the question that the editor shows.
 */
#include "app/macrocalls.h"

#include "execution/command.h"
#include "execution/editchecks.h"

#include <algorithm>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

// The macro each command of a list calls (empty for a command that calls none), every comma
// kept so that the list can be written back as it was.
QStringList calledMacros(const QString &commands)
{
    // Splitting keeps empty parts, so index i still matches the i-th comma-separated command.
    QStringList names;
    for (const QString &part : commands.split(u','))
        names.append(parseCommand(part).calledMacro());
    return names;
}

// The commands with every call of macro from calling to.
QString renamedCalls(const QString &commands, const QString &from, const QString &to)
{
    QStringList parts = commands.split(u',');
    for (QString &part : parts) {
        // Only the first from.size() characters are replaced: with from "ab" and to "xyz", a part
        // made of "ab" plus any suffix becomes "xyz" plus that same suffix.
        if (parseCommand(part).calledMacro() == from)
            part = to + part.mid(from.size());
    }
    return parts.join(u',');
}

} // namespace

bool callsAny(const QString &commands, const QSet<QString> &names)
{
    const QStringList called = calledMacros(commands);
    // Empty names come from commands that call no macro, and they are skipped.
    return std::any_of(called.begin(), called.end(),
        [&names](const QString &name) { return !name.isEmpty() && names.contains(name); });
}

QString firstCalled(const QString &commands, const QSet<QString> &names)
{
    for (const QString &name : calledMacros(commands)) {
        if (!name.isEmpty() && names.contains(name))
            return name;
    }
    return {};
}

QSet<QString> macrosReaching(const QStringList &macroLines, const QString &name)
{
    QSet<QString> names { name };
    // Passes repeat until one adds no new name. The set only grows and is bounded by the macro
    // lines, so the loop ends even when macros call each other in a cycle. For example, if C calls
    // B and B calls A, starting from A one pass adds B, and C is added in the same pass or the
    // next.
    for (bool grew = true; grew;) {
        grew = false;
        for (const QString &line : macroLines) {
            const MacroFields m = splitMacroLine(line);
            if (m.entry && !names.contains(m.name) && callsAny(m.commands, names)) {
                names.insert(m.name);
                grew = true;
            }
        }
    }
    return names;
}

QString lineNumbered(const QString &file, int row, const QString &text)
{
    // row is 0-based, so row 4 shows as 5.
    return file + QString::number(row + 1) + u"行目: "_s + text;
}

MacroRename planMacroRename(const QStringList &reservLines, const QStringList &macroLines,
    int renamedRow, const QString &before, const QString &after)
{
    MacroRename rename;
    // A blank name, or a name left unchanged, gives an empty result with an empty question.
    if (before.isEmpty() || after.isEmpty() || before == after)
        return rename;
    // Every line that calls the old name: reservations, and macros (another macro calling it
    // is rewritten, so whatever reaches the macro through that one keeps reaching it).
    QList<int> reservUsers;
    for (int i = 0; i < reservLines.size(); ++i) {
        const ReservFields f = splitReservLine(reservLines.at(i));
        if (f.entry && callsAny(f.commands, { before })) {
            reservUsers.append(i);
            rename.reservTexts.append({ i,
                joinReservLine(
                    f.day, f.time, renamedCalls(f.commands, before, after), f.comment) });
        }
    }
    QList<int> macroCallers;
    for (int i = 0; i < macroLines.size(); ++i) {
        const MacroFields m = splitMacroLine(macroLines.at(i));
        // The renamed macro's own row is skipped, so its line is left as it is even if it calls
        // itself.
        if (i != renamedRow && m.entry && callsAny(m.commands, { before })) {
            macroCallers.append(i);
            rename.macroTexts.append(
                { i, joinMacroLine(m.name, renamedCalls(m.commands, before, after), m.remark) });
        }
    }
    // With no caller the question stays empty, which tells the editor that there is nothing to
    // offer.
    if (reservUsers.isEmpty() && macroCallers.isEmpty())
        return rename;
    QStringList counts;
    if (!reservUsers.isEmpty())
        counts.append(u"予約の "_s + QString::number(reservUsers.size()) + u" 行"_s);
    if (!macroCallers.isEmpty())
        counts.append(u"マクロの "_s + QString::number(macroCallers.size()) + u" 行"_s);
    // The parts are joined with CRLF: the counts come first, then each calling line numbered from
    // 1.
    rename.question = u"マクロ「"_s + before + u"」を「"_s + after + u"」に変えました。\r\n"_s
        + counts.join(u"と"_s) + u"がこのマクロを使っています。これらの行も書き換えますか？\r\n"_s;
    for (int i : reservUsers)
        rename.question += u"\r\n"_s + lineNumbered(u"予約 "_s, i, reservLines.at(i));
    for (int i : macroCallers)
        rename.question += u"\r\n"_s + lineNumbered(u"マクロ "_s, i, macroLines.at(i));
    return rename;
}

} // namespace ravivar
