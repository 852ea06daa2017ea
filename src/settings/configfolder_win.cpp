/*
 * Windows build: settings go in a ravivar subfolder of %APPDATA%, with forward slashes. The folder
 * is empty when the variable is unset, and file names compare without case.
 */
#include "settings/configfolder.h"

#include <QDir>

namespace ravivar {

using namespace Qt::StringLiterals;

QString perUserSettingsFolder()
{
    const QString appData = qEnvironmentVariable("APPDATA");
    return appData.isEmpty() ? QString() : QDir::fromNativeSeparators(appData) + u"/ravivar"_s;
}

Qt::CaseSensitivity fileNameCase()
{
    return Qt::CaseInsensitive;
}

} // namespace ravivar
