/*
 * Lists device paths under devFolder: the serial/by-id entries first, then the ttyUSB* and ttyACM*
 * nodes, each group sorted by name; a missing folder adds nothing.
 */
#include "link/serialdevices.h"

#include <QDir>

namespace ravivar {

using namespace Qt::StringLiterals;

QStringList serialDevicesPresent(const QString &devFolder)
{
    QStringList found;
    const QDir byId(devFolder + u"/serial/by-id"_s);
    // QDir::System is needed because device nodes are not regular files, so entryList would
    // otherwise leave them out.
    for (const QString &name :
        byId.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
        found += byId.filePath(name);
    const QDir dev(devFolder);
    for (const QString &pattern : { u"ttyUSB*"_s, u"ttyACM*"_s }) {
        for (const QString &name :
            dev.entryList({ pattern }, QDir::System | QDir::Files, QDir::Name))
            found += dev.filePath(name);
    }
    return found;
}

} // namespace ravivar
