/*
 * Sets a test up with a simulated unit on COM1: the rig writes the settings file with a port
 * section naming the simulator's link, opens the link on it, and sets how the simulator answers.
 */
#include "support/serialrig.h"

#include "link/link.h"
#include "settings/settings.h"
#include "support/linksupport.h"

#include <QFileInfo>

using namespace ravivar;

using namespace Qt::StringLiterals;

SerialRig::SerialRig()
{
    // A failed start only warns, so the test's own checks report it.
    if (!sim.start(app.path(u"com1"_s)))
        qWarning("the simulated unit did not start: %s", qPrintable(sim.errorString()));
}

QStringList SerialRig::ports() const
{
    return { u"[PORTS]"_s, u"COM1="_s + sim.linkPath() };
}

QString SerialRig::writeSettings(const QStringList &lines) const
{
    const QString path = app.writeFile(u"RAVIVAR.INI"_s, lines + ports());
    ravivar::loadPorts(ctx);
    return path;
}

bool SerialRig::open()
{
    if (!QFileInfo::exists(ctx.iniPath()))
        writeSettings();
    setComPort(ctx, 1);
    ravivar::loadPorts(ctx);
    ravivar::Link &link = linkOf(ctx);
    showTold(ctx, link.open(ctx.settings().comPort));
    // Cleared after the open, so sends() starts with what follows it.
    sim.clearReceived();
    return link.portOpen();
}

QByteArrayList SerialRig::sends() const
{
    QByteArrayList out;
    for (const QByteArray &t : sim.texts()) {
        if (t.startsWith("/t"))
            out.append(t);
    }
    return out;
}

void SerialRig::answers(Answers how)
{
    // Each setting takes its off value unless how picks it; AfterALineBreak gives an empty array,
    // the others a null one.
    sim.setSilent(how == Answers::Never);
    sim.setAnswerDelay(how == Answers::Late ? 400 : 0);
    sim.setIgnoreChecks(how == Answers::OnTheThirdCheck ? 2 : 0);
    sim.setStrayLine(how == Answers::AfterAStrayLine ? QByteArray("ERR")
            : how == Answers::AfterALineBreak        ? QByteArray("")
                                                     : QByteArray());
}
