#pragma once

#include <QString>
#include <QStringList>

namespace ravivar {

// Appends lines to a text file and leaves every byte before them as it was: the new lines take
// the file's encoding (UTF-8, with or without BOM, or CP932) and its line ends (those of its
// first line; CRLF for a file without any); a missing last line end is added first. A new file
// is UTF-8 with CRLF. The file is replaced through a temporary file beside it, so a crash never
// leaves half of it. False, with the reason in error, when it cannot be written or a character
// has no place in the file's encoding (nothing is written then).
bool appendTextLines(const QString &path, const QStringList &lines, QString *error = nullptr);

} // namespace ravivar
