#include "desktop/wakealarm.h"

using namespace Qt::StringLiterals;

// Windows has no alarm timer of this kind here: no way is ever available.
WakeAlarm::WakeAlarm(const QString &helperPath, QObject *parent)
    : QObject(parent)
    , m_helperPath(helperPath)
    , m_reason(u"Windows ではスリープからの復帰を使えません"_s)
{
}

WakeAlarm::~WakeAlarm() = default;

QString WakeAlarm::defaultHelperPath()
{
    return QString();
}

bool WakeAlarm::arm(qint64)
{
    return false;
}

void WakeAlarm::disarm()
{
    m_armedAt.reset();
}

std::optional<qint64> WakeAlarm::kernelMoment() const
{
    return std::nullopt;
}
