#pragma once

#include "app/sequences.h"
#include "execution/owners.h"

#include <QFont>
#include <QHash>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QAbstractItemModel;
class QPushButton;
class QShortcutEvent;
class QTabWidget;

namespace ravivar {

class ArrowSpinner;
class EditorLauncher;
class Context;
class Scheduler;
class SleepGuard;
struct ControlSpec;
enum class FormPart;

// frmMain: a view of the owners (the scheduler, the run log, the settings, the link). It refreshes
// the part named by each formChanged signal, keeps what is its own (the tab in front, whether it
// is minimised, its geometry, the settings tab's boxes until 決定) and hands every action to the
// procedures in app/. Places and sizes are worked out in twips and drawn through the screen's
// logical DPI. Every control carries its name as objectName.
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    // scheduler: the program's scheduler (made by the composition root, appOwners).
    MainWindow(Context &ctx, const Owners &owners, QWidget *parent = nullptr);
    ~MainWindow() override;

    Scheduler &scheduler() const { return m_scheduler; }
    // What the load sequence needs: the screen's size and showing the window.
    WindowHooks hooks();
    // The load sequence leaves the window hidden (the program in the status area alone).
    void setStartHidden(bool hidden) { m_startHidden = hidden; }
    // The guard of sleep whose word on waking the settings tab shows (none: nothing shown).
    void setSleepGuard(const SleepGuard *guard);
    // The editor of the reservation and macro files, and what opens it.
    EditorLauncher &editorLauncher() { return *m_editorLauncher; }
    // Puts the window at a geometry in twips (the settings file's, when the program loads); only a
    // window placed so has its geometry written back at the end.
    void place(const Geometry &geometry);
    // The normal (not minimised) geometry in twips, kept in step with the window.
    const Geometry &geometryTwips() const { return m_geometry; }
    // What the end writes to the settings file: the geometry of a window placed from it.
    std::optional<Geometry> geometryToKeep() const;
    // The tab whose controls are shown: the one in front, once the window has placed them.
    int shownTab() const { return m_shownTab; }
    // Runs when the window is closed (endProc and the end of the program).
    void setCloseHandler(std::function<void()> handler) { m_onClose = std::move(handler); }
    // Asked before the window closes; false keeps it open (the close handler does not run).
    void setCloseGuard(std::function<bool()> guard) { m_closeGuard = std::move(guard); }

    // The families in use: the monospaced Gothic of the window and its proportional sibling.
    static QString gothicFamily();
    static QString pGothicFamily();
    // The countdown's small monospaced font.
    static QString countdownFamily();

    // Twips to pixels and back, through the logical DPI of the window's screen.
    int pixelsX(double twips) const;
    int pixelsY(double twips) const;
    double twipsX(int pixels) const;
    double twipsY(int pixels) const;

    // The window's outer size in twips as the resizing counts it: the client area and a frame of
    // 120 x 390 twips, as the sizes in the settings file include one.
    double outerWidthTwips() const;
    double outerHeightTwips() const;
    // The client size of a window at its smallest: 5000 x 2600 twips with the frame.
    QSize minimumClientSize() const;

    static constexpr double MinWidthTwips = 5000;
    static constexpr double MinHeightTwips = 2600;
    static constexpr double FrameWidthTwips = 120;
    static constexpr double FrameHeightTwips = 390;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool routeShortcut(QObject *watched, QShortcutEvent *event);
    void buildControls();
    void configureControls();
    template <typename T> T *control(const QString &name) const;
    void connectControls();
    void showModel(QListView *list, QAbstractItemModel *model);
    void refresh(FormPart part);
    void refreshAll();
    void refreshSoon(FormPart part);
    void refreshDirty();
    void refreshNext();
    // The settings tab's boxes: filled from a draft (the settings in use, when they were read or
    // written), read back as one at 決定.
    void showSettings(const SettingsDraft &draft);
    SettingsDraft settingsDraft() const;
    void showPort(int port);
    void showTransmitter(TransmitterKind kind, const QString &target);
    void refreshTab();
    void refreshBusy();
    void refreshSystemBoxes();
    void startWithWindowsClicked(bool on);
    void showPlaced();
    void applyGeometry();
    void keepGeometry();
    void resizeRules();
    QRect pixels(const QRectF &twips) const;
    void placeAll();

    Context &m_ctx;
    const Owners m_owners;
    Scheduler &m_scheduler;
    const SleepGuard *m_sleepGuard = nullptr;
    std::function<void()> m_onClose;
    std::function<bool()> m_closeGuard;
    bool m_busyCursor = false;
    bool m_startHidden = false;
    int m_shownTab = 0;
    Geometry m_geometry; // the normal geometry, in twips
    bool m_placedFromFile = false; // placed by place(): its geometry is written back
    QString m_chooserFolder; // where both file choosers start
    QString m_nextToolTip; // the pending entry as it was taken from the list
    unsigned m_dirtyParts = 0; // bit n: FormPart(n) waits to be shown

    QTabWidget *SSTab1 = nullptr;
    QLineEdit *txtNext = nullptr;
    QListView *lstReserv = nullptr;
    QCheckBox *chk1Step = nullptr;
    QCheckBox *chkNoPX = nullptr;
    QLabel *lblG_Rtime = nullptr;
    QListView *lstLog = nullptr;
    QPushButton *btnReserv = nullptr;
    QLineEdit *txtReserv = nullptr;
    QPushButton *btnMacro = nullptr;
    QLineEdit *txtMacro = nullptr;
    QLineEdit *txtTXConti = nullptr;
    QLineEdit *txtTXWait = nullptr;
    QLineEdit *txtDispDays = nullptr;
    QLineEdit *txtWakeLead = nullptr;
    QLineEdit *txtLateLimit = nullptr;
    QLabel *lblNoWake = nullptr;
    QLineEdit *txtComPort = nullptr;
    ArrowSpinner *vscComPort = nullptr;
    QComboBox *cboPortDevice = nullptr;
    QComboBox *cboTransmitter = nullptr;
    QLineEdit *txtTransmitterTarget = nullptr;
    QPushButton *btnAccept = nullptr;
    QCheckBox *chkStartWithWindows = nullptr;
    QLineEdit *txtIniPath = nullptr;
    EditorLauncher *m_editorLauncher = nullptr;

    // Each control, its line of the control table, and its place in twips within the tab
    // container at the window's present size.
    struct Placed
    {
        QWidget *widget;
        const ControlSpec *spec;
        QRectF twips;
    };
    using Places = QHash<QWidget *, QRect>;
    void placeCaption(Places &at, const Placed &p);
    void placeCountdown(QRect &countdown) const;
    void keepListsAbove(Places &at) const;
    bool shown(const Placed &p) const;
    QRect pagesRect() const;
    QList<Placed> m_placed;
};

} // namespace ravivar
