/*
 * Checks reservation and macro lines as the editor shows them, and splits and joins their fields
 * for editing. EditChecker holds its own Context and MacroBook, filled only with the send and wait
 * times, the transmitter and the macro file as edited. Its checks therefore plan commands without
 * touching the running program. Reservation lines are read through a memo keyed by their full
 * text, and setMacroFile and setLircButtons clear it because every reading depends on them.
 * checkReservFile adds warnings between lines to the per-line readings: two entries due in the
 * same minute, and an entry due while another's run is still going.
 */
#include "execution/editchecks.h"

#include "core/context.h"
#include "core/textops.h"
#include "execution/macrobook.h"
#include "execution/runcommand.h"
#include "schedule/occurrence.h"

#include <algorithm>
#include <array>
#include <vector>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

// Only U+0020 counts as blank, so a leading tab is the first non-blank; -1 for an empty or
// all-blank text.
qsizetype firstNonBlank(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != u' ')
            return i;
    }
    return -1;
}

// The macro line is split at plain blanks only, so a tab or U+3000 leaves what follows inside the
// name.
bool separatedByTabOrWideBlank(const QString &text)
{
    return text.contains(u'\t') || text.contains(u'\u3000');
}

// Index 0 gives "1行目", matching the editor's numbering from 1.
QString lineNo(int index)
{
    return QString::number(index + 1) + u"行目"_s;
}

// Rounds up to whole seconds: 250 hundredths gives (250 + 99) / 100 = 3, so "3秒"; 0 gives "0秒".
QString seconds(qint64 hundredths)
{
    return QString::number((hundredths + 99) / 100) + u"秒"_s;
}

} // namespace

// A line whose first non-blank is ";" and a blank line are not entries and keep every field empty.
ReservFields splitReservLine(const QString &text)
{
    ReservFields r;
    const qsizetype first = firstNonBlank(text);
    if (first < 0 || text.at(first) == u';')
        return r;
    QString line = text;
    // Everything after the first ";" is the comment; it is cut off before the fields are split.
    const int pos = OneBased::find(line, u";"_s);
    if (pos > 1) {
        r.comment = OneBased::trim(OneBased::mid(line, pos + 1));
        line = OneBased::left(line, pos - 1);
    }
    const Fields f = splitFields(OneBased::trim(line), u" "_s, true, 4);
    r.entry = true;
    r.day = OneBased::trim(f[1]);
    r.time = OneBased::trim(f[2]);
    r.commands = OneBased::trim(f[3]);
    r.ignored = OneBased::trim(f[4]);
    return r;
}

// ("MON", "7:00", "D1/12", "news") gives "MON 7:00 D1/12 ;news": the comment follows ";" with no
// blank.
QString joinReservLine(
    const QString &day, const QString &time, const QString &commands, const QString &comment)
{
    QString line = day + u' ' + time + u' ' + commands;
    if (!comment.isEmpty())
        line += u" ;"_s + comment;
    return line;
}

// Unlike a reservation line, leading blanks are not skipped and the name is not trimmed: only an
// empty line or one starting with ";" is not an entry.
MacroFields splitMacroLine(const QString &text)
{
    MacroFields m;
    if (text.isEmpty() || text.startsWith(u';'))
        return m;
    const Fields f = splitFields(text, u" "_s, true, 3);
    m.entry = true;
    m.name = f[1];
    m.commands = OneBased::trim(f[2]);
    m.remark = OneBased::trim(f[3]);
    return m;
}

QString joinMacroLine(const QString &name, const QString &commands, const QString &remark)
{
    QString line = name + u' ' + commands;
    if (!remark.isEmpty())
        line += u' ' + remark;
    return line;
}

// U+FF01..U+FF5E map one to one onto U+0021..U+007E: "Ａ" (U+FF21) minus 0xFEE0 is "A" (U+0041).
// U+3000 is outside the range and stays.
QString halfWidth(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (c.unicode() >= 0xFF01 && c.unicode() <= 0xFF5E)
            c = QChar(c.unicode() - 0xFEE0);
    }
    return out;
}

// For n = 3 the window runs from now to 22 days on, and lineOccurrences is asked for at most 3
// runs.
QList<QDateTime> nextOccurrences(const ReservLine &line, const QDateTime &now, int n)
{
    if (n <= 0)
        return {};
    // A week holds every weekday once: n weeks and a day hold n runs of a weekday line.
    QList<QDateTime> out;
    for (const LineRun &run : lineOccurrences(line, now, now.addDays(7 * qint64(n) + 1), n))
        out.append(run.due);
    return out;
}

// Only the send and wait times and the transmitter are copied, so the checker owns its Context and
// shares no state with the running one.
EditChecker::EditChecker(const Context &running)
    : m_ctx(std::make_unique<Context>())
    , m_macros(std::make_unique<MacroBook>())
{
    const Settings &from = running.settings();
    m_ctx->settingsOwner().change([&from](Settings &s) {
        s.txConti = from.txConti;
        s.txWait = from.txWait;
        s.transmitter = from.transmitter;
    });
    // The macro book starts empty until setMacroFile gives it lines.
    m_macros->setLines({});
}

EditChecker::EditChecker(int txConti, int txWait, const TransmitterSettings &transmitter)
    : m_ctx(std::make_unique<Context>())
    , m_macros(std::make_unique<MacroBook>())
{
    m_ctx->settingsOwner().change([&](Settings &s) {
        s.transmitter = transmitter;
        s.txConti = txConti;
        s.txWait = txWait;
    });
    m_macros->setLines({});
}

EditChecker::~EditChecker() = default;

// An empty list never takes the early return, so setting it always clears the memo.
void EditChecker::setMacroFile(const QStringList &fileLines)
{
    // The reservation lines read against other macros are read again.
    if (fileLines == m_macroLines && !fileLines.isEmpty())
        return;
    m_macroLines = fileLines;
    m_memo.clear();
    m_macros->setLines(fileLines);
}

// Cleared because each memoised check includes the button faults found with the old names.
void EditChecker::setLircButtons(const std::optional<LircButtonNames> &names)
{
    m_lircButtons = names;
    m_memo.clear();
}

LineCheck EditChecker::checkCommands(const QString &commands)
{
    LineCheck c;
    if (commands.isEmpty()) {
        c.errors.append(u"コマンドがありません"_s);
        return c;
    }
    // Compared on the whole text, so the error appears once; the commands are still planned as
    // written.
    if (halfWidth(commands) != commands)
        c.errors.append(u"全角の英数字や記号があります（半角で書いてください）"_s);
    // A plain split keeps empty fields, so "A,,B" and a trailing comma both report an empty
    // command.
    for (const QString &command : commands.split(u',')) {
        if (command.isEmpty()) {
            c.errors.append(u"空のコマンドがあります（カンマが続いています）"_s);
            continue;
        }
        // Problems are kept once across all commands; sends and hundredths add up over the list in
        // order.
        const CommandPlan plan = planCommand(*m_ctx, *m_macros, command);
        for (const QString &problem : plan.problems) {
            if (!c.errors.contains(problem))
                c.errors.append(problem);
        }
        c.sends += plan.sends;
        c.hundredths += plan.hundredths;
    }
    // Sends that sentCode cannot take apart are passed over; a fault already listed is not
    // repeated.
    if (m_lircButtons) {
        for (const QString &send : std::as_const(c.sends)) {
            const std::optional<std::pair<QString, QString>> code = sentCode(send);
            const std::optional<QString> fault = code
                ? m_lircButtons->fault(m_ctx->settings().transmitter, code->first, code->second)
                : std::nullopt;
            if (fault && !c.errors.contains(*fault))
                c.errors.append(*fault);
        }
    }
    return c;
}

// A non-entry and a line with placeholder commands get an empty check; an unreadable line gets
// only its reading's reason.
LineCheck EditChecker::checkReservLine(const QString &text)
{
    const ReservFields fields = splitReservLine(text);
    if (!fields.entry)
        return {};
    const ReservLine line = parseReservLine(text);
    if (!line.ok) {
        LineCheck c;
        c.errors.append(line.reason);
        return c;
    }
    if (isPlaceholderCommand(line.commands))
        return {};
    LineCheck c = checkCommands(fields.commands);
    // Prepended so that the ignored text leads the line's errors.
    if (!fields.ignored.isEmpty())
        c.errors.prepend(
            u"コマンドの中に空白があります：「"_s + fields.ignored + u"」は無視されます"_s);
    return c;
}

// The reference points into m_memo and holds only until the memo is next inserted into, cleared or
// replaced.
const EditChecker::ReservReading &EditChecker::reading(const QString &text)
{
    auto it = m_memo.find(text);
    if (it == m_memo.end())
        it = m_memo.insert(text, { parseReservLine(text), checkReservLine(text) });
    return *it;
}

// setMacroFile comes first because it can clear the memo; in the other order it would discard the
// adopted lines.
void EditChecker::adoptReservMemo(const QStringList &macroLines, const ReservMemo &memo)
{
    setMacroFile(macroLines);
    m_memo = memo;
}

QList<LineCheck> EditChecker::checkReservFile(const QStringList &lines, const QDateTime &now)
{
    // What the warnings between lines need of each line: its weekday (a date's own for a dated
    // line), its date, its second of the day and how long its run takes.
    struct Slot
    {
        bool usable = false;
        int weekday = 0;
        qint64 day = 0; // the date's Julian day, 0 for a weekday line
        int start = 0;
    };
    const int n = int(lines.size());
    QList<LineCheck> checks;
    checks.reserve(n);
    std::vector<Slot> slots(n);
    for (int i = 0; i < n; ++i) {
        const ReservReading &r = reading(lines.at(i));
        checks.append(r.check);
        const ReservLine &line = r.line;
        // Only dated lines can lie in the past; ignored lines still get this warning, since it
        // comes before they are passed over.
        if (line.ok && line.weekday == 0 && QDateTime(line.date, line.at) < now)
            checks.last().warnings.append(u"この日時はもう過ぎています"_s);
        // Ignored and unreadable lines take no part in the warnings between lines.
        if (line.ignored || !line.ok)
            continue;
        Slot &s = slots[i];
        s.usable = true;
        // A dated line takes its date's weekday so that it can meet the weekday lines of that
        // weekday.
        s.weekday = line.weekday > 0 ? line.weekday : weekdayOf(line.date);
        s.day = line.weekday > 0 ? 0 : line.date.toJulianDay();
        s.start = line.at.msecsSinceStartOfDay() / 1000;
    }
    // Edits leave the texts typed on the way in the memo: keep only the lines of the file.
    if (m_memo.size() > 2 * qsizetype(n) + 1024) {
        ReservMemo kept;
        for (const QString &text : lines)
            kept.insert(text, m_memo.value(text));
        m_memo.swap(kept);
    }

    // Lines meet on a day when they share its weekday and are not dated on different days:
    // each line is looked for among the weekday lines of its weekday and the dated lines of its
    // date (of its weekday, for a weekday line), sorted by the second they are due.
    using Timed = std::pair<int, int>; // second of the day, line index
    // Indexed by weekday 1 to 7; slot 0 stays empty.
    std::array<std::vector<Timed>, 8> weekly;
    std::array<std::vector<Timed>, 8> datedOn;
    QHash<qint64, std::vector<Timed>> byDate;
    for (int i = 0; i < n; ++i) {
        const Slot &s = slots[i];
        if (!s.usable)
            continue;
        if (s.day == 0) {
            weekly[s.weekday].push_back({ s.start, i });
        } else {
            datedOn[s.weekday].push_back({ s.start, i });
            byDate[s.day].push_back({ s.start, i });
        }
    }
    for (int w = 1; w <= 7; ++w) {
        std::sort(weekly[w].begin(), weekly[w].end());
        std::sort(datedOn[w].begin(), datedOn[w].end());
    }
    for (std::vector<Timed> &list : byDate)
        std::sort(list.begin(), list.end());

    // Per line, the lines it meets in ascending order (the outer loop runs in file order); a
    // line meeting very many others names the first of them and counts the rest.
    constexpr int NamedLimit = 50;
    // Each warning goes on the line that is met (b) and names the line that met it (a).
    enum Kind : char { SameMinute, Running };
    std::vector<std::vector<std::pair<int, Kind>>> met(n);
    std::vector<int> moreMet(n, 0);
    const auto meet = [&](int b, int a, Kind kind) {
        // A line keeps at most NamedLimit named meetings; further ones are only counted.
        if (met[b].size() < NamedLimit)
            met[b].push_back({ a, kind });
        else
            ++moreMet[b];
    };
    for (int a = 0; a < n; ++a) {
        const Slot &sa = slots[a];
        if (!sa.usable)
            continue;
        const qint64 hundredths = checks.at(a).hundredths;
        const int minuteStart = sa.start / 60 * 60;
        const int minuteEnd = minuteStart + 59;
        // A weekday line searches every dated line of its weekday; a dated line searches only
        // those of its own date. Two dated lines on different dates never meet.
        const std::vector<Timed> *others[2]
            = { &weekly[sa.weekday], sa.day == 0 ? &datedOn[sa.weekday] : &byDate[sa.day] };
        for (const std::vector<Timed> *list : others) {
            // -1 sorts before every line index, so this finds the first entry due at or after the
            // minute's start.
            auto it = std::lower_bound(list->begin(), list->end(), Timed { minuteStart, -1 });
            for (; it != list->end() && it->first <= minuteEnd; ++it) {
                if (it->second != a)
                    meet(it->second, a, SameMinute);
            }
            // Still running when another starts: after this minute, before the run is over.
            for (; it != list->end() && qint64(it->first - sa.start) * 100 < hundredths; ++it)
                meet(it->second, a, Running);
        }
    }
    for (int b = 0; b < n; ++b) {
        // Sorting by line index names the other lines in file order, whatever list they came from.
        std::sort(met[b].begin(), met[b].end());
        for (const auto &[a, kind] : met[b]) {
            if (kind == SameMinute)
                checks[b].warnings.append(lineNo(a) + u"と同じ分に実行されます"_s);
            else
                checks[b].warnings.append(lineNo(a) + u"の実行中です（あちらは約"_s
                    + seconds(checks.at(a).hundredths) + u"かかります）"_s);
        }
        if (moreMet[b] > 0)
            checks[b].warnings.append(u"ほかに%1行と重なります"_s.arg(moreMet[b]));
    }
    return checks;
}

QList<LineCheck> EditChecker::checkMacroFile(const QStringList &lines)
{
    // Setting the file first makes commands be planned against the macros as edited, this line's
    // own included.
    setMacroFile(lines);
    QList<LineCheck> checks;
    QHash<QString, int> firstNamed;
    for (int i = 0; i < lines.size(); ++i) {
        const MacroFields m = splitMacroLine(lines.at(i));
        if (!m.entry) {
            // An empty check keeps the results aligned with the file's lines.
            checks.append(LineCheck());
            continue;
        }
        LineCheck c;
        if (separatedByTabOrWideBlank(m.name)) {
            c.errors.append(u"区切りにタブまたは全角空白があります"_s);
            checks.append(c);
            continue;
        }
        if (m.name.startsWith(u"WAIT"_s))
            c.errors.append(u"WAIT で始まる名前は呼び出せません（待ち時間になります）"_s);
        else if (m.name.size() >= 2 && m.name.at(0) == u'D' && m.name.at(1).isDigit()
            && m.name.contains(u'/'))
            c.errors.append(u"送信コマンドの形の名前は呼び出せません"_s);
        else if (m.name.contains(u'(') || m.name.contains(u'*') || m.name.contains(u','))
            c.errors.append(u"名前に ( * , は使えません"_s);
        // The first line with a name keeps it; each later one is warned, even when its name
        // already has an error.
        if (const auto earlier = firstNamed.constFind(m.name); earlier != firstNamed.cend())
            c.warnings.append(
                u"同じ名前のマクロが"_s + lineNo(*earlier) + u"にあります（そちらが使われます）"_s);
        else
            firstNamed.insert(m.name, i);
        const LineCheck commands = checkCommands(m.commands);
        c.errors += commands.errors;
        c.sends = commands.sends;
        c.hundredths = commands.hundredths;
        checks.append(c);
    }
    return checks;
}

} // namespace ravivar
