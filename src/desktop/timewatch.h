#pragma once

#include <QDBusConnection>
#include <QObject>

class Clock;
class QSocketNotifier;

// Watches for the moments the program's sense of "now" jumps and tells the clock: the machine
// resuming from suspend (logind's PrepareForSleep(false) on the system bus) and the wall clock
// being set (a timer descriptor that the kernel cancels on every clock change).
class TimeWatch : public QObject
{
    Q_OBJECT

public:
    // systemBus: where logind speaks; tests give a private bus.
    TimeWatch(Clock &clock, const QDBusConnection &systemBus, QObject *parent = nullptr);
    ~TimeWatch() override;

    bool watchesSleep() const { return m_watchesSleep; }
    bool watchesClockSet() const { return m_timerFd >= 0; }

private Q_SLOTS:
    void onPrepareForSleep(bool starting);

private:
    bool armTimer();
    void onClockSet();

    Clock &m_clock;
    QDBusConnection m_bus;
    bool m_watchesSleep = false;
    int m_timerFd = -1;
    QSocketNotifier *m_notifier = nullptr;
};
