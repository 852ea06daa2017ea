/*
 * Dry-runs reservation lines in a private context and finds the reservation-file lines due within
 * a span. LineChecker loads settings and then macros into its own Context and Owners, and records
 * a problem when either fails. ReservIndex parses a file once into sorted dated moments and
 * per-weekday times so that clashing can binary-search them.
 */
#include "execution/linecheck.h"

#include "schedule/occurrence.h"

#include "core/context.h"
#include "core/textfile.h"
#include "core/textops.h"
#include "execution/listcheck.h"
#include "execution/macrobook.h"
#include "execution/macros.h"
#include "schedule/occurrence.h"
#include "schedule/reservline.h"
#include "settings/settings.h"

#include <algorithm>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

// A text made for a box, on one line: the problem of the checker.
QString oneLine(const QString &text)
{
    // The double break is replaced first, so "A\r\n\r\nB\r\nC" becomes "A: B C". The other order
    // would give "A  B C".
    return QString(text).replace(u"\r\n\r\n"_s, u": "_s).replace(u"\r\n"_s, u" "_s);
}

} // namespace

// m_ctx is declared before m_owners, so the context exists when makeOwners makes the owners as its
// children.
LineChecker::LineChecker(const QString &iniPath)
    : m_ctx(std::make_unique<Context>())
    , m_owners(makeOwners(*m_ctx))
{
    m_ctx->settingsOwner().setPath(iniPath);
    if (const std::optional<Told> told = loadSettings(*m_ctx))
        m_problem = oneLine(told->text);
    const QString macros = m_ctx->settings().macroFile;
    QString error;
    // A missing or unreadable macro file replaces any settings problem. A macro load failure is
    // kept only when the settings loaded cleanly.
    if (!fileExists(macros)) {
        m_problem = missingFileText(*m_ctx, macros);
    } else if (!readTextFile(macros, &error)) {
        m_problem = macros + u" を読み込めません: "_s + error;
    } else if (const std::optional<Told> told = loadMacros(*m_ctx, m_owners.macros, macros)) {
        if (m_problem.isEmpty())
            m_problem = oneLine(told->text);
    }
}

LineChecker::~LineChecker() = default;

QString LineChecker::reservPath() const
{
    return m_ctx->settings().reservFile;
}

QString LineChecker::macroPath() const
{
    return m_ctx->settings().macroFile;
}

QStringList LineChecker::macroNames() const
{
    QStringList names;
    const MacroBook &book = m_owners.macros;
    // The loop is bounded by both last() and the list size. Lines are trimmed, so an indented
    // comment is skipped too, and each name is listed once.
    for (int i = 0; i <= book.last() && i < book.lines().size(); ++i) {
        const QString line = book.lines().at(i).trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        const QString name = line.section(u' ', 0, 0, QString::SectionSkipEmpty);
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    return names;
}

std::optional<QString> LineChecker::check(const QString &line)
{
    return checkReservLine(*m_ctx, m_owners, line);
}

QStringList clashingLines(const QStringList &fileLines, const QDateTime &from, const QDateTime &to)
{
    return ReservIndex(fileLines).clashing(from, to);
}

ReservIndex::ReservIndex(const QStringList &fileLines)
{
    m_lines.reserve(fileLines.size());
    for (const QString &text : fileLines) {
        const int index = int(m_lines.size());
        m_lines.append(text.trimmed());
        m_texts.insert(m_lines.last());
        const ReservLine line = parseReservLine(text);
        // Ignored and unparsable lines stay in m_lines and m_texts, so holds still sees them, but
        // they never clash.
        if (line.ignored || !line.ok)
            continue;
        if (line.weekday > 0)
            m_weekly[line.weekday].push_back({ line.at.msecsSinceStartOfDay() / 1000, index });
        else
            m_dated.push_back({ dueMoment(line.date, line.at), index });
    }
    std::sort(m_dated.begin(), m_dated.end());
    for (auto &list : m_weekly)
        std::sort(list.begin(), list.end());
}

QStringList ReservIndex::clashing(const QDateTime &from, const QDateTime &to) const
{
    std::vector<int> found;
    if (from > to)
        return {};
    // Index -1 sorts before every real index, so this finds the first entry due at or after from.
    for (auto it = std::lower_bound(m_dated.begin(), m_dated.end(), std::pair(from, -1));
         it != m_dated.end() && it->first <= to; ++it)
        found.push_back(it->second);
    // A week of days names every weekday: the days after it add nothing. Each moment is the
    // one the scheduler runs the line at (dueMoment); a daylight-saving change moves it by an
    // hour or two from its time of day, so the search starts and ends that much wider.
    constexpr int Slack = 3 * 3600;
    // The search runs from the day before from to the day after to, capped at nine days because
    // weekly lines repeat. For Monday 20:58–21:55 the days are Sunday to Tuesday.
    const QDate last = std::min(to.date().addDays(1), from.date().addDays(8));
    for (QDate day = from.date().addDays(-1); day <= last; day = day.addDays(1)) {
        const auto &list = m_weekly[weekdayOf(day)];
        // Times earlier than three hours before from cannot fall due after it. A from of 20:58
        // starts at second 64680, which is 17:58.
        const int startSecond = day == from.date()
            ? std::max(0, from.time().msecsSinceStartOfDay() / 1000 - Slack)
            : 0;
        const QDateTime midnight = day.startOfDay();
        for (auto it = std::lower_bound(list.begin(), list.end(), std::pair(startSecond, -1));
             it != list.end(); ++it) {
            // Times are sorted, so once one lies past to even three hours early, every later one
            // does too.
            if (midnight.addSecs(it->first - Slack) > to)
                break;
            const QDateTime at = dueMoment(day, QTime::fromMSecsSinceStartOfDay(it->first * 1000));
            if (at >= from && at <= to)
                found.push_back(it->second);
        }
    }
    // Sorting indices restores file order, and unique drops a weekly line found on more than one
    // day.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    QStringList out;
    out.reserve(qsizetype(found.size()));
    for (int index : found)
        out.append(m_lines.at(index));
    return out;
}

} // namespace ravivar
