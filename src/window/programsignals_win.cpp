#include "window/programend.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <windows.h>

namespace {

// The end of the Windows session, told to the program's windows: ends the program as SIGTERM
// does on Linux, before Windows ends the process.
class SessionEndFilter : public QObject, public QAbstractNativeEventFilter
{
public:
    SessionEndFilter(ProgramEnd &end)
        : QObject(&end)
        , m_end(end)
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
        m_end.end();
        return true;
    }

private:
    ProgramEnd &m_end;
};

} // namespace

ProgramEnd::~ProgramEnd() = default;

bool ProgramEnd::watchSignals()
{
    if (m_watching)
        return true;
    if (!QCoreApplication::instance())
        return false;
    m_watching = true;
    new SessionEndFilter(*this);
    return true;
}
