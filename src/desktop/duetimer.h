#pragma once

#include <QObject>
#include <optional>

class QSocketNotifier;
class QWinEventNotifier;

namespace ravivar {

// A one-shot wake-up at a moment of the wall clock itself: a timer descriptor on the real-time
// clock, armed at the absolute moment, so it fires at the second and not a rounded millisecond
// later. It fires EarlyUs before the moment: a sleeping thread wakes up to a millisecond after
// its timer (the processor's idle states, a busy machine), so the caller gets ready in that
// time and holds what must not happen early to the moment itself (the link's held byte). The
// kernel cancels it when the clock is set, and it says so. On Windows: a
// high-resolution waitable timer (a plain one before Windows 10 1803), armed for the time left;
// the clock being set is told by the window's time messages instead.
class DueTimer : public QObject
{
    Q_OBJECT

public:
    // How long before its moment the timer fires (not on Windows: there it fires at the moment).
    static constexpr qint64 EarlyUs = 1000;

    explicit DueTimer(QObject *parent = nullptr);
    ~DueTimer() override;

    bool isAvailable() const;
    // Arms at a moment in milliseconds since the epoch, replacing any earlier one; false when
    // the descriptor cannot be armed.
    bool arm(qint64 epochMs);
    void disarm();
    // The moment armed and not yet fired.
    std::optional<qint64> armedAt() const { return m_armedAt; }

Q_SIGNALS:
    void fired();
    void clockSet();

private:
    void onReadable();

#ifdef Q_OS_WIN
    void *m_timer = nullptr;
    QWinEventNotifier *m_notifier = nullptr;
#else
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
#endif
    std::optional<qint64> m_armedAt;
};

} // namespace ravivar
