#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace ravivar {

// Reads, changes and writes back a file that other processes may change too, holding its
// FileLock throughout so that each one's change is kept. change gets the bytes (nullopt for a
// missing file) and leaves the new ones (nullopt: nothing to write), or returns false with the
// reason. False, with the reason, when the file cannot be locked, read or written.
bool rewriteFileBytes(const QString &path,
    const std::function<bool(std::optional<QByteArray> &bytes, QString *error)> &change,
    QString *error = nullptr);

// Appends lines to a text file and leaves every byte before them as it was: the new lines take
// the file's encoding (UTF-8, with or without BOM, or CP932) and its line ends (those of its
// first line; CRLF for a file without any); a missing last line end is added first. A new file
// is UTF-8 with CRLF. The file is replaced through a temporary file beside it, so a crash never
// leaves half of it, under the file's lock (see rewriteFileBytes). False, with the reason in error,
// when it cannot be written or a character has no place in the file's encoding (nothing is written
// then).
bool appendTextLines(const QString &path, const QStringList &lines, QString *error = nullptr);

} // namespace ravivar
