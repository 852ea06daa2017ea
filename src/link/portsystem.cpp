#include "link/portsystem.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <limits>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

// The user whose rights the open was made with.
QString userName()
{
    const passwd *pw = ::getpwuid(::geteuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : qEnvironmentVariable("USER", u"$USER"_s);
}

// A member of the group by the group database: what the next login will have.
bool memberByDatabase(gid_t gid)
{
    const passwd *pw = ::getpwuid(::geteuid());
    if (!pw)
        return false;
    const QByteArray name(pw->pw_name);
    const gid_t primary = pw->pw_gid;
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    if (::getgrouplist(name.constData(), primary, groups.data(), &count) < 0) {
        groups.resize(size_t(count));
        if (::getgrouplist(name.constData(), primary, groups.data(), &count) < 0)
            return false;
    }
    groups.resize(size_t(count));
    return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

// A member of the group in this process: what this login has.
bool memberNow(gid_t gid)
{
    if (::getegid() == gid)
        return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int got = ::getgroups(count, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

} // namespace

// A running process named by the serial layer's lock file for the device (LCK..<name> in one of
// the usual lock folders): its number and, when the file or the system says it, its name.
std::optional<PortHolder> portHolder(const QString &path)
{
    QString name = path.startsWith(u"/dev/"_s) ? path.mid(5) : path;
    name.replace(u'/', u'_');
    for (const char *folder : { "/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp",
             "/tmp", "/var/tmp", "/var/lock/lockdev", "/run/lock" }) {
        QFile lock(QString::fromLatin1(folder) + u"/LCK.."_s + name);
        if (!lock.open(QIODevice::ReadOnly))
            continue;
        // Qt writes "pid\nname\n…", other programs the number alone, right-aligned.
        const QList<QByteArray> lines = lock.read(4096).split('\n');
        bool ok = false;
        const qint64 pid = lines.value(0).trimmed().toLongLong(&ok);
        if (!ok || pid <= 0 || pid > std::numeric_limits<pid_t>::max())
            continue;
        if (::kill(pid_t(pid), 0) != 0 && errno != EPERM)
            continue; // a stale lock names nobody
        PortHolder holder { pid, QString::fromUtf8(lines.value(1).trimmed()) };
        if (holder.name.isEmpty()) {
            QFile comm(u"/proc/%1/comm"_s.arg(pid));
            if (comm.open(QIODevice::ReadOnly))
                holder.name = QString::fromUtf8(comm.readAll().trimmed());
        }
        return holder;
    }
    return std::nullopt;
}

// Why the device did not open, as far as the system tells: asked again with a plain open when the
// serial layer's error does not say it.
PortTrouble classifyOpenFailure(const QString &path, SerialPort::SerialPortError error)
{
    const QByteArray file = QFile::encodeName(path);
    if (!QFileInfo::exists(path))
        return PortTrouble::NoDevice;
    if (::faccessat(AT_FDCWD, file.constData(), R_OK | W_OK, AT_EACCESS) != 0
        && (errno == EACCES || errno == EPERM))
        return PortTrouble::NoPermission;
    if (error == SerialPort::PermissionError)
        return PortTrouble::InUse; // allowed, yet refused: locked or held exclusively
    if (error == SerialPort::DeviceNotFoundError)
        return PortTrouble::NoDevice;
    const int fd = ::open(file.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return PortTrouble::Other;
    }
    switch (errno) {
    case EBUSY:
        return PortTrouble::InUse;
    case EACCES:
    case EPERM:
        return PortTrouble::NoPermission;
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case EIO: // a serial device node without the hardware behind it
        return PortTrouble::NoDevice;
    default:
        return PortTrouble::Other;
    }
}

namespace {

// The device's own group, when that group may read and write it.
const group *deviceGroup(const QString &path)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) == 0
        && (info.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP) && info.st_gid != 0)
        return ::getgrgid(info.st_gid);
    return nullptr;
}

// How this user joins the group (a member by the database, not yet in this login, logs in again).
QString joinGroupAdvice(const group *gr, const QString &name)
{
    if (gr && memberByDatabase(gr->gr_gid) && !memberNow(gr->gr_gid)) {
        return u"\n（"_s + userName() + u" はすでに "_s + name
            + u" グループに入っていますが、このログインではまだ有効になっていません）"_s
            + u"\nログアウトしてログインし直すか、コンピューターを再起動してください"_s;
    }
    return u"\n（次のコマンドで "_s + name + u" グループに入り、ログインし直してください）"_s
        + u"\nsudo adduser "_s + userName() + u' ' + name;
}

} // namespace

QString permissionAdvice(const QString &path)
{
    // The device's own group when that group may use it, else the serial ports' group.
    const group *gr = deviceGroup(path);
    if (!gr)
        gr = ::getgrnam("dialout");
    return joinGroupAdvice(gr, gr ? QString::fromLocal8Bit(gr->gr_name) : u"dialout"_s);
}

QString irPermissionAdvice(const QString &path)
{
    if (const group *gr = deviceGroup(path))
        return joinGroupAdvice(gr, QString::fromLocal8Bit(gr->gr_name));
    // No group may use it yet: a udev rule gives it one.
    return u"\n（udev の規則でこのデバイスをグループに渡し、そのグループに入ってください。たとえば"_s
        + u"\n/etc/udev/rules.d/70-lirc.rules に KERNEL==\"lirc[0-9]*\", GROUP=\"video\", MODE=\"0660\" と書き、"_s
        + u"\nsudo adduser "_s + userName() + u" video のあと、ログインし直してください）"_s;
}

QString examplePortDevice()
{
    return u"/dev/ttyUSB0"_s;
}

} // namespace ravivar
