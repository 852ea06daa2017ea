#pragma once

#include <QObject>
#ifdef Q_OS_WIN
#include <memory>
class QAbstractNativeEventFilter;
class QDBusConnection;
#else
#include <QDBusConnection>
#endif

class QSocketNotifier;

namespace ravivar {

class Clock;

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

#ifdef Q_OS_WIN
    // Windows: the power and time-change messages to the program's windows; the bus is not used.
    explicit TimeWatch(Clock &clock, QObject *parent = nullptr);
    bool watchesSleep() const
    {
        return m_filter != nullptr;
    }
    bool watchesClockSet() const
    {
        return m_filter != nullptr;
    }
#else
    bool watchesSleep() const
    {
        return m_watchesSleep;
    }
    bool watchesClockSet() const
    {
        return m_timerFd >= 0;
    }
    // How many times the wall clock was seen set: the machine's own time service may step the
    // clock at any moment, and whoever counts jumps can tell those apart.
    int clockSetsSeen() const
    {
        return m_clockSets;
    }
#endif

private Q_SLOTS:
    void onPrepareForSleep(bool starting);

private:
    bool armTimer();
    void onClockSet();

    Clock &m_clock;
#ifdef Q_OS_WIN
    std::unique_ptr<QAbstractNativeEventFilter> m_filter;
#else
    QDBusConnection m_bus;
#endif
    bool m_watchesSleep = false;
    int m_timerFd = -1;
    int m_clockSets = 0;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace ravivar
