#pragma once

// The port the link drives: Qt Serial Port on Linux; on Windows, where Qt Serial Port is not
// built, a Win32 port with the same small interface (link/winserialport.h).
#ifdef Q_OS_WIN
#include "link/winserialport.h"
namespace ravivar {
using SerialPort = WinSerialPort;
}
#else
#include <QSerialPort>
namespace ravivar {
using SerialPort = QSerialPort;
}
#endif
