#include "desktop/duetimer.h"

// Windows has no timer descriptor on the wall clock: the due timer is never available, and the
// scheduler's own timer waits alone.
DueTimer::DueTimer(QObject *parent)
    : QObject(parent)
{
}

DueTimer::~DueTimer() = default;

bool DueTimer::arm(qint64)
{
    return false;
}

void DueTimer::disarm()
{
    m_armedAt.reset();
}

void DueTimer::onReadable()
{
}
