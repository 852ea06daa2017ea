#pragma once

#include <QObject>
#ifdef Q_OS_WIN
#include <memory>
class QAbstractNativeEventFilter;
class QDBusConnection;
#else
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusUnixFileDescriptor>
#endif
#include <QString>

namespace ravivar {

// logind's inhibitor locks on the system bus: a "delay" lock on sleep, so a sleep that comes
// while an entry runs waits for the run to end (the lock is given back then), and a "block" lock
// on idle sleep around a due entry. A lock is the descriptor logind hands out; closing it gives
// the lock back. Without logind nothing is held. On Windows: the block lock is the program's
// execution state (ES_SYSTEM_REQUIRED, so idle sleep waits), sleep and resume come as the power
// messages to the program's windows, and suspend goes through the power functions; Windows has
// no delay lock (a sleep asked for by hand is not put off), so that one is never held.
class SleepInhibitor : public QObject
{
    Q_OBJECT

public:
    enum class Lock { Delay, Block };

    // systemBus: where logind speaks; tests give a private bus.
    explicit SleepInhibitor(const QDBusConnection &systemBus, QObject *parent = nullptr);
    // On the system bus; on Windows, the power messages to the program's windows.
    explicit SleepInhibitor(QObject *parent = nullptr);
    ~SleepInhibitor() override;

    // Asks for the lock unless it is held or asked for; it is held once logind answers. A call
    // logind leaves unanswered is asked again a few times. A refusal, no answer or no logind comes
    // as unavailable, with what the journal says: which of them, and why.
    void take(Lock lock);
    // Gives the lock back, or drops it when it comes.
    void release(Lock lock);
    bool holds(Lock lock) const;
    // Why the last take or suspend failed.
    QString reason() const { return m_reason; }
    bool watchesSleep() const { return m_watchesSleep; }
    // Asks logind to suspend the computer now; false (reason() says why) without a bus. A
    // refusal comes later, as suspendRefused.
    bool suspend();

Q_SIGNALS:
    void sleepComing();
    void resumed();
    void suspendRefused(const QString &reason);
    void unavailable(const QString &reason);

private Q_SLOTS:
    void onPrepareForSleep(bool starting);

private:
    bool m_watchesSleep = false;
    QString m_reason;
#ifndef Q_OS_WIN
    struct State
    {
        QDBusUnixFileDescriptor fd; // the lock; closing the last copy gives it back
        bool wanted = false;
        bool asked = false; // an Inhibit call is under way
        int unanswered = 0; // calls in a row that got no answer in time
    };
    // What the journal says when a lock cannot be had: no logind, no answer, or a refusal and
    // why. unanswered: the calls that went unanswered.
    static QString failureText(const QDBusError &error, int unanswered);
    State &state(Lock lock)
    {
        return lock == Lock::Delay ? m_delay : m_block;
    }
    const State &state(Lock lock) const
    {
        return lock == Lock::Delay ? m_delay : m_block;
    }

    QDBusConnection m_bus;
    bool m_sleeping = false; // between PrepareForSleep(true) and (false)
    State m_delay;
    State m_block;
#endif
#ifdef Q_OS_WIN
    bool m_blockHeld = false;
    std::unique_ptr<QAbstractNativeEventFilter> m_filter;
#endif
};

} // namespace ravivar
