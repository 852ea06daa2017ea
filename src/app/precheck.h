#pragma once

#include "schedule/occurrence.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>

namespace ravivar {

class Context;
class Link;
class Scheduler;
struct Owners;

// A link check a few minutes ahead of each due entry ([OPTION2] PRECHECK, minutes, 0: none), so
// that a pulled adapter or a silent unit is told while the user still has time to act. The
// check reopens a lost port; it is never made while an entry runs.
class PreCheck : public QObject
{
    Q_OBJECT

public:
    PreCheck(Context &ctx, const Owners &owners, QObject *parent = nullptr);

    // An entry due sooner than this is left to its own check.
    static constexpr int ShortestLeadMs = 30 * 1000;
    // PRECHECK as the settings were last read (the load, 決定, a reload).
    static int minutes(const Context &ctx);

    // Looks at the pending entry again (it changed, or the clock jumped).
    void arm();

Q_SIGNALS:
    // A check ahead of an entry has been made.
    void checked(bool answered);

private:
    void fire();

    Context &m_ctx;
    Link &m_link;
    const Scheduler &m_scheduler;
    QTimer m_timer;
    std::optional<Occurrence> m_checked; // the entry already checked ahead of
};

} // namespace ravivar
