#include "core/textfile.h"
#include "settings/settings.h"
#include "support/testsupport.h"

#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray crlf(const QStringList &lines)
{
    QByteArray out;
    for (const QString &line : lines)
        out += line.toUtf8() + "\r\n";
    return out;
}

// Makes every write beyond `limit` bytes fail for this process, as a full disk would.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_old;
        lowered.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old {};
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace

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
};

void TestSettings::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestSettings::readValue_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("expected");

    const QStringList plain { u"[OPTION]"_s, u"TXCONTI=50"_s, u"TXWAIT= 30"_s, u"[OPTION1]"_s,
        u"WAKEUP=9"_s };
    QTest::newRow("plain") << plain << u"OPTION"_s << u"TXCONTI"_s << 255 << u"50"_s;
    QTest::newRow("leading blank of a written number dropped")
        << plain << u"OPTION"_s << u"TXWAIT"_s << 255 << u"30"_s;
    QTest::newRow("section and key in any case")
        << plain << u"option1"_s << u"WakeUp"_s << 255 << u"9"_s;
    QTest::newRow("key of another section not found")
        << plain << u"OPTION"_s << u"WAKEUP"_s << 255 << u"default"_s;
    QTest::newRow("missing section") << plain << u"POSITION"_s << u"TOP"_s << 255 << u"default"_s;
    QTest::newRow("missing key") << plain << u"OPTION"_s << u"DISPDAYS"_s << 255 << u"default"_s;
    QTest::newRow("blanks and tabs around key and value")
        << QStringList { u"  [ OPTION ]  "_s, u"\t TXCONTI \t=\t  50 x  \t"_s } << u"OPTION"_s
        << u"TXCONTI"_s << 255 << u"50 x"_s;
    QTest::newRow("double quotes removed")
        << QStringList { u"[OPTION]"_s, u"MACROFILE= \" /home/a b/R.MAC \" "_s } << u"OPTION"_s
        << u"MACROFILE"_s << 255 << u" /home/a b/R.MAC "_s;
    QTest::newRow("single quotes removed") << QStringList { u"[OPTION]"_s, u"MACROFILE='R.MAC'"_s }
                                           << u"OPTION"_s << u"MACROFILE"_s << 255 << u"R.MAC"_s;
    QTest::newRow("one quote kept") << QStringList { u"[OPTION]"_s, u"MACROFILE=\"R.MAC"_s }
                                    << u"OPTION"_s << u"MACROFILE"_s << 255 << u"\"R.MAC"_s;
    QTest::newRow("mixed quotes kept") << QStringList { u"[OPTION]"_s, u"MACROFILE=\"R.MAC'"_s }
                                       << u"OPTION"_s << u"MACROFILE"_s << 255 << u"\"R.MAC'"_s;
    QTest::newRow("empty value is not the default")
        << QStringList { u"[OPTION]"_s, u"RESERVFILE="_s } << u"OPTION"_s << u"RESERVFILE"_s << 255
        << QString();
    QTest::newRow("equals sign inside the value")
        << QStringList { u"[OPTION]"_s, u"RESERVFILE=a=b"_s } << u"OPTION"_s << u"RESERVFILE"_s
        << 255 << u"a=b"_s;
    QTest::newRow("first of two keys")
        << QStringList { u"[OPTION]"_s, u"COMPORT=2"_s, u"comport=3"_s } << u"OPTION"_s
        << u"COMPORT"_s << 255 << u"2"_s;
    QTest::newRow("garbage lines and keys before any section") << QStringList { u"COMPORT=7"_s,
        u"\x01\x02 garbage ]["_s, u"[OPTION]"_s, u"no equals sign"_s, u";COMPORT=5"_s, u"=4"_s,
        u"COMPORT=3"_s } << u"OPTION"_s << u"COMPORT"_s << 255 << u"3"_s;
    QTest::newRow("no sections at all") << QStringList { u"COMPORT=7"_s, u"TXCONTI=5"_s }
                                        << u"OPTION"_s << u"COMPORT"_s << 255 << u"default"_s;
    QTest::newRow("unclosed section header") << QStringList { u"[OPTION"_s, u"COMPORT=6"_s }
                                             << u"OPTION"_s << u"COMPORT"_s << 255 << u"6"_s;
    QTest::newRow("cut to size - 1 bytes")
        << QStringList { u"[OPTION]"_s, u"RESERVFILE=abcdefgh"_s } << u"OPTION"_s << u"RESERVFILE"_s
        << 5 << u"abcd"_s;
    QTest::newRow("UTF-8 cut never splits a character")
        << QStringList { u"[OPTION]"_s, u"RESERVFILE=予約リスト"_s } << u"OPTION"_s
        << u"RESERVFILE"_s << 9 << u"予約"_s;
    QTest::newRow("UTF-8 cut on a character boundary")
        << QStringList { u"[OPTION]"_s, u"RESERVFILE=予約リスト"_s } << u"OPTION"_s
        << u"RESERVFILE"_s << 10 << u"予約リ"_s;
    QTest::newRow("UTF-8 cut keeps a four-byte character whole")
        << QStringList { u"[OPTION]"_s, u"RESERVFILE=a😀b"_s } << u"OPTION"_s << u"RESERVFILE"_s << 5
        << u"a"_s;
    QTest::newRow("size 1 gives an empty text")
        << plain << u"OPTION"_s << u"TXCONTI"_s << 1 << QString();
    QTest::newRow("the default is cut too") << plain << u"OPTION"_s << u"NOKEY"_s << 4 << u"def"_s;
}

void TestSettings::readValue()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(int, size);
    QFETCH(QString, expected);
    TestApp app;
    app.writeFile(u"RAVIVAR.INI"_s, lines);
    QCOMPARE(ReadIniString(*app.ctx, section, key, u"default"_s, size), expected);
}

void TestSettings::readMissingFileGivesDefault()
{
    TestApp app;
    QCOMPARE(ReadIniString(*app.ctx, u"OPTION"_s, u"TXCONTI"_s, u"35"_s), u"35"_s);
    QVERIFY(!QFile::exists(app.ctx->st.IniPath)); // reading never creates the file
    app.ctx->st.IniPath = app.dir.path(); // a folder where the file should be
    QCOMPARE(ReadIniString(*app.ctx, u"OPTION"_s, u"TXCONTI"_s, u"35"_s), u"35"_s);
}

void TestSettings::readCp932File_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("expected");

    // 予 is 0x97 0x5C in CP932: its second byte is a backslash.
    QTest::newRow("path with a trail byte 0x5C")
        << u"RESERVFILE"_s << 255 << u"C:\\予約\\RAVIVAR.LST"_s;
    QTest::newRow("quoted, blanks around") << u"macrofile"_s << 255 << u"マクロ.MAC"_s;
    QTest::newRow("double-byte characters count two") << u"NAME"_s << 6 << u"あい"_s;
    QTest::newRow("cut never splits a double-byte character") << u"MIXED"_s << 3 << u"a"_s;
    QTest::newRow("cut just after a double-byte character") << u"MIXED"_s << 4 << u"aあ"_s;
    QTest::newRow("half-width katakana count one") << u"KANA"_s << 4 << u"ｱｲｳ"_s;
}

void TestSettings::readCp932File()
{
    QFETCH(QString, key);
    QFETCH(int, size);
    QFETCH(QString, expected);
    TestApp app;
    QVERIFY(QFile::copy(fixturePath(u"settings_cp932.ini"_s), app.ctx->st.IniPath));
    QCOMPARE(ReadIniString(*app.ctx, u"OPTION"_s, key, u"default"_s, size), expected);
}

void TestSettings::readBomFile()
{
    TestApp app;
    QVERIFY(QFile::copy(fixturePath(u"settings_bom.ini"_s), app.ctx->st.IniPath));
    // The BOM must not become part of the first section's name.
    QCOMPARE(ReadIniString(*app.ctx, u"OPTION"_s, u"TXCONTI"_s, u"35"_s), u"50"_s);
    QCOMPARE(ReadIniString(*app.ctx, u"OPTION"_s, u"NAME"_s, QString()), u"予約"_s);
}

void TestSettings::readLongFile()
{
    TestApp app;
    QStringList lines { u"[OPTION]"_s };
    for (int i = 0; i < 100000; ++i)
        lines.append(u"KEY%1=%1"_s.arg(i));
    lines.append(u"[OPTION1]"_s);
    lines.append(u"WAKEUP=12"_s);
    app.writeFile(u"RAVIVAR.INI"_s, lines);
    QCOMPARE(ReadIniString(*app.ctx, u"OPTION"_s, u"KEY99999"_s, QString()), u"99999"_s);
    QCOMPARE(ReadIniString(*app.ctx, u"OPTION1"_s, u"WAKEUP"_s, QString()), u"12"_s);
    QVERIFY(WriteIniString(*app.ctx, u"OPTION"_s, u"KEY5"_s, u"five"_s));
    QCOMPARE(ReadIniString(*app.ctx, u"OPTION"_s, u"KEY5"_s, QString()), u"five"_s);
    QCOMPARE(ReadIniString(*app.ctx, u"OPTION"_s, u"KEY99999"_s, QString()), u"99999"_s);
}

void TestSettings::readMegabyteLine()
{
    TestApp app;
    const QString huge = QString(1 << 20, u'x');
    app.writeFile(u"RAVIVAR.INI"_s, { u"[OPTION]"_s, u"RESERVFILE="_s + huge, u"TXCONTI=40"_s });
    QCOMPARE(ReadIniString(*app.ctx, u"OPTION"_s, u"RESERVFILE"_s, QString()), QString(254, u'x'));
    QCOMPARE(ReadIniString(*app.ctx, u"OPTION"_s, u"TXCONTI"_s, QString()), u"40"_s);
}

void TestSettings::writeIntoFile_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("after");

    const QStringList file { u"; hand-written note"_s, u"[POSITION]"_s, u"TOP= 100"_s, u""_s,
        u"[OPTION]"_s, u"COMPORT= 1"_s, u"garbage line"_s, u""_s, u"[OPTION1]"_s, u"PXCHECK=5"_s };
    QTest::newRow("value replaced in place")
        << file << u"OPTION"_s << u"COMPORT"_s << u" 3"_s
        << QStringList { u"; hand-written note"_s, u"[POSITION]"_s, u"TOP= 100"_s, u""_s,
               u"[OPTION]"_s, u"COMPORT= 3"_s, u"garbage line"_s, u""_s, u"[OPTION1]"_s,
               u"PXCHECK=5"_s };
    QTest::newRow("key found in any case")
        << file << u"option"_s << u"ComPort"_s << u" 4"_s
        << QStringList { u"; hand-written note"_s, u"[POSITION]"_s, u"TOP= 100"_s, u""_s,
               u"[OPTION]"_s, u"ComPort= 4"_s, u"garbage line"_s, u""_s, u"[OPTION1]"_s,
               u"PXCHECK=5"_s };
    QTest::newRow("new key after the section's last line")
        << file << u"OPTION"_s << u"TXCONTI"_s << u" 35"_s
        << QStringList { u"; hand-written note"_s, u"[POSITION]"_s, u"TOP= 100"_s, u""_s,
               u"[OPTION]"_s, u"COMPORT= 1"_s, u"garbage line"_s, u"TXCONTI= 35"_s, u""_s,
               u"[OPTION1]"_s, u"PXCHECK=5"_s };
    QTest::newRow("new key in the last section")
        << file << u"OPTION1"_s << u"WAKEUP"_s << u" 7"_s
        << QStringList { u"; hand-written note"_s, u"[POSITION]"_s, u"TOP= 100"_s, u""_s,
               u"[OPTION]"_s, u"COMPORT= 1"_s, u"garbage line"_s, u""_s, u"[OPTION1]"_s,
               u"PXCHECK=5"_s, u"WAKEUP= 7"_s };
    QTest::newRow("new section at the end")
        << file << u"PORTS"_s << u"COM1"_s << u"/dev/ttyUSB0"_s
        << QStringList { u"; hand-written note"_s, u"[POSITION]"_s, u"TOP= 100"_s, u""_s,
               u"[OPTION]"_s, u"COMPORT= 1"_s, u"garbage line"_s, u""_s, u"[OPTION1]"_s,
               u"PXCHECK=5"_s, u"[PORTS]"_s, u"COM1=/dev/ttyUSB0"_s };
    QTest::newRow("a line break in the value stays on one line")
        << QStringList { u"[OPTION]"_s } << u"OPTION"_s << u"RESERVFILE"_s << u"a\r\nb"_s
        << QStringList { u"[OPTION]"_s, u"RESERVFILE=a  b"_s };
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
    writeBytes(app.ctx->st.IniPath, lf);
    QVERIFY(WriteIniString(*app.ctx, section, key, value));
    QCOMPARE(readBytes(app.ctx->st.IniPath), crlf(after));
}

void TestSettings::writeCreatesFile()
{
    TestApp app;
    QVERIFY(WriteIniString(*app.ctx, u"OPTION"_s, u"RESERVFILE"_s, u"/home/予約.LST"_s));
    QVERIFY(WriteIniString(*app.ctx, u"OPTION"_s, u"TXCONTI"_s, u" 35"_s));
    QCOMPARE(readBytes(app.ctx->st.IniPath),
        crlf({ u"[OPTION]"_s, u"RESERVFILE=/home/予約.LST"_s, u"TXCONTI= 35"_s }));
    QCOMPARE(ReadIniString(*app.ctx, u"OPTION"_s, u"RESERVFILE"_s, QString()), u"/home/予約.LST"_s);
}

void TestSettings::writeKeepsCp932()
{
    TestApp app;
    QVERIFY(QFile::copy(fixturePath(u"settings_cp932.ini"_s), app.ctx->st.IniPath));
    QFile::setPermissions(app.ctx->st.IniPath, QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray before = readBytes(app.ctx->st.IniPath);
    QVERIFY(WriteIniString(*app.ctx, u"OPTION"_s, u"NAME"_s, u"録画"_s));
    QByteArray expected = before;
    // あいうえお (10 bytes) becomes 録画 (0x98 0x5E 0x89 0xE6) and nothing else changes.
    expected.replace("NAME=\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8", "NAME=\x98\x5e\x89\xe6");
    QCOMPARE(readBytes(app.ctx->st.IniPath), expected);
    QCOMPARE(ReadIniString(*app.ctx, u"OPTION"_s, u"NAME"_s, QString()), u"録画"_s);
    QCOMPARE(ReadIniString(*app.ctx, u"OPTION"_s, u"RESERVFILE"_s, QString()),
        u"C:\\予約\\RAVIVAR.LST"_s);
}

void TestSettings::writeKeepsBom()
{
    TestApp app;
    QVERIFY(QFile::copy(fixturePath(u"settings_bom.ini"_s), app.ctx->st.IniPath));
    QFile::setPermissions(app.ctx->st.IniPath, QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(WriteIniString(*app.ctx, u"OPTION"_s, u"TXCONTI"_s, u" 60"_s));
    QCOMPARE(readBytes(app.ctx->st.IniPath),
        "\xEF\xBB\xBF" + crlf({ u"[OPTION]"_s, u"TXCONTI= 60"_s, u"NAME=予約"_s }));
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
        written = WriteIniString(*app.ctx, u"OPTION"_s, u"RESERVFILE"_s, QString(4096, u'x'));
    }
    QVERIFY(!written);
    QCOMPARE(readBytes(app.ctx->st.IniPath), crlf(lines));
    QCOMPARE(QDir(app.dir.path()).entryList(QDir::Files), QStringList { u"RAVIVAR.INI"_s });
}

void TestSettings::writeIntoMissingFolderFails()
{
    TestApp app;
    app.ctx->st.IniPath = app.path(u"gone/RAVIVAR.INI"_s);
    QVERIFY(!WriteIniString(*app.ctx, u"OPTION"_s, u"TXCONTI"_s, u" 35"_s));
    QVERIFY(!QFile::exists(app.ctx->st.IniPath));
    QCOMPARE(ReadIniString(*app.ctx, u"OPTION"_s, u"TXCONTI"_s, u"35"_s), u"35"_s);
}

void TestSettings::writeIntoReadOnlyFolderFails()
{
    if (geteuid() == 0)
        QSKIP("root writes into read-only folders");
    TestApp app;
    const QStringList lines { u"[OPTION]"_s, u"TXCONTI= 35"_s };
    app.writeFile(u"RAVIVAR.INI"_s, lines);
    QFile::setPermissions(app.dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    const bool written = WriteIniString(*app.ctx, u"OPTION"_s, u"TXCONTI"_s, u" 50"_s);
    QFile::setPermissions(app.dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!written);
    QCOMPARE(readBytes(app.ctx->st.IniPath), crlf(lines));
}

void TestSettings::resolveIniPath()
{
    TestApp app;
    // A writable application folder holds the file, whether it exists yet or not.
    QCOMPARE(ResolveIniPath(app.dir.path()), app.path(u"RAVIVAR.INI"_s));
    // A folder the program cannot write to (here: one that is not there) gives way to the
    // per-user configuration folder, which is made as needed.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QVERIFY(!config.isEmpty());
    const QString resolved = ResolveIniPath(app.path(u"missing"_s));
    QCOMPARE(resolved, config + u"/RAVIVAR.INI"_s);
    QVERIFY(QFileInfo(config).isDir());
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
