#pragma once

#include "core/clock.h"
#include "core/dialogs.h"
#include "core/form.h"
#include "core/runlog.h"
#include "core/runoutcome.h"
#include "core/settingsvalue.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

namespace ravivar {

// What one running program works on besides its owners: the settings, the clock, the run log and
// the seams. The owners (the link, the macro book, the scheduler) are made as its children by the
// composition root and handed to whoever needs them (execution/owners.h). Procedures take it by
// reference; tests build as many as they like.
class NoticesRuntime;

class Context : public QObject
{
    Q_OBJECT

public:
    // dialogs: the seam that shows every box. Without one (a check of lines, the command-line
    // import) no one can be asked: procedures below the app give what they would tell as values.
    explicit Context(std::unique_ptr<Dialogs> dialogs = nullptr, QObject *parent = nullptr);
    ~Context() override;

    // The program's title with its version, set once by the start; empty before it.
    const QString &appTitle() const { return m_appTitle; }
    void setAppTitle(const QString &title) { m_appTitle = title; }

    // The settings as last read (the load, 決定, a reload), and their owner.
    const Settings &settings() const { return m_settings.value(); }
    SettingsOwner &settingsOwner() { return m_settings; }
    const QString &iniPath() const { return m_settings.path(); }

    Clock &clock() { return m_clock; }
    // The run log the second tab shows.
    RunLog &runLog() { return m_runLog; }
    const RunLog &runLog() const { return m_runLog; }
    const Clock &clock() const { return m_clock; }
    // The folder of the executable (or where tests put it), no trailing slash.
    const QString &appFolder() const { return m_appFolder; }
    void setAppFolder(const QString &folder) { m_appFolder = folder; }

    // The reservation file last told missing; empty once it is found. Keeps the list check and
    // the rebuild that follows it from telling the same missing file twice. Set where the
    // reservation file is read.
    QString &reservMissingTold() { return m_reservMissingTold; }
    // The reservation file's lines as the editor saved them, having shown every error in them:
    // a list check that reads exactly these asks nothing.
    QStringList &reservShownInEditor() { return m_reservShownInEditor; }
    // Opens the editor at a line of the reservation file (0-based): set while a window can.
    std::function<void(int)> &editReservLine() { return m_editReservLine; }

    // The journal and the desktop's notices, once enableNotices has made them (a child of this
    // context); nullptr while they are off.
    NoticesRuntime *notices() const { return m_notices; }
    void setNotices(NoticesRuntime *notices) { m_notices = notices; }
    // The runs under way that will be logged, innermost last: runEntry's, so that the program's
    // end in mid-run can log them as cut.
    QList<RunOutcome *> &runsToLog() { return m_runsToLog; }

    Dialogs &dialogs() { return *m_dialogs; }

    // Procedures call this after changing a part of what the window shows, so it can show it.
    void changed(FormPart part) { Q_EMIT formChanged(part); }

Q_SIGNALS:
    void formChanged(FormPart part);
    // runEntry emits this when an entry has finished and the busy sign is gone, so that a
    // scheduler tick that came due during the run can go on.
    void entryFinished();
    // runEntry tells of every run it logs (the list check's dry runs are not told): as it
    // begins (a manual run, or the entry's due moment, invalid when it cannot be read), and with
    // its outcome at the end.
    void entryStarted(bool manual, const QDateTime &due);
    void entryLogged(const RunOutcome &outcome);
    // Around every reading of the reservation and macro files in use (the load sequence, the
    // settings accept, a reload), so that whoever watches those files knows what was read.
    void filesLoading(const QString &reservPath, const QString &macroPath);
    void filesLoaded();

private:
    Clock m_clock;
    SettingsOwner m_settings;
    RunLog m_runLog;
    QString m_appFolder;
    QString m_appTitle;
    QString m_reservMissingTold;
    QStringList m_reservShownInEditor;
    std::function<void(int)> m_editReservLine;
    NoticesRuntime *m_notices = nullptr;
    QList<RunOutcome *> m_runsToLog;
    std::unique_ptr<Dialogs> m_dialogs;
    int m_runDepth = 0; // RunGuard's alone
    bool m_runCut = false; // RunGuard's alone
    RunMark m_runMark = RunMark::None; // RunGuard's alone
    friend class RunGuard;
};

// Where the sample reservation and macro files are: examples beside the program (a folder
// unpacked anywhere), share/ravivar/examples beside an installed program, else the examples of
// the source tree the program was built from.
QString examplesFolder(const QString &appFolder);
// The message for a reservation or macro file that is not there: the path, " がありません", and
// on a second line where the samples are.
QString missingFileText(const Context &ctx, const QString &path);

} // namespace ravivar
