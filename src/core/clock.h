#pragma once

#include <QDateTime>
#include <QObject>
#include <optional>

namespace ravivar {

// Every "now" and "today" of the program comes from here. Tests shift it to any moment; the
// offset keeps running with the real clock, so real timers still fire at the shifted moments.
// A frozen clock reads one moment until it runs again, so what a test computes from now() does
// not depend on how long the machine took between two lines.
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
    // Makes now() read `moment` until run() or setNow().
    void freeze(const QDateTime &moment);
    // A frozen clock runs on from the moment it was frozen at.
    void run();

    // The real wall-clock moment (milliseconds since the epoch) at which now() reads `moment`;
    // nullopt while the clock is frozen, since a frozen clock never gets there by itself.
    std::optional<qint64> realMsecsAt(const QDateTime &moment) const;

    // Says that now() has jumped: the watch of the system's signals calls it, and so can tests.
    void announceJump() { Q_EMIT jumped(); }

Q_SIGNALS:
    void jumped();

private:
    qint64 m_offsetMs = 0;
    std::optional<QDateTime> m_frozen;
};

} // namespace ravivar
