#include "link/link.h"

#include "core/context.h"

void InitLink(Context &) {}
QString PortDevicePath(const Context &, int n)
{
    return QStringLiteral("/dev/ttyS%1").arg(n - 1);
}
void OpenPort(Context &) {}
void ClosePort(Context &) {}
QString SendText(Context &, const QString &)
{
    return QStringLiteral("NG");
}
void OnReceive(Context &) {}
void WaitTicks(Context &, int) {}
void WakeUp(Context &) {}
bool PXCheck(Context &)
{
    return false;
}
