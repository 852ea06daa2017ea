#include "desktop/wakealarm.h"
#include "desktop/windowserror_win.h"

#include <QDateTime>
#include <windows.h>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

HANDLE handleOf(void *h)
{
    return static_cast<HANDLE>(h);
}

// ERROR_TIMER_RESUME_IGNORED: the timer is armed but will not resume the computer, as the
// system's own status says it (wine does); Windows' documentation names ERROR_NOT_SUPPORTED.
constexpr DWORD ResumeIgnored = 722;

// Seconds since the epoch as a Windows file time (100-nanosecond units since 1601, UTC).
LARGE_INTEGER fileTimeOf(qint64 epochSecs)
{
    constexpr qint64 EpochDiffSecs = 11644473600LL;
    LARGE_INTEGER t;
    t.QuadPart = (epochSecs + EpochDiffSecs) * 10000000LL;
    return t;
}

} // namespace

// A manual-reset timer that nobody waits on: its one purpose is to resume the computer. It is
// the program's own, so it goes with the program.
WakeAlarm::WakeAlarm(const QString &helperPath, QObject *parent)
    : QObject(parent)
    , m_helperPath(helperPath)
{
    m_timer = CreateWaitableTimerW(nullptr, TRUE, nullptr);
    if (m_timer)
        m_way = Way::Direct;
    else
        fail(u"復帰用のタイマーを作れません（"_s + windowsErrorText(GetLastError()) + u"）"_s);
}

WakeAlarm::~WakeAlarm()
{
    if (m_timer) {
        CancelWaitableTimer(handleOf(m_timer));
        CloseHandle(handleOf(m_timer));
    }
}

// Windows needs no helper: the program arms its timer itself.
QString WakeAlarm::defaultHelperPath()
{
    return QString();
}

void WakeAlarm::fail(const QString &reason)
{
    m_way = Way::None;
    m_armedAt.reset();
    m_reason = reason;
    m_remedy
        = u"コントロール パネルの電源オプションで、お使いのプランの詳細設定「スリープ解除"_s
          u"タイマーの許可」を「有効」にしてください（BIOS/UEFI の設定が要る機種もあります）"_s;
}

bool WakeAlarm::arm(qint64 epochSecs)
{
    if (epochSecs <= 0 || m_way != Way::Direct)
        return false;
    const LARGE_INTEGER due = fileTimeOf(epochSecs); // absolute: follows a clock set meanwhile
    SetLastError(ERROR_SUCCESS);
    if (!SetWaitableTimer(handleOf(m_timer), &due, 0, nullptr, nullptr, TRUE)) {
        m_reason = windowsErrorText(GetLastError());
        return false;
    }
    // Armed, but Windows says it will not resume the computer for it.
    const DWORD told = GetLastError();
    if (told == ERROR_NOT_SUPPORTED || told == ResumeIgnored) {
        CancelWaitableTimer(handleOf(m_timer));
        fail(u"このコンピューターはタイマーでスリープから復帰できません"_s);
        return false;
    }
    m_armedAt = epochSecs;
    return true;
}

void WakeAlarm::disarm()
{
    if (!m_armedAt)
        return;
    m_armedAt.reset();
    if (m_timer)
        CancelWaitableTimer(handleOf(m_timer));
}

// Read back from the timer itself: the time it has left (the system's timer query), from now.
std::optional<qint64> WakeAlarm::kernelMoment() const
{
    struct TimerBasicInformation
    {
        LARGE_INTEGER remainingTime;
        BOOLEAN signalled;
    };
    using QueryTimer = LONG(WINAPI *)(HANDLE, int, void *, ULONG, ULONG *);
    static const auto query = reinterpret_cast<QueryTimer>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryTimer")));
    TimerBasicInformation info {};
    if (!m_timer || !m_armedAt || !query
        || query(handleOf(m_timer), 0, &info, ULONG(sizeof info), nullptr) != 0 || info.signalled)
        return std::nullopt;
    const qint64 ms
        = QDateTime::currentMSecsSinceEpoch() + qint64(info.remainingTime.QuadPart) / 10000;
    return (ms + 500) / 1000;
}

} // namespace ravivar
