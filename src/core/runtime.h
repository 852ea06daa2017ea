#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// What the link keeps beside the shared state; the link alone sets it.
struct LinkRuntime
{
    bool started = false; // the port's notifications are connected
    int portNumber = 0; // the port number last tried by OpenPort (0: never)
    QString openPath; // the device last opened
    QString lostPath; // the device of a port lost while open; empty when none is lost
    QString triedPath; // the device OpenPort last tried, opened or not
    // Texts go out in CP932 when the system can convert to it, else as plain ASCII only.
    bool cp932 = false;
};

// What FindMacro found for each name, for one set of macro lines. The list check looks up the
// same few names thousands of times against up to 1024 lines.
struct MacroCache
{
    QStringList lines; // a shared copy: any change to MacroLines detaches it from this one
    int last = 0;
    QHash<QString, int> found;
};
