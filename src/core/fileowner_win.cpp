#include "core/fileowner.h"

namespace ravivar {

// Windows gives the new file the folder's inherited rights, as it does for every new file.
void keepOwnerAndMode(const QString &, QFileDevice &) { }

} // namespace ravivar
