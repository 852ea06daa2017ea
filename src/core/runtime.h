#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// What the scheduler keeps beside the shared state; the scheduler alone sets it.
struct SchedulerRuntime
{
    bool started = false; // the timer and the end of a run are connected
    bool tickWaitsForRun = false; // a tick came due during a run and goes on when it ends
    // Arms a wake-up at the due moment on the wall clock itself, or drops it (nullopt); false
    // when it cannot, and the timer alone waits for the moment. Unset: the timer alone.
    std::function<bool(const std::optional<QDateTime> &due)> armAtDue;
    // Where the clock should be now unless it jumps: the moment read at the last jump (or the
    // start) and the monotonic time since.
    QDateTime wallMark;
    QElapsedTimer sinceWallMark;
    // The spans the program could not run entries in (asleep, the clock set ahead), oldest first.
    QList<std::pair<QDateTime, QDateTime>> gaps;
};
