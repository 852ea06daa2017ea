/*
 * Supplies the Windows side of what the program asks of the system: joining the starting console,
 * naming the user and a per-user run folder, the one-program lock, file stamps for the reload
 * watch, and the time-jump watch. The lock is a one-byte range far past the file's data.
 * takeProgramLock locks it exclusively and keeps the handle, which writeProgramLock and
 * dropProgramLock later use. readProgramLock tries a shared lock to learn whether someone holds
 * it, then reads what the holder wrote.
 */
#include "app/appsystem.h"

#include "app/noticesruntime.h"
#include "app/sleepwake.h"
#include "core/context.h"
#include "desktop/timewatch.h"

#include <QCryptographicHash>
#include <QDir>
#include <QStandardPaths>
#include <cstdio>
#include <cstdlib>
#include <windows.h>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

// The output code page found before it was switched to UTF-8. It stays zero while nothing was
// switched, and restoreConsoleCodePage then leaves the console alone.
UINT consoleCodePageBefore = 0;

// A window program started from a console gets no standard handles, or handles of unknown type;
// either way, output written there would be lost.
bool leadsNowhere(DWORD which)
{
    const HANDLE h = GetStdHandle(which);
    return h == nullptr || h == INVALID_HANDLE_VALUE || GetFileType(h) == FILE_TYPE_UNKNOWN;
}

// The starting console keeps its own code page once the program has gone.
void restoreConsoleCodePage()
{
    // Output still buffered is flushed first, so it reaches the console while the page is still
    // UTF-8.
    std::fflush(nullptr);
    if (consoleCodePageBefore != 0)
        SetConsoleOutputCP(consoleCodePageBefore);
}

} // namespace

void useStartingConsole()
{
    // Streams handed in (a file, a pipe, a console program's own) are kept as they are.
    const bool out = leadsNowhere(STD_OUTPUT_HANDLE);
    const bool err = leadsNowhere(STD_ERROR_HANDLE);
    // The parent's console is joined only when a stream leads nowhere. If the parent has no
    // console, AttachConsole fails and the streams stay as they are.
    if ((out || err) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        // A failed reopen ends here and leaves the code page untouched.
        if (out && std::freopen("CONOUT$", "w", stdout) == nullptr)
            return;
        if (err && std::freopen("CONOUT$", "w", stderr) == nullptr)
            return;
    }
    // GetConsoleOutputCP gives zero when the process has no console, so a process with no console,
    // or one already in UTF-8, changes nothing. The old page is kept, and put back at exit, only
    // when the switch succeeded.
    const UINT before = GetConsoleOutputCP();
    if (before != 0 && before != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
        consoleCodePageBefore = before;
        std::atexit(restoreConsoleCodePage);
    }
}

QString sessionUserKey()
{
    wchar_t name[256];
    // GetUserNameW takes the buffer size in characters and, on success, sets it to the length
    // including the terminating null, hence size - 1. A name that does not fit, or any other
    // failure, falls back to USERNAME and then to "user".
    DWORD size = DWORD(std::size(name));
    if (GetUserNameW(name, &size) && size > 1)
        return QString::fromWCharArray(name, int(size - 1));
    return qEnvironmentVariable("USERNAME", u"user"_s);
}

QString privateRunFolder(QString *reason)
{
    // The local application data is the user's own (from the system, not the environment); the
    // folder is named after the user as well, should a profile be shared.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // The user key is hashed and 16 hex digits are kept, so the folder name holds only hex digits
    // whatever the user name holds: <base>/ravivar/run-<16 hex digits>.
    const QByteArray user
        = QCryptographicHash::hash(sessionUserKey().toUtf8(), QCryptographicHash::Sha1).toHex();
    const QString folder = base + u"/ravivar/run-"_s + QString::fromLatin1(user.left(16));
    if (base.isEmpty() || !QDir().mkpath(folder)) {
        if (reason)
            *reason = u"ユーザーのアプリケーションデータのフォルダーがありません"_s;
        return QString();
    }
    return folder;
}

namespace {

// The byte locked, far beyond what the file holds: the holder's words stay readable (Windows
// keeps others from reading a locked range).
constexpr DWORD LockOffsetHigh = 0x40000000;

// For writing, OPEN_ALWAYS makes the file when it is missing; for reading, OPEN_EXISTING fails
// instead, so a reader never creates it. Sharing read and write lets a reader open the file while
// the holder keeps it open.
HANDLE openLockFile(const QString &path, bool write)
{
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    return CreateFileW(native.c_str(), write ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, write ? OPEN_ALWAYS : OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL, nullptr);
}

// LOCKFILE_FAIL_IMMEDIATELY makes a lock that is already taken fail at once instead of waiting.
// The range is one byte whose offset has LockOffsetHigh as its upper 32 bits.
bool lockByte(HANDLE h, bool exclusive)
{
    OVERLAPPED at {};
    at.OffsetHigh = LockOffsetHigh;
    return LockFileEx(
        h, (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
}

void unlockByte(HANDLE h)
{
    OVERLAPPED at {};
    at.OffsetHigh = LockOffsetHigh;
    UnlockFileEx(h, 0, 1, 0, &at);
}

} // namespace

ProgramLock takeProgramLock(const QString &path)
{
    ProgramLock lock;
    const HANDLE h = openLockFile(path, true);
    if (h == INVALID_HANDLE_VALUE) {
        lock.state = ProgramLock::State::Unsafe;
        lock.reason = path + u" を開けません"_s;
        return lock;
    }
    // ERROR_LOCK_VIOLATION means another process holds the byte; any other failure leaves the lock
    // unknown, so it counts as Unsafe. The handle is closed either way, since only a Taken lock
    // keeps it.
    if (!lockByte(h, true)) {
        const DWORD error = GetLastError();
        CloseHandle(h);
        lock.state
            = error == ERROR_LOCK_VIOLATION ? ProgramLock::State::Held : ProgramLock::State::Unsafe;
        lock.reason = path + u" をロックできません"_s;
        return lock;
    }
    lock.state = ProgramLock::State::Taken;
    lock.handle = reinterpret_cast<qintptr>(h);
    return lock;
}

bool writeProgramLock(qintptr handle, const QByteArray &content)
{
    const HANDLE h = reinterpret_cast<HANDLE>(handle);
    DWORD written = 0;
    // Moving to the start and cutting the file there drops the old content, so a shorter text
    // leaves no tail of the previous one. The write counts only when every byte went out.
    return SetFilePointer(h, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER && SetEndOfFile(h)
        && WriteFile(h, content.constData(), DWORD(content.size()), &written, nullptr)
        && written == DWORD(content.size());
}

void dropProgramLock(qintptr handle)
{
    // -1 is the handle of a lock that was never Taken.
    if (handle == -1)
        return;
    const HANDLE h = reinterpret_cast<HANDLE>(handle);
    unlockByte(h);
    CloseHandle(h);
}

ProgramLock readProgramLock(const QString &path)
{
    ProgramLock lock;
    const HANDLE h = openLockFile(path, false);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A missing file or folder means no program holds the lock, so it stays Free with no
        // reason.
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            lock.state = ProgramLock::State::Unsafe;
            lock.reason = path + u" を開けません"_s;
        }
        return lock;
    }
    // A shared lock succeeds only while no one holds the exclusive one. It is given back at once
    // and the lock reads as Free.
    if (lockByte(h, false)) {
        unlockByte(h);
        CloseHandle(h);
        return lock;
    }
    // Any failure of the shared lock counts as Held. One read of up to 4096 bytes is taken as the
    // holder's text; if nothing is read, content stays empty.
    lock.state = ProgramLock::State::Held;
    char buffer[4096];
    DWORD got = 0;
    if (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0)
        lock.content = QByteArray(buffer, qsizetype(got));
    CloseHandle(h);
    return lock;
}

bool peerIsThisUser(qintptr)
{
    // The pipe admits this user alone (QLocalServer::UserAccessOption).
    return true;
}

bool displayAvailable(int, const char *const *)
{
    return true;
}

ReloadWatch::Stamp ReloadWatch::stampOf(const QString &path)
{
    Stamp s;
    if (path.isEmpty())
        return s;
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    // Opened for its attributes alone, shared every way, so the program that writes it is never
    // in the way.
    HANDLE h = CreateFileW(native.c_str(), FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return s;
    BY_HANDLE_FILE_INFORMATION info {};
    const bool ok = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    if (!ok)
        return s;
    // FILETIME counts 100-nanosecond ticks, so multiplying by 100 gives nanoseconds: 10,000,000
    // ticks become 1,000,000,000 ns, one second.
    const auto ns = [](const FILETIME &t) {
        return qint64((quint64(t.dwHighDateTime) << 32) | t.dwLowDateTime) * 100;
    };
    s.exists = true;
    // The volume serial number and the file index fill device and inode, so a file swapped in at
    // the same path gets a different stamp.
    s.device = info.dwVolumeSerialNumber;
    s.inode = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    s.size = qint64((quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    s.modifiedNs = ns(info.ftLastWriteTime);
    s.changedNs = ns(info.ftCreationTime);
    return s;
}

SleepGuard *watchSystemTimeJumps(Context &ctx, const Owners &owners)
{
    NoticesRuntime *rt = noticesRuntime(ctx);
    // With no runtime, or with a watch already made, this returns nullptr and makes nothing, so a
    // second call adds no second watch, due timer or sleep guard.
    if (!rt || rt->timeWatch)
        return nullptr;
    rt->timeWatch = new TimeWatch(ctx.clock(), rt);
    useDueTimer(ctx, owners);
    return &useSleepLocks(ctx, owners);
}

} // namespace ravivar
