/*
 * Windows form of the file lock: it opens or makes a hidden file beside the target and holds an
 * exclusive lock on its first byte through the open handle. lock() retries the non-blocking lock
 * with growing pauses until the deadline; unlock() and the destructor close the handle, which
 * drops the lock.
 */
#include "core/filelock.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <windows.h>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

QString errorText(DWORD code)
{
    wchar_t *buf = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t *>(&buf), 0, nullptr);
    // FormatMessageW allocates buf itself; a failed or empty lookup falls back to the numeric
    // code.
    QString text = n ? QString::fromWCharArray(buf, int(n)).trimmed() : QString();
    LocalFree(buf);
    return text.isEmpty() ? u"エラー "_s + QString::number(code) : text;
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
    const std::wstring name = QDir::toNativeSeparators(m_lockPath).toStdWString();
    HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
        FILE_ATTRIBUTE_HIDDEN, nullptr);
    // Without write access, a lock file that already exists, opened for reading alone, still takes
    // the lock.
    if (h == INVALID_HANDLE_VALUE)
        h = CreateFileW(name.c_str(), GENERIC_READ,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
            nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return fail(u"ロックファイル %1 を開けません: %2"_s.arg(
            QDir::toNativeSeparators(m_lockPath), errorText(GetLastError())));
    }
    // LockFileEx waits without a limit: try, and wait a little longer each time.
    const QDeadlineTimer deadline(wait);
    int pause = 1;
    for (;;) {
        OVERLAPPED at {};
        // Locks one byte at offset zero; FAIL_IMMEDIATELY makes a held lock return
        // ERROR_LOCK_VIOLATION instead of waiting.
        if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
            break;
        const DWORD why = GetLastError();
        // Any other error is not contention, so waiting longer would not help.
        if (why != ERROR_LOCK_VIOLATION && why != ERROR_IO_PENDING) {
            CloseHandle(h);
            return fail(u"%1 をロックできません: %2"_s.arg(
                QDir::toNativeSeparators(m_path), errorText(why)));
        }
        if (deadline.hasExpired()) {
            CloseHandle(h);
            return fail(
                u"ほかのプログラムが %1 を書き換えている途中です（%2 秒待っても終わりませんでした）"_s
                    .arg(QDir::toNativeSeparators(m_path))
                    .arg(double(wait.count()) / 1000.0));
        }
        // Pauses double from 1 ms up to 50 ms (1, 2, 4 … 32, 50) and never outlast the deadline's
        // remaining time, though each is at least 1 ms.
        QThread::msleep(
            ulong(std::min<qint64>(pause, std::max<qint64>(1, deadline.remainingTime()))));
        pause = std::min(pause * 2, 50);
    }
    // The handle is kept so that unlock() can close it; -1 means none is held.
    m_handle = qintptr(h);
    m_locked = true;
    return true;
}

void FileLock::unlock()
{
    if (m_handle != -1)
        CloseHandle(HANDLE(m_handle)); // closing the handle releases the lock
    m_handle = -1;
    m_locked = false;
}

} // namespace ravivar
