#pragma once

#include <QDateTime>
#include <QObject>

// Every "now" and "today" of the program comes from here. Tests shift it to any moment; the
// offset keeps running with the real clock, so real timers still fire at the shifted moments.
// It also tells when "now" has jumped (the machine resumed, the wall clock was set), so whatever
// waits for a moment can look again.
class Clock : public QObject
{
    Q_OBJECT

public:
    QDateTime now() const;
    QDate today() const;

    // Makes now() read `moment` at this instant and run on from there.
    void setNow(const QDateTime &moment);
    void setOffsetMs(qint64 offsetMs);
    qint64 offsetMs() const;

    // Says that now() has jumped: the watch of the system's signals calls it, and so can tests.
    void announceJump() { Q_EMIT jumped(); }

Q_SIGNALS:
    void jumped();

private:
    qint64 m_offsetMs = 0;
};
