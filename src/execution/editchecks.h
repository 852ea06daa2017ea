#pragma once

#include "core/transmitter.h"
#include "link/lircclient.h"
#include "schedule/reservline.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace ravivar {

class Context;
class MacroBook;

// The reservation and macro lines as the editor shows them, checked line by line with the
// reading the program runs them with: errors (the line cannot run as meant) and warnings.
struct LineCheck
{
    QStringList errors;
    QStringList warnings;
    QStringList sends; // the texts the unit would receive, in order
    qint64 hundredths = 0; // how long the commands would take, sends and pauses
};

// One reservation line taken apart for editing: empty day for a comment, blank or unreadable
// line (shown as it is).
struct ReservFields
{
    bool entry = false; // a line the program reads as an entry (readable or not)
    QString day;
    QString time;
    QString commands;
    QString ignored; // what follows the commands after a blank; the program ignores it
    QString comment; // without its ";"
};
ReservFields splitReservLine(const QString &text);
// An entry line made from its parts: day, time and commands separated by one blank, then
// " ;" and the comment when there is one.
QString joinReservLine(
    const QString &day, const QString &time, const QString &commands, const QString &comment);

struct MacroFields
{
    bool entry = false; // not a blank or comment line
    QString name;
    QString commands;
    QString remark; // what follows the commands
};
MacroFields splitMacroLine(const QString &text);
QString joinMacroLine(const QString &name, const QString &commands, const QString &remark);

// Full-width digits, letters and signs as the half-width ones the commands are written with.
QString halfWidth(const QString &text);

// The next n moments a reservation line is due from now on (a dated line: at most one).
QList<QDateTime> nextOccurrences(const ReservLine &line, const QDateTime &now, int n);

// Checks against one set of macros (the macro file as edited) with the send and wait times of
// the running program; it runs nothing.
class EditChecker
{
public:
    // A reservation line read and checked on its own, kept by its text: an edit checks again only
    // the lines it changed.
    struct ReservReading
    {
        ReservLine line;
        LineCheck check;
    };
    using ReservMemo = QHash<QString, ReservReading>;

    explicit EditChecker(const Context &running);
    // With the send and wait times and the transmitter alone: a checker for another thread,
    // sharing nothing.
    EditChecker(int txConti, int txWait, const TransmitterSettings &transmitter = {});
    ~EditChecker();
    EditChecker(const EditChecker &) = delete;
    EditChecker &operator=(const EditChecker &) = delete;

    void setMacroFile(const QStringList &fileLines);
    // What lircd answered of its buttons: from then on a send whose button lircd lacks is an
    // error of its line (nullopt: not known, nothing said of them). Every line is read again.
    void setLircButtons(const std::optional<LircButtonNames> &names);
    const std::optional<LircButtonNames> &lircButtons() const { return m_lircButtons; }
    // The commands of an entry (a comma-separated list), as a run would read them.
    LineCheck checkCommands(const QString &commands);
    LineCheck checkReservLine(const QString &text);
    // Every line of a reservation file, with the warnings between lines: two entries due in the
    // same minute, and an entry due while another's run would still be going. Lines are numbered
    // from 1 in the messages.
    QList<LineCheck> checkReservFile(const QStringList &lines, const QDateTime &now);
    // Every line of a macro file: the commands of each macro, a macro that calls itself, names
    // that cannot be called and names given twice.
    QList<LineCheck> checkMacroFile(const QStringList &lines);

    // The lines read so far against the macro file set last, and taking over those read by
    // another checker against the macro file macroLines.
    const ReservMemo &reservMemo() const { return m_memo; }
    void adoptReservMemo(const QStringList &macroLines, const ReservMemo &memo);

private:
    const ReservReading &reading(const QString &text);

    std::unique_ptr<Context> m_ctx;
    std::unique_ptr<MacroBook> m_macros;
    QStringList m_macroLines;
    ReservMemo m_memo;
    std::optional<LircButtonNames> m_lircButtons;
};

} // namespace ravivar
