#pragma once

#include <QString>
#include <QStringList>

namespace ravivar {

// The serial devices present that a transmitter unit is likely behind: the stable names of
// /dev/serial/by-id first, then the USB adapters (ttyUSB*, ttyACM*), each in name order.
QStringList serialDevicesPresent(const QString &devFolder = QStringLiteral("/dev"));

} // namespace ravivar
