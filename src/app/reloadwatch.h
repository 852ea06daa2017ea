#pragma once

#include "execution/owners.h"

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

namespace ravivar {

class Context;

// Reloads the reservation and macro files in use when they change on disk: written in place,
// replaced through a rename, or deleted and made again. The files and their folders are watched
// (no polling); a burst of changes gives one reload, QuietMs after the last of them. A change
// during a run, a list check or another load waits for it to end. A file that disappears is told
// once and read again when it is back; meanwhile the program keeps what it read last.
class ReloadWatch : public QObject
{
    Q_OBJECT

public:
    static constexpr int QuietMs = 400;

    ReloadWatch(Context &ctx, const Owners &owners, QObject *parent = nullptr);
    ~ReloadWatch() override;

    // The files that the last load read, as watched.
    QStringList watchedFiles() const;

Q_SIGNALS:
    // After each reload that this watch started.
    void reloaded();

private:
    // What a file on disk is at one moment: a change of any of these is a change of the file.
    struct Stamp
    {
        bool exists = false;
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = -1;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;
        bool operator==(const Stamp &) const = default;
    };
    struct Watched
    {
        QString path; // as the settings name it
        QString absolute;
        Stamp stamp; // when the last load began to read it
        bool toldMissing = false;
        bool changed = false; // since the last load began to read it
    };

    static Stamp stampOf(const QString &path);
    void filesLoading(const QString &reservPath, const QString &macroPath);
    void filesLoaded();
    void fileChanged(const QString &path);
    void folderChanged();
    void changed(Watched &file);
    void quiet();
    void runEnded();
    void reload();
    void arm();
    bool tellIfMissing(Watched &file);

    Context &m_ctx;
    const Owners m_owners;
    QFileSystemWatcher m_watcher;
    QTimer m_quiet;
    Watched m_reserv;
    Watched m_macro;
    bool m_loading = false; // between filesLoading and filesLoaded
    bool m_reloading = false; // within reload(), boxes included
    bool m_pending = false; // a change waits for a run or a load to end
    QDateTime m_lastRunEnd;
};

} // namespace ravivar
