/*
 * Puts an icon for the main window in the desktop's status area. Its menu and a click act on that
 * window. refresh() rewrites the tooltip from statusText and the image from currentAlert whenever
 * the scheduler's pending entry or countdown, the caption or the notices' alert change. An event
 * filter on the window acknowledges a failed run when the window is shown or activated.
 */
#include "window/statusicon.h"

#include "app/notices.h"
#include "app/noticesruntime.h"
#include "app/sleepwake.h"
#include "core/context.h"
#include "schedule/scheduler.h"

#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QWidget>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

// The program's icon with a round mark in its lower right corner.
QIcon withBadge(const QIcon &image, const QColor &colour)
{
    // The badge runs from 28.8 to 62.08 px of the 64 px pixmap, and half of the 4 px white pen
    // reaches nearly to the edge.
    constexpr int Side = 64;
    QPixmap pixmap = image.pixmap(Side, Side);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 4));
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(Side * 0.45, Side * 0.45, Side * 0.52, Side * 0.52));
    return QIcon(pixmap);
}

} // namespace

StatusIcon::StatusIcon(Context &ctx, const Owners &owners, QWidget &window, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_owners(owners)
    , m_window(window)
{
    // A QMenu cannot take this QObject as its parent, so the destructor deletes it.
    m_menu = new QMenu();
    m_menu->addAction(u"表示"_s, this, &StatusIcon::raiseWindow);
    m_menu->addAction(u"接続確認"_s, this, [this] { checkLinkNow(m_ctx, m_owners.link); });
    m_menu->addAction(u"予約の編集…"_s, this, &StatusIcon::editRequested);
    // setSleepGuard may come after construction; until it does, the item does nothing.
    m_menu->addAction(u"復帰テスト"_s, this, [this] {
        if (m_sleepGuard)
            wakeTest(*m_sleepGuard);
    });
    m_menu->addSeparator();
    // Closing the window is the one way the program ends.
    m_menu->addAction(u"終了"_s, &m_window, &QWidget::close);

    m_image = m_window.windowIcon();
    if (m_image.isNull())
        m_image = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
    // Parented to this, so the tray icon goes with the StatusIcon.
    m_icon = new QSystemTrayIcon(m_image, this);
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, &StatusIcon::onActivated);
    // The pending entry and the time left from the scheduler's values; the link's state from the
    // caption, which follows it.
    Scheduler &sch = m_owners.scheduler;
    connect(&sch, &Scheduler::pendingChanged, this, &StatusIcon::refresh);
    connect(&sch, &Scheduler::countdownChanged, this, &StatusIcon::refresh);
    // Only a change of the caption counts; the other parts of the form leave the icon as it is.
    connect(&m_ctx, &Context::formChanged, this, [this](FormPart part) {
        if (part == FormPart::Caption)
            refresh();
    });
    // Without a notices runtime, alert changes reach the icon only through the other three
    // signals.
    if (NoticesRuntime *rt = m_ctx.notices())
        connect(rt, &NoticesRuntime::alertChanged, this, &StatusIcon::refresh);
    m_window.installEventFilter(this);
    // Refreshed before it is shown, so the first tooltip is already filled in.
    refresh();
    // Without a status area the icon exists but stays hidden, and icon() stays valid for callers.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        m_icon->show();
}

StatusIcon::~StatusIcon()
{
    delete m_menu;
}

void StatusIcon::refresh()
{
    // The tooltip is set on every call, the image only when the state changes. m_shown starts as
    // Normal with m_image already set, so a first Normal refresh leaves the image alone.
    m_icon->setToolTip(statusText(m_ctx, m_owners.scheduler, m_owners.link));
    const AlertState state = currentAlert(m_ctx).state;
    if (state == m_shown)
        return;
    m_shown = state;
    switch (state) {
    case AlertState::Normal:
        m_icon->setIcon(m_image);
        break;
    case AlertState::LinkLost:
        // Each failing state has a badge of its own colour over the program's image.
        m_icon->setIcon(withBadge(m_image, QColor(0xf5, 0xa6, 0x23)));
        break;
    case AlertState::RunFailed:
        m_icon->setIcon(withBadge(m_image, QColor(0xd0, 0x10, 0x10)));
        break;
    }
}

// The user opening the window has seen what failed.
bool StatusIcon::eventFilter(QObject *watched, QEvent *event)
{
    // Passed on unfiltered; watching the window only acknowledges a failure.
    if (watched == &m_window
        && (event->type() == QEvent::Show || event->type() == QEvent::WindowActivate))
        acknowledgeFailure(m_ctx);
    return QObject::eventFilter(watched, event);
}

void StatusIcon::raiseWindow()
{
    // The minimised bit is cleared before show(), so the window comes back at its normal size
    // rather than as an icon.
    if (m_window.isMinimized())
        m_window.setWindowState(m_window.windowState() & ~Qt::WindowMinimized);
    m_window.show();
    m_window.raise();
    m_window.activateWindow();
}

void StatusIcon::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    // Only a plain click counts; double and middle clicks and the context-menu request are ignored
    // here.
    if (reason != QSystemTrayIcon::Trigger)
        return;
    // Works as a toggle: a window that is up is minimised, and any other is brought up.
    if (m_window.isVisible() && !m_window.isMinimized())
        m_window.showMinimized();
    else
        raiseWindow();
}

} // namespace ravivar
