#pragma once

#include "core/runoutcome.h"

#include <QString>
#include <QStringList>

namespace ravivar {

// What the window's controls hold and the logic reads or writes. The Qt window shows this
// record and writes the user's edits into it; it holds no state of its own that the logic needs.
// Window geometry in twips, as the settings file keeps it.
struct Geometry
{
    float top = 100;
    float left = 100;
    float height = 2800;
    float width = 6195;
};

struct FormState
{
    // Third tab
    QString txtReserv = QStringLiteral("RAVIVAR.LST");
    QString txtMacro = QStringLiteral("RAVIVAR.MAC");
    QString txtTXConti = QStringLiteral("10");
    QString txtTXWait = QStringLiteral("20");
    QString txtDispDays = QStringLiteral("3");
    QString txtWakeLead = QStringLiteral("2");
    QString txtLateLimit = QStringLiteral("10");
    // Said when the computer cannot be woken for an entry (empty while it can); why, in the tip.
    QString lblNoWake;
    QString lblNoWakeToolTip;
    QString txtComPort = QStringLiteral("1");
    QString txtComPortToolTip;
    int vscComPort = 1;
    // The device for the port number shown, and the devices offered for it.
    QString cboPortDevice;
    QStringList cboPortDeviceItems;
    // The kind of transmitter (a TransmitterKind) and where it is: lircd's socket or address,
    // the kernel's device.
    int cboTransmitter = 0;
    QString txtTransmitterTarget;
};

// Which part of the form changed, so the window refreshes only that.
enum class FormPart {
    Next, // txtNext text, tooltip, enabled/busy colours
    Options, // chk1Step, chkNoPX: the scheduler's run choice
    Countdown, // lblG_Rtime (the window's own part: it shows the scheduler's countdown)
    Settings, // the settings boxes and the spinner
    Caption, // the window caption
    Busy, // the hourglass
    Tab, // the controls of the page in front (the tab in front is the window's own)
};

} // namespace ravivar
