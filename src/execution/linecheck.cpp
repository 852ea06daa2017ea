#include "execution/linecheck.h"

#include "core/context.h"
#include "core/textfile.h"
#include "core/textops.h"
#include "execution/listcheck.h"
#include "execution/macrobook.h"
#include "execution/macros.h"
#include "schedule/reservline.h"
#include "settings/settings.h"

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

// What the check would have shown in a box: kept, the first one as the problem.
class KeptDialogs : public Dialogs
{
public:
    explicit KeptDialogs(QString &first)
        : m_first(first)
    {
    }
    void message(const QString &text, const QString &) override
    {
        if (m_first.isEmpty())
            m_first = QString(text).replace(u"\r\n\r\n"_s, u": "_s).replace(u"\r\n"_s, u" "_s);
    }
    bool okCancel(const QString &, const QString &) override { return false; }
    bool yesNo(const QString &, const QString &) override { return false; }
    std::optional<QString> openFile(const QString &, const QString &, const QString &) override
    {
        return std::nullopt;
    }

private:
    QString &m_first;
};

} // namespace

LineChecker::LineChecker(const QString &iniPath)
    : m_ctx(std::make_unique<Context>(std::make_unique<KeptDialogs>(m_problem)))
{
    m_ctx->st.IniPath = iniPath;
    loadSettings(*m_ctx);
    const QString macros = m_ctx->form.txtMacro;
    QString error;
    if (!fileExists(macros))
        m_problem = missingFileText(*m_ctx, macros);
    else if (!readTextFile(macros, &error))
        m_problem = macros + u" を読み込めません: "_s + error;
    else
        loadMacros(*m_ctx, macros);
}

LineChecker::~LineChecker() = default;

QString LineChecker::reservPath() const
{
    return m_ctx->form.txtReserv;
}

QString LineChecker::macroPath() const
{
    return m_ctx->form.txtMacro;
}

QStringList LineChecker::macroNames() const
{
    QStringList names;
    const MacroBook &book = MacroBook::of(*m_ctx);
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
    return checkReservLine(*m_ctx, line);
}

QStringList clashingLines(const QStringList &fileLines, const QDateTime &from, const QDateTime &to)
{
    QStringList found;
    for (const QString &text : fileLines) {
        const ReservLine line = parseReservLine(text);
        if (line.ignored || !line.ok)
            continue;
        for (QDate day = from.date(); day <= to.date(); day = day.addDays(1)) {
            const bool onDay = line.weekday > 0 ? line.weekday == weekdayOf(day) : line.date == day;
            const QDateTime at(day, line.at);
            if (onDay && at >= from && at <= to) {
                found.append(text.trimmed());
                break;
            }
        }
    }
    return found;
}

} // namespace ravivar
