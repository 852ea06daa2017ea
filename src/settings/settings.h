#pragma once

#include "core/form.h"
#include "core/told.h"
#include "core/transmitter.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace ravivar {

class Context;

// ---- The profile-string layer over the settings file at ctx.iniPath() ----------------------
// Section and key match without regard to case; the value comes back without surrounding
// blanks and quotes, cut to size - 1 bytes as the Japanese code page counts them (a double-byte
// character counts two; never cut inside a character), or whole when size is WholeValue; the
// default when the file, section or key is missing.
constexpr int WholeValue = 0;
QString readIniString(const Context &ctx, const QString &section, const QString &key,
    const QString &defaultValue, int size = 255);
// Sets key in section, creating file, section or key as needed, every other line left as it
// was; the file is replaced atomically and keeps its encoding. False when it cannot be written.
bool writeIniString(Context &ctx, const QString &section, const QString &key, const QString &value);

// Where the settings file lives: appFolder + "/RAVIVAR.INI", or the per-user configuration
// folder when no file can be made in appFolder and it holds no RAVIVAR.INI (an installed
// program). It makes that folder (the start then writes the commented RAVIVAR.LST and RAVIVAR.MAC
// there, through writeMissingStarterFiles); with makeFolder false (a command that only reads) it
// makes nothing.
QString resolveIniPath(const QString &appFolder, bool makeFolder = true);
// With the settings in the per-user folder: the reservation and macro files the settings name,
// when they are the default ones and missing, written as starter files. The paths written.
QStringList writeMissingStarterFiles(Context &ctx);

// True when a file can be made in folder: tried with a temporary file, removed at once, since
// the permission bits do not tell (NTFS access lists, read-only media, a system's own folder).
bool folderTakesFiles(const QString &folder);

// ---- The reservation and macro files the settings name ----------------------------------------
// As the settings file holds a path: relative to the settings file's folder when the file lies
// in it or below it (the folder may move, to another drive letter too), else as given.
QString storedFilePath(const QString &settingsFolder, const QString &path);
// A path held in the settings file as the program uses it: a relative one taken from the
// settings file's folder; empty stays empty.
QString filePathFromSettings(const QString &settingsFolder, const QString &stored);
// A file the settings name by an absolute path that is gone, while a file of that name lies in
// the settings file's folder (a folder moved before paths were kept relative).
struct FoundBeside
{
    QString key; // RESERVFILE or MACROFILE
    QString stored; // as the settings file holds it
    QString found; // the file beside the settings, which the program uses instead
};
// Those files; loadSettings already takes the found ones as the files in use.
QList<FoundBeside> filesFoundBeside(const Context &ctx);
// The settings name the found file from now on (relative to their folder when it lies there).
bool storeFoundBeside(Context &ctx, const FoundBeside &file);

// [PORTS] names the device of a port number from now on.
bool storePortDevice(Context &ctx, int port, const QString &device);

// [OPTION2] TRANSMITTER, LIRCSOCKET, LIRCADDRESS and IRDEVICE from now on (a default is not written
// where none was); ctx.settings().transmitter then holds them with the [LIRC] map read anew.
bool storeTransmitter(Context &ctx, const TransmitterSettings &tx);

// [OPTION1] FORCETX: send even when the unit does not answer.
bool forcedSendingSet(const Context &ctx);
// [OPTION1] PAUSE = 1: a message before the port opens.
bool pauseAtStartSet(const Context &ctx);

// ---- Options ----------------------------------------------------------------------------------
// What the settings tab's boxes hold until 決定: the files, the numbers as typed, the port number
// with the device chosen for it, the transmitter's kind and where it is.
struct SettingsDraft
{
    QString reservFile;
    QString macroFile;
    QString txConti;
    QString txWait;
    QString dispDays;
    QString wakeLead;
    QString lateLimit;
    int comPort = 1;
    QString portDevice;
    TransmitterKind transmitter = TransmitterKind::Serial;
    QString transmitterTarget;
};
// The boxes as the settings in use fill them.
SettingsDraft settingsDraft(const Context &ctx);

// Reads the settings file into the settings (the files in use among them); what to tell when a
// transmitter it names cannot be used here.
std::optional<Told> loadSettings(Context &ctx);
// Writes the settings tab's files, port number and numbers, and takes them as the settings in use
// (each number read as the reader reads it); the devices of [PORTS] are read from the same
// reading of the file.
void saveSettings(Context &ctx, const SettingsDraft &draft);
// Reads only the devices of [PORTS] (loadSettings and saveSettings read them as well).
void loadPorts(Context &ctx);
// The file written on the first start (no file at IniPath): POSITION (the window's geometry as
// read, or the default one where there is no window), OPTION, OPTION1.
void writeFirstRunFile(Context &ctx, const Geometry &geometry);

// ---- Window geometry (twips) ------------------------------------------------------------------
// Reads TOP, LEFT, HEIGHT, WIDTH and keeps the window on a screen of the given size (twips).
Geometry loadGeometry(const Context &ctx, double screenWidth, double screenHeight);
// Writes the window's normal geometry (also when the window is minimised).
void saveGeometry(Context &ctx, const Geometry &geometry);

} // namespace ravivar
