#pragma once

#include "link/irdevice.h"

#include <QList>
#include <QString>
#include <memory>

namespace ravivar {

// A kernel IR device for the link to drive where the machine has none: it answers as the test
// sets it up and records what was written, when. Like the kernel, it takes a scancode only in
// scancode mode.
class IrDeviceStandIn final : public IrDevice
{
public:
    struct Write
    {
        quint16 protocol = 0;
        quint64 scancode = 0;
        qint64 seenMs = 0; // on a steady clock
        qint64 seenEpochMs = 0;
    };
    // What the device does and what it saw; the test keeps it while the link owns the device.
    struct State
    {
        int openError = 0;
        quint32 features = CanSendPulse;
        int featuresError = 0;
        int modeError = 0;
        int writeError = 0;
        QStringList opened; // the paths, in order
        QList<Write> writes;
    };

    explicit IrDeviceStandIn(std::shared_ptr<State> state);
    int open(const QString &path) override;
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    int features(quint32 &features) override;
    int setSendMode(quint32 mode) override;
    int write(quint16 protocol, quint64 scancode) override;

private:
    std::shared_ptr<State> m_state;
    bool m_open = false;
    quint32 m_mode = 0;
};

} // namespace ravivar
