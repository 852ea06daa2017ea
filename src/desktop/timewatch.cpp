#include "desktop/timewatch.h"

#include "core/clock.h"

#include <QSocketNotifier>
#include <cerrno>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

namespace ravivar {

using namespace Qt::StringLiterals;

TimeWatch::TimeWatch(Clock &clock, const QDBusConnection &systemBus, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_bus(systemBus)
{
    if (m_bus.isConnected()) {
        m_watchesSleep = m_bus.connect(u"org.freedesktop.login1"_s, u"/org/freedesktop/login1"_s,
            u"org.freedesktop.login1.Manager"_s, u"PrepareForSleep"_s, this,
            SLOT(onPrepareForSleep(bool)));
    }
    m_timerFd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_timerFd >= 0 && !armTimer()) {
        ::close(m_timerFd);
        m_timerFd = -1;
    }
    if (m_timerFd >= 0) {
        m_notifier = new QSocketNotifier(m_timerFd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &TimeWatch::onClockSet);
    }
}

TimeWatch::~TimeWatch()
{
    delete m_notifier;
    if (m_timerFd >= 0)
        ::close(m_timerFd);
}

// A timer on the wall clock, far in the future, that the kernel cancels (and so wakes the
// descriptor) whenever the clock is set.
bool TimeWatch::armTimer()
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    itimerspec spec {};
    spec.it_value.tv_sec = now.tv_sec + 10L * 366 * 24 * 3600;
    return ::timerfd_settime(m_timerFd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr)
        == 0;
}

void TimeWatch::onClockSet()
{
    quint64 expirations = 0;
    // ECANCELED says the clock was set; the far timer itself firing is as good a reason to look
    // again.
    [[maybe_unused]] const ssize_t n = ::read(m_timerFd, &expirations, sizeof expirations);
    armTimer();
    ++m_clockSets;
    m_clock.announceJump();
}

void TimeWatch::onPrepareForSleep(bool starting)
{
    if (!starting)
        m_clock.announceJump();
}

} // namespace ravivar
