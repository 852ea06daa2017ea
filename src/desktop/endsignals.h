#pragma once

#include <QObject>

class QSocketNotifier;

namespace ravivar {

// The system asking the program to end: SIGTERM and SIGINT on Linux (through a self-pipe, so
// endAsked comes on the event thread), the end of the Windows session on Windows. SIGHUP (Linux
// only) is told as hangUp, and left alone when the program was started ignoring it (nohup).
class EndSignals : public QObject
{
    Q_OBJECT

public:
    explicit EndSignals(QObject *parent = nullptr);
    ~EndSignals() override;

    // Starts watching; false when it cannot (no pipe, no application). One instance at a time.
    bool watch();

Q_SIGNALS:
    void endAsked();
    void hangUp();

private:
#ifndef Q_OS_WIN
    static void onSignal(int signal);
    void readSignal();

    QSocketNotifier *m_notifier = nullptr;
    bool m_hangUpWatched = false;
#endif
    bool m_watching = false;
};

} // namespace ravivar
