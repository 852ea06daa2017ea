#include "desktop/endsignals.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QList>
#include <windows.h>

namespace ravivar {

namespace {

// The windows whose answer put the session's end off, with the reason Windows shows.
QList<HWND> blockingWindows;

const wchar_t BlockReason[] = L"予約を実行中です。送信が終わるまでお待ちください。";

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
        // While a run is under way the answer is no, with the reason, until the run ends.
        if (msg->message == WM_QUERYENDSESSION) {
            if (m_watcher.runUnderWay() && msg->hwnd) {
                if (!blockingWindows.contains(msg->hwnd)
                    && ShutdownBlockReasonCreate(msg->hwnd, BlockReason))
                    blockingWindows.append(msg->hwnd);
                *result = FALSE;
            } else {
                *result = TRUE;
            }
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

void EndSignals::runEnded()
{
    for (HWND window : std::as_const(blockingWindows))
        ShutdownBlockReasonDestroy(window);
    blockingWindows.clear();
}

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
