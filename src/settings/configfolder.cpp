#include "settings/configfolder.h"

#include <QStandardPaths>

QString perUserSettingsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}
