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
#include <QListView>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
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

// Every text a view of the dialog shows: its labels and the cells of its tables and lists.
QString shownText(QWidget &w)
{
    QString all;
    for (const QLabel *label : w.findChildren<QLabel *>())
        all += label->text() + u'\n';
    for (const QAbstractItemView *view : w.findChildren<QAbstractItemView *>()) {
        const QAbstractItemModel *m = view->model();
        for (int row = 0; row < m->rowCount(); ++row) {
            for (int col = 0; col < m->columnCount(); ++col)
                all += m->index(row, col).data().toString() + u'\n';
        }
    }
    return all;
}

QStringList listed(QWidget &w, const QString &name)
{
    QStringList out;
    const QAbstractItemModel *m = w.findChild<QAbstractItemView *>(name)->model();
    for (int row = 0; row < m->rowCount(); ++row)
        out.append(m->index(row, 0).data().toString());
    return out;
}

// A multi-programme guide file of n programmes, a minute apart from 2030/01/09 0:00.
QByteArray guide(int n)
{
    QString text
        = u"Content-type: application/x-multi-tv-program-info; boundary=b; charset=utf-8\r\n\r\n"_s;
    for (int i = 0; i < n; ++i) {
        const QTime start = QTime(0, 0).addSecs(60 * (i % 1380));
        text += u"--b\r\nContent-type: application/x-tv-program-info\r\n\r\nversion: 1\r\n"
                u"station: ＮＨＫ総合\r\nyear: 2030\r\nmonth: 1\r\ndate: %1\r\nstart: %2\r\n"
                u"end: %3\r\nprogram-title: 番組%4\r\n\r\n"_s.arg(9 + i / 1380)
                    .arg(start.toString(u"H:mm"_s), start.addSecs(50 * 60).toString(u"H:mm"_s))
                    .arg(i);
    }
    return (text + u"--b--\r\n"_s).toUtf8();
}

} // namespace

class TestImportDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { isolateUserFolders(); }
    void firstSeenStationAskedAndRemembered();
    void linesInError();
    void bigGuideLeavesTheWindowFree();
    void sameProgrammeTwiceInOneFile();
};

void TestImportDialog::firstSeenStationAskedAndRemembered()
{
    Setup s;
    QCOMPARE(s.programmes.size(), 1);
    {
        ImportDialog dialog(*s.app.ctx, s.programmes);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTRY_VERIFY(!dialog.reviewing());
        const QString shown = shownText(dialog);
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
        // OK waits for the lines of the choices shown.
        QVERIFY(!okButton(dialog)->isEnabled());
        QTRY_VERIFY(!dialog.reviewing());
        const QStringList expected
            = { u"2030/01/09 20:55 CH1,REC ;"_s + Title, u"2030/01/09 22:04 STOP ;"_s + Title };
        QCOMPARE(dialog.lines(), expected);
        QCOMPARE(listed(dialog, u"lstImportLines"_s), expected);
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
    QTRY_VERIFY(!again.reviewing());
    QVERIFY(!shownText(again).contains(u"初めての放送局です"_s));
    // The same programme again: its lines are there already, so nothing is added, and it says so.
    const QStringList added
        = { u"2030/01/09 20:55 CH1,REC ;"_s + Title, u"2030/01/09 22:04 STOP ;"_s + Title };
    QCOMPARE(again.lines(), QStringList());
    QCOMPARE(again.present(), added);
    QVERIFY(child<QLabel>(again, u"lblImportStatus"_s)->text().contains(u"すでに予約にあります"_s));
    QCOMPARE(again.clashes(), QStringList({ u"2030/01/09 21:30 TVON ;映画"_s }));
    QVERIFY(!okButton(again)->isEnabled());
    const QByteArray before = readBytes(s.reserv);
    again.accept();
    QCOMPARE(readBytes(s.reserv), before);

    // A margin changed: the start line is new, the stop line is there already.
    child<QSpinBox>(again, u"spnStartMargin"_s)->setValue(3);
    QTRY_VERIFY(!again.reviewing());
    QCOMPARE(again.lines(), QStringList({ u"2030/01/09 20:57 CH1,REC ;"_s + Title }));
    QCOMPARE(again.present(), QStringList({ added.last() }));
    QVERIFY(okButton(again)->isEnabled());
}

void TestImportDialog::linesInError()
{
    Setup s;
    ImportDialog dialog(*s.app.ctx, s.programmes);
    child<QComboBox>(dialog, u"cboStation_0"_s)->setCurrentText(u"CH9"_s);
    dialog.accept(); // the lines are being worked out: nothing written
    QCOMPARE(readBytes(s.reserv), s.listBefore);
    QTRY_VERIFY(!dialog.reviewing());
    QCOMPARE(
        dialog.errors(), QStringList({ u"2030/01/09 20:59 CH9,REC => ;"_s + Title + u" [CH9]"_s }));
    QVERIFY(!okButton(dialog)->isEnabled());
    QVERIFY(child<QLabel>(dialog, u"lblImportErrors"_s)->text().contains(u"[CH9]"_s));
    dialog.accept(); // refused: nothing written, nothing remembered
    QCOMPARE(readBytes(s.reserv), s.listBefore);
    QCOMPARE(stationMacro(*s.app.ctx, u"ＮＨＫ総合"_s), std::nullopt);

    child<QLineEdit>(dialog, u"txtRecordMacro"_s)->clear();
    QTRY_VERIFY(!dialog.reviewing());
    QVERIFY(dialog.errors().contains(u"録画のマクロを指定してください"_s));
    child<QLineEdit>(dialog, u"txtRecordMacro"_s)->setText(u"REC"_s);
    child<QComboBox>(dialog, u"cboStation_0"_s)->setCurrentText(u"CH3"_s);
    QTRY_VERIFY(!dialog.reviewing());
    QVERIFY(dialog.errors().isEmpty());
    QVERIFY(okButton(dialog)->isEnabled());
}

void TestImportDialog::bigGuideLeavesTheWindowFree()
{
    Setup s;
    QVERIFY(rememberStation(*s.app.ctx, u"ＮＨＫ総合"_s, u"CH1"_s));
    const QString path = s.app.path(u"guide.tvpi"_s);
    QVERIFY(writeBytes(path, guide(3000)));
    QWidget window;
    openImportDialog(*s.app.ctx, path, &window);
    // The file is read away from the window's thread: the dialog comes once it is read.
    QVERIFY(!window.findChild<ImportDialog *>());
    ImportDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = window.findChild<ImportDialog *>()));
    // A row for each programme in one table, not widgets by the thousand.
    QCOMPARE(child<QTableView>(*dialog, u"tblProgrammes"_s)->model()->rowCount(), 3000);
    QVERIFY2(dialog->findChildren<QWidget *>().size() < 200,
        qPrintable(QString::number(dialog->findChildren<QWidget *>().size())));
    QVERIFY(dialog->reviewing());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->reviewing(), 60000);
    QCOMPARE(dialog->lines().size(), 6000);
    QCOMPARE(
        dialog->lines().at(4), u"2030/01/09 0:01 CH1,REC ;番組2"_s.replace(u" 0:"_s, u" 00:"_s));
    QCOMPARE(listed(*dialog, u"lstImportLines"_s), dialog->lines());
    QCOMPARE(dialog->errors(), QStringList());
    QCOMPARE(dialog->clashes(), QStringList({ u"2030/01/09 21:30 TVON ;映画"_s }));
    QVERIFY(okButton(*dialog)->isEnabled());
}

void TestImportDialog::sameProgrammeTwiceInOneFile()
{
    Setup s;
    QVERIFY(rememberStation(*s.app.ctx, u"ＮＨＫ総合"_s, u"CH1"_s));
    ImportDialog dialog(*s.app.ctx, s.programmes + s.programmes);
    QTRY_VERIFY(!dialog.reviewing());
    QCOMPARE(dialog.lines(),
        QStringList(
            { u"2030/01/09 20:59 CH1,REC ;"_s + Title, u"2030/01/09 21:55 STOP ;"_s + Title }));
}

QTEST_MAIN(TestImportDialog)
#include "tst_importdialog.moc"
