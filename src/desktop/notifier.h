#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

// Desktop notifications through the freedesktop notification service on the session bus.
// Calls never wait for an answer: without a bus or a service the notice is dropped quietly.
class DesktopNotifier : public QObject
{
    Q_OBJECT

public:
    explicit DesktopNotifier(QObject *parent = nullptr);

    // False when no session bus can be reached (nothing will be shown).
    bool available();
    void notify(const QString &summary, const QString &body);

private:
    QDBusConnection &bus();
    QDBusConnection m_bus;
    bool m_tried = false;
};
