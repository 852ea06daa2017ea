#include "execution/command.h"

#include "core/textops.h"

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

const QString UnreadableReason = u"コマンドが読めません"_s;

// The hundredths written in `length` characters of `text` from position `start`. Nothing to
// read (no characters, or a negative length such as "D1/12(" or "WAIT5") and numbers beyond
// the Integer range are unreadable.
std::optional<int> readTime(const QString &text, int start, int length)
{
    if (length <= 0)
        return std::nullopt;
    const double value = numberValue(OneBased::mid(text, start, length));
    if (!fitsInteger(value))
        return std::nullopt;
    return toInteger(value);
}

bool isSendCommand(const QString &text)
{
    return text.size() >= 2 && text.at(0) == u'D' && text.at(1) >= u'0' && text.at(1) <= u'9'
        && OneBased::find(text, u"/"_s) >= 2;
}

Command unreadable(const QString &text)
{
    return { text, UnreadableCommand { UnreadableReason } };
}

Command parseSend(const QString &text)
{
    const int slash = OneBased::find(text, u"/"_s);
    SendCommand send { OneBased::mid(text, 2, slash - 2), OneBased::mid(text, slash + 1), {} };
    const int open = OneBased::find(send.code, u"("_s, 2);
    if (open > 0) {
        // The time runs from the "(" to the last character, which is taken as the ")".
        send.hundredths = readTime(send.code, open + 1, int(send.code.size()) - open - 1);
        if (!send.hundredths)
            return unreadable(text);
        send.code = OneBased::left(send.code, open - 1);
    }
    return { text, send };
}

// A command without a count.
Command parseSingle(const QString &text)
{
    if (isSendCommand(text))
        return parseSend(text);
    if (OneBased::left(text, 4) != u"WAIT"_s) {
        const int open = OneBased::find(text, u"("_s, 2);
        if (open > 0)
            return { text,
                MacroCall { OneBased::left(text, open - 1), OneBased::mid(text, open) } };
        return { text, MacroCall { text, {} } };
    }
    // The time starts at the sixth character and leaves out the last one: WAIT(t).
    const std::optional<int> t = readTime(text, 6, int(text.size()) - 6);
    if (!t)
        return unreadable(text);
    return { text, PauseCommand { *t } };
}

} // namespace

QString Command::calledMacro() const
{
    if (const auto *call = std::get_if<MacroCall>(&form))
        return call->name;
    if (const auto *repeat = std::get_if<RepeatCommand>(&form))
        return repeat->inner->calledMacro();
    return {};
}

QString Command::unreadableReason() const
{
    if (const auto *bad = std::get_if<UnreadableCommand>(&form))
        return bad->reason;
    if (const auto *repeat = std::get_if<RepeatCommand>(&form); repeat && !repeat->count)
        return UnreadableReason;
    return {};
}

Command parseCommand(const QString &text)
{
    const int star = OneBased::find(text, u"*"_s);
    if (star <= 0)
        return parseSingle(text);
    const double n = numberValue(OneBased::mid(text, star + 1));
    return { text,
        RepeatCommand { fitsInteger(n) ? std::optional<int>(toInteger(n)) : std::nullopt,
            std::make_shared<const Command>(parseSingle(OneBased::left(text, star - 1))) } };
}

QList<Command> parseCommandList(const QString &text, int limit)
{
    const Fields fields = splitFields(text, u","_s, false, limit);
    QList<Command> commands;
    commands.reserve(fields.n);
    for (int i = 1; i <= fields.n; ++i)
        commands.append(parseCommand(fields[i]));
    return commands;
}

} // namespace ravivar
