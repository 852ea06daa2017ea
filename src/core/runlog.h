#pragma once

#include <QAbstractListModel>
#include <QStringList>

namespace ravivar {

// The run log the second tab shows, newest line first, as a list model: whoever logs a run hands
// its line over as a value, and the window's list is a view of this. Only the lines are kept
// here; what is selected belongs to the view.
class RunLog : public QAbstractListModel
{
public:
    explicit RunLog(QObject *parent = nullptr);

    const QStringList &lines() const { return m_lines; }
    // Adds line at the top (a view keeps its selected line selected).
    void add(const QString &line);
    // Cuts the log down to keep lines, so that the line about to be added makes keep + 1.
    void makeRoom(int keep);
    // Puts these lines in place of all (newest first).
    void setLines(const QStringList &lines);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QStringList m_lines;
};

} // namespace ravivar
