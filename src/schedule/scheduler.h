#pragma once

#include "core/runoutcome.h"
#include "core/states.h"
#include "schedule/occurrence.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

namespace ravivar {

class Context;

// What happened to the upcoming list, so that a view of it keeps its selection on its items.
enum class UpcomingChange {
    Cleared, // emptied for a rebuild
    Rebuilt, // filled anew
    FirstTaken, // the first occurrence became pending
    Inserted, // one occurrence put in at index
    Replaced, // the occurrence at index changed (its skip mark)
};

// What the scheduler's procedures keep beside its values.
struct SchedulerRuntime
{
    bool started = false; // the timer and the end of a run are connected
    bool tickWaitsForRun = false; // a tick came due during a run and goes on when it ends
    // Arms a wake-up at the due moment on the wall clock itself, or drops it (nullopt); false
    // when it cannot, and the timer alone waits for the moment. Unset: the timer alone.
    std::function<bool(const std::optional<QDateTime> &due)> armAtDue;
    // Where the clock should be now unless it jumps: the moment read at the last jump (or the
    // start) and the monotonic time since.
    QDateTime wallMark;
    QElapsedTimer sinceWallMark;
    // The spans the program could not run entries in (asleep, the clock set ahead), oldest first.
    QList<std::pair<QDateTime, QDateTime>> gaps;
};

// The countdown at one moment: the time of day it was taken and the whole seconds left to the
// pending entry; no seconds while an entry runs. Its text comes from countdownText.
struct Countdown
{
    QTime now = QTime(0, 0);
    std::optional<int> secondsLeft = 0;
    friend bool operator==(const Countdown &, const Countdown &) = default;
};
// "Now  hh:mm:ss\r\nLast hh:mm:ss", the time left as timeLeftText gives it ("**:**:**" while a
// run is under way).
QString countdownText(const Countdown &c);
// The seconds left as hours, minutes and seconds, each field its last two characters ("26:03:04";
// a time already past shows its signs as they fall).
QString timeLeftText(int seconds);

// The scheduler's state: its timer and state, the pending occurrence, the upcoming list (sorted
// by occurrenceBefore) and the countdown. Values only: the window's form mirrors them.
class Scheduler : public QObject
{
    Q_OBJECT

public:
    // The scheduler of a context, a child of it: made once, by the composition root (makeOwners).
    explicit Scheduler(Context &ctx);

    QTimer &timer() { return m_timer; }
    const QTimer &timer() const { return m_timer; }
    SchedulerState state() const { return m_state; }
    void setState(SchedulerState state) { m_state = state; }
    SchedulerRuntime &runtime() { return m_runtime; }
    const SchedulerRuntime &runtime() const { return m_runtime; }

    // The pending occurrence. While none is pending it is the placeholder of the next day's
    // rebuild (or, before the first, today's midnight), and hasPending() is false.
    const Occurrence &pending() const { return m_pending; }
    // The pending entry as the pending box shows it (commands padded to commandLen); empty when
    // nothing is pending.
    QString pendingText(int commandLen) const;
    bool hasPending() const { return m_hasPending; }
    // advanced: it was taken from the list (the window then shows it as its tooltip too).
    void setPending(const Occurrence &o, bool advanced = false);
    void setNoPending(const Occurrence &placeholder, bool advanced = false);
    void setPendingSkip(bool skip);

    const QList<Occurrence> &upcoming() const { return m_upcoming; }
    void clearUpcoming();
    void setUpcoming(QList<Occurrence> list);
    Occurrence takeFirst(); // the list must not be empty
    void insertUpcoming(qsizetype index, const Occurrence &o);
    void setUpcomingSkip(qsizetype index, bool skip);

    // The reservation file the list was last built from: the rebuild on a new day reads it.
    const QString &reservPath() const { return m_reservPath; }
    void setReservPath(const QString &path) { m_reservPath = path; }

    // The day the upcoming list counts from: set at the start and by each new day's rebuild
    // (checkDayChange); until then the day the scheduler was made.
    const QDate &listDay() const { return m_listDay; }
    void setListDay(const QDate &day) { m_listDay = day; }

    // The idle ticks counted toward the next periodic link check (1 after each check).
    int idleCount() const { return m_idleCount; }
    void setIdleCount(int count) { m_idleCount = count; }

    // How entries run, as the window's two boxes choose: without the unit (nothing asked or sent,
    // no pauses waited out) and step by step (a run by hand confirms each send and pause).
    bool withoutUnit() const { return m_withoutUnit; }
    void setWithoutUnit(bool on);
    bool stepByStep() const { return m_stepByStep; }
    void setStepByStep(bool on);
    // The options the scheduled runs and the runs by hand take from that choice.
    RunOptions runOptions() const;

    // The countdown: the time of day and the time left; none before the first arming.
    const std::optional<Countdown> &countdown() const { return m_countdown; }
    void setCountdown(const Countdown &countdown);

Q_SIGNALS:
    // Said before the list changes (a change of a mark only after it) and after it: a list
    // model begins its change at the first and ends it at the second.
    void upcomingAboutToChange(UpcomingChange change, qsizetype index);
    void upcomingChanged(UpcomingChange change, qsizetype index);
    void pendingChanged(bool advanced);
    void countdownChanged();
    void runChoiceChanged();

private:
    QTimer m_timer;
    SchedulerState m_state = SchedulerState::Unarmed;
    SchedulerRuntime m_runtime;
    Occurrence m_pending;
    bool m_hasPending = false;
    QList<Occurrence> m_upcoming;
    QString m_reservPath;
    QDate m_listDay;
    int m_idleCount = 1;
    bool m_withoutUnit = false;
    bool m_stepByStep = false;
    std::optional<Countdown> m_countdown;
};

} // namespace ravivar
