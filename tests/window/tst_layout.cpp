#include "core/textfile.h"
#include "schedule/iepg.h"
#include "schedule/scheduler.h"
#include "support/executionsupport.h"
#include "support/testsupport.h"
#include "window/editorlauncher.h"
#include "window/editorwindow.h"
#include "window/importdialog.h"
#include "window/mainwindow.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <cmath>

using namespace ravivar;

using namespace Qt::StringLiterals;

// The window's layout on a screen of the resolution that RAVIVAR_TEST_DPI names (96 unless
// told; RAVIVAR_TEST_SYSTEM_DPI names that of the system's own screen, not made here): every
// control's text fits its control, no control lies over another's text, and every control's
// frame is seen whole at 96 and at 144 dpi.

namespace {

// The controls of each tab, by name.
const QList<QStringList> TabControls = {
    { u"txtNext"_s, u"lstReserv"_s, u"chk1Step"_s, u"chkNoPX"_s, u"lblG_Rtime"_s },
    { u"lstLog"_s },
    { u"btnReserv"_s, u"txtReserv"_s, u"btnMacro"_s, u"txtMacro"_s, u"Label1"_s, u"txtTXConti"_s,
        u"Label2"_s, u"Label3"_s, u"txtTXWait"_s, u"Label4"_s, u"lblDispDays"_s, u"txtDispDays"_s,
        u"Label5"_s, u"lblComPort"_s, u"txtComPort"_s, u"vscComPort"_s, u"lblWakeLead"_s,
        u"txtWakeLead"_s, u"lblWakeLeadUnit"_s, u"lblLateLimit"_s, u"txtLateLimit"_s,
        u"lblLateLimitUnit"_s, u"btnAccept"_s },
};

// The settings tab's row below the classic ones, shown where the page holds it whole (the start
// with Windows on Windows alone): checked as the others whenever it is shown.
const QStringList RoomControls = { u"chkStartWithWindows"_s, u"lblIniPath"_s, u"txtIniPath"_s,
    u"lblTransmitter"_s, u"cboTransmitter"_s, u"txtTransmitterTarget"_s };

QStringList controlsShown(QWidget &window, int tab)
{
    QStringList names = TabControls.at(tab);
    if (tab == 2) {
        for (const QString &name : RoomControls) {
            if (window.findChild<QWidget *>(name)->isVisible())
                names << name;
        }
    }
    return names;
}

const QString LongLine
    = u"X 2030/01/09 水 7:30:00 REC,NEWSNIGHT,D1/12(50),D2/3,WAIT(300)   ;news => マクロ [NEWSNIGHT] がありません"_s;

QString withoutMnemonic(QString text)
{
    return text.remove(u'&');
}

// The ink of a one-line text (its advance wide) placed in a rectangle as aligned.
QRect inkIn(const QFontMetrics &fm, const QString &text, const QRect &in, Qt::Alignment align)
{
    const QString shown = withoutMnemonic(text);
    const QRect ink = fm.tightBoundingRect(shown);
    QRect r(0, 0, fm.horizontalAdvance(shown), ink.height());
    r.moveTop(in.top() + (in.height() - ink.height()) / 2);
    if (align & Qt::AlignRight)
        r.moveRight(in.right());
    else if (align & Qt::AlignHCenter)
        r.moveLeft(in.left() + (in.width() - r.width()) / 2);
    else
        r.moveLeft(in.left());
    return r;
}

// Where a control draws its text, in its own coordinates; empty for controls without text.
QRect textRect(QWidget *w)
{
    const QFontMetrics fm = w->fontMetrics();
    if (auto *label = qobject_cast<QLabel *>(w)) {
        if (label->text().contains(u'\n'))
            return fm.boundingRect(label->contentsRect(), int(label->alignment()), label->text());
        return inkIn(fm, label->text(), label->contentsRect(), label->alignment());
    }
    if (auto *box = qobject_cast<QCheckBox *>(w)) {
        QStyleOptionButton opt;
        opt.initFrom(box);
        opt.text = box->text();
        const QRect contents = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, box);
        return inkIn(fm, box->text(), contents, Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (auto *radio = qobject_cast<QRadioButton *>(w)) {
        QStyleOptionButton opt;
        opt.initFrom(radio);
        opt.text = radio->text();
        const QRect contents
            = radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &opt, radio);
        return inkIn(fm, radio->text(), contents, Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        return inkIn(fm, button->text(), button->rect(), Qt::AlignCenter);
    }
    if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        // The ink of the text, vertically centred in the box as the box draws it.
        const QRect ink = fm.tightBoundingRect(edit->text().isEmpty() ? u"0"_s : edit->text());
        const int frame = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
        QRect r(frame + 1, 0, fm.horizontalAdvance(edit->text()), ink.height());
        r.moveTop((edit->height() - ink.height()) / 2);
        if (edit->alignment() & Qt::AlignRight)
            r.moveRight(edit->width() - frame - 2);
        return r;
    }
    return {};
}

// The part of a control that its text may use.
QRect room(QWidget *w)
{
    if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        const int frame = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
        return edit->rect().adjusted(frame, frame, -frame, -frame);
    }
    if (qobject_cast<QPushButton *>(w))
        return w->rect().adjusted(2, 2, -2, -2);
    if (qobject_cast<QToolButton *>(w))
        return w->rect().adjusted(1, 0, -1, 0);
    return w->rect();
}

// The device pixels a rectangle of the window paints at that scale: Qt scales the window as a
// whole, so a place in the window's pixels becomes a place in the screen's, rounded outwards.
QRect painted(const QRect &r, double scale)
{
    const int left = int(std::floor(r.left() * scale));
    const int top = int(std::floor(r.top() * scale));
    return QRect(QPoint(left, top),
        QPoint(int(std::ceil((r.right() + 1) * scale)) - 1,
            int(std::ceil((r.bottom() + 1) * scale)) - 1));
}

// Captions and check boxes draw no frame of their own (their texts are checked apart).
bool drawsFrame(QWidget *w)
{
    return !qobject_cast<QLabel *>(w) && !qobject_cast<QCheckBox *>(w)
        && !qobject_cast<QRadioButton *>(w);
}

QString describe(QWidget *w, const QRect &r)
{
    return w->objectName() + u" ("_s + QString::number(r.x()) + u","_s + QString::number(r.y())
        + u" "_s + QString::number(r.width()) + u"x"_s + QString::number(r.height()) + u")"_s;
}

} // namespace

class TestLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void textsFitTheirControls_data();
    void textsFitTheirControls();
    void framesAreSeenWhole_data();
    void framesAreSeenWhole();
    void listLinesScrollSideways();
    void editButtonsSitInsideThePathBoxes_data();
    void editButtonsSitInsideThePathBoxes();
    void editorTextsFit_data();
    void editorTextsFit();
    void settingsRowShownWhereItFits_data();
    void settingsRowShownWhereItFits();
    void editorDateBoxShowsItsDates_data();
    void editorDateBoxShowsItsDates();
    void windowsFitTheScreen_data();
    void windowsFitTheScreen();

private:
    void check(MainWindow &window, int tab);
};

void TestLayout::initTestCase()
{
    const int dpi = qEnvironmentVariableIntValue("RAVIVAR_TEST_DPI");
    const QScreen *screen = QApplication::primaryScreen();
    if (dpi > 0)
        QCOMPARE(qRound(screen->logicalDotsPerInchX() * screen->devicePixelRatio()), dpi);
    // The system's own screen at a resolution set outside (wine's at 144 dpi): it is that one.
    const int systemDpi = qEnvironmentVariableIntValue("RAVIVAR_TEST_SYSTEM_DPI");
    if (systemDpi > 0)
        QCOMPARE(qRound(screen->logicalDotsPerInchX() * screen->devicePixelRatio()), systemDpi);
}

void TestLayout::textsFitTheirControls_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<double>("width"); // the window's outer size in twips
    QTest::addColumn<double>("height");
    for (int tab = 0; tab < 3; ++tab) {
        const QByteArray name = "tab " + QByteArray::number(tab + 1);
        QTest::newRow(name + ", smallest") << tab << 5000.0 << 2600.0;
        QTest::newRow(name + ", first start") << tab << 6195.0 << 2800.0;
        QTest::newRow(name + ", large") << tab << 9000.0 << 6000.0;
    }
}

void TestLayout::textsFitTheirControls()
{
    QFETCH(int, tab);
    QFETCH(double, width);
    QFETCH(double, height);
    TestApp app;
    Context &ctx = *app.ctx;
    ctx.settingsOwner().change([&](Settings &s) { s.commandLen = 27; });
    setPendingText(ctx, u"2030/01/09 水 7:30:00 REC ;news"_s);
    schedulerOf(ctx).setCountdown({ QTime(12, 0), 26 * 3600 + 3 * 60 + 4 });
    MainWindow window(ctx, ownersOf(ctx));
    window.place({ 300, 300, float(height), float(width) });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *tabs = window.findChild<QTabWidget *>(u"SSTab1"_s);
    tabs->setCurrentIndex(tab);
    QTRY_COMPARE(window.shownTab(), tab);
    check(window, tab);
}

// Each control's frame is seen whole: no other control of its tab paints over it, and the page
// holds it (the list's bottom border once hid behind the check boxes at 144 dpi).
void TestLayout::framesAreSeenWhole_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("tab");
    QTest::addColumn<double>("width"); // the window's outer size in twips
    QTest::addColumn<double>("height");
    for (int dpi : { 96, 144 }) {
        for (int tab = 0; tab < 3; ++tab) {
            const QByteArray name
                = QByteArray::number(dpi) + " dpi, tab " + QByteArray::number(tab + 1);
            QTest::newRow(name + ", smallest") << dpi << tab << 5000.0 << 2600.0;
            QTest::newRow(name + ", first start") << dpi << tab << 6195.0 << 2800.0;
            QTest::newRow(name + ", large") << dpi << tab << 9000.0 << 6000.0;
            QTest::newRow(name + ", odd size") << dpi << tab << 6333.0 << 3517.0;
        }
    }
}

void TestLayout::framesAreSeenWhole()
{
    QFETCH(int, dpi);
    QFETCH(int, tab);
    QFETCH(double, width);
    QFETCH(double, height);
    TestApp app;
    Context &ctx = *app.ctx;
    MainWindow window(ctx, ownersOf(ctx));
    window.place({ 300, 300, float(height), float(width) });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *tabs = window.findChild<QTabWidget *>(u"SSTab1"_s);
    tabs->setCurrentIndex(tab);
    QTRY_COMPARE(window.shownTab(), tab);
    QTRY_VERIFY(tabs->currentWidget()->isVisible());
    // Qt draws a window of 144 dpi as one of 96 scaled by 1.5.
    const double scale = dpi / double(window.logicalDpiX());

    QStringList faults;
    QWidget *pageWidget = tabs->currentWidget();
    const QRect page(pageWidget->mapTo(&window, QPoint()), pageWidget->size());
    if (!window.rect().contains(QRect(tabs->mapTo(&window, QPoint()), tabs->size())))
        faults << describe(tabs, tabs->geometry()) + u" leaves the window"_s;
    QList<std::pair<QWidget *, QRect>> frames;
    for (const QString &name : controlsShown(window, tab)) {
        auto *w = window.findChild<QWidget *>(name);
        QVERIFY2(w && w->isVisible(), qPrintable(name));
        const QRect frame(w->mapTo(&window, QPoint()), w->size());
        // The countdown stands in the tab row; the rest on the page.
        if (name != u"lblG_Rtime"_s && !page.contains(frame))
            faults << describe(w, frame) + u" leaves the page "_s + describe(pageWidget, page);
        frames.append({ w, frame });
    }
    for (qsizetype i = 0; i < frames.size(); ++i) {
        for (qsizetype j = i + 1; j < frames.size(); ++j) {
            const auto &[a, ra] = frames.at(i);
            const auto &[b, rb] = frames.at(j);
            if ((drawsFrame(a) || drawsFrame(b))
                && painted(ra, scale).intersects(painted(rb, scale)))
                faults << describe(a, ra) + u" and "_s + describe(b, rb)
                        + u" paint over each other"_s;
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"\n"_s)));
}

void TestLayout::check(MainWindow &window, int tab)
{
    auto *tabs = window.findChild<QTabWidget *>(u"SSTab1"_s);
    QTabBar *bar = tabs->tabBar();
    QStringList faults;

    // The tabs show their whole captions, and the countdown stays in the tab row beside them.
    for (int i = 0; i < bar->count(); ++i) {
        const int needed = bar->fontMetrics().horizontalAdvance(withoutMnemonic(bar->tabText(i)));
        if (bar->tabRect(i).width() < needed + 8)
            faults << u"tab %1 is %2 wide for a caption of %3"_s.arg(i)
                          .arg(bar->tabRect(i).width())
                          .arg(needed);
    }
    QRect tabRow = QRect(bar->mapTo(tabs, QPoint()), bar->size());
    tabRow.setRight(tabs->width() - 1);

    struct Shown
    {
        QWidget *widget;
        QRect geometry; // in the tab container
        QRect text; // in the tab container
    };
    QList<Shown> shown;
    for (const QString &name : controlsShown(window, tab)) {
        auto *w = window.findChild<QWidget *>(name);
        QVERIFY2(w, qPrintable(name));
        QVERIFY2(w->isVisible(), qPrintable(name));
        const QRect geometry(w->mapTo(tabs, QPoint()), w->size());
        const QRect text = textRect(w);
        // The path boxes and the pending entry scroll their long texts, as any text box does.
        const bool scrolls = name == u"txtNext"_s || name == u"txtReserv"_s || name == u"txtMacro"_s
            || name == u"txtIniPath"_s || name == u"txtTransmitterTarget"_s;
        if (!text.isEmpty() && !scrolls && !room(w).contains(text))
            faults << describe(w, w->rect()) + u": text needs "_s + describe(w, text);
        if (!tabs->rect().contains(geometry))
            faults << describe(w, geometry) + u" lies outside the tab container"_s;
        // A choice shows each of its choices whole ("シリアル送信機" once lost its last letter).
        if (auto *choice = qobject_cast<QComboBox *>(w);
            choice && !choice->isEditable() && choice->width() < choice->sizeHint().width())
            faults << describe(w, w->rect())
                    + u": its choices need %1 wide"_s.arg(choice->sizeHint().width());
        shown.append({ w, geometry, text.translated(geometry.topLeft()) });
    }
    auto *countdown = window.findChild<QWidget *>(u"lblG_Rtime"_s);
    const QRect countdownRect(countdown->mapTo(tabs, QPoint()), countdown->size());
    if (!tabRow.contains(countdownRect))
        faults << describe(countdown, countdownRect) + u" leaves the tab row "_s
                + describe(bar, tabRow);
    const QRect lastTab = bar->tabRect(bar->count() - 1).translated(bar->mapTo(tabs, QPoint()));
    if (countdownRect.intersects(lastTab))
        faults << describe(countdown, countdownRect) + u" covers the last tab"_s;

    for (const Shown &a : std::as_const(shown)) {
        for (const Shown &b : std::as_const(shown)) {
            if (a.widget != b.widget && !b.text.isEmpty() && a.geometry.intersects(b.text))
                faults << describe(a.widget, a.geometry) + u" covers the text of "_s
                        + describe(b.widget, b.text);
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"\n"_s)));
}

void TestLayout::listLinesScrollSideways()
{
    TestApp app;
    Context &ctx = *app.ctx;
    MainWindow window(ctx, ownersOf(ctx));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A short line first: the longer ones after it are shown whole all the same.
    ctx.runLog().setLines({ u"  short"_s, LongLine, LongLine + LongLine });
    schedulerOf(ctx).setUpcoming({ occurrenceFromText(u"2030/01/09 水 7:30:00 REC"_s),
        occurrenceFromText(u"2030/01/09 水 7:30:00 "_s + QString(LongLine).remove(u' ')) });
    for (const QString &name : { u"lstLog"_s, u"lstReserv"_s }) {
        auto *list = window.findChild<QListView *>(name);
        QTRY_VERIFY(rowCount(list) >= 2);
        window.findChild<QTabWidget *>(u"SSTab1"_s)->setCurrentIndex(name == u"lstLog"_s ? 1 : 0);
        QTRY_VERIFY(list->isVisible());
        QCOMPARE(list->textElideMode(), Qt::ElideNone);
        for (int i = 0; i < rowCount(list); ++i) {
            const QModelIndex row = list->model()->index(i, 0);
            const int needed = list->fontMetrics().horizontalAdvance(row.data().toString());
            QVERIFY2(list->visualRect(row).width() >= needed, qPrintable(name));
        }
        QTRY_VERIFY(list->horizontalScrollBar()->maximum() > 0);
        // The scroll bar reaches the end of the longest line.
        const int longest = list->fontMetrics().horizontalAdvance(rowText(list, 1));
        QTRY_VERIFY2(list->horizontalScrollBar()->maximum() + list->viewport()->width() >= longest,
            qPrintable(name));
    }
    // A list shown short that a rebuild makes long, its longest line neither first nor last,
    // scrolls to the end of that line too.
    TestApp second;
    schedulerOf(*second.ctx).setUpcoming({ occurrenceFromText(u"2030/01/09 水 7:30:00 REC"_s) });
    MainWindow shortFirst(*second.ctx, ownersOf(*second.ctx));
    shortFirst.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shortFirst));
    auto *upcoming = shortFirst.findChild<QListView *>(u"lstReserv"_s);
    QTRY_COMPARE(rowCount(upcoming), 1);
    QTRY_COMPARE(upcoming->horizontalScrollBar()->maximum(), 0);
    schedulerOf(*second.ctx)
        .setUpcoming({ occurrenceFromText(u"2030/01/09 水 7:30:00 REC"_s),
            occurrenceFromText(u"2030/01/09 水 8:30:00 "_s + QString(LongLine).remove(u' ')),
            occurrenceFromText(u"2030/01/09 水 9:30:00 REC"_s) });
    const int longest = upcoming->fontMetrics().horizontalAdvance(rowText(upcoming, 1));
    QTRY_VERIFY(
        upcoming->horizontalScrollBar()->maximum() + upcoming->viewport()->width() >= longest);
}

// The "編集…" buttons lie within their path boxes (which keep their places), show their whole
// caption, and leave the box's text room beside them.
void TestLayout::editButtonsSitInsideThePathBoxes_data()
{
    QTest::addColumn<double>("width"); // the window's outer size in twips
    QTest::addColumn<double>("height");
    QTest::newRow("smallest") << 5000.0 << 2600.0;
    QTest::newRow("first start") << 6195.0 << 2800.0;
    QTest::newRow("large") << 9000.0 << 6000.0;
}

void TestLayout::editButtonsSitInsideThePathBoxes()
{
    QFETCH(double, width);
    QFETCH(double, height);
    TestApp app;
    Context &ctx = *app.ctx;
    setReservFile(ctx, u"/home/user/予約/RAVIVAR.LST"_s);
    MainWindow window(ctx, ownersOf(ctx));
    window.place({ 300, 300, float(height), float(width) });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.findChild<QTabWidget *>(u"SSTab1"_s)->setCurrentIndex(2);
    for (const auto &[boxName, buttonName] : { std::pair { u"txtReserv"_s, u"btnEditReserv"_s },
             { u"txtMacro"_s, u"btnEditMacro"_s } }) {
        auto *box = window.findChild<QLineEdit *>(boxName);
        auto *button = window.findChild<QToolButton *>(buttonName);
        QVERIFY(box && button);
        QTRY_VERIFY(button->isVisible());
        QCOMPARE(button->parentWidget(), box);
        QCOMPARE(button->text(), u"編集…"_s);
        QVERIFY2(box->rect().contains(button->geometry()),
            qPrintable(describe(button, button->geometry())));
        const QRect text = textRect(button);
        QVERIFY2(room(button).contains(text), qPrintable(describe(button, text)));
        QVERIFY(box->textMargins().right() >= button->width());
        QVERIFY(button->geometry().left() > box->width() / 2);
    }
}

void TestLayout::editorTextsFit_data()
{
    QTest::addColumn<int>("tab");
    QTest::newRow("reservations") << int(EditorWindow::Reserv);
    QTest::newRow("macros") << int(EditorWindow::Macro);
}

// The editor as Ctrl+E opens it: every caption whole, no control over another.
void TestLayout::editorTextsFit()
{
    QFETCH(int, tab);
    TestApp app;
    Context &ctx = *app.ctx;
    setReservFile(ctx, fixturePath(u"editor/reserv_cp932_crlf.lst"_s));
    setMacroFile(ctx, app.writeFile(u"RAVIVAR.MAC"_s, { u"TVON D1/12,WAIT(50),D1/31 テレビ"_s }));
    MainWindow window(ctx, ownersOf(ctx));
    window.editorLauncher().open(EditorWindow::Doc(tab));
    EditorWindow *editor = window.editorLauncher().editor();
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    editor->selectLine(EditorWindow::Doc(tab), 2);
    QStringList faults;
    QList<QWidget *> shown;
    for (QWidget *w : editor->findChildren<QWidget *>()) {
        if (!w->isVisible() || w->objectName().startsWith(u"qt_"_s) || !w->parentWidget()
            || qobject_cast<QAbstractItemView *>(w->parentWidget()))
            continue;
        const bool captioned = qobject_cast<QAbstractButton *>(w)
            || (qobject_cast<QLabel *>(w) && !static_cast<QLabel *>(w)->wordWrap());
        if (!captioned)
            continue;
        const QRect text = textRect(w);
        if (!text.isEmpty() && !room(w).contains(text))
            faults << describe(w, w->rect()) + u" "_s
                    + static_cast<QAbstractButton *>(w)->objectName() + u": text needs "_s
                    + describe(w, text);
        shown.append(w);
    }
    QVERIFY(shown.size() > 10);
    for (QWidget *a : std::as_const(shown)) {
        const QRect ga(a->mapTo(editor, QPoint()), a->size());
        if (!editor->rect().contains(ga))
            faults << describe(a, ga) + u" lies outside the window"_s;
        for (QWidget *b : std::as_const(shown)) {
            const QRect gb(b->mapTo(editor, QPoint()), b->size());
            if (a != b && !a->isAncestorOf(b) && !b->isAncestorOf(a) && ga.intersects(gb))
                faults << describe(a, ga) + u" overlaps "_s + describe(b, gb);
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"\n"_s)));
}

// The settings file's row is there from a window a little taller than the first start's, and
// left out (not cut by the page) below that.
void TestLayout::settingsRowShownWhereItFits_data()
{
    QTest::addColumn<double>("width"); // the window's outer size in twips
    QTest::addColumn<double>("height");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("transmitterShown"); // the transmitter's row, one lower
    QTest::newRow("smallest") << 5000.0 << 2600.0 << false << false;
    QTest::newRow("first start") << 6195.0 << 2800.0 << false << false;
    QTest::newRow("two rows taller") << 6195.0 << 3400.0 << true << false;
    QTest::newRow("three rows taller") << 6195.0 << 3800.0 << true << true;
    QTest::newRow("large") << 9000.0 << 6000.0 << true << true;
}

void TestLayout::settingsRowShownWhereItFits()
{
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(bool, shown);
    QFETCH(bool, transmitterShown);
    TestApp app;
    Context &ctx = *app.ctx;
    ctx.settingsOwner().setPath(app.path(u"RAVIVAR.INI"_s));
    MainWindow window(ctx, ownersOf(ctx));
    window.place({ 300, 300, float(height), float(width) });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.findChild<QTabWidget *>(u"SSTab1"_s)->setCurrentIndex(2);
    QTRY_COMPARE(window.shownTab(), 2);
    QTRY_VERIFY(window.findChild<QWidget *>(u"btnAccept"_s)->isVisible());
    QTRY_COMPARE(window.findChild<QWidget *>(u"txtIniPath"_s)->isVisible(), shown);
    QCOMPARE(window.findChild<QWidget *>(u"lblIniPath"_s)->isVisible(), shown);
    for (const QString &name :
        { u"lblTransmitter"_s, u"cboTransmitter"_s, u"txtTransmitterTarget"_s })
        QVERIFY2(
            window.findChild<QWidget *>(name)->isVisible() == transmitterShown, qPrintable(name));
}

// The editor's date box shows a date whole, whatever its digits, in the font and at the
// resolution it has ("2030/01/0" once lost its last digit under the Windows style).
void TestLayout::editorDateBoxShowsItsDates_data()
{
    QTest::addColumn<QDate>("date");
    QTest::newRow("2030/01/09") << QDate(2030, 1, 9);
    QTest::newRow("2088/08/28") << QDate(2088, 8, 28);
    QTest::newRow("2000/10/10") << QDate(2000, 10, 10);
    QTest::newRow("2099/12/31") << QDate(2099, 12, 31);
}

void TestLayout::editorDateBoxShowsItsDates()
{
    QFETCH(QDate, date);
    TestApp app;
    Context &ctx = *app.ctx;
    setReservFile(ctx, fixturePath(u"editor/reserv_cp932_crlf.lst"_s));
    setMacroFile(ctx, app.writeFile(u"RAVIVAR.MAC"_s, { u"TVON D1/12 テレビ"_s }));
    MainWindow window(ctx, ownersOf(ctx));
    window.editorLauncher().open(EditorWindow::Reserv);
    EditorWindow *editor = window.editorLauncher().editor();
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    auto *box = editor->findChild<QDateEdit *>(u"dtpDate"_s);
    QVERIFY(box);
    box->setDate(date);
    QTRY_VERIFY(box->isVisible());
    auto *field = box->findChild<QLineEdit *>();
    QVERIFY(field);
    QCOMPARE(field->text(), date.toString(u"yyyy/MM/dd"_s));
    // The text with the line edit's margin of two pixels each side and its cursor.
    const QMargins margins = field->textMargins();
    const int needed = field->fontMetrics().horizontalAdvance(field->text()) + 2 * 2 + 1
        + margins.left() + margins.right();
    QVERIFY2(field->contentsRect().width() >= needed,
        qPrintable(
            describe(field, field->geometry()) + u" for a text of "_s + QString::number(needed)));
    QVERIFY2(
        box->rect().contains(field->geometry()), qPrintable(describe(field, field->geometry())));
    QVERIFY(editor->rect().contains(QRect(box->mapTo(editor, QPoint()), box->size())));
}

void TestLayout::windowsFitTheScreen_data()
{
    QTest::addColumn<QString>("which");
    QTest::newRow("editor") << u"editor"_s;
    QTest::newRow("import, two programmes") << u"import"_s;
}

// On a 1280x800 screen every window opens inside the screen's area, its buttons seen: the
// editor as Ctrl+E opens it, the guide's confirmation with two programmes.
void TestLayout::windowsFitTheScreen()
{
    QFETCH(QString, which);
    TestApp app;
    Context &ctx = *app.ctx;
    setReservFile(ctx, app.writeFile(u"RAVIVAR.LST"_s, { u"月 21:00 TVON"_s }));
    setMacroFile(ctx, app.writeFile(u"RAVIVAR.MAC"_s, { u"TVON D1/12"_s, u"REC D2/1"_s }));
    app.writeFile(u"RAVIVAR.INI"_s,
        programSettings(
            ctx.settings().reservFile, ctx.settings().macroFile, app.path(u"nounit"_s)));
    MainWindow window(ctx, ownersOf(ctx));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QWidget *opened = nullptr;
    QStringList buttons;
    if (which == u"editor"_s) {
        window.editorLauncher().open();
        opened = window.editorLauncher().editor();
        buttons = QStringList { u"btnSave"_s, u"btnClose"_s };
    } else {
        QString guide = u"Content-type: application/x-tv-program-info; charset=shift_jis\r\n"
                        u"version: 1\r\nstation: NHK\r\nyear: 2030\r\nmonth: 01\r\n"
                        u"date: 09\r\nstart: 21:00\r\nend: 21:54\r\n"
                        u"program-title: 長い題名の番組・第一回「春の海」\r\n"_s;
        const QString path = app.path(u"two.tvpi"_s);
        QVERIFY(writeBytes(path, encodeText(guide, TextEncoding::Cp932)));
        QList<Programme> two = readIepgFile(path).programmes;
        QCOMPARE(two.size(), 1);
        Programme other = two.first();
        other.station = other.stationName = u"BS"_s;
        other.title = u"もう一つの番組"_s;
        two.append(other);
        auto *dialog = new ImportDialog(ctx, two, &window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->fitToScreen();
        dialog->show();
        opened = dialog;
        buttons = QStringList { u"予約に追加(&A)"_s };
    }
    QVERIFY(opened);
    QVERIFY(QTest::qWaitForWindowExposed(opened));
    const QRect area = opened->screen()->availableGeometry();
    QVERIFY2(area.contains(opened->frameGeometry()),
        qPrintable(describe(opened, opened->frameGeometry()) + u" on "_s
            + QString::number(area.width()) + u"x"_s + QString::number(area.height())));
    for (const QString &name : std::as_const(buttons)) {
        QAbstractButton *b = opened->findChild<QAbstractButton *>(name);
        if (!b) {
            for (QAbstractButton *any : opened->findChildren<QAbstractButton *>()) {
                if (any->text() == name)
                    b = any;
            }
        }
        QVERIFY2(b && b->isVisible(), qPrintable(name));
        const QRect at(b->mapToGlobal(QPoint()), b->size());
        QVERIFY2(area.contains(at) && opened->rect().contains(b->mapTo(opened, QPoint())),
            qPrintable(name));
    }
    opened->close();
}

// The resolution is the screen's: an offscreen screen of the dpi asked for.
int main(int argc, char **argv)
{
    const int dpi = qEnvironmentVariableIntValue("RAVIVAR_TEST_DPI");
    QTemporaryDir dir;
    if (dpi > 0) {
        const QString config = dir.filePath(u"screen.json"_s);
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(
            R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1280, "height": 800, "logicalDpi": )"
            + QByteArray::number(dpi) + R"(, "logicalBaseDpi": 96, "dpr": 1}]})");
        f.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    }
    QApplication app(argc, argv);
    TestLayout test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_layout.moc"
