#include "desktop/autostart.h"

namespace ravivar::autostart {

// Linux: the user unit or the autostart folder starts the program; the window has no switch.
bool available()
{
    return false;
}

QString command()
{
    return {};
}

bool enabled()
{
    return false;
}

bool setEnabled(bool, QString *error)
{
    if (error)
        *error = QStringLiteral("この機能は Windows だけのものです");
    return false;
}

} // namespace ravivar::autostart
