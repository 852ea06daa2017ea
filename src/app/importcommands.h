#pragma once

#include "app/handover.h"

#include <QString>
#include <QStringList>

namespace ravivar {

// The command line's ways of adding reservations, without a window: one line as it is written
// (--add) and the programmes of an iEPG file whose stations are all known (--import --yes).
// Each checks the lines as the list check does and writes nothing unless all are clean; a
// program running with the same settings file is handed the lines (it appends them, and its
// file watch reloads once; a client that gets no answer says so and writes nothing), otherwise
// the reservation file is appended to directly. Exit
// statuses as the other modes: 0 written, 1 the input has an error (told on stderr), 2 a file
// cannot be read or written.
int addReservationLine(const QString &line);
int importWithoutDialog(const QString &iepgPath);

// Appends lines to the reservation file, through the running program when there is one (it
// alone writes them then), else directly: Done when written, else why not.
HandOver appendReservations(
    const QString &iniPath, const QString &reservPath, const QStringList &lines);

} // namespace ravivar
