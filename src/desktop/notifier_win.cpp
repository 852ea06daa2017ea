#include "desktop/notifier.h"

namespace ravivar {

DesktopNotifier::DesktopNotifier(QObject *parent)
    : QObject(parent)
{
}

bool DesktopNotifier::available()
{
    return bool(m_presenter);
}

// The status-area balloon goes by whatever the urgency: the window's notices stay themselves.
void DesktopNotifier::notify(
    const QString &summary, const QString &body, Urgency, const QString &, int)
{
    if (m_presenter)
        m_presenter(summary, body);
}

// A balloon cannot be taken back: it goes by on its own.
void DesktopNotifier::withdraw(const QString &) { }

} // namespace ravivar
