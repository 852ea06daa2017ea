// The Windows twins of the system services: CP932 through the code-page functions, the serial
// port's open errors, the per-user settings folder, the user key of the one-program rule, the
// due timer, the wake timer, the execution state held against idle sleep and the power messages.
#include "app/appsystem.h"
#include "core/textfile.h"
#include "desktop/duetimer.h"
#include "desktop/endsignals.h"
#include "desktop/sleepinhibitor.h"
#include "desktop/wakealarm.h"
#include "link/link.h"
#include "settings/settings.h"
#include "support/linksupport.h"
#include "support/testsupport.h"

#include <QAbstractEventDispatcher>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <windows.h>

using namespace ravivar;

using namespace Qt::StringLiterals;

class TestWinSystem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cp932RoundTrip_data();
    void cp932RoundTrip();
    void cp932Unreadable_data();
    void cp932Unreadable();
    void cp932WithoutEquivalent();
    void cp932Files();
    void portThatIsNotThere();
    void portOpenFailureTexts();
    void settingsFallBackToAppData();
    void settingsNameFilesRelative_data();
    void settingsNameFilesRelative();
    void movedToAnotherDrive();
    void userKey();
    void dueTimerFiresAtItsMoment();
    void dueTimerDisarmedOrArmedAgain();
    void wakeTimerArmsToResume();
    void blockLockIsTheExecutionState();
    void powerMessagesToldOnce();
    void sessionEndsOnlyWhenItEnds();
    void sessionEndPutOffWhileARunIsUnderWay();
};

namespace {

// The execution state Windows holds for this thread, read back by setting it again.
EXECUTION_STATE executionState()
{
    const EXECUTION_STATE state = SetThreadExecutionState(ES_CONTINUOUS);
    SetThreadExecutionState(state | ES_CONTINUOUS);
    return state;
}

// A power message as Windows sends it to each of the program's windows.
void sendPower(WPARAM event)
{
    MSG msg {};
    msg.message = WM_POWERBROADCAST;
    msg.wParam = event;
    qintptr result = 0;
    QAbstractEventDispatcher::instance()->filterNativeEvent("windows_generic_MSG", &msg, &result);
}

// A session message as Windows sends it; the answer the program gives.
qintptr sendSession(UINT message, WPARAM wParam, HWND window = nullptr)
{
    MSG msg {};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    qintptr result = -1;
    QAbstractEventDispatcher::instance()->filterNativeEvent("windows_generic_MSG", &msg, &result);
    return result;
}

} // namespace

void TestWinSystem::cp932RoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ascii") << u"REC,D1/12(50)"_s << QByteArray("REC,D1/12(50)");
    QTest::newRow("kanji") << u"日本語"_s << QByteArray("\x93\xFA\x96\x7B\x8C\xEA");
    // 予 and 表 end in the byte of a backslash.
    QTest::newRow("backslash trail") << u"予表"_s << QByteArray("\x97\x5C\x95\x5C");
    QTest::newRow("half-width kana") << u"ｱｲｳ"_s << QByteArray("\xB1\xB2\xB3");
    QTest::newRow("weekdays") << u"日月火水木金土"_s
                              << QByteArray("\x93\xFA\x8C\x8E\x89\xCE\x90\x85\x96\xD8\x8B\xE0\x93"
                                            "\x79");
    QTest::newRow("NEC special") << u"①"_s << QByteArray("\x87\x40");
    QTest::newRow("full-width tilde and minus") << u"～－"_s << QByteArray("\x81\x60\x81\x7C");
}

void TestWinSystem::cp932RoundTrip()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(encodeText(text, TextEncoding::Cp932), bytes);
    QCOMPARE(decodeText(bytes, TextEncoding::Cp932), text);
}

void TestWinSystem::cp932Unreadable_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("lead byte at the end") << QByteArray("ab\x82") << u"ab\uFFFD"_s;
    QTest::newRow("lead byte before a blank") << QByteArray("a\x82 b\x82\xA0") << u"a\uFFFD bあ"_s;
}

void TestWinSystem::cp932Unreadable()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(decodeText(bytes, TextEncoding::Cp932), text);
}

void TestWinSystem::cp932WithoutEquivalent()
{
    // As on Linux: one "?" for each character CP932 has no code for, the rest survives.
    QCOMPARE(encodeText(u"a😀予b한"_s, TextEncoding::Cp932),
        QByteArray("a?\x97\x5C"
                   "b?"));
    QVERIFY(cp932Available());
}

void TestWinSystem::cp932Files()
{
    const std::optional<TextFile> file = readTextFile(fixturePath(u"textfile_cp932.txt"_s));
    QVERIFY(file);
    QCOMPARE(file->encoding, TextEncoding::Cp932);
    QCOMPARE(file->lines,
        (QStringList { u"予約リスト"_s, u"2000/01/09 7:30 REC ;ニュース"_s, u"表示 ｱｲｳ"_s }));
    // The shipped CP932 reservations read as the UTF-8 ones; a rewrite keeps CP932 and CRLF.
    const std::optional<TextFile> utf8
        = readTextFile(QStringLiteral(RAVIVAR_EXAMPLES "/RAVIVAR.LST"));
    const std::optional<TextFile> cp932
        = readTextFile(QStringLiteral(RAVIVAR_EXAMPLES "/RAVIVAR-CP932.LST"));
    QVERIFY(utf8 && cp932);
    QCOMPARE(cp932->lines, utf8->lines);
    QTemporaryDir dir;
    const QString copy = dir.filePath(u"copy.lst"_s);
    QVERIFY(writeTextFile(copy, cp932->lines, cp932->encoding));
    QCOMPARE(readBytes(copy), readBytes(QStringLiteral(RAVIVAR_EXAMPLES "/RAVIVAR-CP932.LST")));
}

void TestWinSystem::portThatIsNotThere()
{
    WinSerialPort port;
    port.setPortName(u"COM9"_s);
    QVERIFY(!port.open(QIODevice::ReadWrite));
    QCOMPARE(port.error(), WinSerialPort::DeviceNotFoundError);
    QVERIFY(!port.errorString().isEmpty());
    QVERIFY(!port.isOpen());
    QCOMPARE(port.write("x"), qint64(-1));
}

void TestWinSystem::portOpenFailureTexts()
{
    TestApp app;
    setComPort(*app.ctx, 9);
    // Without [PORTS], port 9 is COM9; told at the start as on Linux, with the Windows example.
    QCOMPARE(ravivar::portDevicePath(*app.ctx, 9), u"COM9"_s);
    showTold(*app.ctx, linkOf(*app.ctx).open(app.ctx->settings().comPort));
    QVERIFY(!linkOf(*app.ctx).portOpen());
    const QStringList texts = app.dialogs().texts();
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts.first().startsWith(u"COM9ポートが開けません\nCOM9: このデバイスはありません"_s),
        qPrintable(texts.first()));
    QVERIFY2(texts.first().contains(u"[PORTS] に COM9=COM3 のように書きます"_s),
        qPrintable(texts.first()));
    const QString inUse = ravivar::portOpenFailureText(
        *app.ctx, 2, u"COM2"_s, PortTrouble::InUse, std::nullopt, QString());
    QCOMPARE(inUse,
        u"COM2ポートが開けません\nCOM2: ほかのプログラムが使用中です"
        "\n（そのプログラムを終えてから、もう一度起動してください）"_s);
}

void TestWinSystem::settingsFallBackToAppData()
{
    QTemporaryDir appData;
    const QByteArray old = qgetenv("APPDATA");
    qputenv("APPDATA", QDir::toNativeSeparators(appData.path()).toLocal8Bit());
    TestApp app;
    // A writable folder keeps the settings beside the program; one that cannot be written (here:
    // one that is not there) gives way to %APPDATA%\ravivar, made for the start's starter files.
    QCOMPARE(ravivar::resolveIniPath(app.dir.path()), app.path(u"RAVIVAR.INI"_s));
    const QString folder = appData.path() + u"/ravivar"_s;
    QCOMPARE(ravivar::resolveIniPath(app.path(u"missing"_s)), folder + u"/RAVIVAR.INI"_s);
    QVERIFY(QFileInfo(folder).isDir());
    qputenv("APPDATA", old);
}

void TestWinSystem::settingsNameFilesRelative_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("stored"); // beside D:\timer\RAVIVAR.INI
    QTest::newRow("beside, backslashes") << u"D:\\timer\\RAVIVAR.LST"_s << u"RAVIVAR.LST"_s;
    QTest::newRow("beside, another case") << u"d:/TIMER/RAVIVAR.LST"_s << u"RAVIVAR.LST"_s;
    QTest::newRow("below") << u"D:\\timer\\lists\\week.lst"_s << u"lists/week.lst"_s;
    QTest::newRow("another drive stays whole")
        << u"C:\\timer\\RAVIVAR.LST"_s << u"C:\\timer\\RAVIVAR.LST"_s;
}

void TestWinSystem::settingsNameFilesRelative()
{
    QFETCH(QString, path);
    QFETCH(QString, stored);
    QCOMPARE(ravivar::storedFilePath(u"D:/timer"_s, path), stored);
}

// A folder whose settings named its files by absolute paths, now on another drive: the files
// beside the settings are used.
void TestWinSystem::movedToAnotherDrive()
{
    TestApp app;
    app.writeFile(u"RAVIVAR.LST"_s, { u";mine"_s });
    app.writeFile(u"RAVIVAR.INI"_s,
        { u"[OPTION]"_s, u"RESERVFILE=Q:\\ravivar-portable\\RAVIVAR.LST"_s,
            u"MACROFILE=RAVIVAR.MAC"_s });
    ravivar::loadSettings(*app.ctx);
    QCOMPARE(app.ctx->settings().reservFile, app.path(u"RAVIVAR.LST"_s));
    QCOMPARE(app.ctx->settings().macroFile, app.path(u"RAVIVAR.MAC"_s));
    const QList<FoundBeside> found = ravivar::filesFoundBeside(*app.ctx);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.at(0).stored, u"Q:\\ravivar-portable\\RAVIVAR.LST"_s);
    // Saved again: relative, so the next move needs nothing.
    ravivar::saveSettings(*app.ctx, ravivar::settingsDraft(*app.ctx));
    QCOMPARE(ravivar::readIniString(*app.ctx, u"OPTION"_s, u"RESERVFILE"_s, QString()),
        u"RAVIVAR.LST"_s);
    QVERIFY(ravivar::folderTakesFiles(app.dir.path()));
    QVERIFY(!ravivar::folderTakesFiles(app.path(u"missing"_s)));
}

void TestWinSystem::userKey()
{
    QVERIFY(!sessionUserKey().isEmpty());
}

void TestWinSystem::dueTimerFiresAtItsMoment()
{
    DueTimer timer;
    QVERIFY(timer.isAvailable());
    QSignalSpy fired(&timer, &DueTimer::fired);
    const qint64 at = QDateTime::currentMSecsSinceEpoch() + 300;
    QVERIFY(timer.arm(at));
    QCOMPARE(timer.armedAt(), std::optional<qint64>(at));
    QTRY_COMPARE_WITH_TIMEOUT(fired.size(), 1, 10000);
    // Not before its moment (the wall clock's millisecond may lag the timer's by one).
    QVERIFY2(QDateTime::currentMSecsSinceEpoch() >= at - 1,
        qPrintable(QString::number(QDateTime::currentMSecsSinceEpoch() - at)));
    QVERIFY(!timer.armedAt());
    // A moment past fires at once.
    QVERIFY(timer.arm(QDateTime::currentMSecsSinceEpoch() - 5000));
    QTRY_COMPARE_WITH_TIMEOUT(fired.size(), 2, 10000);
}

void TestWinSystem::dueTimerDisarmedOrArmedAgain()
{
    DueTimer disarmed;
    DueTimer moved;
    DueTimer witness;
    QSignalSpy disarmedFired(&disarmed, &DueTimer::fired);
    QSignalSpy movedFired(&moved, &DueTimer::fired);
    QSignalSpy witnessFired(&witness, &DueTimer::fired);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(disarmed.arm(now + 200));
    disarmed.disarm();
    QVERIFY(!disarmed.armedAt());
    // Armed again later: only the later moment counts.
    QVERIFY(moved.arm(now + 200));
    QVERIFY(moved.arm(now + 60000));
    QVERIFY(witness.arm(now + 800));
    QTRY_COMPARE_WITH_TIMEOUT(witnessFired.size(), 1, 10000);
    QCOMPARE(disarmedFired.size(), 0);
    QCOMPARE(movedFired.size(), 0);
    QCOMPARE(moved.armedAt(), std::optional<qint64>(now + 60000));
}

void TestWinSystem::wakeTimerArmsToResume()
{
    WakeAlarm alarm { QString() };
    QCOMPARE(alarm.way(), WakeAlarm::Way::Direct);
    QVERIFY(!alarm.arm(0));
    const qint64 at = QDateTime::currentSecsSinceEpoch() + 3600;
    if (!alarm.arm(at)) {
        // Windows (and wine) say when the computer cannot be resumed by a timer: told once, with
        // the power option to turn on, and nothing is armed from then on.
        QCOMPARE(alarm.way(), WakeAlarm::Way::None);
        QVERIFY2(alarm.reason().contains(u"復帰できません"_s), qPrintable(alarm.reason()));
        QVERIFY(alarm.remedy().contains(u"スリープ解除タイマーの許可"_s));
        QVERIFY(!alarm.armedAt());
        QVERIFY(!alarm.arm(at));
        QSKIP("this system does not resume the computer for a timer");
    }
    QCOMPARE(alarm.armedAt(), std::optional<qint64>(at));
    QCOMPARE(alarm.kernelMoment(), std::optional<qint64>(at));
    QVERIFY(alarm.arm(at + 60));
    QCOMPARE(alarm.kernelMoment(), std::optional<qint64>(at + 60));
    alarm.disarm();
    QVERIFY(!alarm.armedAt());
    QVERIFY(!alarm.kernelMoment());
}

void TestWinSystem::blockLockIsTheExecutionState()
{
    SleepInhibitor locks;
    QSignalSpy unavailable(&locks, &SleepInhibitor::unavailable);
    // Windows has no delay lock: nothing is held, and that is no failure.
    locks.take(SleepInhibitor::Lock::Delay);
    QVERIFY(!locks.holds(SleepInhibitor::Lock::Delay));
    locks.take(SleepInhibitor::Lock::Block);
    QVERIFY(locks.holds(SleepInhibitor::Lock::Block));
    QCOMPARE(executionState() & (ES_CONTINUOUS | ES_SYSTEM_REQUIRED),
        EXECUTION_STATE(ES_CONTINUOUS | ES_SYSTEM_REQUIRED));
    locks.take(SleepInhibitor::Lock::Block); // taken twice, given back once
    locks.release(SleepInhibitor::Lock::Block);
    QVERIFY(!locks.holds(SleepInhibitor::Lock::Block));
    QCOMPARE(executionState() & ES_SYSTEM_REQUIRED, EXECUTION_STATE(0));
    QCOMPARE(unavailable.size(), 0);
    // Given back when the program lets go of it.
    {
        SleepInhibitor held;
        held.take(SleepInhibitor::Lock::Block);
        QVERIFY(executionState() & ES_SYSTEM_REQUIRED);
    }
    QCOMPARE(executionState() & ES_SYSTEM_REQUIRED, EXECUTION_STATE(0));
}

void TestWinSystem::powerMessagesToldOnce()
{
    SleepInhibitor locks;
    QVERIFY(locks.watchesSleep());
    QSignalSpy coming(&locks, &SleepInhibitor::sleepComing);
    QSignalSpy resumed(&locks, &SleepInhibitor::resumed);
    // Every window of the program is told: the sleep and the resume count once each.
    sendPower(PBT_APMSUSPEND);
    sendPower(PBT_APMSUSPEND);
    QCOMPARE(coming.size(), 1);
    QCOMPARE(resumed.size(), 0);
    sendPower(PBT_APMRESUMEAUTOMATIC);
    sendPower(PBT_APMRESUMEAUTOMATIC);
    sendPower(PBT_APMRESUMESUSPEND); // the user's input after it
    QCOMPARE(resumed.size(), 1);
    // The next sleep is told again.
    sendPower(PBT_APMSUSPEND);
    sendPower(PBT_APMRESUMEAUTOMATIC);
    QCOMPARE(coming.size(), 2);
    QCOMPARE(resumed.size(), 2);
    sendPower(PBT_APMPOWERSTATUSCHANGE);
    QCOMPARE(coming.size(), 2);
    QCOMPARE(resumed.size(), 2);
}

// Asked whether the session may end, the program says yes and runs on (another program may
// still cancel the shutdown); it ends when the session really ends, and not when it was cancelled.
void TestWinSystem::sessionEndsOnlyWhenItEnds()
{
    EndSignals watcher;
    QVERIFY(watcher.watch());
    QSignalSpy ended(&watcher, &EndSignals::endAsked);
    QCOMPARE(sendSession(WM_QUERYENDSESSION, 0), qintptr(TRUE));
    QCOMPARE(ended.size(), 0);
    sendSession(WM_ENDSESSION, FALSE);
    QCOMPARE(ended.size(), 0);
    sendSession(WM_ENDSESSION, TRUE);
    QCOMPARE(ended.size(), 1);
}

// While a run is under way the session's end is put off, with the reason Windows shows, until
// the run has ended; then the answer is yes again.
void TestWinSystem::sessionEndPutOffWhileARunIsUnderWay()
{
    EndSignals watcher;
    QVERIFY(watcher.watch());
    bool running = true;
    watcher.setRunUnderWay([&running] { return running; });
    const HWND window = CreateWindowExW(0, L"STATIC", L"ravivar", WS_OVERLAPPEDWINDOW, 0, 0, 100,
        100, nullptr, nullptr, nullptr, nullptr);
    QVERIFY(window);
    QSignalSpy ended(&watcher, &EndSignals::endAsked);
    QCOMPARE(sendSession(WM_QUERYENDSESSION, 0, window), qintptr(FALSE));
    // Wine keeps no reasons (its query is not there at all): the reason is read on Windows.
    const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version");
    wchar_t reason[256] = {};
    DWORD size = 256;
    if (!wine) {
        QVERIFY(ShutdownBlockReasonQuery(window, reason, &size));
        QCOMPARE(QString::fromWCharArray(reason),
            u"予約を実行中です。送信が終わるまでお待ちください。"_s);
    }
    running = false;
    watcher.runEnded();
    size = 256;
    if (!wine)
        QVERIFY(!ShutdownBlockReasonQuery(window, reason, &size));
    QCOMPARE(sendSession(WM_QUERYENDSESSION, 0, window), qintptr(TRUE));
    QCOMPARE(ended.size(), 0);
    DestroyWindow(window);
}

QTEST_GUILESS_MAIN(TestWinSystem)
#include "tst_winsystem.moc"
