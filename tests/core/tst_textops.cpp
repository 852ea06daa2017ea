/*
 * Tests the text and number helpers through data-driven QTest rows: splitting a line into fields,
 * one-based search, weekday marks, reading numbers from text and printing them back, rounding into
 * a 16-bit integer range, clamping settings, splitting paths, and reading and building dates and
 * times. Each _data function lists inputs with their expected results, and the matching slot
 * fetches one row and compares one call. The last test repeats the number checks under a locale
 * whose decimal separator is a comma, so reading and printing must not follow that locale.
 */
#include "core/textops.h"
#include "support/coresupport.h"

#include <QTest>
#include <cfloat>
#include <limits>

using namespace ravivar;

using namespace Qt::StringLiterals;

// One slot pair per helper: the _data slot builds the rows and the plain slot runs once per row.
class TestTextOps : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void splitFields_data();
    void splitFields();
    void find_data();
    void find();
    void weekdayMark_data();
    void weekdayMark();
    void numberValue_data();
    void numberValue();
    void toInteger_data();
    void toInteger();
    void integerText_data();
    void integerText();
    void numberText_data();
    void numberText();
    void numberTextFloat_data();
    void numberTextFloat();
    void decimalText_data();
    void decimalText();
    void clampSetting_data();
    void clampSetting();
    void splitPath_data();
    void splitPath();
    void dateOf_data();
    void dateOf();
    void timeOf_data();
    void timeOf();
    void dateFromParts_data();
    void dateFromParts();
    void formats();
    void numbersUnderCommaLocale();
};

// Columns are text, separator, whether empty fields are skipped, the most fields to take, and the
// fields expected. With skipEmpty a run of separators counts as one and leading ones are dropped.
// Without it, each separator after another gives an empty field, but one at the very end adds
// none. Fields past count are dropped, not joined into the last.
void TestTextOps::splitFields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<bool>("skipEmpty");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("fields");

    QTest::newRow("blank runs count as one")
        << u"  a  b "_s << u" "_s << true << 4 << QStringList { u"a"_s, u"b"_s };
    QTest::newRow("adjacent commas give an empty field")
        << u"A,,B"_s << u","_s << false << 20 << QStringList { u"A"_s, QString(), u"B"_s };
    QTest::newRow("trailing comma gives no field")
        << u"A,B,"_s << u","_s << false << 20 << QStringList { u"A"_s, u"B"_s };
    QTest::newRow("empty text") << QString() << u" "_s << true << 4 << QStringList {};
    QTest::newRow("rest dropped after count")
        << u"a b c d e"_s << u" "_s << true << 4 << QStringList { u"a"_s, u"b"_s, u"c"_s, u"d"_s };
    QTest::newRow("leading separator gives an empty field")
        << u",A"_s << u","_s << false << 20 << QStringList { QString(), u"A"_s };
    QTest::newRow("leading separators skipped")
        << u",,A"_s << u","_s << true << 20 << QStringList { u"A"_s };
    QTest::newRow("separators only, kept empty")
        << u",,"_s << u","_s << false << 20 << QStringList { QString(), QString() };
    QTest::newRow("separators only, skipped") << u"   "_s << u" "_s << true << 4 << QStringList {};
    QTest::newRow("no separator: the whole text")
        << u"D1/12"_s << u","_s << false << 20 << QStringList { u"D1/12"_s };
    QTest::newRow("count 1 keeps the first field only")
        << u"a,b"_s << u","_s << false << 1 << QStringList { u"a"_s };
    QTest::newRow("count 0 finds nothing") << u"a,b"_s << u","_s << false << 0 << QStringList {};
    // The separator matches only as a whole, so the single colon inside b:c does not split it.
    QTest::newRow("separator of two characters")
        << u"a::b:c"_s << u"::"_s << false << 20 << QStringList { u"a"_s, u"b:c"_s };
    QTest::newRow("fields keep their tabs")
        << u"\ta\t b"_s << u" "_s << true << 4 << QStringList { u"\ta\t"_s, u"b"_s };
    QTest::newRow("Japanese text")
        << u"録画 予約　済"_s << u" "_s << true << 4 << QStringList { u"録画"_s, u"予約　済"_s };
    // An empty separator returns the whole text as one field instead of splitting forever.
    QTest::newRow("empty separator: no endless split")
        << u"abc"_s << QString() << true << 4 << QStringList { u"abc"_s };
}

// Fields keeps the whole text in slot 0 and the fields from slot 1 on. field always has count + 1
// slots whatever n is, so f[i + 1] is the i-th expected field. For a,b with count 1, n is 1, f[0]
// is a,b and f[1] is a.
void TestTextOps::splitFields()
{
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QFETCH(bool, skipEmpty);
    QFETCH(int, count);
    QFETCH(QStringList, fields);
    const Fields f = ravivar::splitFields(text, separator, skipEmpty, count);
    QCOMPARE(f.n, fields.size());
    QCOMPARE(f.field.size(), count + 1);
    QCOMPARE(f[0], text);
    for (int i = 0; i < fields.size(); ++i)
        QCOMPARE(f[i + 1], fields[i]);
}

// OneBased::find returns the 1-based position of sought from start, or 0 when it is not found. In
// a;b;c the first ; from 1 is at 2, and from 3 the next is at 4. An empty sought matches at start
// itself, but in an empty text it gives 0, and a start past the end gives 0.
void TestTextOps::find_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sought");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("expected");

    QTest::newRow("first occurrence") << u"a;b;c"_s << u";"_s << 1 << 2;
    QTest::newRow("from a later position") << u"a;b;c"_s << u";"_s << 3 << 4;
    QTest::newRow("not found") << u"abc"_s << u";"_s << 1 << 0;
    QTest::newRow("case matters") << u"abc"_s << u"B"_s << 1 << 0;
    QTest::newRow("empty sought at the start") << u"abc"_s << QString() << 1 << 1;
    QTest::newRow("empty sought at a later start") << u"abc"_s << QString() << 3 << 3;
    QTest::newRow("empty sought in an empty text") << QString() << QString() << 1 << 0;
    QTest::newRow("start past the end") << u"abc"_s << u"c"_s << 4 << 0;
    // Positions count QString characters, so the ; after two kanji is at 3.
    QTest::newRow("counts characters, not bytes") << u"予約;x"_s << u";"_s << 1 << 3;
}

void TestTextOps::find()
{
    QFETCH(QString, text);
    QFETCH(QString, sought);
    QFETCH(int, start);
    QFETCH(int, expected);
    QCOMPARE(OneBased::find(text, sought, start), expected);
}

// weekdayMark gives the one-kanji weekday and a blank for the date at the front of the text,
// ignoring a time after it; text with no date gives an empty string.
void TestTextOps::weekdayMark_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("expected");

    QTest::newRow("Sunday") << u"2000/01/09"_s << u"日 "_s;
    QTest::newRow("Monday") << u"2000/01/10"_s << u"月 "_s;
    QTest::newRow("Tuesday") << u"2000/01/11"_s << u"火 "_s;
    QTest::newRow("Wednesday") << u"2000/01/12"_s << u"水 "_s;
    QTest::newRow("Thursday") << u"2000/01/13"_s << u"木 "_s;
    QTest::newRow("Friday") << u"2000/01/14"_s << u"金 "_s;
    QTest::newRow("Saturday") << u"2000/01/15"_s << u"土 "_s;
    QTest::newRow("leap day") << u"2000/2/29"_s << u"火 "_s;
    QTest::newRow("date and time") << u"2024/12/31,23:59:59"_s << u"火 "_s;
    QTest::newRow("not a date") << u"Mon"_s << QString();
}

void TestTextOps::weekdayMark()
{
    QFETCH(QString, date);
    QFETCH(QString, expected);
    QCOMPARE(ravivar::weekdayMark(date), expected);
}

void TestTextOps::numberValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");

    QTest::newRow("digits") << u"35"_s << 35.0;
    QTest::newRow("leading blank") << u" 35"_s << 35.0;
    QTest::newRow("stops at a parenthesis") << u"12(50)"_s << 12.0;
    QTest::newRow("blanks inside ignored") << u"1 2"_s << 12.0;
    QTest::newRow("tabs and line feeds ignored") << u"\t-\n3 .5"_s << -3.5;
    QTest::newRow("letters") << u"abc"_s << 0.0;
    QTest::newRow("empty") << QString() << 0.0;
    QTest::newRow("plus sign") << u"+7"_s << 7.0;
    QTest::newRow("two signs") << u"--5"_s << 0.0;
    QTest::newRow("sign alone") << u"-"_s << 0.0;
    QTest::newRow("one decimal point only") << u"1.2.3"_s << 1.2;
    QTest::newRow("no integer digit") << u".5"_s << 0.5;
    QTest::newRow("exponent") << u"1E3"_s << 1000.0;
    QTest::newRow("small e, negative exponent") << u"25e-2"_s << 0.25;
    QTest::newRow("E without digits") << u"2E"_s << 2.0;
    QTest::newRow("E and sign without digits") << u"2E+x"_s << 2.0;
    QTest::newRow("digits after text are not read") << u"12abc34"_s << 12.0;
    // A full-width blank or digit ends the number at once, so both rows give 0.
    QTest::newRow("full-width space is not a blank") << u"　35"_s << 0.0;
    QTest::newRow("full-width digits are not digits") << u"３５"_s << 0.0;
    // A carriage return is not skipped like a line feed: 3\r5 gives 3.
    QTest::newRow("carriage return ends the number") << u"3\r5"_s << 3.0;
    QTest::newRow("too large for a double") << u"1E999"_s << DBL_MAX;
    QTest::newRow("too small for a double") << u"-1E999"_s << -DBL_MAX;
}

void TestTextOps::numberValue()
{
    QFETCH(QString, text);
    QFETCH(double, expected);
    QCOMPARE(ravivar::numberValue(text), expected);
}

// toInteger rounds halves to even (2.5 to 2, 3.5 to 4, -2.5 to -2) and clamps to -32768..32767.
// fitsInteger tells whether no clamping was needed. 32767.5 rounds to the even 32768, so it clamps
// to 32767 and does not fit. NaN gives 0 and does not fit.
void TestTextOps::toInteger_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("fits"); // no clamping needed

    QTest::newRow("2.5 to even below") << 2.5 << 2 << true;
    QTest::newRow("3.5 to even above") << 3.5 << 4 << true;
    QTest::newRow("7.5") << 7.5 << 8 << true;
    QTest::newRow("-2.5") << -2.5 << -2 << true;
    QTest::newRow("-3.5") << -3.5 << -4 << true;
    QTest::newRow("0.5") << 0.5 << 0 << true;
    QTest::newRow("just below a half") << 2.4999999 << 2 << true;
    QTest::newRow("just above a half") << 2.5000001 << 3 << true;
    QTest::newRow("largest") << 32767.0 << 32767 << true;
    QTest::newRow("smallest") << -32768.0 << -32768 << true;
    QTest::newRow("rounds past the top") << 32767.5 << 32767 << false;
    QTest::newRow("above the range") << 40000.0 << 32767 << false;
    QTest::newRow("below the range") << -40000.0 << -32768 << false;
    QTest::newRow("largest double") << DBL_MAX << 32767 << false;
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0 << false;
}

void TestTextOps::toInteger()
{
    QFETCH(double, x);
    QFETCH(int, expected);
    QFETCH(bool, fits);
    QCOMPARE(ravivar::toInteger(x), expected);
    QCOMPARE(ravivar::fitsInteger(x), fits);
}

// integerText has no leading blank for non-negative values, unlike numberText.
void TestTextOps::integerText_data()
{
    QTest::addColumn<int>("i");
    QTest::addColumn<QString>("expected");

    QTest::newRow("one") << 1 << u"1"_s;
    QTest::newRow("zero") << 0 << u"0"_s;
    QTest::newRow("negative") << -5 << u"-5"_s;
    QTest::newRow("largest") << 32767 << u"32767"_s;
}

void TestTextOps::integerText()
{
    QFETCH(int, i);
    QFETCH(QString, expected);
    QCOMPARE(ravivar::integerText(i), expected);
}

// numberText puts a blank where a minus would go, so 35 gives " 35" and -5 gives "-5"; negative
// zero prints as " 0". Doubles show up to 15 digits plainly. 1e15 needs 16 digits, so it switches
// to E notation with a signed, two-digit exponent.
void TestTextOps::numberText_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<QString>("expected");

    QTest::newRow("35") << 35.0 << u" 35"_s;
    QTest::newRow("negative") << -5.0 << u"-5"_s;
    QTest::newRow("zero") << 0.0 << u" 0"_s;
    QTest::newRow("negative zero") << -0.0 << u" 0"_s;
    QTest::newRow("fraction") << 1.5 << u" 1.5"_s;
    QTest::newRow("6500") << 6500.0 << u" 6500"_s;
    QTest::newRow("15 digits") << 123456789012345.0 << u" 123456789012345"_s;
    QTest::newRow("exponent") << 1e15 << u" 1E+15"_s;
}

void TestTextOps::numberText()
{
    QFETCH(double, x);
    QFETCH(QString, expected);
    QCOMPARE(ravivar::numberText(x), expected);
}

// The float overload keeps at most seven significant digits: 1234.5678 rounds to 1234.568, and
// 12345678, with eight, becomes 1.234568E+07. Digits are the shortest that read back as the same
// float, so 0.1f prints as 0.1. Round values of up to seven digits such as 1200000 stay plain.
// 0.0001 stays plain while 1e-5 takes an exponent.
void TestTextOps::numberTextFloat_data()
{
    QTest::addColumn<float>("x");
    QTest::addColumn<QString>("expected");

    QTest::newRow("100") << 100.0f << u" 100"_s;
    QTest::newRow("2800") << 2800.0f << u" 2800"_s;
    QTest::newRow("6195") << 6195.0f << u" 6195"_s;
    QTest::newRow("zero") << 0.0f << u" 0"_s;
    QTest::newRow("negative") << -15.0f << u"-15"_s;
    QTest::newRow("half") << 2800.5f << u" 2800.5"_s;
    QTest::newRow("seven digits at most") << 1234.5678f << u" 1234.568"_s;
    QTest::newRow("shortest that reads back") << 0.1f << u" 0.1"_s;
    QTest::newRow("a third") << 1.0f / 3.0f << u" 0.3333333"_s;
    QTest::newRow("round millions stay plain") << 1200000.0f << u" 1200000"_s;
    QTest::newRow("eight digits take an exponent") << 12345678.0f << u" 1.234568E+07"_s;
    QTest::newRow("ten million") << 1e7f << u" 1E+07"_s;
    QTest::newRow("small") << 0.0001f << u" 0.0001"_s;
    QTest::newRow("very small") << 1e-5f << u" 1E-05"_s;
}

void TestTextOps::numberTextFloat()
{
    QFETCH(float, x);
    QFETCH(QString, expected);
    QCOMPARE(ravivar::numberText(x), expected);
}

// decimalText prints like numberText but with no leading blank, at 15 significant digits: 0.1 +
// 0.2 rounds to 0.3, and a third shows fifteen threes.
void TestTextOps::decimalText_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<QString>("expected");

    QTest::newRow("12") << 12.0 << u"12"_s;
    QTest::newRow("1.5") << 1.5 << u"1.5"_s;
    QTest::newRow("negative") << -0.25 << u"-0.25"_s;
    QTest::newRow("zero") << 0.0 << u"0"_s;
    QTest::newRow("15 digits hide binary noise") << 0.1 + 0.2 << u"0.3"_s;
    QTest::newRow("a third") << 1.0 / 3.0 << u"0.333333333333333"_s;
    QTest::newRow("exponent") << 1e15 << u"1E+15"_s;
}

void TestTextOps::decimalText()
{
    QFETCH(double, x);
    QFETCH(QString, expected);
    QCOMPARE(ravivar::decimalText(x), expected);
}

// clampSetting reads a number from the text and caps it only from above: -5 stays -5, text with no
// number gives 0, and 1E300 is capped at 32000.
void TestTextOps::clampSetting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("expected");

    QTest::newRow("above the limit") << u"7000"_s << 6500.0 << 6500.0;
    QTest::newRow("at the limit") << u"6500"_s << 6500.0 << 6500.0;
    QTest::newRow("no lower limit") << u"-5"_s << 6500.0 << -5.0;
    QTest::newRow("not a number") << u"abc"_s << 255.0 << 0.0;
    QTest::newRow("fraction kept") << u"12.5"_s << 6500.0 << 12.5;
    QTest::newRow("far above") << u"1E300"_s << 32000.0 << 32000.0;
}

void TestTextOps::clampSetting()
{
    QFETCH(QString, text);
    QFETCH(double, max);
    QFETCH(double, expected);
    QCOMPARE(ravivar::clampSetting(text, max), expected);
}

// Parts are the drive letter without its colon, the folder with its trailing separator, the name,
// and the extension without its dot. Slash and backslash both end a folder. The last dot after the
// last separator starts the extension, so a dot in a folder name does not count and .hidden is all
// extension. A letter and colon at the start is a drive; a colon further in stays in the name.
void TestTextOps::splitPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("parts"); // drive, folder, name, extension

    QTest::newRow("drive, folder, name and extension")
        << u"C:\\data\\list.lst"_s << QStringList { u"C"_s, u"\\data\\"_s, u"list"_s, u"lst"_s };
    QTest::newRow("bare name") << u"list"_s
                               << QStringList { QString(), QString(), u"list"_s, QString() };
    QTest::newRow("slashes separate folders")
        << u"/home/u/RAVIVAR.LST"_s
        << QStringList { QString(), u"/home/u/"_s, u"RAVIVAR"_s, u"LST"_s };
    QTest::newRow("both separators")
        << u"data\\a/b.c"_s << QStringList { QString(), u"data\\a/"_s, u"b"_s, u"c"_s };
    QTest::newRow("dot in a folder name")
        << u"/home/u.d/list"_s << QStringList { QString(), u"/home/u.d/"_s, u"list"_s, QString() };
    QTest::newRow("last dot begins the extension")
        << u"a.tar.gz"_s << QStringList { QString(), QString(), u"a.tar"_s, u"gz"_s };
    QTest::newRow("trailing dot") << u"name."_s
                                  << QStringList { QString(), QString(), u"name"_s, QString() };
    QTest::newRow("leading dot") << u".hidden"_s
                                 << QStringList { QString(), QString(), QString(), u"hidden"_s };
    QTest::newRow("folder only") << u"/tmp/"_s
                                 << QStringList { QString(), u"/tmp/"_s, QString(), QString() };
    QTest::newRow("drive without folder")
        << u"X:list.lst"_s << QStringList { u"X"_s, QString(), u"list"_s, u"lst"_s };
    QTest::newRow("colon later is no drive")
        << u"ab:c.d"_s << QStringList { QString(), QString(), u"ab:c"_s, u"d"_s };
    QTest::newRow("Japanese names")
        << u"/予約/録画.LST"_s << QStringList { QString(), u"/予約/"_s, u"録画"_s, u"LST"_s };
    QTest::newRow("empty") << QString()
                           << QStringList { QString(), QString(), QString(), QString() };
}

// Compares all four parts as one list, so a failure shows every part at once.
void TestTextOps::splitPath()
{
    QFETCH(QString, path);
    QFETCH(QStringList, parts);
    const PathParts p = ravivar::splitPath(path);
    QCOMPARE((QStringList { p.drive, p.folder, p.name, p.extension }), parts);
}

// dateOf accepts a four-digit year and a one- or two-digit month and day separated by slashes.
// Blanks may surround it, and a time may follow after a comma or blank. The date must exist and
// any time after it must be valid. An invalid QDate in a row means dateOf must return no value.
void TestTextOps::dateOf_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("expected"); // invalid: rejected

    QTest::newRow("two-digit month and day") << u"2000/01/09"_s << QDate(2000, 1, 9);
    QTest::newRow("one-digit month and day") << u"2000/1/9"_s << QDate(2000, 1, 9);
    QTest::newRow("blanks around") << u" 2000/1/9 "_s << QDate(2000, 1, 9);
    QTest::newRow("date and time with a comma") << u"2000/01/09,07:30:00"_s << QDate(2000, 1, 9);
    QTest::newRow("date and time with a blank") << u"2000/01/09 7:30"_s << QDate(2000, 1, 9);
    QTest::newRow("leap day") << u"2000/2/29"_s << QDate(2000, 2, 29);
    QTest::newRow("no leap day in 1900") << u"1900/2/29"_s << QDate();
    QTest::newRow("day 30 of February") << u"2000/02/30"_s << QDate();
    QTest::newRow("month 13") << u"2000/13/01"_s << QDate();
    QTest::newRow("month 0") << u"2000/00/10"_s << QDate();
    QTest::newRow("day 0") << u"2000/01/00"_s << QDate();
    QTest::newRow("two-digit year") << u"00/01/09"_s << QDate();
    QTest::newRow("five-digit year") << u"20000/01/09"_s << QDate();
    QTest::newRow("three-digit month") << u"2000/001/09"_s << QDate();
    QTest::newRow("hyphens") << u"2000-01-09"_s << QDate();
    QTest::newRow("weekday name") << u"Mon"_s << QDate();
    QTest::newRow("weekday kanji") << u"日"_s << QDate();
    QTest::newRow("empty") << QString() << QDate();
    // Anything else after the day rejects the whole text.
    QTest::newRow("trailing text") << u"2000/01/09x"_s << QDate();
    QTest::newRow("impossible time after the date") << u"2000/01/09,25:00"_s << QDate();
    QTest::newRow("missing day") << u"2000/01/"_s << QDate();
}

// The expected QDate's validity says whether a value must come back; the dates are compared only
// when one did. ::dateOf names the free function that this slot's name hides.
void TestTextOps::dateOf()
{
    QFETCH(QString, text);
    QFETCH(QDate, expected);
    const std::optional<QDate> d = ::dateOf(text);
    QCOMPARE(d.has_value(), expected.isValid());
    if (d)
        QCOMPARE(*d, expected);
}

// timeOf takes one- or two-digit hours 0..23, minutes 0..59 and optional seconds 0..59, joined by
// colons. Every colon must be followed by digits, and anything else gives no value. An invalid
// QTime in a row means rejection.
void TestTextOps::timeOf_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QTime>("expected"); // invalid: rejected

    QTest::newRow("HH:MM:SS") << u"07:30:00"_s << QTime(7, 30);
    QTest::newRow("H:MM") << u"7:30"_s << QTime(7, 30);
    QTest::newRow("last second of the day") << u"23:59:59"_s << QTime(23, 59, 59);
    QTest::newRow("midnight") << u"0:00"_s << QTime(0, 0);
    QTest::newRow("blanks around") << u" 7:30 "_s << QTime(7, 30);
    QTest::newRow("hour 24") << u"24:00"_s << QTime();
    QTest::newRow("minute 60") << u"7:60"_s << QTime();
    QTest::newRow("second 60") << u"7:30:60"_s << QTime();
    QTest::newRow("hour only") << u"7"_s << QTime();
    QTest::newRow("colon without minutes") << u"7:"_s << QTime();
    QTest::newRow("minutes only") << u":30"_s << QTime();
    QTest::newRow("colon without seconds") << u"7:30:"_s << QTime();
    QTest::newRow("dot") << u"7.30"_s << QTime();
    QTest::newRow("four parts") << u"07:30:00:00"_s << QTime();
    QTest::newRow("negative hour") << u"-1:30"_s << QTime();
    QTest::newRow("three-digit hour") << u"007:30"_s << QTime();
    QTest::newRow("letters") << u"abc"_s << QTime();
    QTest::newRow("empty") << QString() << QTime();
}

void TestTextOps::timeOf()
{
    QFETCH(QString, text);
    QFETCH(QTime, expected);
    const std::optional<QTime> t = ::timeOf(text);
    QCOMPARE(t.has_value(), expected.isValid());
    if (t)
        QCOMPARE(*t, expected);
}

// Unlike dateOf, dateFromParts accepts a month and day out of range and carries them over. Month
// 13 is January of the next year, and day 0 is the last day of the month before. Day 100 of
// January in a leap year passes 31 + 29 + 31 = 91 days and lands on the 9th of April.
void TestTextOps::dateFromParts_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<QDate>("expected");

    QTest::newRow("plain") << 2000 << 1 << 9 << QDate(2000, 1, 9);
    QTest::newRow("day 33 of January") << 2000 << 1 << 33 << QDate(2000, 2, 2);
    QTest::newRow("day 30 of a leap February") << 2000 << 2 << 30 << QDate(2000, 3, 1);
    QTest::newRow("day 29 of a common February") << 1999 << 2 << 29 << QDate(1999, 3, 1);
    QTest::newRow("over several months") << 2000 << 1 << 100 << QDate(2000, 4, 9);
    QTest::newRow("into the next year") << 2000 << 12 << 32 << QDate(2001, 1, 1);
    QTest::newRow("a whole leap year on") << 2000 << 1 << 367 << QDate(2001, 1, 1);
    QTest::newRow("month 13") << 2000 << 13 << 1 << QDate(2001, 1, 1);
    QTest::newRow("day 0 is the day before") << 2000 << 3 << 0 << QDate(2000, 2, 29);
}

void TestTextOps::dateFromParts()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(QDate, expected);
    QCOMPARE(::dateFromParts(year, month, day), expected);
}

// Dates use a four-digit year and two-digit month and day with slashes, times use HH:MM:SS, and
// the two join with a comma. formatFixed2 always shows two decimals, and 1 + 0.3 + 0.02 prints as
// 1.32 despite binary rounding. weekdayOf counts Sunday as 1 and Saturday as 7.
void TestTextOps::formats()
{
    const QDateTime moment(QDate(2000, 1, 9), QTime(7, 5));
    QCOMPARE(formatDate(moment.date()), u"2000/01/09"_s);
    QCOMPARE(formatTime(moment.time()), u"07:05:00"_s);
    QCOMPARE(formatDateTime(moment), u"2000/01/09,07:05:00"_s);
    QCOMPARE(formatFixed2(1.3), u"1.30"_s);
    QCOMPARE(formatFixed2(1 + 3 * 0.1 + 2 * 0.01), u"1.32"_s);
    QCOMPARE(formatFixed2(0), u"0.00"_s);
    QCOMPARE(weekdayOf(QDate(2000, 1, 9)), 1);
    QCOMPARE(weekdayOf(QDate(2000, 1, 15)), 7);
}

void TestTextOps::numbersUnderCommaLocale()
{
    // When german reports it could not be set up, the test is skipped with the reason it gives.
    CommaDecimalLocale german;
    if (!german.ok())
        QSKIP(qPrintable(german.why()));
    // Under the comma locale every helper must still read and print a dot as the decimal point,
    // and a comma still ends a number.
    QCOMPARE(ravivar::numberValue(u"1.5"_s), 1.5);
    QCOMPARE(ravivar::numberValue(u"35.6)"_s), 35.6);
    QCOMPARE(ravivar::numberValue(u"1,5"_s), 1.0); // a comma ends the number, as everywhere
    QCOMPARE(ravivar::numberValue(u"-2.5E1x"_s), -25.0);
    QCOMPARE(ravivar::numberValue(u"1E999"_s), DBL_MAX);
    QCOMPARE(ravivar::decimalText(1.5), u"1.5"_s);
    QCOMPARE(ravivar::numberText(-0.25), u"-0.25"_s);
    QCOMPARE(ravivar::numberText(1000.7f), u" 1000.7"_s);
    QCOMPARE(ravivar::numberText(3456.5f), u" 3456.5"_s);
    QCOMPARE(formatFixed2(1.32), u"1.32"_s);
    QCOMPARE(ravivar::clampSetting(u"12.5"_s, 6500), 12.5);
}

QTEST_GUILESS_MAIN(TestTextOps)
#include "tst_textops.moc"
