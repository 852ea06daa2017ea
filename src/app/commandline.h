#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace ravivar {

class Dialogs;

// The command line: --help, --version, and two modes that need no window, no port and no
// display: --check [LIST] [--macros FILE] (the list check's dry run) and --upcoming [DAYS] (the
// upcoming list). Both read the files that the settings file names unless the command line
// names them, and write nothing.

// Exit statuses of the modes without a window.
enum CommandLineStatus { ExitClean = 0, ExitListErrors = 1, ExitTrouble = 2 };

// True when the arguments ask for something done without a window, so that main can make an
// application object that needs no display (decided before any is made).
bool wantsNoWindow(int argc, const char *const *argv);

// True when the arguments ask for the timer without a window (--service alone).
bool wantsService(const QStringList &arguments);
// True when the window is to stay hidden at the start, the program in the status area alone
// (--minimized, as the start with the system's session gives it).
bool wantsMinimized(const QStringList &arguments);
// The boxes of the modes without a window: messages on stderr, every question answered no.
std::unique_ptr<Dialogs> makeConsoleDialogs();

// Does what the arguments ask and returns the exit status; nullopt when they ask for the window.
// Qt's own options must already be taken out (the application object does that). Texts go to
// stdout and stderr in UTF-8.
std::optional<int> runCommandLine(const QStringList &arguments);

// The iEPG file that the window is to confirm (--import FILE without --yes, or a lone argument
// naming one, as a browser passes it); empty when none.
QString importFileArgument(const QStringList &arguments);

// The program's version as the command line shows it: "1.3.2".
QString versionText();

} // namespace ravivar
