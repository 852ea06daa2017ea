/*
 * A list model over a QStringList whose row 0 is the newest line. add() inserts at row 0,
 * makeRoom() removes rows from the end, and setLines() resets the whole model.
 */
#include "core/runlog.h"

namespace ravivar {

RunLog::RunLog(QObject *parent)
    : QAbstractListModel(parent)
{
}

void RunLog::add(const QString &line)
{
    beginInsertRows({}, 0, 0);
    m_lines.prepend(line);
    endInsertRows();
}

void RunLog::makeRoom(int keep)
{
    const int size = int(m_lines.size());
    if (size <= keep)
        return;
    // Rows from keep to size - 1 go: with 5 lines and keep 3, rows 3 and 4 are removed.
    beginRemoveRows({}, keep, size - 1);
    m_lines.resize(keep);
    endRemoveRows();
}

void RunLog::setLines(const QStringList &lines)
{
    beginResetModel();
    m_lines = lines;
    endResetModel();
}

int RunLog::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant RunLog::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_lines.size() || role != Qt::DisplayRole)
        return {};
    return m_lines.at(index.row());
}

} // namespace ravivar
