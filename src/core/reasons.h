#pragma once

#include <QString>

namespace ravivar {

// A reason given by the system or by Qt (a file or port that cannot be opened), said in
// Japanese with the system's own text after it in brackets. A text that is Japanese already
// stays as it is; an empty one stays empty.
QString japaneseReason(const QString &systemText);

} // namespace ravivar
