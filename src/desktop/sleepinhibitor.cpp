#include "desktop/sleepinhibitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <utility>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

const QString Service = u"org.freedesktop.login1"_s;
const QString Path = u"/org/freedesktop/login1"_s;
const QString Manager = u"org.freedesktop.login1.Manager"_s;
const QString OperationInProgress = u"org.freedesktop.login1.OperationInProgress"_s;
// logind asks polkit before it hands a user a lock, which takes seconds on a busy machine. A call
// that gets no answer in time is asked again rather than waited for longer: a call left open on
// a bus whose logind never comes holds up nothing, and a slow logind still answers one of them.
constexpr int CallTimeoutMs = 5000;
constexpr int NoAnswerTries = 6;

const QString NoStop = u"実行中のスリープを止められません"_s;

bool noAnswer(const QString &error)
{
    return error == u"org.freedesktop.DBus.Error.NoReply"_s
        || error == u"org.freedesktop.DBus.Error.Timeout"_s
        || error == u"org.freedesktop.DBus.Error.TimedOut"_s;
}

// logind is there and said no: polkit's refusal, or a refusal of logind's own.
bool refusal(const QString &error)
{
    return error == u"org.freedesktop.DBus.Error.AccessDenied"_s
        || error == u"org.freedesktop.DBus.Error.InteractiveAuthorizationRequired"_s
        || error == u"org.freedesktop.DBus.Error.AuthFailed"_s
        || error.startsWith(u"org.freedesktop.login1."_s);
}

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
        m_reason = u"システムバスに接続できません（logind を使えないため、"_s + NoStop + u"）"_s;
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
            if (reply.isError() && noAnswer(reply.error().name())) {
                if (!st.wanted) {
                    st.unanswered = 0;
                    return;
                }
                if (++st.unanswered < NoAnswerTries) {
                    take(lock);
                    return;
                }
            }
            const int unanswered = std::exchange(st.unanswered, 0);
            if (reply.isError() || !reply.value().isValid()) {
                m_reason = failureText(reply.error(), unanswered);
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

QString SleepInhibitor::failureText(const QDBusError &error, int unanswered)
{
    if (!error.isValid())
        return u"logind がロックを返しませんでした（"_s + NoStop + u"）"_s;
    if (noAnswer(error.name())) {
        return u"logind が %1 秒答えませんでした（"_s.arg(unanswered * CallTimeoutMs / 1000)
            + NoStop + u"）"_s;
    }
    if (refusal(error.name())) {
        QString text = u"logind がスリープ抑止のロックを断りました（"_s + error.message()
            + u"）。"_s + NoStop;
        if (error.type() == QDBusError::AccessDenied
            || error.name() == u"org.freedesktop.DBus.Error.InteractiveAuthorizationRequired"_s)
            text
                += u"。polkit がこのユーザーに許していません（ログインしていないサービスには規則が要ります）"_s;
        return text;
    }
    return error.message() + u"（logind を使えないため、"_s + NoStop + u"）"_s;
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
