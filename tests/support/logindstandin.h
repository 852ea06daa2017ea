#pragma once

#include "support/privatebus.h"

#include <QDBusContext>
#include <QDBusUnixFileDescriptor>
#include <QList>
#include <QObject>
#include <QString>

// logind for the sleep locks: records every Inhibit call and hands out a descriptor whose
// closing (the lock given back) it can see; sends PrepareForSleep like FakeLogind.
class LogindStandIn : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    struct Lock
    {
        QString what;
        QString who;
        QString why;
        QString mode;
        int fd = -1; // our end of the pipe: at its end once every copy of the lock is closed
    };
    ~LogindStandIn() override;

    bool registerOn(const QDBusConnection &bus);
    bool prepareForSleep(bool starting) { return m_signals.prepareForSleep(starting); }
    // Whether lock i of locks has been given back.
    bool released(int i) const;
    // The locks of this mode ("delay" or "block") still held.
    int held(const QString &mode) const;
    // Whether Inhibit answers with an error (logind refusing).
    bool refuse = false;
    // Whether Inhibit answers as logind does while its own suspend is under way.
    bool suspending = false;
    int refusedWhileSuspending = 0;
    // The next slowAnswers Inhibit calls are answered answerDelayMs late, as logind does while
    // polkit decides on a busy machine.
    int slowAnswers = 0;
    int answerDelayMs = 0;
    QList<Lock> locks;
    int suspends = 0; // Suspend calls

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(
        const QString &what, const QString &who, const QString &why, const QString &mode);
    void Suspend(bool interactive);

private:
    FakeLogind m_signals;
    QDBusConnection m_bus { QString() };
};
