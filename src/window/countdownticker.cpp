#include "window/countdownticker.h"

#include "core/context.h"
#include "core/runguard.h"
#include "schedule/pending.h"
#include "schedule/scheduler.h"

#include <QEvent>
#include <QWidget>

namespace ravivar {

namespace {
// A hair past the second, so the label never shows the second before.
constexpr int PastTheSecondMs = 2;
}

CountdownTicker::CountdownTicker(
    Context &ctx, Scheduler &scheduler, QWidget &window, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_scheduler(scheduler)
    , m_window(window)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &CountdownTicker::tick);
    connect(&ctx.clock(), &Clock::jumped, this, &CountdownTicker::follow);
    window.installEventFilter(this);
    follow();
}

bool CountdownTicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_window) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
            QMetaObject::invokeMethod(this, &CountdownTicker::follow, Qt::QueuedConnection);
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Ticks exactly while the window can be seen.
void CountdownTicker::follow()
{
    if (m_window.isVisible() && !m_window.isMinimized()) {
        tick();
    } else {
        m_timer.stop();
    }
}

void CountdownTicker::tick()
{
    // Before the first arming there is nothing to count to; a run shows its own countdown.
    if (m_scheduler.state() != SchedulerState::Unarmed && !RunGuard::underWay(m_ctx))
        showCountdown(m_ctx, m_scheduler);
    armToNextSecond();
    Q_EMIT ticked();
}

void CountdownTicker::armToNextSecond()
{
    const int ms = m_ctx.clock().now().time().msec();
    m_timer.start(1000 - ms + PastTheSecondMs);
}

} // namespace ravivar
