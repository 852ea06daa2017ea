#pragma once

#include "core/states.h"
#include "core/transmitter.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace ravivar {

// The shared fields of the running program. "Integer" fields hold values of the signed 16-bit
// range; every conversion into them goes through toInteger, which clamps into that range.
struct ProgramState
{
    QString IniPath;
    QString AppTitle;
    int DispDays = 0;
    QDate Today;
    int TxConti = 35;
    int TxWait = 20;
    int WakeupTicks = 0;
    RunMark ResultMark = RunMark::None;
    // Sleep came during the run: its waits end at once and the rest of it is not sent, so it
    // ends and is journalled while logind holds the sleep for it.
    bool RunCut = false;
    bool Connected = false;
    LinkState LinkStatus = LinkState::NotConnected;
    int IdleCount = 1;
    int CheckEvery = 0;
    int CommandLen = 0;
    bool ForceTx = false;
    bool PortOpen = false;
    // [OPTION2], in minutes: how long before a due entry the computer is woken and kept from
    // idle sleep, and how late an entry that fell due while the program could not run it may
    // still start (0: however late).
    int WakeLead = 2;
    int LateLimit = 10;
    // [OPTION2] PRECHECK: how many minutes before each due entry the link is checked (0: never);
    // read with the other settings, in the file alone.
    int PreCheck = 3;
    // The devices [PORTS] names, read with the other settings: index n for port number n, empty
    // when it names none.
    QStringList PortDevices;
    // [OPTION2] TRANSMITTER, LIRCSOCKET, LIRCADDRESS, IRDEVICE and the [LIRC] map, read with the
    // other settings.
    TransmitterSettings Transmitter;
};

} // namespace ravivar
