#include "desktop/notifier.h"

DesktopNotifier::DesktopNotifier(QObject *parent)
    : QObject(parent)
{
}

bool DesktopNotifier::available()
{
    return bool(m_presenter);
}

void DesktopNotifier::notify(const QString &summary, const QString &body)
{
    if (m_presenter)
        m_presenter(summary, body);
}
