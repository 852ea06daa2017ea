#include "desktop/sleepinhibitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

const QString Service = u"org.freedesktop.login1"_s;
const QString Path = u"/org/freedesktop/login1"_s;
const QString Manager = u"org.freedesktop.login1.Manager"_s;
const QString OperationInProgress = u"org.freedesktop.login1.OperationInProgress"_s;
constexpr int CallTimeoutMs = 5000;

} // namespace

SleepInhibitor::SleepInhibitor(const QDBusConnection &systemBus, QObject *parent)
    : QObject(parent)
    , m_bus(systemBus)
{
    if (m_bus.isConnected()) {
        m_watchesSleep = m_bus.connect(
            Service, Path, Manager, u"PrepareForSleep"_s, this, SLOT(onPrepareForSleep(bool)));
    }
}

SleepInhibitor::SleepInhibitor(QObject *parent)
    : SleepInhibitor(QDBusConnection::systemBus(), parent)
{
}

SleepInhibitor::~SleepInhibitor() = default;

void SleepInhibitor::take(Lock lock)
{
    State &st = state(lock);
    st.wanted = true;
    if (st.fd.isValid() || st.asked)
        return;
    if (!m_bus.isConnected()) {
        m_reason = u"システムバスに接続できません"_s;
        Q_EMIT unavailable(m_reason);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Manager, u"Inhibit"_s);
    if (lock == Lock::Delay) {
        call << u"sleep"_s << u"RAVivar"_s << u"予約の実行を終えてからスリープします"_s
             << u"delay"_s;
    } else {
        call << u"sleep:idle"_s << u"RAVivar"_s << u"まもなく予約の時刻です"_s << u"block"_s;
    }
    // Not waited for: a due entry never waits on the bus.
    st.asked = true;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, CallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this, lock](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            State &st = state(lock);
            st.asked = false;
            const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
            // logind hands out no lock while its own suspend is under way: asked again on the
            // resume, not a sign that there is no logind.
            if (reply.isError() && reply.error().name() == OperationInProgress) {
                if (!m_sleeping && st.wanted)
                    take(lock);
                return;
            }
            if (reply.isError() || !reply.value().isValid()) {
                m_reason = reply.isError() ? reply.error().message()
                                           : u"logind がロックを返しませんでした"_s;
                Q_EMIT unavailable(m_reason);
                return;
            }
            if (st.wanted)
                st.fd = reply.value(); // else it goes with the reply
        });
}

void SleepInhibitor::release(Lock lock)
{
    State &st = state(lock);
    st.wanted = false;
    st.fd = QDBusUnixFileDescriptor();
}

bool SleepInhibitor::holds(Lock lock) const
{
    return state(lock).fd.isValid();
}

bool SleepInhibitor::suspend()
{
    if (!m_bus.isConnected()) {
        m_reason = u"システムバスに接続できません"_s;
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Manager, u"Suspend"_s);
    call << false; // not interactive: no password dialog
    // Not waited for: the answer may come only after the resume.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        if (w->isError()) {
            m_reason = w->error().message();
            Q_EMIT suspendRefused(m_reason);
        }
    });
    return true;
}

void SleepInhibitor::onPrepareForSleep(bool starting)
{
    m_sleeping = starting;
    if (starting) {
        Q_EMIT sleepComing();
        return;
    }
    // The locks refused while the suspend was under way.
    for (const Lock lock : { Lock::Delay, Lock::Block }) {
        if (state(lock).wanted)
            take(lock);
    }
    Q_EMIT resumed();
}

} // namespace ravivar
