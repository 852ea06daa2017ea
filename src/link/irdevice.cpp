/*
 * On Linux, puts a LIRC character device's file descriptor behind the IrDevice interface: open
 * replaces any earlier descriptor, features and setSendMode are ioctls, and write hands one
 * lirc_scancode to the kernel. Each call returns 0 or the errno of the failing system call.
 * Elsewhere every call fails with ENODEV and nothing is ever open.
 */
#include "link/irdevice.h"

#include <QFile>
#include <cerrno>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <linux/lirc.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace ravivar {

namespace {

#ifdef Q_OS_LINUX

// The header's constants must equal the kernel's, so callers can test and set them without
// including <linux/lirc.h>.
static_assert(IrDevice::CanSendPulse == LIRC_CAN_SEND_PULSE);
static_assert(IrDevice::ScancodeMode == LIRC_MODE_SCANCODE);

class SystemIrDevice final : public IrDevice
{
public:
    ~SystemIrDevice() override { close(); }

    int open(const QString &path) override
    {
        // Closing first keeps a second open from leaking the earlier descriptor.
        close();
        const QByteArray name = QFile::encodeName(path);
        m_fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
        return m_fd < 0 ? errno : 0;
    }
    void close() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    bool isOpen() const override { return m_fd >= 0; }
    int features(quint32 &features) override
    {
        __u32 value = 0;
        // On a closed device m_fd is -1, so the ioctl fails with EBADF, which Link counts as a
        // device gone.
        if (::ioctl(m_fd, LIRC_GET_FEATURES, &value) < 0)
            return errno;
        features = value;
        return 0;
    }
    int setSendMode(quint32 mode) override
    {
        __u32 value = mode;
        return ::ioctl(m_fd, LIRC_SET_SEND_MODE, &value) < 0 ? errno : 0;
    }
    int write(quint16 protocol, quint64 scancode) override
    {
        lirc_scancode sc {};
        sc.rc_proto = protocol;
        sc.scancode = scancode;
        for (;;) {
            const ssize_t n = ::write(m_fd, &sc, sizeof sc);
            if (n == ssize_t(sizeof sc))
                return 0;
            // A signal that interrupts the write retries it.
            if (n < 0 && errno == EINTR)
                continue;
            // A short write gives EIO, since errno says nothing then.
            return n < 0 ? errno : EIO;
        }
    }

private:
    int m_fd = -1;
};

#else

// No such device outside Linux; the settings never choose it there.
class SystemIrDevice final : public IrDevice
{
public:
    int open(const QString &) override { return ENODEV; }
    void close() override { }
    bool isOpen() const override { return false; }
    int features(quint32 &) override { return ENODEV; }
    int setSendMode(quint32) override { return ENODEV; }
    int write(quint16, quint64) override { return ENODEV; }
};

#endif

} // namespace

std::unique_ptr<IrDevice> systemIrDevice()
{
    return std::make_unique<SystemIrDevice>();
}

} // namespace ravivar
