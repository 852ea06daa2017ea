#include "desktop/endsignals.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <windows.h>

namespace ravivar {

namespace {

// The end of the Windows session, told to the program's windows: asks for the end as SIGTERM
// does on Linux, at once (a direct connection), before Windows ends the process.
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
        const bool ending
            = msg->message == WM_QUERYENDSESSION || (msg->message == WM_ENDSESSION && msg->wParam);
        if (!ending)
            return false;
        *result = TRUE;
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
