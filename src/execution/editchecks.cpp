#include "execution/editchecks.h"

#include "core/context.h"
#include "core/textops.h"
#include "execution/macros.h"
#include "execution/runcommand.h"

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

// The checks run nothing that shows a box (step mode is off); a box would be a fault here.
class NoDialogs : public Dialogs
{
public:
    void message(const QString &, const QString &) override { }
    bool okCancel(const QString &, const QString &) override { return true; }
    bool yesNo(const QString &, const QString &) override { return false; }
    std::optional<QString> openFile(const QString &, const QString &, const QString &) override
    {
        return std::nullopt;
    }
};

qsizetype firstNonBlank(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != u' ')
            return i;
    }
    return -1;
}

bool separatedByTabOrWideBlank(const QString &text)
{
    return text.contains(u'\t') || text.contains(u'\u3000');
}

// Two lines meet on a day when both name it: the same weekday, the same date, or a date on the
// other's weekday.
bool meetOnSomeDay(const ReservLine &a, const ReservLine &b)
{
    if (a.weekday > 0 && b.weekday > 0)
        return a.weekday == b.weekday;
    if (a.weekday > 0)
        return weekdayOf(b.date) == a.weekday;
    if (b.weekday > 0)
        return weekdayOf(a.date) == b.weekday;
    return a.date == b.date;
}

QString lineNo(int index)
{
    return QString::number(index + 1) + u"行目"_s;
}

QString seconds(qint64 hundredths)
{
    return QString::number((hundredths + 99) / 100) + u"秒"_s;
}

} // namespace

ReservFields splitReservLine(const QString &text)
{
    ReservFields r;
    const qsizetype first = firstNonBlank(text);
    if (first < 0 || text.at(first) == u';')
        return r;
    QString line = text;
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

QString joinReservLine(
    const QString &day, const QString &time, const QString &commands, const QString &comment)
{
    QString line = day + u' ' + time + u' ' + commands;
    if (!comment.isEmpty())
        line += u" ;"_s + comment;
    return line;
}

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

QString halfWidth(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (c.unicode() >= 0xFF01 && c.unicode() <= 0xFF5E)
            c = QChar(c.unicode() - 0xFEE0);
    }
    return out;
}

QList<QDateTime> nextOccurrences(const ReservLine &line, const QDateTime &now, int n)
{
    QList<QDateTime> out;
    if (!line.ok)
        return out;
    if (line.weekday == 0) {
        const QDateTime due(line.date, line.at);
        if (due >= now && n > 0)
            out.append(due);
        return out;
    }
    for (QDate day = now.date(); out.size() < n; day = day.addDays(1)) {
        const QDateTime due(day, line.at);
        if (weekdayOf(day) == line.weekday && due >= now)
            out.append(due);
    }
    return out;
}

EditChecker::EditChecker(const Context &running)
    : m_ctx(std::make_unique<Context>(std::make_unique<NoDialogs>()))
{
    m_ctx->st.TxConti = running.st.TxConti;
    m_ctx->st.TxWait = running.st.TxWait;
    setMacroLines(*m_ctx, {});
}

EditChecker::~EditChecker() = default;

void EditChecker::setMacroFile(const QStringList &fileLines)
{
    setMacroLines(*m_ctx, fileLines);
}

LineCheck EditChecker::checkCommands(const QString &commands)
{
    LineCheck c;
    if (commands.isEmpty()) {
        c.errors.append(u"コマンドがありません"_s);
        return c;
    }
    if (halfWidth(commands) != commands)
        c.errors.append(u"全角の英数字や記号があります（半角で書いてください）"_s);
    for (const QString &command : commands.split(u',')) {
        if (command.isEmpty()) {
            c.errors.append(u"空のコマンドがあります（カンマが続いています）"_s);
            continue;
        }
        const CommandPlan plan = planCommand(*m_ctx, command);
        for (const QString &problem : plan.problems) {
            if (!c.errors.contains(problem))
                c.errors.append(problem);
        }
        c.sends += plan.sends;
        c.hundredths += plan.hundredths;
    }
    return c;
}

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
    if (line.commands == u"LISTRELOAD"_s)
        return {};
    LineCheck c = checkCommands(fields.commands);
    if (!fields.ignored.isEmpty())
        c.errors.prepend(
            u"コマンドの中に空白があります：「"_s + fields.ignored + u"」は無視されます"_s);
    return c;
}

QList<LineCheck> EditChecker::checkReservFile(const QStringList &lines, const QDateTime &now)
{
    QList<LineCheck> checks;
    QList<ReservLine> parsed;
    for (const QString &text : lines) {
        checks.append(checkReservLine(text));
        parsed.append(parseReservLine(text));
        const ReservLine &line = parsed.last();
        if (line.ok && line.weekday == 0 && QDateTime(line.date, line.at) < now)
            checks.last().warnings.append(u"この日時はもう過ぎています"_s);
    }
    for (int a = 0; a < parsed.size(); ++a) {
        const ReservLine &la = parsed.at(a);
        if (la.ignored || !la.ok)
            continue;
        for (int b = 0; b < parsed.size(); ++b) {
            const ReservLine &lb = parsed.at(b);
            if (b == a || lb.ignored || !lb.ok || !meetOnSomeDay(la, lb))
                continue;
            const int startA = la.at.msecsSinceStartOfDay() / 1000;
            const int startB = lb.at.msecsSinceStartOfDay() / 1000;
            if (startA / 60 == startB / 60) {
                checks[b].warnings.append(lineNo(a) + u"と同じ分に実行されます"_s);
            } else if (startA < startB && qint64(startB - startA) * 100 < checks.at(a).hundredths) {
                checks[b].warnings.append(lineNo(a) + u"の実行中です（あちらは約"_s
                    + seconds(checks.at(a).hundredths) + u"かかります）"_s);
            }
        }
    }
    return checks;
}

QList<LineCheck> EditChecker::checkMacroFile(const QStringList &lines)
{
    setMacroFile(lines);
    QList<LineCheck> checks;
    QHash<QString, int> firstNamed;
    for (int i = 0; i < lines.size(); ++i) {
        const MacroFields m = splitMacroLine(lines.at(i));
        if (!m.entry) {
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
