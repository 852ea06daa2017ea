#pragma once

#include "core/settingsvalue.h"
#include "core/transmitter.h"

#include <QString>
#include <QStringView>
#include <span>

namespace ravivar {

// How a key's text becomes a value.
enum class SettingForm {
    Count, // a whole number from 0 to max: larger is max, negative or unreadable 0 (rounded as
           // the file's numbers always were, halves to even)
    Port, // a port number from 1 to max, read as a count is
    Minutes, // a whole number from 0 to max; the default when missing or unreadable
    Flag, // on or off: FORCETX is on for any number but 0, PAUSE only for 1, STOPLINE for any
          // text but 0
    Path, // a file's path, kept whole (relative to the settings file's folder)
    Text, // kept whole
    Geometry, // twips, a number far beyond any screen clamped
};

// One key of the settings file: where it stands, how it is read, its default and its range.
// writtenAlways false: the key is written only when its value differs from the default or the
// file already holds it, so a file that never named it keeps not naming it. number: the member
// of the settings value a number key is read into (the reader reads every such key alike).
struct SettingKey
{
    QStringView section;
    QStringView key;
    SettingForm form;
    QStringView defaultText;
    int max = 0;
    bool writtenAlways = true;
    int Settings::*number = nullptr;
};

// Every key the program reads or writes, by section. A key named by a prefix and a number
// (PORTS COM1 to COM8) or by a station's name ([STATIONS]) is its section's only entry.
namespace setting {
// [OPTION]: the settings tab's boxes.
inline constexpr SettingKey ComPort { u"OPTION", u"COMPORT", SettingForm::Port, u"1", 8 };
inline constexpr SettingKey ReservFile { u"OPTION", u"RESERVFILE", SettingForm::Path,
    u"RAVIVAR.LST" };
inline constexpr SettingKey MacroFile { u"OPTION", u"MACROFILE", SettingForm::Path,
    u"RAVIVAR.MAC" };
inline constexpr SettingKey TxConti { u"OPTION", u"TXCONTI", SettingForm::Count, u"35", 6500, true,
    &Settings::txConti };
inline constexpr SettingKey TxWait { u"OPTION", u"TXWAIT", SettingForm::Count, u"20", 6500, true,
    &Settings::txWait };
inline constexpr SettingKey DispDays { u"OPTION", u"DISPDAYS", SettingForm::Count, u"3", 32000,
    true, &Settings::dispDays };
// [OPTION1]: in the file alone.
inline constexpr SettingKey Wakeup { u"OPTION1", u"WAKEUP", SettingForm::Count, u"7", 6500, true,
    &Settings::wakeupTicks };
inline constexpr SettingKey PxCheck { u"OPTION1", u"PXCHECK", SettingForm::Count, u"0", 6500, true,
    &Settings::checkEvery };
inline constexpr SettingKey CommandLen { u"OPTION1", u"COMMANDLEN", SettingForm::Count, u"26", 255,
    true, &Settings::commandLen };
inline constexpr SettingKey ForceTx { u"OPTION1", u"FORCETX", SettingForm::Flag, u"0" };
inline constexpr SettingKey Pause { u"OPTION1", u"PAUSE", SettingForm::Flag, u"0" };
// [OPTION2]: absent keys take their defaults, which are not written where none was.
inline constexpr SettingKey WakeLead { u"OPTION2", u"WAKELEAD", SettingForm::Count, u"2", 60, false,
    &Settings::wakeLead };
inline constexpr SettingKey LateLimit { u"OPTION2", u"LATELIMIT", SettingForm::Count, u"10", 32000,
    false, &Settings::lateLimit };
inline constexpr SettingKey PreCheck { u"OPTION2", u"PRECHECK", SettingForm::Minutes, u"3", 24 * 60,
    false, &Settings::preCheck };
inline constexpr SettingKey Transmitter { u"OPTION2", u"TRANSMITTER", SettingForm::Text, u"serial",
    0, false };
inline constexpr SettingKey LircSocket { u"OPTION2", u"LIRCSOCKET", SettingForm::Path,
    TransmitterSettings::DefaultLircSocket, 0, false };
inline constexpr SettingKey LircAddress { u"OPTION2", u"LIRCADDRESS", SettingForm::Text, u"", 0,
    false };
inline constexpr SettingKey IrDevice { u"OPTION2", u"IRDEVICE", SettingForm::Path,
    TransmitterSettings::DefaultIrDevice, 0, false };
// [PORTS] COM1 to COM8: the device of each port number.
inline constexpr SettingKey PortDevice { u"PORTS", u"COM", SettingForm::Path, u"", 8 };
// [LIRC]: the map from the program's codes to lircd's buttons or the kernel's codes; its keys
// are the codes ("1,12", "1,*").
inline constexpr QStringView LircSection = u"LIRC";
// [POSITION]: the window's normal geometry in twips.
inline constexpr SettingKey Top { u"POSITION", u"TOP", SettingForm::Geometry, u"100" };
inline constexpr SettingKey Left { u"POSITION", u"LEFT", SettingForm::Geometry, u"100" };
inline constexpr SettingKey Height { u"POSITION", u"HEIGHT", SettingForm::Geometry, u"2800" };
inline constexpr SettingKey Width { u"POSITION", u"WIDTH", SettingForm::Geometry, u"6195" };
// [IEPG]: the guide import's margins (minutes), the macros it writes and its stop line.
inline constexpr SettingKey StartMargin { u"IEPG", u"STARTMARGIN", SettingForm::Minutes, u"1",
    720 };
inline constexpr SettingKey EndMargin { u"IEPG", u"ENDMARGIN", SettingForm::Minutes, u"1", 720 };
inline constexpr SettingKey Record { u"IEPG", u"RECORD", SettingForm::Text, u"REC" };
inline constexpr SettingKey Stop { u"IEPG", u"STOP", SettingForm::Text, u"STOP" };
inline constexpr SettingKey StopLine { u"IEPG", u"STOPLINE", SettingForm::Flag, u"1" };
// [STATIONS]: a guide's station name to the macro that tunes to it.
inline constexpr QStringView StationsSection = u"STATIONS";
} // namespace setting

// The keys above.
std::span<const SettingKey> settingKeys();

// What a number key takes, for the box that edits it: "0〜6500（既定 35）".
QString settingRangeText(const SettingKey &key);

} // namespace ravivar
