#pragma once

#include "settings/settingstable.h"

#include <QString>
#include <optional>

namespace ravivar {

class Context;

// What an import from a TV guide adds, as [IEPG] of the settings file keeps it: a start line
// StartMargin minutes before the programme (the station's macro, then Record) and, with
// StopLine, a stop line EndMargin minutes after it (Stop).
struct IepgSettings
{
    int startMargin = 1;
    int endMargin = 1;
    QString record = QStringLiteral("REC");
    QString stop = QStringLiteral("STOP");
    bool stopLine = true;
    bool operator==(const IepgSettings &) const = default;
};

// The most minutes a margin may be.
constexpr int IepgMarginLimit = setting::StartMargin.max;

// [IEPG], each key its default when absent or unreadable.
IepgSettings loadIepgSettings(const Context &ctx);
// Writes the keys of [IEPG] that differ from the file, every other line left as it was.
bool saveIepgSettings(Context &ctx, const IepgSettings &settings);

// The macro of a station in [STATIONS] (the station as the file gives it); nullopt when the
// station is not there (an empty macro is a station that needs none).
std::optional<QString> stationMacro(const Context &ctx, const QString &station);
// Remembers a station's macro in [STATIONS]; a name a CP932 file cannot hold is written with
// character references ("T&#x113;l&#x113;5"), which the lookup above gives the same way. False when
// it cannot be written, or when the station's name cannot be a key ("=" in it, or blank).
bool rememberStation(Context &ctx, const QString &station, const QString &macro);

} // namespace ravivar
