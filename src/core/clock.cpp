#include "core/clock.h"

QDateTime Clock::now() const
{
    return QDateTime::currentDateTime().addMSecs(m_offsetMs);
}

QDate Clock::today() const
{
    return now().date();
}

void Clock::setNow(const QDateTime &moment)
{
    m_offsetMs = QDateTime::currentDateTime().msecsTo(moment);
}

void Clock::setOffsetMs(qint64 offsetMs)
{
    m_offsetMs = offsetMs;
}

qint64 Clock::offsetMs() const
{
    return m_offsetMs;
}
