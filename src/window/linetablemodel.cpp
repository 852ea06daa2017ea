/*
 * Turns the lines of a reservation or macro file into table cells as the view asks for them: a
 * line is split into its fields, or shown whole in the first column when it is no entry or cannot
 * be read, and its checks fill the last column. update compares the new texts with the held ones
 * by their unchanged head and tail, so the view learns only of the rows inserted, removed or
 * rewritten. setPending makes the check column show a placeholder while new checks are worked out.
 */
#include "window/linetablemodel.h"

#include "schedule/reservline.h"

#include <QColor>
#include <QGuiApplication>
#include <QPalette>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

// Only the messages count, so update skips rows whose checks read the same.
bool sameCheck(const LineCheck &a, const LineCheck &b)
{
    return a.errors == b.errors && a.warnings == b.warnings;
}

} // namespace

// Errors come first, then warnings, one a line; a check with neither gives an empty string.
QString joinMessages(const LineCheck &c)
{
    QStringList out;
    for (const QString &e : c.errors)
        out.append(u"エラー: "_s + e);
    for (const QString &w : c.warnings)
        out.append(u"注意: "_s + w);
    return out.join(u'\n');
}

LineTableModel::LineTableModel(bool reserv, const QStringList &headers, QObject *parent)
    : QAbstractTableModel(parent)
    , m_reserv(reserv)
    , m_headers(headers)
{
}

int LineTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_texts.size());
}

int LineTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant LineTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_headers.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

QStringList LineTableModel::cells(int row, bool *asItIs) const
{
    const QString &text = m_texts.at(row);
    QStringList out;
    if (m_reserv) {
        // A reservation line that splits into fields but fails to parse is still shown whole; the
        // ignored part follows the commands after a space.
        const ReservFields f = splitReservLine(text);
        *asItIs = !f.entry || !parseReservLine(text).ok;
        out = { f.day, f.time, f.commands + (f.ignored.isEmpty() ? QString() : u' ' + f.ignored),
            f.comment };
    } else {
        const MacroFields m = splitMacroLine(text);
        *asItIs = !m.entry;
        out = { m.name, m.commands, m.remark };
    }
    // One cell holds the whole text, so shown.value() gives the other columns an empty value.
    if (*asItIs)
        out = { text };
    return out;
}

bool LineTableModel::asItIs(int row) const
{
    return shownAsItIs(m_reserv, m_texts.at(row));
}

bool LineTableModel::shownAsItIs(bool reserv, const QString &text)
{
    if (reserv)
        return !splitReservLine(text).entry || !parseReservLine(text).ok;
    return !splitMacroLine(text).entry;
}

QVariant LineTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_texts.size())
        return {};
    const int row = index.row();
    const int checkColumn = columnCount() - 1;
    if (index.column() == checkColumn) {
        // The checks can be fewer than the texts after an insert beyond their end: such rows wait
        // like pending ones.
        if (m_pending || row >= m_checks.size()) {
            if (role == Qt::DisplayRole)
                return u"確認中…"_s;
            return {};
        }
        const LineCheck &check = m_checks.at(row);
        switch (role) {
        case Qt::DisplayRole:
            return (check.errors + check.warnings).join(u" ／ "_s);
        case Qt::ToolTipRole:
            return joinMessages(check);
        case Qt::ForegroundRole:
            if (!check.errors.isEmpty())
                return QColor(0xB0, 0x00, 0x20);
            if (!check.warnings.isEmpty())
                return QColor(0x90, 0x60, 0x00);
            return {};
        default:
            return {};
        }
    }
    if (role != Qt::DisplayRole && role != Qt::ForegroundRole && role != Qt::ToolTipRole)
        return {};
    bool plain = false;
    // Cells are split again on each call, never kept.
    const QStringList shown = cells(row, &plain);
    // A cell too narrow for its text ends in "…": the whole text is its tip.
    if (role == Qt::ToolTipRole)
        return shown.value(index.column());
    if (role == Qt::ForegroundRole)
        return plain
            ? QVariant(QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text))
            : QVariant();
    return shown.value(index.column());
}

std::pair<int, int> LineTableModel::update(const QStringList &texts, const QList<LineCheck> &checks)
{
    const int oldSize = int(m_texts.size());
    const int newSize = int(texts.size());
    // The rows an edit touched: what lies between the unchanged head and the unchanged tail.
    int head = 0;
    while (head < oldSize && head < newSize && m_texts.at(head) == texts.at(head))
        ++head;
    int tail = 0;
    // Bounded by what the head left, so head and tail never count a line twice: old [a, a] and new
    // [a] give head 1, tail 0.
    while (tail < oldSize - head && tail < newSize - head
        && m_texts.at(oldSize - 1 - tail) == texts.at(newSize - 1 - tail))
        ++tail;
    // Example: old [a, b, c] and new [a, b, z, c] give head 2 and tail 1, so oldMiddle 0 and
    // newMiddle 1: one row is inserted at 2 and edited is (2, 2).
    const int oldMiddle = oldSize - head - tail;
    const int newMiddle = newSize - head - tail;
    if (oldMiddle > newMiddle) {
        beginRemoveRows({}, head + newMiddle, head + oldMiddle - 1);
        m_texts.remove(head + newMiddle, oldMiddle - newMiddle);
        // The held checks may be shorter than the texts, so only those that exist are removed.
        m_checks.remove(head + newMiddle,
            std::min<qsizetype>(oldMiddle - newMiddle, m_checks.size() - (head + newMiddle)));
        endRemoveRows();
    } else if (newMiddle > oldMiddle) {
        beginInsertRows({}, head + oldMiddle, head + newMiddle - 1);
        const int at = head + oldMiddle;
        m_texts.insert(at, newMiddle - oldMiddle, QString()); // filled below
        // Past the end of the checks nothing is inserted; those rows show the placeholder until
        // checks arrive.
        if (at <= m_checks.size())
            m_checks.insert(at, newMiddle - oldMiddle, LineCheck());
        endInsertRows();
    }
    const std::pair<int, int> edited
        = newMiddle > 0 ? std::pair(head, head + newMiddle - 1) : std::pair(-1, -1);
    int first = edited.first;
    int last = edited.second;
    for (int i = head; i < head + newMiddle; ++i)
        m_texts[i] = texts.at(i);
    // The checks change further away: a line number in a message moves with an inserted line.
    for (int i = 0; i < newSize; ++i) {
        // A row with no earlier check counts as changed.
        const bool had = i < m_checks.size();
        if (had && i < checks.size() && sameCheck(m_checks.at(i), checks.at(i)))
            continue;
        if (first < 0 || i < first)
            first = i;
        if (i > last)
            last = i;
    }
    // The checks are taken whole, even when their count differs from the texts'.
    m_checks = checks;
    if (first >= 0)
        Q_EMIT dataChanged(index(first, 0), index(last, columnCount() - 1));
    return edited;
}

void LineTableModel::setPending(bool pending)
{
    if (pending == m_pending)
        return;
    m_pending = pending;
    if (!m_texts.isEmpty())
        Q_EMIT dataChanged(index(0, columnCount() - 1), index(rowCount() - 1, columnCount() - 1));
}

} // namespace ravivar
