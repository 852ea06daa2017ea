#include "window/statusicon.h"

#include "app/notices.h"
#include "core/context.h"

#include <QApplication>
#include <QMenu>
#include <QStyle>
#include <QWidget>

using namespace Qt::StringLiterals;

StatusIcon::StatusIcon(Context &ctx, QWidget &window, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_window(window)
{
    m_menu = new QMenu();
    m_menu->addAction(u"表示"_s, this, &StatusIcon::raiseWindow);
    m_menu->addAction(u"接続確認"_s, this, [this] { CheckLinkNow(m_ctx); });
    m_menu->addAction(u"予約の編集…"_s, this, &StatusIcon::editRequested);
    m_menu->addSeparator();
    // Closing the window is the one way the program ends.
    m_menu->addAction(u"終了"_s, &m_window, &QWidget::close);

    QIcon image = m_window.windowIcon();
    if (image.isNull())
        image = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
    m_icon = new QSystemTrayIcon(image, this);
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, &StatusIcon::onActivated);
    connect(&m_ctx, &Context::formChanged, this, [this](FormPart part) {
        if (part == FormPart::Next || part == FormPart::Countdown || part == FormPart::Caption)
            refresh();
    });
    refresh();
    if (QSystemTrayIcon::isSystemTrayAvailable())
        m_icon->show();
}

StatusIcon::~StatusIcon()
{
    delete m_menu;
}

void StatusIcon::refresh()
{
    m_icon->setToolTip(StatusText(m_ctx));
}

void StatusIcon::raiseWindow()
{
    if (m_window.isMinimized())
        m_window.setWindowState(m_window.windowState() & ~Qt::WindowMinimized);
    m_window.show();
    m_window.raise();
    m_window.activateWindow();
}

void StatusIcon::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason != QSystemTrayIcon::Trigger)
        return;
    if (m_window.isVisible() && !m_window.isMinimized())
        m_window.showMinimized();
    else
        raiseWindow();
}
