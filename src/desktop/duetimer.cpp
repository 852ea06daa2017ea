#include "desktop/duetimer.h"

#include <QSocketNotifier>
#include <cerrno>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

namespace ravivar {

namespace {

// The descriptor is armed this much before the moment, and the last stretch is waited out
// awake: a sleeping thread wakes up to a millisecond after its timer fires (the processor's idle
// states, a busy machine), and the first byte of a run is to leave at its second. A few
// milliseconds of waiting awake once per entry cost nothing worth measuring.
constexpr qint64 WakeEarlyUs = 3000;

qint64 nowUs(clockid_t clock)
{
    timespec t {};
    ::clock_gettime(clock, &t);
    return qint64(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// Waits awake until the wall clock reaches the moment; never longer than the early wake-up
// (a clock set back meanwhile does not hold the program).
void waitOutTheLastStretch(qint64 momentUs)
{
    const qint64 giveUpAt = nowUs(CLOCK_MONOTONIC) + WakeEarlyUs + 1000;
    while (nowUs(CLOCK_REALTIME) < momentUs && nowUs(CLOCK_MONOTONIC) < giveUpAt) {
    }
}

} // namespace

DueTimer::DueTimer(QObject *parent)
    : QObject(parent)
    , m_fd(::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC))
{
    if (m_fd < 0)
        return;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &DueTimer::onReadable);
}

DueTimer::~DueTimer()
{
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

bool DueTimer::isAvailable() const
{
    return m_fd >= 0;
}

bool DueTimer::arm(qint64 epochMs)
{
    if (m_fd < 0)
        return false;
    const qint64 wakeUs = epochMs * 1000 - WakeEarlyUs;
    itimerspec spec {};
    spec.it_value.tv_sec = time_t(wakeUs / 1000000);
    spec.it_value.tv_nsec = long(wakeUs % 1000000) * 1000L;
    if (wakeUs <= 0) { // zero would disarm: a moment long past fires at once
        spec.it_value.tv_sec = 0;
        spec.it_value.tv_nsec = 1;
    }
    if (::timerfd_settime(m_fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) != 0) {
        m_armedAt.reset();
        return false;
    }
    m_armedAt = epochMs;
    return true;
}

void DueTimer::disarm()
{
    m_armedAt.reset();
    if (m_fd < 0)
        return;
    const itimerspec none {};
    ::timerfd_settime(m_fd, TFD_TIMER_ABSTIME, &none, nullptr);
}

void DueTimer::onReadable()
{
    quint64 expirations = 0;
    const ssize_t n = ::read(m_fd, &expirations, sizeof expirations);
    if (n < 0 && errno == ECANCELED) {
        // The moment itself still stands on the new clock: arm it again before saying so.
        if (m_armedAt)
            arm(*m_armedAt);
        Q_EMIT clockSet();
        return;
    }
    if (n <= 0 || !m_armedAt)
        return;
    waitOutTheLastStretch(*m_armedAt * 1000);
    m_armedAt.reset();
    Q_EMIT fired();
}

} // namespace ravivar
