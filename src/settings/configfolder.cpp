#include "settings/configfolder.h"

#include <QStandardPaths>

namespace ravivar {

QString perUserSettingsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

} // namespace ravivar
