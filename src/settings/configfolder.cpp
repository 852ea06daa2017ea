/*
 * Non-Windows build: settings go in Qt's per-application config folder, and file names compare
 * with case.
 */
#include "settings/configfolder.h"

#include <QStandardPaths>

namespace ravivar {

QString perUserSettingsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

Qt::CaseSensitivity fileNameCase()
{
    return Qt::CaseSensitive;
}

} // namespace ravivar
