#include "link/portsystem.h"

namespace ravivar {

using namespace Qt::StringLiterals;

// Windows names no holder of a COM port.
std::optional<PortHolder> portHolder(const QString &)
{
    return std::nullopt;
}

// A COM port has one user at a time: refused access means another program holds it.
PortTrouble classifyOpenFailure(const QString &, SerialPort::SerialPortError error)
{
    switch (error) {
    case SerialPort::DeviceNotFoundError:
        return PortTrouble::NoDevice;
    case SerialPort::PermissionError:
        return PortTrouble::InUse;
    default:
        return PortTrouble::Other;
    }
}

QString permissionAdvice(const QString &)
{
    return u"\n（管理者に、このポートを使えるようにしてもらってください）"_s;
}

// Windows has no kernel IR device; the settings never choose it there.
QString irPermissionAdvice(const QString &)
{
    return {};
}

QString examplePortDevice()
{
    return u"COM3"_s;
}

} // namespace ravivar
