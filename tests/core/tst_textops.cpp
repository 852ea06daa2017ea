#include "core/textops.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestTextOps : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void splitFields_data();
    void splitFields();
};

void TestTextOps::splitFields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<bool>("skipEmpty");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("fields");

    QTest::newRow("blank runs count as one") << u"  a  b "_s << u" "_s << true << 4 << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("adjacent commas give an empty field") << u"A,,B"_s << u","_s << false << 20 << QStringList{u"A"_s, QString(), u"B"_s};
    QTest::newRow("trailing comma gives no field") << u"A,B,"_s << u","_s << false << 20 << QStringList{u"A"_s, u"B"_s};
    QTest::newRow("empty text") << QString() << u" "_s << true << 4 << QStringList{};
    QTest::newRow("rest dropped after count") << u"a b c d e"_s << u" "_s << true << 4 << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s};
}

void TestTextOps::splitFields()
{
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QFETCH(bool, skipEmpty);
    QFETCH(int, count);
    QFETCH(QStringList, fields);
    const Fields f = SplitFields(text, separator, skipEmpty, count);
    QCOMPARE(f.n, fields.size());
    QCOMPARE(f.field.size(), count + 1);
    QCOMPARE(f[0], text);
    for (int i = 0; i < fields.size(); ++i)
        QCOMPARE(f[i + 1], fields[i]);
}

QTEST_GUILESS_MAIN(TestTextOps)
#include "tst_textops.moc"
