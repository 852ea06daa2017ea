#include "desktop/notifier.h"

#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace {

const QString Service = u"org.freedesktop.Notifications"_s;
const QString Path = u"/org/freedesktop/Notifications"_s;
constexpr int ExpireDefault = -1;

// Only a bus the session names: without one, the D-Bus library would try to launch a bus of its
// own for an X display.
bool sessionBusNamed()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(QDir(runtime).filePath(u"bus"_s));
}

} // namespace

DesktopNotifier::DesktopNotifier(QObject *parent)
    : QObject(parent)
    , m_bus(u"ravivar-no-bus"_s)
{
}

QDBusConnection &DesktopNotifier::bus()
{
    if (!m_tried) {
        m_tried = true;
        if (sessionBusNamed())
            m_bus = QDBusConnection::sessionBus();
    }
    return m_bus;
}

bool DesktopNotifier::available()
{
    return bus().isConnected();
}

void DesktopNotifier::notify(const QString &summary, const QString &body)
{
    if (!available())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Service, u"Notify"_s);
    call << u"RAVivar"_s << uint(0) << u"ravivar"_s << summary << body << QStringList()
         << QVariantMap { { u"desktop-entry"_s, u"io.github.ravivar.Ravivar"_s } }
         << int(ExpireDefault);
    // The answer (the notice's id, or an error when no service runs) is not waited for.
    call.setAutoStartService(true);
    bus().send(call);
}
