#pragma once

#include "execution/editchecks.h"

#include <QAbstractTableModel>
#include <QStringList>

namespace ravivar {

// A line's errors and warnings as the editor shows them, one a line.
QString joinMessages(const LineCheck &c);

// The lines of a reservation or macro file as the editor's table shows them: a column for each
// field and the checks last. Cells are made as they are drawn, and an update tells the view only
// of the rows that changed, so a long file costs what the screen shows.
class LineTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    LineTableModel(bool reserv, const QStringList &headers, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The lines and their checks; gives the rows (first, last) whose text changed, or (-1, -1).
    std::pair<int, int> update(const QStringList &texts, const QList<LineCheck> &checks);
    // While the checks are worked out, the check column says so.
    void setPending(bool pending);
    // A comment, blank or unreadable line: shown as it is, across the fields.
    bool asItIs(int row) const;
    // The same for a text, on any thread.
    static bool shownAsItIs(bool reserv, const QString &text);

private:
    QStringList cells(int row, bool *asItIs) const;

    bool m_reserv;
    QStringList m_headers;
    QStringList m_texts;
    QList<LineCheck> m_checks;
    bool m_pending = false;
};

} // namespace ravivar
