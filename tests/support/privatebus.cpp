/*
 * Runs a private dbus-daemon for tests and plays services on it. PrivateBus writes a bus
 * configuration into its temporary directory, starts the daemon in the foreground and reads the
 * address it prints. NotificationService records the notices it is sent, and FakeLogind takes the
 * login1 name to send PrepareForSleep.
 */
#include "support/privatebus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

PrivateBus::PrivateBus() = default;

PrivateBus::~PrivateBus()
{
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        // The daemon gets 5 s to end on terminate, is killed otherwise, and is waited for once
        // more either way.
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
}

bool PrivateBus::start(bool asSession)
{
    const QString program = QStandardPaths::findExecutable(u"dbus-daemon"_s);
    if (program.isEmpty()) {
        m_error = u"dbus-daemon is not installed"_s;
        return false;
    }
    // Nothing started on demand: only the services the test itself puts on the bus answer.
    const QString config = m_dir.filePath(u"bus.conf"_s);
    QFile file(config);
    // The configuration listens on a socket in the temporary directory, takes EXTERNAL
    // authentication only, and lets any connection own any name and send anywhere.
    if (!file.open(QIODevice::WriteOnly)
        || file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                      "1.0//EN\"\n \"http://www.freedesktop.org/standards/dbus/1.0/"
                      "busconfig.dtd\">\n<busconfig>\n<type>session</type>\n<listen>unix:dir="
               + m_dir.path().toUtf8()
               + "</listen>\n<auth>EXTERNAL</auth>\n<policy context=\"default\">\n"
                 "<allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                 "<allow eavesdrop=\"true\"/>\n<allow own=\"*\"/>\n</policy>\n</busconfig>\n")
            < 0) {
        m_error = file.errorString();
        return false;
    }
    file.close();
    m_daemon.setProgram(program);
    // --nofork keeps the daemon the child the destructor ends, and --print-address=1 writes its
    // address to standard output as one line.
    m_daemon.setArguments(
        { u"--config-file="_s + config, u"--nofork"_s, u"--nopidfile"_s, u"--print-address=1"_s });
    m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
    m_daemon.start();
    if (!m_daemon.waitForStarted(10000)) {
        m_error = m_daemon.errorString();
        return false;
    }
    // Each wait gives up after 30 s without new output; the first whole line is the address.
    while (!m_daemon.canReadLine()) {
        if (!m_daemon.waitForReadyRead(30000)) {
            m_error = u"dbus-daemon gave no address: "_s
                + QString::fromLocal8Bit(m_daemon.readAllStandardError());
            return false;
        }
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    // The variable reaches this process and the children it starts afterwards.
    if (asSession)
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
    return true;
}

QDBusConnection PrivateBus::connect(const QString &name) const
{
    // Qt hands back the existing connection when the name is already in use in the process.
    return QDBusConnection::connectToBus(m_address, name);
}

bool NotificationService::registerOn(const QDBusConnection &bus)
{
    m_bus = bus;
    // The name is not taken when exporting the object fails.
    return m_bus.registerObject(
               u"/org/freedesktop/Notifications"_s, this, QDBusConnection::ExportAllSlots)
        && m_bus.registerService(u"org.freedesktop.Notifications"_s);
}

void NotificationService::unregister()
{
    m_bus.unregisterService(u"org.freedesktop.Notifications"_s);
    m_bus.unregisterObject(u"/org/freedesktop/Notifications"_s);
}

QStringList NotificationService::summaries() const
{
    QStringList out;
    for (const Notice &n : notices)
        out += n.summary;
    return out;
}

uint NotificationService::Notify(const QString &appName, uint replacesId, const QString &appIcon,
    const QString &summary, const QString &body, const QStringList &, const QVariantMap &hints,
    int expireTimeout)
{
    const QVariant urgency = hints.value(u"urgency"_s);
    // The id is the list's length plus one: with notices 1 and 2, one replacing id 1 keeps the
    // list at two, so the next new notice gets 3.
    Notice n { appName, summary, body, appIcon, urgency.isValid() ? urgency.toInt() : -1,
        uint(notices.size() + 1), expireTimeout, false, 0 };
    // As a real service does: a notice still shown is replaced in place and keeps its id.
    for (Notice &old : notices) {
        // Only an open notice with that id is replaced; a replacesId of 0, of a closed notice or
        // of no notice appends a new one.
        if (replacesId != 0 && old.id == replacesId && !old.closed) {
            n.id = old.id;
            n.replaced = old.replaced + 1;
            old = n;
            return n.id;
        }
    }
    notices.append(n);
    return n.id;
}

QStringList NotificationService::shownSummaries() const
{
    QStringList out;
    for (const Notice &n : notices) {
        if (!n.closed)
            out += n.summary;
    }
    return out;
}

QStringList NotificationService::GetCapabilities()
{
    return { u"body"_s };
}

void NotificationService::CloseNotification(uint id)
{
    for (Notice &n : notices) {
        if (n.id == id)
            n.closed = true;
    }
}

QString NotificationService::GetServerInformation(
    QString &vendor, QString &version, QString &specVersion)
{
    vendor = u"test"_s;
    version = u"1"_s;
    specVersion = u"1.2"_s;
    return u"test"_s;
}

bool FakeLogind::registerOn(const QDBusConnection &bus)
{
    m_bus = bus;
    return m_bus.registerService(u"org.freedesktop.login1"_s);
}

bool FakeLogind::prepareForSleep(bool starting)
{
    // send is false when the signal could not be queued on the connection.
    QDBusMessage signal = QDBusMessage::createSignal(
        u"/org/freedesktop/login1"_s, u"org.freedesktop.login1.Manager"_s, u"PrepareForSleep"_s);
    signal << starting;
    return m_bus.send(signal);
}
