#pragma once

#include "core/transmitter.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace ravivar {

// The settings file's values as the program uses them, read once per load, 決定 or reload. Which
// key holds each, its default and its range: the table in settings/settingstable.h, which the
// reader and the writer follow. A bare context (tests build many) starts from these members'
// values until a reading replaces them.
struct Settings
{
    // [OPTION] COMPORT (the port number the serial transmitter is on), and the reservation and
    // macro files in use: RESERVFILE and MACROFILE as located beside the settings, or what the
    // command line named.
    int comPort = 1;
    QString reservFile = QStringLiteral("RAVIVAR.LST");
    QString macroFile = QStringLiteral("RAVIVAR.MAC");
    // [OPTION] TXCONTI, TXWAIT (hundredths of a second), DISPDAYS (days listed ahead).
    int txConti = 35;
    int txWait = 20;
    int dispDays = 0;
    // [OPTION1] WAKEUP (tenths of a second after the wake), PXCHECK (the idle check every n
    // ticks; 0: never), COMMANDLEN (the width of the commands' column).
    int wakeupTicks = 0;
    int checkEvery = 0;
    int commandLen = 0;
    // [OPTION2], in minutes: how long before a due entry the computer is woken and kept from
    // idle sleep, how late an entry that fell due while the program could not run it may still
    // start (0: however late), and how long before each due entry the link is checked (0: never).
    int wakeLead = 2;
    int lateLimit = 10;
    int preCheck = 3;
    // [PORTS]: index n the device of port number n, empty where it names none.
    QStringList portDevices;
    // [OPTION2] TRANSMITTER, LIRCSOCKET, LIRCADDRESS, IRDEVICE and the [LIRC] map.
    TransmitterSettings transmitter;
};

// The one owner of the settings value: readers take value(); whoever reads the file anew (or a
// test) replaces it, and changed() tells those that follow it.
class SettingsOwner : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    const Settings &value() const { return m_value; }
    // The settings file the values come from (and go to).
    const QString &path() const { return m_path; }
    void setPath(const QString &path) { m_path = path; }
    void replace(const Settings &value);
    // Changes some values in place: edit gets the value to change.
    void change(const std::function<void(Settings &)> &edit);

Q_SIGNALS:
    void changed();

private:
    Settings m_value;
    QString m_path;
};

} // namespace ravivar
