#pragma once

#include <QString>
#include <QStringList>

// The serial devices present that a transmitter unit is likely behind: the stable names of
// /dev/serial/by-id first, then the USB adapters (ttyUSB*, ttyACM*), each in name order.
QStringList SerialDevicesPresent(const QString &devFolder = QStringLiteral("/dev"));
