#pragma once

#include "schedule/iepg.h"
#include "settings/iepgsettings.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

namespace ravivar {

class LineChecker;

// A reservation line for one moment: "YYYY/MM/DD HH:MM commands ;comment".
QString datedReservLine(const QDateTime &at, const QString &commands, const QString &comment);

// The lines that record a programme: the start line (station's macro and the recording macro,
// StartMargin minutes early) and, with StopLine, the stop line (EndMargin minutes late), the
// title as their comment. An empty station macro leaves the recording macro alone.
QStringList recordingLines(
    const Programme &programme, const IepgSettings &settings, const QString &stationMacro);
// The span the lines cover: from the start line to the stop line (or the programme's end).
QDateTime recordingFrom(const Programme &programme, const IepgSettings &settings);
QDateTime recordingTo(const Programme &programme, const IepgSettings &settings);

// What the lines of a programme come to against the files in use.
struct RecordingCheck
{
    QStringList lines;
    QStringList errors; // the blocks of the lines that the list check would report
    QStringList clashes; // the reservation file's lines due within the recording's span
};
RecordingCheck checkRecording(LineChecker &checker, const Programme &programme,
    const IepgSettings &settings, const QString &stationMacro);

// What the programmes of one file come to against the files in use, worked out at once: each
// file read once, and the lines the reservation file already holds left out. It touches no
// running program: a thread of its own may work it out with a checker of its own.
struct ImportReview
{
    QStringList lines; // the lines to add, each once
    QStringList present; // the lines the reservation file holds already: not added again
    QStringList errors;
    QStringList clashes; // each once, the programme's own lines left out
};
// stationMacros: the macro chosen for each station as the file names it.
ImportReview reviewImport(LineChecker &checker, const QList<Programme> &programmes,
    const IepgSettings &settings, const QHash<QString, QString> &stationMacros);

// "2026/12/14(月) 21:00–21:54" for showing.
QString programmeTimeText(const Programme &programme);

} // namespace ravivar
