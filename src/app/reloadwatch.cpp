#include "app/reloadwatch.h"

#include "app/sequences.h"
#include "core/context.h"
#include "core/runguard.h"
#include "core/textfile.h"
#include "core/titles.h"
#include "schedule/pending.h"
#include "schedule/scheduler.h"
#include "schedule/upcoming.h"

#include <QFile>
#include <QFileInfo>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

// Sooner than this the scheduler will surely have taken a due entry.
constexpr int DueEntryWaitMs = 100;

} // namespace

ReloadWatch::ReloadWatch(Context &ctx, const Owners &owners, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_owners(owners)
{
    m_quiet.setSingleShot(true);
    connect(&m_quiet, &QTimer::timeout, this, &ReloadWatch::quiet);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &ReloadWatch::fileChanged);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &ReloadWatch::folderChanged);
    connect(&ctx, &Context::filesLoading, this, &ReloadWatch::filesLoading);
    connect(&ctx, &Context::filesLoaded, this, &ReloadWatch::filesLoaded);
    // Queued: the run's own caller takes the next entry before a reload rebuilds the list.
    connect(&ctx, &Context::entryFinished, this, &ReloadWatch::runEnded, Qt::QueuedConnection);
}

ReloadWatch::~ReloadWatch() = default;

QStringList ReloadWatch::watchedFiles() const
{
    return m_watcher.files();
}

void ReloadWatch::filesLoading(const QString &reservPath, const QString &macroPath)
{
    m_loading = true;
    // What is read from here on is what the program holds: a change after this moment is news.
    const auto take = [](Watched &file, const QString &path) {
        if (file.path != path) {
            file.path = path;
            file.absolute = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
        }
        file.stamp = stampOf(file.absolute);
        file.changed = false;
        // The load tells of a missing file itself.
        file.toldMissing = !fileExists(path);
    };
    take(m_reserv, reservPath);
    take(m_macro, macroPath);
}

void ReloadWatch::filesLoaded()
{
    m_loading = false;
    arm();
    if (m_pending && !m_reloading) {
        m_pending = false;
        m_quiet.start(QuietMs);
    }
}

void ReloadWatch::fileChanged(const QString &path)
{
    // Written, replaced or removed: the watcher drops a file that was renamed over or deleted,
    // so it is armed again on the path.
    if (path == m_reserv.absolute)
        changed(m_reserv);
    if (path == m_macro.absolute)
        changed(m_macro);
}

void ReloadWatch::folderChanged()
{
    // A folder made again under a watched parent is watched from now on; what was written into
    // it before that shows in the stamps below.
    arm();
    // Any file of the folder: only the files in use count.
    for (Watched *file : { &m_reserv, &m_macro }) {
        if (!file->absolute.isEmpty() && stampOf(file->absolute) != file->stamp)
            changed(*file);
    }
}

void ReloadWatch::changed(Watched &file)
{
    file.changed = true;
    arm();
    m_quiet.start(QuietMs);
}

void ReloadWatch::quiet()
{
    if (m_loading || m_reloading || RunGuard::underWay(m_ctx)) {
        m_pending = true; // the end of the load or run starts the wait again
        return;
    }
    const QDateTime now = m_ctx.clock().now();
    // A rebuild within the second in which an entry ended would list that entry again.
    if (m_lastRunEnd.isValid() && now.toSecsSinceEpoch() <= m_lastRunEnd.toSecsSinceEpoch()) {
        m_quiet.start(1000 - now.time().msec() + 1);
        return;
    }
    // The pending entry is due: it runs first, then the list is read again.
    const std::optional<QDateTime> due = pendingDue(m_owners.scheduler);
    if (due && *due <= now && m_owners.scheduler.timer().isActive()) {
        m_quiet.start(DueEntryWaitMs);
        return;
    }
    reload();
}

void ReloadWatch::runEnded()
{
    m_lastRunEnd = m_ctx.clock().now();
    if (m_pending && !m_loading && !m_reloading) {
        m_pending = false;
        m_quiet.start(0);
    }
}

bool ReloadWatch::tellIfMissing(Watched &file)
{
    if (file.path.isEmpty() || fileExists(file.path)) {
        file.toldMissing = false;
        return false;
    }
    if (!file.toldMissing) {
        file.toldMissing = true;
        file.stamp = stampOf(file.absolute);
        // The reservation file's telling is shared with the rebuild at midnight, which then
        // stays silent about it.
        if (&file == &m_reserv)
            tell(m_ctx, reservMissing(m_ctx, file.path));
        else
            m_ctx.dialogs().message(missingFileText(m_ctx, file.path), MessageTitle);
    }
    return true;
}

void ReloadWatch::reload()
{
    m_reloading = true;
    const bool reservMissing = tellIfMissing(m_reserv);
    const bool macroMissing = tellIfMissing(m_macro);
    // Without the reservation file there is nothing to rebuild from: the upcoming list stays.
    // Without the macro file the macros read last stay, and the reservations are read again
    // only when they have changed.
    if (!reservMissing && (m_reserv.changed || (m_macro.changed && !macroMissing))) {
        // The settings boxes may hold paths that were not accepted: the files in use are read.
        reloadFiles(m_ctx, m_owners, m_reserv.path, m_macro.path, !macroMissing);
        Q_EMIT reloaded();
    }
    m_reloading = false;
    if (m_pending) {
        m_pending = false;
        m_quiet.start(QuietMs);
    }
}

void ReloadWatch::arm()
{
    QStringList files;
    QStringList folders;
    for (const Watched *file : { &m_reserv, &m_macro }) {
        if (file->absolute.isEmpty())
            continue;
        const QFileInfo info(file->absolute);
        if (info.exists() && !files.contains(file->absolute))
            files.append(file->absolute);
        // An editor's save through a new file and a rename, and a file made again, show in the
        // folder; so does a change behind a link in the folder of the file it points to.
        QStringList dirs = { info.absolutePath() };
        if (info.isSymLink())
            dirs.append(QFileInfo(info.canonicalFilePath()).absolutePath());
        for (QString dir : dirs) {
            // A folder that has gone (a stick pulled): its nearest parent that is still there
            // tells when it is made again.
            while (!QFileInfo(dir).isDir()) {
                const QString parent = QFileInfo(dir).absolutePath();
                if (parent == dir)
                    break;
                dir = parent;
            }
            if (!folders.contains(dir) && QFileInfo(dir).isDir())
                folders.append(dir);
        }
    }
    const auto update = [this](const QStringList &watched, const QStringList &wanted) {
        for (const QString &path : watched) {
            if (!wanted.contains(path))
                m_watcher.removePath(path);
        }
        for (const QString &path : wanted) {
            if (!watched.contains(path))
                m_watcher.addPath(path);
        }
    };
    update(m_watcher.files(), files);
    update(m_watcher.directories(), folders);
}

} // namespace ravivar
