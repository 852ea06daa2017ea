#include "desktop/notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFileInfo>
#include <QVariantMap>
#include <utility>

namespace ravivar {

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

// The three characters the notification markup gives a meaning to; nothing else is touched.
QString plainBody(QString body)
{
    return body.replace(u'&', u"&amp;"_s).replace(u'<', u"&lt;"_s).replace(u'>', u"&gt;"_s);
}

} // namespace

const QString DesktopNotifier::IconName = u"io.github.ravivar.Ravivar"_s;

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

void DesktopNotifier::notify(
    const QString &summary, const QString &body, Urgency urgency, const QString &fact, int expireMs)
{
    if (!available())
        return;
    Shown *shown = fact.isEmpty() ? nullptr : &m_shown[fact];
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Service, u"Notify"_s);
    // Services that read the body as markup would drop a text such as "<未接続>".
    call << u"RAVivar"_s << (shown && !shown->withdrawn ? shown->id : uint(0)) << IconName
         << summary << plainBody(body) << QStringList()
         << QVariantMap { { u"desktop-entry"_s, IconName },
                { u"urgency"_s, QVariant::fromValue(uchar(urgency)) } }
         << int(expireMs < 0 ? ExpireDefault : expireMs);
    call.setAutoStartService(true);
    if (!shown) {
        // The answer (the notice's id, or an error when no service runs) is not waited for.
        bus().send(call);
        return;
    }
    shown->call = ++m_calls;
    shown->withdrawn = false;
    // The id comes back later; the event loop goes on meanwhile.
    auto *watcher = new QDBusPendingCallWatcher(bus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this, fact, callNumber = shown->call](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            const QDBusPendingReply<uint> reply = *w;
            if (reply.isError())
                return;
            const uint id = reply.value();
            const auto it = m_shown.find(fact);
            if (it == m_shown.end() || it->call != callNumber || it->withdrawn) {
                // Withdrawn, or a newer notice of the fact went out before this id came.
                if (it != m_shown.end() && it->id != id)
                    close(id);
                if (it != m_shown.end() && it->call == callNumber)
                    m_shown.erase(it);
                return;
            }
            it->id = id;
        });
}

void DesktopNotifier::withdraw(const QString &fact)
{
    const auto it = m_shown.find(fact);
    if (it == m_shown.end())
        return;
    if (it->id != 0)
        close(std::exchange(it->id, 0));
    it->withdrawn = true;
}

void DesktopNotifier::close(uint id)
{
    QDBusMessage call
        = QDBusMessage::createMethodCall(Service, Path, Service, u"CloseNotification"_s);
    call << id;
    bus().send(call);
}

} // namespace ravivar
