/*
 * Stands in for an infrared device: each call takes the error to return from a shared State and
 * records opens and writes into it, so a test can set failures beforehand and then inspect what
 * was sent.
 */
#include "support/irdevicestandin.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <cerrno>

namespace ravivar {

IrDeviceStandIn::IrDeviceStandIn(std::shared_ptr<State> state)
    : m_state(std::move(state))
{
}

int IrDeviceStandIn::open(const QString &path)
{
    m_state->opened.append(path);
    m_open = m_state->openError == 0;
    m_mode = 0;
    return m_state->openError;
}

int IrDeviceStandIn::features(quint32 &features)
{
    if (!m_open)
        return EBADF;
    features = m_state->features;
    return m_state->featuresError;
}

int IrDeviceStandIn::setSendMode(quint32 mode)
{
    if (!m_open)
        return EBADF;
    if (m_state->modeError)
        return m_state->modeError;
    m_mode = mode;
    return 0;
}

int IrDeviceStandIn::write(quint16 protocol, quint64 scancode)
{
    if (!m_open)
        return EBADF;
    if (m_state->writeError)
        return m_state->writeError;
    // A write before setSendMode(ScancodeMode) fails with EINVAL, as does a write after a reopen,
    // since open resets the mode to 0.
    if (m_mode != ScancodeMode)
        return EINVAL;
    static QElapsedTimer steady;
    if (!steady.isValid())
        steady.start();
    m_state->writes.append(
        { protocol, scancode, steady.elapsed(), QDateTime::currentMSecsSinceEpoch() });
    return 0;
}

} // namespace ravivar
