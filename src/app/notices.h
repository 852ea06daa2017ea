#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

class QDBusConnection;

namespace ravivar {

class Context;
class Link;
class Scheduler;

// The journal on disk, the desktop's notifications and the watch of suspend and clock changes.
// All stay off until enableNotices: a context without them writes no journal and tells the
// desktop nothing.

// Turns on the journal beside the settings file and notifications on the session bus; the
// link's answers are journalled and told.
void enableNotices(Context &ctx, const Link &link);
// Watches the given system bus for the machine resuming, and the wall clock for being set; both
// tell ctx.clock, whose jump re-arms the scheduler.
void watchTimeJumps(Context &ctx, const QDBusConnection &systemBus);

// The load sequence, before the upcoming list is built: the start line, and the entries that
// came due since the journal's last line (at most MissedLookBackDays back), journalled as missed.
void journalStart(Context &ctx);
// As soon as the scheduler is armed, before any box of the start: the notification of the
// missed entries, once.
void notifyStartNotices(Context &ctx);
// The end of the load sequence: tells the missed entries (and a journal that cannot be written)
// once, in a box (and the notification, unless it has gone already).
void tellStartNotices(Context &ctx);
// endProc: the end line.
void journalEnd(Context &ctx);

constexpr int MissedLookBackDays = 31;
// A run this much later than its second is said to be late.
constexpr qint64 LateRunMs = 60 * 1000;

struct DueEntry
{
    QDateTime due;
    QString text; // the entry text, as the upcoming list would show it
};
// The reservation file's occurrences due after `after` and before `before` (whole seconds), in
// order; LISTRELOAD and lines without commands are not entries that run.
QList<DueEntry> entriesDue(Context &ctx, const QDateTime &after, const QDateTime &before);

// One journal line of the given fields (free texts escaped by the caller); nothing while the
// notices are off.
void journalEvent(Context &ctx, const QStringList &fields);
// As journalEvent, for what the system tells from the program's start on (the sleep locks refused
// at once): before the start line it is held and written right after it, so that a session's
// first line is always its start.
void journalSystemEvent(Context &ctx, const QStringList &fields);
// A desktop notification; nothing while the notices are off.
void notify(Context &ctx, const QString &summary, const QString &body);

// Entries passed over by the late limit: each journalled as 未実行, one notice for them all.
void tellPassedOver(Context &ctx, const QList<DueEntry> &passed);

// The status icon's tooltip: the pending entry, the time left and the link state.
QString statusText(const Context &ctx, const Scheduler &sch, const Link &link);
// What the status icon shows: all well, the link lost, or the last run failed (until the user
// opens the window or a later run goes well); reason says why, empty when all is well.
enum class AlertState { Normal, LinkLost, RunFailed };
struct Alert
{
    AlertState state = AlertState::Normal;
    QString reason;
};
Alert currentAlert(const Context &ctx);
// The user has seen the window: a failed run is no longer shown as the state.
void acknowledgeFailure(Context &ctx);
// Why the last check failed: the port is gone, or the unit did not answer.
QString linkFailureReason(const Context &ctx, const Link *link);
// Tells at once of a failed check made ahead of a due entry (minutesAhead before it).
void tellPrecheckFailed(Context &ctx, int minutesAhead, const QString &entry);

// A check asked for from outside the window (the status icon's menu); nothing while an entry
// runs.
void checkLinkNow(Context &ctx, Link &link);

} // namespace ravivar
