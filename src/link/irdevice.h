#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>

namespace ravivar {

// The kernel's IR device (/dev/lircN) as the link uses it: open, what it can do, the send mode,
// one scancode written. Each call gives 0 or the system's error number. Tests put a stand-in
// behind the link; the system's own is on Linux alone.
class IrDevice
{
public:
    // LIRC_CAN_SEND_PULSE and LIRC_MODE_SCANCODE of <linux/lirc.h>: the device sends pulses,
    // and the kernel encodes a scancode into them.
    static constexpr quint32 CanSendPulse = 0x00000002;
    static constexpr quint32 ScancodeMode = 0x00000008;

    virtual ~IrDevice() = default;
    virtual int open(const QString &path) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // LIRC_GET_FEATURES.
    virtual int features(quint32 &features) = 0;
    // LIRC_SET_SEND_MODE.
    virtual int setSendMode(quint32 mode) = 0;
    // One struct lirc_scancode {flags 0, protocol, scancode}; returns when the kernel took it.
    virtual int write(quint16 protocol, quint64 scancode) = 0;
};

// The system's device: ::open, ::ioctl and ::write on Linux; elsewhere every open fails.
std::unique_ptr<IrDevice> systemIrDevice();

} // namespace ravivar
