/*
 * Tests the settings layer through a TestApp with its own folder: a profile-string reader and
 * writer for RAVIVAR.INI (sections, keys, quotes, cuts counted in code-page bytes, CP932, UTF-8
 * and BOM files, rewrites that keep other lines), the choice of the settings file's folder, how
 * file paths are stored relative to it, loadSettings and saveSettings with their clamping and box
 * texts, the transmitter options, and window geometry. Most tests write a file, call one function
 * and compare the values read or the exact bytes written, with CRLF line ends.
 */
#include "core/textfile.h"
#include "core/textops.h"
#include "settings/settings.h"
#include "settings/settingstable.h"
#include "support/coresupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace ravivar;

using namespace Qt::StringLiterals;

class TestSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    // The profile-string layer
    void readValue_data();
    void readValue();
    void readMissingFileGivesDefault();
    void readCp932File_data();
    void readCp932File();
    void readBomFile();
    void readLongFile();
    void readMegabyteLine();
    void writeIntoFile_data();
    void writeIntoFile();
    void writeCreatesFile();
    void writeKeepsCp932();
    void writeKeepsBom();
    void writeFailureKeepsOldFile();
    void writeIntoMissingFolderFails();
    void writeIntoReadOnlyFolderFails();
    void resolveIniPath();
    void folderTakesFiles();
    void storedFilePaths_data();
    void storedFilePaths();
    void relativePathsRoundTrip();
    void absolutePathsAfterAMove_data();
    void absolutePathsAfterAMove();
    void existingAbsolutePathKept();

    // Options
    void loadDefaults();
    void loadValue_data();
    void loadValue();
    void loadNeverWrites();
    void everyNumberKeyFromItsSection_data();
    void everyNumberKeyFromItsSection();
    void saveClampsBoxes_data();
    void saveClampsBoxes();
    void clampedValueRoundTrip();
    void saveLeavesOption1();
    void saveAddsMissingKeys();
    void option2_data();
    void option2();
    void transmitter_data();
    void transmitter();
    void storeTransmitter();
    void cp932RoundTrip();
    void firstRunFile();
    void firstRunFileWithOwnValues();
    void longPathsReadBackWhole();

    // Window geometry
    void loadGeometry_data();
    void loadGeometry();
    void saveGeometry();
    void geometryUnderCommaLocale();
};

void TestSettings::initTestCase()
{
    // Called once before any test, ahead of resolveIniPath, which creates the per-user
    // configuration folder as needed.
    isolateUserFolders();
}

void TestSettings::readValue_data()
{
    // size is the size of the buffer, so at most size - 1 bytes of the value come back.
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("expected");

    // TXWAIT has a blank after '=', as written numbers do; the reader drops it.
    const QStringList plain { u"[OPTION]"_s, u"TXCONTI=50"_s, u"TXWAIT= 30"_s, u"[OPTION1]"_s,
        u"WAKEUP=9"_s };
    QTest::newRow("plain") << plain << u"OPTION"_s << u"TXCONTI"_s << 255 << u"50"_s;
    QTest::newRow("leading blank of a written number dropped")
        << plain << u"OPTION"_s << u"TXWAIT"_s << 255 << u"30"_s;
    // Section and key match without regard to case.
    QTest::newRow("section and key in any case")
        << plain << u"option1"_s << u"WakeUp"_s << 255 << u"9"_s;
    // WAKEUP stands in OPTION1, so it isn't found in OPTION.
    QTest::newRow("key of another section not found")
        << plain << u"OPTION"_s << u"WAKEUP"_s << 255 << u"default"_s;
    QTest::newRow("missing section") << plain << u"POSITION"_s << u"TOP"_s << 255 << u"default"_s;
    QTest::newRow("missing key") << plain << u"OPTION"_s << u"DISPDAYS"_s << 255 << u"default"_s;
    // Blanks and tabs around bracket names, keys and values are trimmed, while inner blanks of the
    // value stay ('50 x').
    QTest::newRow("blanks and tabs around key and value")
        << QStringList { u"  [ OPTION ]  "_s, u"\t TXCONTI \t=\t  50 x  \t"_s } << u"OPTION"_s
        << u"TXCONTI"_s << 255 << u"50 x"_s;
    // A matching pair of quotes is removed after trimming, and the blanks inside the quotes stay.
    QTest::newRow("double quotes removed")
        << QStringList { u"[OPTION]"_s, u"MACROFILE= \" /home/a b/R.MAC \" "_s } << u"OPTION"_s
        << u"MACROFILE"_s << 255 << u" /home/a b/R.MAC "_s;
    QTest::newRow("single quotes removed") << QStringList { u"[OPTION]"_s, u"MACROFILE='R.MAC'"_s }
                                           << u"OPTION"_s << u"MACROFILE"_s << 255 << u"R.MAC"_s;
    // One quote, or a pair that doesn't match, stays as written.
    QTest::newRow("one quote kept") << QStringList { u"[OPTION]"_s, u"MACROFILE=\"R.MAC"_s }
                                    << u"OPTION"_s << u"MACROFILE"_s << 255 << u"\"R.MAC"_s;
    QTest::newRow("mixed quotes kept") << QStringList { u"[OPTION]"_s, u"MACROFILE=\"R.MAC'"_s }
                                       << u"OPTION"_s << u"MACROFILE"_s << 255 << u"\"R.MAC'"_s;
    // A key with nothing after '=' gives an empty text, not the default.
    QTest::newRow("empty value is not the default")
        << QStringList { u"[OPTION]"_s, u"RESERVFILE="_s } << u"OPTION"_s << u"RESERVFILE"_s << 255
        << QString();
    // The line is split at its first '=' only.
    QTest::newRow("equals sign inside the value")
        << QStringList { u"[OPTION]"_s, u"RESERVFILE=a=b"_s } << u"OPTION"_s << u"RESERVFILE"_s
        << 255 << u"a=b"_s;
    // Of two lines with the same key in any case, the first wins.
    QTest::newRow("first of two keys")
        << QStringList { u"[OPTION]"_s, u"COMPORT=2"_s, u"comport=3"_s } << u"OPTION"_s
        << u"COMPORT"_s << 255 << u"2"_s;
    // Key lines before any section, lines without '=', ';' lines and a key with an empty name are
    // passed over; the first COMPORT inside OPTION gives 3.
    QTest::newRow("garbage lines and keys before any section") << QStringList { u"COMPORT=7"_s,
        u"\x01\x02 garbage ]["_s, u"[OPTION]"_s, u"no equals sign"_s, u";COMPORT=5"_s, u"=4"_s,
        u"COMPORT=3"_s } << u"OPTION"_s << u"COMPORT"_s << 255 << u"3"_s;
    // Keys without any section never match a named section.
    QTest::newRow("no sections at all") << QStringList { u"COMPORT=7"_s, u"TXCONTI=5"_s }
                                        << u"OPTION"_s << u"COMPORT"_s << 255 << u"default"_s;
    // A header without ']' still opens its section.
    QTest::newRow("unclosed section header") << QStringList { u"[OPTION"_s, u"COMPORT=6"_s }
                                             << u"OPTION"_s << u"COMPORT"_s << 255 << u"6"_s;
    // Size 5 keeps four bytes: 'abcd'.
    QTest::newRow("cut to size - 1 bytes")
        << QStringList { u"[OPTION]"_s, u"RESERVFILE=abcdefgh"_s } << u"OPTION"_s << u"RESERVFILE"_s
        << 5 << u"abcd"_s;
    // A UTF-8 file is cut as the Japanese code page counts: a double-byte character counts two.
    QTest::newRow("UTF-8 file, double-byte characters count two") << QStringList { u"[OPTION]"_s,
        u"NAME=予約リスト"_s } << u"OPTION"_s << u"NAME"_s << 9 << u"予約リス"_s;
    // Size 5 leaves 4 bytes: 'a' takes 1 and the first kanji 2; the second would need 2 more, so
    // it is left out whole.
    QTest::newRow("UTF-8 file, cut never splits a character") << QStringList { u"[OPTION]"_s,
        u"NAME=a予約"_s } << u"OPTION"_s << u"NAME"_s << 5 << u"a予"_s;
    // Size 4 leaves 3 bytes, three one-byte katakana.
    QTest::newRow("UTF-8 file, half-width katakana count one") << QStringList { u"[OPTION]"_s,
        u"NAME=ｱｲｳｴ"_s } << u"OPTION"_s << u"NAME"_s << 4 << u"ｱｲｳ"_s;
    // Size 255 leaves 254 bytes: 127 of the 130 kanji.
    QTest::newRow("UTF-8 file, 127 kanji fill the 254 bytes")
        << QStringList { u"[OPTION]"_s, u"NAME="_s + QString(130, u'録') } << u"OPTION"_s
        << u"NAME"_s << 255 << QString(127, u'録');
    // Size 3 leaves 2 bytes; 'a' fits and the emoji isn't taken even in part.
    QTest::newRow("cut keeps a character outside the code page whole")
        << QStringList { u"[OPTION]"_s, u"NAME=a😀b"_s } << u"OPTION"_s << u"NAME"_s << 3 << u"a"_s;
    // Size 1 leaves no bytes at all.
    QTest::newRow("size 1 gives an empty text")
        << plain << u"OPTION"_s << u"TXCONTI"_s << 1 << QString();
    // The default is cut the same way: 'default' at size 4 becomes 'def'.
    QTest::newRow("the default is cut too") << plain << u"OPTION"_s << u"NOKEY"_s << 4 << u"def"_s;
}

void TestSettings::readValue()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(int, size);
    QFETCH(QString, expected);
    // A TestApp whose context reads RAVIVAR.INI in the app's folder, where writeFile puts the
    // lines.
    TestApp app;
    app.writeFile(u"RAVIVAR.INI"_s, lines);
    QCOMPARE(ravivar::readIniString(*app.ctx, section, key, u"default"_s, size), expected);
}

void TestSettings::readMissingFileGivesDefault()
{
    TestApp app;
    QCOMPARE(ravivar::readIniString(*app.ctx, u"OPTION"_s, u"TXCONTI"_s, u"35"_s), u"35"_s);
    QVERIFY(!QFile::exists(app.ctx->iniPath())); // reading never creates the file
    app.ctx->settingsOwner().setPath(app.dir.path()); // a folder where the file should be
    // A path that names a folder reads as a file with no keys: the default again.
    QCOMPARE(ravivar::readIniString(*app.ctx, u"OPTION"_s, u"TXCONTI"_s, u"35"_s), u"35"_s);
}

void TestSettings::readCp932File_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("expected");

    // 予 is 0x97 0x5C in CP932: its second byte is a backslash.
    QTest::newRow("path with a trail byte 0x5C")
        << u"RESERVFILE"_s << 255 << u"C:\\予約\\RAVIVAR.LST"_s;
    // The key is asked in lower case; the quotes and the blanks around the value are removed.
    QTest::newRow("quoted, blanks around") << u"macrofile"_s << 255 << u"マクロ.MAC"_s;
    // Size 6 leaves 5 bytes: two two-byte characters; a third would overrun.
    QTest::newRow("double-byte characters count two") << u"NAME"_s << 6 << u"あい"_s;
    // MIXED begins with 'a' and a double-byte character: size 3 leaves 2 bytes, one short of both.
    QTest::newRow("cut never splits a double-byte character") << u"MIXED"_s << 3 << u"a"_s;
    // Size 4 leaves 3 bytes, exactly 'a' and one double-byte character.
    QTest::newRow("cut just after a double-byte character") << u"MIXED"_s << 4 << u"aあ"_s;
    // Size 4 leaves 3 bytes, three one-byte katakana.
    QTest::newRow("half-width katakana count one") << u"KANA"_s << 4 << u"ｱｲｳ"_s;
}

void TestSettings::readCp932File()
{
    QFETCH(QString, key);
    QFETCH(int, size);
    QFETCH(QString, expected);
    TestApp app;
    // The fixture is copied to where the context looks for its settings file.
    QVERIFY(QFile::copy(fixturePath(u"settings_cp932.ini"_s), app.ctx->iniPath()));
    QCOMPARE(ravivar::readIniString(*app.ctx, u"OPTION"_s, key, u"default"_s, size), expected);
}

void TestSettings::readBomFile()
{
    TestApp app;
    QVERIFY(QFile::copy(fixturePath(u"settings_bom.ini"_s), app.ctx->iniPath()));
    // The BOM must not become part of the first section's name.
    QCOMPARE(ravivar::readIniString(*app.ctx, u"OPTION"_s, u"TXCONTI"_s, u"35"_s), u"50"_s);
    // NAME decodes from the UTF-8 after the BOM.
    QCOMPARE(ravivar::readIniString(*app.ctx, u"OPTION"_s, u"NAME"_s, QString()), u"予約"_s);
}

void TestSettings::readLongFile()
{
    TestApp app;
    QStringList lines { u"[OPTION]"_s };
    // 100,000 keys ahead of OPTION1, so a slow or partial read would show in the later lookups.
    for (int i = 0; i < 100000; ++i)
        lines.append(u"KEY%1=%1"_s.arg(i));
    lines.append(u"[OPTION1]"_s);
    lines.append(u"WAKEUP=12"_s);
    app.writeFile(u"RAVIVAR.INI"_s, lines);
    QCOMPARE(ravivar::readIniString(*app.ctx, u"OPTION"_s, u"KEY99999"_s, QString()), u"99999"_s);
    QCOMPARE(ravivar::readIniString(*app.ctx, u"OPTION1"_s, u"WAKEUP"_s, QString()), u"12"_s);
    // A rewrite of an early key keeps every later line: KEY99999 still reads back afterwards.
    QVERIFY(ravivar::writeIniString(*app.ctx, u"OPTION"_s, u"KEY5"_s, u"five"_s));
    QCOMPARE(ravivar::readIniString(*app.ctx, u"OPTION"_s, u"KEY5"_s, QString()), u"five"_s);
    QCOMPARE(ravivar::readIniString(*app.ctx, u"OPTION"_s, u"KEY99999"_s, QString()), u"99999"_s);
}

void TestSettings::readMegabyteLine()
{
    TestApp app;
    // A value of 1 MiB, far past any buffer size used here.
    const QString huge = QString(1 << 20, u'x');
    app.writeFile(u"RAVIVAR.INI"_s, { u"[OPTION]"_s, u"RESERVFILE="_s + huge, u"TXCONTI=40"_s });
    // The value comes back cut to 254 bytes, and the next line is still found, so the long line is
    // passed over whole.
    QCOMPARE(ravivar::readIniString(*app.ctx, u"OPTION"_s, u"RESERVFILE"_s, QString()),
        QString(254, u'x'));
    QCOMPARE(ravivar::readIniString(*app.ctx, u"OPTION"_s, u"TXCONTI"_s, QString()), u"40"_s);
}

void TestSettings::writeIntoFile_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("after");

    // A note before any section, blank lines between sections and a line that isn't a key.
    const QStringList file { u"; hand-written note"_s, u"[POSITION]"_s, u"TOP= 100"_s, u""_s,
        u"[OPTION]"_s, u"COMPORT= 1"_s, u"garbage line"_s, u""_s, u"[OPTION1]"_s, u"PXCHECK=5"_s };
    // Only the value of the one line changes; the caller passes ' 3' with its blank, and it is
    // written as given.
    QTest::newRow("value replaced in place")
        << file << u"OPTION"_s << u"COMPORT"_s << u" 3"_s
        << QStringList { u"; hand-written note"_s, u"[POSITION]"_s, u"TOP= 100"_s, u""_s,
               u"[OPTION]"_s, u"COMPORT= 3"_s, u"garbage line"_s, u""_s, u"[OPTION1]"_s,
               u"PXCHECK=5"_s };
    // The found line takes the key as the caller spells it.
    QTest::newRow("key found in any case")
        << file << u"option"_s << u"ComPort"_s << u" 4"_s
        << QStringList { u"; hand-written note"_s, u"[POSITION]"_s, u"TOP= 100"_s, u""_s,
               u"[OPTION]"_s, u"ComPort= 4"_s, u"garbage line"_s, u""_s, u"[OPTION1]"_s,
               u"PXCHECK=5"_s };
    // A new key goes after the section's last non-blank line, here 'garbage line', and before the
    // blank that ends the section.
    QTest::newRow("new key after the section's last line")
        << file << u"OPTION"_s << u"TXCONTI"_s << u" 35"_s
        << QStringList { u"; hand-written note"_s, u"[POSITION]"_s, u"TOP= 100"_s, u""_s,
               u"[OPTION]"_s, u"COMPORT= 1"_s, u"garbage line"_s, u"TXCONTI= 35"_s, u""_s,
               u"[OPTION1]"_s, u"PXCHECK=5"_s };
    // In the last section the new key goes at the file's end.
    QTest::newRow("new key in the last section")
        << file << u"OPTION1"_s << u"WAKEUP"_s << u" 7"_s
        << QStringList { u"; hand-written note"_s, u"[POSITION]"_s, u"TOP= 100"_s, u""_s,
               u"[OPTION]"_s, u"COMPORT= 1"_s, u"garbage line"_s, u""_s, u"[OPTION1]"_s,
               u"PXCHECK=5"_s, u"WAKEUP= 7"_s };
    // A missing section is added at the end with its key; the value has no blank because the
    // caller gave none.
    QTest::newRow("new section at the end")
        << file << u"PORTS"_s << u"COM1"_s << u"/dev/ttyUSB0"_s
        << QStringList { u"; hand-written note"_s, u"[POSITION]"_s, u"TOP= 100"_s, u""_s,
               u"[OPTION]"_s, u"COMPORT= 1"_s, u"garbage line"_s, u""_s, u"[OPTION1]"_s,
               u"PXCHECK=5"_s, u"[PORTS]"_s, u"COM1=/dev/ttyUSB0"_s };
    // CR and LF in the value each become a blank, so the key stays on one line.
    QTest::newRow("a line break in the value stays on one line")
        << QStringList { u"[OPTION]"_s } << u"OPTION"_s << u"RESERVFILE"_s << u"a\r\nb"_s
        << QStringList { u"[OPTION]"_s, u"RESERVFILE=a  b"_s };
    // Lines before any section stay, and their KEY isn't the section's key, so OPTION is added
    // with KEY=2.
    QTest::newRow("file without sections keeps its lines")
        << QStringList { u"just text"_s, u"KEY=1"_s } << u"OPTION"_s << u"KEY"_s << u"2"_s
        << QStringList { u"just text"_s, u"KEY=1"_s, u"[OPTION]"_s, u"KEY=2"_s };
}

void TestSettings::writeIntoFile()
{
    QFETCH(QStringList, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QStringList, after);
    TestApp app;
    // Written with LF line ends: the rewritten file has CRLF.
    QByteArray lf;
    for (const QString &line : before)
        lf += line.toUtf8() + '\n';
    // Written as raw bytes, so the LF line ends reach the writer unchanged.
    QVERIFY(writeBytes(app.ctx->iniPath(), lf));
    QVERIFY(ravivar::writeIniString(*app.ctx, section, key, value));
    // crlfBytes joins the expected lines with CRLF.
    QCOMPARE(readBytes(app.ctx->iniPath()), crlfBytes(after));
}

void TestSettings::writeCreatesFile()
{
    TestApp app;
    // No file yet: the first write creates it with its section.
    QVERIFY(ravivar::writeIniString(*app.ctx, u"OPTION"_s, u"RESERVFILE"_s, u"/home/予約.LST"_s));
    QVERIFY(ravivar::writeIniString(*app.ctx, u"OPTION"_s, u"TXCONTI"_s, u" 35"_s));
    // The second key goes after the first in the same section.
    QCOMPARE(readBytes(app.ctx->iniPath()),
        crlfBytes({ u"[OPTION]"_s, u"RESERVFILE=/home/予約.LST"_s, u"TXCONTI= 35"_s }));
    QCOMPARE(ravivar::readIniString(*app.ctx, u"OPTION"_s, u"RESERVFILE"_s, QString()),
        u"/home/予約.LST"_s);
}

void TestSettings::writeKeepsCp932()
{
    TestApp app;
    QVERIFY(QFile::copy(fixturePath(u"settings_cp932.ini"_s), app.ctx->iniPath()));
    // The copy is made writable whatever permissions the fixture has.
    QFile::setPermissions(app.ctx->iniPath(), QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray before = readBytes(app.ctx->iniPath());
    QVERIFY(ravivar::writeIniString(*app.ctx, u"OPTION"_s, u"NAME"_s, u"録画"_s));
    QByteArray expected = before;
    // あいうえお (10 bytes) becomes 録画 (0x98 0x5E 0x89 0xE6) and nothing else changes.
    expected.replace("NAME=\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8", "NAME=\x98\x5e\x89\xe6");
    // Only the NAME line differs from the original bytes.
    QCOMPARE(readBytes(app.ctx->iniPath()), expected);
    QCOMPARE(ravivar::readIniString(*app.ctx, u"OPTION"_s, u"NAME"_s, QString()), u"録画"_s);
    // RESERVFILE, with its 0x5C trail bytes, reads back unchanged after the rewrite.
    QCOMPARE(ravivar::readIniString(*app.ctx, u"OPTION"_s, u"RESERVFILE"_s, QString()),
        u"C:\\予約\\RAVIVAR.LST"_s);
}

void TestSettings::writeKeepsBom()
{
    TestApp app;
    QVERIFY(QFile::copy(fixturePath(u"settings_bom.ini"_s), app.ctx->iniPath()));
    // The copy is made writable whatever permissions the fixture has.
    QFile::setPermissions(app.ctx->iniPath(), QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(ravivar::writeIniString(*app.ctx, u"OPTION"_s, u"TXCONTI"_s, u" 60"_s));
    // The BOM stays at the front and only the TXCONTI line changes.
    QCOMPARE(readBytes(app.ctx->iniPath()),
        "\xEF\xBB\xBF" + crlfBytes({ u"[OPTION]"_s, u"TXCONTI= 60"_s, u"NAME=予約"_s }));
}

void TestSettings::writeFailureKeepsOldFile()
{
    TestApp app;
    const QStringList lines { u"[OPTION]"_s, u"TXCONTI= 35"_s };
    app.writeFile(u"RAVIVAR.INI"_s, lines);
    bool written = true;
    {
        // The new file would be far larger than the limit: writing it fails half-way.
        const FileSizeLimit limit(64);
        written
            = ravivar::writeIniString(*app.ctx, u"OPTION"_s, u"RESERVFILE"_s, QString(4096, u'x'));
    }
    // The failed write is reported as false.
    QVERIFY(!written);
    // The old file keeps its bytes.
    QCOMPARE(readBytes(app.ctx->iniPath()), crlfBytes(lines));
    // No partly written or temporary file stays in the folder.
    QCOMPARE(QDir(app.dir.path()).entryList(QDir::Files), QStringList { u"RAVIVAR.INI"_s });
}

void TestSettings::writeIntoMissingFolderFails()
{
    TestApp app;
    // The folder of this path doesn't exist.
    app.ctx->settingsOwner().setPath(app.path(u"gone/RAVIVAR.INI"_s));
    QVERIFY(!ravivar::writeIniString(*app.ctx, u"OPTION"_s, u"TXCONTI"_s, u" 35"_s));
    // The file isn't created, and a read then gives the default.
    QVERIFY(!QFile::exists(app.ctx->iniPath()));
    QCOMPARE(ravivar::readIniString(*app.ctx, u"OPTION"_s, u"TXCONTI"_s, u"35"_s), u"35"_s);
}

void TestSettings::writeIntoReadOnlyFolderFails()
{
    TestApp app;
    const QStringList lines { u"[OPTION]"_s, u"TXCONTI= 35"_s };
    app.writeFile(u"RAVIVAR.INI"_s, lines);
    // Read and enter for everyone, write for no one.
    const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
        | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    QFile::setPermissions(app.dir.path(), readOnly);
    QFile::setPermissions(
        app.ctx->iniPath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    // Root writes into any folder: the write is made as an ordinary user then.
    const bool asRoot = geteuid() == 0;
    // If the effective user can't be changed, the test is skipped rather than failed.
    if (asRoot && seteuid(65534) != 0)
        QSKIP("cannot take the identity of an ordinary user");
    // The write and the read are both made as the ordinary user.
    const bool written = ravivar::writeIniString(*app.ctx, u"OPTION"_s, u"TXCONTI"_s, u" 50"_s);
    const QString read = ravivar::readIniString(*app.ctx, u"OPTION"_s, u"TXCONTI"_s, QString());
    // Back to root before any check, since a failing QVERIFY returns at once.
    if (asRoot)
        QVERIFY(seteuid(0) == 0);
    // Write permission comes back before the checks, so QTemporaryDir can remove the folder even
    // when a check fails.
    QFile::setPermissions(app.dir.path(), readOnly | QFile::WriteOwner);
    QVERIFY(!written);
    // The read still sees the old value, and the bytes are the old ones.
    QCOMPARE(read, u"35"_s);
    QCOMPARE(readBytes(app.ctx->iniPath()), crlfBytes(lines));
}

void TestSettings::resolveIniPath()
{
    TestApp app;
    // A writable application folder holds the file, whether it exists yet or not.
    QCOMPARE(ravivar::resolveIniPath(app.dir.path()), app.path(u"RAVIVAR.INI"_s));
    // A folder the program cannot write to (here: one that is not there) gives way to the
    // per-user configuration folder, which is made as needed.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    // An empty location would make every comparison below meaningless.
    QVERIFY(!config.isEmpty());
    const QString resolved = ravivar::resolveIniPath(app.path(u"missing"_s));
    QCOMPARE(resolved, config + u"/RAVIVAR.INI"_s);
    QVERIFY(QFileInfo(config).isDir());
    // An installed program keeps one user's settings out of the system's folders, even when that
    // user is root and could write there.
    QVERIFY(!QFileInfo::exists(u"/usr/bin/RAVIVAR.INI"_s));
    QCOMPARE(ravivar::resolveIniPath(u"/usr/bin"_s), config + u"/RAVIVAR.INI"_s);
    // A trailing slash makes no difference.
    QCOMPARE(ravivar::resolveIniPath(u"/opt/ravivar/bin/"_s), config + u"/RAVIVAR.INI"_s);
    // A folder the permission check calls writable (/proc, for root) that takes no file all the
    // same: the try tells.
    if (QFileInfo(u"/proc/self"_s).isDir())
        QCOMPARE(ravivar::resolveIniPath(u"/proc"_s), config + u"/RAVIVAR.INI"_s);
}

void TestSettings::folderTakesFiles()
{
    TestApp app;
    // The app's own folder takes files.
    QVERIFY(ravivar::folderTakesFiles(app.dir.path()));
    QCOMPARE(QDir(app.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList()); // the try leaves nothing behind
    QVERIFY(!ravivar::folderTakesFiles(app.path(u"missing"_s)));
    // writeFile returns the path of the file it wrote, and a file isn't a folder.
    QVERIFY(!ravivar::folderTakesFiles(app.writeFile(u"a-file"_s, {})));
    if (QFileInfo(u"/proc/self"_s).isDir())
        QVERIFY(!ravivar::folderTakesFiles(u"/proc"_s));
}

void TestSettings::storedFilePaths_data()
{
    QTest::addColumn<QString>("path"); // as the box holds it
    QTest::addColumn<QString>("stored"); // in the settings file, beside /data/timer/RAVIVAR.INI
    QTest::addColumn<QString>("used"); // read back

    QTest::newRow("beside the settings")
        << u"/data/timer/RAVIVAR.LST"_s << u"RAVIVAR.LST"_s << u"/data/timer/RAVIVAR.LST"_s;
    QTest::newRow("below the settings") << u"/data/timer/lists/week.lst"_s << u"lists/week.lst"_s
                                        << u"/data/timer/lists/week.lst"_s;
    // '/data/timer2' starts with the text '/data/timer' but isn't inside it, so it stays absolute.
    QTest::newRow("a folder that only starts with the same name")
        << u"/data/timer2/RAVIVAR.LST"_s << u"/data/timer2/RAVIVAR.LST"_s
        << u"/data/timer2/RAVIVAR.LST"_s;
    QTest::newRow("elsewhere stays absolute")
        << u"/home/me/RAVIVAR.LST"_s << u"/home/me/RAVIVAR.LST"_s << u"/home/me/RAVIVAR.LST"_s;
    // The path is cleaned first, so '../timer' collapses and the result is relative.
    QTest::newRow("a way out and back in, cleaned")
        << u"/data/timer/../timer/RAVIVAR.MAC"_s << u"RAVIVAR.MAC"_s
        << u"/data/timer/RAVIVAR.MAC"_s;
    // A relative path as typed is stored as is and read from the settings' folder, not the working
    // folder.
    QTest::newRow("typed relative: from the settings' folder")
        << u"sub/RAVIVAR.LST"_s << u"sub/RAVIVAR.LST"_s << u"/data/timer/sub/RAVIVAR.LST"_s;
    QTest::newRow("empty stays empty") << QString() << QString() << QString();
}

void TestSettings::storedFilePaths()
{
    QFETCH(QString, path);
    QFETCH(QString, stored);
    QFETCH(QString, used);
    // The folder needn't exist for these rows.
    const QString folder = u"/data/timer"_s;
    QCOMPARE(ravivar::storedFilePath(folder, path), stored);
    QCOMPARE(ravivar::filePathFromSettings(folder, stored), used);
}

// The settings file names its files relative to its own folder, whatever the working folder.
void TestSettings::relativePathsRoundTrip()
{
    TestApp app;
    QVERIFY(QDir().mkpath(app.path(u"lists"_s)));
    app.writeFile(u"RAVIVAR.INI"_s,
        { u"[OPTION]"_s, u"RESERVFILE=lists/week.lst"_s, u"MACROFILE=RAVIVAR.MAC"_s });
    // The working folder moves to the root for the load and comes back right after, before any
    // check can return early.
    const QString cwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(QDir::rootPath()));
    ravivar::loadSettings(*app.ctx);
    QVERIFY(QDir::setCurrent(cwd));
    // Relative names are taken from the settings file's folder.
    QCOMPARE(app.ctx->settings().reservFile, app.path(u"lists/week.lst"_s));
    QCOMPARE(app.ctx->settings().macroFile, app.path(u"RAVIVAR.MAC"_s));
    // Nothing was replaced by a file beside the settings.
    QVERIFY(ravivar::filesFoundBeside(*app.ctx).isEmpty());
    // Chosen in the boxes: a file beside the settings is written relative, one elsewhere whole.
    setReservFile(*app.ctx, app.path(u"lists/other.lst"_s));
    setMacroFile(*app.ctx, u"/elsewhere/RAVIVAR.MAC"_s);
    // The draft made from the current settings carries the paths just set, so those are what
    // saveSettings writes.
    ravivar::saveSettings(*app.ctx, ravivar::settingsDraft(*app.ctx));
    const QString text = QString::fromUtf8(readBytes(app.ctx->iniPath()));
    QVERIFY2(text.contains(u"RESERVFILE=lists/other.lst\r\n"_s), qPrintable(text));
    QVERIFY2(text.contains(u"MACROFILE=/elsewhere/RAVIVAR.MAC\r\n"_s), qPrintable(text));
    QCOMPARE(app.ctx->settings().reservFile, app.path(u"lists/other.lst"_s));
}

// An old settings file names absolute paths from before its folder moved (on this system or on
// Windows): a file of that name beside the settings is used instead, and listed for the start to
// tell; a path that still exists, or whose name is not beside the settings, is kept.
void TestSettings::absolutePathsAfterAMove_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("besideExists");
    QTest::addColumn<bool>("found");

    // The stored folder is gone, and a RAVIVAR.LST stands beside the settings.
    QTest::newRow("gone, name beside") << u"/media/old/RAVIVAR.LST"_s << true << true;
    // A Windows drive path, with backslashes or with slashes, is matched by its last name too.
    QTest::newRow("a Windows path, name beside") << u"D:\\ravivar\\RAVIVAR.LST"_s << true << true;
    QTest::newRow("a Windows path with slashes") << u"D:/ravivar/RAVIVAR.LST"_s << true << true;
    // Nothing beside: the stored path stays and nothing is listed.
    QTest::newRow("gone, nothing beside") << u"/media/old/RAVIVAR.LST"_s << false << false;
}

void TestSettings::absolutePathsAfterAMove()
{
    QFETCH(QString, stored);
    QFETCH(bool, besideExists);
    QFETCH(bool, found);
    TestApp app;
    app.writeFile(u"RAVIVAR.INI"_s, { u"[OPTION]"_s, u"RESERVFILE="_s + stored });
    // The file beside the settings is written only for rows that expect it.
    if (besideExists)
        app.writeFile(u"RAVIVAR.LST"_s, { u";mine"_s });
    ravivar::loadSettings(*app.ctx);
    // Each replacement is listed with its key, the stored text and the path used.
    const QList<FoundBeside> moved = ravivar::filesFoundBeside(*app.ctx);
    if (found) {
        QCOMPARE(app.ctx->settings().reservFile, app.path(u"RAVIVAR.LST"_s));
        QCOMPARE(moved.size(), 1);
        QCOMPARE(moved.at(0).key, u"RESERVFILE"_s);
        QCOMPARE(moved.at(0).stored, stored);
        QCOMPARE(moved.at(0).found, app.path(u"RAVIVAR.LST"_s));
    } else {
        QVERIFY(moved.isEmpty());
        QCOMPARE(app.ctx->settings().reservFile, stored);
    }
}

void TestSettings::existingAbsolutePathKept()
{
    TestApp app;
    // A second temporary folder, outside the app's, that holds a real file.
    QTemporaryDir other;
    const QString elsewhere = other.filePath(u"RAVIVAR.LST"_s);
    QVERIFY(writeTextFile(elsewhere, { u";theirs"_s }, TextEncoding::Utf8));
    app.writeFile(u"RAVIVAR.INI"_s, { u"[OPTION]"_s, u"RESERVFILE="_s + elsewhere });
    app.writeFile(u"RAVIVAR.LST"_s, { u";mine"_s });
    ravivar::loadSettings(*app.ctx);
    // The existing path wins over the file of the same name beside the settings.
    QCOMPARE(app.ctx->settings().reservFile, elsewhere);
    QVERIFY(ravivar::filesFoundBeside(*app.ctx).isEmpty());
}

// The value of a named numeric option or box after loadSettings or saveSettings.
static QString optionValue(const Context &ctx, const QString &name)
{
    // Numbers come from the settings, box texts from a draft made of them.
    const Settings &st = ctx.settings();
    const SettingsDraft f = ravivar::settingsDraft(ctx);
    const QHash<QString, QString> values {
        { u"vscComPort"_s, QString::number(st.comPort) },
        { u"txtComPort"_s, QString::number(f.comPort) },
        { u"TxConti"_s, QString::number(st.txConti) },
        { u"txtTXConti"_s, f.txConti },
        { u"TxWait"_s, QString::number(st.txWait) },
        { u"txtTXWait"_s, f.txWait },
        { u"DispDays"_s, QString::number(st.dispDays) },
        { u"txtDispDays"_s, f.dispDays },
        { u"WakeupTicks"_s, QString::number(st.wakeupTicks) },
        { u"CheckEvery"_s, QString::number(st.checkEvery) },
        { u"CommandLen"_s, QString::number(st.commandLen) },
        { u"txtReserv"_s, f.reservFile },
        { u"txtMacro"_s, f.macroFile },
    };
    // An unknown name gives a text no row expects, so a mistyped name fails the compare.
    return values.value(name, u"(no such option)"_s);
}

void TestSettings::loadDefaults()
{
    TestApp app;
    // The spy is made before the load, so the formChanged it sends is caught.
    QSignalSpy spy(app.ctx.get(), &Context::formChanged);
    ravivar::loadSettings(*app.ctx);
    const Context &ctx = *app.ctx;
    QCOMPARE(ctx.settings().comPort, 1);
    // Default file names resolve beside the settings file.
    QCOMPARE(ctx.settings().reservFile, app.path(u"RAVIVAR.LST"_s));
    QCOMPARE(ctx.settings().macroFile, app.path(u"RAVIVAR.MAC"_s));
    QCOMPARE(ctx.settings().txConti, 35);
    // The boxes show them as the program took them.
    const SettingsDraft boxes = ravivar::settingsDraft(ctx);
    // Number boxes carry a leading blank where a sign would go.
    QCOMPARE(boxes.txConti, u" 35"_s);
    QCOMPARE(ctx.settings().txWait, 20);
    QCOMPARE(boxes.txWait, u" 20"_s);
    QCOMPARE(ctx.settings().dispDays, 3);
    QCOMPARE(ravivar::settingsDraft(ctx).dispDays, u" 3"_s);
    QCOMPARE(ctx.settings().wakeupTicks, 7);
    QCOMPARE(ctx.settings().checkEvery, 0);
    QCOMPARE(ctx.settings().commandLen, 26);
    // Loading reports a change of the form's settings part.
    QVERIFY(spy.contains(QVariantList { QVariant::fromValue(FormPart::Settings) }));
}

void TestSettings::loadValue_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("expected");

    const QString o = u"OPTION"_s;
    const QString o1 = u"OPTION1"_s;
    // TXCONTI's limit is 6500; the box shows the clamped value, not the file's.
    QTest::newRow("TXCONTI above the limit")
        << o << u"TXCONTI"_s << u"7000"_s << u"TxConti"_s << u"6500"_s;
    QTest::newRow("TXCONTI box shows the clamped value")
        << o << u"TXCONTI"_s << u"7000"_s << u"txtTXConti"_s << u" 6500"_s;
    // Halves round to even: 12.5 to 12, 13.5 to 14, and COMPORT 2.5 to 2 below.
    QTest::newRow("TXCONTI 12.5 rounds to even")
        << o << u"TXCONTI"_s << u"12.5"_s << u"TxConti"_s << u"12"_s;
    QTest::newRow("TXCONTI 13.5 rounds to even")
        << o << u"TXCONTI"_s << u"13.5"_s << u"txtTXConti"_s << u" 14"_s;
    // Text that isn't a number gives 0, while a leading number before text, '40ms', gives 40.
    QTest::newRow("TXCONTI not a number")
        << o << u"TXCONTI"_s << u"abc"_s << u"txtTXConti"_s << u" 0"_s;
    QTest::newRow("TXCONTI number then text")
        << o << u"TXCONTI"_s << u"40ms"_s << u"TxConti"_s << u"40"_s;
    // 1E300 reads as a number far out of range and clamps to 6500.
    QTest::newRow("TXCONTI far beyond 16 bits")
        << o << u"TXCONTI"_s << u"1E300"_s << u"TxConti"_s << u"6500"_s;
    // TXWAIT never goes below 0, even for values below 16 bits.
    QTest::newRow("negative TXWAIT clamped to 0")
        << o << u"TXWAIT"_s << u"-5"_s << u"TxWait"_s << u"0"_s;
    QTest::newRow("TXWAIT below 16 bits")
        << o << u"TXWAIT"_s << u"-99999"_s << u"txtTXWait"_s << u" 0"_s;
    // The quotes are removed before the number is read.
    QTest::newRow("TXWAIT in quotes")
        << o << u"TXWAIT"_s << u"\" 45 \""_s << u"TxWait"_s << u"45"_s;
    // DISPDAYS caps at 32000.
    QTest::newRow("DISPDAYS above 32000")
        << o << u"DISPDAYS"_s << u"40000"_s << u"DispDays"_s << u"32000"_s;
    QTest::newRow("DISPDAYS 7") << o << u"DISPDAYS"_s << u"7"_s << u"txtDispDays"_s << u" 7"_s;
    // WAKEUP is held between 0 and 6500.
    QTest::newRow("WAKEUP above 6500")
        << o1 << u"WAKEUP"_s << u"9000"_s << u"WakeupTicks"_s << u"6500"_s;
    QTest::newRow("negative WAKEUP") << o1 << u"WAKEUP"_s << u"-1"_s << u"WakeupTicks"_s << u"0"_s;
    // PXCHECK is read as it stands in OPTION1.
    QTest::newRow("PXCHECK edited by hand")
        << o1 << u"PXCHECK"_s << u"5"_s << u"CheckEvery"_s << u"5"_s;
    // COMMANDLEN caps at 255.
    QTest::newRow("COMMANDLEN above 255")
        << o1 << u"COMMANDLEN"_s << u"300"_s << u"CommandLen"_s << u"255"_s;
    // COMPORT's text has no leading blank, unlike the other number boxes; its range is 1 to 8.
    QTest::newRow("COMPORT 3") << o << u"COMPORT"_s << u" 3"_s << u"vscComPort"_s << u"3"_s;
    QTest::newRow("COMPORT text has no blank")
        << o << u"COMPORT"_s << u" 3"_s << u"txtComPort"_s << u"3"_s;
    QTest::newRow("COMPORT above 8") << o << u"COMPORT"_s << u"9"_s << u"vscComPort"_s << u"8"_s;
    QTest::newRow("COMPORT far above 8")
        << o << u"COMPORT"_s << u"70000"_s << u"txtComPort"_s << u"8"_s;
    // 0, negatives and text that isn't a number all give the lowest port, 1.
    QTest::newRow("COMPORT 0") << o << u"COMPORT"_s << u"0"_s << u"vscComPort"_s << u"1"_s;
    QTest::newRow("COMPORT negative")
        << o << u"COMPORT"_s << u"-40000"_s << u"vscComPort"_s << u"1"_s;
    QTest::newRow("COMPORT 2.5 rounds to even")
        << o << u"COMPORT"_s << u"2.5"_s << u"vscComPort"_s << u"2"_s;
    QTest::newRow("COMPORT not a number")
        << o << u"COMPORT"_s << u"COM2"_s << u"vscComPort"_s << u"1"_s;
    QTest::newRow("RESERVFILE as written") << o << u"RESERVFILE"_s << u"/home/u/予約 1.LST"_s
                                           << u"txtReserv"_s << u"/home/u/予約 1.LST"_s;
    QTest::newRow("MACROFILE quoted")
        << o << u"MACROFILE"_s << u"\"/home/u/R.MAC\""_s << u"txtMacro"_s << u"/home/u/R.MAC"_s;
    // The key matches in lower case too.
    QTest::newRow("lower-case key") << o << u"txconti"_s << u"50"_s << u"TxConti"_s << u"50"_s;
}

void TestSettings::loadValue()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, option);
    QFETCH(QString, expected);
    TestApp app;
    // A file with one section and the row's single key.
    app.writeFile(u"RAVIVAR.INI"_s, { u"["_s + section + u"]"_s, key + u"="_s + value });
    ravivar::loadSettings(*app.ctx);
    QCOMPARE(optionValue(*app.ctx, option), expected);
}

// Every number the settings value holds is read from its key in its own section: the same key
// in another section leaves the default; in its section, a value beyond its range is the most it
// takes, and an empty file gives the default.
void TestSettings::everyNumberKeyFromItsSection_data()
{
    QTest::addColumn<int>("index");
    // Rows only for the table entries whose number member pointer is set.
    const std::span<const SettingKey> keys = ravivar::settingKeys();
    for (int i = 0; i < int(keys.size()); ++i) {
        // Each row is named after its key.
        if (keys[i].number)
            QTest::newRow(keys[i].key.toUtf8().constData()) << i;
    }
}

void TestSettings::everyNumberKeyFromItsSection()
{
    QFETCH(int, index);
    // index picks the entry; number points to the Settings member it fills.
    const SettingKey &key = ravivar::settingKeys()[index];
    // defaultText read as an integer is the expected default.
    const int defaultValue = key.defaultText.toInt();
    const QString section = u'[' + key.section.toString() + u']';
    // The decoy section is OPTION2 for OPTION1 keys and OPTION1 otherwise, never the key's own.
    const QString other = key.section == u"OPTION1" ? u"[OPTION2]"_s : u"[OPTION1]"_s;
    // max + 100, so any value read clamps to max and shows against the default.
    const QString far = key.key.toString() + u'=' + QString::number(key.max + 100);

    TestApp app;
    // An empty file, not a missing one, gives every default.
    app.writeFile(u"RAVIVAR.INI"_s, {});
    ravivar::loadSettings(*app.ctx);
    QCOMPARE(app.ctx->settings().*key.number, defaultValue);

    // The key only in the decoy section: still the default.
    app.writeFile(u"RAVIVAR.INI"_s, { other, far });
    ravivar::loadSettings(*app.ctx);
    QCOMPARE(app.ctx->settings().*key.number, defaultValue);

    // Decoy first, then the key's own section: the value there is read and clamped to max.
    app.writeFile(u"RAVIVAR.INI"_s, { other, far, section, far });
    ravivar::loadSettings(*app.ctx);
    QCOMPARE(app.ctx->settings().*key.number, key.max);
    // Each default lies in 0 to max.
    QVERIFY(defaultValue >= 0 && defaultValue <= key.max);
}

void TestSettings::loadNeverWrites()
{
    TestApp app;
    // OPTION1 keys missing from an existing file are not added: their defaults apply.
    const QStringList lines { u"[OPTION]"_s, u"TXCONTI=7000"_s, u"garbage"_s };
    app.writeFile(u"RAVIVAR.INI"_s, lines);
    ravivar::loadSettings(*app.ctx);
    // 7000 is clamped in memory only.
    QCOMPARE(app.ctx->settings().txConti, 6500);
    // COMMANDLEN, absent, takes its default of 26.
    QCOMPARE(app.ctx->settings().commandLen, 26);
    // The file's bytes are unchanged after a load, and after a second one.
    QCOMPARE(readBytes(app.ctx->iniPath()), crlfBytes(lines));
    ravivar::loadSettings(*app.ctx);
    QCOMPARE(readBytes(app.ctx->iniPath()), crlfBytes(lines));
}

void TestSettings::saveClampsBoxes_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("key");

    // Each row types into one box, saves, and checks the number, the box text and the file.
    QTest::newRow("TXCONTI above 6500")
        << u"txtTXConti"_s << u"99999"_s << u"TxConti"_s << u"6500"_s << u"TXCONTI"_s;
    QTest::newRow("TXCONTI 12.5") << u"txtTXConti"_s << u"12.5"_s << u"TxConti"_s << u"12"_s
                                  << u"TXCONTI"_s;
    QTest::newRow("TXWAIT not a number")
        << u"txtTXWait"_s << u"x"_s << u"TxWait"_s << u"0"_s << u"TXWAIT"_s;
    QTest::newRow("TXWAIT negative")
        << u"txtTXWait"_s << u"-20"_s << u"TxWait"_s << u"0"_s << u"TXWAIT"_s;
    QTest::newRow("DISPDAYS above 32000")
        << u"txtDispDays"_s << u"32001"_s << u"DispDays"_s << u"32000"_s << u"DISPDAYS"_s;
    // Blanks inside the typed number are dropped: ' 1 4 ' is 14.
    QTest::newRow("DISPDAYS blanks inside")
        << u"txtDispDays"_s << u" 1 4 "_s << u"DispDays"_s << u"14"_s << u"DISPDAYS"_s;
}

void TestSettings::saveClampsBoxes()
{
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, option);
    QFETCH(QString, expected);
    QFETCH(QString, key);
    TestApp app;
    ravivar::loadSettings(*app.ctx);
    SettingsDraft f = ravivar::settingsDraft(*app.ctx);
    // Pointers to the draft's three number boxes, in the order of names.
    QString *boxes[] = { &f.txConti, &f.txWait, &f.dispDays };
    // indexOf gives the box's place in this list.
    const QStringList names { u"txtTXConti"_s, u"txtTXWait"_s, u"txtDispDays"_s };
    *boxes[names.indexOf(box)] = typed;
    ravivar::saveSettings(*app.ctx, f);
    QCOMPARE(optionValue(*app.ctx, option), expected);
    // After saving, the box shows the saved number with its leading blank.
    QCOMPARE(optionValue(*app.ctx, box), u" "_s + expected);
    QCOMPARE(ravivar::readIniString(*app.ctx, u"OPTION"_s, key, QString()), expected);
    // The key is written with '= ' and the value, on its own CRLF-ended line.
    QVERIFY(readBytes(app.ctx->iniPath())
                .contains("\r\n" + key.toUtf8() + "= " + expected.toUtf8() + "\r\n"));
}

void TestSettings::clampedValueRoundTrip()
{
    TestApp app;
    app.writeFile(u"RAVIVAR.INI"_s, { u"[OPTION]"_s, u"TXCONTI=7000"_s, u"TXWAIT=12.5"_s });
    ravivar::loadSettings(*app.ctx);
    // TXCONTI clamps to 6500 and TXWAIT's 12.5 halves to even, 12.
    QCOMPARE(ravivar::settingsDraft(*app.ctx).txConti, u" 6500"_s);
    QCOMPARE(app.ctx->settings().txWait, 12);
    // The file keeps its value until the settings are saved.
    QCOMPARE(ravivar::readIniString(*app.ctx, u"OPTION"_s, u"TXCONTI"_s, QString()), u"7000"_s);
    // Saving writes the clamped values in place, then appends the missing OPTION keys as COMPORT,
    // RESERVFILE, MACROFILE, DISPDAYS; both file names are relative because they sit beside the
    // settings.
    ravivar::saveSettings(*app.ctx, ravivar::settingsDraft(*app.ctx));
    QCOMPARE(readBytes(app.ctx->iniPath()),
        crlfBytes({ u"[OPTION]"_s, u"TXCONTI= 6500"_s, u"TXWAIT= 12"_s, u"COMPORT= 1"_s,
            u"RESERVFILE=RAVIVAR.LST"_s, u"MACROFILE=RAVIVAR.MAC"_s, u"DISPDAYS= 3"_s }));
    // Read back, the clamped values stay as they are.
    ravivar::loadSettings(*app.ctx);
    QCOMPARE(app.ctx->settings().txConti, 6500);
    QCOMPARE(app.ctx->settings().txWait, 12);
}

void TestSettings::saveLeavesOption1()
{
    TestApp app;
    // OPTION1 holds a note line between its keys.
    const QStringList option1 { u"[OPTION1]"_s, u"WAKEUP= 7"_s, u"PXCHECK=9"_s,
        u"; checked hourly"_s, u"COMMANDLEN= 30"_s };
    app.writeFile(u"RAVIVAR.INI"_s, QStringList { u"[OPTION]"_s, u"COMPORT= 1"_s } + option1);
    ravivar::loadSettings(*app.ctx);
    QCOMPARE(app.ctx->settings().checkEvery, 9);
    SettingsDraft boxes = ravivar::settingsDraft(*app.ctx);
    // COMPORT 4 and a TXCONTI box of '50' without a leading blank.
    boxes.comPort = 4;
    boxes.txConti = u"50"_s;
    ravivar::saveSettings(*app.ctx, boxes);
    const QByteArray bytes = readBytes(app.ctx->iniPath());
    // OPTION1, note included, is the file's tail, unchanged.
    QVERIFY(bytes.endsWith(crlfBytes(option1)));
    // COMPORT is replaced in place at the top.
    QVERIFY(bytes.startsWith(crlfBytes({ u"[OPTION]"_s, u"COMPORT= 4"_s })));
    ravivar::loadSettings(*app.ctx);
    QCOMPARE(app.ctx->settings().checkEvery, 9);
    QCOMPARE(app.ctx->settings().commandLen, 30);
    QCOMPARE(app.ctx->settings().txConti, 50);
}

void TestSettings::transmitter_data()
{
    QTest::addColumn<QStringList>("file");
    QTest::addColumn<int>("kind"); // TransmitterKind
    QTest::addColumn<QString>("socket");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("device");
    // channel,code=remote button (code empty for a pattern), or =protocol number:scancode
    QTest::addColumn<QStringList>("map");

    const int serial = int(TransmitterKind::Serial);
    // No transmitter keys: the serial unit, with lircd's socket and /dev/lirc0 as defaults and no
    // map.
    QTest::newRow("absent: the serial unit")
        << QStringList { u"[OPTION]"_s, u"COMPORT= 1"_s } << serial << u"/run/lirc/lircd"_s
        << QString() << u"/dev/lirc0"_s << QStringList {};
    // Names and values in any case; blanks in a map value collapse to one; a quoted value is
    // unquoted; code '*' is a pattern and reads as an empty code; a code that isn't a number drops
    // its line; [OTHER] isn't a map section.
    QTest::newRow("lirc in any case, its own socket, an address, a map")
        << QStringList { u"[option2]"_s, u"Transmitter= LIRC "_s, u"lircsocket=/tmp/l.sock"_s,
               u"LIRCADDRESS=pi.local:8765"_s, u"[lirc]"_s, u"1,12=recorder  KEY_RECORD"_s,
               u"; a comment"_s, u"1,*=\"recorder CODE_%d\""_s, u"1,x=bad line"_s, u"[OTHER]"_s,
               u"2,5=tv KEY_POWER"_s }
        << int(TransmitterKind::Lirc) << u"/tmp/l.sock"_s << u"pi.local:8765"_s << u"/dev/lirc0"_s
        << QStringList { u"1,12=recorder KEY_RECORD"_s, u"1,=recorder CODE_%d"_s };
#ifdef Q_OS_LINUX
    // Kernel map values read as protocol:scancode, with the protocol name in any case, into the
    // numbers this row expects; codes lose leading zeros, '014' to 14; a bad hex scancode or an
    // unknown protocol drops the line; lircd's form stands beside them.
    QTest::newRow("the kernel's device, its codes beside lircd's buttons")
        << QStringList { u"[OPTION2]"_s, u"TRANSMITTER=Kernel"_s, u"IRDEVICE=/dev/lirc2"_s,
               u"[LIRC]"_s, u"1,12=nec:0x0412"_s, u"1,13=recorder KEY_STOP"_s,
               u"1,014= RC5:4097 "_s, u"1,15=nec:0xzz"_s, u"1,16=pulse:0x10"_s }
        << int(TransmitterKind::Kernel) << u"/run/lirc/lircd"_s << QString() << u"/dev/lirc2"_s
        << QStringList { u"1,12=9:0x412"_s, u"1,13=recorder KEY_STOP"_s, u"1,14=2:0x1001"_s };
#endif
    // A kind not known gives the serial unit.
    QTest::newRow("a kind not known: the serial unit")
        << QStringList { u"[OPTION2]"_s, u"TRANSMITTER=infrared"_s } << serial
        << u"/run/lirc/lircd"_s << QString() << u"/dev/lirc0"_s << QStringList {};
}

void TestSettings::transmitter()
{
    QFETCH(QStringList, file);
    QFETCH(int, kind);
    QFETCH(QString, socket);
    QFETCH(QString, address);
    QFETCH(QString, device);
    QFETCH(QStringList, map);
    TestApp app;
    app.writeFile(u"RAVIVAR.INI"_s, file);
    ravivar::loadSettings(*app.ctx);
    // Loading shows no dialog.
    QVERIFY2(app.dialogs().texts().isEmpty(), qPrintable(app.dialogs().texts().join(u'|')));
    const TransmitterSettings &tx = app.ctx->settings().transmitter;
    QCOMPARE(int(tx.kind), kind);
    QCOMPARE(tx.socket, socket);
    QCOMPARE(tx.address, address);
    QCOMPARE(tx.device, device);
    QStringList read;
    // Each mapping is turned back into the column's text, kernel ones as protocol:0x and the
    // scancode in hex.
    for (const LircMapping &m : tx.map) {
        read.append(m.channel + u',' + m.code + u'='
            + (m.kernel ? QString::number(m.kernel->protocol) + u":0x"_s
                        + QString::number(m.kernel->scancode, 16)
                        : m.to.remote + u' ' + m.to.button));
    }
    QCOMPARE(read, map);
}

// Stored: written where they differ from the defaults or stood already, and read back with the
// map; the other lines kept.
void TestSettings::storeTransmitter()
{
    TestApp app;
    const QStringList seed { u"[OPTION]"_s, u"COMPORT= 1"_s, u"[LIRC]"_s, u"2,5=tv KEY_POWER"_s };
    app.writeFile(u"RAVIVAR.INI"_s, seed);
    ravivar::loadSettings(*app.ctx);
    // Default-constructed transmitter settings.
    TransmitterSettings tx;
    QVERIFY(ravivar::storeTransmitter(*app.ctx, tx));
    QCOMPARE(readBytes(app.ctx->iniPath()), crlfBytes(seed)); // all defaults: nothing written
    tx.kind = TransmitterKind::Lirc;
    tx.address = u"127.0.0.1:8765"_s;
    QVERIFY(ravivar::storeTransmitter(*app.ctx, tx));
    // Only values that differ from the defaults are written, in a new OPTION2 section after the
    // seed.
    QCOMPARE(readBytes(app.ctx->iniPath()),
        crlfBytes(seed
            + QStringList {
                u"[OPTION2]"_s, u"TRANSMITTER=lirc"_s, u"LIRCADDRESS=127.0.0.1:8765"_s }));
    // The seed's one [LIRC] line now shows in the map.
    QVERIFY(app.ctx->settings().transmitter.lirc());
    QCOMPARE(app.ctx->settings().transmitter.map.size(), 1);
    tx.kind = TransmitterKind::Serial;
    tx.address.clear();
    QVERIFY(ravivar::storeTransmitter(*app.ctx, tx));
    // Back to serial, TRANSMITTER and LIRCADDRESS are written because they stand in the file now,
    // the address as empty.
    QCOMPARE(readBytes(app.ctx->iniPath()),
        crlfBytes(
            seed + QStringList { u"[OPTION2]"_s, u"TRANSMITTER=serial"_s, u"LIRCADDRESS="_s }));
    QVERIFY(!app.ctx->settings().transmitter.lirc());
    tx.kind = TransmitterKind::Kernel;
    tx.device = u"/dev/lirc1"_s;
    QVERIFY(ravivar::storeTransmitter(*app.ctx, tx));
    // IRDEVICE is added after the other OPTION2 lines.
    QCOMPARE(readBytes(app.ctx->iniPath()),
        crlfBytes(seed
            + QStringList { u"[OPTION2]"_s, u"TRANSMITTER=kernel"_s, u"LIRCADDRESS="_s,
                u"IRDEVICE=/dev/lirc1"_s }));
#ifdef Q_OS_LINUX
    QVERIFY(app.ctx->settings().transmitter.kernel());
#endif
    QCOMPARE(app.ctx->settings().transmitter.device, u"/dev/lirc1"_s);
    // Back to the default device: IRDEVICE is still written because the key stood already.
    tx.device = TransmitterSettings::defaultIrDevice();
    QVERIFY(ravivar::storeTransmitter(*app.ctx, tx));
    QVERIFY(readBytes(app.ctx->iniPath()).contains("IRDEVICE=/dev/lirc0\r\n")); // stood already
}

void TestSettings::option2_data()
{
    QTest::addColumn<QStringList>("file");
    QTest::addColumn<QString>("wakeBox"); // typed before saving; empty: left as loaded
    QTest::addColumn<QString>("lateBox");
    QTest::addColumn<int>("wakeLead"); // after loading, then after saving
    QTest::addColumn<int>("lateLimit");
    QTest::addColumn<QStringList>("savedOption2"); // [OPTION2] and its lines after saving

    const QStringList seed { u"[OPTION]"_s, u"COMPORT= 1"_s, u"[OPTION1]"_s, u"WAKEUP= 7"_s };
    // Defaults WAKELEAD 2 and LATELIMIT 10; saving them adds no OPTION2.
    QTest::newRow("absent: defaults, nothing written")
        << seed << QString() << QString() << 2 << 10 << QStringList {};
    // Read in any case; on save the section keeps its spelling while the keys take the writer's
    // upper case with '= '.
    QTest::newRow("read in any case")
        << seed + QStringList { u"[option2]"_s, u"wakelead=5"_s, u"LateLimit= 0"_s } << QString()
        << QString() << 5 << 0
        << QStringList { u"[option2]"_s, u"WAKELEAD= 5"_s, u"LATELIMIT= 0"_s };
    QTest::newRow("typed values written")
        << seed << u"3"_s << u"45"_s << 3 << 45
        << QStringList { u"[OPTION2]"_s, u"WAKELEAD= 3"_s, u"LATELIMIT= 45"_s };
    // WAKELEAD caps at 60; a LATELIMIT that isn't a number gives 0.
    QTest::newRow("clamped and not a number")
        << seed << u"999"_s << u"abc"_s << 60 << 0
        << QStringList { u"[OPTION2]"_s, u"WAKELEAD= 60"_s, u"LATELIMIT= 0"_s };
    // A key that stood is rewritten even at its default, while the absent WAKELEAD stays absent.
    QTest::newRow("back to the default where a key was")
        << seed + QStringList { u"[OPTION2]"_s, u"LATELIMIT=30"_s } << QString() << u"10"_s << 2
        << 10 << QStringList { u"[OPTION2]"_s, u"LATELIMIT= 10"_s };
}

void TestSettings::option2()
{
    QFETCH(QStringList, file);
    QFETCH(QString, wakeBox);
    QFETCH(QString, lateBox);
    QFETCH(int, wakeLead);
    QFETCH(int, lateLimit);
    QFETCH(QStringList, savedOption2);

    TestApp app;
    Context &ctx = *app.ctx;
    app.writeFile(u"RAVIVAR.INI"_s, file);
    ravivar::loadSettings(ctx);
    SettingsDraft boxes = ravivar::settingsDraft(ctx);
    // An empty box column leaves the text as loaded.
    if (!wakeBox.isEmpty())
        boxes.wakeLead = wakeBox;
    if (!lateBox.isEmpty())
        boxes.lateLimit = lateBox;
    ravivar::saveSettings(ctx, boxes);
    QCOMPARE(ctx.settings().wakeLead, wakeLead);
    QCOMPARE(ctx.settings().lateLimit, lateLimit);
    // After saving, the draft's text is numberText of the number.
    QCOMPARE(ravivar::settingsDraft(ctx).lateLimit, ravivar::numberText(double(lateLimit)));
    // Loaded again, the saved values come back the same.
    ravivar::loadSettings(ctx);
    QCOMPARE(ctx.settings().wakeLead, wakeLead);
    QCOMPARE(ctx.settings().lateLimit, lateLimit);

    // The seed's sections keep their lines; [OPTION2] stands after them.
    const QString text = QString::fromUtf8(readBytes(ctx.iniPath()));
    const QStringList lines = text.split(u"\r\n"_s, Qt::SkipEmptyParts);
    // OPTION1's two seed lines come through unchanged.
    QCOMPARE(lines.mid(lines.indexOf(u"[OPTION1]"_s), 2), file.mid(2, 2));
    // The last header matching OPTION2 in any case; everything from there on is compared.
    qsizetype at = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).compare(u"[OPTION2]"_s, Qt::CaseInsensitive) == 0)
            at = i;
    }
    // No such header compares as an empty list.
    QCOMPARE(at < 0 ? QStringList() : lines.mid(at), savedOption2);
}

void TestSettings::saveAddsMissingKeys()
{
    TestApp app;
    // A file with only POSITION.
    app.writeFile(u"RAVIVAR.INI"_s, { u"[POSITION]"_s, u"TOP= 5"_s });
    ravivar::loadSettings(*app.ctx);
    setReservFile(*app.ctx, u"/srv/予約.LST"_s);
    setMacroFile(*app.ctx, u"R.MAC"_s);
    ravivar::saveSettings(*app.ctx, ravivar::settingsDraft(*app.ctx));
    // OPTION is appended after POSITION with all six keys; the absolute /srv path and the relative
    // R.MAC are written as given.
    QCOMPARE(readBytes(app.ctx->iniPath()),
        crlfBytes({ u"[POSITION]"_s, u"TOP= 5"_s, u"[OPTION]"_s, u"COMPORT= 1"_s,
            u"RESERVFILE=/srv/予約.LST"_s, u"MACROFILE=R.MAC"_s, u"TXCONTI= 35"_s, u"TXWAIT= 20"_s,
            u"DISPDAYS= 3"_s }));
}

void TestSettings::cp932RoundTrip()
{
    TestApp app;
    QVERIFY(QFile::copy(fixturePath(u"settings_cp932.ini"_s), app.ctx->iniPath()));
    // The copy is made writable whatever permissions the fixture has.
    QFile::setPermissions(app.ctx->iniPath(), QFile::ReadOwner | QFile::WriteOwner);
    ravivar::loadSettings(*app.ctx);
    // The Windows-style path is read as written.
    QCOMPARE(app.ctx->settings().reservFile, u"C:\\予約\\RAVIVAR.LST"_s);
    // A relative name is read from the settings file's folder and written back as it was.
    QCOMPARE(app.ctx->settings().macroFile, app.path(u"マクロ.MAC"_s));
    setReservFile(*app.ctx, u"/home/u/録画予約.LST"_s);
    ravivar::saveSettings(*app.ctx, ravivar::settingsDraft(*app.ctx));
    const QByteArray bytes = readBytes(app.ctx->iniPath());
    // The new value is written as CP932 bytes, like the rest of the file.
    QVERIFY(
        bytes.contains(encodeText(u"RESERVFILE=/home/u/録画予約.LST\r\n"_s, TextEncoding::Cp932)));
    QVERIFY(bytes.contains(encodeText(u"MACROFILE=マクロ.MAC\r\n"_s, TextEncoding::Cp932)));
    // The whole file is still detected as CP932.
    QCOMPARE(detectEncoding(bytes), TextEncoding::Cp932);
    ravivar::loadSettings(*app.ctx);
    QCOMPARE(app.ctx->settings().reservFile, u"/home/u/録画予約.LST"_s);
}

void TestSettings::firstRunFile()
{
    TestApp app;
    ravivar::loadSettings(*app.ctx);
    // Written with a default-constructed geometry; the POSITION lines then hold 100, 100, 2800 and
    // 6195.
    ravivar::writeFirstRunFile(*app.ctx, Geometry {});
    const QString folder = app.dir.path();
    // Numbers carry a leading blank where a sign would go; FORCETX and PAUSE are written as 0 with
    // none.
    const QByteArray expected = "[POSITION]\r\n"
                                "TOP= 100\r\n"
                                "LEFT= 100\r\n"
                                "HEIGHT= 2800\r\n"
                                "WIDTH= 6195\r\n"
                                "[OPTION]\r\n"
                                "COMPORT= 1\r\n"
                                "RESERVFILE=RAVIVAR.LST\r\n"
                                "MACROFILE=RAVIVAR.MAC\r\n"
                                "TXCONTI= 35\r\n"
                                "TXWAIT= 20\r\n"
                                "DISPDAYS= 3\r\n"
                                "[OPTION1]\r\n"
                                "WAKEUP= 7\r\n"
                                "PXCHECK= 0\r\n"
                                "COMMANDLEN= 26\r\n"
                                "FORCETX=0\r\n"
                                "PAUSE=0\r\n";
    QCOMPARE(readBytes(app.ctx->iniPath()), expected);
    // A second start finds the file and reads back what the first wrote.
    TestApp again;
    // The second app is pointed at the first one's file.
    again.ctx->settingsOwner().setPath(app.ctx->iniPath());
    ravivar::loadSettings(*again.ctx);
    QCOMPARE(again.ctx->settings().commandLen, 26);
    QCOMPARE(again.ctx->settings().reservFile, app.path(u"RAVIVAR.LST"_s));
}

void TestSettings::firstRunFileWithOwnValues()
{
    TestApp app;
    setComPort(*app.ctx, 2);
    setReservFile(*app.ctx, u"予約.LST"_s);
    setMacroFile(*app.ctx, u""_s);
    app.ctx->settingsOwner().change([](Settings &s) {
        // 7000 is above range and -3 below it; the file gets 6500 and 0.
        s.txConti = 7000;
        s.txWait = 0;
        s.dispDays = -3;
    });
    app.ctx->settingsOwner().change([&](Settings &s) { s.wakeupTicks = 12; });
    app.ctx->settingsOwner().change([&](Settings &s) { s.checkEvery = 60; });
    app.ctx->settingsOwner().change([&](Settings &s) { s.commandLen = 40; });
    // Floats are written with up to seven significant digits: 1234.5678 as 1234.568, 12345678 as
    // 1.234568E+07; -15 has no leading blank.
    ravivar::writeFirstRunFile(*app.ctx, { -15.0f, 1234.5678f, 0.1f, 12345678.0f });
    QCOMPARE(readBytes(app.ctx->iniPath()),
        crlfBytes({ u"[POSITION]"_s, u"TOP=-15"_s, u"LEFT= 1234.568"_s, u"HEIGHT= 0.1"_s,
            u"WIDTH= 1.234568E+07"_s, u"[OPTION]"_s, u"COMPORT= 2"_s, u"RESERVFILE=予約.LST"_s,
            u"MACROFILE="_s, u"TXCONTI= 6500"_s, u"TXWAIT= 0"_s, u"DISPDAYS= 0"_s, u"[OPTION1]"_s,
            u"WAKEUP= 12"_s, u"PXCHECK= 60"_s, u"COMMANDLEN= 40"_s, u"FORCETX=0"_s,
            u"PAUSE=0"_s }));
}

void TestSettings::longPathsReadBackWhole()
{
    // Chosen in the file dialog and saved: far beyond 254 bytes of the code page.
    TestApp app;
    // The folder name alone is 100 double-byte characters.
    const QString folder = app.path(QString(100, u'録'));
    const QString reserv = folder + u'/' + QString(60, u'予') + u".LST"_s;
    const QString macro = folder + u'/' + QString(300, u'm') + u".MAC"_s;
    setReservFile(*app.ctx, reserv);
    setMacroFile(*app.ctx, macro);
    ravivar::saveSettings(*app.ctx, ravivar::settingsDraft(*app.ctx));
    setReservFile(*app.ctx, QString());
    setMacroFile(*app.ctx, QString());
    ravivar::loadSettings(*app.ctx);
    // RESERVFILE and MACROFILE come back whole, not cut at 254 bytes.
    QCOMPARE(app.ctx->settings().reservFile, reserv);
    QCOMPARE(app.ctx->settings().macroFile, macro);
    // Other values keep their cut.
    QVERIFY(ravivar::writeIniString(*app.ctx, u"OPTION"_s, u"NAME"_s, QString(200, u'録')));
    QCOMPARE(
        ravivar::readIniString(*app.ctx, u"OPTION"_s, u"NAME"_s, QString()), QString(127, u'録'));
}

void TestSettings::loadGeometry_data()
{
    QTest::addColumn<QStringList>("position");
    QTest::addColumn<double>("screenWidth");
    QTest::addColumn<double>("screenHeight");
    QTest::addColumn<QList<float>>("expected"); // top, left, height, width

    const double w = 28800; // 1920 x 1080 pixels at 15 twips each
    const double h = 16200;
    // No POSITION keys: the defaults.
    QTest::newRow("defaults") << QStringList {} << w << h << QList<float> { 100, 100, 2800, 6195 };
    // In range, fractions are kept.
    QTest::newRow("as saved") << QStringList { u"TOP= 1500"_s, u"LEFT= 2000.5"_s, u"HEIGHT= 4000"_s,
        u"WIDTH= 9000"_s } << w
                              << h << QList<float> { 1500, 2000.5f, 4000, 9000 };
    // A top or left below 0 is raised to 0.
    QTest::newRow("above and left of the screen") << QStringList { u"TOP=-300"_s, u"LEFT=-1"_s }
                                                  << w << h << QList<float> { 0, 0, 2800, 6195 };
    // The top is held to the screen height less the window's, 16200 - 2800, and the left to 28800
    // - 6195.
    QTest::newRow("below and right of the screen") << QStringList { u"TOP= 16000"_s,
        u"LEFT= 28000"_s } << w << h << QList<float> { 16200 - 2800, 28800 - 6195, 2800, 6195 };
    // Larger than the screen, the top goes to 16200 - 20000 = -3800 and the left to 28800 - 30000
    // = -1200: the bound against the far edge wins over the one at 0.
    QTest::newRow("larger than the screen") << QStringList { u"HEIGHT= 20000"_s,
        u"WIDTH= 30000"_s } << w << h << QList<float> { -3800, -1200, 20000, 30000 };
    // Text that isn't a number, empty included, reads as 0, height and width too.
    QTest::newRow("not numbers") << QStringList { u"TOP=top"_s, u"LEFT="_s, u"HEIGHT=x"_s,
        u"WIDTH=y"_s } << w << h << QList<float> { 0, 0, 0, 0 };
    // HEIGHT caps at 1e7, and TOP then lands at the screen height less that.
    QTest::newRow("absurdly large") << QStringList { u"TOP=1E300"_s, u"HEIGHT=1E300"_s } << w << h
                                    << QList<float> { float(h - 1.0e7), 100, 1.0e7f, 6195 };
}

void TestSettings::loadGeometry()
{
    QFETCH(QStringList, position);
    QFETCH(double, screenWidth);
    QFETCH(double, screenHeight);
    QFETCH(QList<float>, expected);
    TestApp app;
    app.writeFile(u"RAVIVAR.INI"_s, QStringList { u"[POSITION]"_s } + position);
    const Geometry g = ravivar::loadGeometry(*app.ctx, screenWidth, screenHeight);
    QCOMPARE((QList<float> { g.top, g.left, g.height, g.width }), expected);
}

void TestSettings::saveGeometry()
{
    TestApp app;
    app.writeFile(
        u"RAVIVAR.INI"_s, { u"[OPTION]"_s, u"COMPORT= 2"_s, u"[POSITION]"_s, u"WIDTH= 1"_s });
    // -120 is saved as given and written without a blank; WIDTH is replaced where it stood and the
    // others are appended.
    ravivar::saveGeometry(*app.ctx, { 1500.25f, -120, 4000, 9000 });
    QCOMPARE(readBytes(app.ctx->iniPath()),
        crlfBytes({ u"[OPTION]"_s, u"COMPORT= 2"_s, u"[POSITION]"_s, u"WIDTH= 9000"_s,
            u"TOP= 1500.25"_s, u"LEFT=-120"_s, u"HEIGHT= 4000"_s }));
    // What is saved is read back the same.
    const Geometry g = ravivar::loadGeometry(*app.ctx, 28800, 16200);
    QCOMPARE((QList<float> { g.top, g.left, g.height, g.width }),
        (QList<float> { 1500.25f, 0, 4000, 9000 }));
}

void TestSettings::geometryUnderCommaLocale()
{
    // Puts the process under a locale with a comma decimal separator for the test's span, or tells
    // why it can't.
    CommaDecimalLocale german;
    if (!german.ok())
        QSKIP(qPrintable(german.why()));
    TestApp app;
    app.writeFile(u"RAVIVAR.INI"_s,
        { u"[OPTION]"_s, u"TXCONTI= 12.5"_s, u"TXWAIT=20.7"_s, u"[POSITION]"_s, u"TOP= 1000.7"_s,
            u"LEFT=200.25"_s });
    const Geometry read = ravivar::loadGeometry(*app.ctx, 28800, 16200);
    // Dots are still read as the decimal point.
    QCOMPARE(read.top, 1000.7f);
    QCOMPARE(read.left, 200.25f);
    ravivar::saveGeometry(*app.ctx, read);
    // Written back with dots too.
    QCOMPARE(ravivar::readIniString(*app.ctx, u"POSITION"_s, u"TOP"_s, QString()), u"1000.7"_s);
    QCOMPARE(ravivar::readIniString(*app.ctx, u"POSITION"_s, u"LEFT"_s, QString()), u"200.25"_s);
    ravivar::loadSettings(*app.ctx);
    QCOMPARE(app.ctx->settings().txConti, 12); // halves to even
    // 20.7 rounds to 21.
    QCOMPARE(app.ctx->settings().txWait, 21);
}

// Makes main with a QCoreApplication, as the tests need no GUI.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
