/*
 * Makes endProc run once, however the program is asked to close. The signal watcher is made on the
 * first watchSignals only and reused after that; a hang-up reloads when a reload was given and the
 * end has not begun, and ends otherwise. After endProc, terminate, when given, ends the process.
 */
#include "app/programend.h"

#include "app/sequences.h"
#include "core/context.h"
#include "core/runguard.h"
#include "desktop/endsignals.h"

#include <QCoreApplication>

namespace ravivar {

ProgramEnd::ProgramEnd(Context &ctx, Link &link, std::function<void()> terminate, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_link(link)
    , m_terminate(std::move(terminate))
{
}

ProgramEnd::~ProgramEnd() = default;

bool ProgramEnd::watchSignals()
{
    if (!m_signals) {
        m_signals = new EndSignals(this);
        // Gives the signal watcher a way to ask RunGuard whether an entry runs now.
        m_signals->setRunUnderWay([this] { return RunGuard::underWay(m_ctx); });
        connect(&m_ctx, &Context::entryFinished, m_signals, &EndSignals::runEnded);
        connect(m_signals, &EndSignals::endAsked, this, &ProgramEnd::end, Qt::DirectConnection);
        // A window started from a terminal ends with it, as it would without this handler, but
        // through endProc: the journal gets its end line.
        connect(
            m_signals, &EndSignals::hangUp, this,
            [this] {
                if (m_reload && !m_ended)
                    m_reload();
                else
                    end();
            },
            Qt::DirectConnection);
    }
    return m_signals->watch();
}

void ProgramEnd::watchQuit(QCoreApplication *app)
{
    connect(app, &QCoreApplication::aboutToQuit, this, &ProgramEnd::end);
}

void ProgramEnd::reloadOnHangUp(std::function<void()> reload)
{
    m_reload = std::move(reload);
}

void ProgramEnd::end()
{
    if (m_ended)
        return;
    // Set before endProc, so a quit or signal arriving during it returns at once instead of ending
    // twice.
    m_ended = true;
    endProc(m_ctx, m_link, m_windowGeometry ? m_windowGeometry() : std::nullopt);
    if (m_terminate)
        m_terminate();
}

} // namespace ravivar
