#include "desktop/sleepinhibitor.h"
#include "desktop/windowserror_win.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <memory>
#include <windows.h>

#include <powrprof.h> // after windows.h, whose types it uses

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

// A second resume within this time is the same resume told to another of the program's windows.
constexpr qint64 SameResumeMs = 10000;

// Windows tells every top-level window that the computer goes to sleep and that it resumed
// (WM_POWERBROADCAST); each window of the program passes them through here, so each is told
// once.
class PowerMessages : public QAbstractNativeEventFilter
{
public:
    explicit PowerMessages(SleepInhibitor &locks)
        : m_locks(locks)
    {
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "windows_generic_MSG")
            return false;
        const MSG *msg = static_cast<const MSG *>(message);
        if (msg->message != WM_POWERBROADCAST)
            return false;
        if (msg->wParam == PBT_APMSUSPEND && !m_sleeping) {
            m_sleeping = true;
            QMetaObject::invokeMethod(&m_locks, "onPrepareForSleep", Q_ARG(bool, true));
        } else if (msg->wParam == PBT_APMRESUMEAUTOMATIC
            && (m_sleeping || !m_lastResume.isValid() || m_lastResume.elapsed() > SameResumeMs)) {
            m_sleeping = false;
            m_lastResume.start();
            QMetaObject::invokeMethod(&m_locks, "onPrepareForSleep", Q_ARG(bool, false));
        }
        return false; // the time watch wants them too
    }

private:
    SleepInhibitor &m_locks;
    bool m_sleeping = false;
    QElapsedTimer m_lastResume;
};

// Suspending asks for the shutdown privilege, which a user has but is not turned on.
DWORD enableShutdownPrivilege()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
        return GetLastError();
    TOKEN_PRIVILEGES privileges {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid)
        && AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    // Also after a success: ERROR_NOT_ALL_ASSIGNED when the user may not.
    const DWORD error = GetLastError();
    CloseHandle(token);
    return error;
}

} // namespace

SleepInhibitor::SleepInhibitor(QObject *parent)
    : QObject(parent)
{
    if (QCoreApplication *app = QCoreApplication::instance()) {
        m_filter = std::make_unique<PowerMessages>(*this);
        app->installNativeEventFilter(m_filter.get());
        m_watchesSleep = true;
    }
}

SleepInhibitor::SleepInhibitor(const QDBusConnection &, QObject *parent)
    : SleepInhibitor(parent)
{
}

SleepInhibitor::~SleepInhibitor()
{
    release(Lock::Block);
    if (m_filter && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(m_filter.get());
}

// The block lock: the thread's execution state says the system is needed, so idle sleep waits
// until it is given back. Windows has no delay lock: nothing to take.
void SleepInhibitor::take(Lock lock)
{
    if (lock != Lock::Block || m_blockHeld)
        return;
    if (SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) == 0) {
        m_reason = u"スリープを止められません（"_s + windowsErrorText(GetLastError()) + u"）"_s;
        Q_EMIT unavailable(m_reason);
        return;
    }
    m_blockHeld = true;
}

void SleepInhibitor::release(Lock lock)
{
    if (lock != Lock::Block || !m_blockHeld)
        return;
    SetThreadExecutionState(ES_CONTINUOUS);
    m_blockHeld = false;
}

bool SleepInhibitor::holds(Lock lock) const
{
    return lock == Lock::Block && m_blockHeld;
}

// On a thread of its own: Windows asks the program's windows before it sleeps, and the call
// returns only after the resume.
bool SleepInhibitor::suspend()
{
    const DWORD privilege = enableShutdownPrivilege();
    if (privilege != ERROR_SUCCESS) {
        m_reason = u"スリープの権限がありません（"_s + windowsErrorText(privilege) + u"）"_s;
        return false;
    }
    auto failure = std::make_shared<DWORD>(ERROR_SUCCESS);
    QThread *thread = QThread::create([failure] {
        if (!SetSuspendState(FALSE, FALSE, FALSE))
            *failure = GetLastError();
    });
    connect(thread, &QThread::finished, this, [this, thread, failure] {
        thread->deleteLater();
        if (*failure != ERROR_SUCCESS) {
            m_reason = windowsErrorText(*failure);
            Q_EMIT suspendRefused(m_reason);
        }
    });
    thread->start();
    return true;
}

void SleepInhibitor::onPrepareForSleep(bool starting)
{
    if (starting)
        Q_EMIT sleepComing();
    else
        Q_EMIT resumed();
}

} // namespace ravivar
