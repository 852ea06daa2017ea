#include "app/appsystem.h"

#include "app/notices.h"
#include "app/sleepwake.h"

#include <QDBusConnection>
#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

namespace ravivar {

void useStartingConsole() { }

QString sessionUserKey()
{
    return QString::number(::getuid());
}

QString privateRunFolder()
{
    const uid_t uid = ::getuid();
    const QByteArray path = "/tmp/ravivar-" + QByteArray::number(uint(uid));
    ::mkdir(path.constData(), 0700);
    struct stat info
    {
    };
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != uid)
        return QString();
    if ((info.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0)
        return QString();
    return QFile::decodeName(path);
}

ReloadWatch::Stamp ReloadWatch::stampOf(const QString &path)
{
    Stamp s;
    struct stat info
    {
    };
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return s;
    s.exists = true;
    s.device = quint64(info.st_dev);
    s.inode = quint64(info.st_ino);
    s.size = qint64(info.st_size);
    s.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    s.changedNs = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return s;
}

void watchSystemTimeJumps(Context &ctx)
{
    watchTimeJumps(ctx, QDBusConnection::systemBus());
    useDueTimer(ctx);
    useSleepLocks(ctx, QDBusConnection::systemBus());
}

} // namespace ravivar
