#include "execution/runcommand.h"

#include "core/context.h"
#include "core/runguard.h"
#include "core/textops.h"
#include "core/titles.h"
#include "execution/macrobook.h"
#include "execution/owners.h"
#include "link/link.h"

#include <algorithm>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

// One top-level command on its way through the macros: how many single commands it may
// still run before it is taken as runaway.
struct Expansion
{
    Link *link; // what it sends through; none for a plan
    const MacroBook &macros; // what its calls name
    QString &comment; // the entry's comment
    QString topCommand;
    const RunOptions &options;
    int stepsLeft = CommandStepLimit;
    CommandPlan *plan = nullptr; // a dry run: what would be sent is written down, not sent
};

enum class Flow { Go, Stop };

bool manualStepMode(const Expansion &run)
{
    return run.options.stepMode && run.options.byHand;
}

// A command that cannot be carried out is recorded like a missing macro, so that the log and the
// list check show its name; in step mode the user is told at once.
void recordUnresolved(Context &ctx, Expansion &run, const QString &name, const QString &why)
{
    RunGuard::setMark(ctx, RunMark::Unresolved);
    run.comment += u" ["_s + name + u"]"_s;
    if (run.plan)
        run.plan->problems.append(why + u"：「"_s + name + u"」"_s);
    if (run.options.stepMode)
        ctx.dialogs().message(why + u"\r\n\r\n"_s + name, MessageTitle);
}

void recordUnreadable(Context &ctx, Expansion &run, const Command &command)
{
    recordUnresolved(ctx, run, command.text, command.unreadableReason());
}

int lastMacroIndex(const MacroBook &book)
{
    return std::min(book.last(), int(book.lines().size()) - 1);
}

void confirmSend(Context &ctx, Link &link, const MacroBook &book, const QString &command)
{
    const int open = OneBased::find(command, u"("_s, 2);
    const QString name = open > 0 ? OneBased::left(command, open - 1) : command;
    QString text = command + u" を送信します"_s + u"\r\n\r\n以下の内容で定義されています\r\n"_s;
    const int last = lastMacroIndex(book);
    for (int i = 0; i <= last; ++i) {
        if (book.lines().at(i).contains(name))
            text += u"\r\n"_s + book.lines().at(i);
    }
    ctx.dialogs().message(text, SendCommandTitle);
    link.wakeUp();
}

// The channel and code as the unit receives them: the channel's last character, the code's
// number.
QString sentChannelOf(const QString &channel)
{
    return OneBased::right(u"00"_s + channel, 1);
}

QString sentCodeOf(const QString &code)
{
    return OneBased::trim(decimalText(numberValue(code)));
}

// With lircd or the kernel's device as the transmitter a code leaves only through a line of the
// [LIRC] map; one without is recorded as a missing macro is, under its own text. True when it has
// one (or the transmitter is the serial unit).
bool codeMapped(Context &ctx, Expansion &run, const QString &channel, const QString &code)
{
    const TransmitterSettings &tx = ctx.settings().transmitter;
    if (tx.codeMapped(sentChannelOf(channel), sentCodeOf(code)))
        return true;
    const QString text = unmappedCodeText(sentChannelOf(channel), sentCodeOf(code));
    RunGuard::setMark(ctx, RunMark::Unresolved);
    run.comment += u" ["_s + text + u"]"_s;
    if (run.plan)
        run.plan->problems.append(text);
    if (run.options.stepMode)
        ctx.dialogs().message(text, MessageTitle);
    return false;
}

// The text a send would give the unit, and whether the unit can take it: one digit for the
// channel and a code of digits alone.
void planSend(const Context &ctx, CommandPlan &plan, const QString &command, const QString &channel,
    const QString &code, int time)
{
    const QString sentChannel = sentChannelOf(channel);
    const QString sentCode = sentCodeOf(code);
    plan.sends.append(u"/t"_s + sentChannel + u","_s + sentCode);
    plan.hundredths += time + ctx.settings().txWait;
    const auto digitsOnly = [](const QString &text) {
        return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
            return c >= u'0' && c <= u'9';
        });
    };
    if (!digitsOnly(sentChannel))
        plan.problems.append(u"チャンネルは数字で指定してください：「"_s + command + u"」"_s);
    else if (!digitsOnly(code))
        plan.problems.append(u"コードは数字で指定してください：「"_s + command + u"」"_s);
}

void runSend(Context &ctx, Expansion &run, const QString &command, const SendCommand &send)
{
    const int time = send.hundredths.value_or(ctx.settings().txConti);
    if (run.plan) {
        planSend(ctx, *run.plan, command, send.channel, send.code, time);
        codeMapped(ctx, run, send.channel, send.code);
        return;
    }
    if (!codeMapped(ctx, run, send.channel, send.code))
        return;
    if (manualStepMode(run))
        confirmSend(ctx, *run.link, run.macros, command);

    if (!run.options.send) {
        RunGuard::setMark(ctx, RunMark::NoCheck);
        return;
    }
    const QString channel = sentChannelOf(send.channel);
    const QString code = sentCodeOf(send.code);
    Link &link = *run.link;
    if (link.send(u"/t"_s + channel + u","_s + code + u"\r"_s) != SendResult::Ok) {
        RunGuard::setMark(ctx, RunMark::NotSent);
        // lircd's or the device's reason, when it refused the send.
        if (ctx.settings().transmitter.mapsCodes() && !link.sendError().isEmpty())
            run.comment += u" ["_s + link.sendError() + u"]"_s;
        return;
    }
    link.wait(time * 10);
    // Cut short or not, the code's sending ends.
    link.send(u"\r"_s);
    link.wait(ctx.settings().txWait * 10);
}

void runPause(Context &ctx, Expansion &run, const QString &command, const PauseCommand &pause)
{
    if (run.plan) {
        run.plan->hundredths += pause.hundredths;
        return;
    }
    const bool go = manualStepMode(run) ? ctx.dialogs().okCancel(command, MessageTitle) : true;
    if (run.options.send && go) {
        run.link->wait(pause.hundredths * 10);
        if (!RunGuard::cut(ctx))
            run.link->wakeUp();
    }
}

Flow runCounted(Context &ctx, Expansion &run, const Command &command, int depth);

Flow runMacro(Context &ctx, Expansion &run, const MacroCall &call, int depth)
{
    const MacroBook &book = run.macros;
    const int found = book.find(call.name);
    if (found < 0) {
        recordUnresolved(ctx, run, call.name, u"マクロが見つかりません"_s);
        return Flow::Go;
    }
    if (depth >= MacroDepthLimit) {
        // A macro that calls itself, directly or through others: give up the whole command.
        recordUnresolved(ctx, run, call.name, u"マクロの呼び出しが深すぎます"_s);
        return Flow::Stop;
    }

    // A copy: the macros may be loaded again while this one waits.
    const QList<Command> commands = book.commands(found);
    for (qsizetype i = 0; i < commands.size(); ++i) {
        // The suffix goes onto the last command's text, which is then read as one command.
        const bool suffixed = i == commands.size() - 1 && !call.suffix.isEmpty();
        const Command sub
            = suffixed ? parseCommand(commands.at(i).text + call.suffix) : commands.at(i);
        if (runCounted(ctx, run, sub, depth + 1) == Flow::Stop)
            return Flow::Stop;
    }
    return Flow::Go;
}

Flow runSingle(Context &ctx, Expansion &run, const Command &command, int depth)
{
    if (const auto *send = std::get_if<SendCommand>(&command.form))
        runSend(ctx, run, command.text, *send);
    else if (const auto *pause = std::get_if<PauseCommand>(&command.form))
        runPause(ctx, run, command.text, *pause);
    else if (const auto *call = std::get_if<MacroCall>(&command.form))
        return runMacro(ctx, run, *call, depth);
    else
        recordUnreadable(ctx, run, command);
    return Flow::Go;
}

Flow runCounted(Context &ctx, Expansion &run, const Command &command, int depth)
{
    const auto *repeat = std::get_if<RepeatCommand>(&command.form);
    if (repeat && !repeat->count) {
        recordUnreadable(ctx, run, command);
        return Flow::Go;
    }
    const int count = repeat ? *repeat->count : 1;
    const Command &single = repeat ? *repeat->inner : command;
    for (int i = 0; i < count; ++i) {
        if (RunGuard::cut(ctx) && !run.plan)
            return Flow::Stop;
        if (--run.stepsLeft < 0) {
            recordUnresolved(ctx, run, run.topCommand, u"コマンドが多すぎます"_s);
            return Flow::Stop;
        }
        if (runSingle(ctx, run, single, depth) == Flow::Stop)
            return Flow::Stop;
    }
    return Flow::Go;
}

} // namespace

void runCommand(Context &ctx, const Owners &owners, const Command &command, QString &comment,
    const RunOptions &options)
{
    Expansion run { &owners.link, owners.macros, comment, command.text, options };
    runCounted(ctx, run, command, 0);
}

void runCommand(Context &ctx, const Owners &owners, const QString &command, QString &comment,
    const RunOptions &options)
{
    runCommand(ctx, owners, parseCommand(command), comment, options);
}

CommandPlan planCommand(Context &ctx, const MacroBook &macros, const QString &command)
{
    CommandPlan plan;
    QString comment;
    const RunOptions options = dryRunOptions();
    Expansion run { nullptr, macros, comment, command, options, CommandStepLimit, &plan };
    runCounted(ctx, run, parseCommand(command), 0);
    return plan;
}

} // namespace ravivar
