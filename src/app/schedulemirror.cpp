/*
 * Keeps the form's upcoming list box and next-entry text in step with a Scheduler by following its
 * upcomingChanged and pendingChanged signals. The mirror is parented to the scheduler, so it lives
 * as long as the scheduler does. mirrorSchedule finds an existing mirror by object name and
 * creates one only when none is there. Each handler edits the form fields, then marks the matching
 * form part changed.
 */
#include "app/schedulemirror.h"

#include "core/caption.h"
#include "core/context.h"
#include "schedule/scheduler.h"

namespace ravivar {

namespace {

class ScheduleMirror : public QObject
{
public:
    ScheduleMirror(Context &ctx, Scheduler &sch)
        : QObject(&sch)
        , m_ctx(ctx)
        , m_sch(sch)
    {
        // mirrorSchedule looks for this name; without it a second call would add a second mirror
        // and double every update.
        setObjectName(QStringLiteral("scheduleMirror"));
        connect(&sch, &Scheduler::upcomingChanged, this, &ScheduleMirror::showUpcoming);
        connect(&sch, &Scheduler::pendingChanged, this, &ScheduleMirror::showPending);
    }

private:
    QString textOf(const Occurrence &o) const { return occurrenceText(o, m_ctx.st.CommandLen); }

    // The list is in date order: each day's part of the texts is made once.
    void showAll(QStringList &items) const
    {
        const QList<Occurrence> &upcoming = m_sch.upcoming();
        const int commandLen = m_ctx.st.CommandLen;
        items.reserve(upcoming.size());
        // A default QDate is invalid and differs from any valid o.date, so the first occurrence
        // always sets the day text.
        QDate day;
        QString dayText = occurrenceDayText(day);
        for (const Occurrence &o : upcoming) {
            if (o.date != day) {
                day = o.date;
                dayText = occurrenceDayText(day);
            }
            items.append(occurrenceText(o, commandLen, dayText));
        }
    }

    void showUpcoming(UpcomingChange change, qsizetype index)
    {
        ListBox &list = m_ctx.form.lstReserv;
        switch (change) {
        case UpcomingChange::Cleared:
            list.items.clear();
            list.currentIndex = -1;
            break;
        case UpcomingChange::Rebuilt:
            list.items.clear();
            showAll(list.items);
            list.currentIndex = -1;
            list.toolTip.clear();
            break;
        case UpcomingChange::FirstTaken:
            list.removeAt(0);
            break;
        case UpcomingChange::Inserted:
            // The scheduler's list already holds the change, so index is read from it.
            list.items.insert(index, textOf(m_sch.upcoming().at(index)));
            break;
        case UpcomingChange::Replaced:
            list.items[index] = textOf(m_sch.upcoming().at(index));
            break;
        }
        m_ctx.changed(FormPart::Reserv);
    }

    void showPending(bool advanced)
    {
        const QString text = m_sch.hasPending() ? textOf(m_sch.pending()) : QString();
        // Without advanced only the text changes; the tooltip keeps its earlier value.
        if (advanced)
            m_ctx.form.txtNextToolTip = text;
        m_ctx.form.txtNext = text;
        m_ctx.changed(FormPart::Next);
        updateCaption(m_ctx);
    }

    Context &m_ctx;
    Scheduler &m_sch;
};

} // namespace

void mirrorSchedule(Context &ctx)
{
    Scheduler &sch = Scheduler::of(ctx);
    // Direct children only, since the mirror's parent is the scheduler itself.
    if (!sch.findChild<QObject *>(QStringLiteral("scheduleMirror"), Qt::FindDirectChildrenOnly))
        new ScheduleMirror(ctx, sch);
}

} // namespace ravivar
