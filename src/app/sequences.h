#pragma once

#include "core/form.h"
#include "core/told.h"
#include "settings/settings.h"

#include <QString>
#include <functional>
#include <optional>

namespace ravivar {

class Context;
class Link;
class Scheduler;
struct Owners;

// The sequences above every subsystem: load, accept, reload, end, and the window's user actions.

// What the load sequence needs from the window it loads.
struct WindowHooks
{
    // The screen's size in twips, for keeping the window on it.
    std::function<void(double &screenWidthTwips, double &screenHeightTwips)> screenSize;
    std::function<void()> show; // shows the window, once the port is open
    // Puts the window where the settings file says (read and kept on the screen).
    std::function<void(const Geometry &)> place;
};
// Shows what a procedure had to tell in a box, if anything.
void tell(Context &ctx, const std::optional<Told> &told);
// The program's title with its version: "PalvexTimer 1.32".
QString programTitle();
// The window's caption as it stands: the link's state and the pending entry from their owners;
// a minimised window (which the window itself knows) shows the pending entry instead of the title.
QString windowCaption(Context &ctx, const Owners &owners, bool minimized);
// The load sequence: geometry, title, link status, FORCETX, PAUSE, settings, first-run file,
// port, window shown, macros, upcoming list, pending entry, list check, connection check.
void loadSequence(Context &ctx, const Owners &owners, const WindowHooks &hooks);
// The settings tab's accept: what the boxes hold is stored and put in use (the window then
// brings its first tab to the front).
void acceptSettings(Context &ctx, const Owners &owners, const SettingsDraft &draft);
// The device a port number names (the settings' [PORTS], or the system's name for it) and the
// devices offered for it: that one first, then the serial devices present.
struct PortDevices
{
    QString device;
    QStringList offered;
};
PortDevices portDevicesFor(const Context &ctx, int port);
// The reload of the files in use: the macros at macroPath (unless macros is false), the upcoming
// list from reservPath and the pending entry, whose skip mark stays when the same entry comes
// first again, then the list check. Its boxes come once the scheduler is armed. Saves nothing,
// leaves the port and the link alone.
void reloadFiles(Context &ctx, const Owners &owners, const QString &reservPath,
    const QString &macroPath, bool macros = true);
// Logs a run under way as cut, closes the port and writes the geometry of a window that was
// placed from the settings file (the caller then ends the process).
void endProc(
    Context &ctx, Link &link, const std::optional<Geometry> &windowGeometry = std::nullopt);
// SIGHUP to the service: the settings file read again, the port opened anew when its choice
// changed, the macros and the reservations reloaded; a run under way ends first.
void reloadAll(Context &ctx, const Owners &owners);

// ---- User actions on the window -----------------------------------------------------------
// The window hands over what the user chose (an index of the list, the settings tab's boxes).

// A double-click runs the upcoming entry at index (the one selected; nothing when index is out
// of the list), or the pending one, by hand.
void reservDoubleClicked(Context &ctx, const Owners &owners, qsizetype index);
void nextDoubleClicked(Context &ctx, const Owners &owners);
// A right press toggles the skip mark: on the selected upcoming entry at index (which keeps its
// place, whichever item the pointer is on), or on the pending entry (which is parsed again).
void reservRightPressed(Scheduler &sch, qsizetype index);
void nextRightPressed(Context &ctx, Scheduler &sch);
// The tab container brought another tab to the front; the settings tab reloads the stored
// settings, dropping edits that were not accepted.
void tabChanged(Context &ctx, int index);

// The file choosers' filters: pairs of description and pattern, separated by vertical bars.
inline const QString ListFileFilter
    = QStringLiteral("ListFile(*.lst)|*.lst|すべてのファイル(*.*)|*.*");
inline const QString MacroFileFilter
    = QStringLiteral("MacroFile(*.mac)|*.mac|すべてのファイル(*.*)|*.*");
// Shows the file-open dialog starting in startFolder, the folder both choosers share (the window
// keeps it): before the first choice the folder of path (the application folder for a bare name),
// then the folder of the file chosen last. nullopt when the user cancels it.
std::optional<QString> chooseFile(
    Context &ctx, QString &startFolder, const QString &path, const QString &filter);
// btnReserv and btnMacro, the box holding path: the file chosen for the box; nullopt when the
// dialog was cancelled (the box stays as it is).
std::optional<QString> chooseReservFile(Context &ctx, QString &startFolder, const QString &path);
std::optional<QString> chooseMacroFile(Context &ctx, QString &startFolder, const QString &path);

} // namespace ravivar
