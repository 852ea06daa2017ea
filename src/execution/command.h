#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace ravivar {

// One command of a command list, read once into what it does.

struct Command;

// D1/12 or D1/12(250): code on channel, for time hundredths (none given: the send time setting).
// The channel and code are the texts as written; the unit gets the channel's last character and
// the code's number.
struct SendCommand
{
    QString channel;
    QString code;
    std::optional<int> hundredths;
};

// WAIT(t): a pause of t hundredths.
struct PauseCommand
{
    int hundredths = 0;
};

// A macro's name, with the parenthesised text that goes onto the macro's last command.
struct MacroCall
{
    QString name;
    QString suffix;
};

// command*n: the command before the "*" run n times (none at all for 0 or less). A count beyond
// the Integer range cannot be read: the command is unreadable as a whole.
struct RepeatCommand
{
    std::optional<int> count;
    std::shared_ptr<const Command> inner;
};

// A command that cannot be carried out as written: a time that cannot be read.
struct UnreadableCommand
{
    QString reason;
};

struct Command
{
    QString text; // as written
    std::variant<SendCommand, PauseCommand, MacroCall, RepeatCommand, UnreadableCommand> form;

    // The macro this command calls, repeated or not; empty when it calls none.
    QString calledMacro() const;
    // Why this command cannot be carried out as written (its time or its count), reported with
    // its text; empty when it can be.
    QString unreadableReason() const;
};

// Reads one command.
Command parseCommand(const QString &text);
// Reads a comma-separated command list: at most limit commands, an empty text between two commas
// is a command of its own (it calls the first macro), a comma at the end adds none.
QList<Command> parseCommandList(const QString &text, int limit);

} // namespace ravivar
