#pragma once

#include <QObject>
#include <QString>
#ifdef Q_OS_WIN
#include <functional>
#else
#include <QDBusConnection>
#include <QHash>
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
    // The body is plain text: what a service would take for markup is escaped. A notice with a
    // fact (a key) replaces the one shown for that fact; expireMs -1 leaves the time to the
    // service.
    void notify(const QString &summary, const QString &body, Urgency urgency = Urgency::Normal,
        const QString &fact = QString(), int expireMs = -1);
    // The notice shown for the fact is taken off the screen (its cause is gone).
    void withdraw(const QString &fact);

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
    void close(uint id);
    QDBusConnection m_bus;
    bool m_tried = false;
    // The notice of each fact: its id once the service has given it, the latest call for it,
    // and whether it was withdrawn before the id came.
    struct Shown
    {
        uint id = 0;
        quint64 call = 0;
        bool withdrawn = false;
    };
    QHash<QString, Shown> m_shown;
    quint64 m_calls = 0;
#endif
};

} // namespace ravivar
