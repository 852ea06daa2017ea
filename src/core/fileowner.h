#pragma once

#include <QString>

class QFileDevice;

namespace ravivar {

// A rewrite makes a new file and renames it over the old one: the new file takes the old one's
// mode, group and (when the system allows it) owner, so a list shared by a group stays shared.
// Nothing when there is no old file.
void keepOwnerAndMode(const QString &replaced, QFileDevice &replacement);

} // namespace ravivar
