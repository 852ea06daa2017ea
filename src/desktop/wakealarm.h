#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <optional>

namespace ravivar {

// The program's one wake alarm: the kernel's alarm timer, which wakes the computer from suspend
// at its moment and goes with the process that holds it. Held directly when the process may
// (CAP_WAKE_ALARM), else through the capability helper, which holds it for us and ends with us.
// Never the machine-wide RTC file. On Windows: a waitable timer armed to resume the computer,
// held by the program itself (Direct); none when Windows says the computer cannot be woken so.
class WakeAlarm : public QObject
{
    Q_OBJECT

public:
    enum class Way { None, Direct, Helper };

    // helperPath: the helper to use when the process itself may not hold the alarm.
    explicit WakeAlarm(const QString &helperPath, QObject *parent = nullptr);
    ~WakeAlarm() override;

    // Where the installed program keeps its helper (fixed when it was built), or the build tree's
    // helper for the program run from its build tree, when no one but root and this user can
    // change it or a folder above it. A helper anywhere else is never started.
    static QString defaultHelperPath();

    Way way() const { return m_way; }
    // Why no way is available, and what to do about it; empty while one is.
    QString reason() const { return m_reason; }
    QString remedy() const { return m_remedy; }

    // Arms at a moment (seconds since the epoch), replacing the one before; false when it
    // cannot (reason() says why).
    bool arm(qint64 epochSecs);
    void disarm();
    std::optional<qint64> armedAt() const { return m_armedAt; }
    // The moment the kernel holds, read back from the timer itself (the direct way only).
    std::optional<qint64> kernelMoment() const;

private:
    bool startHelper(const QString &helperPath, int directError);
    bool helperSays(const QByteArray &expected);
    void fail(const QString &reason);

    Way m_way = Way::None;
#ifdef Q_OS_WIN
    void *m_timer = nullptr;
#endif
    int m_fd = -1;
    QProcess m_helper;
    QString m_helperPath;
    QString m_reason;
    QString m_remedy;
    std::optional<qint64> m_armedAt;
};

// Whether a resume read on the real clock at nowMsecs (milliseconds since the epoch) is the one
// an alarm armed at alarmSecs caused. The alarm is kept by the real-time clock, which counts
// whole seconds whose edges need not fall on the system clock's, and the system clock is set
// from it on resume: a resume by the alarm can read up to a second or so before the alarm's
// second. It may read up to two minutes after it (the resume's own time).
constexpr bool resumedByAlarm(qint64 alarmSecs, qint64 nowMsecs)
{
    constexpr qint64 earlyMsecs = 2000;
    constexpr qint64 lateMsecs = 120 * 1000;
    const qint64 alarmMsecs = alarmSecs * 1000;
    return nowMsecs >= alarmMsecs - earlyMsecs && nowMsecs <= alarmMsecs + lateMsecs;
}

} // namespace ravivar
