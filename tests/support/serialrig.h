#pragma once

#include "support/coresupport.h"
#include "unitsim.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QMetaType>
#include <QString>
#include <QStringList>

using namespace ravivar;

// A program in a temporary folder whose COM1 is the simulated unit on a pseudo-terminal, behind
// the link path "com1" in that folder. How the unit answers is set on `sim`; what the program sent
// is read from it.
struct SerialRig
{
    TestApp app;
    UnitSim sim;
    Context &ctx = *app.ctx;

    // How the unit answers the check "/c".
    enum class Answers {
        AtOnce,
        Never,
        Late, // after the check's 300 ms: found by the next attempt
        OnTheThirdCheck,
        AfterAStrayLine, // "ERR" before each "Ok"
        AfterALineBreak, // a lone line break before each "Ok"
    };

    SerialRig();
    bool started() const { return sim.isPresent(); }
    // The [PORTS] section that names the unit as COM1: every settings file of a test carries one,
    // so no test reaches a real serial device.
    QStringList ports() const;
    // Writes the settings file (the given lines, then the [PORTS] section) and reads its ports.
    QString writeSettings(const QStringList &lines = {}) const;
    // Opens COM1 as the program does (the settings file is written first when there is none) and
    // forgets what the unit received so far. False when the port did not open.
    bool open();
    // The send texts ("/t…") the unit received, in order.
    QByteArrayList sends() const;
    // From now on the unit answers so (and in no other odd way).
    void answers(Answers how);
};

Q_DECLARE_METATYPE(SerialRig::Answers)
