/*
 * Qt Test cases for the command interpreter and the entry runner. They load macro files, parse
 * command text into Command values, run commands and reservation entries through runCommand,
 * runEntry and manualRun, and dry-run whole reservation lists with checkList. Each test gets a
 * fresh TestApp from init, with a 26-character command width, no-device mode and the two macros
 * TVON and REC, so a test changes only what it needs. Results are read back from the run mark held
 * by RunGuard, the comment string a run extends, the run log model and the scripted dialogs. For
 * serial output, a SerialRig records what the unit receives.
 */
#include "core/runguard.h"
#include "execution/command.h"
#include "execution/editchecks.h"
#include "execution/listcheck.h"
#include "execution/macrobook.h"
#include "execution/macros.h"
#include "execution/runcommand.h"
#include "execution/runentry.h"
#include "support/executionsupport.h"

#include "core/textfile.h"
#include "core/textops.h"
#include "link/link.h"
#include "schedule/occurrence.h"
#include "schedule/pending.h"
#include "schedule/reservline.h"
#include "schedule/scheduler.h"
#include "support/schedulesupport.h"
#include "support/serialrig.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace ravivar;

using namespace Qt::StringLiterals;

namespace {

// A macro line is its name, its comma-separated commands and a trailing remark. TVON sends D1/12,
// pauses with WAIT(50) and sends D1/31.
const QString TvOn = u"TVON   D1/12,WAIT(50),D1/31     テレビ"_s;
// REC nests a macro call: running it runs TVON's three commands and then D2/5 with a time of 100,
// which the serial trace in textsOnTheLine shows as seven texts.
const QString Rec = u"REC    TVON,D2/5(100)           録画"_s;

// Replaces the book's lines directly, so tests get macros without writing a macro file. Lines are
// read into commands at this point, as macroLinesAreReadOnceWhenLoaded checks.
void setMacros(Context &ctx, const QStringList &lines)
{
    macrosOf(ctx).setLines(lines);
}

// Fills the scheduler's pending entry from separate fields. runEntry is then given
// pendingEntry(...), so a test runs exactly that entry. skip defaults to false, so only the skip
// rows pass it.
void setPending(Context &ctx, const QString &date, const QString &time, const QString &commands,
    const QString &comment, bool skip = false)
{
    setPendingFields(ctx, date, time, commands, comment, skip);
}

// A command value in a few words, for comparing in tables.
QString shape(const Command &command)
{
    // Each alternative of the form variant gets its own spelling. A send with no time prints "-"
    // for it, so send(1,12,-) and send(1,12,250) differ in the tables.
    if (const auto *send = std::get_if<SendCommand>(&command.form))
        return u"send("_s + send->channel + u","_s + send->code + u","_s
            + (send->hundredths ? QString::number(*send->hundredths) : u"-"_s) + u")"_s;
    if (const auto *pause = std::get_if<PauseCommand>(&command.form))
        return u"pause("_s + QString::number(pause->hundredths) + u")"_s;
    if (const auto *call = std::get_if<MacroCall>(&command.form))
        return u"call("_s + call->name + u","_s + call->suffix + u")"_s;
    // A repeat whose count could not be read prints "?" and recurses on its inner command, so
    // nesting shows as repeat(2,send(3,4,-)).
    if (const auto *repeat = std::get_if<RepeatCommand>(&command.form))
        return u"repeat("_s + (repeat->count ? QString::number(*repeat->count) : u"?"_s) + u","_s
            + shape(*repeat->inner) + u")"_s;
    // Any other alternative of the variant lands here, which the malformed rows expect for text
    // such as WAIT5 or an empty send time.
    return u"unreadable"_s;
}

// Maps a parsed list to its shapes in order, so a whole list compares in one QCOMPARE and a length
// mismatch shows too.
QStringList shapes(const QList<Command> &commands)
{
    QStringList out;
    for (const Command &c : commands)
        out.append(shape(c));
    return out;
}

} // namespace

// QTest runs each private slot as a test. A slot named X_data supplies rows that X reads with
// QFETCH, and init runs before every test function, once per data row.
class TestExecution : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    // Macro file
    void loadMacros_data();
    void loadMacros();
    void loadMacrosStopsAt1024Lines();
    void missingMacroFileKeepsTheOldMacros();

    // Command values
    void parseCommand_data();
    void parseCommand();
    void parseCommandList_data();
    void parseCommandList();
    void macroLinesAreReadOnceWhenLoaded();

    // Command interpreter, no-device mode
    void command_data();
    void command();
    void textsOnTheLine_data();
    void textsOnTheLine();
    void unreadableCommand_data();
    void unreadableCommand();
    void selfCallingMacroStops_data();
    void selfCallingMacroStops();
    void nestingUpToTheLimitRuns();
    void runawayRepetitionStops();

    // Step mode
    void stepModeConfirmsEachSendAndPause();
    void stepModeShowsMissingMacrosAlsoForScheduledEntries();
    void unreadableCommandIsShownInStepMode();

    // Entry execution and log
    void logLine_data();
    void logLine();
    void entryRunsAtMost20Commands();
    void logIsCutOnlyWhenAnEntryRuns();
    void listCheckRunsLogNothing();
    void manualEntryEndsWithCommandEnd();
    void busySignIsShownWhileAnEntryRuns();
    void nestedRunLeavesTheBusySignToTheOuterRun();

    // Manual runs
    void manualRun_data();
    void manualRun();
    void manualRunIsRefusedWhileAnEntryRuns();
    void manualRunOfATextWithoutDate_data();
    void manualRunOfATextWithoutDate();

    // List check
    void listCheckReportsUnresolvedLines();
    void listCheckWritesTheErrorFileOnlyOnYes();
    void listCheckErrorFileTakesTheListsEncoding();
    void listCheckInForcedModeReportsLinesWithoutSends();
    void listCheckWithoutErrorsAsksNothing();
    void dryRunListGivesWhatToTell_data();
    void dryRunListGivesWhatToTell();
    void listCheckRestoresTheOptions_data();
    void listCheckRestoresTheOptions();
    void listCheckWaitsWhileAnEntryRuns();
    void listCheckShowsTheBusySignOnce();
    void unwritableErrorFileIsReported();

    // Error file path
    void unmappedCodes_data();
    void unmappedCodes();
    void errorFilePath_data();
    void errorFilePath();

private:
    // Rebuilt by init for each test, so nothing a test changes in settings, macros, the log or the
    // scheduler reaches the next one.
    std::unique_ptr<TestApp> app;
    // Shorthand for the app's context, which every run, check and owner lookup below takes.
    Context &ctx() { return *app->ctx; }
};

void TestExecution::init()
{
    app = std::make_unique<TestApp>();
    // Fixes the command width that log lines pad to, so the logLine rows do not depend on the
    // default width.
    ctx().settingsOwner().change([&](Settings &s) { s.commandLen = 26; });
    // No-device mode: the runs below need no unit, and the run mark still tells whether a send
    // happened (N) or a macro was missing (M).
    schedulerOf(ctx()).setWithoutUnit(true);
    // The default book, in which REC depends on TVON. Tests that need other macros replace it.
    setMacros(ctx(), { TvOn, Rec });
}

// ---- Macro file ---------------------------------------------------------------------------------

void TestExecution::loadMacros_data()
{
    // Both fixtures are expected to load to the same lines. The CP932 row checks that a file in
    // that encoding gives the same Unicode text.
    QTest::addColumn<QString>("file");
    QTest::newRow("UTF-8") << u"sample.mac"_s;
    QTest::newRow("CP932") << u"sample-cp932.mac"_s;
}

void TestExecution::loadMacros()
{
    QFETCH(QString, file);
    // Three earlier lines that a load must clear. After loading two macros, slot 2 is expected
    // empty rather than still holding OLDEST.
    setMacros(ctx(), { u"OLD D9/9"_s, u"OLDER D8/8"_s, u"OLDEST D7/7"_s });
    setMacroFile(ctx(), fixturePath(u"execution/"_s + file));
    ravivar::loadMacros(ctx(), ownersOf(ctx()).macros, ctx().settings().macroFile);
    // Comment and empty lines are not stored; the rest keep their text, remarks included.
    QCOMPARE(macrosOf(ctx()).last(), 1);
    QCOMPARE(macrosOf(ctx()).lines().at(0), TvOn);
    QCOMPARE(macrosOf(ctx()).lines().at(1), Rec);
    QCOMPARE(macrosOf(ctx()).lines().at(2), QString());
    // The line list keeps its full capacity. last() gives the index of the last filled slot: 1 for
    // two macros.
    QCOMPARE(macrosOf(ctx()).lines().size(), MacroBook::Capacity);
    // A good file loads without showing any box.
    QVERIFY(app->dialogs().shown.isEmpty());
}

void TestExecution::loadMacrosStopsAt1024Lines()
{
    QStringList lines;
    // 1030 lines exceed what the book takes. Only indices 0 to 1023 are kept, and the last six
    // lines are dropped.
    for (int i = 0; i < 1030; ++i)
        lines << u"M%1 D1/%1"_s.arg(i);
    setMacroFile(ctx(), app->writeFile(u"big.mac"_s, lines));
    ravivar::loadMacros(ctx(), ownersOf(ctx()).macros, ctx().settings().macroFile);
    QCOMPARE(macrosOf(ctx()).last(), 1023);
    QCOMPARE(macrosOf(ctx()).lines().at(1023), u"M1023 D1/1023"_s);
    QCOMPARE(macrosOf(ctx()).lines().size(), MacroBook::Capacity);

    // A file holding only a remark and a blank line loads to no macros at all: last() drops to -1
    // and slot 0 is cleared.
    setMacroFile(ctx(), app->writeFile(u"empty.mac"_s, { u";only a remark"_s, QString() }));
    ravivar::loadMacros(ctx(), ownersOf(ctx()).macros, ctx().settings().macroFile);
    QCOMPARE(macrosOf(ctx()).last(), -1);
    QCOMPARE(macrosOf(ctx()).lines().at(0), QString());
}

void TestExecution::missingMacroFileKeepsTheOldMacros()
{
    const QString path = app->path(u"nothing.mac"_s);
    setMacroFile(ctx(), path);
    // loadMacros returns what should be told instead of showing it. showTold hands that to the
    // scripted dialogs, which is why exactly one box appears.
    showTold(ctx(), ravivar::loadMacros(ctx(), ownersOf(ctx()).macros, ctx().settings().macroFile));
    // The failed load leaves the default TVON and REC in place.
    QCOMPARE(macrosOf(ctx()).last(), 1);
    QCOMPARE(macrosOf(ctx()).lines().at(0), TvOn);
    QCOMPARE(app->dialogs().shown.size(), 1);
    QCOMPARE(app->dialogs().shown.at(0).text, missingFileMessage(path));
    QCOMPARE(app->dialogs().shown.at(0).title, u"RAVivar"_s);
}

// ---- Command interpreter ------------------------------------------------------------------------

// ---- Command values -----------------------------------------------------------------------------

void TestExecution::parseCommand_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QString>("called"); // the macro it calls
    // What a dry run of it reports against the macros TVON and REC: the same reading.
    QTest::addColumn<QString>("problem");

    // A row's problem column holds the first problem planCommand reports; an empty value means the
    // command plans cleanly.
    QTest::newRow("send") << u"D1/12"_s << u"send(1,12,-)"_s << QString() << QString();
    QTest::newRow("send with a time")
        << u"D1/12(250)"_s << u"send(1,12,250)"_s << QString() << QString();
    QTest::newRow("longer channel") << u"D12/7"_s << u"send(12,7,-)"_s << QString() << QString();
    // The code is kept verbatim in the value, so the digit check happens when the command is
    // planned, not when it is parsed.
    QTest::newRow("code as written") << u"D1/12abc"_s << u"send(1,12abc,-)"_s << QString()
                                     << u"コードは数字で指定してください：「D1/12abc」"_s;
    // The first parenthesis wins, and the last character is taken as the ")".
    QTest::newRow("two times") << u"D2/5(100)(30)"_s << u"send(2,5,100)"_s << QString()
                               << QString();
    // A send needs D, a digit and a slash. DX/1 and D1 fall back to being macro names.
    QTest::newRow("D without a digit is a macro")
        << u"DX/1"_s << u"call(DX/1,)"_s << u"DX/1"_s << u"マクロが見つかりません：「DX/1」"_s;
    QTest::newRow("D and a digit without a slash")
        << u"D1"_s << u"call(D1,)"_s << u"D1"_s << u"マクロが見つかりません：「D1」"_s;
    QTest::newRow("pause") << u"WAIT(200)"_s << u"pause(200)"_s << QString() << QString();
    // A name starting with WAIT but lacking a parenthesis reads as a pause of 0, while WAIT5 below
    // is unreadable.
    QTest::newRow("a WAIT name is a pause")
        << u"WAITING"_s << u"pause(0)"_s << QString() << QString();
    // The WAIT keyword is case-sensitive. Lower-case wait becomes a call, and the parenthesised
    // part stays as the call's suffix.
    QTest::newRow("lower-case wait is a macro")
        << u"wait(200)"_s << u"call(wait,(200))"_s << u"wait"_s
        << u"マクロが見つかりません：「wait」"_s;
    QTest::newRow("macro") << u"TVON"_s << u"call(TVON,)"_s << u"TVON"_s << QString();
    QTest::newRow("macro with a time")
        << u"REC(30)"_s << u"call(REC,(30))"_s << u"REC"_s << QString();
    QTest::newRow("a parenthesis first is part of the name")
        << u"(X)"_s << u"call((X),)"_s << u"(X)"_s << u"マクロが見つかりません：「(X)」"_s;
    // An empty command is a call with an empty name; command_data shows that it runs the first
    // macro line.
    QTest::newRow("empty command calls the first macro")
        << QString() << u"call(,)"_s << QString() << QString();
    QTest::newRow("repeated send")
        << u"D3/4*2"_s << u"repeat(2,send(3,4,-))"_s << QString() << QString();
    QTest::newRow("repeated call with a time")
        << u"REC(30)*2"_s << u"repeat(2,call(REC,(30)))"_s << u"REC"_s << QString();
    // 2.5 rounds half to even and gives 2. By the same rule, 3.5 would give 4.
    QTest::newRow("count halves to even")
        << u"TVON*2.5"_s << u"repeat(2,call(TVON,))"_s << u"TVON"_s << QString();
    // Only the text after the first star is read as the count, and 2*3 reads as 2.
    QTest::newRow("only the first star counts")
        << u"TVON*2*3"_s << u"repeat(2,call(TVON,))"_s << u"TVON"_s << QString();
    // A zero count parses. command_data shows that such a repeat runs nothing and leaves the mark
    // blank.
    QTest::newRow("no time at all") << u"X*0"_s << u"repeat(0,call(X,))"_s << u"X"_s << QString();

    // Malformed: the reason and the text the interpreter reports.
    QTest::newRow("send time with a lone parenthesis")
        << u"D1/12("_s << u"unreadable"_s << QString() << u"コマンドが読めません：「D1/12(」"_s;
    // An empty or out-of-range time makes the send unreadable; it does not become a send without a
    // time.
    QTest::newRow("empty send time")
        << u"D1/12()"_s << u"unreadable"_s << QString() << u"コマンドが読めません：「D1/12()」"_s;
    // 40000 is out of range for a send time, and 99999 is out of range for a pause.
    QTest::newRow("send time beyond the range") << u"D1/12(40000)"_s << u"unreadable"_s << QString()
                                                << u"コマンドが読めません：「D1/12(40000)」"_s;
    QTest::newRow("WAIT5") << u"WAIT5"_s << u"unreadable"_s << QString()
                           << u"コマンドが読めません：「WAIT5」"_s;
    QTest::newRow("pause beyond the range") << u"WAIT(99999)"_s << u"unreadable"_s << QString()
                                            << u"コマンドが読めません：「WAIT(99999)」"_s;
    // A count that cannot be read makes the whole command unreadable; its call stays a call.
    QTest::newRow("count beyond the range")
        << u"TVON*40000"_s << u"repeat(?,call(TVON,))"_s << u"TVON"_s
        << u"コマンドが読めません：「TVON*40000」"_s;
    // The repeat itself reads, so the problem names only the inner text WAIT(), and the outer
    // command's unreadableReason stays empty.
    QTest::newRow("unreadable inside a repeat")
        << u"WAIT()*2"_s << u"repeat(2,unreadable)"_s << QString()
        << u"コマンドが読めません：「WAIT()」"_s;
}

void TestExecution::parseCommand()
{
    QFETCH(QString, text);
    QFETCH(QString, shape);
    QFETCH(QString, called);
    QFETCH(QString, problem);
    // Parsing alone; the text is kept verbatim in the value for reports.
    const Command command = ravivar::parseCommand(text);
    QCOMPARE(command.text, text);
    QCOMPARE(::shape(command), shape);
    QCOMPARE(command.calledMacro(), called);
    // planCommand dry-runs the text against the book from init, so TVON and REC resolve and other
    // names are reported.
    const QStringList problems = planCommand(ctx(), ownersOf(ctx()).macros, text).problems;
    QCOMPARE(problems.value(0), problem);
    // A command unreadable as a whole is reported under its own text, with its own reason.
    const bool whole = problem == u"コマンドが読めません：「"_s + text + u"」"_s;
    // For TVON*40000 the problem quotes the whole text, so a reason is expected. For WAIT()*2 it
    // quotes only WAIT(), so the reason is empty, as it is for D1/12abc, whose problem is a
    // different one.
    QCOMPARE(command.unreadableReason(), whole ? u"コマンドが読めません"_s : QString());
}

void TestExecution::parseCommandList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("shapes");

    // limit caps how many commands the list yields; 20 is the same number as the per-entry cap
    // that entryRunsAtMost20Commands checks.
    QTest::newRow("commands") << u"TVON,D1/12(50),WAIT(20)*2"_s << 20
                              << QStringList { u"call(TVON,)"_s, u"send(1,12,50)"_s,
                                     u"repeat(2,pause(20))"_s };
    // A parenthesis does not hold a comma: the list is cut at every one.
    QTest::newRow("comma inside parentheses")
        << u"REC(3,0)"_s << 20 << QStringList { u"call(REC,(3)"_s, u"call(0),)"_s };
    // Empty pieces between or before commas become empty calls, but a trailing comma yields no
    // piece.
    QTest::newRow("two adjacent commas")
        << u"A,,B"_s << 20 << QStringList { u"call(A,)"_s, u"call(,)"_s, u"call(B,)"_s };
    QTest::newRow("leading comma") << u",A"_s << 20 << QStringList { u"call(,)"_s, u"call(A,)"_s };
    QTest::newRow("trailing comma adds nothing")
        << u"A,B,"_s << 20 << QStringList { u"call(A,)"_s, u"call(B,)"_s };
    QTest::newRow("empty list") << QString() << 20 << QStringList {};
    // With limit 2, the third command is not parsed at all.
    QTest::newRow("beyond the limit")
        << u"A,B,C"_s << 2 << QStringList { u"call(A,)"_s, u"call(B,)"_s };
}

void TestExecution::parseCommandList()
{
    QFETCH(QString, text);
    QFETCH(int, limit);
    QFETCH(QStringList, shapes);
    // The list parser is a free function of the text and the limit, apart from the book's stored
    // lines.
    QCOMPARE(::shapes(ravivar::parseCommandList(text, limit)), shapes);
}

// The macro book reads each line's commands when the file is loaded; a call runs those values.
void TestExecution::macroLinesAreReadOnceWhenLoaded()
{
    // 300 sends on one macro line, more than a line's command list keeps.
    QStringList many;
    for (int i = 0; i < 300; ++i)
        many.append(u"D1/"_s + QString::number(i));
    // The remark line is not stored, so in the book TVON is index 0, EMPTY is 1 and MANY is 2.
    setMacros(ctx(), { u"; remark"_s, TvOn, u"EMPTY"_s, u"MANY "_s + many.join(u',') });
    const MacroBook &book = macrosOf(ctx());
    QCOMPARE(shapes(book.commands(0)),
        QStringList({ u"send(1,12,-)"_s, u"pause(50)"_s, u"send(1,31,-)"_s }));
    // A macro with a name but no commands stores an empty list.
    QVERIFY(book.commands(1).isEmpty());
    QCOMPARE(book.commands(2).size(), 255); // the rest of a longer line is left out
    // With 255 commands kept at indices 0 to 254, the last one is D1/254.
    QCOMPARE(shape(book.commands(2).last()), u"send(1,254,-)"_s);

    // A copy sharing the book's data. If a run rewrote the stored list, the book would detach from
    // this copy and isSharedWith would fail.
    const QList<Command> loaded = book.commands(0);
    QString comment;
    for (int call = 0; call < 2; ++call)
        ravivar::runCommand(
            ctx(), ownersOf(ctx()), u"TVON(30)"_s, comment, schedulerOf(ctx()).runOptions());
    // Both runs sent in no-device mode, so the mark is N.
    QCOMPARE(runMarkText(RunGuard::mark(ctx())), u"N"_s);
    QVERIFY(book.commands(0).isSharedWith(loaded));
    // The suffix went onto a reading of its own, not into the book.
    QCOMPARE(shape(book.commands(0).last()), u"send(1,31,-)"_s);
}

void TestExecution::command_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("mark"); // the run's mark afterwards, starting from " "
    QTest::addColumn<QString>("comment"); // what is added to NextComment

    // The mark starts at None, shown as a blank. Each row's run may turn it to N (something sent)
    // or M (something missing), or leave it.
    QTest::newRow("send") << u"D1/12"_s << u"N"_s << QString();
    QTest::newRow("macro") << u"REC(30)"_s << u"N"_s << QString();
    // TV matches TVON as a prefix, so TVON runs.
    QTest::newRow("prefix of a macro name") << u"TV"_s << u"N"_s << QString();
    QTest::newRow("empty command runs the first macro line") << QString() << u"N"_s << QString();
    QTest::newRow("missing macro") << u"X"_s << u"M"_s << u" [X]"_s;
    QTest::newRow("missing macro with a time") << u"X(30)"_s << u"M"_s << u" [X]"_s;
    QTest::newRow("lower-case wait is a macro name") << u"wait(200)"_s << u"M"_s << u" [wait]"_s;
    QTest::newRow("names are case-sensitive") << u"tvon"_s << u"M"_s << u" [tvon]"_s;
    // Each missing call appends its own bracket, so two repeats give two [X].
    QTest::newRow("twice") << u"X*2"_s << u"M"_s << u" [X] [X]"_s;
    QTest::newRow("halves to even") << u"X*2.5"_s << u"M"_s << u" [X] [X]"_s;
    // Zero and negative counts run nothing: the mark stays blank and nothing is recorded.
    QTest::newRow("no time") << u"X*0"_s << u" "_s << QString();
    QTest::newRow("negative count") << u"X*-3"_s << u" "_s << QString();
    // A pause sends nothing, so it leaves the mark unchanged.
    QTest::newRow("pause in no-device mode") << u"WAIT(200)"_s << u" "_s << QString();
    QTest::newRow("a WAIT name is a pause") << u"WAITING"_s << u" "_s << QString();
    QTest::newRow("send after a missing macro")
        << u"MIXED"_s << u"N"_s << u" [X]"_s; // the last outcome wins
    // Order matters. SENDFIRST sends and then misses, so it ends on M; MIXED misses and then
    // sends, so it ends on N.
    QTest::newRow("missing macro after a send") << u"SENDFIRST"_s << u"M"_s << u" [X]"_s;
    // RECORDER stands above REC: the macro named exactly so is the one that runs.
    QTest::newRow("exact name wins over an earlier longer one") << u"REC"_s << u"N"_s << QString();
    QTest::newRow("exact name with a time") << u"REC(30)"_s << u"N"_s << QString();
    // RECO is only a prefix of RECORDER, so RECORDER runs and its missing NOPE is what gets
    // recorded.
    QTest::newRow("without an exact name the first prefix runs")
        << u"RECO"_s << u"M"_s << u" [NOPE]"_s;
}

void TestExecution::command()
{
    QString entryComment;
    QFETCH(QString, command);
    QFETCH(QString, mark);
    QFETCH(QString, comment);
    // RECORDER is placed before REC, so the exact-name rows can tell whether an exact match beats
    // an earlier prefix match.
    setMacros(ctx(), { TvOn, u"RECORDER NOPE"_s, Rec, u"MIXED X,D1/1"_s, u"SENDFIRST D1/1,X"_s });
    // Reset for each row, so the mark shows only this run's outcome.
    RunGuard::setMark(ctx(), RunMark::None);
    entryComment = u";news"_s;
    ravivar::runCommand(
        ctx(), ownersOf(ctx()), command, entryComment, schedulerOf(ctx()).runOptions());
    QCOMPARE(runMarkText(RunGuard::mark(ctx())), mark);
    // Missing names are appended after the existing comment with a leading blank; they never
    // replace it.
    QCOMPARE(entryComment, u";news"_s + comment);
    // With step mode not turned on, even missing macros show no box.
    QVERIFY(app->dialogs().shown.isEmpty());
}

void TestExecution::textsOnTheLine_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArrayList>("texts"); // what the unit receives, in order

    // Each send is followed by the wake-up's carriage return.
    QTest::newRow("send") << u"D1/12"_s << QByteArrayList { "/t1,12\r", "\r" };
    // Only the channel's last character goes on the line, so D12/7 is sent as channel 2.
    QTest::newRow("the channel's last character")
        << u"D12/7"_s << QByteArrayList { "/t2,7\r", "\r" };
    // The code's leading zero is dropped.
    QTest::newRow("leading zero") << u"D1/012"_s << QByteArrayList { "/t1,12\r", "\r" };
    QTest::newRow("twice") << u"D3/4*2"_s << QByteArrayList { "/t3,4\r", "\r", "/t3,4\r", "\r" };
    // TVON pauses between its sends; the pause ends with a wake-up.
    QTest::newRow("macro in a macro")
        << u"REC"_s << QByteArrayList { "/t1,12\r", "\r", "\r", "/t1,31\r", "\r", "/t2,5\r", "\r" };
    // A missing macro puts nothing on the line, not even a wake-up.
    QTest::newRow("missing macro") << u"X"_s << QByteArrayList {};
}

void TestExecution::textsOnTheLine()
{
    QFETCH(QString, command);
    QFETCH(QByteArrayList, texts);
    // A serial rig with a simulated unit. started() fails when the simulation cannot be set up,
    // and its error string becomes the failure message.
    SerialRig rig;
    QVERIFY2(rig.started(), qPrintable(rig.sim.errorString()));
    // The rig has its own context, so init's setup of the shared app does not reach it and is
    // repeated here.
    setMacros(rig.ctx, { TvOn, Rec });
    rig.ctx.settingsOwner().change([&](Settings &s) { s.commandLen = 26; });
    // The timing settings are set to 1, so the trace does not depend on their defaults.
    rig.ctx.settingsOwner().change([&](Settings &s) { s.txConti = 1; });
    rig.ctx.settingsOwner().change([&](Settings &s) { s.txWait = 1; });
    rig.ctx.settingsOwner().change([&](Settings &s) { s.wakeupTicks = 1; });
    // Opening may fail with a dialog; its texts, joined by |, become the failure message.
    QVERIFY2(rig.open(), qPrintable(rig.app.dialogs().texts().join(u'|')));
    QString comment;
    ravivar::runCommand(
        rig.ctx, ownersOf(rig.ctx), command, comment, schedulerOf(rig.ctx).runOptions());
    // QTRY_COMPARE keeps processing events until the simulated unit has received the texts or the
    // timeout passes.
    QTRY_COMPARE(rig.sim.texts(), texts);
    // The byte stream equals the texts joined together, so nothing else travels between them.
    QCOMPARE(rig.sim.bytes(), texts.join());
}

void TestExecution::unreadableCommand_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("recorded");

    QTest::newRow("send time with a lone parenthesis") << u"D1/12("_s << u"D1/12("_s;
    QTest::newRow("empty send time") << u"D1/12()"_s << u"D1/12()"_s;
    QTest::newRow("send time beyond the range") << u"D1/12(40000)"_s << u"D1/12(40000)"_s;
    // Bare WAIT, with no parenthesis, is unreadable when run, while WAITING parses as a pause of
    // 0.
    QTest::newRow("WAIT alone") << u"WAIT"_s << u"WAIT"_s;
    QTest::newRow("WAIT5") << u"WAIT5"_s << u"WAIT5"_s;
    QTest::newRow("empty pause") << u"WAIT()"_s << u"WAIT()"_s;
    QTest::newRow("pause beyond the range") << u"WAIT(99999)"_s << u"WAIT(99999)"_s;
    // 40000 is over the count range and -40000 under it, while a count of -3 just runs nothing.
    QTest::newRow("count beyond the range") << u"D1/1*40000"_s << u"D1/1*40000"_s;
    QTest::newRow("negative count beyond the range") << u"X*-40000"_s << u"X*-40000"_s;
    // The suffix reaches the macro's last command, which then has an empty time.
    QTest::newRow("empty time through a macro") << u"LAST()"_s << u"D1/7()"_s;
}

void TestExecution::unreadableCommand()
{
    QString entryComment;
    QFETCH(QString, command);
    QFETCH(QString, recorded);
    setMacros(ctx(), { u"LAST D1/7"_s });
    // The list check runs in no-device mode: the command must be reported there too.
    for (const bool noDevice : { true, false }) {
        schedulerOf(ctx()).setWithoutUnit(noDevice);
        RunGuard::setMark(ctx(), RunMark::None);
        entryComment = u";c"_s;
        ravivar::runCommand(
            ctx(), ownersOf(ctx()), command, entryComment, schedulerOf(ctx()).runOptions());
        // Unreadable commands mark M, as missing macros do, and put the offending text in
        // brackets.
        QCOMPARE(runMarkText(RunGuard::mark(ctx())), u"M"_s);
        QCOMPARE(entryComment, u";c ["_s + recorded + u"]"_s);
    }
    QVERIFY(app->dialogs().shown.isEmpty());
}

void TestExecution::selfCallingMacroStops_data()
{
    QTest::addColumn<QStringList>("macros");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("comment");

    // A macro that would run again inside its own run stops, and its name is recorded.
    QTest::newRow("calls itself") << QStringList { u"LOOP LOOP"_s } << u"LOOP"_s << u" [LOOP]"_s;
    // Two self-calls still leave a single [TWICE] in the comment.
    QTest::newRow("calls itself twice")
        << QStringList { u"TWICE D1/1,TWICE,TWICE"_s } << u"TWICE"_s << u" [TWICE]"_s;
    // The cycle through PONG is recorded under PING, the name that would recur.
    QTest::newRow("through another")
        << QStringList { u"PING D1/1,PONG"_s, u"PONG PING"_s } << u"PING"_s << u" [PING]"_s;
    // A repeat count does not get past the check.
    QTest::newRow("with a repeat count")
        << QStringList { u"MANY MANY*3"_s } << u"MANY"_s << u" [MANY]"_s;
}

void TestExecution::selfCallingMacroStops()
{
    QString entryComment;
    QFETCH(QStringList, macros);
    QFETCH(QString, command);
    QFETCH(QString, comment);
    setMacros(ctx(), macros);
    RunGuard::setMark(ctx(), RunMark::None);
    entryComment = u";r"_s;
    ravivar::runCommand(
        ctx(), ownersOf(ctx()), command, entryComment, schedulerOf(ctx()).runOptions());
    QCOMPARE(runMarkText(RunGuard::mark(ctx())), u"M"_s);
    QCOMPARE(entryComment, u";r"_s + comment);
}

void TestExecution::nestingUpToTheLimitRuns()
{
    QString entryComment;
    // L1 calls L2 … calls L<n>; the entry's own command is not a nested call.
    const auto chain = [](int levels) {
        // With n levels the chain holds n macros, and only the last one sends.
        QStringList lines;
        for (int i = 1; i < levels; ++i)
            lines << u"L%1_ L%2_"_s.arg(i).arg(i + 1);
        lines << u"L%1_ D1/1"_s.arg(levels);
        return lines;
    };
    // Exactly MacroDepthLimit levels run down to the send: mark N and no comment.
    setMacros(ctx(), chain(MacroDepthLimit));
    entryComment.clear();
    ravivar::runCommand(
        ctx(), ownersOf(ctx()), u"L1_"_s, entryComment, schedulerOf(ctx()).runOptions());
    QCOMPARE(runMarkText(RunGuard::mark(ctx())), u"N"_s);
    QCOMPARE(entryComment, QString());

    // One level more: the deepest call, L<limit+1>_, is refused and recorded. The comment was left
    // empty by the first run.
    setMacros(ctx(), chain(MacroDepthLimit + 1));
    ravivar::runCommand(
        ctx(), ownersOf(ctx()), u"L1_"_s, entryComment, schedulerOf(ctx()).runOptions());
    QCOMPARE(runMarkText(RunGuard::mark(ctx())), u"M"_s);
    QCOMPARE(entryComment, u" [L%1_]"_s.arg(MacroDepthLimit + 1));
}

void TestExecution::runawayRepetitionStops()
{
    QString entryComment;
    // 30000 × 30000 sends would never end; the command is given up and recorded.
    setMacros(ctx(), { u"OUTER INNER*30000"_s, u"INNER D1/1*30000"_s });
    entryComment = u";big"_s;
    ravivar::runCommand(
        ctx(), ownersOf(ctx()), u"OUTER*2"_s, entryComment, schedulerOf(ctx()).runOptions());
    QCOMPARE(runMarkText(RunGuard::mark(ctx())), u"M"_s);
    // The entry's whole command text goes in the brackets, not the inner macro.
    QCOMPARE(entryComment, u";big [OUTER*2]"_s);

    // Large but finite work still runs.
    entryComment = u";ok"_s;
    // A single count of 30000 runs to the end in no-device mode, marking N and recording nothing.
    ravivar::runCommand(
        ctx(), ownersOf(ctx()), u"D1/1*30000"_s, entryComment, schedulerOf(ctx()).runOptions());
    QCOMPARE(runMarkText(RunGuard::mark(ctx())), u"N"_s);
    QCOMPARE(entryComment, u";ok"_s);
}

// ---- Step mode ----------------------------------------------------------------------------------

void TestExecution::stepModeConfirmsEachSendAndPause()
{
    QString entryComment;
    // Step mode is on, but boxes appear only for runs marked byHand, as the last part of this test
    // shows.
    schedulerOf(ctx()).setStepByStep(true);
    RunOptions byHand = schedulerOf(ctx()).runOptions();
    byHand.byHand = true;
    ravivar::runCommand(ctx(), ownersOf(ctx()), u"REC(30)"_s, entryComment, byHand);

    // The heading that each send box adds before listing the macro lines containing the send.
    const QString listing = u"\r\n\r\n以下の内容で定義されています\r\n"_s;
    const QList<ScriptedDialogs::Shown> shown = app->dialogs().shown;
    // Four boxes: the two TVON sends, TVON's pause, and REC's D2/5 send.
    QCOMPARE(shown.size(), 4);
    QCOMPARE(shown.at(0).kind, ScriptedDialogs::Kind::Message);
    QCOMPARE(shown.at(0).title, u"送信コマンド"_s);
    // The send box names the send and lists TVON's full macro line, remark included.
    QCOMPARE(shown.at(0).text, u"D1/12 を送信します"_s + listing + u"\r\n"_s + TvOn);
    // The pause asks with OK and Cancel and shows only the command text.
    QCOMPARE(shown.at(1).kind, ScriptedDialogs::Kind::OkCancel);
    QCOMPARE(shown.at(1).text, u"WAIT(50)"_s);
    QCOMPARE(shown.at(1).title, u"RAVivar"_s);
    QCOMPARE(shown.at(2).text, u"D1/31 を送信します"_s + listing + u"\r\n"_s + TvOn);
    // The listing looks for the command without its time: every line holding D2/5.
    QCOMPARE(shown.at(3).text, u"D2/5(100)(30) を送信します"_s + listing + u"\r\n"_s + Rec);
    QCOMPARE(shown.at(3).title, u"送信コマンド"_s);

    // A send that no macro line holds lists nothing after the heading.
    app->dialogs().clear();
    ravivar::runCommand(ctx(), ownersOf(ctx()), u"D3/3"_s, entryComment, byHand);
    // With no matching line, the text ends right after the heading.
    QCOMPARE(app->dialogs().texts(), QStringList { u"D3/3 を送信します"_s + listing });

    // A run not by hand has nothing to confirm.
    app->dialogs().clear();
    ravivar::runCommand(
        ctx(), ownersOf(ctx()), u"REC"_s, entryComment, schedulerOf(ctx()).runOptions());
    QVERIFY(app->dialogs().shown.isEmpty());
}

void TestExecution::stepModeShowsMissingMacrosAlsoForScheduledEntries()
{
    QString entryComment;
    schedulerOf(ctx()).setStepByStep(true);
    entryComment = u";scheduled"_s;
    // A scheduled run, not byHand, in step mode still shows one box for each missing call: X*2
    // gives two identical boxes.
    ravivar::runCommand(
        ctx(), ownersOf(ctx()), u"X*2"_s, entryComment, schedulerOf(ctx()).runOptions());
    const QString text = u"マクロが見つかりません\r\n\r\nX"_s;
    QCOMPARE(app->dialogs().texts(), (QStringList { text, text }));
    QCOMPARE(app->dialogs().shown.at(0).title, u"RAVivar"_s);
    // Both misses are still recorded in the comment.
    QCOMPARE(entryComment, u";scheduled [X] [X]"_s);
}

void TestExecution::unreadableCommandIsShownInStepMode()
{
    QString entryComment;
    schedulerOf(ctx()).setStepByStep(true);
    RunOptions byHand = schedulerOf(ctx()).runOptions();
    byHand.byHand = true;
    // WAIT5 is unreadable as a whole, so its one box is a message naming it, not the pause's OK
    // and Cancel box.
    ravivar::runCommand(ctx(), ownersOf(ctx()), u"WAIT5"_s, entryComment, byHand);
    // Told once, and no pause to confirm.
    QCOMPARE(app->dialogs().shown.size(), 1);
    QCOMPARE(app->dialogs().shown.at(0).kind, ScriptedDialogs::Kind::Message);
    QCOMPARE(app->dialogs().shown.at(0).text, u"コマンドが読めません\r\n\r\nWAIT5"_s);
}

// ---- Entry execution and log --------------------------------------------------------------------

void TestExecution::logLine_data()
{
    // noDevice, forced and skip set the scheduler and link before one run of the pending entry;
    // line is the log's new first row.
    QTest::addColumn<bool>("noDevice");
    QTest::addColumn<bool>("forced");
    QTest::addColumn<bool>("skip");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("commands");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QString>("line");

    // The head is padded to CommandLen + 22 = 48 characters, then loses its last one.
    QTest::newRow("manual run in no-device mode")
        << true << false << false << u"7:30:00"_s << u"D1/12(50),D2/3"_s << u";手動送信"_s
        << u"N 2000/01/09 日 7:30:00 D1/12(50),D2/3             ;手動送信"_s;
    // A two-digit hour takes one blank fewer, so the comment starts in the same column.
    QTest::newRow("two-digit hour pads the same")
        << true << false << false << u"07:30:00"_s << u"D1/12(50),D2/3"_s << u";news"_s
        << u"N 2000/01/09 日 07:30:00 D1/12(50),D2/3            ;news"_s;
    QTest::newRow("no comment") << true << false << false << u"7:30:00"_s << u"D1/1"_s << QString()
                                << u"N 2000/01/09 日 7:30:00 D1/1                       "_s;
    // A head longer than the width keeps one blank before the comment, and the command is not cut.
    QTest::newRow("long command is not cut")
        << true << false << false << u"7:30:00"_s << u"D1/1,D1/2,D1/3,D1/4,D1/5,D1/6,D1/7"_s
        << u";x"_s << u"N 2000/01/09 日 7:30:00 D1/1,D1/2,D1/3,D1/4,D1/5,D1/6,D1/7 ;x"_s;
    // A unit is expected but none answers: the entry is not run and is marked C.
    QTest::newRow("silent unit: not run")
        << false << false << false << u"7:30:00"_s << u"X"_s << u";news"_s
        << u"C 2000/01/09 日 7:30:00 X                          ;news"_s;
    // Forced sending with the port closed still runs the entry, marked T.
    QTest::newRow("forced: run, closed port")
        << false << true << false << u"7:30:00"_s << u"D1/1"_s << u";news"_s
        << u"T 2000/01/09 日 7:30:00 D1/1                       ;news"_s;
    // In forced mode, a run in which only pauses ran is marked F.
    QTest::newRow("forced: pauses only")
        << true << true << false << u"7:30:00"_s << u"WAIT(5)"_s << u";news"_s
        << u"F 2000/01/09 日 7:30:00 WAIT(5)                    ;news"_s;
    // Skipping overrides the other outcomes: mark S, and no missing-macro bracket even though X is
    // missing.
    QTest::newRow("skipped: nothing run")
        << true << false << true << u"7:30:00"_s << u"X"_s << u";news"_s
        << u"S 2000/01/09 日 7:30:00 X                          ;news"_s;
    QTest::newRow("skipped, silent unit")
        << false << false << true << u"7:30:00"_s << u"X"_s << u";news"_s
        << u"S 2000/01/09 日 7:30:00 X                          ;news"_s;
    // The mark follows the last command's outcome, as in command_data: a send followed by a miss
    // gives M.
    QTest::newRow("missing macro last")
        << true << false << false << u"7:30:00"_s << u"D1/1,X"_s << u";news"_s
        << u"M 2000/01/09 日 7:30:00 D1/1,X                     ;news [X]"_s;
    // Misses followed by a send give N, yet every missing name stays in the comment.
    QTest::newRow("missing macro, then a send")
        << true << false << false << u"7:30:00"_s << u"X,Y,D1/1"_s << u";news"_s
        << u"N 2000/01/09 日 7:30:00 X,Y,D1/1                   ;news [X] [Y]"_s;
    // With no comment, the bracket's own leading blank follows the padding.
    QTest::newRow("missing macro without comment")
        << true << false << false << u"7:30:00"_s << u"X"_s << QString()
        << u"M 2000/01/09 日 7:30:00 X                           [X]"_s;
}

void TestExecution::logLine()
{
    QFETCH(bool, noDevice);
    QFETCH(bool, forced);
    QFETCH(bool, skip);
    QFETCH(QString, time);
    QFETCH(QString, commands);
    QFETCH(QString, comment);
    QFETCH(QString, line);
    schedulerOf(ctx()).setWithoutUnit(noDevice);
    linkOf(ctx()).setForcedSending(forced);
    // The log is seeded with one line, so the test sees where the new line lands.
    ctx().runLog().setLines(QStringList { u"older"_s });
    setPending(ctx(), u"2000/01/09"_s, time, commands, comment, skip);
    // runEntry is given the pending entry and the scheduler's current run options.
    ravivar::runEntry(ctx(), ownersOf(ctx()), ravivar::pendingEntry(schedulerOf(ctx())),
        schedulerOf(ctx()).runOptions());
    // Newest first: the new line goes in at row 0.
    QCOMPARE(ctx().runLog().lines(), (QStringList { line, u"older"_s }));
    // None of these outcomes shows a box.
    QVERIFY(app->dialogs().shown.isEmpty());
}

void TestExecution::entryRunsAtMost20Commands()
{
    QStringList commands;
    // 22 missing macros, X1 to X22.
    for (int i = 1; i <= 22; ++i)
        commands << u"X%1"_s.arg(i);
    setPending(ctx(), u"2000/01/09"_s, u"7:30:00"_s, commands.join(u','), u";c"_s);
    const RunOutcome outcome = ravivar::runEntry(ctx(), ownersOf(ctx()),
        ravivar::pendingEntry(schedulerOf(ctx())), schedulerOf(ctx()).runOptions());
    // Each command that runs adds a bracket, so a comment ending at [X20] and lacking [X21] shows
    // the cap of 20.
    QVERIFY(outcome.comment.endsWith(u" [X19] [X20]"_s));
    QVERIFY(!outcome.comment.contains(u"[X21]"_s));
}

void TestExecution::logIsCutOnlyWhenAnEntryRuns()
{
    QStringList old;
    // 120 lines, more than a run keeps.
    for (int i = 0; i < 120; ++i)
        old << u"old %1"_s.arg(i);
    ctx().runLog().setLines(old);

    // Skipped entries and entries that do not run add their line without cutting.
    setPending(ctx(), u"2000/01/09"_s, u"7:30:00"_s, u"D1/1"_s, u";a"_s, true);
    ravivar::runEntry(ctx(), ownersOf(ctx()), ravivar::pendingEntry(schedulerOf(ctx())),
        schedulerOf(ctx()).runOptions());
    // A skipped entry adds its line on top: 120 + 1, nothing dropped.
    QCOMPARE(ctx().runLog().lines().size(), 121);
    schedulerOf(ctx()).setWithoutUnit(false); // silent unit
    setPending(ctx(), u"2000/01/09"_s, u"7:30:00"_s, u"D1/1"_s, u";b"_s);
    ravivar::runEntry(ctx(), ownersOf(ctx()), ravivar::pendingEntry(schedulerOf(ctx())),
        schedulerOf(ctx()).runOptions());
    QCOMPARE(ctx().runLog().lines().size(), 122);
    // Marked C, as in logLine, and with 122 lines nothing is dropped.
    QVERIFY(ctx().runLog().lines().at(0).startsWith(u"C "_s));

    // A run keeps the newest 99 and adds its own.
    schedulerOf(ctx()).setWithoutUnit(true);
    setPending(ctx(), u"2000/01/09"_s, u"7:30:00"_s, u"D1/1"_s, u";c"_s);
    ravivar::runEntry(ctx(), ownersOf(ctx()), ravivar::pendingEntry(schedulerOf(ctx())),
        schedulerOf(ctx()).runOptions());
    // Before this run the log held the b line, the a line and old 0 to old 119. The newest 99 are
    // b, a and old 0 to old 96; with the new c line that makes 100, so row 99 is old 96.
    QCOMPARE(ctx().runLog().lines().size(), 100);
    QVERIFY(ctx().runLog().lines().at(0).endsWith(u";c"_s));
    QVERIFY(ctx().runLog().lines().at(1).endsWith(u";b"_s));
    QCOMPARE(ctx().runLog().lines().at(99), u"old 96"_s);
}

void TestExecution::listCheckRunsLogNothing()
{
    ctx().runLog().setLines(QStringList { u"older"_s });
    // Counts entryLogged emissions, to show the dry run logs nothing through signals either.
    QSignalSpy logged(&ctx(), &Context::entryLogged);
    setPending(ctx(), u"2000/01/01"_s, u"00:00:00"_s, u"X"_s, u";c"_s);
    // With dryRunOptions the entry runs and reports but leaves the log alone.
    const RunOutcome outcome = ravivar::runEntry(
        ctx(), ownersOf(ctx()), ravivar::pendingEntry(schedulerOf(ctx())), dryRunOptions());
    QCOMPARE(ctx().runLog().lines(), QStringList { u"older"_s });
    // The shared run mark and the outcome agree: Unresolved, for the missing X.
    QCOMPARE(RunGuard::mark(ctx()), RunMark::Unresolved);
    QCOMPARE(outcome.mark, RunMark::Unresolved);
    QCOMPARE(outcome.comment, u";c [X]"_s);
    QVERIFY(outcome.shown.isEmpty());
    QCOMPARE(logged.size(), 0);
}

void TestExecution::manualEntryEndsWithCommandEnd()
{
    // Step mode makes the pause ask, and the scripted answer false declines it.
    schedulerOf(ctx()).setStepByStep(true);
    // A scheduled entry whose own comment begins like a manual run counts as one.
    setPending(ctx(), u"2000/01/09"_s, u"7:30:00"_s, u"WAIT(1)"_s, u";手動送信です"_s);
    app->dialogs().answers = { false };
    ravivar::runEntry(ctx(), ownersOf(ctx()), ravivar::pendingEntry(schedulerOf(ctx())),
        schedulerOf(ctx()).runOptions());
    // Even with the pause declined, the end box follows the pause box.
    QCOMPARE(app->dialogs().texts(), (QStringList { u"WAIT(1)"_s, u"コマンド終了"_s }));
    QCOMPARE(app->dialogs().shown.at(1).title, u"RAVivar"_s);

    // Not run: no end message.
    app->dialogs().clear();
    // The same entry, now skipped: nothing runs and no end box appears.
    schedulerOf(ctx()).setPendingSkip(true);
    ravivar::runEntry(ctx(), ownersOf(ctx()), ravivar::pendingEntry(schedulerOf(ctx())),
        schedulerOf(ctx()).runOptions());
    QVERIFY(app->dialogs().shown.isEmpty());
}

void TestExecution::busySignIsShownWhileAnEntryRuns()
{
    setPending(ctx(), u"2000/01/09"_s, u"7:30:00"_s, u"X"_s, u";c"_s);
    QList<bool> enabledWhenChanged;
    QList<bool> cursorWhenChanged;
    // At each form change, records whether a run was under way. Next stores the inverse as its
    // enabled state; Busy stores it as its cursor state.
    connect(&ctx(), &Context::formChanged, this, [&](FormPart part) {
        if (part == FormPart::Next)
            enabledWhenChanged << !RunGuard::underWay(ctx());
        if (part == FormPart::Busy)
            cursorWhenChanged << RunGuard::underWay(ctx());
    });
    QSignalSpy finished(&ctx(), &Context::entryFinished);
    bool busyDuringRun = false;
    // A row inserted into the log during runEntry shows the log line is written while the run is
    // still under way.
    connect(&ctx().runLog(), &QAbstractItemModel::rowsInserted, this,
        [&] { busyDuringRun = RunGuard::underWay(ctx()); });
    ravivar::runEntry(ctx(), ownersOf(ctx()), ravivar::pendingEntry(schedulerOf(ctx())),
        schedulerOf(ctx()).runOptions());
    QVERIFY(busyDuringRun);
    // Next is disabled at the start and enabled at the end, one change each.
    QCOMPARE(enabledWhenChanged, (QList<bool> { false, true }));
    QCOMPARE(cursorWhenChanged, (QList<bool> { true, false }));
    QVERIFY(!RunGuard::underWay(ctx()));
    // entryFinished fires once, after the run.
    QCOMPARE(finished.size(), 1);
}

void TestExecution::nestedRunLeavesTheBusySignToTheOuterRun()
{
    QSignalSpy finished(&ctx(), &Context::entryFinished);
    // An outer run shows the sign; a run inside it must not take it down.
    const RunGuard outer(ctx());
    // The inner entry runs while outer holds the guard.
    setPending(ctx(), u"2000/01/09"_s, u"7:30:00"_s, u"D1/1"_s, u";inner"_s);
    ravivar::runEntry(ctx(), ownersOf(ctx()), ravivar::pendingEntry(schedulerOf(ctx())),
        schedulerOf(ctx()).runOptions());
    // The inner run still logs its line.
    QCOMPARE(ctx().runLog().lines().size(), 1);
    // The guard taken by outer still counts as under way, and no entryFinished is emitted.
    QVERIFY(RunGuard::underWay(ctx()));
    QCOMPARE(finished.size(), 0);
}

// ---- Manual runs --------------------------------------------------------------------------------

void TestExecution::manualRun_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");

    // In each row the list's own comment is replaced by the manual-run comment in the logged line.
    QTest::newRow("upcoming item")
        << u"2000/01/09 日 7:30:00 D1/12(50),D2/3            ;news"_s
        << u"N 2000/01/09 日 7:30:00 D1/12(50),D2/3             ;手動送信"_s;
    // A leading S marks the occurrence skipped, so it logs S and runs nothing.
    QTest::newRow("skip-marked item")
        << u"S 2000/01/09 日 7:30:00 D1/12(50),D2/3            ;news"_s
        << u"S 2000/01/09 日 7:30:00 D1/12(50),D2/3             ;手動送信"_s;
    // The missing name is appended to the manual-run comment.
    QTest::newRow("missing macro")
        << u"2000/01/10 月 21:00:00 X                         ;weekly"_s
        << u"M 2000/01/10 月 21:00:00 X                         ;手動送信 [X]"_s;
}

void TestExecution::manualRun()
{
    QFETCH(QString, text);
    QFETCH(QString, line);
    // The pending entry that must survive the manual run.
    const QString pending = u"2000/01/11 火 06:00:00 REC                       ;pending"_s;
    setPendingText(ctx(), pending);
    // 30 seconds before the pending entry's time.
    ctx().clock().setNow(QDateTime(QDate(2000, 1, 11), QTime(5, 59, 30)));
    // An interval the re-arm must replace: left at 60000, it would fail the range check below.
    schedulerOf(ctx()).timer().setInterval(60000);

    ravivar::manualRun(
        ctx(), ownersOf(ctx()), occurrenceFromText(text), schedulerOf(ctx()).runOptions());
    QCOMPARE(ctx().runLog().lines(), QStringList { line });
    // The pending entry is untouched and its fields hold it again; the scheduler is armed from
    // the clock for its second.
    QCOMPARE(shownPending(ctx()), pending);
    // Each pending field is restored, not just the shown text.
    QCOMPARE(formatDate(schedulerOf(ctx()).pending().date), u"2000/01/11"_s);
    QCOMPARE(schedulerOf(ctx()).pending().commands, u"REC"_s);
    QCOMPARE(schedulerOf(ctx()).pending().comment, u";pending"_s);
    QVERIFY(!schedulerOf(ctx()).pending().skip);
    QVERIFY(schedulerOf(ctx()).timer().isActive());
    QCOMPARE(schedulerStateText(schedulerOf(ctx()).state()), u"RESERV"_s);
    // The expected interval lies above 20000 and at most 30000 ms, from the 30 seconds between the
    // clock and the pending time.
    QVERIFY2(schedulerOf(ctx()).timer().interval() <= 30000
            && schedulerOf(ctx()).timer().interval() > 20000,
        qPrintable(QString::number(schedulerOf(ctx()).timer().interval())));
    QVERIFY(!RunGuard::underWay(ctx()));
}

void TestExecution::manualRunIsRefusedWhileAnEntryRuns()
{
    // Holding a RunGuard makes a run count as under way.
    const RunGuard running(ctx());
    schedulerOf(ctx()).timer().setInterval(60000);
    schedulerOf(ctx()).timer().start();
    setPending(ctx(), u"2000/01/11"_s, u"06:00:00"_s, u"REC"_s, u";running"_s);
    ravivar::manualRun(ctx(), ownersOf(ctx()),
        occurrenceFromText(u"2000/01/09 日 7:30:00 D1/1 ;news"_s), schedulerOf(ctx()).runOptions());
    // Refused: nothing is logged, the pending fields are unchanged and the timer keeps running.
    QVERIFY(ctx().runLog().lines().isEmpty());
    QCOMPARE(schedulerOf(ctx()).pending().comment, u";running"_s);
    QVERIFY(schedulerOf(ctx()).timer().isActive());
    QVERIFY(RunGuard::underWay(ctx()));
}

void TestExecution::manualRunOfATextWithoutDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty txtNext") << QString();
    QTest::newRow("blanks") << u"   "_s;
    // LISTRELOAD alone, a lone skip mark and an impossible calendar day all give no occurrence to
    // run.
    QTest::newRow("placeholder command alone") << u"LISTRELOAD"_s;
    QTest::newRow("skip mark alone") << u"S "_s;
    QTest::newRow("impossible date") << u"2000/13/40 ? 7:30:00 D1/1 ;x"_s;
}

void TestExecution::manualRunOfATextWithoutDate()
{
    QFETCH(QString, text);
    // A running timer that the ignored run must leave alone.
    schedulerOf(ctx()).timer().setInterval(60000);
    schedulerOf(ctx()).timer().start();
    setPending(ctx(), u"2000/01/11"_s, u"06:00:00"_s, u"REC"_s, u";pending"_s);
    ravivar::manualRun(
        ctx(), ownersOf(ctx()), occurrenceFromText(text), schedulerOf(ctx()).runOptions());
    // Nothing logged, no box, and the pending entry kept.
    QVERIFY(ctx().runLog().lines().isEmpty());
    QVERIFY(app->dialogs().shown.isEmpty());
    QCOMPARE(schedulerOf(ctx()).pending().commands, u"REC"_s);
    QVERIFY(schedulerOf(ctx()).timer().isActive());
}

// ---- List check ---------------------------------------------------------------------------------

namespace {

QString reasonFor(const QString &line)
{
    // Runs the real line parser, so the report below uses the parser's own wording for bad days
    // and times.
    const ReservLine r = ravivar::parseReservLine(line);
    // Empty when the line parses.
    return r.ok ? QString() : r.reason;
}

} // namespace

void TestExecution::listCheckReportsUnresolvedLines()
{
    const QString path = app->path(u"check.lst"_s);
    // Copied into the test folder, so the error file next to it lands there too.
    QVERIFY(QFile::copy(fixturePath(u"execution/check.lst"_s), path));
    setReservFile(ctx(), path);
    ctx().runLog().setLines(QStringList { u"older"_s });
    // LOOP calls itself, which gives the runaway-macro error for the LOOP line.
    setMacros(ctx(), { TvOn, Rec, u"LOOP LOOP"_s });
    // Answers No to the Yes/No report, so no error file is written.
    app->dialogs().answers = { false };
    ravivar::checkList(ctx(), ownersOf(ctx()), ctx().settings().reservFile);

    const QString badDay = reasonFor(u"2000/13/40 7:30 D1/1 ;bad day"_s);
    const QString badTime = reasonFor(u"火 25:00 D1/1 ;bad time"_s);
    QVERIFY(!badDay.isEmpty());
    QVERIFY(!badTime.isEmpty());
    // The reason shared by the tab row and the full-width blank row.
    const QString tabs = u"区切りにタブまたは全角空白があります"_s;
    // Blank lines, an indented note and the scheduler's LISTRELOAD are no errors; a missing or
    // runaway macro is one even when a send follows it.
    const QString errors = u"\r\n2000/01/09 7:30 X => ;news [X]"_s
                           u"\r\n2000/01/09 7:30 X =>  [X]"_s
                           u"\r\n2000/01/09 7:30 X,D1/1 => ;sent after the missing one [X]"_s
                           u"\r\n2000/01/09 7:30 TVON,NOPE(30) => ;nested [NOPE]"_s
                           u"\r\n2000/01/09 7:30 LOOP,D1/7 => ;calls itself [LOOP]"_s
                           u"\r\n2000/01/09 7:30 D1/12( => ;broken time [D1/12(]"_s
                           u"\r\n2000/13/40 7:30 D1/1 => ;bad day ["_s
        + badDay + u"]"_s + u"\r\n火 25:00 D1/1 => ;bad time ["_s + badTime + u"]"_s
        + u"\r\n月\t7:30\tREC => ;tabs ["_s + tabs + u"]"_s
        + u"\r\n2000/01/09\u30007:30\u3000REC => ;full-width blanks ["_s + tabs
        + u"]"_s
        // The comment where the command should be: nothing would run.
        + u"\r\n2000/01/09 7:30 => ;REC ドラマ [コマンドがありません]"_s
        + u"\r\n2000/01/09 7:30 =>  [コマンドがありません]"_s;
    // All errors come in one Yes/No box.
    QCOMPARE(app->dialogs().shown.size(), 1);
    const ScriptedDialogs::Shown box = app->dialogs().shown.at(0);
    QCOMPARE(box.kind, ScriptedDialogs::Kind::YesNo);
    QCOMPARE(box.title, u"List Check"_s);
    // The heading, then each error on its own line as text => comment [reason], then the error
    // path and the question.
    QCOMPARE(box.text,
        u"予約リストに以下のエラーがありました\r\n"_s + errors + u"\r\n\r\n"_s
            + app->path(u"check.ERR"_s) + u" に出力しますか？"_s);
    // Answered No: no file. Nothing logged by the dry runs.
    QVERIFY(!QFile::exists(app->path(u"check.ERR"_s)));
    QCOMPARE(ctx().runLog().lines(), QStringList { u"older"_s });
}

void TestExecution::listCheckWritesTheErrorFileOnlyOnYes()
{
    // Two faulty lines. The second has no comment, so its entry shows two blanks after the arrow.
    setReservFile(ctx(),
        app->writeFile(
            u"list.lst"_s, { u"2000/01/09 7:30 X ;news"_s, u"2000/01/09 7:30 REC,Y"_s }));
    // The error file's name is the list's name with its extension replaced by ERR.
    const QString errorPath = app->path(u"list.ERR"_s);
    // An earlier error file is replaced whole.
    app->writeFile(u"list.ERR"_s, { u"an old report"_s, u"with more lines"_s, u"than now"_s });
    // Answers Yes, so the file is written.
    app->dialogs().answers = { true };
    ravivar::checkList(ctx(), ownersOf(ctx()), ctx().settings().reservFile);

    QFile f(errorPath);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The file starts with a line break and ends each error with one; the three old lines are
    // gone.
    QCOMPARE(QString::fromUtf8(f.readAll()),
        u"\r\n2000/01/09 7:30 X => ;news [X]\r\n"_s
        u"2000/01/09 7:30 REC,Y =>  [Y]\r\n"_s);
    QCOMPARE(app->dialogs().shown.size(), 1);
}

void TestExecution::listCheckErrorFileTakesTheListsEncoding()
{
    const QString path = app->path(u"cp932.lst"_s);
    // A list written in CP932, so the written report must be CP932 too.
    QVERIFY(
        writeBytes(path, encodeText(u"2000/01/09 7:30 録画 ;ニュース\r\n"_s, TextEncoding::Cp932)));
    setReservFile(ctx(), path);
    app->dialogs().answers = { true };
    ravivar::checkList(ctx(), ownersOf(ctx()), ctx().settings().reservFile);
    // Compared as bytes, so any change of encoding would show.
    QCOMPARE(readBytes(app->path(u"cp932.ERR"_s)),
        encodeText(u"\r\n2000/01/09 7:30 録画 => ;ニュース [録画]\r\n"_s, TextEncoding::Cp932));
}

void TestExecution::listCheckInForcedModeReportsLinesWithoutSends()
{
    // Forced mode reports lines that send nothing, even when their commands resolve.
    linkOf(ctx()).setForcedSending(true);
    setReservFile(ctx(),
        app->writeFile(u"forced.lst"_s,
            { u"2000/01/09 7:30 WAIT(10),WAIT(20) ;pauses"_s,
                u"2000/01/09 7:30 WAIT(10),D1/1 ;sends"_s }));
    app->dialogs().answers = { false };
    ravivar::checkList(ctx(), ownersOf(ctx()), ctx().settings().reservFile);
    QCOMPARE(app->dialogs().shown.size(), 1);
    // The pauses-only line has no bracket, and as the only error it sits between the heading's
    // blank line and the closing blank line.
    QVERIFY(app->dialogs().shown.at(0).text.contains(
        u"\r\n\r\n2000/01/09 7:30 WAIT(10),WAIT(20) => ;pauses\r\n\r\n"_s));
    // A line with a send passes in forced mode.
    QVERIFY(!app->dialogs().shown.at(0).text.contains(u";sends"_s));
}

void TestExecution::listCheckWithoutErrorsAsksNothing()
{
    // Remarks, blank lines, an indented remark, a prefix match (TV for TVON), a repeat and
    // LISTRELOAD: none of these is an error.
    setReservFile(ctx(),
        app->writeFile(u"fine.lst"_s,
            { u"; all good"_s, u""_s, u"   "_s, u"  ;indented"_s, u"2000/01/09 7:30 REC ;news"_s,
                u"日 6:00 TV(20)*2"_s, u"日 0:00 LISTRELOAD"_s }));
    ravivar::checkList(ctx(), ownersOf(ctx()), ctx().settings().reservFile);
    QVERIFY(app->dialogs().shown.isEmpty());
    QVERIFY(!QFile::exists(app->path(u"fine.ERR"_s)));
    // The scheduler timer is still active after the check.
    QVERIFY(schedulerOf(ctx()).timer().isActive());
}

// The dry run shows nothing: a file it cannot check comes back with what to tell, once.
void TestExecution::dryRunListGivesWhatToTell_data()
{
    QTest::addColumn<QStringList>("lines"); // empty: no file
    QTest::addColumn<bool>("toldBefore");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("told");
    QTest::addColumn<int>("firstFaulty");

    // A missing file is told once, with the missing-file message, and its path is remembered in
    // reservMissingTold.
    QTest::newRow("missing") << QStringList() << false << false << true << -1;
    // Already told for this path, so nothing is told again.
    QTest::newRow("missing, told before") << QStringList() << true << false << false << -1;
    QTest::newRow("clean") << QStringList { u"日 6:00 REC"_s } << false << true << false << -1;
    QTest::newRow("faulty") << QStringList { u";c"_s, u"日 6:00 REC"_s, u"日 7:00 NOSUCH"_s }
                            << true << true << false << 2;
}

void TestExecution::dryRunListGivesWhatToTell()
{
    QFETCH(QStringList, lines);
    QFETCH(bool, toldBefore);
    QFETCH(bool, checked);
    QFETCH(bool, told);
    QFETCH(int, firstFaulty);
    const QString path = app->path(u"list.lst"_s);
    // A row without lines leaves the file absent.
    if (!lines.isEmpty())
        app->writeFile(u"list.lst"_s, lines);
    if (toldBefore)
        ctx().reservMissingTold() = path;
    // dryRunList shows no boxes itself; the outcome carries what to tell.
    const ListCheckOutcome found = dryRunList(ctx(), ownersOf(ctx()), path);
    QCOMPARE(found.checked, checked);
    QCOMPARE(found.told.has_value(), told);
    if (told) {
        QCOMPARE(found.told->text, missingFileMessage(path));
        QCOMPARE(found.told->title, u"RAVivar"_s);
        QCOMPARE(ctx().reservMissingTold(), path);
    }
    if (!lines.isEmpty())
        QVERIFY(ctx().reservMissingTold().isEmpty()); // found: told again when it goes
    QCOMPARE(found.firstFaulty, firstFaulty);
    // errors is empty exactly when no line is faulty.
    QCOMPARE(found.errors.isEmpty(), firstFaulty < 0);
    QVERIFY(app->dialogs().shown.isEmpty());
    QVERIFY(schedulerOf(ctx()).timer().isActive());
}

void TestExecution::listCheckRestoresTheOptions_data()
{
    QTest::addColumn<bool>("noDevice");
    QTest::addColumn<bool>("oneStep");
    QTest::addColumn<bool>("fileThere");

    QTest::newRow("both off") << false << false << true;
    QTest::newRow("both on") << true << true << true;
    QTest::newRow("step only") << false << true << true;
    QTest::newRow("step only, file missing") << false << true << false;
    QTest::newRow("both on, file missing") << true << true << false;
}

void TestExecution::listCheckRestoresTheOptions()
{
    QFETCH(bool, noDevice);
    QFETCH(bool, oneStep);
    QFETCH(bool, fileThere);
    // Both options take the row's values, so the test can see them restored afterwards.
    schedulerOf(ctx()).setWithoutUnit(noDevice);
    schedulerOf(ctx()).setStepByStep(oneStep);
    const QString path = app->path(u"options.lst"_s);
    if (fileThere)
        app->writeFile(u"options.lst"_s, { u"2000/01/09 7:30 X ;news"_s });
    setReservFile(ctx(), path);
    app->dialogs().answers = { false };
    // showTold displays the missing-file message that checkList returns, if there is one.
    showTold(ctx(), ravivar::checkList(ctx(), ownersOf(ctx()), ctx().settings().reservFile));

    QCOMPARE(schedulerOf(ctx()).withoutUnit(), noDevice);
    QCOMPARE(schedulerOf(ctx()).stepByStep(), oneStep);
    // The run guard is released after the check.
    QVERIFY(!RunGuard::underWay(ctx()));
    // Step mode is off during the check: no missing-macro box, only the report or the missing file.
    QCOMPARE(app->dialogs().shown.size(), 1);
    if (fileThere) {
        QCOMPARE(app->dialogs().shown.at(0).kind, ScriptedDialogs::Kind::YesNo);
    } else {
        QCOMPARE(app->dialogs().shown.at(0).text, missingFileMessage(path));
        QCOMPARE(app->dialogs().shown.at(0).title, u"RAVivar"_s);
    }
}

void TestExecution::listCheckWaitsWhileAnEntryRuns()
{
    // An entry is under way, so the check must not start.
    const RunGuard running(ctx());
    schedulerOf(ctx()).setWithoutUnit(false);
    schedulerOf(ctx()).setStepByStep(true);
    setReservFile(ctx(), app->writeFile(u"busy.lst"_s, { u"2000/01/09 7:30 X ;news"_s }));
    schedulerOf(ctx()).timer().setInterval(60000);
    schedulerOf(ctx()).timer().start();
    ravivar::checkList(ctx(), ownersOf(ctx()), ctx().settings().reservFile);
    QVERIFY(app->dialogs().shown.isEmpty());
    // The timer that was running is expected stopped after the refused check, while both options
    // keep their values.
    QVERIFY(!schedulerOf(ctx()).timer().isActive());
    QVERIFY(!schedulerOf(ctx()).withoutUnit());
    QVERIFY(schedulerOf(ctx()).stepByStep());
    // The guard depth stays at the one level held here, so the check took no level of its own.
    QCOMPARE(RunGuard::currentDepth(ctx()), 1);
    QVERIFY(RunGuard::underWay(ctx()));
}

void TestExecution::listCheckShowsTheBusySignOnce()
{
    QStringList lines;
    // 50 lines, each one dry-run, yet the busy sign is expected to change only once.
    for (int i = 0; i < 50; ++i)
        lines << u"2000/01/09 7:30 REC,TV ;line %1"_s.arg(i);
    setReservFile(ctx(), app->writeFile(u"many.lst"_s, lines));
    const QString pending = u"2000/01/11 火 06:00:00 REC                       ;pending"_s;
    // Pending text that the dry runs must leave in place.
    setPendingText(ctx(), pending);
    QList<bool> enabledWhenChanged;
    connect(&ctx(), &Context::formChanged, this, [&](FormPart part) {
        if (part == FormPart::Next)
            enabledWhenChanged << !RunGuard::underWay(ctx());
    });
    QSignalSpy finished(&ctx(), &Context::entryFinished);
    ravivar::checkList(ctx(), ownersOf(ctx()), ctx().settings().reservFile);
    // Disabled once at the start and enabled once at the end, with a single entryFinished for the
    // whole list.
    QCOMPARE(enabledWhenChanged, (QList<bool> { false, true }));
    QCOMPARE(finished.size(), 1);
    QVERIFY(!RunGuard::underWay(ctx()));
    // The dry runs leave the pending fields to the pending entry.
    QCOMPARE(schedulerOf(ctx()).pending().commands, u"REC"_s);
    QCOMPARE(schedulerOf(ctx()).pending().comment, u";pending"_s);
    QVERIFY(schedulerOf(ctx()).timer().isActive());
}

void TestExecution::unwritableErrorFileIsReported()
{
    setReservFile(ctx(), app->writeFile(u"blocked.lst"_s, { u"2000/01/09 7:30 X ;news"_s }));
    // A folder where the error file should go cannot be replaced by a file.
    QVERIFY(QDir(app->dir.path()).mkdir(u"blocked.ERR"_s));
    // Answers Yes to writing, which then fails.
    app->dialogs().answers = { true };
    showTold(ctx(), ravivar::checkList(ctx(), ownersOf(ctx()), ctx().settings().reservFile));
    // The report box, then a second box saying the path cannot be written.
    QCOMPARE(app->dialogs().shown.size(), 2);
    QVERIFY(app->dialogs().shown.at(1).text.startsWith(
        app->path(u"blocked.ERR"_s) + u" に書き込めません"_s));
    QCOMPARE(app->dialogs().shown.at(1).title, u"RAVivar"_s);
    // The folder is left as it was.
    QVERIFY(QFileInfo(app->path(u"blocked.ERR"_s)).isDir());
    QVERIFY(schedulerOf(ctx()).timer().isActive());
}

// ---- Error file path ----------------------------------------------------------------------------

void TestExecution::errorFilePath_data()
{
    QTest::addColumn<QString>("reserv");
    QTest::addColumn<QString>("error");

    // The extension after the file name's last dot is replaced with ERR.
    QTest::newRow("extension replaced") << u"/home/u/list.lst"_s << u"/home/u/list.ERR"_s;
    QTest::newRow("no dot") << u"/home/u/list"_s << u"/home/u/list.ERR"_s;
    // Dots in folder names are ignored; only the file name's own last dot counts.
    QTest::newRow("dotted folder")
        << u"/home/u/.config/ravivar/RAVIVAR.LST"_s << u"/home/u/.config/ravivar/RAVIVAR.ERR"_s;
    QTest::newRow("dotted folder, no dot in the name")
        << u"/home/u/.config/ravivar/list"_s << u"/home/u/.config/ravivar/list.ERR"_s;
    // Backslash separators count as folder breaks too.
    QTest::newRow("Windows folders") << u"C:\\data.d\\list.lst"_s << u"C:\\data.d\\list.ERR"_s;
    QTest::newRow("last dot of the name") << u"/srv/list.2024.lst"_s << u"/srv/list.2024.ERR"_s;
    // A leading dot is not an extension, so .reserv gets .ERR appended.
    QTest::newRow("hidden file") << u"/home/u/.reserv"_s << u"/home/u/.reserv.ERR"_s;
    // A trailing dot gets ERR written after it.
    QTest::newRow("trailing dot") << u"list."_s << u"list.ERR"_s;
    QTest::newRow("bare name") << u"list.lst"_s << u"list.ERR"_s;
}

void TestExecution::errorFilePath()
{
    QFETCH(QString, reserv);
    QFETCH(QString, error);
    QCOMPARE(ravivar::errorFilePath(reserv), error);
}

// With lircd as the transmitter, a code without a button of the [LIRC] map is found as a
// missing macro is: by the editor's check and the list check's dry run, whose mark and comment
// name it; the serial unit takes every code.
void TestExecution::unmappedCodes_data()
{
    QTest::addColumn<bool>("lirc");
    QTest::addColumn<QString>("commands");
    QTest::addColumn<QStringList>("errors");
    // Code 3,4: both D3/04 and D3/4 lead to it, since the leading zero is dropped.
    const QString missing = u"コード 3,4 の送信先がありません"_s;
    QTest::newRow("all mapped") << true << u"D1/12,D1/7,TV"_s << QStringList {};
    QTest::newRow("a code without a button") << true << u"D1/12,D3/04"_s << QStringList { missing };
    // OFF sends D3/4, so the missing button is found through the macro.
    QTest::newRow("inside a macro") << true << u"OFF"_s << QStringList { missing };
    QTest::newRow("repeated: told once") << true << u"D3/4*2"_s << QStringList { missing };
    QTest::newRow("the serial unit") << false << u"D1/12,D3/4"_s << QStringList {};
}

void TestExecution::unmappedCodes()
{
    QFETCH(bool, lirc);
    QFETCH(QString, commands);
    QFETCH(QStringList, errors);
    TransmitterSettings tx;
    tx.kind = lirc ? TransmitterKind::Lirc : TransmitterKind::Serial;
    // Three mappings: code 1,12 to a named button, any code on channel 1 through a pattern, and
    // code 2,5. Channel 3 has none.
    tx.map = { *parseLircMapping(u"1,12"_s, u"recorder KEY_RECORD"_s),
        *parseLircMapping(u"1,*"_s, u"recorder CODE_%d"_s),
        *parseLircMapping(u"2,5"_s, u"tv KEY_POWER"_s) };
    const QStringList macros { u"TV D2/5"_s, u"OFF D1/1,D3/4"_s };

    // The editor's check, built from the transmitter settings and then given the macro lines.
    EditChecker checker(35, 20, tx);
    checker.setMacroFile(macros);
    QCOMPARE(checker.checkCommands(commands).errors, errors);

    // A second, separate app whose context takes the same transmitter and macros, for the list
    // check's view of one line.
    TestApp app;
    app.ctx->settingsOwner().change([&](Settings &s) { s.transmitter = tx; });
    macrosOf(*app.ctx).setLines(macros);
    // checkReservLine returns the line's report only when the line has an error, and the error
    // appears in brackets.
    const std::optional<QString> found = checkReservLine(
        *app.ctx, ownersOf(*app.ctx), u"2031/03/10 10:00:00 "_s + commands + u" ;c"_s);
    QCOMPARE(found.has_value(), !errors.isEmpty());
    if (found)
        QVERIFY2(found->contains(u"["_s + errors.first() + u"]"_s), qPrintable(*found));
}

// A main without a GUI: the tests need an event loop and signals but no widgets.
QTEST_GUILESS_MAIN(TestExecution)
#include "tst_execution.moc"
