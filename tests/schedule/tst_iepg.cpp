// iEPG files as TV-guide sites hand them out: the fixtures are Shift_JIS (or UTF-8) bytes with
// CRLF or LF, as browsers save them.

#include "core/textfile.h"
#include "schedule/iepg.h"
#include "support/coresupport.h"

#include <QTemporaryDir>
#include <QTest>

using namespace ravivar;

using namespace Qt::StringLiterals;

namespace {

QByteArray sjis(const QString &text)
{
    // Cp932 is the Windows form of Shift_JIS that the header's charset names.
    return encodeText(text, TextEncoding::Cp932);
}

// A version 1 file whose fields can be replaced or taken out.
QByteArray v1With(const QString &name, const QString &value, bool remove = false)
{
    // The valid base file; every field is on its own line.
    QStringList lines { u"Content-type: application/x-tv-program-info; charset=shift_jis"_s,
        u"version: 1"_s, u"station: ＮＨＫ総合"_s, u"year: 2030"_s, u"month: 1"_s, u"date: 9"_s,
        u"start: 21:00"_s, u"end: 21:54"_s, u"program-title: 春の海"_s };
    // A field is matched by its name and colon at the start of a line; a name not in the list, as
    // genre, leaves the file unchanged.
    for (QString &line : lines) {
        if (line.startsWith(name + u':'))
            line = remove ? QString() : name + u": "_s + value;
    }
    // Dropping the blanked lines keeps the header free of empty lines, where the one blank line
    // belongs before the description.
    lines.removeAll(QString());
    return sjis(lines.join(u"\r\n"_s) + u"\r\n\r\n説明\r\n"_s);
}

QDateTime at(int y, int mo, int d, int h, int mi)
{
    // A local date and time, the form the expected starts and ends are compared in.
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}

} // namespace

class TestIepg : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fixtures_data();
    void fixtures();
    void multiProgramme();
    void badInput_data();
    void badInput();
    void fileLimits();
};

void TestIepg::fixtures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("station");
    QTest::addColumn<QString>("stationName");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::newRow("version 1, Shift_JIS, CRLF")
        << u"v1-crlf.tvpi"_s << 1 << u"ＮＨＫ総合"_s << u"ＮＨＫ総合"_s
        << u"ドラマ「春の海」第１回"_s << at(2030, 1, 9, 21, 0) << at(2030, 1, 9, 21, 54);
    QTest::newRow("version 2, Shift_JIS, LF")
        << u"v2-lf.tvpi"_s << 2 << u"DFS00400"_s << u"ＮＨＫ総合１・東京"_s << u"おはよう日本"_s
        << at(2030, 1, 10, 7, 0) << at(2030, 1, 10, 7, 30);
    QTest::newRow("UTF-8 by its charset")
        << u"utf8.tvpi"_s << 2 << u"DFS00408"_s << u"ＮＨＫ　Ｅテレ"_s << u"日曜美術館 ～印象派～"_s
        << at(2030, 1, 12, 9, 0) << at(2030, 1, 12, 9, 25);
    // The end before the start: past midnight, into the next year here.
    QTest::newRow("ends after midnight")
        << u"past-midnight.tvpi"_s << 1 << u"ＮＨＫ総合"_s << u"ＮＨＫ総合"_s << u"ゆく年くる年"_s
        << at(2030, 12, 31, 23, 45) << at(2031, 1, 1, 0, 15);
    // 25:10 on the last day of February is 1:10 on the first of March.
    QTest::newRow("24:00 and later")
        << u"late-hours.tvpi"_s << 1 << u"ＢＳ１"_s << u"ＢＳ１"_s << u"深夜の映画館"_s
        << at(2030, 3, 1, 1, 10) << at(2030, 3, 1, 2, 0);
}

void TestIepg::fixtures()
{
    QFETCH(QString, file);
    const IepgReading r = readIepgFile(fixturePath(u"iepg/"_s + file));
    // QVERIFY2 prints the reader's own message when it fails.
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    QCOMPARE(r.programmes.size(), 1);
    const Programme &p = r.programmes.first();
    // QTEST compares each field with the column of the same name in the current row.
    QTEST(p.version, "version");
    QTEST(p.station, "station");
    QTEST(p.stationName, "stationName");
    QTEST(p.title, "title");
    QTEST(p.start, "start");
    QTEST(p.end, "end");
}

void TestIepg::multiProgramme()
{
    const IepgReading r = readIepgFile(fixturePath(u"iepg/multi.tvpi"_s));
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    QCOMPARE(r.programmes.size(), 2);
    QCOMPARE(r.programmes[0].title, u"ニュース７"_s);
    QCOMPARE(r.programmes[0].station, u"ＮＨＫ総合"_s);
    QCOMPARE(r.programmes[0].start, at(2030, 1, 11, 19, 0));
    QCOMPARE(r.programmes[1].title, u"世界のドキュメンタリー"_s);
    QCOMPARE(r.programmes[1].station, u"ＢＳ１"_s);
    QCOMPARE(r.programmes[1].end, at(2030, 1, 11, 21, 50));

    // One bad programme spoils the file: nothing is taken, and the message says which.
    QByteArray bytes = readBytes(fixturePath(u"iepg/multi.tvpi"_s));
    // The second programme's date becomes the 32nd, which no month has.
    bytes.replace("date: 11\r\nstart: 20:00", "date: 32\r\nstart: 20:00");
    const IepgReading bad = readIepg(bytes);
    QVERIFY(bad.programmes.isEmpty());
    // The message names the programme by its position in the file and shows the date as it was
    // written.
    QCOMPARE(bad.error, u"2 番目の番組: 日付 2030/1/32 はありません"_s);
}

void TestIepg::badInput_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    const QString notIepg = u"iEPG のファイルではありません（1 行目が Content-type: "
                            u"application/x-tv-program-info などではありません）"_s;
    QTest::newRow("a web page") << QByteArray("<html><body>404</body></html>\n") << notIepg;
    // Empty bytes have no first line and get the same message as a page that is not iEPG.
    QTest::newRow("empty") << QByteArray() << notIepg;
    QTest::newRow("another type") << QByteArray("Content-type: text/plain\r\nversion: 1\r\n")
                                  << notIepg;
    QTest::newRow("unknown version") << v1With(
        u"version"_s, u"3"_s) << u"iEPG の版「3」には対応していません（1 と 2 に対応しています）"_s;
    QTest::newRow("no version") << v1With(u"version"_s, {}, true)
                                << u"項目「version:」がありません"_s;
    QTest::newRow("no station") << v1With(u"station"_s, {}, true)
                                << u"項目「station:」がありません"_s;
    QTest::newRow("no title") << v1With(u"program-title"_s, {}, true)
                              << u"項目「program-title:」がありません"_s;
    QTest::newRow("no end") << v1With(u"end"_s, {}, true) << u"項目「end:」がありません"_s;
    // The date is changed in the bytes; Shift_JIS keeps ASCII as it is, so a byte replace finds
    // it.
    QTest::newRow("30 February") << v1With(u"month"_s, u"2"_s).replace("date: 9", "date: 30")
                                 << u"日付 2030/2/30 はありません"_s;
    QTest::newRow("month 13") << v1With(u"month"_s, u"13"_s) << u"日付 2030/13/9 はありません"_s;
    // A year written in kanji numerals is no number; the message shows it as written.
    QTest::newRow("year not a number")
        << v1With(u"year"_s, u"二〇三〇"_s) << u"日付 二〇三〇/1/9 はありません"_s;
    // 48:00 is refused although 25:10 is accepted, and 21:75 has too many minutes.
    QTest::newRow("start 48:00") << v1With(u"start"_s, u"48:00"_s)
                                 << u"開始時刻「48:00」が読めません"_s;
    QTest::newRow("start 21:75") << v1With(u"start"_s, u"21:75"_s)
                                 << u"開始時刻「21:75」が読めません"_s;
    QTest::newRow("end a word") << v1With(u"end"_s, u"夜"_s) << u"終了時刻「夜」が読めません"_s;
    // An end at the start gives no length: not a whole day's recording.
    QTest::newRow("end at the start")
        << v1With(u"end"_s, u"21:00"_s)
        << u"終了時刻「21:00」が開始時刻「21:00」と同じです（番組の長さがわかりません）"_s;
    // 24:30 on the 9th is 0:30 on the 10th, the same instant as an end of 0:30, so no length can
    // be told; the message quotes both times as written.
    QTest::newRow("end at the start, written past midnight")
        << v1With(u"start"_s, u"24:30"_s).replace("end: 21:54", "end: 0:30")
        << u"終了時刻「0:30」が開始時刻「24:30」と同じです（番組の長さがわかりません）"_s;
    // A tab counts as a control character in the title, as does the escape of a terminal color
    // code.
    QTest::newRow("title with a tab")
        << v1With(u"program-title"_s, u"春の\t海"_s) << u"番組名に制御文字があります"_s;
    QTest::newRow("title with an escape")
        << v1With(u"program-title"_s, u"春の\x1b[31m海"_s) << u"番組名に制御文字があります"_s;
    QTest::newRow("multi without boundary")
        << QByteArray("Content-type: application/x-multi-tv-program-info; charset=shift_jis\r\n")
        << u"複数番組の iEPG ファイルに boundary がありません"_s;
    QTest::newRow("multi without parts")
        << QByteArray("Content-type: application/x-multi-tv-program-info; boundary=b\r\n\r\nx\r\n")
        << u"複数番組の iEPG ファイルに番組がありません"_s;
    // Appending IepgSizeLimit spaces to a whole file puts it over the limit by the size of the
    // file.
    QTest::newRow("over 10 MB") << v1With(u"genre"_s, {}).append(IepgSizeLimit, ' ')
                                << u"ファイルが大きすぎます（iEPG のファイルは 10 MB まで）"_s;
}

void TestIepg::badInput()
{
    QFETCH(QByteArray, bytes);
    const IepgReading r = readIepg(bytes);
    QTEST(r.error, "error");
    // An error always comes with no programmes at all.
    QVERIFY(r.programmes.isEmpty());
}

void TestIepg::fileLimits()
{
    // The directory and its files are removed when dir goes out of scope.
    QTemporaryDir dir;
    // Exactly the limit is read; a byte more is refused before it is read.
    const QByteArray head = v1With(u"genre"_s, {});
    // The spaces pad the file to exactly IepgSizeLimit bytes.
    QByteArray bytes = head + QByteArray(IepgSizeLimit - head.size(), ' ');
    QVERIFY(writeBytes(dir.filePath(u"limit.tvpi"_s), bytes));
    QVERIFY(readIepgFile(dir.filePath(u"limit.tvpi"_s)).error.isEmpty());
    // One byte more than the limit.
    QVERIFY(writeBytes(dir.filePath(u"over.tvpi"_s), bytes + ' '));
    QCOMPARE(readIepgFile(dir.filePath(u"over.tvpi"_s)).error,
        u"ファイルが大きすぎます（iEPG のファイルは 10 MB まで）"_s);
    QVERIFY(!readIepgFile(dir.filePath(u"over.tvpi"_s)).unreadable); // read, and refused
    // A file that does not exist is unreadable, and the message quotes its path.
    QVERIFY(readIepgFile(dir.filePath(u"none.tvpi"_s)).unreadable);
    QCOMPARE(readIepgFile(dir.filePath(u"none.tvpi"_s)).error,
        dir.filePath(u"none.tvpi"_s) + u" がありません"_s);
    // A directory is refused as not a regular file.
    QCOMPARE(readIepgFile(dir.path()).error, dir.path() + u" は通常のファイルではありません"_s);
}

QTEST_GUILESS_MAIN(TestIepg)
#include "tst_iepg.moc"
