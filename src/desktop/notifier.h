#pragma once

#include <QObject>
#include <QString>
#ifdef Q_OS_WIN
#include <functional>
#else
#include <QDBusConnection>
#endif

namespace ravivar {

// Desktop notifications through the freedesktop notification service on the session bus.
// Calls never wait for an answer: without a bus or a service the notice is dropped quietly.
class DesktopNotifier : public QObject
{
    Q_OBJECT

public:
    explicit DesktopNotifier(QObject *parent = nullptr);

    // Critical notices stay on screen until the user dismisses them; normal ones go by.
    enum class Urgency { Normal = 1, Critical = 2 };

    // False when no session bus can be reached (nothing will be shown).
    bool available();
    // The body is plain text: what a service would take for markup is escaped.
    void notify(const QString &summary, const QString &body, Urgency urgency = Urgency::Normal);

    // The icon the package installs, named to the service.
    static const QString IconName;

#ifdef Q_OS_WIN
    // Windows has no notification bus: the window shows the notices (its status-area icon).
    using Presenter = std::function<void(const QString &summary, const QString &body)>;
    void setPresenter(Presenter presenter)
    {
        m_presenter = std::move(presenter);
    }

private:
    Presenter m_presenter;
#else
private:
    QDBusConnection &bus();
    QDBusConnection m_bus;
    bool m_tried = false;
#endif
};

} // namespace ravivar
