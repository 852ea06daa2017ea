#pragma once

#include "core/states.h"

#include <QDate>
#include <QString>
#include <QStringList>

// The shared fields of the running program. "Integer" fields hold values of the signed 16-bit
// range; every conversion into them goes through ToInteger, which clamps into that range.
struct ProgramState
{
    static constexpr int MacroCapacity = 1024;

    QString IniPath;
    QString AppTitle;
    QStringList MacroLines = QStringList(MacroCapacity);
    int MacroLast = 0;
    SchedulerState TimerState = SchedulerState::Unarmed;
    bool WaitDone = false;
    QString NextDate;
    QString NextTime = QStringLiteral("00:00:00");
    QString NextWeekday;
    QString NextCommand;
    QString NextComment;
    int DispDays = 0;
    QDate Today;
    int TxConti = 35;
    int TxWait = 20;
    int WakeupTicks = 0;
    RunMark ResultMark = RunMark::None;
    bool Connected = false;
    QString RxBuffer;
    LinkState LinkStatus = LinkState::NotConnected;
    int IdleCount = 1;
    int CheckEvery = 0;
    int CommandLen = 0;
    bool SkipNext = false;
    bool ForceTx = false;
    bool PortOpen = false;
    // The devices [PORTS] names, read with the other settings: index n for port number n, empty
    // when it names none.
    QStringList PortDevices;
};
