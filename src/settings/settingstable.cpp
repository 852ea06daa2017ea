/*
 * Collects every setting key declared in the header into one constant array that callers walk as a
 * span, and formats a number key's range and default for the box that edits it.
 */
#include "settings/settingstable.h"

#include <array>

namespace ravivar {

namespace {

using namespace setting;

constexpr std::array Keys { ComPort, ReservFile, MacroFile, TxConti, TxWait, DispDays, Wakeup,
    PxCheck, CommandLen, ForceTx, Pause, WakeLead, LateLimit, PreCheck, Transmitter, LircSocket,
    LircAddress, IrDevice, PortDevice, Top, Left, Height, Width, StartMargin, EndMargin, Record,
    Stop, StopLine };

} // namespace

std::span<const SettingKey> settingKeys()
{
    return Keys;
}

QString settingRangeText(const SettingKey &key)
{
    // For example, TxConti (max 6500, default "35") gives "0〜6500（既定 35）".
    return QStringLiteral("0〜%1（既定 %2）").arg(key.max).arg(key.defaultText);
}

} // namespace ravivar
