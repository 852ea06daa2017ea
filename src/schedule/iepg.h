#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace ravivar {

// iEPG files, as TV-guide sites and tuner software hand a chosen programme to a recording timer:
// a "Content-type:" line, a block of "name: value" lines, an empty line and a description;
// version 1 (analogue, the station by name) and 2 (digital, a station code and its name), one
// programme or several parted by a MIME boundary; Shift_JIS or UTF-8, CRLF or LF.

// The largest file read: a guide's file is a few hundred bytes.
constexpr qint64 IepgSizeLimit = 10 * 1024 * 1024;

struct Programme
{
    int version = 0;
    QString station; // the station as the file names it: a name (1) or a code (2)
    QString stationName; // the name to show: "station-name" of version 2, else station
    QString title;
    QString programId; // version 2 only; may be empty
    QDateTime start; // local time; a start of 24:00 or later lies on the next day
    QDateTime end; // after start: an end before the start lies on the next day
};

struct IepgReading
{
    QList<Programme> programmes; // empty when error is set
    QString error; // a Japanese sentence saying what is wrong, or empty
    bool unreadable = false; // the file itself could not be read (missing, a folder, no access)
};

// Reads the bytes of an iEPG file; every programme must be sound, or none is taken.
IepgReading readIepg(const QByteArray &bytes);
// Reads the file at path (at most IepgSizeLimit bytes).
IepgReading readIepgFile(const QString &path);

} // namespace ravivar
