/*
 * Presents the scheduler's upcoming list as rows without copying it: rowCount and data read the
 * scheduler's list directly. The two connected slots map each kind of list change onto the model's
 * begin and end calls, so attached views stay in step. Row text is made only when asked for, with
 * the padding width read at that moment.
 */
#include "schedule/upcomingmodel.h"

#include "schedule/occurrence.h"
#include "schedule/scheduler.h"

namespace ravivar {

UpcomingModel::UpcomingModel(
    const Scheduler &scheduler, std::function<int()> commandLen, QObject *parent)
    : QAbstractListModel(parent)
    , m_scheduler(scheduler)
    , m_commandLen(std::move(commandLen))
{
    // Both connections must stay. Without them, a view would read row counts that no longer match
    // the list.
    connect(&scheduler, &Scheduler::upcomingAboutToChange, this, &UpcomingModel::begin);
    connect(&scheduler, &Scheduler::upcomingChanged, this, &UpcomingModel::end);
}

int UpcomingModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_scheduler.upcoming().size());
}

QVariant UpcomingModel::data(const QModelIndex &index, int role) const
{
    const QList<Occurrence> &upcoming = m_scheduler.upcoming();
    // Rows past the end get an empty value instead of reading out of range.
    if (!index.isValid() || index.row() >= upcoming.size())
        return {};
    // Only the display role has content, and the width is read again on each call.
    if (role == Qt::DisplayRole)
        return occurrenceText(upcoming.at(index.row()), m_commandLen());
    return {};
}

QStringList UpcomingModel::texts() const
{
    const QList<Occurrence> &upcoming = m_scheduler.upcoming();
    const int commandLen = m_commandLen();
    QStringList items;
    items.reserve(upcoming.size());
    // The list is in date order: each day's part of the texts is made once.
    QDate day;
    // The start is a null date, so the first occurrence with a real date makes its own day text.
    QString dayText = occurrenceDayText(day);
    for (const Occurrence &o : upcoming) {
        if (o.date != day) {
            day = o.date;
            dayText = occurrenceDayText(day);
        }
        items.append(occurrenceText(o, commandLen, dayText));
    }
    return items;
}

void UpcomingModel::begin(UpcomingChange change, qsizetype index)
{
    switch (change) {
    case UpcomingChange::Cleared:
    case UpcomingChange::Rebuilt:
        beginResetModel();
        break;
    case UpcomingChange::FirstTaken:
        // Taking the first occurrence always removes row 0.
        beginRemoveRows({}, 0, 0);
        break;
    case UpcomingChange::Inserted:
        beginInsertRows({}, int(index), int(index));
        break;
    // A mark change neither adds nor removes rows; end reports it as a data change.
    case UpcomingChange::Replaced:
        break;
    }
}

void UpcomingModel::end(UpcomingChange change, qsizetype index)
{
    switch (change) {
    case UpcomingChange::Cleared:
    case UpcomingChange::Rebuilt:
        endResetModel();
        break;
    case UpcomingChange::FirstTaken:
        endRemoveRows();
        break;
    case UpcomingChange::Inserted:
        endInsertRows();
        break;
    case UpcomingChange::Replaced:
        // Only the changed row is reported, so a view redraws just that one.
        Q_EMIT dataChanged(this->index(int(index)), this->index(int(index)));
        break;
    }
}

} // namespace ravivar
