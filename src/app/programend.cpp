#include "app/programend.h"

#include "app/sequences.h"
#include "desktop/endsignals.h"

#include <QCoreApplication>

namespace ravivar {

ProgramEnd::ProgramEnd(Context &ctx, std::function<void()> terminate, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_terminate(std::move(terminate))
{
}

ProgramEnd::~ProgramEnd() = default;

bool ProgramEnd::watchSignals()
{
    if (!m_signals) {
        m_signals = new EndSignals(this);
        connect(m_signals, &EndSignals::endAsked, this, &ProgramEnd::end, Qt::DirectConnection);
    }
    return m_signals->watch();
}

void ProgramEnd::watchQuit(QCoreApplication *app)
{
    connect(app, &QCoreApplication::aboutToQuit, this, &ProgramEnd::end);
}

void ProgramEnd::end()
{
    if (m_ended)
        return;
    m_ended = true;
    endProc(m_ctx);
    if (m_terminate)
        m_terminate();
}

} // namespace ravivar
