#pragma once

#include <QObject>
#include <QTimer>

class QWidget;

namespace ravivar {

class Context;
class Scheduler;

// While the window is on the screen, "Now" and the time left change every second, on the
// second; minimised or hidden, nothing ticks. Neither the scheduler's timer nor a run's
// countdown is touched.
class CountdownTicker : public QObject
{
    Q_OBJECT

public:
    CountdownTicker(Context &ctx, Scheduler &scheduler, QWidget &window, QObject *parent = nullptr);

    bool ticking() const { return m_timer.isActive(); }
    int msToNextTick() const { return m_timer.remainingTime(); }

Q_SIGNALS:
    // A second has passed with the window on the screen.
    void ticked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();
    void tick();
    void armToNextSecond();

    Context &m_ctx;
    Scheduler &m_scheduler;
    QWidget &m_window;
    QTimer m_timer;
};

} // namespace ravivar
