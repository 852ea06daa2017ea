#include "desktop/sleepinhibitor.h"

#include <QDBusMessage>
#include <QDBusReply>

using namespace Qt::StringLiterals;

namespace {

const QString Service = u"org.freedesktop.login1"_s;
const QString Path = u"/org/freedesktop/login1"_s;
const QString Manager = u"org.freedesktop.login1.Manager"_s;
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

QDBusUnixFileDescriptor &SleepInhibitor::slot(Lock lock)
{
    return lock == Lock::Delay ? m_delay : m_block;
}

const QDBusUnixFileDescriptor &SleepInhibitor::slot(Lock lock) const
{
    return lock == Lock::Delay ? m_delay : m_block;
}

bool SleepInhibitor::take(Lock lock)
{
    if (holds(lock))
        return true;
    if (!m_bus.isConnected()) {
        m_reason = u"システムバスに接続できません"_s;
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Manager, u"Inhibit"_s);
    if (lock == Lock::Delay) {
        call << u"sleep"_s << u"RAVivar"_s << u"予約の実行を終えてからスリープします"_s
             << u"delay"_s;
    } else {
        call << u"sleep:idle"_s << u"RAVivar"_s << u"まもなく予約の時刻です"_s << u"block"_s;
    }
    const QDBusReply<QDBusUnixFileDescriptor> reply = m_bus.call(call, QDBus::Block, CallTimeoutMs);
    if (!reply.isValid() || !reply.value().isValid()) {
        m_reason
            = reply.isValid() ? u"logind がロックを返しませんでした"_s : reply.error().message();
        return false;
    }
    slot(lock) = reply.value();
    return true;
}

bool SleepInhibitor::suspend()
{
    if (!m_bus.isConnected()) {
        m_reason = u"システムバスに接続できません"_s;
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Manager, u"Suspend"_s);
    call << false; // not interactive: no password dialog
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, CallTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        m_reason = reply.errorMessage();
        return false;
    }
    return true;
}

void SleepInhibitor::release(Lock lock)
{
    // The descriptor's last copy closes it, and logind lets the lock go.
    slot(lock) = QDBusUnixFileDescriptor();
}

bool SleepInhibitor::holds(Lock lock) const
{
    return slot(lock).isValid();
}

void SleepInhibitor::onPrepareForSleep(bool starting)
{
    if (starting)
        Q_EMIT sleepComing();
    else
        Q_EMIT resumed();
}
