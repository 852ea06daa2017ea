#pragma once

#include "core/form.h"

#include <QObject>
#include <functional>
#include <optional>

class QCoreApplication;

namespace ravivar {

class Context;
class Link;
class EndSignals;

// Runs endProc exactly once, however the program is closed: the window closed, the system
// asking (SIGTERM, SIGINT, SIGHUP unless reloadOnHangUp, the Windows session ending), the desktop
// session's end or a quit from anywhere else. endProc logs a run under way as cut. Then
// `terminate` ends the process.
class ProgramEnd : public QObject
{
    Q_OBJECT

public:
    ProgramEnd(
        Context &ctx, Link &link, std::function<void()> terminate, QObject *parent = nullptr);
    ~ProgramEnd() override;

    // Ends when the system asks; false when that cannot be watched. One instance at a time.
    bool watchSignals();
    // A quit of the application from anywhere.
    void watchQuit(QCoreApplication *app);
    // SIGHUP calls reload instead of ending (the service: its files read again).
    void reloadOnHangUp(std::function<void()> reload);
    // Where the window stands at the end, to be written to the settings file (nullopt: nothing
    // to write, as for a window never placed from the file).
    void keepWindowGeometry(std::function<std::optional<Geometry>()> geometry)
    {
        m_windowGeometry = std::move(geometry);
    }

    void end();
    bool ended() const { return m_ended; }

private:
    Context &m_ctx;
    Link &m_link;
    std::function<void()> m_terminate;
    std::function<void()> m_reload;
    std::function<std::optional<Geometry>()> m_windowGeometry;
    EndSignals *m_signals = nullptr;
    bool m_ended = false;
};

} // namespace ravivar
