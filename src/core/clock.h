#pragma once

#include <QDateTime>

// Every "now" and "today" of the program comes from here. Tests shift it to any moment; the
// offset keeps running with the real clock, so real timers still fire at the shifted moments.
class Clock
{
public:
    QDateTime now() const;
    QDate today() const;

    // Makes now() read `moment` at this instant and run on from there.
    void setNow(const QDateTime &moment);
    void setOffsetMs(qint64 offsetMs);
    qint64 offsetMs() const;

private:
    qint64 m_offsetMs = 0;
};
