#include "app/scheduler.h"
#include "app/sequences.h"
#include "app/notices.h"

#include "core/caption.h"
#include "core/context.h"
#include "core/runguard.h"
#include "core/textops.h"
#include "core/titles.h"
#include "execution/execution.h"
#include "link/link.h"
#include "link/serialdevices.h"
#include "schedule/schedule.h"
#include "settings/settings.h"

#include <QCoreApplication>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

void showTab(Context &ctx, int index)
{
    ctx.form.currentTab = index;
    ctx.form.btnAcceptVisible = index == 2;
    ctx.changed(FormPart::Tab);
}

// The port spinner's device shows as the tooltip of its box.
void showPortDevice(Context &ctx)
{
    ctx.form.txtComPortToolTip = PortDevicePath(ctx, ctx.form.vscComPort);
    ctx.form.cboPortDevice = ctx.form.txtComPortToolTip;
    QStringList offered { ctx.form.cboPortDevice };
    for (const QString &device : SerialDevicesPresent()) {
        if (!offered.contains(device))
            offered += device;
    }
    ctx.form.cboPortDeviceItems = offered;
    ctx.changed(FormPart::Settings);
}

void loadSettingsBoxes(Context &ctx)
{
    LoadSettings(ctx);
    showPortDevice(ctx);
}

// Keeps the plain messages (a single OK button) of the start until the scheduler is armed, so
// that no box left unanswered holds the schedule; questions go straight through.
class HeldMessages : public Dialogs
{
public:
    explicit HeldMessages(Dialogs &shown)
        : m_shown(shown)
    {
    }
    void message(const QString &text, const QString &title) override
    {
        m_held.append({ text, title });
    }
    bool okCancel(const QString &text, const QString &title) override
    {
        return m_shown.okCancel(text, title);
    }
    bool yesNo(const QString &text, const QString &title) override
    {
        return m_shown.yesNo(text, title);
    }
    std::optional<QString> openFile(
        const QString &initialFolder, const QString &filter, const QString &presetName) override
    {
        return m_shown.openFile(initialFolder, filter, presetName);
    }
    // Shows what was kept, in its order, on the seam now in place.
    void showHeld(Context &ctx) const
    {
        for (const auto &[text, title] : m_held)
            ctx.dialogs().message(text, title);
    }

private:
    Dialogs &m_shown;
    QList<std::pair<QString, QString>> m_held;
};

// Holds the plain messages on ctx from its making until release(), which puts the seam back
// and shows them.
class MessageHold
{
public:
    explicit MessageHold(Context &ctx)
        : m_ctx(ctx)
        , m_shown(ctx.exchangeDialogs(nullptr))
    {
        auto holding = std::make_unique<HeldMessages>(*m_shown);
        m_held = holding.get();
        ctx.exchangeDialogs(std::move(holding));
    }
    void release()
    {
        const std::unique_ptr<Dialogs> done = m_ctx.exchangeDialogs(std::move(m_shown));
        m_held->showHeld(m_ctx);
    }

private:
    Context &m_ctx;
    std::unique_ptr<Dialogs> m_shown;
    HeldMessages *m_held = nullptr;
};

const QString *selectedItem(const ListBox &list)
{
    if (list.currentIndex < 0 || list.currentIndex >= list.items.size())
        return nullptr;
    return &list.items.at(list.currentIndex);
}

// The folder part of a path, a drive letter kept; empty when the path names no folder.
QString folderOf(const QString &path)
{
    const PathParts parts = SplitPath(path);
    return parts.drive.isEmpty() ? parts.folder : parts.drive + u':' + parts.folder;
}

} // namespace

QString ProgramTitle()
{
    const double version
        = RAVIVAR_VERSION_MAJOR + RAVIVAR_VERSION_MINOR * 0.1 + RAVIVAR_VERSION_PATCH * 0.01;
    return u"PalvexTimer "_s + formatFixed2(version);
}

bool ForcedSendingSet(const Context &ctx)
{
    return NumberValue(ReadIniString(ctx, u"OPTION1"_s, u"FORCETX"_s, u"0"_s, 255)) != 0;
}

// Starter files written in place of missing ones: the user is told what is there now.
static void tellStarterFiles(Context &ctx, const QStringList &written)
{
    if (written.isEmpty())
        return;
    ctx.dialogs().message(u"次のファイルがなかったので、書き方の説明だけを書いて作りました。\n"_s
            + written.join(u'\n')
            + u"\n\n予約リストに行を書き足すと、その時刻に実行します（保存すると読み直します）。"_s,
        MessageTitle);
}

void LoadSequence(Context &ctx, const WindowHooks &hooks)
{
    double screenWidth = 0;
    double screenHeight = 0;
    if (hooks.screenSize)
        hooks.screenSize(screenWidth, screenHeight);
    LoadGeometry(ctx, screenWidth, screenHeight);
    ctx.changed(FormPart::Geometry);

    ctx.st.AppTitle = ProgramTitle();
    ctx.st.Connected = false;
    ctx.st.LinkStatus = LinkState::NotConnected;

    if (ForcedSendingSet(ctx)) {
        ctx.st.ForceTx = true;
        ctx.st.LinkStatus = LinkState::Forced;
    } else {
        ctx.st.ForceTx = false;
    }
    if (NumberValue(ReadIniString(ctx, u"OPTION1"_s, u"PAUSE"_s, u"0"_s, 255)) == 1)
        ctx.dialogs().message(u"PalvexTimerを起動します"_s, MessageTitle);

    ctx.st.SkipNext = false;
    showTab(ctx, 0);
    ctx.st.Today = ctx.clock().today();

    loadSettingsBoxes(ctx);
    if (!QFileInfo::exists(ctx.st.IniPath))
        WriteFirstRunFile(ctx);

    // From here on no box may wait before the scheduler is armed: a machine that starts the
    // program unattended must not lose what comes due while a message waits for an answer.
    // (The PAUSE message above waits on purpose.)
    MessageHold held(ctx);

    tellStarterFiles(ctx, WriteMissingStarterFiles(ctx));
    InitLink(ctx);
    OpenPort(ctx);

    if (hooks.show)
        hooks.show();
    UpdateCaption(ctx);
    QCoreApplication::processEvents();

    Q_EMIT ctx.filesLoading(ctx.form.txtReserv, ctx.form.txtMacro);
    LoadMacros(ctx, ctx.form.txtMacro);
    JournalStart(ctx);
    BuildReservList(ctx, ctx.form.txtReserv);
    StartScheduler(ctx);
    AdvanceNext(ctx);
    NotifyStartNotices(ctx); // an unattended start's boxes may wait for hours

    held.release();
    // The list check arms the scheduler again before its question waits.
    CheckList(ctx, ctx.form.txtReserv);
    Q_EMIT ctx.filesLoaded();
    ctx.st.Connected = PXCheck(ctx);
    TellStartNotices(ctx);
}

void AcceptSettings(Context &ctx)
{
    // A device chosen for the port number: [PORTS] names it from now on.
    const QString device = ctx.form.cboPortDevice.trimmed();
    if (!device.isEmpty() && device != PortDevicePath(ctx, ctx.form.vscComPort))
        WriteIniString(ctx, u"PORTS"_s, u"COM"_s + IntegerText(ctx.form.vscComPort), device);
    SaveSettings(ctx);
    showPortDevice(ctx);
    if (PortChoiceChanged(ctx))
        OpenPort(ctx);
    ctx.reservMissingTold().clear(); // the user asked for this load: tell once again
    ReloadFiles(ctx, ctx.form.txtReserv, ctx.form.txtMacro);
    ctx.st.Connected = PXCheck(ctx);
    showTab(ctx, 0);
}

void ReloadFiles(Context &ctx, const QString &reservPath, const QString &macroPath, bool macros)
{
    Q_EMIT ctx.filesLoading(reservPath, macroPath);
    // As at the start, no box may hold the schedule: the list is rebuilt and armed first, and
    // what came due while a box waits runs (overdue) instead of being left out of the rebuild.
    MessageHold held(ctx);
    if (macros)
        LoadMacros(ctx, macroPath);

    const QString kept = ctx.form.txtNext;
    SetNextText(ctx, QString());
    BuildReservList(ctx, reservPath);
    AdvanceNext(ctx);
    if (kept.startsWith(u"S "_s)) {
        // The rebuilt list knows nothing of the pending entry's mark: carry it over when the
        // same entry comes up first again.
        if (!ctx.form.txtNext.isEmpty() && EntryKey(ctx.form.txtNext) == EntryKey(kept.mid(2))) {
            SetNextText(ctx, u"S "_s + ctx.form.txtNext);
            ctx.st.SkipNext = true;
        } else {
            ctx.st.SkipNext = false;
        }
    }
    held.release();
    CheckList(ctx, reservPath);
    Q_EMIT ctx.filesLoaded();
}

void EndProc(Context &ctx)
{
    JournalEnd(ctx);
    if (ctx.st.PortOpen) {
        ClosePort(ctx);
        ctx.st.PortOpen = false;
    }
    SaveGeometry(ctx);
}

// ---- User actions -----------------------------------------------------------------------------

void ReservClicked(Context &ctx)
{
    if (const QString *item = selectedItem(ctx.form.lstReserv)) {
        ctx.form.lstReserv.toolTip = *item;
        ctx.changed(FormPart::Reserv);
    }
}

void LogClicked(Context &ctx)
{
    if (const QString *item = selectedItem(ctx.form.lstLog)) {
        ctx.form.lstLog.toolTip = *item;
        ctx.changed(FormPart::Log);
    }
}

void ReservDoubleClicked(Context &ctx)
{
    if (const QString *item = selectedItem(ctx.form.lstReserv))
        ManualRun(ctx, QString(*item), chosenRunOptions(ctx.form));
}

void NextDoubleClicked(Context &ctx)
{
    ManualRun(ctx, QString(ctx.form.txtNext), chosenRunOptions(ctx.form));
}

void ReservRightPressed(Context &ctx)
{
    ListBox &list = ctx.form.lstReserv;
    if (!selectedItem(list))
        return;
    list.items[list.currentIndex] = ToggleSkipMark(list.items.at(list.currentIndex));
    ctx.changed(FormPart::Reserv);
}

void NextRightPressed(Context &ctx)
{
    // Nothing is pending while the box is empty (a mark alone would stand for no entry), and
    // the entry that is running is no longer waiting to be skipped.
    if (ctx.form.txtNext.isEmpty() || RunGuard::underWay(ctx))
        return;
    SetNextText(ctx, ToggleSkipMark(ctx.form.txtNext));
}

void ComPortChanged(Context &ctx, int value)
{
    ctx.form.vscComPort = value;
    ctx.form.txtComPort = IntegerText(value);
    showPortDevice(ctx);
}

void TabChanged(Context &ctx, int index)
{
    if (index == ctx.form.currentTab)
        return;
    showTab(ctx, index);
    if (index == 2)
        loadSettingsBoxes(ctx);
}

std::optional<QString> ChooseFile(Context &ctx, const QString &path, const QString &filter)
{
    if (ctx.form.dlgInitialFolder.isEmpty()) {
        // A path without any folder starts in the application folder.
        const QString folder = folderOf(path);
        ctx.form.dlgInitialFolder = folder.isEmpty() ? ctx.appFolder() : folder;
    }
    // The file name box starts empty: a name left in it would be taken by a bare Open.
    const std::optional<QString> chosen
        = ctx.dialogs().openFile(ctx.form.dlgInitialFolder, filter, QString());
    if (!chosen || OneBased::trim(*chosen).isEmpty())
        return std::nullopt;
    // Both choosers go on from the folder of the file chosen last.
    if (const QString folder = folderOf(*chosen); !folder.isEmpty())
        ctx.form.dlgInitialFolder = folder;
    return chosen;
}

void ChooseReservFile(Context &ctx)
{
    if (const std::optional<QString> file = ChooseFile(ctx, ctx.form.txtReserv, ListFileFilter)) {
        ctx.form.txtReserv = *file;
        ctx.changed(FormPart::Settings);
    }
}

void ChooseMacroFile(Context &ctx)
{
    if (const std::optional<QString> file = ChooseFile(ctx, ctx.form.txtMacro, MacroFileFilter)) {
        ctx.form.txtMacro = *file;
        ctx.changed(FormPart::Settings);
    }
}
