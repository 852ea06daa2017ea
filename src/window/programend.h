#pragma once

#include <QObject>
#include <functional>

class Context;
class QGuiApplication;
class QSocketNotifier;

// Runs EndProc exactly once, however the program is closed: the window closed, SIGTERM or
// SIGINT (through a self-pipe, so the work happens on the event thread), or the desktop
// session ending. Then `terminate` ends the process.
class ProgramEnd : public QObject
{
    Q_OBJECT

public:
    ProgramEnd(Context &ctx, std::function<void()> terminate, QObject *parent = nullptr);
    ~ProgramEnd() override;

    // Catches SIGTERM and SIGINT; false when the pipe cannot be made. One instance at a time.
    bool watchSignals();
    // The session manager asking the program to save (logout, shutdown) and a quit from
    // anywhere else.
    void watchSession(QGuiApplication *app);

    void end();
    bool ended() const { return m_ended; }

private:
    static void onSignal(int signal);
    void readSignal();

    Context &m_ctx;
    std::function<void()> m_terminate;
    QSocketNotifier *m_notifier = nullptr;
    bool m_ended = false;
    bool m_watching = false;
};
