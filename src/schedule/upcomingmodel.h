#pragma once

#include <QAbstractListModel>
#include <functional>

namespace ravivar {

class Scheduler;
enum class UpcomingChange;

// The scheduler's upcoming occurrences as a list model: one row per occurrence, its text made
// when a view asks for it (a view shows a screenful of a long list, so nothing is made for the
// rest). The model keeps no copy of the list: it follows the scheduler's change signals, which
// come before and after each change.
class UpcomingModel : public QAbstractListModel
{
public:
    // commandLen: the width the commands are padded to, read each time a row's text is made.
    UpcomingModel(const Scheduler &scheduler, std::function<int()> commandLen,
        QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The texts of every row, as a view shows them (the headless callers and the tests).
    QStringList texts() const;

private:
    void begin(UpcomingChange change, qsizetype index);
    void end(UpcomingChange change, qsizetype index);

    const Scheduler &m_scheduler;
    std::function<int()> m_commandLen;
};

} // namespace ravivar
