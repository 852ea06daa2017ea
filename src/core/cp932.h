#pragma once

#include <QByteArray>
#include <QString>

namespace ravivar {

// CP932 (Windows Japanese) through the system's own converter: iconv on Linux, the code-page
// functions on Windows. A sequence that cannot be read becomes U+FFFD; a character that has no
// CP932 form becomes '?'. A JIS form (〜, −…) is written as its CP932 form (core/cp932forms.h).
QString decodeCp932(const QByteArray &bytes);
QByteArray encodeCp932(const QString &text);
// cp932Available() (core/textfile.h) says whether the converter is there.

} // namespace ravivar
