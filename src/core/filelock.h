#pragma once

#include <QString>
#include <chrono>

namespace ravivar {

// An advisory lock for a file that several processes rewrite (read, change, rename over it):
// an exclusive lock on a hidden file beside it (".RAVIVAR.LST.lock" for "RAVIVAR.LST"), which
// the system releases when the holder ends, however it ends. The lock file stays in place.
class FileLock
{
public:
    // How long a rewrite waits for another one before it gives up.
    static constexpr std::chrono::milliseconds DefaultWait { 10000 };

    explicit FileLock(const QString &path);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    // Waits at most `wait` for the lock; false, with the reason in Japanese, when it cannot be
    // had (another process holds it all that time, or the lock file cannot be made).
    bool lock(std::chrono::milliseconds wait = DefaultWait, QString *error = nullptr);
    void unlock();
    bool isLocked() const { return m_locked; }
    const QString &lockPath() const { return m_lockPath; }

    static QString lockPathFor(const QString &path);

private:
    QString m_path;
    QString m_lockPath;
    qintptr m_handle = -1;
    bool m_locked = false;
};

} // namespace ravivar
