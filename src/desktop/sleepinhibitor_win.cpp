#include "desktop/sleepinhibitor.h"

using namespace Qt::StringLiterals;

// Windows has no logind: no lock is ever held, and every take says so.
SleepInhibitor::SleepInhibitor(const QDBusConnection &, QObject *parent)
    : QObject(parent)
    , m_reason(u"Windows ではスリープの抑止を使えません"_s)
{
}

void SleepInhibitor::take(Lock)
{
    Q_EMIT unavailable(m_reason);
}

void SleepInhibitor::release(Lock)
{
}

bool SleepInhibitor::holds(Lock) const
{
    return false;
}

bool SleepInhibitor::suspend()
{
    return false;
}

void SleepInhibitor::onPrepareForSleep(bool)
{
}
