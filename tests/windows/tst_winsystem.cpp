// The Windows twins of the system services: CP932 through the code-page functions, the serial
// port's open errors, the per-user settings folder and the user key of the one-program rule.
#include "app/appsystem.h"
#include "core/textfile.h"
#include "link/link.h"
#include "settings/settings.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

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
    void userKey();
};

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
    app.ctx->form.vscComPort = 9;
    // Without [PORTS], port 9 is COM9; told at the start as on Linux, with the Windows example.
    QCOMPARE(PortDevicePath(*app.ctx, 9), u"COM9"_s);
    OpenPort(*app.ctx, app.ctx->form.vscComPort);
    QVERIFY(!app.ctx->st.PortOpen);
    const QStringList texts = app.dialogs().texts();
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts.first().startsWith(u"COM9ポートが開けません\nCOM9: このデバイスはありません"_s),
        qPrintable(texts.first()));
    QVERIFY2(texts.first().contains(u"[PORTS] に COM9=COM3 のように書きます"_s),
        qPrintable(texts.first()));
    const QString inUse
        = PortOpenFailureText(*app.ctx, 2, u"COM2"_s, PortTrouble::InUse, std::nullopt, QString());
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
    // one that is not there) gives way to %APPDATA%\ravivar, made with the starter files.
    QCOMPARE(ResolveIniPath(app.dir.path()), app.path(u"RAVIVAR.INI"_s));
    const QString folder = appData.path() + u"/ravivar"_s;
    QCOMPARE(ResolveIniPath(app.path(u"missing"_s)), folder + u"/RAVIVAR.INI"_s);
    QVERIFY(QFileInfo::exists(folder + u"/RAVIVAR.LST"_s));
    QVERIFY(QFileInfo::exists(folder + u"/RAVIVAR.MAC"_s));
    qputenv("APPDATA", old);
}

void TestWinSystem::userKey()
{
    QVERIFY(!sessionUserKey().isEmpty());
}

QTEST_GUILESS_MAIN(TestWinSystem)
#include "tst_winsystem.moc"
