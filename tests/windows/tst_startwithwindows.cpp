// The settings tab's "Windows の起動時に開始": the box writes and removes the user's Run value
// that starts this program in the status area, and shows what the registry holds each time the
// tab comes to the front.
#include "desktop/autostart.h"
#include "schedule/scheduler.h"
#include "support/executionsupport.h"
#include "support/testsupport.h"
#include "window/mainwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTabWidget>
#include <QTest>

using namespace ravivar;

using namespace Qt::StringLiterals;

namespace {

QSettings runKey()
{
    return QSettings(u"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"_s,
        QSettings::NativeFormat);
}

QVariant runValue()
{
    return runKey().value(u"ravivar"_s);
}

void setRunValue(const QString &command)
{
    QSettings key = runKey();
    key.setValue(u"ravivar"_s, command);
    key.sync();
}

void removeRunValue()
{
    QSettings key = runKey();
    key.remove(u"ravivar"_s);
    key.sync();
}

// The window over a temporary folder, tall enough for the settings tab's lower rows.
struct Shown
{
    Shown()
    {
        window.resize(window.minimumClientSize() * 2);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    void showTab(int index)
    {
        auto *tabs = window.findChild<QTabWidget *>(u"SSTab1"_s);
        tabs->setCurrentIndex(index);
        QTRY_COMPARE(window.shownTab(), index);
    }
    QCheckBox *box() { return window.findChild<QCheckBox *>(u"chkStartWithWindows"_s); }

    TestApp app;
    Context &ctx = *app.ctx;
    MainWindow window { ctx, ownersOf(ctx) };
};

} // namespace

class TestStartWithWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { removeRunValue(); }
    void cleanup() { removeRunValue(); }
    void boxWritesAndRemovesTheRunValue();
    void boxShowsTheRegistryWhenTheTabComesForward_data();
    void boxShowsTheRegistryWhenTheTabComesForward();
    void commandStartsThisProgramMinimized();
};

void TestStartWithWindows::boxWritesAndRemovesTheRunValue()
{
    Shown s;
    s.showTab(2);
    QCheckBox *box = s.box();
    QTRY_VERIFY(box->isVisible());
    QVERIFY(!box->isChecked());

    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    QTRY_VERIFY(box->isChecked());
    QCOMPARE(runValue().toString(), autostart::command());
    QVERIFY(autostart::enabled());

    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    QTRY_VERIFY(!box->isChecked());
    QVERIFY(!runValue().isValid());
    QVERIFY(!autostart::enabled());
    QVERIFY(s.app.dialogs().texts().isEmpty());
}

// Set or taken away by someone else (the installer, the task manager's start-up page) while the
// tab was behind: the box shows it. A value naming another copy of the program is not this one's.
void TestStartWithWindows::boxShowsTheRegistryWhenTheTabComesForward_data()
{
    QTest::addColumn<QString>("value"); // empty: none
    QTest::addColumn<bool>("checked");
    QTest::newRow("this program") << autostart::command() << true;
    QTest::newRow("this program, unquoted, other case")
        << QDir::toNativeSeparators(QCoreApplication::applicationFilePath()).toUpper() << true;
    QTest::newRow("another copy") << u"\"E:\\ravivar\\ravivar.exe\" --minimized"_s << false;
    QTest::newRow("none") << QString() << false;
}

void TestStartWithWindows::boxShowsTheRegistryWhenTheTabComesForward()
{
    QFETCH(QString, value);
    QFETCH(bool, checked);
    Shown s;
    setRunValue(u"\"E:\\old\\ravivar.exe\" --minimized"_s);
    s.showTab(2);
    QTRY_VERIFY(s.box()->isVisible());
    QVERIFY(!s.box()->isChecked());
    s.showTab(0);
    if (value.isEmpty())
        removeRunValue();
    else
        setRunValue(value);
    s.showTab(2);
    QTRY_COMPARE(s.box()->isChecked(), checked);
    // Ticked over another copy's value, the value names this one.
    if (!checked) {
        QTest::mouseClick(s.box(), Qt::LeftButton, {}, QPoint(8, s.box()->height() / 2));
        QTRY_VERIFY(s.box()->isChecked());
        QCOMPARE(runValue().toString(), autostart::command());
    }
}

void TestStartWithWindows::commandStartsThisProgramMinimized()
{
    QCOMPARE(autostart::command(),
        u'"' + QDir::toNativeSeparators(QCoreApplication::applicationFilePath())
            + u"\" --minimized"_s);
    QVERIFY(autostart::available());
}

QTEST_MAIN(TestStartWithWindows)
#include "tst_startwithwindows.moc"
