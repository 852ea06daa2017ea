#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

// logind's inhibitor locks on the system bus: a "delay" lock on sleep, so a sleep that comes
// while an entry runs waits for the run to end (the lock is given back then), and a "block" lock
// on idle sleep around a due entry. A lock is the descriptor logind hands out; closing it gives
// the lock back. Without logind nothing is held.
class SleepInhibitor : public QObject
{
    Q_OBJECT

public:
    enum class Lock { Delay, Block };

    // systemBus: where logind speaks; tests give a private bus.
    explicit SleepInhibitor(const QDBusConnection &systemBus, QObject *parent = nullptr);

    // Takes the lock unless it is held; false (reason() says why) when logind refuses or is not
    // there.
    bool take(Lock lock);
    void release(Lock lock);
    bool holds(Lock lock) const;
    // Why the last take failed.
    QString reason() const { return m_reason; }
    bool watchesSleep() const { return m_watchesSleep; }
    // Asks logind to suspend the computer now; false (reason() says why) when it refuses.
    bool suspend();

Q_SIGNALS:
    void sleepComing();
    void resumed();

private Q_SLOTS:
    void onPrepareForSleep(bool starting);

private:
    QDBusUnixFileDescriptor &slot(Lock lock);
    const QDBusUnixFileDescriptor &slot(Lock lock) const;

    QDBusConnection m_bus;
    bool m_watchesSleep = false;
    QDBusUnixFileDescriptor m_delay;
    QDBusUnixFileDescriptor m_block;
    QString m_reason;
};
