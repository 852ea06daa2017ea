#pragma once

#include <QObject>
#include <functional>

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

    // Windows: while a run is under way (as this tells), a session about to end is put off with
    // a reason that Windows shows ("予約を実行中です…"), until runEnded. Nothing on Linux, where
    // the session's end comes as SIGTERM and a run under way ends with the mark I.
    void setRunUnderWay(std::function<bool()> underWay) { m_runUnderWay = std::move(underWay); }
    bool runUnderWay() const { return m_runUnderWay && m_runUnderWay(); }
    void runEnded();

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
    std::function<bool()> m_runUnderWay;
};

} // namespace ravivar
