#include "core/fileowner.h"

#include <QFile>
#include <QFileDevice>
#include <sys/stat.h>
#include <unistd.h>

namespace ravivar {

void keepOwnerAndMode(const QString &replaced, QFileDevice &replacement)
{
    struct stat old
    {
    };
    const int fd = replacement.handle();
    if (fd < 0 || ::stat(QFile::encodeName(replaced).constData(), &old) != 0
        || !S_ISREG(old.st_mode))
        return;
    // Only root may give a file away; anyone may give it a group they belong to.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, uid_t(-1), old.st_gid) != 0) {
        // Not a group of ours: the file keeps the group it was made with.
    }
    // After the owner: changing it clears the set-id bits.
    if (::fchmod(fd, old.st_mode & 07777) != 0) {
        // A file system without modes (a FAT stick): the new file keeps its default mode.
    }
}

} // namespace ravivar
