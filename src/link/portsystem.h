#pragma once

#include "link/link.h"
#include "link/serialport.h"

#include <QString>
#include <optional>

namespace ravivar {

// What the system says about a port that did not open; Linux and Windows each have their own.

// A running program that holds the device, when the system names one.
std::optional<PortHolder> portHolder(const QString &path);
// Why the device did not open, as far as the system tells.
PortTrouble classifyOpenFailure(const QString &path, SerialPort::SerialPortError error);
// The lines after "no permission": how this user gets the right to the device at path (a member
// of its group by the group database, not yet in this login, is told to log in again).
QString permissionAdvice(const QString &path);
// The same for the kernel's IR device (/dev/lircN): its group, or a udev rule that gives it one.
QString irPermissionAdvice(const QString &path);
// A device name to give as an example in the settings file's [PORTS] section.
QString examplePortDevice();

} // namespace ravivar
