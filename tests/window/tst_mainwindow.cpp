/*
 * Exercises the timer program's main window through Qt Test, one private slot per behaviour, with
 * each slot building its own TestApp context and MainWindow so no state leaks between slots. Shown
 * gives a bare window over a fresh context, and Loaded runs the whole start sequence over copied
 * fixture files with the clock set to 07:00 on 2030/01/09. The slots drive the window with
 * simulated mouse and key events or with direct calls into the scheduler, settings owner and run
 * log, then check widget texts, geometry in twips, the pending entry, the log and the written INI
 * file. The window updates asynchronously, so most checks wait with the QTRY macros instead of
 * comparing at once. Data-driven slots come in pairs, where Qt Test calls the _data function first
 * and runs the slot once per row.
 */
#include "app/programend.h"
#include "app/sequences.h"
#include "core/caption.h"
#include "core/runguard.h"
#include "core/textops.h"
#include "desktop/autostart.h"
#include "link/link.h"
#include "schedule/pending.h"
#include "schedule/scheduler.h"
#include "schedule/upcoming.h"
#include "settings/settings.h"
#include "support/executionsupport.h"
#include "support/testsupport.h"
#include "window/arrowspinner.h"
#include "window/bringtofront.h"
#include "window/closeguard.h"
#include "window/countdownticker.h"
#include "window/mainwindow.h"
#include "window/qtdialogs.h"
#include "window/statusicon.h"
#include "window/translation.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <csignal>

using namespace ravivar;

using namespace Qt::StringLiterals;

namespace {

// An entry text as the upcoming list writes it: the command padded to 26 columns.
QString entry(const QString &dayAndTime, const QString &command, const QString &comment)
{
    // leftJustified pads with spaces but never truncates, so a command longer than 26 characters
    // pushes the comment right instead of being cut. With the separating space the comment starts
    // in column 28 of the command part. For example, "REC" with ";news" becomes "REC" plus 23
    // spaces and then ";news".
    return dayAndTime + u' ' + command.leftJustified(26) + comment;
}

// Texts as the list shows them: the command and its padding fill the same columns in every line,
// which is why setPending and setUpcoming set commandLen to 27 before these are parsed or shown.
const QString Pending = u"2030/01/09 水 7:30:00 D1/12(50),D2/3             ;news"_s;
// Three entries in date order. Entries 1 and 2 differ only in their date, so a check on one row
// also proves the neighbouring row was left alone.
const QStringList Upcoming = {
    u"2030/01/09 水 21:00:00 RECORD*2                   ;weekly"_s,
    u"2030/01/10 木 7:30:00 D1/12(50),D2/3             ;news"_s,
    u"2030/01/11 金 7:30:00 D1/12(50),D2/3             ;news"_s,
};

// A context in a temporary folder and the window over it, on the screen.
struct Shown
{
    // With show false the caller can place the window, freeze the clock or mark a hidden start
    // before anything is exposed. With show true the constructor waits until the window system has
    // really mapped the window.
    explicit Shown(bool show = true)
    {
        if (!show)
            return;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    // Looks up a child of any depth by object name. A missing control ends the whole test run with
    // qFatal instead of returning null, so callers use the pointer unchecked.
    template <typename T> T *control(const QString &name)
    {
        T *w = window.findChild<T *>(name);
        if (!w)
            qFatal("no control %s", qPrintable(name));
        return w;
    }
    // The scheduler's values for entry texts like those above (commands padded to 27 columns).
    void setUpcoming(const QStringList &items)
    {
        // The column width has to be set before occurrenceFromText parses the padded texts, or the
        // command and comment would split at other columns.
        ctx.settingsOwner().change([&](Settings &s) { s.commandLen = 27; });
        QList<Occurrence> list;
        for (const QString &item : items)
            list.append(occurrenceFromText(item));
        schedulerOf(ctx).setUpcoming(list);
        // The view fills through the scheduler's signals, so this waits until every given row is
        // there before the test goes on.
        QTRY_COMPARE(rowCount(upcoming()), items.size());
    }
    void setPending(const QString &text)
    {
        ctx.settingsOwner().change([&](Settings &s) { s.commandLen = 27; });
        // Same width as setUpcoming, so the pending box and the upcoming rows render an entry
        // identically and can be compared as strings.
        setPendingText(ctx, text);
    }
    QPoint itemCenter(QListView *list, int row)
    {
        // visualRect is in viewport coordinates, which is why every click built from this point is
        // sent to the list's viewport and not to the list itself.
        return list->visualRect(list->model()->index(row, 0)).center();
    }
    // lstReserv is the upcoming list.
    QListView *upcoming() { return control<QListView>(u"lstReserv"_s); }
    // A left click on an upcoming item, which selects it.
    void select(int row)
    {
        QTest::mouseClick(upcoming()->viewport(), Qt::LeftButton, {}, itemCenter(upcoming(), row));
        // Selection follows the click through the event loop, so the current row is awaited, not
        // read at once.
        QTRY_COMPARE(upcoming()->currentIndex().row(), row);
    }
    void rightPress(int row)
    {
        // Sends only a press, with no release: the tests show the window acting on the press
        // alone.
        QTest::mousePress(upcoming()->viewport(), Qt::RightButton, {}, itemCenter(upcoming(), row));
    }
    void showTab(int index)
    {
        QTabWidget *tabs = control<QTabWidget>(u"SSTab1"_s);
        tabs->setCurrentIndex(index);
        // shownTab is the window's own report of the front tab, so this waits until the window has
        // handled the change, not just the tab widget.
        QTRY_COMPARE(window.shownTab(), index);
    }

    // Members initialise in declaration order: app must exist before ctx binds to its context and
    // before window is built over it. In reverse order on destruction, the window goes before the
    // context it refers to.
    TestApp app;
    Context &ctx = *app.ctx;
    MainWindow window { ctx, ownersOf(ctx) };
};

// The program started over a week's reservations (tests/fixtures/window) at 07:00 on
// 2030/01/09: the 7:30 news is pending, the port numbers name devices that are not there.
struct Loaded : Shown
{
    // Starts hidden because the load sequence shows the window itself through its hooks, and load
    // waits for that exposure.
    Loaded()
        : Shown(false)
    {
    }
    // frozen: the clock stands still at 07:00 (for what is worked out from it).
    void load(bool frozen = false)
    {
        // QFile::copy fails when the target exists, so load can run only once per Loaded object.
        for (const QString &name : { u"week.lst"_s, u"week.mac"_s })
            QVERIFY(QFile::copy(fixturePath(u"window/"_s + name), app.path(name)));
        // The settings point the list and macro files at the copies, choose port 1, and map COM1
        // and COM2 to paths that do not exist, so opening either port fails and produces one
        // message each time it is tried.
        app.writeFile(u"RAVIVAR.INI"_s,
            { u"[OPTION]"_s, u"COMPORT=1"_s, u"RESERVFILE="_s + app.path(u"week.lst"_s),
                u"MACROFILE="_s + app.path(u"week.mac"_s), u"[OPTION1]"_s, u"WAKEUP=1"_s,
                u"[PORTS]"_s, u"COM1="_s + app.path(u"no-port-1"_s),
                u"COM2="_s + app.path(u"no-port-2"_s) });
        // 07:00 puts the 7:30 news entry thirty minutes ahead, which the countdown checks read as
        // "Last 00:30:00".
        const QDateTime start(QDate(2030, 1, 9), QTime(7, 0));
        // freeze holds the clock at start. setNow sets it and lets it run on, as
        // countdownTicksWhileShown shows by seeing the seconds advance afterwards.
        if (frozen)
            ctx.clock().freeze(start);
        else
            ctx.clock().setNow(start);
        // The real end procedure runs on close, so closing writes the window's kept geometry to
        // the settings file, which closingWritesNormalGeometry reads back.
        window.setCloseHandler(
            [this] { ravivar::endProc(ctx, linkOf(ctx), window.geometryToKeep()); });
        ravivar::loadSequence(ctx, ownersOf(ctx), window.hooks());
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // After the load the news entry is pending and the list holds the two that follow it, with
        // the drama at the top.
        QCOMPARE(shownPending(ctx), News);
        QTRY_COMPARE(rowCount(upcoming()), 2);
    }
    QListView *log() { return control<QListView>(u"lstLog"_s); }
    // Counts the failure messages for one port number among every dialog text shown so far. The
    // bool from startsWith adds as 0 or 1.
    int portMessages(int number)
    {
        int n = 0;
        for (const QString &text : app.dialogs().texts())
            n += text.startsWith(u"COM"_s + QString::number(number) + u"ポートが開けません"_s);
        return n;
    }
    // The accept button is only visible on the settings tab, so the tab comes forward first. The
    // accept itself brings tab 0 back, which marks that it has been handled.
    void accept()
    {
        showTab(2);
        QTest::mouseClick(control<QPushButton>(u"btnAccept"_s), Qt::LeftButton);
        QTRY_COMPARE(window.shownTab(), 0);
    }

    // Expected display texts built with entry, so their padding matches what the window writes.
    static inline const QString News = entry(u"2030/01/09 水 7:30:00"_s, u"REC"_s, u";news"_s);
    static inline const QString Drama = entry(u"2030/01/09 水 21:00:00"_s, u"TVON"_s, u";drama"_s);
};

// Clicks the button of that name in the close question once it is up, and keeps its text.
class CloseAnswerer : public QObject
{
public:
    // Polls every 20 ms because the close question runs its own modal event loop and blocks the
    // caller. The timer still fires inside that loop, which is the only way to answer it.
    explicit CloseAnswerer(const QString &button)
        : m_button(button)
    {
        connect(&m_poll, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // Any other modal widget, or none yet, is passed over until the named question box
            // appears.
            if (!box || box->objectName() != u"dlgCloseQuestion"_s)
                return;
            // Stopped before clicking so the answer is given once, even if a later poll would see
            // the box again while it closes.
            m_poll.stop();
            text = box->text();
            for (QAbstractButton *b : box->buttons())
                buttons += b->text();
            // The answer buttons carry object names such as btnEnd, btnKeepRunning and btnCancel,
            // and the one passed to the constructor is clicked.
            box->findChild<QPushButton *>(m_button)->click();
        });
        m_poll.start(20);
    }
    // The question's text and every button caption, kept for the test to check after the modal
    // loop has returned.
    QString text;
    QStringList buttons;

private:
    QString m_button;
    QTimer m_poll;
};

} // namespace

// Qt Test runs the private slots in declaration order and calls each _data function before its
// slot, once per row it adds.
class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void controlsShowTheirTexts_data();
    void controlsShowTheirTexts();
    void placesFollowTwips();
    void acceptButtonOnlyOnSettingsTab();
    void settingsTabShowsTheSettingsFile();
    void startedHiddenComesForwardWhenAsked();
    void windowIconIsTheSvg();
    void countdownInFreeQuarterOfTabRow();
    void noMaximiseButton();
    void shrinkingBelowMinimumSnapsBack();
    void growingStretchesTheControls();
    void minimisingChangesCaption();
    void geometryKeptInTwipsWhileMinimised();
    void rightPressTwiceLeavesItemAsItWas();
    void rightPressTogglesSelectedNotPointed();
    void rightPressWithoutSelectionDoesNothing();
    void rightPressOnNextMarksPending();
    void quickRightPairTogglesTwice_data();
    void quickRightPairTogglesTwice();
    void runningNextIgnoresRightPress();
    void selectionBelongsToItem();
    void altRGoesToButtonOnSettingsTab();
    void fileDialogStartsInFolderWithEmptyName();
    void standardButtonsInJapanese_data();
    void standardButtonsInJapanese();
    void clickShowsLineAsTooltip();
    void spinnerUpperArrowRaises();
    void spinnerStaysInRange();
    void busyColoursAndHourglass();
    void chooserTakesFileAndSharesFolder();
    void cancelledChooserLeavesBox();
    void editsTakeEffectAtAccept();
    void portDeviceChosenOnSettingsTab();
    void transmitterChosenOnSettingsTab_data();
    void transmitterChosenOnSettingsTab();
    void optionsFollowTheRunChoice();
    void closingRunsTheCloseHandler();
    void signalEndsOnce_data();
    void signalEndsOnce();
    void closeAsksWhileEntryPending_data();
    void closeAsksWhileEntryPending();
    void signalNeverAsks();
    void countdownTicksWhileShown();
    void fileFiltersForTheDialog_data();
    void fileFiltersForTheDialog();

    // The whole program behind the window
    void loadShowsPendingAndCountdown();
    void doubleClickRunsUpcomingEntryByHand();
    void doubleClickOnNextRunsPendingByHand();
    void rightPressOnNextSkipsPendingWhenDue();
    void acceptKeepsOrDropsPendingSkipMark_data();
    void acceptKeepsOrDropsPendingSkipMark();
    void acceptReopensPortOnlyForAnotherNumber();
    void tabSwitchDiscardsUnsavedEdits();
    void minimisedCaptionShowsLinkAndPending();
    void closingWritesNormalGeometry_data();
    void closingWritesNormalGeometry();
};

// Each row pairs a control's object name with the text it must show in a window built over a
// context that has read no settings file.
void TestMainWindow::controlsShowTheirTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("step option") << u"chk1Step"_s << u"手動時ステップ実行"_s;
    QTest::newRow("no-device option") << u"chkNoPX"_s << u"パルベックスなしで実行"_s;
    QTest::newRow("list chooser") << u"btnReserv"_s << u"予約リスト(&R)"_s;
    QTest::newRow("macro chooser") << u"btnMacro"_s << u"マクロリスト(&M)"_s;
    QTest::newRow("accept") << u"btnAccept"_s << u"決定(&A)"_s;
    QTest::newRow("send time") << u"Label1"_s << u"送信時間"_s;
    QTest::newRow("send unit") << u"Label2"_s << u"×0.01秒"_s;
    QTest::newRow("wait time") << u"Label3"_s << u"待ち時間"_s;
    QTest::newRow("wait unit") << u"Label4"_s << u"×0.01秒"_s;
    QTest::newRow("days") << u"lblDispDays"_s << u"表示日数"_s;
    QTest::newRow("days unit") << u"Label5"_s << u"日"_s;
    QTest::newRow("port") << u"lblComPort"_s << u"COMポート"_s;
    QTest::newRow("countdown") << u"lblG_Rtime"_s << u"00:00:00"_s;
    QTest::newRow("list file") << u"txtReserv"_s << u"RAVIVAR.LST"_s;
    QTest::newRow("macro file") << u"txtMacro"_s << u"RAVIVAR.MAC"_s;
    // The number boxes show the settings in use (here a context's own, as no file was read).
    QTest::newRow("send time box") << u"txtTXConti"_s << u" 35"_s;
    QTest::newRow("wait time box") << u"txtTXWait"_s << u" 20"_s;
    QTest::newRow("days box") << u"txtDispDays"_s << u" 0"_s;
    // Unlike the number boxes above, the port box shows its number with no leading space.
    QTest::newRow("port box") << u"txtComPort"_s << u"1"_s;
}

void TestMainWindow::controlsShowTheirTexts()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    Shown s;
    // A button, label or line edit gives its text. A control of any other type leaves shown empty
    // and fails the compare.
    QWidget *w = s.control<QWidget>(name);
    QString shown;
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        shown = b->text();
    else if (auto *l = qobject_cast<QLabel *>(w))
        shown = l->text();
    else if (auto *e = qobject_cast<QLineEdit *>(w))
        shown = e->text();
    QCOMPARE(shown, text);

    // The tab captions are checked in every row. Their ampersands mark the Alt letters that
    // altRGoesToButtonOnSettingsTab relies on.
    QTabWidget *tabs = s.control<QTabWidget>(u"SSTab1"_s);
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->tabText(0), u"&ReservList"_s);
    QCOMPARE(tabs->tabText(1), u"&LogView"_s);
    QCOMPARE(tabs->tabText(2), u"&Setting"_s);
}

void TestMainWindow::placesFollowTwips()
{
    // pixelsX and pixelsY turn twips into pixels, and W and H are the outer size in twips. For
    // example, with W of 6000 the tab container must be pixelsX(5760) wide.
    Shown s;
    MainWindow &w = s.window;
    // The tab container sits 60 twips in, and the lists take the widths the rules give them.
    QWidget *tabs = s.control<QWidget>(u"SSTab1"_s);
    QCOMPARE(tabs->pos(), QPoint(w.pixelsX(60), w.pixelsY(60)));
    const double W = w.outerWidthTwips();
    const double H = w.outerHeightTwips();
    QCOMPARE(tabs->width(), w.pixelsX(W - 240));
    QCOMPARE(tabs->height(), w.pixelsY(H - 510));
    QListView *list = s.control<QListView>(u"lstReserv"_s);
    QCOMPARE(list->pos(), QPoint(w.pixelsX(120), w.pixelsY(720)));
    QCOMPARE(list->width(), w.pixelsX(W - 480));
    // Its height is the rule's, less what the check boxes below it grew into.
    QVERIFY(list->height() <= w.pixelsY(H - 1605));
    QVERIFY(list->height() >= w.pixelsY(H - 1605) - w.pixelsY(120));
    QVERIFY(list->geometry().bottom() < s.control<QWidget>(u"chk1Step"_s)->geometry().top());
    QCOMPARE(s.control<QLineEdit>(u"txtNext"_s)->width(), w.pixelsX(W - 490));
    QCOMPARE(s.control<QLineEdit>(u"txtNext"_s)->x(), w.pixelsX(130));

    s.showTab(2);
    // The path box keeps its right edge; it starts beyond its chooser, which is as wide as its
    // caption.
    QLineEdit *reserv = s.control<QLineEdit>(u"txtReserv"_s);
    // QRect::right is x + width - 1, hence the -1: the box's rule places it at 1620 twips with a
    // width of W - 2040.
    QCOMPARE(reserv->geometry().right(), w.pixelsX(1620) + w.pixelsX(W - 2040) - 1);
    QVERIFY(reserv->x() > s.control<QWidget>(u"btnReserv"_s)->geometry().right());
    // The accept button stands clear of the unit captions at its left.
    QWidget *accept = s.control<QWidget>(u"btnAccept"_s);
    QCOMPARE(accept->pos(), QPoint(w.pixelsX(3795), w.pixelsY(1600)));
    QVERIFY(accept->x() > s.control<QWidget>(u"lblWakeLeadUnit"_s)->geometry().right());
    QWidget *spinner = s.control<QWidget>(u"vscComPort"_s);
    // The spinner keeps its size and row beside the port box; both move right as far as the
    // caption before them needs.
    QCOMPARE(spinner->size(), QSize(w.pixelsX(195), w.pixelsY(255)));
    QCOMPARE(spinner->y(), w.pixelsY(1200));
    QWidget *port = s.control<QWidget>(u"txtComPort"_s);
    // The gap between the port box and the spinner stays the rules' 300 twips, measured in pixels,
    // while both may shift right together.
    QCOMPARE(spinner->x() - port->x(), w.pixelsX(3480) - w.pixelsX(3180));
    QVERIFY(port->x() > s.control<QWidget>(u"lblComPort"_s)->geometry().right());
    // The entry texts line up by their padding: the window's font gives every half-width
    // character the same width and a kanji two of them.
    const QFontMetrics fm(s.control<QWidget>(u"lstReserv"_s)->font());
    // "i" as wide as "W" proves a fixed-pitch font, and the kanji at twice that width keeps the
    // padded columns aligned under mixed text.
    QCOMPARE(fm.horizontalAdvance(u"i"_s), fm.horizontalAdvance(u"W"_s));
    QCOMPARE(fm.horizontalAdvance(u"水"_s), 2 * fm.horizontalAdvance(u"W"_s));
}

void TestMainWindow::acceptButtonOnlyOnSettingsTab()
{
    Shown s;
    QWidget *accept = s.control<QWidget>(u"btnAccept"_s);
    QWidget *list = s.control<QWidget>(u"lstReserv"_s);
    // Starts and ends on tab 2, so the accept button is checked both on entering the settings tab
    // and on coming back to it.
    for (int tab : { 2, 0, 1, 2 }) {
        s.showTab(tab);
        QCOMPARE(accept->isVisible(), tab == 2);
        QCOMPARE(list->isVisible(), tab == 0);
        QCOMPARE(s.control<QWidget>(u"lstLog"_s)->isVisible(), tab == 1);
    }
}

// Where the settings file is, in the system's separators, read-only but selectable; shown anew
// each time the tab comes to the front. The row below the classic ones is left out where the
// page cannot hold it whole (the smallest window), never cut. The start with Windows is a
// Windows box alone.
void TestMainWindow::settingsTabShowsTheSettingsFile()
{
    // Builds its own context instead of using Shown, so the settings path is set before the window
    // exists and the window is placed before it is shown. The non-ASCII folder name checks that
    // such paths show unchanged.
    TestApp app;
    Context &ctx = *app.ctx;
    ctx.settingsOwner().setPath(app.path(u"設定/RAVIVAR.INI"_s));
    MainWindow window(ctx, ownersOf(ctx));
    // The third value is the height and the fourth the width, as geometryKeptInTwipsWhileMinimised
    // shows. At 9000 twips wide the page has room for the extra row.
    window.place({ 300, 300, 6000, 9000 });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *tabs = window.findChild<QTabWidget *>(u"SSTab1"_s);
    auto *path = window.findChild<QLineEdit *>(u"txtIniPath"_s);
    auto *caption = window.findChild<QLabel *>(u"lblIniPath"_s);
    auto *start = window.findChild<QCheckBox *>(u"chkStartWithWindows"_s);
    QVERIFY(path && caption && start);
    QVERIFY(!path->isVisible());
    tabs->setCurrentIndex(2);
    QTRY_COMPARE(window.shownTab(), 2);
    QTRY_VERIFY(path->isVisible());
    QVERIFY(caption->isVisible());
    QCOMPARE(caption->text(), u"設定ファイル"_s);
    QCOMPARE(path->text(), QDir::toNativeSeparators(ctx.iniPath()));
    QVERIFY(path->isReadOnly());
    // Read-only still allows selecting, so the whole path can be copied out.
    path->selectAll();
    QCOMPARE(path->selectedText(), path->text());
    QCOMPARE(start->isVisible(), autostart::available());

    const QString other = app.path(u"別の場所/RAVIVAR.INI"_s);
    tabs->setCurrentIndex(0);
    QTRY_COMPARE(window.shownTab(), 0);
    QVERIFY(!path->isVisible());
    // The path changes while another tab is in front. Only bringing the settings tab forward again
    // makes the box show the new one.
    ctx.settingsOwner().setPath(other);
    tabs->setCurrentIndex(2);
    QTRY_COMPARE(path->text(), QDir::toNativeSeparators(other));

    // At the smallest client size the extra row (path and start box) is hidden whole, while the
    // accept button of the classic rows stays.
    window.resize(window.minimumClientSize());
    QTRY_VERIFY(!path->isVisible());
    QVERIFY(!caption->isVisible());
    QVERIFY(!start->isVisible());
    QVERIFY(window.findChild<QWidget *>(u"btnAccept"_s)->isVisible());
    // Doubling the minimum size gives the row room again, and it comes back.
    window.resize(window.minimumClientSize() * 2);
    QTRY_VERIFY(path->isVisible());
    QCOMPARE(start->isVisible(), autostart::available());
}

// Started with --minimized the load leaves the window hidden, as one hidden to the status area
// by hand: a second start (bringToFront) shows it, where a window still starting would wait.
void TestMainWindow::startedHiddenComesForwardWhenAsked()
{
    TestApp app;
    MainWindow window(*app.ctx, ownersOf(*app.ctx));
    // With a hidden start, the hooks' show call leaves the window hidden, just as the load
    // sequence would.
    window.setStartHidden(true);
    window.hooks().show();
    QVERIFY(window.isHidden());
    bringToFront(window);
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // This second window never went through hooks().show(), so it counts as still starting and
    // bringToFront leaves it hidden.
    MainWindow starting(*app.ctx, ownersOf(*app.ctx));
    bringToFront(starting);
    QVERIFY(starting.isHidden());
}

// The picture of the menu entry, drawn at any size from the SVG (which needs Qt's SVG engine).
void TestMainWindow::windowIconIsTheSvg()
{
    Shown s(false);
    const QIcon icon = s.window.windowIcon();
    QVERIFY(!icon.isNull());
    for (int size : { 16, 48, 256 }) {
        const QImage image = icon.pixmap(size).toImage();
        QCOMPARE(image.width(), size);
        // Checking one pixel at the centre of each size shows that the icon really drew something
        // there and not just a transparent frame.
        QVERIFY(image.pixelColor(size / 2, size / 2).alpha() > 0);
    }
}

void TestMainWindow::countdownInFreeQuarterOfTabRow()
{
    Shown s;
    // 26*3600 + 3*60 + 4 = 93784 seconds left. The label shows 26:03:04, so hours run past 24 and
    // are not wrapped into days.
    schedulerOf(s.ctx).setCountdown({ QTime(12, 0), 26 * 3600 + 3 * 60 + 4 });
    auto *tabs = s.control<QTabWidget>(u"SSTab1"_s);
    QLabel *label = s.control<QLabel>(u"lblG_Rtime"_s);
    QTRY_COMPARE(label->text(), u"Now  12:00:00\nLast 26:03:04"_s);
    const QRect lastTab = tabs->tabBar()->tabRect(2);
    // The three tabs fit within three quarters of the row, and the label starts right of the last
    // tab, inside the container, on its top edge.
    QVERIFY(lastTab.right() <= tabs->width() * 3 / 4);
    QVERIFY(label->x() > lastTab.right());
    QVERIFY(label->geometry().right() < tabs->width());
    QCOMPARE(label->y(), 0);
    // Still there when the window grows.
    s.window.resize(s.window.width() + 200, s.window.height());
    // After the window grows by 200 pixels the label has moved into the last quarter, so it
    // follows the right edge and not the tabs.
    QTRY_VERIFY(label->x() > tabs->width() * 3 / 4);
    QVERIFY(label->geometry().right() < tabs->width());
}

void TestMainWindow::noMaximiseButton()
{
    TestApp app;
    MainWindow hidden(*app.ctx, ownersOf(*app.ctx));
    // The title is set at construction, before any show or caption update.
    QCOMPARE(hidden.windowTitle(), u"PalvexTimer"_s);
    Shown s;
    QVERIFY(!(s.window.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(s.window.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(s.window.windowFlags() & Qt::WindowCloseButtonHint);
}

void TestMainWindow::shrinkingBelowMinimumSnapsBack()
{
    Shown s;
    MainWindow &w = s.window;
    // The smallest window in whole pixels: at the minimum, less than a pixel above it.
    const auto atMinimum = [&](double twips, double minimum, double pixel) {
        return twips >= minimum && twips < minimum + pixel;
    };
    const double pixelW = w.twipsX(1);
    const double pixelH = w.twipsY(1);
    // 50 by 40 pixels is far below the minimum on both sides, so both snap back.
    w.resize(50, 40);
    QTRY_VERIFY(atMinimum(w.outerWidthTwips(), MainWindow::MinWidthTwips, pixelW));
    QTRY_VERIFY(atMinimum(w.outerHeightTwips(), MainWindow::MinHeightTwips, pixelH));
    // The twips geometry reports the snapped outer size, and the tab container follows it with its
    // usual 240-twip margin.
    QCOMPARE(s.window.geometryTwips().width, float(w.outerWidthTwips()));
    QCOMPARE(s.window.geometryTwips().height, float(w.outerHeightTwips()));
    QCOMPARE(s.control<QWidget>(u"SSTab1"_s)->width(), w.pixelsX(w.outerWidthTwips() - 240));
    // Only the side that is too small snaps.
    const int wide = w.pixelsX(7000 - MainWindow::FrameWidthTwips);
    w.resize(wide, 10);
    QTRY_VERIFY(atMinimum(w.outerHeightTwips(), MainWindow::MinHeightTwips, pixelH));
    QCOMPARE(w.width(), wide);
}

void TestMainWindow::growingStretchesTheControls()
{
    Shown s;
    MainWindow &w = s.window;
    // Client pixels for a 9000 by 5000 twip outer frame, so the outer width comes out at exactly
    // 9000 twips.
    w.resize(w.pixelsX(9000 - MainWindow::FrameWidthTwips),
        w.pixelsY(5000 - MainWindow::FrameHeightTwips));
    QTRY_COMPARE(w.outerWidthTwips(), 9000.0);
    const double H0 = w.outerHeightTwips();
    QListView *list = s.control<QListView>(u"lstReserv"_s);
    QTRY_COMPARE(list->width(), w.pixelsX(9000 - 480));
    // The check boxes keep their distance from the bottom (grown about their middle); the list
    // grows with the window and ends above them.
    QWidget *noPX = s.control<QWidget>(u"chkNoPX"_s);
    QVERIFY(list->height() <= w.pixelsY(H0 - 1605));
    QVERIFY(list->height() >= w.pixelsY(H0 - 1605) - w.pixelsY(120));
    QVERIFY(list->geometry().bottom() < noPX->geometry().top());
    // The check box's centre sits at H0 - 825 + 97.5 twips (its top rule plus half its 195-twip
    // height), within one pixel, so it keeps its distance from the bottom.
    QVERIFY(qAbs(noPX->geometry().center().y() - w.pixelsY(H0 - 825 + 195 / 2.0)) <= 1);
    s.showTab(1);
    QListView *log = s.control<QListView>(u"lstLog"_s);
    const double H = w.outerHeightTwips();
    // On the log tab the log takes the width less 480 twips and the height less 1065 twips.
    QCOMPARE(log->size(), QSize(w.pixelsX(9000 - 480), w.pixelsY(H - 1065)));
    QCOMPARE(s.window.geometryTwips().width, 9000.f);
    QCOMPARE(s.window.geometryTwips().height, float(H));
}

void TestMainWindow::minimisingChangesCaption()
{
    Shown s;
    // The program title and an answer from the link make the normal caption show the title and the
    // connected state.
    s.ctx.setAppTitle(ravivar::programTitle());
    linkOf(s.ctx).takeAnswer(true);
    s.setPending(Pending);
    ravivar::updateCaption(s.ctx);
    QCOMPARE(s.window.windowTitle(), u"PalvexTimer 1.32　<接続中>"_s);

    s.window.showMinimized();
    QTRY_VERIFY(s.window.isMinimized());
    // Minimised, the caption drops the title and shows the link state and then the pending entry's
    // text. The leading full-width space comes with the state.
    QTRY_COMPARE(s.window.windowTitle(), u"　<接続中> "_s + Pending);

    s.window.showNormal();
    QTRY_VERIFY(!s.window.isMinimized());
    // Restored, the caption goes back to the title form.
    QTRY_COMPARE(s.window.windowTitle(), u"PalvexTimer 1.32　<接続中>"_s);
}

void TestMainWindow::geometryKeptInTwipsWhileMinimised()
{
    TestApp app;
    Context &ctx = *app.ctx;
    MainWindow w(ctx, ownersOf(ctx));
    // A twip placement of height 4000 and width 8000.
    w.place({ 1500, 3000, 4000, 8000 });
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Sizes given in twips come back unchanged, not rounded through pixels.
    QCOMPARE(w.geometryTwips().height, 4000.f);
    QCOMPARE(w.geometryTwips().width, 8000.f);
    QCOMPARE(w.outerWidthTwips(),
        w.twipsX(w.pixelsX(8000 - MainWindow::FrameWidthTwips)) + MainWindow::FrameWidthTwips);
    w.showMinimized();
    QTRY_VERIFY(w.isMinimized());
    // A resize while minimised does not touch the kept twip geometry, so the size restored and
    // stored later is still the normal one.
    w.resize(30, 30);
    QCOMPARE(w.geometryTwips().height, 4000.f);
    QCOMPARE(w.geometryTwips().width, 8000.f);
}

void TestMainWindow::rightPressTwiceLeavesItemAsItWas()
{
    Shown s;
    s.setUpcoming(Upcoming);
    QListView *list = s.upcoming();
    s.select(1);
    s.rightPress(1);
    // A right press adds "S " in front of the selected row's text.
    QTRY_COMPARE(rowText(list, 1), u"S "_s + Upcoming[1]);
    QCOMPARE(rowText(s.upcoming(), 1), u"S "_s + Upcoming[1]);
    // The marked item keeps its place although "S " would sort after every date.
    QCOMPARE(rowText(list, 2), Upcoming[2]);

    // A second right press removes the mark, and the list is exactly as before.
    s.rightPress(1);
    QTRY_COMPARE(rowText(list, 1), Upcoming[1]);
    QCOMPARE(rowTexts(s.upcoming()), Upcoming);
}

void TestMainWindow::rightPressTogglesSelectedNotPointed()
{
    Shown s;
    s.setUpcoming(Upcoming);
    QListView *list = s.upcoming();
    s.select(0);
    // The press lands on row 2 but toggles row 0, which is selected. The selection does not follow
    // the right press either.
    s.rightPress(2);
    QTRY_COMPARE(rowText(list, 0), u"S "_s + Upcoming[0]);
    QCOMPARE(rowText(list, 2), Upcoming[2]);
    QCOMPARE(list->currentIndex().row(), 0);
    QCOMPARE(s.upcoming()->currentIndex().row(), 0);
}

void TestMainWindow::rightPressWithoutSelectionDoesNothing()
{
    Shown s;
    s.setUpcoming(Upcoming);
    s.rightPress(1);
    // A release after the press with no row selected still changes nothing and selects nothing.
    QTest::mouseRelease(
        s.upcoming()->viewport(), Qt::RightButton, {}, s.itemCenter(s.upcoming(), 1));
    QCOMPARE(rowTexts(s.upcoming()), Upcoming);
    QCOMPARE(s.upcoming()->currentIndex().row(), -1);
}

void TestMainWindow::rightPressOnNextMarksPending()
{
    Shown s;
    QLineEdit *next = s.control<QLineEdit>(u"txtNext"_s);
    // Nothing pending: nothing to mark.
    QTest::mousePress(next, Qt::RightButton, {}, next->rect().center());
    QCOMPARE(shownPending(s.ctx), QString());

    s.setPending(Pending);
    QTest::mousePress(next, Qt::RightButton, {}, next->rect().center());
    // Each press on the pending box toggles the "S " mark.
    QTRY_COMPARE(shownPending(s.ctx), u"S "_s + Pending);
    QTest::mousePress(next, Qt::RightButton, {}, next->rect().center());
    QTRY_COMPARE(shownPending(s.ctx), Pending);
}

void TestMainWindow::quickRightPairTogglesTwice_data()
{
    QTest::addColumn<bool>("onNext");
    // For 3 presses that is a plain press followed by a quick pair.
    QTest::addColumn<int>("presses"); // the last two of them a quick pair
    QTest::newRow("pending, pair") << true << 2;
    QTest::newRow("pending, one and a pair") << true << 3;
    QTest::newRow("upcoming, pair") << false << 2;
    QTest::newRow("upcoming, one and a pair") << false << 3;
}

// A quick second press reaches the widget as a double-click event: it toggles like a press,
// never runs the entry and never moves the selection.
void TestMainWindow::quickRightPairTogglesTwice()
{
    QFETCH(bool, onNext);
    QFETCH(int, presses);
    Shown s;
    s.setUpcoming(Upcoming);
    s.setPending(Pending);
    QWidget *target = s.control<QLineEdit>(u"txtNext"_s);
    QPoint at = target->rect().center();
    // On the list, row 1 is selected and the presses land on row 2, so toggling must hit row 1 and
    // leave row 2 alone.
    if (!onNext) {
        s.select(1);
        target = s.upcoming()->viewport();
        at = s.itemCenter(s.upcoming(), 2);
    }
    for (int i = 0; i < presses; ++i) {
        // The last press of each run goes as a double-click event. Every press, the double-click
        // included, is followed by a release.
        if (i == presses - 1)
            QTest::mouseDClick(target, Qt::RightButton, {}, at);
        else
            QTest::mousePress(target, Qt::RightButton, {}, at);
        QTest::mouseRelease(target, Qt::RightButton, {}, at);
    }
    // Each press toggles once, so an odd count leaves the mark. For example, with 3 presses: mark,
    // unmark, mark, giving "S "; with 2 the entry ends unmarked.
    const QString mark = presses % 2 ? u"S "_s : QString();
    if (onNext) {
        QTRY_COMPARE(shownPending(s.ctx), mark + Pending);
        // The scheduler's skip flag agrees with the mark shown in the box.
        QCOMPARE(schedulerOf(s.ctx).pending().skip, presses % 2 == 1);
    } else {
        QTRY_COMPARE(rowText(s.upcoming(), 1), mark + Upcoming[1]);
        QCOMPARE(rowText(s.upcoming(), 2), Upcoming[2]);
        QCOMPARE(s.upcoming()->currentIndex().row(), 1);
        QCOMPARE(s.upcoming()->currentIndex().row(), 1);
    }
    // Nothing ran by hand.
    QCOMPARE(s.ctx.runLog().lines(), QStringList());
    QCOMPARE(shownPending(s.ctx).endsWith(Pending), true);
}

void TestMainWindow::runningNextIgnoresRightPress()
{
    Shown s;
    s.setPending(Pending);
    // While the guard lives an entry counts as running, the pending box is disabled, and right
    // presses or double-clicks on it change nothing.
    const RunGuard running(s.ctx);
    QLineEdit *next = s.control<QLineEdit>(u"txtNext"_s);
    QTRY_VERIFY(!next->isEnabled());
    QTest::mousePress(next, Qt::RightButton, {}, next->rect().center());
    QTest::mouseRelease(next, Qt::RightButton, {}, next->rect().center());
    QTest::mouseDClick(next, Qt::RightButton, {}, next->rect().center());
    // Lets any queued handling run before the pending text and skip flag are checked.
    QCoreApplication::processEvents();
    QCOMPARE(shownPending(s.ctx), Pending);
    QVERIFY(!schedulerOf(s.ctx).pending().skip);
}

void TestMainWindow::selectionBelongsToItem()
{
    Shown s;
    setReservFile(s.ctx, s.app.path(u"none.lst"_s));
    s.setUpcoming(Upcoming);
    QListView *list = s.upcoming();
    list->setFocus();
    // Home then Down makes row 1 current through the keyboard, and the list's tooltip follows to
    // that row's text.
    QTest::keyClick(list, Qt::Key_Home);
    QTest::keyClick(list, Qt::Key_Down);
    QTRY_COMPARE(s.upcoming()->currentIndex().row(), 1);
    QTRY_COMPARE(list->toolTip(), Upcoming[1]);

    // The first item goes to the pending box, which shows it, in its tooltip as well; the
    // selection stays on its item.
    ravivar::advanceNext(s.ctx, schedulerOf(s.ctx));
    QTRY_COMPARE(rowCount(list), 2);
    QLineEdit *next = s.control<QLineEdit>(u"txtNext"_s);
    QTRY_COMPARE(next->text(), Upcoming[0]);
    QCOMPARE(next->toolTip(), Upcoming[0]);
    QCOMPARE(s.upcoming()->currentIndex().row(), 0);
    QCOMPARE(list->currentIndex().data().toString(), Upcoming[1]);
    QCOMPARE(list->selectionModel()->selectedIndexes().size(), 1);
    QCOMPARE(list->toolTip(), Upcoming[1]);
    s.rightPress(1);
    // With the selection now on row 0, the press on row 1 marks row 0.
    QTRY_COMPARE(rowText(list, 0), u"S "_s + Upcoming[1]);
    QCOMPARE(rowText(list, 1), Upcoming[2]);

    // The selected item itself goes: nothing is selected, and a right press marks nothing.
    ravivar::advanceNext(s.ctx, schedulerOf(s.ctx));
    QTRY_COMPARE(rowCount(list), 1);
    QCOMPARE(s.upcoming()->currentIndex().row(), -1);
    QVERIFY(list->selectionModel()->selectedIndexes().isEmpty());
    s.rightPress(0);
    QCOMPARE(rowTexts(s.upcoming()), QStringList { Upcoming[2] });

    // A rebuilt list has nothing selected.
    s.setUpcoming(Upcoming);
    s.select(2);
    // Rebuilding the list from the configured file clears the selection even though row 2 was
    // selected.
    ravivar::buildReservList(s.ctx, schedulerOf(s.ctx), s.ctx.settings().reservFile);
    QCOMPARE(s.upcoming()->currentIndex().row(), -1);
    QTRY_VERIFY(list->selectionModel()->selectedIndexes().isEmpty());
}

void TestMainWindow::altRGoesToButtonOnSettingsTab()
{
    Shown s;
    ScriptedDialogs &d = s.app.dialogs();
    s.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&s.window));
    s.showTab(1);
    // On the log tab, Alt+R reaches the "&ReservList" tab caption: the list tab comes forward and
    // no dialog opens.
    QTest::keyClick(&s.window, Qt::Key_R, Qt::AltModifier);
    QTRY_COMPARE(s.window.shownTab(), 0);
    QCOMPARE(d.shown.size(), 0);

    // On the settings tab the letter underlined on the page is the chooser's.
    s.showTab(2);
    // On the settings tab Alt+R belongs to the list chooser, so it opens a file dialog each time
    // and the tab stays in front.
    for (int n = 1; n <= 2; ++n) {
        QTest::keyClick(&s.window, Qt::Key_R, Qt::AltModifier);
        QTRY_COMPARE(d.shown.size(), n);
        QCOMPARE(d.shown.last().title, ListFileFilter);
        QCOMPARE(s.window.shownTab(), 2);
    }
    // Alt+L still reaches the "&LogView" tab from the settings tab.
    QTest::keyClick(&s.window, Qt::Key_L, Qt::AltModifier);
    QTRY_COMPARE(s.window.shownTab(), 1);
}

void TestMainWindow::fileDialogStartsInFolderWithEmptyName()
{
    QTemporaryDir dir;
    QVERIFY(QFile(dir.filePath(u"week.lst"_s)).open(QIODevice::WriteOnly));
    // Real dialogs, not scripted ones. The zero-delay timer fires inside the file dialog's modal
    // loop, where it can read the dialog and reject it.
    QtDialogs dialogs;
    QString folder;
    // Starts as a non-empty value, so the check that the name comes out empty fails if no name
    // field is found.
    QString name = u"unset"_s;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        folder = dialog->directory().absolutePath();
        if (auto *edit = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s))
            name = edit->text();
        dialog->reject();
    });
    const std::optional<QString> chosen
        = dialogs.openFile(dir.path() + u'/', ListFileFilter, QString());
    QVERIFY(!chosen);
    QCOMPARE(folder, QDir(dir.path()).absolutePath());
    QCOMPARE(name, QString());
}

void TestMainWindow::standardButtonsInJapanese_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("buttons");
    QTest::newRow("message") << 0 << QStringList { u"OK"_s };
    QTest::newRow("ok or cancel") << 1 << QStringList { u"OK"_s, u"キャンセル"_s };
    QTest::newRow("yes or no") << 2 << QStringList { u"はい"_s, u"いいえ"_s };
}

// Qt's own catalogue speaks Japanese whatever the locale (the tests run in C.UTF-8).
void TestMainWindow::standardButtonsInJapanese()
{
    QFETCH(int, kind);
    QFETCH(QStringList, buttons);
    // Installed for the whole application, so every later slot sees the same Japanese buttons.
    QVERIFY(installJapaneseQtTranslation(*QCoreApplication::instance()));
    QtDialogs dialogs;
    QStringList shown;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        for (QAbstractButton *b : box->buttons())
            shown << b->text().remove(u'&').section(u'(', 0, 0);
        box->reject();
        // If reject leaves the box open, done(0) closes it so the modal call returns.
        if (box->isVisible())
            box->done(0);
    });
    if (kind == 0)
        dialogs.message(u"テスト"_s, u"RAVivar"_s);
    else if (kind == 1)
        dialogs.okCancel(u"テスト"_s, u"RAVivar"_s);
    else
        dialogs.yesNo(u"テスト"_s, u"RAVivar"_s);
    // Both lists are sorted because the button order depends on the platform's style.
    shown.sort();
    buttons.sort();
    QCOMPARE(shown, buttons);
}

void TestMainWindow::clickShowsLineAsTooltip()
{
    Shown s;
    s.setUpcoming(Upcoming);
    s.select(2);
    QListView *list = s.upcoming();
    // Selecting a row puts its whole text in the list's tooltip.
    QTRY_COMPARE(list->toolTip(), Upcoming[2]);

    s.showTab(1);
    s.ctx.runLog().setLines({ u"  line one"_s, u"S line two"_s });
    QListView *log = s.control<QListView>(u"lstLog"_s);
    QTRY_COMPARE(rowCount(log), 2);
    QTest::mouseClick(log->viewport(), Qt::LeftButton, {}, s.itemCenter(log, 1));
    QTRY_COMPARE(log->toolTip(), u"S line two"_s);
    // A new line on top keeps the selected line selected, with its tooltip.
    s.ctx.runLog().add(u"  line zero"_s);
    QCOMPARE(log->currentIndex().row(), 2);
    QCOMPARE(log->toolTip(), u"S line two"_s);
}

void TestMainWindow::spinnerUpperArrowRaises()
{
    Shown s;
    s.showTab(2);
    auto *spinner = s.control<ArrowSpinner>(u"vscComPort"_s);
    QLineEdit *port = s.control<QLineEdit>(u"txtComPort"_s);
    // The number can be changed only through the spinner, never typed.
    QVERIFY(port->isReadOnly());
    QTest::mouseClick(spinner->upButton(), Qt::LeftButton);
    QTRY_COMPARE(port->text(), u"2"_s);
    QCOMPARE(spinner->value(), 2);
    // The tooltip shows the device for the chosen number: port 2 gives /dev/ttyS1 here, and port 1
    // gives /dev/ttyS0.
    QCOMPARE(port->toolTip(), u"/dev/ttyS1"_s);
    // Only 決定 puts the number in use.
    QCOMPARE(s.ctx.settings().comPort, 1);
    // Up, down, down from 2 goes to 3, then 2, then 1.
    QTest::mouseClick(spinner->upButton(), Qt::LeftButton);
    QTest::mouseClick(spinner->downButton(), Qt::LeftButton);
    QTest::mouseClick(spinner->downButton(), Qt::LeftButton);
    QTRY_COMPARE(port->text(), u"1"_s);
    QCOMPARE(spinner->value(), 1);
    QCOMPARE(port->toolTip(), u"/dev/ttyS0"_s);
}

void TestMainWindow::spinnerStaysInRange()
{
    Shown s;
    s.showTab(2);
    auto *spinner = s.control<ArrowSpinner>(u"vscComPort"_s);
    spinner->setFocus();
    // Ten steps up from 1 stop at 8, where the upper arrow is disabled. Ten steps down stop at 1,
    // with the lower arrow disabled.
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(spinner, Qt::Key_Up);
    QLineEdit *port = s.control<QLineEdit>(u"txtComPort"_s);
    QTRY_COMPARE(spinner->value(), 8);
    QCOMPARE(port->text(), u"8"_s);
    QVERIFY(!spinner->upButton()->isEnabled());
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(spinner, Qt::Key_Down);
    QTRY_COMPARE(spinner->value(), 1);
    QCOMPARE(port->text(), u"1"_s);
    QVERIFY(!spinner->downButton()->isEnabled());
}

void TestMainWindow::busyColoursAndHourglass()
{
    Shown s;
    QLineEdit *next = s.control<QLineEdit>(u"txtNext"_s);
    const QPalette app = QApplication::palette();
    // When idle the pending box takes the button colour as its base and is read-only, while still
    // enabled.
    QCOMPARE(next->palette().color(QPalette::Base), app.color(QPalette::Active, QPalette::Button));
    QVERIFY(next->isReadOnly());

    // Held in an optional so the guard can end midway through the test.
    std::optional<RunGuard> running(std::in_place, s.ctx);
    QTRY_VERIFY(!next->isEnabled());
    // While running, the disabled box shows highlight colours and the application shows a wait
    // cursor. Both go when the guard ends.
    QCOMPARE(next->palette().color(QPalette::Disabled, QPalette::Base),
        app.color(QPalette::Active, QPalette::Highlight));
    QCOMPARE(next->palette().color(QPalette::Disabled, QPalette::Text),
        app.color(QPalette::Active, QPalette::HighlightedText));
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);

    running.reset();
    QTRY_VERIFY(next->isEnabled());
    QVERIFY(!QApplication::overrideCursor());
}

void TestMainWindow::chooserTakesFileAndSharesFolder()
{
    Shown s;
    s.showTab(2);
    ScriptedDialogs &d = s.app.dialogs();
    // Refreshing the form from the settings puts the configured list path in the box, so the
    // chooser starts in that file's folder.
    setReservFile(s.ctx, u"/data/lists/week.lst"_s);
    s.ctx.changed(FormPart::Settings);
    // The scripted dialogs hand back these answers in order, one per open call, and record each
    // call in shown with its kind, start text and filter.
    d.files = { u"/data/lists/other.lst"_s, u"/data/macros/tv.mac"_s };

    QTest::mouseClick(s.control<QPushButton>(u"btnReserv"_s), Qt::LeftButton);
    QTRY_COMPARE(s.control<QLineEdit>(u"txtReserv"_s)->text(), u"/data/lists/other.lst"_s);
    // In the box until 決定.
    QCOMPARE(s.ctx.settings().reservFile, u"/data/lists/week.lst"_s);
    QCOMPARE(d.shown.size(), 1);
    QCOMPARE(d.shown[0].kind, ScriptedDialogs::Kind::OpenFile);
    // The dialog starts in the folder of the current path, with a trailing slash and no file name.
    QCOMPARE(d.shown[0].text, u"/data/lists/"_s);
    QCOMPARE(d.shown[0].title, ListFileFilter);

    // The macro chooser starts in the folder of the file chosen last, with no name filled in.
    QTest::mouseClick(s.control<QPushButton>(u"btnMacro"_s), Qt::LeftButton);
    QTRY_COMPARE(s.control<QLineEdit>(u"txtMacro"_s)->text(), u"/data/macros/tv.mac"_s);
    QCOMPARE(d.shown.size(), 2);
    // The macro chooser starts in the list folder, where the last file was chosen, not in the
    // folder of the macro box.
    QCOMPARE(d.shown[1].text, u"/data/lists/"_s);
    QCOMPARE(d.shown[1].title, MacroFileFilter);
    QCOMPARE(s.control<QLineEdit>(u"txtReserv"_s)->text(), u"/data/lists/other.lst"_s);
    // And the list chooser now starts where the macro file was chosen; cancelled, it changes
    // nothing.
    QTest::mouseClick(s.control<QPushButton>(u"btnReserv"_s), Qt::LeftButton);
    // A third call with no answer left counts as cancelled, so the list box keeps its text.
    QTRY_COMPARE(d.shown.size(), 3);
    QCOMPARE(d.shown[2].text, u"/data/macros/"_s);
    QCOMPARE(s.control<QLineEdit>(u"txtReserv"_s)->text(), u"/data/lists/other.lst"_s);
}

void TestMainWindow::cancelledChooserLeavesBox()
{
    Shown s;
    s.showTab(2);
    ScriptedDialogs &d = s.app.dialogs();
    setMacroFile(s.ctx, u"RAVIVAR.MAC"_s);
    s.ctx.changed(FormPart::Settings);
    // The first call is cancelled outright, and the second hands back a blank name.
    d.files = { std::nullopt, u" "_s };
    QPushButton *button = s.control<QPushButton>(u"btnMacro"_s);
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_COMPARE(d.shown.size(), 1);
    // A bare file name starts in the program's folder.
    QCOMPARE(d.shown[0].text, s.ctx.appFolder());
    QCOMPARE(s.ctx.settings().macroFile, u"RAVIVAR.MAC"_s);
    // A dialog that hands back its preset blank counts as cancelled as well.
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_COMPARE(d.shown.size(), 2);
    QCOMPARE(d.shown[1].text, s.ctx.appFolder());
    QCOMPARE(s.ctx.settings().macroFile, u"RAVIVAR.MAC"_s);
    QCOMPARE(s.control<QLineEdit>(u"txtMacro"_s)->text(), u"RAVIVAR.MAC"_s);
}

// What is typed on the settings tab is in use from 決定 on, and written to the settings file.
void TestMainWindow::editsTakeEffectAtAccept()
{
    Shown s;
    s.showTab(2);
    QLineEdit *conti = s.control<QLineEdit>(u"txtTXConti"_s);
    conti->selectAll();
    QTest::keyClicks(conti, u"250"_s);
    QLineEdit *reserv = s.control<QLineEdit>(u"txtReserv"_s);
    const QString week2 = s.app.writeFile(u"week2.lst"_s, { u";empty"_s });
    reserv->selectAll();
    QTest::keyClicks(reserv, week2);
    // Typed values stay in the boxes only: the settings in use keep their old values until the
    // accept.
    QCOMPARE(s.ctx.settings().txConti, 35);
    QVERIFY(s.ctx.settings().reservFile != week2);
    QTest::mouseClick(s.control<QPushButton>(u"btnAccept"_s), Qt::LeftButton);
    QTRY_COMPARE(s.window.shownTab(), 0);
    QCOMPARE(s.ctx.settings().txConti, 250);
    QCOMPARE(s.ctx.settings().reservFile, week2);
    QCOMPARE(ravivar::readIniString(s.ctx, u"OPTION"_s, u"TXCONTI"_s, QString()), u"250"_s);
    // The settings file holds only the list's name, while the setting in use holds the full path.
    QCOMPARE(
        ravivar::readIniString(s.ctx, u"OPTION"_s, u"RESERVFILE"_s, QString()), u"week2.lst"_s);
    // After the accept the box shows the number in its stored form, with a leading space.
    QCOMPARE(conti->text(), u" 250"_s);
}

// The device for the port number is chosen on the settings tab; the accept writes [PORTS].
void TestMainWindow::portDeviceChosenOnSettingsTab()
{
    Shown s;
    s.app.writeFile(u"RAVIVAR.INI"_s, { u"[OPTION]"_s, u"COMPORT=2"_s });
    // Port 2 comes from the file, and its device box shows /dev/ttyS1 as both its current text and
    // its first item.
    ravivar::loadSettings(s.ctx);
    s.showTab(2);
    QComboBox *device = s.control<QComboBox>(u"cboPortDevice"_s);
    QTRY_COMPARE(device->currentText(), u"/dev/ttyS1"_s);
    QCOMPARE(device->itemText(0), u"/dev/ttyS1"_s);

    const QString unit = s.app.path(u"unit-link"_s);
    device->lineEdit()->selectAll();
    // The device box is editable, so any path can be typed in place of the listed ones.
    QTest::keyClicks(device->lineEdit(), unit);
    QTRY_COMPARE(device->currentText(), unit);
    QTest::mouseClick(s.control<QPushButton>(u"btnAccept"_s), Qt::LeftButton);
    QTRY_COMPARE(s.window.shownTab(), 0);
    QCOMPARE(ravivar::readIniString(s.ctx, u"PORTS"_s, u"COM2"_s, QString()), unit);
    QCOMPARE(ravivar::portDevicePath(s.ctx, 2), unit);
    QCOMPARE(s.control<QLineEdit>(u"txtComPort"_s)->toolTip(), unit);
    // The other numbers keep their devices.
    QCOMPARE(ravivar::readIniString(s.ctx, u"PORTS"_s, u"COM1"_s, u"-"_s), u"-"_s);
}

// The kind of transmitter and where it is are chosen on the settings tab; the accept writes
// them to [OPTION2] (a default where none stood is left out) and the link takes the new kind.
void TestMainWindow::transmitterChosenOnSettingsTab_data()
{
    QTest::addColumn<QStringList>("option2"); // the [OPTION2] lines before
    QTest::addColumn<QString>("kind"); // the item chosen
    QTest::addColumn<QString>("shown"); // the field then
    QTest::addColumn<QString>("typed"); // over it; empty: left as it is
    QTest::addColumn<QStringList>("written"); // the [OPTION2] lines after

    const QString lircd = u"lircd"_s;
    QTest::newRow("lircd at its own socket")
        << QStringList {} << lircd << u"/run/lirc/lircd"_s << u"/tmp/ravivar-test/lircd"_s
        << QStringList { u"TRANSMITTER=lirc"_s, u"LIRCSOCKET=/tmp/ravivar-test/lircd"_s };
    QTest::newRow("lircd over TCP")
        << QStringList {} << lircd << u"/run/lirc/lircd"_s << u"127.0.0.1:1"_s
        << QStringList { u"TRANSMITTER=lirc"_s, u"LIRCADDRESS=127.0.0.1:1"_s };
    // Typing a socket clears the address that stood before, by writing it empty.
    QTest::newRow("lircd's address set, a socket typed")
        << QStringList { u"TRANSMITTER=lirc"_s, u"LIRCADDRESS=pi.local:8765"_s } << lircd
        << u"pi.local:8765"_s << u"/tmp/ravivar-test/lircd"_s
        << QStringList { u"TRANSMITTER=lirc"_s, u"LIRCADDRESS="_s,
               u"LIRCSOCKET=/tmp/ravivar-test/lircd"_s };
    // The serial kind has no target to show, so the field is empty and disabled and only the kind
    // is written.
    QTest::newRow("back to the serial unit")
        << QStringList { u"TRANSMITTER=lirc"_s } << u"シリアル送信機"_s << QString() << QString()
        << QStringList { u"TRANSMITTER=serial"_s };
#ifdef Q_OS_LINUX
    // The kernel device's default path is not written. Another path is written, and a key that
    // stood before stays in place.
    QTest::newRow("the kernel's device, its default")
        << QStringList {} << u"カーネルのデバイス"_s << u"/dev/lirc0"_s << QString()
        << QStringList { u"TRANSMITTER=kernel"_s };
    QTest::newRow("the kernel's device, another one")
        << QStringList { u"LIRCSOCKET=/tmp/l.sock"_s } << u"カーネルのデバイス"_s << u"/dev/lirc0"_s
        << u"/dev/lirc3"_s
        << QStringList { u"LIRCSOCKET=/tmp/l.sock"_s, u"TRANSMITTER=kernel"_s,
               u"IRDEVICE=/dev/lirc3"_s };
#endif
}

void TestMainWindow::transmitterChosenOnSettingsTab()
{
    QFETCH(QStringList, option2);
    QFETCH(QString, kind);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(QStringList, written);
    TestApp app;
    Context &ctx = *app.ctx;
    // The rows' [OPTION2] lines follow a minimal [OPTION] section, so each row starts from just
    // what it lists.
    const QStringList before = { u"[OPTION]"_s, u"COMPORT=1"_s, u"[OPTION2]"_s };
    app.writeFile(u"RAVIVAR.INI"_s, before + option2);
    ravivar::loadSettings(ctx);
    MainWindow window(ctx, ownersOf(ctx));
    window.place({ 300, 300, 6000, 9000 }); // tall enough for the row
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.findChild<QTabWidget *>(u"SSTab1"_s)->setCurrentIndex(2);
    auto *choice = window.findChild<QComboBox *>(u"cboTransmitter"_s);
    auto *target = window.findChild<QLineEdit *>(u"txtTransmitterTarget"_s);
    QTRY_VERIFY(choice->isVisible());
    QVERIFY(target->isVisible());
    QCOMPARE(window.findChild<QLabel *>(u"lblTransmitter"_s)->text(), u"送信機"_s);

    choice->setCurrentIndex(choice->findText(kind));
    QCOMPARE(choice->currentText(), kind);
    QTRY_COMPARE(target->text(), shown);
    // The target field is enabled only when the chosen kind has something to show.
    QCOMPARE(target->isEnabled(), !shown.isEmpty());
    if (!typed.isEmpty()) {
        target->selectAll();
        QTest::keyClicks(target, typed);
        QTRY_COMPARE(target->text(), typed);
    }
    QTest::mouseClick(window.findChild<QPushButton *>(u"btnAccept"_s), Qt::LeftButton);
    QTRY_COMPARE(window.shownTab(), 0);
    // The settings file is read raw and split on CRLF. The lines after [OPTION2] are kept up to
    // the next section header or the first empty line.
    const QStringList lines = QString::fromUtf8(readBytes(ctx.iniPath())).split(u"\r\n"_s);
    QStringList after = lines.mid(lines.indexOf(u"[OPTION2]"_s) + 1);
    after = after.mid(0, after.indexOf(QRegularExpression(u"^\\[|^$"_s)));
    // The accept's own keys (WAKELEAD, LATELIMIT) aside.
    after.removeIf([](const QString &line) {
        return line.startsWith(u"WAKELEAD="_s) || line.startsWith(u"LATELIMIT="_s);
    });
    QCOMPARE(after, written);
    // The kind now in use is the one stored as the chosen item's data.
    QCOMPARE(ctx.settings().transmitter.kind, TransmitterKind(choice->currentData().toInt()));
    // The tab shows what is now in use.
    QCOMPARE(target->text(), typed.isEmpty() ? shown : typed);
}

void TestMainWindow::optionsFollowTheRunChoice()
{
    Shown s;
    QCheckBox *noPX = s.control<QCheckBox>(u"chkNoPX"_s);
    QCheckBox *step = s.control<QCheckBox>(u"chk1Step"_s);
    QTest::mouseClick(noPX, Qt::LeftButton);
    // Ticking the box switches the scheduler to run without the unit.
    QTRY_VERIFY(schedulerOf(s.ctx).withoutUnit());
    QVERIFY(!schedulerOf(s.ctx).stepByStep());
    // Changes made on the scheduler's side show in the boxes too, so each box follows the
    // scheduler both ways.
    schedulerOf(s.ctx).setWithoutUnit(false);
    schedulerOf(s.ctx).setStepByStep(true);
    QTRY_VERIFY(!noPX->isChecked());
    QTRY_VERIFY(step->isChecked());
}

void TestMainWindow::closingRunsTheCloseHandler()
{
    Shown s;
    int closed = 0;
    s.window.setCloseHandler([&] { ++closed; });
    s.window.close();
    // A close from the window runs the handler once.
    QTRY_COMPARE(closed, 1);
}

void TestMainWindow::signalEndsOnce_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
}

void TestMainWindow::signalEndsOnce()
{
    QFETCH(int, signal);
    Shown s;
    int terminated = 0;
    // The terminate callback only counts, so the test process itself is not ended.
    ProgramEnd end(s.ctx, linkOf(s.ctx), [&] { ++terminated; });
    QVERIFY(end.watchSignals());
    s.window.setCloseHandler([&] { end.end(); });
    ::raise(signal);
    QTRY_COMPARE(terminated, 1);
    QVERIFY(end.ended());
    // Whatever comes after the first end does not run it again.
    ::raise(signal);
    s.window.close();
    end.end();
    QTest::qWait(0);
    QCoreApplication::processEvents();
    QCOMPARE(terminated, 1);
}

void TestMainWindow::closeAsksWhileEntryPending_data()
{
    QTest::addColumn<bool>("pending");
    QTest::addColumn<bool>("statusArea");
    QTest::addColumn<bool>(
        "fromStatusIcon"); // the status icon's 終了 instead of the window's close
    QTest::addColumn<QString>("button"); // the answer; empty: no question is expected
    QTest::addColumn<bool>("ended");
    QTest::addColumn<bool>("visible");

    QTest::newRow("end") << true << true << false << u"btnEnd"_s << true << false;
    QTest::newRow("keep running") << true << true << false << u"btnKeepRunning"_s << false << false;
    QTest::newRow("cancel") << true << true << false << u"btnCancel"_s << false << true;
    QTest::newRow("status icon, end") << true << true << true << u"btnEnd"_s << true << false;
    QTest::newRow("status icon, cancel") << true << true << true << u"btnCancel"_s << false << true;
    QTest::newRow("no status area") << true << false << false << QString() << true << false;
    QTest::newRow("nothing pending") << false << true << false << QString() << true << false;
}

void TestMainWindow::closeAsksWhileEntryPending()
{
    QFETCH(bool, pending);
    QFETCH(bool, statusArea);
    QFETCH(bool, fromStatusIcon);
    QFETCH(QString, button);
    QFETCH(bool, ended);
    QFETCH(bool, visible);

    Shown s;
    int closed = 0;
    s.window.setCloseHandler([&closed] { ++closed; });
    // The guard is told whether a status area exists through this lambda.
    CloseGuard guard(s.ctx, s.window, [statusArea] { return statusArea; });
    StatusIcon status(s.ctx, ownersOf(s.ctx), s.window);
    if (pending) {
        s.setPending(Pending);
    }
    std::unique_ptr<CloseAnswerer> answerer;
    // With no button named, no question is expected, and no answerer polls for one.
    if (!button.isEmpty())
        answerer = std::make_unique<CloseAnswerer>(button);

    if (fromStatusIcon) {
        // The status icon's last menu action is the end entry, an alternative to closing the
        // window.
        QAction *end = status.menu().actions().constLast();
        QCOMPARE(end->text(), u"終了"_s);
        end->trigger();
    } else {
        s.window.close();
    }

    if (answerer) {
        // The question quotes the pending entry with its padding reduced to one space.
        QVERIFY2(answerer->text.contains(u"2030/01/09 水 7:30:00 D1/12(50),D2/3 ;news"_s),
            qPrintable(answerer->text));
        QVERIFY(answerer->text.contains(u"待っている予約は実行されません"_s));
        QStringList buttons = answerer->buttons; // in the order of the desktop's style
        buttons.sort();
        QStringList expected { u"終了する"_s, u"通知領域で動作を続ける"_s, u"キャンセル"_s };
        expected.sort();
        QCOMPARE(buttons, expected);
    } else {
        QVERIFY(!QApplication::activeModalWidget());
    }
    // Only the end answer, or a close with no question asked, runs the close handler. Cancel
    // leaves the window shown, and keeping running hides it.
    QCOMPARE(closed, ended ? 1 : 0);
    QTRY_COMPARE(s.window.isVisible(), visible);
    // Kept running in the status area: the icon brings the window back.
    if (button == u"btnKeepRunning"_s) {
        // Triggering the status icon shows the window again without running the close handler.
        Q_EMIT status.icon().activated(QSystemTrayIcon::Trigger);
        QTRY_VERIFY(s.window.isVisible());
        QCOMPARE(closed, 0);
    }
}

void TestMainWindow::signalNeverAsks()
{
    Shown s;
    int terminated = 0;
    ProgramEnd end(s.ctx, linkOf(s.ctx), [&] { ++terminated; });
    QVERIFY(end.watchSignals());
    int closed = 0;
    s.window.setCloseHandler([&] {
        ++closed;
        end.end();
    });
    // Everything that would make a close ask is in place: a status area and a pending entry. The
    // answerer stands ready to cancel.
    CloseGuard guard(s.ctx, s.window, [] { return true; });
    s.setPending(Pending);
    CloseAnswerer answerer(u"btnCancel"_s);
    ::raise(SIGTERM);
    QTRY_COMPARE(terminated, 1);
    QCoreApplication::processEvents();
    QVERIFY(answerer.text.isEmpty());
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(closed, 0);
}

void TestMainWindow::countdownTicksWhileShown()
{
    Shown s(false);
    // 700 ms past 07:00 makes the next whole second 300 ms away.
    const QDateTime start(QDate(2030, 1, 9), QTime(7, 0, 0, 700));
    s.ctx.clock().freeze(start);
    setPendingText(s.ctx, Pending);
    ravivar::armScheduler(s.ctx, schedulerOf(s.ctx));
    // The scheduler's timer is stopped so only the ticker drives the label.
    schedulerOf(s.ctx).timer().stop(); // the scheduler itself is not under test
    CountdownTicker ticker(s.ctx, schedulerOf(s.ctx), s.window);
    QLabel *label = s.control<QLabel>(u"lblG_Rtime"_s);
    // The ticker is off while the window has never been shown.
    QVERIFY(!ticker.ticking());

    s.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s.window));
    QTRY_VERIFY(ticker.ticking());
    // Armed for the next whole second of the clock.
    QVERIFY2(ticker.msToNextTick() <= 302, qPrintable(QString::number(ticker.msToNextTick())));
    // 29:59.3 left, to the nearest second.
    QCOMPARE(label->text(), u"Now  07:00:00\nLast 00:29:59"_s);
    QSignalSpy frozenTicks(&ticker, &CountdownTicker::ticked);
    // On a frozen clock the ticker still fires, but the label text does not change.
    QTRY_VERIFY_WITH_TIMEOUT(frozenTicks.size() >= 1, 10000);
    QCOMPARE(label->text(), u"Now  07:00:00\nLast 00:29:59"_s);

    // The clock moves on: the label follows second by second.
    s.ctx.clock().setNow(start);
    QTRY_COMPARE_WITH_TIMEOUT(label->text(), u"Now  07:00:01\nLast 00:29:59"_s, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(label->text(), u"Now  07:00:02\nLast 00:29:58"_s, 10000);

    // Minimised or hidden, nothing ticks.
    s.window.showMinimized();
    QTRY_VERIFY(!ticker.ticking());
    s.window.showNormal();
    QTRY_VERIFY(ticker.ticking());
    s.window.hide();
    QTRY_VERIFY(!ticker.ticking());

    // While an entry runs its own countdown stays.
    s.window.show();
    QTRY_VERIFY(ticker.ticking());
    const RunGuard run(s.ctx);
    // While an entry runs the label shows stars in place of the time left, and later ticks with a
    // moving clock leave that text alone.
    ravivar::showRunningCountdown(s.ctx, schedulerOf(s.ctx));
    QTRY_VERIFY(label->text().endsWith(u"Last **:**:**"_s));
    const QString running = label->text();
    QSignalSpy ticks(&ticker, &CountdownTicker::ticked);
    s.ctx.clock().setNow(start.addSecs(10));
    QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 2, 10000);
    QCOMPARE(label->text(), running);
}

void TestMainWindow::fileFiltersForTheDialog_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("nameFilters");
    // The list and macro filters each come out with an all-files entry second.
    QTest::newRow("list files") << ListFileFilter
                                << QStringList { u"ListFile (*.lst *.LST)"_s,
                                       u"すべてのファイル (*)"_s };
    QTest::newRow("macro files") << MacroFileFilter
                                 << QStringList { u"MacroFile (*.mac *.MAC)"_s,
                                        u"すべてのファイル (*)"_s };
    // Patterns after "|" split at ";", and each pattern gains an upper-case twin. The entry keeps
    // its description in front of the parentheses.
    QTest::newRow("several patterns")
        << u"Text|*.txt;*.log"_s << QStringList { u"Text (*.txt *.TXT *.log *.LOG)"_s };
    // A trailing description with no patterns after it is dropped.
    QTest::newRow("dangling description")
        << u"Text|*.txt|Other"_s << QStringList { u"Text (*.txt *.TXT)"_s };
    // An empty filter gives the all-files entry alone.
    QTest::newRow("nothing usable") << QString() << QStringList { u"すべてのファイル (*)"_s };
}

void TestMainWindow::fileFiltersForTheDialog()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, nameFilters);
    QCOMPARE(QtDialogs::nameFilters(filter), nameFilters);
}

void TestMainWindow::loadShowsPendingAndCountdown()
{
    Loaded s;
    s.load(true);
    QCOMPARE(s.control<QLineEdit>(u"txtNext"_s)->text(), Loaded::News);
    QCOMPARE(rowText(s.upcoming(), 0), Loaded::Drama);
    QCOMPARE(s.window.windowTitle(), u"PalvexTimer 1.32　<未接続>"_s);
    // The countdown value formats with CRLF between its lines, while the label shows the same text
    // with a plain newline.
    QCOMPARE(
        countdownText(schedulerOf(s.ctx).countdown().value()), u"Now  07:00:00\r\nLast 00:30:00"_s);
    QTRY_VERIFY(s.control<QLabel>(u"lblG_Rtime"_s)->text().startsWith(u"Now  07:00:00"_s));
    QVERIFY(s.control<QLabel>(u"lblG_Rtime"_s)->text().contains(u"\nLast 00:30:00"_s));
    QVERIFY(schedulerOf(s.ctx).timer().isActive());
    // The port box's tooltip shows the device path configured for COM1 in the fixture's settings.
    QCOMPARE(s.control<QLineEdit>(u"txtComPort"_s)->toolTip(), s.app.path(u"no-port-1"_s));
    // Opening that missing device produced exactly one message during the load.
    QCOMPARE(s.portMessages(1), 1);
}

void TestMainWindow::doubleClickRunsUpcomingEntryByHand()
{
    Loaded s;
    s.load();
    // Running without the unit lets a manual send complete, with no device behind the port.
    QTest::mouseClick(s.control<QCheckBox>(u"chkNoPX"_s), Qt::LeftButton);
    QTRY_VERIFY(schedulerOf(s.ctx).withoutUnit());
    s.select(0);
    QTest::mouseDClick(s.upcoming()->viewport(), Qt::LeftButton, {}, s.itemCenter(s.upcoming(), 0));
    // A double-click on a list row runs that entry by hand. Its log line starts with "N" and ends
    // with the manual-send comment in place of the entry's own.
    QTRY_COMPARE(rowCount(s.log()), 1);
    const QString line = rowText(s.log(), 0);
    QVERIFY2(line.startsWith(u"N 2030/01/09 水 21:00:00 TVON "_s), qPrintable(line));
    QVERIFY2(line.endsWith(u" ;手動送信"_s), qPrintable(line));
    // The upcoming item and the pending entry stay as they were.
    QCOMPARE(rowText(s.upcoming(), 0), Loaded::Drama);
    QCOMPARE(shownPending(s.ctx), Loaded::News);
    QCOMPARE(schedulerOf(s.ctx).pending().comment, u";news"_s);
    // The manual run leaves the pending entry, its comment and the scheduler's timer untouched.
    QVERIFY(schedulerOf(s.ctx).timer().isActive());
}

void TestMainWindow::doubleClickOnNextRunsPendingByHand()
{
    Loaded s;
    s.load();
    QTest::mouseClick(s.control<QCheckBox>(u"chkNoPX"_s), Qt::LeftButton);
    QTRY_VERIFY(schedulerOf(s.ctx).withoutUnit());
    QLineEdit *next = s.control<QLineEdit>(u"txtNext"_s);
    // A double-click on the pending box runs the pending entry by hand. The box stays enabled and
    // keeps its entry afterwards.
    QTest::mouseDClick(next, Qt::LeftButton, {}, next->rect().center());
    QTRY_COMPARE(rowCount(s.log()), 1);
    const QString line = rowText(s.log(), 0);
    QVERIFY2(line.startsWith(u"N 2030/01/09 水 7:30:00 REC "_s), qPrintable(line));
    QVERIFY2(line.endsWith(u" ;手動送信"_s), qPrintable(line));
    QCOMPARE(next->text(), Loaded::News);
    QVERIFY(next->isEnabled());
    QCOMPARE(schedulerOf(s.ctx).pending().time, u"7:30:00"_s);
}

void TestMainWindow::rightPressOnNextSkipsPendingWhenDue()
{
    Loaded s;
    s.load();
    QLineEdit *next = s.control<QLineEdit>(u"txtNext"_s);
    QTest::mousePress(next, Qt::RightButton, {}, next->rect().center());
    QTRY_COMPARE(next->text(), u"S "_s + Loaded::News);
    QVERIFY(schedulerOf(s.ctx).pending().skip);

    // Bring the entry's second near and let the scheduler run it.
    s.ctx.clock().setNow(QDateTime(QDate(2030, 1, 9), QTime(7, 29, 59)));
    ravivar::armScheduler(s.ctx, schedulerOf(s.ctx));
    QTRY_COMPARE_WITH_TIMEOUT(rowCount(s.log()), 1, 15000);
    const QString line = rowText(s.log(), 0);
    // A skipped entry is still logged, with "S" in front and its own comment. The next entry then
    // becomes pending, unmarked.
    QVERIFY2(line.startsWith(u"S 2030/01/09 水 7:30:00 REC "_s), qPrintable(line));
    QVERIFY2(line.endsWith(u" ;news"_s), qPrintable(line));
    QTRY_COMPARE(next->text(), Loaded::Drama);
    QVERIFY(!schedulerOf(s.ctx).pending().skip);
}

void TestMainWindow::acceptKeepsOrDropsPendingSkipMark_data()
{
    QTest::addColumn<bool>("marked");
    QTest::addColumn<QString>("earlier"); // a reservation line added before accepting
    QTest::addColumn<QString>("pending");
    const QString early = entry(u"2030/01/09 水 7:10:00"_s, u"TVON"_s, u";early"_s);
    QTest::newRow("marked, same entry first") << true << QString() << u"S "_s + Loaded::News;
    // The added line is in the list file's own form. Its 7:10 time falls before the pending 7:30
    // entry.
    QTest::newRow("marked, another entry first")
        << true << u"2030/01/09 7:10 TVON ;early"_s << early;
    QTest::newRow("unmarked, same entry first") << false << QString() << Loaded::News;
}

void TestMainWindow::acceptKeepsOrDropsPendingSkipMark()
{
    QFETCH(bool, marked);
    QFETCH(QString, earlier);
    QFETCH(QString, pending);
    Loaded s;
    s.load();
    QLineEdit *next = s.control<QLineEdit>(u"txtNext"_s);
    if (marked) {
        QTest::mousePress(next, Qt::RightButton, {}, next->rect().center());
        QTRY_VERIFY(schedulerOf(s.ctx).pending().skip);
    }
    if (!earlier.isEmpty()) {
        QFile file(s.app.path(u"week.lst"_s));
        QVERIFY(file.open(QIODevice::Append));
        // Appended with CRLF after the fixture's existing lines, before the accept rereads the
        // file.
        file.write(earlier.toUtf8() + "\r\n");
    }
    s.accept();
    QCOMPARE(shownPending(s.ctx), pending);
    QTRY_COMPARE(next->text(), pending);
    // The skip flag survives the accept only while the same entry stays first. An earlier entry
    // takes the pending place unmarked.
    QCOMPARE(schedulerOf(s.ctx).pending().skip, pending.startsWith(u"S "_s));
    // The entry that lost its place to the earlier one is listed again, without the mark.
    if (!earlier.isEmpty())
        QTRY_COMPARE(rowText(s.upcoming(), 0), Loaded::News);
    // After the accept the settings tab is gone from the front, and its button with it.
    QVERIFY(!s.control<QWidget>(u"btnAccept"_s)->isVisible());
}

void TestMainWindow::acceptReopensPortOnlyForAnotherNumber()
{
    Loaded s;
    s.load();
    QCOMPARE(s.portMessages(1), 1);
    // Accepting with the same port number does not reopen the port, so no second message appears.
    s.accept();
    QCOMPARE(s.portMessages(1), 1);
    QCOMPARE(linkOf(s.ctx).portNumber(), 1);

    s.showTab(2);
    QTest::mouseClick(s.control<ArrowSpinner>(u"vscComPort"_s)->upButton(), Qt::LeftButton);
    QTRY_COMPARE(s.control<QLineEdit>(u"txtComPort"_s)->text(), u"2"_s);
    // A new number reopens the port. The failure for port 2 is reported once, and the number is
    // written to the settings file.
    s.accept();
    QCOMPARE(s.portMessages(2), 1);
    QCOMPARE(linkOf(s.ctx).portNumber(), 2);
    QCOMPARE(ravivar::readIniString(s.ctx, u"OPTION"_s, u"COMPORT"_s, QString()), u"2"_s);
    // Accepting again with port 2 still in use neither reopens it nor repeats either message.
    s.accept();
    QCOMPARE(s.portMessages(2), 1);
    QCOMPARE(s.portMessages(1), 1);
}

void TestMainWindow::tabSwitchDiscardsUnsavedEdits()
{
    Loaded s;
    s.load();
    s.showTab(2);
    QLineEdit *conti = s.control<QLineEdit>(u"txtTXConti"_s);
    QLineEdit *days = s.control<QLineEdit>(u"txtDispDays"_s);
    const QString stored = conti->text();
    const QString storedDays = days->text();
    QCOMPARE(ravivar::numberValue(stored), 35.0);
    conti->selectAll();
    QTest::keyClicks(conti, u"99"_s);
    days->selectAll();
    QTest::keyClicks(days, u"7"_s);
    QCOMPARE(conti->text(), u"99"_s);
    // Leaving the settings tab and coming back puts the stored values back in both boxes. The
    // typed ones never reach the settings in use.
    s.showTab(1);
    s.showTab(2);
    QTRY_COMPARE(conti->text(), stored);
    QCOMPARE(days->text(), storedDays);
    QCOMPARE(s.ctx.settings().txConti, 35);
    QCOMPARE(s.ctx.settings().dispDays, 3);
}

void TestMainWindow::minimisedCaptionShowsLinkAndPending()
{
    Loaded s;
    s.load();
    s.window.showMinimized();
    QTRY_COMPARE(s.window.windowTitle(), u"　<未接続> "_s + Loaded::News);
    // The pending entry's mark shows in the task bar too.
    ravivar::nextRightPressed(s.ctx, schedulerOf(s.ctx));
    QTRY_COMPARE(s.window.windowTitle(), u"　<未接続> S "_s + Loaded::News);
    s.window.showNormal();
    QTRY_COMPARE(s.window.windowTitle(), u"PalvexTimer 1.32　<未接続>"_s);
}

void TestMainWindow::closingWritesNormalGeometry_data()
{
    QTest::addColumn<bool>("minimised");
    QTest::newRow("normal") << false;
    QTest::newRow("minimised") << true;
}

void TestMainWindow::closingWritesNormalGeometry()
{
    QFETCH(bool, minimised);
    Loaded s;
    s.load();
    MainWindow &w = s.window;
    // Client pixels for an 8000 by 4000 twip outer frame.
    w.resize(w.pixelsX(8000 - MainWindow::FrameWidthTwips),
        w.pixelsY(4000 - MainWindow::FrameHeightTwips));
    QTRY_COMPARE(w.width(), w.pixelsX(8000 - MainWindow::FrameWidthTwips));
    const double width = w.outerWidthTwips();
    const double height = w.outerHeightTwips();
    // In the minimised row the close comes while minimised, and the stored size must still be the
    // normal one.
    if (minimised) {
        w.showMinimized();
        QTRY_VERIFY(s.window.isMinimized());
    }
    w.close();
    // Reads a [POSITION] key back from the settings file as a number.
    const auto stored = [&](const QString &key) {
        return ravivar::numberValue(ravivar::readIniString(s.ctx, u"POSITION"_s, key, QString()));
    };
    QCOMPARE(stored(u"WIDTH"_s), width);
    QCOMPARE(stored(u"HEIGHT"_s), height);
    QCOMPARE(stored(u"TOP"_s), double(s.window.geometryTwips().top));
    QCOMPARE(stored(u"LEFT"_s), double(s.window.geometryTwips().left));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
