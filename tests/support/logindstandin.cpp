/*
 * Plays logind's Manager for the sleep locks on a test bus. registerOn lets FakeLogind take the
 * login1 name and exports these slots at its path. Each granted Inhibit keeps the read end of a
 * new pipe in locks and hands out the write end, so released sees the lock given back once every
 * copy of that end is closed.
 */
#include "support/logindstandin.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QTimer>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

LogindStandIn::~LogindStandIn()
{
    for (const Lock &lock : std::as_const(locks))
        ::close(lock.fd);
}

bool LogindStandIn::registerOn(const QDBusConnection &bus)
{
    m_bus = bus;
    return m_signals.registerOn(bus)
        && m_bus.registerObject(
            u"/org/freedesktop/login1"_s, this, QDBusConnection::ExportAllSlots);
}

QDBusUnixFileDescriptor LogindStandIn::Inhibit(
    const QString &what, const QString &who, const QString &why, const QString &mode)
{
    int ends[2] = { -1, -1 };
    // While suspending, the call is refused and counted before refuse is looked at.
    if (suspending) {
        ++refusedWhileSuspending;
        sendErrorReply(u"org.freedesktop.login1.OperationInProgress"_s,
            u"The operation inhibition has been requested for is already running"_s);
        return {};
    }
    if (refuse || ::pipe2(ends, O_CLOEXEC) != 0) {
        sendErrorReply(QDBusError::AccessDenied, u"refused"_s);
        return {};
    }
    locks.append({ what, who, why, mode, ends[0] });
    // The descriptor keeps a copy of its own: the caller's end is the only one left.
    QDBusUnixFileDescriptor handed(ends[1]);
    ::close(ends[1]);
    // A slow answer becomes a delayed reply sent from a timer; the value returned below is then
    // not sent.
    if (slowAnswers > 0) {
        --slowAnswers;
        setDelayedReply(true);
        const QDBusMessage reply = message().createReply(QVariant::fromValue(handed));
        QTimer::singleShot(answerDelayMs, this, [this, reply] { m_bus.send(reply); });
    }
    return handed;
}

bool LogindStandIn::released(int i) const
{
    pollfd p { locks.at(i).fd, POLLIN, 0 };
    // Zero timeout: a closed write end shows as hang-up at once, without waiting.
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLIN));
}

int LogindStandIn::held(const QString &mode) const
{
    int n = 0;
    for (int i = 0; i < locks.size(); ++i)
        n += locks.at(i).mode == mode && !released(i);
    return n;
}

void LogindStandIn::Suspend(bool interactive)
{
    Q_UNUSED(interactive)
    ++suspends;
}
