#include "app/sequences.h"
#include "app/notices.h"
#include "app/scheduler.h"

#include "core/caption.h"
#include "core/context.h"
#include "core/runguard.h"
#include "core/textops.h"
#include "core/titles.h"
#include "execution/listcheck.h"
#include "execution/macros.h"
#include "execution/owners.h"
#include "execution/runentry.h"
#include "link/link.h"
#include "link/serialdevices.h"
#include "schedule/pending.h"
#include "schedule/scheduler.h"
#include "schedule/upcoming.h"
#include "settings/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <memory>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

// What the start or a reload has to tell, kept until the scheduler is armed, so that no box left
// unanswered holds the schedule; then shown in its order.
class HeldMessages
{
public:
    void hold(const std::optional<Told> &told)
    {
        if (told)
            m_held.append(*told);
    }
    void release(Context &ctx) const
    {
        for (const Told &told : m_held)
            tell(ctx, told);
    }

private:
    QList<Told> m_held;
};

// Whether index names an occurrence of the upcoming list.
bool isUpcoming(const Scheduler &sch, qsizetype index)
{
    return index >= 0 && index < sch.upcoming().size();
}

// The folder part of a path, a drive letter kept; empty when the path names no folder.
QString folderOf(const QString &path)
{
    const PathParts parts = splitPath(path);
    return parts.drive.isEmpty() ? parts.folder : parts.drive + u':' + parts.folder;
}

} // namespace

void tell(Context &ctx, const std::optional<Told> &told)
{
    if (told)
        ctx.dialogs().message(told->text, told->title);
}

QString windowCaption(Context &ctx, const Owners &owners, bool minimized)
{
    return captionText(ctx.appTitle(), owners.link.state(), minimized,
        owners.scheduler.pendingText(ctx.settings().commandLen));
}

QString programTitle()
{
    const double version
        = RAVIVAR_VERSION_MAJOR + RAVIVAR_VERSION_MINOR * 0.1 + RAVIVAR_VERSION_PATCH * 0.01;
    return u"PalvexTimer "_s + formatFixed2(version);
}

// The files the start wrote (the settings of a first start, starter files in place of missing
// ones): the user is told what is there now, where, and what to do next.
static std::optional<Told> tellStarterFiles(
    const QString &settingsWritten, const QStringList &written)
{
    if (settingsWritten.isEmpty() && written.isEmpty())
        return std::nullopt;
    QStringList lines;
    if (!settingsWritten.isEmpty())
        lines += u"設定（設定タブで変えられます）:\n　"_s + settingsWritten;
    for (const QString &path : written)
        lines += (path.endsWith(u".MAC"_s) ? u"マクロリスト（書き方の説明だけ）:\n　"_s
                                           : u"予約リスト（書き方の説明だけ）:\n　"_s)
            + path;
    return Told { u"次のファイルがなかったので作りました。\n"_s + lines.join(u'\n')
            + u"\n\n次にすること: 設定タブで送信機のポートを選び（USB 変換器は設定ファイルの"
              "[PORTS] に書きます）、Ctrl+E の予約エディタでマクロ（送信機に記憶させたコードの"
              "番号）と予約を書いて保存します。予約はその時刻に実行します。"_s,
        MessageTitle };
}

// Files named by absolute paths that went with a moved folder, found beside the settings: used,
// told once, and the settings then name them relative to their folder.
static std::optional<Told> tellFilesFoundBeside(Context &ctx)
{
    const QList<FoundBeside> found = filesFoundBeside(ctx);
    if (found.isEmpty())
        return std::nullopt;
    QString text
        = u"設定ファイルに書かれた次のファイルが見つからないので、設定ファイルと同じフォルダーにある同じ名前のファイルを使います。\n"_s;
    for (const FoundBeside &file : found) {
        text += u'\n' + QDir::toNativeSeparators(file.stored) + u"\n  → "_s
            + QDir::toNativeSeparators(file.found);
        storeFoundBeside(ctx, file);
    }
    return Told { text, MessageTitle };
}

void loadSequence(Context &ctx, const Owners &owners, const WindowHooks &hooks)
{
    Scheduler &sch = owners.scheduler;
    Link &link = owners.link;
    // Without a window (the service) there is no place to keep on a screen.
    Geometry geometry;
    if (hooks.screenSize) {
        double screenWidth = 0;
        double screenHeight = 0;
        hooks.screenSize(screenWidth, screenHeight);
        geometry = loadGeometry(ctx, screenWidth, screenHeight);
        if (hooks.place)
            hooks.place(geometry);
    }

    ctx.setAppTitle(programTitle());
    // Nothing has been checked yet: the link's state is forced sending or not connected.
    link.setForcedSending(forcedSendingSet(ctx));
    if (pauseAtStartSet(ctx))
        ctx.dialogs().message(u"PalvexTimerを起動します"_s, MessageTitle);

    sch.setListDay(ctx.clock().today());

    tell(ctx, loadSettings(ctx));
    QString settingsWritten;
    if (!QFileInfo::exists(ctx.iniPath())) {
        writeFirstRunFile(ctx, geometry);
        if (QFileInfo::exists(ctx.iniPath()))
            settingsWritten = ctx.iniPath();
    }

    // From here on no box may wait before the scheduler is armed: a machine that starts the
    // program unattended must not lose what comes due while a message waits for an answer.
    // (The PAUSE message above waits on purpose.)
    HeldMessages held;

    held.hold(tellStarterFiles(settingsWritten, writeMissingStarterFiles(ctx)));
    held.hold(tellFilesFoundBeside(ctx));
    held.hold(link.open(ctx.settings().comPort));

    if (hooks.show)
        hooks.show();
    updateCaption(ctx);
    QCoreApplication::processEvents();

    const Settings &in = ctx.settings();
    Q_EMIT ctx.filesLoading(in.reservFile, in.macroFile);
    held.hold(loadMacros(ctx, owners.macros, in.macroFile));
    journalStart(ctx);
    held.hold(buildReservList(ctx, sch, ctx.settings().reservFile));
    startScheduler(ctx, owners);
    advanceNext(ctx, sch);
    notifyStartNotices(ctx); // an unattended start's boxes may wait for hours

    held.release(ctx);
    // The list check arms the scheduler again before its question waits.
    tell(ctx, checkList(ctx, owners, ctx.settings().reservFile));
    Q_EMIT ctx.filesLoaded();
    link.check();
    tellStartNotices(ctx);
}

void acceptSettings(Context &ctx, const Owners &owners, const SettingsDraft &draft)
{
    // A device chosen for the port number: [PORTS] names it from now on.
    const QString device = draft.portDevice.trimmed();
    if (!device.isEmpty() && device != portDevicePath(ctx, draft.comPort))
        storePortDevice(ctx, draft.comPort, device);
    // The transmitter chosen: written when it differs from the one in use.
    const TransmitterSettings &tx = ctx.settings().transmitter;
    const TransmitterSettings chosen
        = chosenTransmitter(tx, draft.transmitter, draft.transmitterTarget);
    if (chosen.kind != tx.kind || chosen.socket != tx.socket || chosen.address != tx.address
        || chosen.device != tx.device)
        storeTransmitter(ctx, chosen);
    saveSettings(ctx, draft);
    if (owners.link.choiceChanged(ctx.settings().comPort))
        tell(ctx, owners.link.open(ctx.settings().comPort));
    ctx.reservMissingTold().clear(); // the user asked for this load: tell once again
    reloadFiles(ctx, owners, ctx.settings().reservFile, ctx.settings().macroFile);
    owners.link.check();
}

PortDevices portDevicesFor(const Context &ctx, int port)
{
    PortDevices d;
    d.device = portDevicePath(ctx, port);
    d.offered = QStringList { d.device };
    for (const QString &device : serialDevicesPresent()) {
        if (!d.offered.contains(device))
            d.offered += device;
    }
    return d;
}

void reloadFiles(Context &ctx, const Owners &owners, const QString &reservPath,
    const QString &macroPath, bool macros)
{
    Scheduler &sch = owners.scheduler;
    Q_EMIT ctx.filesLoading(reservPath, macroPath);
    // As at the start, no box may hold the schedule: the list is rebuilt and armed first, and
    // what came due while a box waits runs (overdue) instead of being left out of the rebuild.
    HeldMessages held;
    if (macros)
        held.hold(loadMacros(ctx, owners.macros, macroPath));

    const bool keptSkip = sch.hasPending() && sch.pending().skip;
    const Occurrence kept = sch.pending();
    clearPending(ctx, sch);
    held.hold(buildReservList(ctx, sch, reservPath));
    advanceNext(ctx, sch);
    // The rebuilt list knows nothing of the pending entry's mark: carry it over when the same
    // entry comes up first again.
    if (keptSkip && sch.hasPending() && sameEntry(sch.pending(), kept))
        sch.setPendingSkip(true);
    held.release(ctx);
    tell(ctx, checkList(ctx, owners, reservPath));
    Q_EMIT ctx.filesLoaded();
}

void endProc(Context &ctx, Link &link, const std::optional<Geometry> &windowGeometry)
{
    logRunsCut(ctx);
    journalEnd(ctx);
    if (link.portOpen())
        link.close(); // which leaves it closed
    if (windowGeometry)
        saveGeometry(ctx, *windowGeometry);
}

void reloadAll(Context &ctx, const Owners &owners)
{
    if (RunGuard::underWay(ctx)) {
        // Once, after the run: its end is told by entryFinished.
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = QObject::connect(
            &ctx, &Context::entryFinished, &ctx,
            [&ctx, owners, once] {
                if (!QObject::disconnect(*once))
                    return;
                reloadAll(ctx, owners);
            },
            Qt::QueuedConnection);
        return;
    }
    journalEvent(ctx, { u"再読込"_s });
    tell(ctx, loadSettings(ctx));
    if (owners.link.choiceChanged(ctx.settings().comPort))
        tell(ctx, owners.link.open(ctx.settings().comPort));
    ctx.reservMissingTold().clear(); // asked for: tell once again
    reloadFiles(ctx, owners, ctx.settings().reservFile, ctx.settings().macroFile);
    owners.link.check();
}

// ---- User actions -----------------------------------------------------------------------------

void reservDoubleClicked(Context &ctx, const Owners &owners, qsizetype index)
{
    const Scheduler &sch = owners.scheduler;
    if (isUpcoming(sch, index)) {
        // A copy: the run may rebuild the list.
        const Occurrence o = sch.upcoming().at(index);
        manualRun(ctx, owners, o, sch.runOptions());
    }
}

void nextDoubleClicked(Context &ctx, const Owners &owners)
{
    const Scheduler &sch = owners.scheduler;
    if (sch.hasPending()) {
        const Occurrence o = sch.pending();
        manualRun(ctx, owners, o, sch.runOptions());
    }
}

void reservRightPressed(Scheduler &sch, qsizetype index)
{
    if (!isUpcoming(sch, index))
        return;
    sch.setUpcomingSkip(index, !sch.upcoming().at(index).skip);
}

void nextRightPressed(Context &ctx, Scheduler &sch)
{
    // Nothing is pending while the box is empty (a mark alone would stand for no entry), and
    // the entry that is running is no longer waiting to be skipped.
    if (!sch.hasPending() || RunGuard::underWay(ctx))
        return;
    sch.setPendingSkip(!sch.pending().skip);
}

void tabChanged(Context &ctx, int index)
{
    if (index == 2)
        tell(ctx, loadSettings(ctx));
}

std::optional<QString> chooseFile(
    Context &ctx, QString &startFolder, const QString &path, const QString &filter)
{
    if (startFolder.isEmpty()) {
        // A path without any folder starts in the application folder.
        const QString folder = folderOf(path);
        startFolder = folder.isEmpty() ? ctx.appFolder() : folder;
    }
    // The file name box starts empty: a name left in it would be taken by a bare Open.
    const std::optional<QString> chosen = ctx.dialogs().openFile(startFolder, filter, QString());
    if (!chosen || OneBased::trim(*chosen).isEmpty())
        return std::nullopt;
    // Both choosers go on from the folder of the file chosen last.
    if (const QString folder = folderOf(*chosen); !folder.isEmpty())
        startFolder = folder;
    return chosen;
}

std::optional<QString> chooseReservFile(Context &ctx, QString &startFolder, const QString &path)
{
    return chooseFile(ctx, startFolder, path, ListFileFilter);
}

std::optional<QString> chooseMacroFile(Context &ctx, QString &startFolder, const QString &path)
{
    return chooseFile(ctx, startFolder, path, MacroFileFilter);
}

} // namespace ravivar
