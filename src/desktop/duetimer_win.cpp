#include "desktop/duetimer.h"

#include <QDateTime>
#include <QWinEventNotifier>
#include <algorithm>
#include <windows.h>

namespace ravivar {

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

HANDLE handleOf(void *h)
{
    return static_cast<HANDLE>(h);
}

} // namespace

DueTimer::DueTimer(QObject *parent)
    : QObject(parent)
{
    // A high-resolution timer fires within a millisecond or so; Windows before 10 1803 refuses
    // the flag, and the plain timer keeps to the system's tick (about 16 ms).
    HANDLE h = CreateWaitableTimerExW(
        nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (!h)
        h = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    if (!h)
        return;
    m_timer = h;
    m_notifier = new QWinEventNotifier(h, this);
    m_notifier->setEnabled(false);
    connect(m_notifier, &QWinEventNotifier::activated, this, &DueTimer::onReadable);
}

bool DueTimer::isAvailable() const
{
    return m_timer != nullptr;
}

DueTimer::~DueTimer()
{
    delete m_notifier;
    if (m_timer) {
        CancelWaitableTimer(handleOf(m_timer));
        CloseHandle(handleOf(m_timer));
    }
}

// Armed for the time left from now on the wall clock (a high-resolution timer counts relative
// time), so a clock set meanwhile is for the time messages to tell; the scheduler arms it anew
// then.
bool DueTimer::arm(qint64 epochMs)
{
    if (!m_timer)
        return false;
    // A firing of the moment before is no longer told.
    m_notifier->setEnabled(false);
    const qint64 leftMs = epochMs - QDateTime::currentMSecsSinceEpoch();
    // In 100-nanosecond units, negative for a relative time; a moment past fires at once.
    LARGE_INTEGER due;
    due.QuadPart = -std::max<qint64>(leftMs, 0) * 10000 - 1;
    if (!SetWaitableTimer(handleOf(m_timer), &due, 0, nullptr, nullptr, FALSE)) {
        m_armedAt.reset();
        return false;
    }
    m_armedAt = epochMs;
    m_notifier->setEnabled(true);
    return true;
}

void DueTimer::disarm()
{
    m_armedAt.reset();
    if (!m_timer)
        return;
    m_notifier->setEnabled(false);
    CancelWaitableTimer(handleOf(m_timer));
}

void DueTimer::onReadable()
{
    // A synchronisation timer: the wait that saw it signalled has reset it.
    m_notifier->setEnabled(false);
    if (!m_armedAt)
        return;
    m_armedAt.reset();
    Q_EMIT fired();
}

} // namespace ravivar
