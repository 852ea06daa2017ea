#include "desktop/endsignals.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <windows.h>

namespace ravivar {

namespace {

// The end of the Windows session, told to the program's windows: asks for the end as SIGTERM
// does on Linux, at once (a direct connection), before Windows ends the process. Only once the
// session really ends (WM_ENDSESSION, TRUE): when Windows merely asks (WM_QUERYENDSESSION) the
// answer is yes and the timer runs on, since another program may still cancel the shutdown.
class SessionEndFilter : public QObject, public QAbstractNativeEventFilter
{
public:
    SessionEndFilter(EndSignals &watcher)
        : QObject(&watcher)
        , m_watcher(watcher)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~SessionEndFilter() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *result) override
    {
        if (type != "windows_generic_MSG")
            return false;
        const MSG *msg = static_cast<const MSG *>(message);
        // Both are answered here: Qt's own answer to the question ends the program at once.
        if (msg->message == WM_QUERYENDSESSION) {
            *result = TRUE;
            return true;
        }
        if (msg->message != WM_ENDSESSION)
            return false;
        *result = 0;
        if (msg->wParam)
            Q_EMIT m_watcher.endAsked();
        return true;
    }

private:
    EndSignals &m_watcher;
};

} // namespace

EndSignals::EndSignals(QObject *parent)
    : QObject(parent)
{
}

EndSignals::~EndSignals() = default;

bool EndSignals::watch()
{
    if (m_watching)
        return true;
    if (!QCoreApplication::instance())
        return false;
    m_watching = true;
    new SessionEndFilter(*this);
    return true;
}

} // namespace ravivar
