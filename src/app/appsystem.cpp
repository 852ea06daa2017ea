/*
 * Supplies Linux system services: a private folder for run files, an exclusive flock on a file
 * that is checked for owner and rights, peer credential checks on local sockets, a test for a
 * reachable display, file stamps and the clock-jump and sleep hookup. takeProgramLock holds the
 * descriptor open, writeProgramLock rewrites its content, and dropProgramLock closes it to release
 * the lock. readProgramLock lets another process see whether the lock is held and read what it
 * says.
 */
#include "app/appsystem.h"

#include "app/notices.h"
#include "app/sleepwake.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ravivar {

using namespace Qt::StringLiterals;

void useStartingConsole() { }

QString sessionUserKey()
{
    // The real user id as text, so each user gets a different key.
    return QString::number(::getuid());
}

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A folder only this user can reach: a real folder of its own, with no rights for anyone else
// (given back to the user alone when `fix` is set).
bool privateFolder(const QByteArray &path, bool fix)
{
    // lstat is used rather than stat, so a symbolic link to a folder fails S_ISDIR and is refused.
    struct stat info
    {
    };
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode)
        || info.st_uid != ::geteuid())
        return false;
    // Every group and other bit (077) must be clear. With fix set, a folder of this user with
    // broader rights is narrowed to 0700 and accepted when chmod succeeds.
    return (info.st_mode & 077) == 0 || (fix && ::chmod(path.constData(), 0700) == 0);
}

// A folder no one else can change a file in: this user's or root's, writable by no one else
// unless no one may remove another's file there (the sticky bit, as /tmp has it).
bool unchangeableFolder(const QByteArray &path, QString *reason)
{
    struct stat info
    {
    };
    if (::stat(path.constData(), &info) != 0) {
        *reason
            = QFile::decodeName(path) + u" を調べられません（"_s + systemReason(errno) + u"）"_s;
        return false;
    }
    // /tmp passes as root's with mode 1777 because its sticky bit is set. A folder of another user
    // fails, and so does one with mode 0775 and no sticky bit.
    if (!S_ISDIR(info.st_mode) || (info.st_uid != ::geteuid() && info.st_uid != 0)
        || ((info.st_mode & 022) != 0 && (info.st_mode & S_ISVTX) == 0)) {
        *reason = QFile::decodeName(path) + u" はほかのユーザーも変更できるフォルダーです"_s;
        return false;
    }
    return true;
}

// The lock file as opened: a plain file of this user's that no one else may write.
bool ownLockFile(int fd, const QString &path, QString *reason)
{
    struct stat info
    {
    };
    // fstat on the opened descriptor checks the very file that will be locked, whatever the path
    // may name afterwards.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()
        || (info.st_mode & 022) != 0) {
        *reason = path + u" はこのユーザーだけのファイルではありません"_s;
        return false;
    }
    return true;
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    // For example, "a/b" gives "a", while "/x" and "x" both give "/".
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

} // namespace

QString privateRunFolder(QString *reason)
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    // The runtime folder is accepted only when it is absolute and already private; its rights are
    // never changed here.
    if (runtime.startsWith('/') && privateFolder(runtime, false))
        return QFile::decodeName(runtime);
    // A start without the session's runtime folder (cron, su, a script): the user's own cache.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    QString why;
    if (cache.isEmpty() || !QDir().mkpath(cache)) {
        why = u"ユーザーのキャッシュフォルダーがありません"_s;
    } else if (unchangeableFolder(QFile::encodeName(cache), &why)) {
        const QByteArray folder = QFile::encodeName(cache + u"/ravivar"_s);
        ::mkdir(folder.constData(), 0700);
        if (privateFolder(folder, true))
            return QFile::decodeName(folder);
        why = QFile::decodeName(folder) + u" はこのユーザーだけのフォルダーではありません"_s;
    }
    // An empty result means no folder; reason, when asked for, says why.
    if (reason)
        *reason = why;
    return QString();
}

ProgramLock takeProgramLock(const QString &path)
{
    ProgramLock lock;
    const QByteArray name = QFile::encodeName(path);
    // The state starts as Unsafe, so each early return reports that, with the reason set by the
    // check that failed.
    lock.state = ProgramLock::State::Unsafe;
    if (!unchangeableFolder(folderOf(name), &lock.reason))
        return lock;
    const int fd
        = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd < 0) {
        lock.reason = path + u" を開けません（"_s + systemReason(errno) + u"）"_s;
        return lock;
    }
    if (!ownLockFile(fd, path, &lock.reason)) {
        ::close(fd);
        return lock;
    }
    // The flock does not block. EWOULDBLOCK means another open file holds it, so the state becomes
    // Held with no reason; any other error stays Unsafe with a reason.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            lock.state = ProgramLock::State::Held;
        else
            lock.reason = path + u" をロックできません（"_s + systemReason(error) + u"）"_s;
        return lock;
    }
    lock.state = ProgramLock::State::Taken;
    // The descriptor stays open in the lock; closing it releases the flock.
    lock.handle = fd;
    return lock;
}

bool writeProgramLock(qintptr handle, const QByteArray &content)
{
    const int fd = int(handle);
    // Truncating first and then writing at offset 0 replaces the whole content. A short write
    // counts as a failure.
    return ::ftruncate(fd, 0) == 0
        && ::pwrite(fd, content.constData(), std::size_t(content.size()), 0) == content.size();
}

void dropProgramLock(qintptr handle)
{
    if (handle >= 0)
        ::close(int(handle)); // the lock goes with the last descriptor
}

ProgramLock readProgramLock(const QString &path)
{
    ProgramLock lock;
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0) {
        // A missing file returns the lock as constructed, with no reason.
        if (errno != ENOENT) {
            lock.state = ProgramLock::State::Unsafe;
            lock.reason = path + u" を開けません（"_s + systemReason(errno) + u"）"_s;
        }
        return lock;
    }
    if (!unchangeableFolder(folderOf(name), &lock.reason) || !ownLockFile(fd, path, &lock.reason)) {
        ::close(fd);
        lock.state = ProgramLock::State::Unsafe;
        return lock;
    }
    // A shared lock that can be taken means no one holds the exclusive one; closing the descriptor
    // releases that shared lock at once.
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
        ::close(fd);
        return lock;
    }
    lock.state = ProgramLock::State::Held;
    char buffer[4096];
    // At most 4096 bytes of content are read; any longer content is cut off.
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, 0);
    if (got > 0)
        lock.content = QByteArray(buffer, qsizetype(got));
    ::close(fd);
    return lock;
}

bool peerIsThisUser(qintptr socketDescriptor)
{
    ucred peer {};
    socklen_t size = sizeof peer;
    // SO_PEERCRED gives the credentials of the process at the other end of a Unix socket. The size
    // check rejects a partial answer.
    return ::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0
        && size == sizeof peer && peer.uid == ::geteuid();
}

bool displayAvailable(int argc, const char *const *argv)
{
    // A -platform argument counts as enough, without checking the display it names.
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument = argv[i];
        if (argument == "-platform" || argument == "--platform" || argument.startsWith("-platform=")
            || argument.startsWith("--platform="))
            return true;
    }
    const bool x11 = !qgetenv("DISPLAY").isEmpty();
    const bool wayland = !qgetenv("WAYLAND_DISPLAY").isEmpty();
    const QByteArray platforms = qgetenv("QT_QPA_PLATFORM");
    if (platforms.isEmpty())
        return x11 || wayland;
    // Qt tries each platform named in turn; xcb and wayland still need their display.
    for (const QByteArray &platform : platforms.split(';')) {
        // "wayland;xcb" with only DISPLAY set is true through xcb, and "offscreen" is true with no
        // display at all.
        if (platform.startsWith("xcb") ? x11 : platform.startsWith("wayland") ? wayland : true)
            return true;
    }
    return false;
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
    // Times are in nanoseconds, so two changes within one second still give different stamps.
    s.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    s.changedNs = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return s;
}

SleepGuard *watchSystemTimeJumps(Context &ctx, const Owners &owners)
{
    watchTimeJumps(ctx, QDBusConnection::systemBus());
    useDueTimer(ctx, owners);
    return &useSleepLocks(ctx, owners, QDBusConnection::systemBus());
}

} // namespace ravivar
