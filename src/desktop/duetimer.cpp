#include "desktop/duetimer.h"

#include <QSocketNotifier>
#include <cerrno>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

namespace ravivar {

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
    // Already within that stretch before the moment (armed again by a tick that came early):
    // at the moment itself.
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const qint64 nowUs = qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
    const qint64 momentUs = epochMs * 1000;
    const qint64 wakeUs = momentUs - EarlyUs > nowUs ? momentUs - EarlyUs : momentUs;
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
    m_armedAt.reset();
    Q_EMIT fired();
}

} // namespace ravivar
