#pragma once

#include "app/notices.h"
#include "execution/owners.h"

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>

class QMenu;
class QWidget;

namespace ravivar {

class Context;
class Scheduler;
class SleepGuard;

// The icon in the desktop's status area: its tooltip tells the pending entry, the time left and
// the link state; a click brings the window up or minimises it; its menu shows the window,
// checks the link now or ends the program as closing the window does. The image tells the state:
// normal, the link lost, or the last run failed (until the window is opened or a run goes
// well), and the tooltip the reason. Shown only where the desktop has a status area.
class StatusIcon : public QObject
{
    Q_OBJECT

public:
    StatusIcon(Context &ctx, const Owners &owners, QWidget &window, QObject *parent = nullptr);
    ~StatusIcon() override;

    QSystemTrayIcon &icon() { return *m_icon; }
    QMenu &menu() { return *m_menu; }
    // The state the icon shows now.
    AlertState shownState() const { return m_shown; }
    // The guard of sleep the menu's 復帰テスト asks (none: the item does nothing).
    void setSleepGuard(SleepGuard *guard) { m_sleepGuard = guard; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    // The menu's "予約の編集…".
    void editRequested();

private:
    void refresh();
    void onActivated(QSystemTrayIcon::ActivationReason reason);
    void raiseWindow();

    Context &m_ctx;
    const Owners m_owners;
    SleepGuard *m_sleepGuard = nullptr;
    QWidget &m_window;
    QMenu *m_menu = nullptr;
    QSystemTrayIcon *m_icon = nullptr;
    QIcon m_image; // the program's own icon, for the normal state
    AlertState m_shown = AlertState::Normal;
};

} // namespace ravivar
