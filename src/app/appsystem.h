#pragma once

#include "app/reloadwatch.h"

#include <QString>

namespace ravivar {

class Context;
class Scheduler;
class SleepGuard;
struct Owners;

// What the file watch and the one-program rule ask of the system (Linux and Windows each have
// their own; ReloadWatch::stampOf is defined beside these).

// Tells this user's programs from another user's: the user number, or the user's name.
QString sessionUserKey();
// A folder only this user can reach, for the one-program socket: on Linux $XDG_RUNTIME_DIR when it
// is the user's own with no rights for others, else ravivar in the user's cache folder (made
// with no rights for others, and checked); on Windows a folder in the user's local application
// data named after the user. Empty, with the reason, when there is none to trust.
QString privateRunFolder(QString *reason = nullptr);

// The lock of one program per settings file: a file beside the settings file, held open with an
// exclusive lock for as long as the program runs, so that the system drops it when the program
// ends however it ends. The file must be the user's own, open to no one else, in a folder no one
// else can change: a lock that another user could make, hold or swap is no lock.
struct ProgramLock
{
    enum class State {
        Free, // no program holds it (or the file is not there)
        Held, // another program holds it
        Taken, // this process holds it now (takeProgramLock only)
        Unsafe, // it cannot be trusted: reason says why
    };
    State state = State::Free;
    qintptr handle = -1; // the open file while Taken
    QByteArray content; // what the holder wrote (readProgramLock only)
    QString reason;
};
// Takes the lock at path, making the file when it is missing.
ProgramLock takeProgramLock(const QString &path);
// Replaces what the held lock file says (the holder's pid, kind and socket).
bool writeProgramLock(qintptr handle, const QByteArray &content);
void dropProgramLock(qintptr handle);
// Whether a program holds the lock at path, and what it wrote there; never makes the file.
ProgramLock readProgramLock(const QString &path);
// True when the other end of a connected local socket runs as this user.
bool peerIsThisUser(qintptr socketDescriptor);

// True when a window can be shown: a display to draw on, or a platform named on the command
// line or in QT_QPA_PLATFORM (Windows always has one).
bool displayAvailable(int argc, const char *const *argv);

// The command-line modes write where they were started from. Linux: the streams as they are.
// Windows (the program is a window program, which gets no console): streams that lead nowhere
// are joined to the console of the starting cmd.exe or PowerShell, whose output code page is
// UTF-8 until the program ends, so Japanese texts read right.
void useStartingConsole();

// Watches the system for the machine resuming and the clock being set, arms the due second on the
// wall clock and keeps the computer awake for a run (logind on the system bus and timer
// descriptors on Linux; the window's power and time messages on Windows). The guard of sleep it
// makes, for the window's parts that show it (nullptr when none was made).
SleepGuard *watchSystemTimeJumps(Context &ctx, const Owners &owners);

} // namespace ravivar
