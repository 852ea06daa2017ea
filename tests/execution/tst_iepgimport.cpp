// From a programme to reservation lines: the lines and their margins, the check they get, the
// clashes, the settings that shape them, and the append that keeps the file's encoding.

#include "core/textappend.h"
#include "core/textfile.h"
#include "execution/iepgimport.h"
#include "execution/linecheck.h"
#include "settings/iepgsettings.h"
#include "settings/settings.h"
#include "support/coresupport.h"

#include <QTest>

using namespace ravivar;

using namespace Qt::StringLiterals;

// Drives the import functions through Qt Test: each _data method fills a table of rows, and its
// paired slot fetches one row at a time with QFETCH and checks it with QTEST. The tests that touch
// settings build a TestApp and work through its Context, whose iniPath names the settings file
// they write, read back and inspect line by line. The helpers below fix the station and version,
// so each row states only times, title and margins. Registering TextEncoding as a metatype is what
// lets it serve as a column type in stationsKeptWhole_data.
Q_DECLARE_METATYPE(TextEncoding)

namespace {

// Builds a programme on one fixed station, with station and station name set to the same text and
// version 1; only times and title vary between tests.
Programme programme(const QDateTime &start, const QDateTime &end, const QString &title)
{
    Programme p;
    p.version = 1;
    p.station = p.stationName = u"ＮＨＫ総合"_s;
    p.title = title;
    p.start = start;
    p.end = end;
    return p;
}

// Seconds are zero, so the minute figures in the expected lines follow straight from these
// arguments.
QDateTime at(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}

// Sets only the three fields the rows vary; every other field keeps the IepgSettings default, such
// as the REC record macro seen in the expected lines.
IepgSettings settingsWith(int startMargin, int endMargin, bool stopLine)
{
    IepgSettings s;
    s.startMargin = startMargin;
    s.endMargin = endMargin;
    s.stopLine = stopLine;
    return s;
}

} // namespace

// Qt Test runs each private slot as a test function; a slot ending in _data supplies the rows for
// the slot of the same name without that suffix.
class TestIepgImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lines_data();
    void lines();
    void settingsDefaultsAndWriteBack();
    void stationsRemembered();
    void stationsKeptWhole_data();
    void stationsKeptWhole();
    void clashes();
    void linesAreChecked();
    void appendKeepsTheFile_data();
    void appendKeepsTheFile();
    void appendRefusesWhatCannotBeWritten();
};

void TestIepgImport::lines_data()
{
    QTest::addColumn<Programme>("p");
    QTest::addColumn<IepgSettings>("settings");
    QTest::addColumn<QString>("station");
    QTest::addColumn<QStringList>("expected");
    const Programme drama = programme(at(2030, 1, 9, 21, 0), at(2030, 1, 9, 21, 54), u"春の海"_s);
    // With the default margins of one minute, 21:00 becomes 20:59 on the record line and 21:54
    // becomes 21:55 on the stop line; the station macro and the record macro are joined by a
    // comma, and the title follows a space and a semicolon.
    QTest::newRow("defaults") << drama << IepgSettings() << u"CH1"_s
                              << QStringList { u"2030/01/09 20:59 CH1,REC ;春の海"_s,
                                     u"2030/01/09 21:55 STOP ;春の海"_s };
    // A start margin of 5 takes 21:00 to 20:55; an end margin of 10 takes 21:54 to 22:04, across
    // the hour.
    QTest::newRow("margins of 5 and 10") << drama << settingsWith(5, 10, true) << u"CH1"_s
                                         << QStringList { u"2030/01/09 20:55 CH1,REC ;春の海"_s,
                                                u"2030/01/09 22:04 STOP ;春の海"_s };
    // With stopLine false only the record line comes out, so the end margin of 3 leaves no trace,
    // and a start margin of 0 keeps 21:00.
    QTest::newRow("no stop line") << drama << settingsWith(0, 3, false) << u"CH1"_s
                                  << QStringList { u"2030/01/09 21:00 CH1,REC ;春の海"_s };
    // An empty station drops both the macro and its comma, leaving REC alone before the comment.
    QTest::newRow("a station needing no macro")
        << drama << IepgSettings() << QString()
        << QStringList { u"2030/01/09 20:59 REC ;春の海"_s, u"2030/01/09 21:55 STOP ;春の海"_s };
    // The margin moves the start into the day before; the hours keep two figures, as the
    // upcoming list sorts times as text.
    QTest::newRow("start margin over midnight")
        << programme(at(2031, 1, 1, 0, 3), at(2031, 1, 1, 0, 30), u"初日"_s)
        << settingsWith(5, 1, true) << u"CH1"_s
        << QStringList { u"2030/12/31 23:58 CH1,REC ;初日"_s, u"2031/01/01 00:31 STOP ;初日"_s };
    // Both command names follow the settings; under the default margins 01:10 becomes 01:09 and
    // 02:00 becomes 02:01.
    IepgSettings macros;
    macros.record = u"RECHD"_s;
    macros.stop = u"OFF"_s;
    QTest::newRow("other macros") << programme(at(2030, 3, 1, 1, 10), at(2030, 3, 1, 2, 0),
        u"深夜"_s) << macros << u"BS1"_s
                                  << QStringList { u"2030/03/01 01:09 BS1,RECHD ;深夜"_s,
                                         u"2030/03/01 02:01 OFF ;深夜"_s };
}

void TestIepgImport::lines()
{
    QFETCH(Programme, p);
    QFETCH(IepgSettings, settings);
    QFETCH(QString, station);
    // recordingLines takes the programme, the settings and the station macro, and its list must
    // equal the expected column in order.
    QTEST(recordingLines(p, settings, station), "expected");
}

void TestIepgImport::settingsDefaultsAndWriteBack()
{
    TestApp app;
    Context &ctx = *app.ctx;
    QCOMPARE(loadIepgSettings(ctx), IepgSettings()); // no file: the defaults
    // The IEPG section holds an unreadable start margin, a negative end margin and STOPLINE=0; the
    // other sections and the comment line must survive the save that follows.
    app.writeFile(u"RAVIVAR.INI"_s,
        { u"[OPTION]"_s, u"COMPORT= 1"_s, u"[IEPG]"_s, u"STARTMARGIN=x"_s, u"ENDMARGIN=-4"_s,
            u"STOPLINE=0"_s, u"[PORTS]"_s, u"COM1=/dev/ttyUSB0"_s, u"; my own note"_s });
    IepgSettings read = loadIepgSettings(ctx);
    QCOMPARE(read.startMargin, 1); // unreadable: the default
    // The negative end margin is also read as the default of 1.
    QCOMPARE(read.endMargin, 1);
    QCOMPARE(read.stopLine, false);
    QCOMPARE(read.record, u"REC"_s);

    IepgSettings chosen = settingsWith(3, 7, true);
    chosen.record = u"RECHD"_s;
    QVERIFY(saveIepgSettings(ctx, chosen));
    // Saving and then loading gives back settings equal to those saved.
    QCOMPARE(loadIepgSettings(ctx), chosen);
    // Every other line stays as it was: the ports and the note.
    const QStringList lines = readTextFile(ctx.iniPath())->lines;
    // The lines before the IEPG section stay first and unchanged.
    QCOMPARE(lines.mid(0, 2), QStringList({ u"[OPTION]"_s, u"COMPORT= 1"_s }));
    QVERIFY(lines.contains(u"COM1=/dev/ttyUSB0"_s));
    QVERIFY(lines.contains(u"; my own note"_s));
    QVERIFY(!lines.contains(u"STOP=STOP"_s)); // unchanged keys are not written
}

void TestIepgImport::stationsRemembered()
{
    TestApp app;
    Context &ctx = *app.ctx;
    // The file starts with only a ports section, so remembering a station has to add to it.
    app.writeFile(u"RAVIVAR.INI"_s, { u"[PORTS]"_s, u"COM1=/dev/ttyUSB0"_s });
    // A station never remembered gives nullopt, which is kept apart from an empty macro.
    QCOMPARE(stationMacro(ctx, u"ＮＨＫ総合"_s), std::nullopt);
    QVERIFY(rememberStation(ctx, u"ＮＨＫ総合"_s, u"CH1"_s));
    QVERIFY(rememberStation(ctx, u"DFS00400"_s, QString())); // known, and needs no macro
    QCOMPARE(stationMacro(ctx, u"ＮＨＫ総合"_s), u"CH1"_s);
    QCOMPARE(stationMacro(ctx, u"DFS00400"_s), QString());
    QCOMPARE(stationMacro(ctx, u"ＢＳ１"_s), std::nullopt);
    QVERIFY(!rememberStation(ctx, u"A=B"_s, u"CH2"_s)); // cannot be a key
    // The ports line survives, and the station is stored as a name=macro line.
    QVERIFY(readTextFile(ctx.iniPath())->lines.contains(u"COM1=/dev/ttyUSB0"_s));
    QVERIFY(readTextFile(ctx.iniPath())->lines.contains(u"ＮＨＫ総合=CH1"_s));
}

void TestIepgImport::stationsKeptWhole_data()
{
    QTest::addColumn<TextEncoding>("encoding");
    QTest::addColumn<QString>("station");
    QTest::addColumn<QString>("neighbour"); // the same name but for the characters CP932 lacks
    const auto cp932 = TextEncoding::Cp932;
    // In each CP932 row the neighbour differs only in characters CP932 lacks; if those were
    // written lossily, the two names would fall onto one key.
    QTest::newRow("CP932, Latin with macrons") << cp932 << u"Tēlē5"_s << u"Tōlō5"_s;
    QTest::newRow("CP932, beyond the BMP") << cp932 << u"𝕋𝕍 東京"_s << u"𝔸𝔹 東京"_s;
    QTest::newRow("CP932, Korean") << cp932 << u"KBS 한국"_s << u"KBS 조선"_s;
    // Here the station is itself text shaped like a character reference, and the neighbour is that
    // sequence read as a character, so the stored form must still keep them apart.
    QTest::newRow("CP932, a name that reads like the escape")
        << cp932 << u"T&#x113;l"_s << u"Tēl"_s;
    QTest::newRow("UTF-8, Latin with macrons") << TextEncoding::Utf8 << u"Tēlē5"_s << u"Tōlō5"_s;
}

void TestIepgImport::stationsKeptWhole()
{
    QFETCH(TextEncoding, encoding);
    QFETCH(QString, station);
    QFETCH(QString, neighbour);
    TestApp app;
    Context &ctx = *app.ctx;
    const QStringList before
        = { u"[PORTS]"_s, u"COM1=/dev/ttyUSB0"_s, u"[STATIONS]"_s, u"ＮＨＫ総合=CH1"_s };
    // The file is written in the row's encoding first, so rememberStation has to carry that
    // encoding through.
    QVERIFY(writeTextFile(ctx.iniPath(), before, encoding));
    QVERIFY(rememberStation(ctx, station, u"CH5"_s));
    QCOMPARE(stationMacro(ctx, station), u"CH5"_s);
    QCOMPARE(stationMacro(ctx, neighbour), std::nullopt);
    // Found again: a second import adds no line, and a new macro replaces the old one.
    const QByteArray once = readBytes(ctx.iniPath());
    QVERIFY(rememberStation(ctx, station, u"CH5"_s));
    // Byte-for-byte equal: remembering the same macro again rewrites nothing.
    QCOMPARE(readBytes(ctx.iniPath()), once);
    QVERIFY(rememberStation(ctx, station, u"CH6"_s));
    QCOMPARE(stationMacro(ctx, station), u"CH6"_s);
    // Adding the neighbour after the change must leave the station's macro untouched.
    QVERIFY(rememberStation(ctx, neighbour, u"CH7"_s));
    QCOMPARE(stationMacro(ctx, station), u"CH6"_s);
    QCOMPARE(stationMacro(ctx, neighbour), u"CH7"_s);
    // The file keeps its encoding, its lines and the stations it had, and holds no "?".
    const std::optional<TextFile> file = readTextFile(ctx.iniPath());
    QVERIFY(file);
    QCOMPARE(file->encoding, encoding);
    QCOMPARE(file->lines.mid(0, before.size()), before);
    // Two lines are added: the station's, updated in place from CH5 to CH6, and the neighbour's.
    QCOMPARE(file->lines.size(), before.size() + 2);
    // On failure the joined lines are printed, showing which name gained a question mark.
    QVERIFY2(!file->lines.join(u'\n').contains(u'?'), qPrintable(file->lines.join(u'\n')));
    QCOMPARE(stationMacro(ctx, u"ＮＨＫ総合"_s), u"CH1"_s);
    // Under CP932 the stored form of the name is not fixed here, so only the other encodings check
    // the literal line.
    if (encoding != TextEncoding::Cp932)
        QVERIFY(file->lines.contains(station + u"=CH6"_s)); // written as it is, as it always was
}

void TestIepgImport::clashes()
{
    // Against 20:59 Wednesday to 00:10 Thursday: 21:30 falls inside; 20:59 equals the start and
    // counts; 20:58 does not; 21:30 on the 10th lies past 00:10; the Wednesday weekly line at
    // 21:10 and the Thursday one at 0:05 fall inside, the latter since 0:05 comes before 0:10;
    // Monday never occurs in the span. The comment line and the bad line are left out, and the
    // result keeps the file's order.
    const QStringList file = { u";day time commands"_s, u"2030/01/09 21:30 TVON ;inside"_s,
        u"2030/01/09 20:59 X ;at the start line"_s, u"2030/01/09 20:58 X ;a minute early"_s,
        u"2030/01/10 21:30 X ;the next day"_s, u"水 21:10 X ;weekly on Wednesday"_s,
        u"木 0:05 X ;Thursday after midnight"_s, u"月 21:10 X ;Monday"_s, u"bad line"_s };
    // 2030/01/09 is a Wednesday; the span runs past midnight into Thursday.
    QCOMPARE(clashingLines(file, at(2030, 1, 9, 20, 59), at(2030, 1, 10, 0, 10)),
        QStringList(
            { u"2030/01/09 21:30 TVON ;inside"_s, u"2030/01/09 20:59 X ;at the start line"_s,
                u"水 21:10 X ;weekly on Wednesday"_s, u"木 0:05 X ;Thursday after midnight"_s }));
}

void TestIepgImport::linesAreChecked()
{
    TestApp app;
    // The reservation list already holds a TVON line at 21:30, inside the programme, which becomes
    // the expected clash.
    const QString reserv = app.writeFile(u"RAVIVAR.LST"_s, { u"2030/01/09 21:30 TVON ;film"_s });
    // The macro file defines CH1, REC and TVON but no STOP, which the default stop line needs.
    const QString macros
        = app.writeFile(u"RAVIVAR.MAC"_s, { u"CH1 D1/1"_s, u"REC D1/2"_s, u"TVON D1/3"_s });
    // programSettings points the settings at both files and at a unit path that does not exist;
    // the checker reads all of this through iniPath.
    app.writeFile(u"RAVIVAR.INI"_s, programSettings(reserv, macros, app.path(u"nounit"_s)));
    LineChecker checker(app.ctx->iniPath());
    QVERIFY(checker.problem().isEmpty());
    // macroNames keeps the macro file's order.
    QCOMPARE(checker.macroNames(), QStringList({ u"CH1"_s, u"REC"_s, u"TVON"_s }));
    const Programme p = programme(at(2030, 1, 9, 21, 0), at(2030, 1, 9, 21, 54), u"春の海"_s);
    // No STOP macro: the stop line is the one in error, as the list check reports it.
    const RecordingCheck found = checkRecording(checker, p, IepgSettings(), u"CH1"_s);
    // The error shows the line, an arrow, the comment and the unknown name in brackets; the record
    // line is not listed, as CH1 and REC both exist.
    QCOMPARE(found.errors, QStringList({ u"2030/01/09 21:55 STOP => ;春の海 [STOP]"_s }));
    QCOMPARE(found.clashes, QStringList({ u"2030/01/09 21:30 TVON ;film"_s }));
    // A date that cannot be read: the block the error file would hold for it.
    const std::optional<QString> badDate = checker.check(u"2030/02/30 7:00 REC ;x"_s);
    QVERIFY(badDate.has_value());
    // Only the prefix is fixed, so the bracketed reason can change without breaking this test.
    QVERIFY2(badDate->startsWith(u"2030/02/30 7:00 REC => ;x ["_s), qPrintable(*badDate));
    // A valid line gives nullopt rather than an empty string.
    QCOMPARE(checker.check(u"2030/01/09 20:59 CH1,REC ;春の海"_s), std::nullopt);

    // Without a macro file, the checker says so.
    QFile::remove(macros);
    LineChecker without(app.ctx->iniPath());
    // The problem text names the path of the missing macro file.
    QVERIFY2(without.problem().contains(macros), qPrintable(without.problem()));
}

void TestIepgImport::appendKeepsTheFile_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    const QStringList added = { u"2030/01/09 20:59 CH1,REC ;春の海"_s };
    // The expected bytes come from encodeText, so the appended line must match its CP932 output
    // exactly.
    const QByteArray cp932Line = encodeText(added.first(), TextEncoding::Cp932);
    const QByteArray cp932File = encodeText(u"日 7:00 REC ;毎週\r\n"_s, TextEncoding::Cp932);
    // A CP932 file with CRLF gets the line in CP932, ended by CRLF.
    QTest::newRow("CP932 with CRLF") << cp932File << cp932File + cp932Line + "\r\n";
    QTest::newRow("CP932 without a last line end")
        << cp932File.chopped(2) << cp932File + cp932Line + "\r\n";
    const QByteArray utf8Lf = u"日 7:00 REC ;毎週\n"_s.toUtf8();
    // A file ending in LF gets LF.
    QTest::newRow("UTF-8 with LF") << utf8Lf << utf8Lf + added.first().toUtf8() + "\n";
    const QByteArray bom = "\xEF\xBB\xBF" + u"; 予約\r\n"_s.toUtf8();
    // The BOM stays at the front, and the line follows in UTF-8 with the file's CRLF.
    QTest::newRow("UTF-8 with BOM") << bom << bom + added.first().toUtf8() + "\r\n";
    // An empty file gets UTF-8 with CRLF, like a new one.
    QTest::newRow("empty") << QByteArray() << added.first().toUtf8() + "\r\n";
    // Bytes that are no text at all stay as they were.
    const QByteArray odd = "\x82\xA0\xFF\xFE stray\r\n";
    // The expected result keeps the odd bytes and adds the line in CP932 with CRLF.
    QTest::newRow("bytes that decode to nothing") << odd << odd + cp932Line + "\r\n";
}

void TestIepgImport::appendKeepsTheFile()
{
    QFETCH(QByteArray, before);
    // QTemporaryDir removes the folder and its files when the test returns.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"RAVIVAR.LST"_s);
    QVERIFY(writeBytes(path, before));
    QString error;
    QVERIFY2(appendTextLines(path, { u"2030/01/09 20:59 CH1,REC ;春の海"_s }, &error),
        qPrintable(error));
    // Compared as raw bytes, so encoding, BOM and line ends are all checked.
    QTEST(readBytes(path), "after");
}

void TestIepgImport::appendRefusesWhatCannotBeWritten()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"RAVIVAR.LST"_s);
    const QByteArray cp932 = encodeText(u"日 7:00 REC ;毎週\r\n"_s, TextEncoding::Cp932);
    QVERIFY(writeBytes(path, cp932));
    QString error;
    // A character CP932 does not have: nothing is written.
    QVERIFY(!appendTextLines(path, { u"2030/01/09 20:59 REC ;한국어"_s }, &error));
    // The message names the first character that cannot be written, the encoding and the whole
    // line.
    QCOMPARE(error,
        u"「한」はこのファイルの文字コード (CP932) で書けない文字です: 2030/01/09 20:59 REC ;한국어"_s);
    // The file's bytes are unchanged after the refusal.
    QCOMPARE(readBytes(path), cp932);
    // A folder cannot be appended to; a file that is not there is made, UTF-8 with CRLF.
    QVERIFY(!appendTextLines(dir.path(), { u"x"_s }, &error));
    QCOMPARE(error, u"通常のファイルではありません"_s);
    QVERIFY(appendTextLines(dir.filePath(u"new.lst"_s), { u"月 7:00 REC ;週"_s }, &error));
    // The new file holds only the line and CRLF, with no BOM.
    QCOMPARE(readBytes(dir.filePath(u"new.lst"_s)), u"月 7:00 REC ;週\r\n"_s.toUtf8());
}

// Runs the tests without a GUI; the moc include supplies the meta-object code for the slots, as
// the class is declared in this source file.
QTEST_GUILESS_MAIN(TestIepgImport)
#include "tst_iepgimport.moc"
