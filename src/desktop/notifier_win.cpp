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
void DesktopNotifier::notify(const QString &summary, const QString &body, Urgency)
{
    if (m_presenter)
        m_presenter(summary, body);
}

} // namespace ravivar
