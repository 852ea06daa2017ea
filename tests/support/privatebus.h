#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>

// A D-Bus daemon of the test's own, ended with it. Start it before anything reaches for the
// session bus, so the program's session bus is this one.
class PrivateBus
{
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    // Starts the daemon; with asSession, DBUS_SESSION_BUS_ADDRESS names it.
    bool start(bool asSession);
    QString address() const { return m_address; }
    QString errorString() const { return m_error; }
    // A connection of its own to this bus, under a name unique in the process.
    QDBusConnection connect(const QString &name) const;

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QString m_error;
};

// A notification service of the test's own: records what it is asked to show.
class NotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Notice
    {
        QString appName;
        QString summary;
        QString body; // as sent: plain text with < > & escaped
        QString icon;
        int urgency = -1; // the urgency hint; -1 when none was given
        uint id = 0;
        int expireTimeout = -1;
        bool closed = false; // taken back by CloseNotification
        int replaced = 0; // how many notices came in its place (it shows the last)
    };
    // Every notice, once: one that replaces another takes its place in the list.
    QList<Notice> notices;
    // The notices still on screen.
    QStringList shownSummaries() const;

    // Takes the service's name on the bus; false when it cannot.
    bool registerOn(const QDBusConnection &bus);
    void unregister();
    QStringList summaries() const;

public Q_SLOTS:
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon,
        const QString &summary, const QString &body, const QStringList &actions,
        const QVariantMap &hints, int expireTimeout);
    QStringList GetCapabilities();
    void CloseNotification(uint id);
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion);

private:
    QDBusConnection m_bus { QString() };
};

// logind as far as the program listens to it: its name on a bus and its PrepareForSleep signal.
class FakeLogind
{
public:
    bool registerOn(const QDBusConnection &bus);
    bool prepareForSleep(bool starting);

private:
    QDBusConnection m_bus { QString() };
};
