/*
 * now() reads the frozen moment if set, else the real time plus an offset that setNow and run()
 * take at the call.
 */
#include "core/clock.h"

namespace ravivar {

QDateTime Clock::now() const
{
    return m_frozen ? *m_frozen : QDateTime::currentDateTime().addMSecs(m_offsetMs);
}

QDate Clock::today() const
{
    return now().date();
}

void Clock::setNow(const QDateTime &moment)
{
    m_frozen.reset();
    m_offsetMs = QDateTime::currentDateTime().msecsTo(moment);
}

void Clock::freeze(const QDateTime &moment)
{
    m_frozen = moment;
}

void Clock::run()
{
    if (m_frozen)
        setNow(*m_frozen);
}

std::optional<qint64> Clock::realMsecsAt(const QDateTime &moment) const
{
    if (m_frozen)
        return std::nullopt;
    // Subtracting the offset undoes now()'s shift: an offset of 3600000 maps a moment at 13:00 to
    // the real 12:00.
    return moment.toMSecsSinceEpoch() - m_offsetMs;
}

} // namespace ravivar
