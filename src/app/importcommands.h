#pragma once

#include "app/handover.h"
#include "settings/iepgsettings.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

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

class Context;

// What adding the lines of an import came to; the window tells it in boxes.
struct ImportWrite
{
    QString error; // why the lines could not be written; empty when they went in
    QString cp932Changes; // the characters a CP932 list holds instead of those chosen
    bool remembered = true; // the choices and the stations' macros are in the settings file
};
// Writes the import's lines (through writer when there is one: it returns why it could not,
// or nothing), then remembers the choices and each station's macro (station as the guide
// names it -> macro) that the settings file does not hold yet. Nothing is remembered when the
// lines could not be written.
using ImportLineWriter = std::function<QString(const QString &path, const QStringList &lines)>;
ImportWrite addImportedLines(Context &ctx, const QString &reservPath, const QStringList &lines,
    const ImportLineWriter &writer, const IepgSettings &chosen,
    const QMap<QString, QString> &stations);

} // namespace ravivar
