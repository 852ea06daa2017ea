#include "core/filelock.h"

#include "core/reasons.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

QString systemReason(int error)
{
    return japaneseReason(QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace

FileLock::FileLock(const QString &path)
    : m_path(path)
    , m_lockPath(lockPathFor(path))
{
}

FileLock::~FileLock()
{
    unlock();
}

QString FileLock::lockPathFor(const QString &path)
{
    const QFileInfo info(path);
    return info.dir().filePath(u"."_s + info.fileName() + u".lock"_s);
}

bool FileLock::lock(std::chrono::milliseconds wait, QString *error)
{
    if (m_locked)
        return true;
    const auto fail = [&](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    const QByteArray name = QFile::encodeName(m_lockPath);
    // Never through a link someone else put there; read-only is enough for flock(), so a lock
    // file made by another user of a shared folder still serves.
    int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    int why = errno;
    if (fd < 0 && why == EACCES) {
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0 && errno != ENOENT)
            why = errno;
    }
    if (fd < 0) {
        return fail(u"ロックファイル %1 を開けません: %2"_s.arg(
            QDir::toNativeSeparators(m_lockPath), systemReason(why)));
    }
    // flock() has no time limit of its own: try, and wait a little longer each time (the other
    // writer holds it for one read and rename, a few milliseconds).
    const QDeadlineTimer deadline(wait);
    int pause = 1;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            break;
        const int err = errno;
        // A file system without locks (some network shares): written as before, unlocked.
        if (err == ENOLCK || err == EOPNOTSUPP || err == ENOSYS)
            break;
        if (err != EWOULDBLOCK && err != EINTR) {
            ::close(fd);
            return fail(u"%1 をロックできません: %2"_s.arg(
                QDir::toNativeSeparators(m_path), systemReason(err)));
        }
        if (deadline.hasExpired()) {
            ::close(fd);
            return fail(
                u"ほかのプログラムが %1 を書き換えている途中です（%2 秒待っても終わりませんでした）"_s
                    .arg(QDir::toNativeSeparators(m_path))
                    .arg(double(wait.count()) / 1000.0));
        }
        QThread::msleep(
            ulong(std::min<qint64>(pause, std::max<qint64>(1, deadline.remainingTime()))));
        pause = std::min(pause * 2, 50);
    }
    m_handle = fd;
    m_locked = true;
    return true;
}

void FileLock::unlock()
{
    if (m_handle >= 0)
        ::close(int(m_handle)); // closing the last descriptor releases the lock
    m_handle = -1;
    m_locked = false;
}

} // namespace ravivar
