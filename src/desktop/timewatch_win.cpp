#include "desktop/timewatch.h"

#include "core/clock.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <windows.h>

namespace ravivar {

namespace {

// Windows tells every top-level window of a resume (WM_POWERBROADCAST) and of the clock being
// set (WM_TIMECHANGE); the program's window passes them through here.
class TimeMessages : public QAbstractNativeEventFilter
{
public:
    explicit TimeMessages(Clock &clock)
        : m_clock(clock)
    {
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "windows_generic_MSG")
            return false;
        const MSG *msg = static_cast<const MSG *>(message);
        if (msg->message == WM_TIMECHANGE
            || (msg->message == WM_POWERBROADCAST
                && (msg->wParam == PBT_APMRESUMEAUTOMATIC || msg->wParam == PBT_APMRESUMESUSPEND)))
            m_clock.announceJump();
        return false; // others may want them too
    }

private:
    Clock &m_clock;
};

} // namespace

TimeWatch::TimeWatch(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
    if (QCoreApplication *app = QCoreApplication::instance()) {
        m_filter = std::make_unique<TimeMessages>(clock);
        app->installNativeEventFilter(m_filter.get());
    }
}

TimeWatch::TimeWatch(Clock &clock, const QDBusConnection &, QObject *parent)
    : TimeWatch(clock, parent)
{
}

TimeWatch::~TimeWatch()
{
    if (m_filter && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(m_filter.get());
}

void TimeWatch::onPrepareForSleep(bool starting)
{
    if (!starting)
        m_clock.announceJump();
}

} // namespace ravivar
