#pragma once

#include "core/textfile.h"
#include "core/told.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace ravivar {

class Context;
struct Owners;

// The list check: every line of the reservation file dry-run against the macros.

// Dry-runs every line of the reservation file at path and offers to write what failed; what to
// tell when the file cannot be read or the error file cannot be written.
std::optional<Told> checkList(Context &ctx, const Owners &owners, const QString &path);
// What the list check's dry run found in the reservation file.
struct ListCheckOutcome
{
    // False when the reservation file is missing or cannot be read, or an entry is running.
    bool checked = false;
    std::optional<Told> told; // why the file could not be checked, unless told before
    QString errors; // a block for each failing line, each beginning with a line break
    TextEncoding encoding = TextEncoding::Utf8; // the reservation file's
    QStringList lines; // the reservation file's, as read
    int firstFaulty = -1; // the index of the first failing line in `lines`
};
// The dry run of the list check without its question.
ListCheckOutcome dryRunList(Context &ctx, const Owners &owners, const QString &path);
// The list check of one reservation line, as the dry run makes it: nullopt when the line is clean
// (or a comment), else its block as the error file holds it. Must not be called while an entry
// runs.
std::optional<QString> checkReservLine(Context &ctx, const Owners &owners, const QString &text);
// The error file beside the reservation file: list.lst -> list.ERR, a name without a dot + ".ERR".
QString errorFilePath(const QString &reservPath);

} // namespace ravivar
