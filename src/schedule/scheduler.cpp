/*
 * Holds the scheduler's values and turns each change into a signal that a window or list model can
 * follow. Setters emit only on a real change. Every edit of the upcoming list emits
 * upcomingAboutToChange before it and upcomingChanged after it, except a mark change, which emits
 * only after. The pending slot always holds a value, and m_hasPending tells a real pending entry
 * from a placeholder.
 */
#include "schedule/scheduler.h"

#include "core/context.h"
#include "core/textops.h"

#include <cmath>

namespace ravivar {

using namespace Qt::StringLiterals;

// Until a list is built, the pending slot holds a placeholder at today's midnight with no
// commands, and hasPending stays false.
Scheduler::Scheduler(Context &ctx)
    : QObject(&ctx)
    , m_pending(makeOccurrence(ctx.clock().today(), u"00:00:00"_s, QString()))
    , m_listDay(ctx.clock().today())
{
    // The timer repeats with precise timing, so ticks keep arriving until it is stopped.
    m_timer.setSingleShot(false);
    m_timer.setTimerType(Qt::PreciseTimer);
}

void Scheduler::setPending(const Occurrence &o, bool advanced)
{
    // It is a change when nothing was pending or sameShown tells the two apart. An advance signals
    // even when the shown text is the same.
    const bool changed = !m_hasPending || !sameShown(o, m_pending);
    m_pending = o;
    m_hasPending = true;
    if (changed || advanced)
        Q_EMIT pendingChanged(advanced);
}

void Scheduler::setNoPending(const Occurrence &placeholder, bool advanced)
{
    // Only going from pending to none counts as a change; the placeholder itself is stored without
    // a signal.
    const bool changed = m_hasPending;
    m_pending = placeholder;
    m_hasPending = false;
    if (changed || advanced)
        Q_EMIT pendingChanged(advanced);
}

QString Scheduler::pendingText(int commandLen) const
{
    return m_hasPending ? occurrenceText(m_pending, commandLen) : QString();
}

void Scheduler::setPendingSkip(bool skip)
{
    // Marking the placeholder, or repeating the current mark, emits nothing.
    if (!m_hasPending || m_pending.skip == skip)
        return;
    m_pending.skip = skip;
    Q_EMIT pendingChanged(false);
}

void Scheduler::clearUpcoming()
{
    Q_EMIT upcomingAboutToChange(UpcomingChange::Cleared, -1);
    m_upcoming.clear();
    Q_EMIT upcomingChanged(UpcomingChange::Cleared, -1);
}

void Scheduler::setUpcoming(QList<Occurrence> list)
{
    Q_EMIT upcomingAboutToChange(UpcomingChange::Rebuilt, -1);
    m_upcoming = std::move(list);
    Q_EMIT upcomingChanged(UpcomingChange::Rebuilt, -1);
}

Occurrence Scheduler::takeFirst()
{
    Q_EMIT upcomingAboutToChange(UpcomingChange::FirstTaken, 0);
    Occurrence o = m_upcoming.takeFirst();
    Q_EMIT upcomingChanged(UpcomingChange::FirstTaken, 0);
    return o;
}

void Scheduler::insertUpcoming(qsizetype index, const Occurrence &o)
{
    Q_EMIT upcomingAboutToChange(UpcomingChange::Inserted, index);
    m_upcoming.insert(index, o);
    Q_EMIT upcomingChanged(UpcomingChange::Inserted, index);
}

void Scheduler::setUpcomingSkip(qsizetype index, bool skip)
{
    // The row count is unchanged, so only the after signal is needed. The index must be an
    // existing row.
    m_upcoming[index].skip = skip;
    Q_EMIT upcomingChanged(UpcomingChange::Replaced, index);
}

void Scheduler::setCountdown(const Countdown &countdown)
{
    m_countdown = countdown;
    Q_EMIT countdownChanged();
}

void Scheduler::setWithoutUnit(bool on)
{
    if (m_withoutUnit == on)
        return;
    m_withoutUnit = on;
    Q_EMIT runChoiceChanged();
}

void Scheduler::setStepByStep(bool on)
{
    if (m_stepByStep == on)
        return;
    m_stepByStep = on;
    Q_EMIT runChoiceChanged();
}

RunOptions Scheduler::runOptions() const
{
    RunOptions options;
    options.checkLink = !m_withoutUnit;
    options.send = !m_withoutUnit;
    options.stepMode = m_stepByStep;
    return options;
}

namespace {
// right("00" + trim(numberText(x)), 2): two characters, whatever the sign or size.
QString twoDigits(int x)
{
    return OneBased::right(u"00"_s + OneBased::trim(numberText(double(x))), 2);
}
} // namespace

QString timeLeftText(int seconds)
{
    // For example, 93784 seconds gives 26, 3 and 4, shown as 26:03:04. A value of -1 floors to -1
    // in every field, giving -1:-1:-1.
    const int h = int(std::floor(double(seconds) / 3600.0));
    const int m = int(std::floor(double(seconds % 3600) / 60.0));
    const int s = (seconds % 3600) % 60;
    return twoDigits(h) + u':' + twoDigits(m) + u':' + twoDigits(s);
}

QString countdownText(const Countdown &c)
{
    return u"Now  "_s + formatTime(c.now) + u"\r\nLast "_s
        + (c.secondsLeft ? timeLeftText(*c.secondsLeft) : u"**:**:**"_s);
}

} // namespace ravivar
