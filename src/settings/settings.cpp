#include "settings/settings.h"

#include "core/context.h"

QString ReadIniString(const Context &, const QString &, const QString &, const QString &defaultValue, int)
{
    return defaultValue;
}

bool WriteIniString(Context &, const QString &, const QString &, const QString &)
{
    return false;
}

QString ResolveIniPath(const QString &appFolder)
{
    return appFolder + QStringLiteral("/RAVIVAR.INI");
}

void LoadSettings(Context &) {}
void SaveSettings(Context &) {}
void WriteFirstRunFile(Context &) {}
void LoadGeometry(Context &, double, double) {}
void SaveGeometry(Context &) {}
