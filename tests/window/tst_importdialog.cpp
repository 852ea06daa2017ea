// The confirmation of a programme from a TV guide, as a user fills it in: the first-seen
// station asked, margins changed, clashes shown, and OK writing a CP932 list as CP932.

#include "core/context.h"
#include "core/textfile.h"
#include "schedule/iepg.h"
#include "settings/iepgsettings.h"
#include "support/testsupport.h"
#include "window/importdialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using namespace ravivar;

using namespace Qt::StringLiterals;

namespace {

const QString Title = u"ドラマ「春の海」第１回"_s;

struct Setup
{
    TestApp app;
    QString reserv;
    QByteArray listBefore;
    QList<Programme> programmes;

    Setup()
    {
        reserv = app.path(u"RAVIVAR.LST"_s);
        // A list kept on Windows: CP932 with CRLF, one line due during the programme.
        listBefore = encodeText(u";予約\r\n2030/01/09 21:30 TVON ;映画\r\n"_s, TextEncoding::Cp932);
        writeBytes(reserv, listBefore);
        const QString macros = app.writeFile(u"RAVIVAR.MAC"_s,
            { u"CH1 D1/1"_s, u"CH3 D1/3"_s, u"REC D2/1"_s, u"STOP D2/2"_s, u"TVON D1/9"_s });
        app.writeFile(u"RAVIVAR.INI"_s, programSettings(reserv, macros, app.path(u"nounit"_s)));
        programmes = readIepgFile(fixturePath(u"iepg/v1-crlf.tvpi"_s)).programmes;
    }
};

template <typename T> T *child(QWidget &w, const QString &name)
{
    return w.findChild<T *>(name);
}

QPushButton *okButton(QWidget &w)
{
    return w.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
}

} // namespace

class TestImportDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { isolateUserFolders(); }
    void firstSeenStationAskedAndRemembered();
    void linesInError();
};

void TestImportDialog::firstSeenStationAskedAndRemembered()
{
    Setup s;
    QCOMPARE(s.programmes.size(), 1);
    {
        ImportDialog dialog(*s.app.ctx, s.programmes);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QString shown = [&dialog] {
            QString all;
            for (const QLabel *label : dialog.findChildren<QLabel *>())
                all += label->text() + u'\n';
            return all;
        }();
        QVERIFY2(shown.contains(Title), qPrintable(shown));
        QVERIFY(shown.contains(u"2030/01/09(水) 21:00–21:54"_s));
        QVERIFY(shown.contains(u"初めての放送局です"_s));
        // The clash: the film at 21:30.
        QCOMPARE(dialog.clashes(), QStringList({ u"2030/01/09 21:30 TVON ;映画"_s }));
        QVERIFY(child<QLabel>(dialog, u"lblClashes"_s)->text().contains(u"21:30 TVON"_s));

        // The station's macro, typed with completion from the macro names.
        QComboBox *station = child<QComboBox>(dialog, u"cboStation_0"_s);
        QVERIFY(station);
        QCOMPARE(station->currentText(), QString());
        QVERIFY(station->findText(u"CH3"_s) >= 0);
        station->setFocus();
        QTest::keyClicks(station, u"CH1"_s);
        child<QSpinBox>(dialog, u"spnStartMargin"_s)->setValue(5);
        child<QSpinBox>(dialog, u"spnEndMargin"_s)->setValue(10);
        const QStringList expected
            = { u"2030/01/09 20:55 CH1,REC ;"_s + Title, u"2030/01/09 22:04 STOP ;"_s + Title };
        QCOMPARE(dialog.lines(), expected);
        QCOMPARE(child<QPlainTextEdit>(dialog, u"txtImportLines"_s)->toPlainText(),
            expected.join(u'\n'));
        QVERIFY(okButton(dialog)->isEnabled());
        QTest::mouseClick(okButton(dialog), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        // The CP932 list is still CP932 with CRLF, the old bytes untouched.
        QByteArray after = s.listBefore;
        for (const QString &line : expected)
            after += encodeText(line, TextEncoding::Cp932) + "\r\n";
        QCOMPARE(readBytes(s.reserv), after);
        QCOMPARE(stationMacro(*s.app.ctx, u"ＮＨＫ総合"_s), u"CH1"_s);
        QCOMPARE(loadIepgSettings(*s.app.ctx).startMargin, 5);
        QCOMPARE(loadIepgSettings(*s.app.ctx).endMargin, 10);
        QVERIFY(s.app.dialogs().shown.isEmpty());
    }
    // The next time, the station is known and the margins are those chosen.
    ImportDialog again(*s.app.ctx, s.programmes);
    QCOMPARE(child<QComboBox>(again, u"cboStation_0"_s)->currentText(), u"CH1"_s);
    QCOMPARE(again.lines().first(), u"2030/01/09 20:55 CH1,REC ;"_s + Title);
    QVERIFY(again.findChildren<QLabel *>().size() > 0);
    for (const QLabel *label : again.findChildren<QLabel *>())
        QVERIFY(!label->text().contains(u"初めての放送局です"_s));
    // The lines just added clash with themselves now: shown, so a second import is noticed.
    QCOMPARE(again.clashes().size(), 3);
}

void TestImportDialog::linesInError()
{
    Setup s;
    ImportDialog dialog(*s.app.ctx, s.programmes);
    child<QComboBox>(dialog, u"cboStation_0"_s)->setCurrentText(u"CH9"_s);
    QCOMPARE(
        dialog.errors(), QStringList({ u"2030/01/09 20:59 CH9,REC => ;"_s + Title + u" [CH9]"_s }));
    QVERIFY(!okButton(dialog)->isEnabled());
    QVERIFY(child<QLabel>(dialog, u"lblImportErrors"_s)->text().contains(u"[CH9]"_s));
    dialog.accept(); // refused: nothing written, nothing remembered
    QCOMPARE(readBytes(s.reserv), s.listBefore);
    QCOMPARE(stationMacro(*s.app.ctx, u"ＮＨＫ総合"_s), std::nullopt);

    child<QLineEdit>(dialog, u"txtRecordMacro"_s)->clear();
    QVERIFY(dialog.errors().contains(u"録画のマクロを指定してください"_s));
    child<QLineEdit>(dialog, u"txtRecordMacro"_s)->setText(u"REC"_s);
    child<QComboBox>(dialog, u"cboStation_0"_s)->setCurrentText(u"CH3"_s);
    QVERIFY(dialog.errors().isEmpty());
    QVERIFY(okButton(dialog)->isEnabled());
}

QTEST_MAIN(TestImportDialog)
#include "tst_importdialog.moc"
