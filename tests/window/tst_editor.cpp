// The editor of the reservation and macro files, through its real widgets: what it keeps, what it
// checks as the user types, and that a saved edit runs in the running program.

#include "app/reloadwatch.h"
#include "app/sequences.h"
#include "core/textfile.h"
#include "execution/listcheck.h"
#include "execution/macrobook.h"
#include "execution/macros.h"
#include "link/link.h"
#include "schedule/scheduler.h"
#include "support/executionsupport.h"
#include "support/lircrig.h"
#include "support/serialrig.h"
#include "support/testsupport.h"
#include "window/editorlauncher.h"
#include "window/editorwindow.h"
#include "window/mainwindow.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace ravivar;

using namespace Qt::StringLiterals;

namespace {

// Upper bound for every wait on work done away from the window, on lircd or on the simulated unit;
// the QTRY macros return as soon as their condition holds, so a large value costs nothing on a
// fast run.
constexpr int Patience = 30000; // ms; the machine is shared and slow at times

// The macro file most tests open: a header comment, then one macro per line as name, commands and
// remark. REC calls TVON, so renames and deletions can be followed through a macro; LOOP calls
// itself for the depth error; LONG's WAIT(3000) is 30 s at 10 ms a unit, so its run overlaps later
// lines.
const QStringList Macros = {
    u";name commands remark"_s,
    u"TVON D1/12,WAIT(50),D1/31 テレビ"_s,
    u"REC TVON,D2/5(100) 録画"_s,
    u"LOOP D1/1,LOOP"_s,
    u"LONG D1/1,WAIT(3000)"_s,
};

// An editor on files in a temporary folder; the clock stands still on a Monday morning.
struct Editing
{
    TestApp app;
    Context &ctx = *app.ctx;
    std::unique_ptr<EditorWindow> window;

    // Order matters: the transmitter, both file paths, the reservation bytes and the frozen clock
    // are all in place before the window exists, so the first reading and check of the files see
    // them.
    Editing(const QByteArray &reserv, const QStringList &macros = Macros,
        const TransmitterSettings &transmitter = {})
    {
        ctx.settingsOwner().change([&](Settings &s) { s.transmitter = transmitter; });
        // Only the path is set here; the bytes are written raw just after, so a fixture in any
        // encoding or line ending reaches the editor unchanged.
        setReservFile(ctx, app.path(u"RAVIVAR.LST"_s));
        setMacroFile(ctx, app.writeFile(u"RAVIVAR.MAC"_s, macros));
        writeBytes(ctx.settings().reservFile, reserv);
        // 2030-01-07 is a Monday; the past-date warning, the next run times and the time of an
        // added line are all reckoned from this instant.
        ctx.clock().freeze(QDateTime(QDate(2030, 1, 7), QTime(6, 0, 0)));
        window = std::make_unique<EditorWindow>(ctx, ownersOf(ctx));
        window->openFiles();
        window->show();
    }
    // The body runs before the members are destroyed, so any question the window asks as it goes
    // away is answered yes.
    ~Editing() { app.dialogs().defaultAnswer = true; }

    // qFatal stops the whole run on a misspelt widget name instead of letting a test go on with a
    // null pointer.
    template <typename T> T *find(const QString &name) const
    {
        T *w = window->findChild<T *>(name);
        if (!w)
            qFatal("no widget %s", qPrintable(name));
        return w;
    }
    void click(const QString &button)
    {
        QTest::mouseClick(find<QPushButton>(button), Qt::LeftButton);
    }
    // Prefix match, first hit in file order wins; -1 when no line starts so.
    int rowOf(EditorWindow::Doc doc, const QString &start) const
    {
        const LineDocument &d = window->document(doc);
        for (int i = 0; i < d.size(); ++i) {
            if (d.text(i).startsWith(start))
                return i;
        }
        return -1;
    }
    // Selects a line and types into a field: everything in it replaced, as a user does.
    void retype(const QString &field, const QString &text)
    {
        QLineEdit *box = find<QLineEdit>(field);
        box->setFocus();
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Backspace);
        type(box, text);
    }
    // Key by key, Japanese included (keyClicks sends Latin-1 alone).
    static void type(QWidget *box, const QString &text)
    {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    // The message column is the model's last; it holds the line's notes without the severity word
    // that the messages label puts first.
    QString note(EditorWindow::Doc doc, int row) const
    {
        const QAbstractItemModel *m = window->table(doc)->model();
        return m->index(row, m->columnCount() - 1).data().toString();
    }
    // Decodes as UTF-8 whatever the file's own encoding, so it suits files the test wrote in
    // UTF-8.
    QString reservFile() const
    {
        return decodeText(readBytes(ctx.settings().reservFile), TextEncoding::Utf8);
    }
};

// lircd of the test as the transmitter, on its socket or its port. It has recorder's KEY_RECORD
// and CODE_7 and tv's KEY_POWER, not recorder's KEY_NOPE or CODE_8, nor a remote vcr.
TransmitterSettings lircMap(const LircDaemon &lircd, bool tcp)
{
    // With tcp the socket names a path that does not exist, so only the address can reach lircd
    // and the TCP path is what gets tested. D1/13 takes its own map line, while D1/8 falls to the
    // pattern and becomes recorder CODE_8; 3,1 names remote vcr, which lircd lacks.
    TransmitterSettings tx;
    tx.kind = TransmitterKind::Lirc;
    tx.socket = tcp ? u"/nonexistent"_s : lircd.socketPath();
    tx.address = tcp ? lircd.address() : QString();
    for (const auto &[key, value] : { std::pair { u"1,12"_s, u"recorder KEY_RECORD"_s },
             { u"1,13"_s, u"recorder KEY_NOPE"_s }, { u"1,*"_s, u"recorder CODE_%d"_s },
             { u"2,5"_s, u"tv KEY_POWER"_s }, { u"3,1"_s, u"vcr KEY_PLAY"_s } })
        tx.map.append(*parseLircMapping(key, value));
    return tx;
}

// Swaps the first occurrence of from and keeps every other byte; qFatal fails loudly if the
// fixture no longer holds that line.
QByteArray replaceLine(const QByteArray &bytes, const QByteArray &from, const QByteArray &to)
{
    const qsizetype at = bytes.indexOf(from);
    if (at < 0)
        qFatal("line not in the fixture");
    QByteArray out = bytes;
    return out.replace(at, from.size(), to);
}

} // namespace

class TestEditor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { isolateUserFolders(); }
    void roundTripKeepsEveryOtherByte_data();
    void roundTripKeepsEveryOtherByte();
    void linesAreCheckedAsTyped_data();
    void linesAreCheckedAsTyped();
    void buttonsLircdLacks_data();
    void buttonsLircdLacks();
    void warningsBetweenLines_data();
    void warningsBetweenLines();
    void longListIsCheckedAwayFromTheWindow();
    void longListLearnsOfLircdsButtons();
    void whatTheLineWillDo();
    void severalWeekdaysMakeOneLineEach();
    void characterTheEncodingCannotHoldIsRefused();
    void fullWidthCommandsAreConverted();
    void changedOnDiskIsNotOverwritten();
    void undoAndRedo();
    void closingWithChangesAsks_data();
    void closingWithChangesAsks();
    void undoAndRedoKeysInAField_data();
    void undoAndRedoKeysInAField();
    void fieldsKeepTheirPlaces();
    void fieldsOfAnotherLineAreCleared();
    void addedLineIsMinutesAhead_data();
    void addedLineIsMinutesAhead();
    void longLineIsElided();
    void renamingAMacroOffersToRenameItsUsers();
    void renamingFollowsMacrosThroughMacros();
    void deletingAMacroListsItsUsers();
    void deletingAMacroListsItsCallersThroughOthers();
    void savingWarnsOfEntriesThatCannotRun();
    void savedEditRunsAtItsSecondWithOneReload();
    void openedFromTheMainWindow();
    void ctrlEFromAnyWidget();
    void listCheckOffersTheEditor();
    void runNowIsARunByHand();
};

// Three fixtures differing in encoding, line ends, BOM and final line end; the encoding column
// says how the expected edited line is encoded.
void TestEditor::roundTripKeepsEveryOtherByte_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QByteArray>("encoding");
    QTest::newRow("CP932, CRLF") << u"editor/reserv_cp932_crlf.lst"_s << QByteArray("CP932");
    QTest::newRow("UTF-8 with BOM, CRLF")
        << u"editor/reserv_utf8bom_crlf.lst"_s << QByteArray("UTF-8");
    QTest::newRow("UTF-8, LF, last line without end")
        << u"editor/reserv_utf8_lf.lst"_s << QByteArray("UTF-8");
}

void TestEditor::roundTripKeepsEveryOtherByte()
{
    QFETCH(QString, fixture);
    QFETCH(QByteArray, encoding);
    const QByteArray original = readBytes(fixturePath(fixture));
    QVERIFY(!original.isEmpty());
    Editing e(original);
    const LineDocument &doc = e.window->document(EditorWindow::Reserv);
    // Each fixture holds seven lines, among them a comment, an unreadable date and a weekly entry.
    QCOMPARE(doc.size(), 7);

    // Comment, blank and unreadable lines are shown whole and greyed; entries by their fields.
    const QTableView *t = e.window->table(EditorWindow::Reserv);
    const auto cell
        = [t](int row, int column) { return t->model()->index(row, column).data().toString(); };
    QCOMPARE(cell(0, 0), u";予約リスト"_s);
    // A comment or unreadable line spans the four field columns, leaving only the message column
    // apart.
    QCOMPARE(t->columnSpan(0, 0), 4);
    QCOMPARE(cell(4, 0), u"そのうち 7:00 REC"_s);
    QCOMPARE(t->columnSpan(4, 0), 4);
    QVERIFY(e.note(EditorWindow::Reserv, 4).contains(u"日付または曜日が読めません"_s));
    QCOMPARE(cell(3, 0), u"月"_s);
    QCOMPARE(cell(3, 2), u"REC"_s);
    QCOMPARE(cell(3, 3), u"毎週"_s);

    // The line to edit is found by its date, not by a fixed row.
    const int row = e.rowOf(EditorWindow::Reserv, u"2030/01/09"_s);
    e.window->selectLine(EditorWindow::Reserv, row);
    QCOMPARE(e.find<QLineEdit>(u"txtEditCommands"_s)->text(), u"D1/12(50),D2/3"_s);
    e.retype(u"txtEditComment"_s, u"朝のニュース"_s);
    // Key_Up raises the minute from 30 to 31, so two fields change before the one save.
    QTest::keyClick(e.find<QSpinBox>(u"spnMinute"_s), Qt::Key_Up);
    QVERIFY(doc.modified());
    e.click(u"btnSave"_s);
    QVERIFY(!doc.modified());

    const auto encoded = [&](const QString &s) {
        return encoding == "CP932" ? encodeText(s, TextEncoding::Cp932) : s.toUtf8();
    };
    // Only the edited line differs: it is written back with single blanks in place of the
    // fixture's padding, while all other bytes, the BOM and the line ends stay as read.
    const QByteArray expected
        = replaceLine(original, encoded(u"2030/01/09 7:30  D1/12(50),D2/3       ;ニュース"_s),
            encoded(u"2030/01/09 7:31 D1/12(50),D2/3 ;朝のニュース"_s));
    QCOMPARE(readBytes(e.ctx.settings().reservFile), expected);
}

// Each row is a line typed as the file's third line and the text the messages label must then
// show, empty for none; the word before the first blank is the severity. The file's second line,
// Monday 20:59:50 LONG, runs about 30.55 s: one send of 0.35 s, its 0.2 s closing wait and
// WAIT(3000). So 21:00:10 falls inside that run, 21:00:30 after it, and 20:59:00 in its minute.
void TestEditor::linesAreCheckedAsTyped_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("message");
    QTest::newRow("unreadable date")
        << u"2030/13/40 7:30 REC"_s << u"エラー: 日付または曜日が読めません"_s;
    QTest::newRow("unreadable time") << u"月 25:00 REC"_s << u"エラー: 時刻が読めません"_s;
    QTest::newRow("tab, from the file")
        << u"月\t7:30 REC"_s << u"エラー: 区切りにタブまたは全角空白があります"_s;
    QTest::newRow("full-width blank")
        << u"月　7:30 REC"_s << u"エラー: 区切りにタブまたは全角空白があります"_s;
    QTest::newRow("unknown macro")
        << u"月 7:30 TVON,NOSUCH"_s << u"エラー: マクロが見つかりません：「NOSUCH」"_s;
    QTest::newRow("self-calling macro")
        << u"月 7:30 LOOP"_s << u"エラー: マクロの呼び出しが深すぎます：「LOOP」"_s;
    QTest::newRow("channel the unit cannot take")
        << u"月 7:30 D1x/5"_s << u"エラー: チャンネルは数字で指定してください：「D1x/5」"_s;
    QTest::newRow("code the unit cannot take")
        << u"月 7:30 D1/abc"_s << u"エラー: コードは数字で指定してください：「D1/abc」"_s;
    QTest::newRow("unreadable wait")
        << u"月 7:30 WAIT5"_s << u"エラー: コマンドが読めません：「WAIT5」"_s;
    QTest::newRow("blank inside the commands")
        << u"月 7:30 REC TVON"_s
        << u"エラー: コマンドの中に空白があります：「TVON」は無視されます"_s;
    QTest::newRow("empty command")
        << u"月 7:30 REC,,TVON"_s << u"エラー: 空のコマンドがあります（カンマが続いています）"_s;
    QTest::newRow("same minute") << u"月 20:59:00 TVON"_s << u"注意: 2行目と同じ分に実行されます"_s;
    // 2030/01/14 is a Monday, so a dated line meets the weekly Monday line in the same minute.
    QTest::newRow("a date on that weekday, same minute")
        << u"2030/01/14 20:59 TVON"_s << u"注意: 2行目と同じ分に実行されます"_s;
    QTest::newRow("while another runs")
        << u"月 21:00:10 TVON"_s << u"注意: 2行目の実行中です（あちらは約31秒かかります）"_s;
    QTest::newRow("after the other's run") << u"月 21:00:30 TVON"_s << QString();
    // Sunday is not Monday: the same clock minute, yet no clash.
    QTest::newRow("same minute, another day") << u"日 20:59:50 TVON"_s << QString();
    // Before the frozen Monday 2030/01/07 6:00, hence past.
    QTest::newRow("past date") << u"2029/12/31 7:30 REC"_s << u"注意: この日時はもう過ぎています"_s;
    QTest::newRow("fine") << u"火 21:01:30 REC ;録画"_s << QString();
}

void TestEditor::linesAreCheckedAsTyped()
{
    QFETCH(QString, line);
    QFETCH(QString, message);
    // Line 2 runs for 30 s of pause and one send of 0.35 s with its closing wait. A tab cannot be
    // typed into a line box: that line comes from the file.
    const bool fromFile = line.contains(u'\t');
    Editing e(
        crlfBytes({ u";comment"_s, u"月 20:59:50 LONG"_s, fromFile ? line : u"火 5:00 TVON"_s }));
    const int row = 2;
    e.window->selectLine(EditorWindow::Reserv, row);
    if (!fromFile)
        e.retype(u"txtEditLine"_s, line);
    // The line is kept exactly as typed, faults and all; the check only adds messages.
    QCOMPARE(e.window->document(EditorWindow::Reserv).text(row), line);
    QCOMPARE(e.find<QLabel>(u"lblReservMessages"_s)->text(), message);
    // mid after the first blank drops the severity word from the label text; an empty message
    // gives index -1 + 1 = 0 and stays empty.
    QCOMPARE(e.note(EditorWindow::Reserv, row), message.mid(message.indexOf(u' ') + 1));
    // The comment line carries no note.
    QCOMPARE(e.note(EditorWindow::Reserv, 0), QString());
}

void TestEditor::buttonsLircdLacks_data()
{
    QTest::addColumn<QString>("line"); // typed as reservation line 2
    QTest::addColumn<QString>("fault"); // in its messages, once lircd answered (empty: none)
    // Only the map-line case goes over TCP, so both ways to reach lircd are covered.
    QTest::addColumn<bool>("tcp");
    QTest::newRow("known buttons") << u"火 5:00 D1/12,D2/5"_s << QString() << false;
    QTest::newRow("a line of the map")
        << u"火 5:00 D1/13"_s << u"コード 1,13 のボタン recorder KEY_NOPE が lircd にありません"_s
        << true;
    QTest::newRow("by the pattern, through a macro")
        << u"火 5:00 EIGHT"_s << u"コード 1,8 のボタン recorder CODE_8 が lircd にありません"_s
        << false;
    QTest::newRow("an unknown remote")
        << u"火 5:00 D3/1"_s << u"リモコン vcr が lircd にありません"_s << false;
}

// With lircd as the transmitter, a send whose button lircd lacks is an error of each line that
// sends it, reservation or macro, once lircd has answered.
void TestEditor::buttonsLircdLacks()
{
    QFETCH(QString, line);
    QFETCH(QString, fault);
    QFETCH(bool, tcp);
    if (LircDaemon::program().isEmpty())
        QSKIP("lircd is not installed");
    LircDaemon lircd;
    QVERIFY2(lircd.start(), qPrintable(lircd.errorString()));
    // EIGHT is added so that a macro reaches code 1,8, which only the pattern mapping covers; the
    // first entry, D1/12, maps to a button lircd has and must stay without a note.
    Editing e(crlfBytes({ u";comment"_s, u"月 7:00 D1/12"_s, u"火 5:00 D1/7"_s }),
        Macros + QStringList { u"EIGHT D1/8"_s }, lircMap(lircd, tcp));
    // The window answers while lircd is asked: the line is typed and checked at once.
    e.window->selectLine(EditorWindow::Reserv, 2);
    e.retype(u"txtEditLine"_s, line);
    QCOMPARE(e.window->document(EditorWindow::Reserv).text(2), line);
    QLabel *messages = e.find<QLabel>(u"lblReservMessages"_s);
    // An empty label proves nothing until lircd has answered, so the no-fault case first types a
    // line known to fail, waits for that fault to show, and only then types its own line and
    // expects silence.
    if (fault.isEmpty()) {
        // The line of the map that lircd lacks is told on the line that sends it alone.
        e.window->selectLine(EditorWindow::Reserv, 2);
        e.retype(u"txtEditLine"_s, u"火 5:00 D1/13"_s);
        QTRY_VERIFY2_WITH_TIMEOUT(
            messages->text().contains(u"KEY_NOPE"_s), qPrintable(messages->text()), Patience);
        e.retype(u"txtEditLine"_s, line);
        QCOMPARE(messages->text(), QString());
        QCOMPARE(e.note(EditorWindow::Reserv, 1), QString());
        return;
    }
    // lircd's answer arrives later, hence the retrying compare; the label adds the severity word
    // that the note lacks.
    QTRY_COMPARE_WITH_TIMEOUT(messages->text(), u"エラー: "_s + fault, Patience);
    QCOMPARE(e.note(EditorWindow::Reserv, 2), fault);
    QCOMPARE(e.note(EditorWindow::Reserv, 1), QString());
    // The macro's own line says so too, used or not.
    QCOMPARE(e.note(EditorWindow::Macro, e.rowOf(EditorWindow::Macro, u"EIGHT "_s)),
        u"コード 1,8 のボタン recorder CODE_8 が lircd にありません"_s);
}

// Each row gives the file's lines and the note expected on each, in order; notes name other lines
// by their 1-based number, joined by " ／ " in file order.
void TestEditor::warningsBetweenLines_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("notes");
    const QString same = u"行目と同じ分に実行されます"_s;
    const QString running = u"行目の実行中です（あちらは約31秒かかります）"_s;
    // 2030/01/14 and 2030/01/21 are Mondays.
    QTest::newRow("one minute, weekly and dated")
        << QStringList { u"月 7:00 TVON"_s, u"月 7:00:30 TVON"_s, u"2030/01/14 7:00:10 TVON"_s,
               u"2030/01/21 7:00 TVON"_s }
        << QStringList { u"2"_s + same + u" ／ 3"_s + same + u" ／ 4"_s + same,
               u"1"_s + same + u" ／ 3"_s + same + u" ／ 4"_s + same,
               u"1"_s + same + u" ／ 2"_s + same, u"1"_s + same + u" ／ 2"_s + same };
    QTest::newRow("runs still going, in file order")
        << QStringList { u"月 7:00:05 TVON"_s, u";月 6:59:45 LONG"_s, u"月 6:59:40 LONG"_s,
               u"そのうち 6:59:45 LONG"_s, u"月 6:59:50 LONG"_s, u"火 7:00:05 TVON"_s,
               u"2030/01/15 6:59:50 LONG"_s, u"月 6:59:30 LONG"_s }
        << QStringList { u"3"_s + running + u" ／ 5"_s + running, QString(),
               u"5"_s + same + u" ／ 8"_s + same, u"日付または曜日が読めません"_s,
               u"3"_s + same + u" ／ 8"_s + same, u"7"_s + running, QString(),
               u"3"_s + same + u" ／ 5"_s + same };
    // 52 identical lines: each meets 51 others, of which the first 50 in file order are named and
    // the one left over is counted in the closing part.
    QStringList many(52, u"月 7:00 TVON"_s);
    QStringList manyNotes;
    for (int row = 0; row < many.size(); ++row) {
        QStringList named;
        for (int other = 0; other < many.size() && named.size() < 50; ++other) {
            if (other != row)
                named.append(QString::number(other + 1) + same);
        }
        manyNotes.append(named.join(u" ／ "_s) + u" ／ ほかに1行と重なります"_s);
    }
    QTest::newRow("a line meeting very many") << many << manyNotes;
}

void TestEditor::warningsBetweenLines()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, notes);
    Editing e(crlfBytes(lines));
    // The check of a freshly opened file runs away from the window; the notes are final only once
    // it ends.
    QTRY_VERIFY(!e.window->checking());
    for (int row = 0; row < lines.size(); ++row)
        QCOMPARE(e.note(EditorWindow::Reserv, row), notes.at(row));
}

void TestEditor::longListIsCheckedAwayFromTheWindow()
{
    // Ten thousand weekly lines, a minute apart; the last two meet in one minute.
    QStringList lines;
    // Line i falls on weekday i % 7 and minute i / 7, so the 10000th line (i = 9999) is Wednesday
    // 23:48.
    for (int i = 0; i < 10000; ++i)
        lines.append(QString(u"日月火水木金土"_s.at(i % 7)) + u' '
            + QTime(0, 0).addSecs(60 * (i / 7)).toString(u"H:mm"_s) + u" TVON"_s);
    // last() gives a reference and QString::replace works in place, so that line itself becomes 水
    // 23:48:30 TVON before its copy is appended: the final two lines are equal and clash.
    lines.append(lines.last().replace(u" TVON"_s, u":30 TVON"_s));
    Editing e(crlfBytes(lines));
    // Nothing waits for the reading and the check: the window is drawn and takes input meanwhile.
    QVERIFY(e.window->checking());
    QVERIFY(e.window->windowTitle().contains(u"読み込み中…"_s));
    QTRY_VERIFY_WITH_TIMEOUT(!e.window->checking(), Patience);
    QCOMPARE(e.window->document(EditorWindow::Reserv).texts(), lines);
    QCOMPARE(e.window->windowTitle(), u"予約の編集"_s);
    const int last = int(lines.size()) - 1;
    QCOMPARE(e.note(EditorWindow::Reserv, 0), QString());
    // The note on the last row names the 1-based number last, which is the row just before it.
    QCOMPARE(e.note(EditorWindow::Reserv, last),
        QString::number(last) + u"行目と同じ分に実行されます"_s);

    // An edit is checked at once against the lines read before: a clash made, then one undone.
    e.window->selectLine(EditorWindow::Reserv, 1);
    // Row 1 was Monday 0:00; as Sunday 0:00:20 it meets row 0, Sunday 0:00, and checking() staying
    // false shows this single line was checked at once.
    e.retype(u"txtEditLine"_s, u"日 0:00:20 TVON"_s);
    QVERIFY(!e.window->checking());
    QCOMPARE(e.note(EditorWindow::Reserv, 1), u"1行目と同じ分に実行されます"_s);
    QCOMPARE(e.note(EditorWindow::Reserv, 0), u"2行目と同じ分に実行されます"_s);
    // Undoing restores row 1, and row 0's note clears with it, so the notes of other lines follow
    // an edit both ways.
    e.window->undoStack().undo();
    QCOMPARE(e.note(EditorWindow::Reserv, 0), QString());

    // A macro changed: every line is read again, away from the window.
    e.window->showTab(EditorWindow::Macro);
    e.window->selectLine(EditorWindow::Macro, 1);
    // Renaming TVON without Return changes the macro every reservation uses, so the whole list
    // returns to the background check and each note shows the placeholder until it ends.
    e.retype(u"txtMacroName"_s, u"TV"_s);
    QVERIFY(e.window->checking());
    QCOMPARE(e.note(EditorWindow::Reserv, 0), u"確認中…"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!e.window->checking(), Patience);
    QCOMPARE(e.note(EditorWindow::Reserv, 0), u"マクロが見つかりません：「TVON」"_s);
}

// A list read and checked away from the window: lircd's answer, whether it comes before that is
// done or after, reaches every line.
void TestEditor::longListLearnsOfLircdsButtons()
{
    if (LircDaemon::program().isEmpty())
        QSKIP("lircd is not installed");
    LircDaemon lircd;
    QVERIFY2(lircd.start(), qPrintable(lircd.errorString()));
    QStringList lines;
    // Every line sends D1/12, which lircd has, and D1/13, which it lacks.
    for (int i = 0; i < 6000; ++i)
        lines.append(QString(u"日月火水木金土"_s.at(i % 7)) + u' '
            + QTime(0, 0).addSecs(60 * (i / 7)).toString(u"H:mm"_s) + u" D1/12,D1/13"_s);
    Editing e(crlfBytes(lines), Macros, lircMap(lircd, false));
    QVERIFY(e.window->checking());
    const QString fault = u"コード 1,13 のボタン recorder KEY_NOPE が lircd にありません"_s;
    // Row 0 is read while the check may still be running, the last row only after it ends, so
    // lines checked on either side of lircd's answer are covered.
    QTRY_COMPARE_WITH_TIMEOUT(e.note(EditorWindow::Reserv, 0), fault, Patience);
    QTRY_VERIFY_WITH_TIMEOUT(!e.window->checking(), Patience);
    QCOMPARE(e.note(EditorWindow::Reserv, int(lines.size()) - 1), fault);
}

void TestEditor::whatTheLineWillDo()
{
    Editing e(crlfBytes({ u"月 7:30 REC ;録画"_s }));
    e.window->selectLine(EditorWindow::Reserv, 0);
    // The info label of the selected line lists its next runs and the sends it will make; the
    // listed sends omit the waits, and the times quoted below add up to 2.8 s, shown as about 3.
    const QString info = e.find<QLabel>(u"lblReservInfo"_s)->text();
    // Monday 2030/01/07 at 6:00: today's 7:30 is still to come.
    QVERIFY2(
        info.contains(
            u"2030/01/07 (月) 07:30:00\n  2030/01/14 (月) 07:30:00\n  2030/01/21 (月) 07:30:00"_s),
        qPrintable(info));
    // TVON: D1/12, WAIT(50), D1/31; then D2/5(100): 0.35 + 0.2 + 0.5 + 0.35 + 0.2 + 1 + 0.2 s.
    QVERIFY2(info.endsWith(u"送信内容（約3秒）: /t1,12  /t1,31  /t2,5"_s), qPrintable(info));
}

void TestEditor::severalWeekdaysMakeOneLineEach()
{
    Editing e(crlfBytes({ u";週の予定"_s, u"月 21:00 REC ;ドラマ"_s, u"火 5:00 TVON"_s }));
    e.window->selectLine(EditorWindow::Reserv, 1);
    // chkWeekday2 is Monday: the boxes count from Sunday as 1, so 4 and 6 add Wednesday and
    // Friday.
    QVERIFY(e.find<QCheckBox>(u"chkWeekday2"_s)->isChecked());
    // One box by mouse and one by Space, so both ways of checking add a line.
    QTest::mouseClick(e.find<QCheckBox>(u"chkWeekday4"_s), Qt::LeftButton);
    e.find<QCheckBox>(u"chkWeekday6"_s)->setFocus();
    QTest::keyClick(e.find<QCheckBox>(u"chkWeekday6"_s), Qt::Key_Space);
    QStringList lines = e.window->document(EditorWindow::Reserv).texts();
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines.at(0), u";週の予定"_s);
    QCOMPARE(lines.at(1), u"月 21:00 REC ;ドラマ"_s);
    QCOMPARE(lines.at(4), u"火 5:00 TVON"_s);
    // The two copies sit between the original and the next line, in an order the test leaves open,
    // hence the sort.
    QStringList added = { lines.at(2), lines.at(3) };
    added.sort();
    QCOMPARE(added, QStringList({ u"水 21:00 REC ;ドラマ"_s, u"金 21:00 REC ;ドラマ"_s }));
    // One undo step each.
    e.window->undoStack().undo();
    e.window->undoStack().undo();
    QCOMPARE(e.window->document(EditorWindow::Reserv).texts().size(), 3);
}

void TestEditor::characterTheEncodingCannotHoldIsRefused()
{
    // A CP932 file, in which é has no code.
    const QByteArray original = readBytes(fixturePath(u"editor/reserv_cp932_crlf.lst"_s));
    Editing e(original);
    const int row = e.rowOf(EditorWindow::Reserv, u"月"_s);
    e.window->selectLine(EditorWindow::Reserv, row);
    e.retype(u"txtEditComment"_s, u"毎週é"_s);
    // The refusal is reported in the messages label and the character goes no further than the
    // field.
    QCOMPARE(e.find<QLabel>(u"lblReservMessages"_s)->text(),
        u"エラー: 「é」はこのファイルの文字コード（Shift_JIS (CP932)）で書けない文字です"_s);
    // The field shows what the line holds: everything up to the refused character.
    QCOMPARE(e.find<QLineEdit>(u"txtEditComment"_s)->text(), u"毎週"_s);
    QCOMPARE(e.window->document(EditorWindow::Reserv).text(row), u"月 21:00 REC ;毎週"_s);
    e.click(u"btnSave"_s);
    // No '?' in the saved bytes shows that the character was not written as a replacement mark.
    QVERIFY(!readBytes(e.ctx.settings().reservFile).contains('?'));
}

void TestEditor::fullWidthCommandsAreConverted()
{
    Editing e(crlfBytes({ u"月 21:00 REC"_s }));
    e.window->selectLine(EditorWindow::Reserv, 0);
    // Full-width letters, digits, slash and brackets turn into their ASCII forms as typed, so the
    // line checks without a message.
    e.retype(u"txtEditCommands"_s, u"Ｄ１／５（１０）"_s);
    QCOMPARE(e.find<QLineEdit>(u"txtEditCommands"_s)->text(), u"D1/5(10)"_s);
    QCOMPARE(e.window->document(EditorWindow::Reserv).text(0), u"月 21:00 D1/5(10)"_s);
    QCOMPARE(e.find<QLabel>(u"lblReservMessages"_s)->text(), QString());
}

void TestEditor::changedOnDiskIsNotOverwritten()
{
    Editing e(crlfBytes({ u"月 21:00 REC"_s }));
    e.window->selectLine(EditorWindow::Reserv, 0);
    e.retype(u"txtEditComment"_s, u"edited"_s);
    const QByteArray elsewhere = crlfBytes({ u"火 6:00 TVON ;written elsewhere"_s });
    // Written behind the editor's back after its edit, so the save finds the file changed since it
    // was opened.
    QVERIFY(writeBytes(e.ctx.settings().reservFile, elsewhere));

    // Keep editing: nothing written, the edit stays.
    e.app.dialogs().answers = { false };
    e.click(u"btnSave"_s);
    QCOMPARE(readBytes(e.ctx.settings().reservFile), elsewhere);
    QVERIFY(e.app.dialogs().texts().last().contains(u"この画面で開いた後に変更されています"_s));
    QCOMPARE(e.window->document(EditorWindow::Reserv).text(0), u"月 21:00 REC ;edited"_s);

    // Said once: the next save writes the edit over the outside change and asks nothing.
    const qsizetype asked = e.app.dialogs().texts().size();
    e.click(u"btnSave"_s);
    QCOMPARE(e.app.dialogs().texts().size(), asked);
    QCOMPARE(readBytes(e.ctx.settings().reservFile), crlfBytes({ u"月 21:00 REC ;edited"_s }));
    QVERIFY(!e.window->modified());

    // Changed outside again: asked again. Reload: the file as it is now.
    QVERIFY(writeBytes(e.ctx.settings().reservFile, elsewhere));
    e.window->selectLine(EditorWindow::Reserv, 0);
    e.retype(u"txtEditComment"_s, u"again"_s);
    // This time true: the file is read again and the unsaved edit is dropped.
    e.app.dialogs().answers = { true };
    e.click(u"btnSave"_s);
    QCOMPARE(e.app.dialogs().texts().size(), asked + 1);
    QCOMPARE(readBytes(e.ctx.settings().reservFile), elsewhere);
    QCOMPARE(e.window->document(EditorWindow::Reserv).texts(),
        QStringList({ u"火 6:00 TVON ;written elsewhere"_s }));
    QVERIFY(!e.window->modified());
}

void TestEditor::undoAndRedo()
{
    const QByteArray original = crlfBytes({ u"月 21:00 REC"_s, u"火 5:00 TVON"_s });
    Editing e(original);
    e.window->selectLine(EditorWindow::Reserv, 0);
    e.retype(u"txtEditComment"_s, u"abc"_s);
    // The removal is an undo step of its own after the comment typing.
    e.click(u"btnReservRemove"_s);
    QCOMPARE(e.window->document(EditorWindow::Reserv).texts(), QStringList({ u"火 5:00 TVON"_s }));

    e.click(u"btnUndo"_s);
    QCOMPARE(e.window->document(EditorWindow::Reserv).texts(),
        QStringList({ u"月 21:00 REC ;abc"_s, u"火 5:00 TVON"_s }));
    // Typing in one field is one step.
    e.click(u"btnUndo"_s);
    // Back to the exact original bytes, so modified() is false again and the comment field follows
    // the restored line.
    QCOMPARE(e.window->document(EditorWindow::Reserv).bytes(), original);
    QVERIFY(!e.window->modified());
    QCOMPARE(e.find<QLineEdit>(u"txtEditComment"_s)->text(), QString());

    // Redo brings back both the line and the field, and the window counts as modified.
    e.click(u"btnRedo"_s);
    QCOMPARE(e.window->document(EditorWindow::Reserv).text(0), u"月 21:00 REC ;abc"_s);
    QCOMPARE(e.find<QLineEdit>(u"txtEditComment"_s)->text(), u"abc"_s);
    QVERIFY(e.window->modified());
}

// Both usual redo keys, across the three fields that edit a reservation line.
void TestEditor::undoAndRedoKeysInAField_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("redoKey");
    QTest::addColumn<int>("redoModifiers");
    QTest::newRow("comment, Ctrl+Y")
        << u"txtEditComment"_s << int(Qt::Key_Y) << int(Qt::ControlModifier);
    QTest::newRow("commands, Ctrl+Shift+Z")
        << u"txtEditCommands"_s << int(Qt::Key_Z) << int(Qt::ControlModifier | Qt::ShiftModifier);
    QTest::newRow("whole line, Ctrl+Y")
        << u"txtEditLine"_s << int(Qt::Key_Y) << int(Qt::ControlModifier);
}

// The keys in the field typed in: undo takes back the typing, redo brings it back whole, and
// the file follows the field each time.
void TestEditor::undoAndRedoKeysInAField()
{
    QFETCH(QString, field);
    QFETCH(int, redoKey);
    QFETCH(int, redoModifiers);
    const QByteArray original = crlfBytes({ u"月 21:00 REC ;a"_s });
    Editing e(original);
    e.window->selectLine(EditorWindow::Reserv, 0);
    QLineEdit *box = e.find<QLineEdit>(field);
    box->setFocus();
    // end(false) puts the cursor after the text without selecting, so X1 is appended rather than
    // replacing it.
    box->end(false);
    Editing::type(box, u"X1"_s);
    const QString typed = box->text();
    const QString edited = e.window->document(EditorWindow::Reserv).text(0);
    QVERIFY(edited != u"月 21:00 REC ;a"_s);

    // Ctrl+Z in the field must take the document back too, to the original bytes.
    QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(e.window->document(EditorWindow::Reserv).bytes(), original);
    QVERIFY(box->text() != typed);
    // Qt::Key and Qt::KeyboardModifiers are rebuilt from the ints held in the data table.
    QTest::keyClick(box, Qt::Key(redoKey), Qt::KeyboardModifiers(redoModifiers));
    QCOMPARE(box->text(), typed);
    QCOMPARE(e.window->document(EditorWindow::Reserv).text(0), edited);
    QVERIFY(e.window->modified());
}

// However many messages a line has, the fields and buttons stay where they were: a click aimed
// at a field lands in it.
void TestEditor::fieldsKeepTheirPlaces()
{
    QStringList lines = { u"月 21:00 REC"_s };
    // A line with many messages: unknown macros and a clash with every other line.
    QString many = u"月 21:00 "_s;
    // Twelve unknown macros NOSUCH0 to NOSUCH11 give twelve errors; the first line and the six D1
    // lines all share Monday 21:00, adding clashes.
    for (int i = 0; i < 12; ++i)
        many += (i ? u","_s : QString()) + u"NOSUCH"_s + QString::number(i);
    lines << many;
    for (int i = 0; i < 6; ++i)
        lines << u"月 21:00 D1/"_s + QString::number(i + 1);
    Editing e(crlfBytes(lines));
    e.window->resize(900, 700);
    // Positions are only meaningful once the window is shown and laid out.
    QVERIFY(QTest::qWaitForWindowExposed(e.window.get()));
    // A widget's place in window coordinates, so a move of any parent shows too.
    auto placeOf = [&e](const QString &name) {
        QWidget *w = e.find<QWidget>(name);
        return QRect(w->mapTo(e.window.get(), QPoint()), w->size());
    };
    const QStringList names
        = { u"txtEditComment"_s, u"txtEditCommands"_s, u"btnReservAdd"_s, u"tblReserv"_s };
    e.window->selectLine(EditorWindow::Reserv, 0);
    QList<QRect> before;
    for (const QString &n : names)
        before << placeOf(n);
    e.window->selectLine(EditorWindow::Reserv, 1);
    // At least eight line breaks: the label is far taller than on the first line.
    QVERIFY(e.find<QLabel>(u"lblReservMessages"_s)->text().count(u'\n') >= 8);
    // Lets the layout settle after the label grew, before positions are compared.
    QCoreApplication::processEvents();
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(placeOf(names.at(i)), before.at(i));
    // The table keeps room for rows: more than a handful are seen.
    QTableView *t = e.window->table(EditorWindow::Reserv);
    // Viewport height over one row's height is the number of rows in view; at least five must fit.
    QVERIFY2(t->viewport()->height() / t->rowHeight(0) >= 5,
        qPrintable(QString::number(t->viewport()->height())));
}

// A comment line, or no line at all: the fields say nothing of the line shown before.
void TestEditor::fieldsOfAnotherLineAreCleared()
{
    Editing e(crlfBytes({ u"月 21:00 REC ;夜"_s, u";only a comment"_s }));
    e.window->selectLine(EditorWindow::Reserv, 0);
    QCOMPARE(e.find<QLineEdit>(u"txtEditCommands"_s)->text(), u"REC"_s);
    e.window->selectLine(EditorWindow::Reserv, 1);
    for (const QString &name : { u"txtEditCommands"_s, u"txtEditComment"_s }) {
        QVERIFY(!e.find<QLineEdit>(name)->isEnabled());
        QCOMPARE(e.find<QLineEdit>(name)->text(), QString());
    }
    QCOMPARE(e.find<QSpinBox>(u"spnHour"_s)->value(), 0);
    QVERIFY(!e.find<QCheckBox>(u"chkWeekday2"_s)->isChecked());
    // Two removals empty the document; with no line left the fields stay empty.
    e.click(u"btnReservRemove"_s);
    e.click(u"btnReservRemove"_s);
    QCOMPARE(e.window->document(EditorWindow::Reserv).size(), 0);
    QCOMPARE(e.find<QLineEdit>(u"txtEditCommands"_s)->text(), QString());
    QCOMPARE(e.find<QLineEdit>(u"txtEditLine"_s)->text(), QString());
}

// The added line is a dated entry at the current minute plus six, seconds dropped: 6:00:00 gives
// 6:06, 6:59:59 gives 7:05, and 23:57:10 gives 0:03 on the next date.
void TestEditor::addedLineIsMinutesAhead_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("line");
    QTest::newRow("on the minute")
        << QDateTime(QDate(2030, 1, 7), QTime(6, 0, 0)) << u"2030/01/07 6:06 WAIT(100)"_s;
    QTest::newRow("the minute's last second")
        << QDateTime(QDate(2030, 1, 7), QTime(6, 59, 59)) << u"2030/01/07 7:05 WAIT(100)"_s;
    QTest::newRow("across midnight")
        << QDateTime(QDate(2030, 1, 7), QTime(23, 57, 10)) << u"2030/01/08 0:03 WAIT(100)"_s;
}

// "行を追加" makes an entry far enough ahead to be written and saved before it is due.
void TestEditor::addedLineIsMinutesAhead()
{
    QFETCH(QDateTime, now);
    QFETCH(QString, line);
    Editing e(crlfBytes({ u"月 21:00 REC"_s }));
    // The clock is frozen again after the window exists; the added line reads it at the click.
    e.ctx.clock().freeze(now);
    e.window->selectLine(EditorWindow::Reserv, 0);
    e.click(u"btnReservAdd"_s);
    QCOMPARE(e.window->document(EditorWindow::Reserv).text(1), line);
    // No note: six minutes ahead is not past and meets no other line.
    QVERIFY(e.note(EditorWindow::Reserv, 1).isEmpty());
}

// One very long line is one row, ended with "…", whole in its tip; the other columns keep the
// width of their contents.
void TestEditor::longLineIsElided()
{
    // 400 copies of one wide character, far wider than the table.
    const QString longComment = QString(400, u'長');
    Editing e(crlfBytes({ u"月 21:00 REC ;"_s + longComment, u"火 5:00 TVON ;朝"_s }));
    e.window->resize(900, 700);
    QVERIFY(QTest::qWaitForWindowExposed(e.window.get()));
    QTableView *t = e.window->table(EditorWindow::Reserv);
    // Equal row heights, and row 1 found just below its own top edge, show the long comment did
    // not wrap into extra height.
    QCOMPARE(t->rowHeight(0), t->rowHeight(1));
    QVERIFY(t->rowAt(t->rowViewportPosition(1) + 1) == 1);
    const QModelIndex comment = t->model()->index(0, 3);
    QCOMPARE(comment.data(Qt::ToolTipRole).toString(), longComment);
    // The comment column is held to about a third of the viewport; the +1 allows for rounding.
    QVERIFY(t->columnWidth(3) <= t->viewport()->width() / 3 + 1);
    // The day, the time and the commands whole.
    for (int c = 0; c < 3; ++c) {
        // Each of the first three columns must be wider than its text in both rows.
        for (int row = 0; row < 2; ++row) {
            const QString text = t->model()->index(row, c).data().toString();
            QVERIFY2(
                t->columnWidth(c) > t->fontMetrics().horizontalAdvance(text), qPrintable(text));
        }
    }
}

// choice is the index of the button picked in the three-button question: 0 save, 1 discard, 2
// cancel.
void TestEditor::closingWithChangesAsks_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QString>("fileAfter");
    QTest::newRow("save") << 0 << true << u"月 21:00 REC ;abc"_s;
    QTest::newRow("discard") << 1 << true << u"月 21:00 REC"_s;
    QTest::newRow("cancel") << 2 << false << u"月 21:00 REC"_s;
}

void TestEditor::closingWithChangesAsks()
{
    QFETCH(int, choice);
    QFETCH(bool, closed);
    QFETCH(QString, fileAfter);
    Editing e(crlfBytes({ u"月 21:00 REC"_s }));
    e.window->selectLine(EditorWindow::Reserv, 0);
    e.retype(u"txtEditComment"_s, u"abc"_s);
    // The next question with several buttons is answered with this index.
    e.app.dialogs().choices = { choice };
    e.click(u"btnClose"_s);
    QCOMPARE(e.app.dialogs().texts().last(), u"保存していない変更があります。保存しますか？"_s);
    QCOMPARE(e.app.dialogs().buttons.last(),
        QStringList({ u"保存(&S)"_s, u"破棄(&D)"_s, u"キャンセル"_s }));
    QCOMPARE(!e.window->isVisible(), closed);
    QCOMPARE(readBytes(e.ctx.settings().reservFile), crlfBytes({ fileAfter }));
    // Only saving clears modified; discard closes the window with the edit still held, and cancel
    // keeps both.
    QCOMPARE(e.window->modified(), choice != 0);
}

void TestEditor::renamingAMacroOffersToRenameItsUsers()
{
    Editing e(
        crlfBytes({ u"月 21:00 TVON*2,REC ;a"_s, u"火 5:00 D1/1,TVON(30)"_s, u"水 5:00 TVONX"_s }));
    e.window->showTab(EditorWindow::Macro);
    e.window->selectLine(EditorWindow::Macro, e.rowOf(EditorWindow::Macro, u"TVON"_s));
    // The name changes as typed; Return then asks whether its users follow.
    e.retype(u"txtMacroName"_s, u"TV"_s);
    e.app.dialogs().answers = { true };
    QTest::keyClick(e.find<QLineEdit>(u"txtMacroName"_s), Qt::Key_Return);
    QVERIFY(e.app.dialogs().texts().last().contains(
        u"予約の 2 行とマクロの 1 行がこのマクロを使っています"_s));
    // The suffixes *2 and (30) survive the rewrite, and TVONX is left alone.
    QCOMPARE(e.window->document(EditorWindow::Reserv).texts(),
        QStringList({ u"月 21:00 TV*2,REC ;a"_s, u"火 5:00 D1/1,TV(30)"_s, u"水 5:00 TVONX"_s }));
    QCOMPARE(e.window->document(EditorWindow::Macro).text(1), u"TV D1/12,WAIT(50),D1/31 テレビ"_s);
    e.click(u"btnSave"_s);
    // The saved file read back whole, with its CR LF ends.
    QCOMPARE(e.reservFile(), u"月 21:00 TV*2,REC ;a\r\n火 5:00 D1/1,TV(30)\r\n水 5:00 TVONX\r\n"_s);

    // Declined: only the macro's own line changes.
    e.retype(u"txtMacroName"_s, u"XTV"_s);
    e.app.dialogs().answers = { false };
    QTest::keyClick(e.find<QLineEdit>(u"txtMacroName"_s), Qt::Key_Return);
    QCOMPARE(e.window->document(EditorWindow::Reserv).text(0), u"月 21:00 TV*2,REC ;a"_s);
    QVERIFY(e.note(EditorWindow::Reserv, 0).contains(u"マクロが見つかりません：「TV」"_s));
}

// TVON is called by REC, which the reservations call: renaming TVON rewrites REC too, and every
// reservation reaching TVON through REC keeps running.
void TestEditor::renamingFollowsMacrosThroughMacros()
{
    const QByteArray reserv = crlfBytes(
        { u"月 21:00 REC ;録画"_s, u"火 5:00 TVON"_s, u"水 5:00 D1/1"_s, u"木 5:00 REC*2"_s });
    Editing e(reserv);
    e.window->showTab(EditorWindow::Macro);
    const int tvon = e.rowOf(EditorWindow::Macro, u"TVON"_s);
    e.window->selectLine(EditorWindow::Macro, tvon);
    e.retype(u"txtMacroName"_s, u"TV"_s);
    // The check started by typing the name is let finish before Return asks about users.
    QTRY_VERIFY_WITH_TIMEOUT(!e.window->checking(), Patience);
    e.app.dialogs().answers = { true };
    QTest::keyClick(e.find<QLineEdit>(u"txtMacroName"_s), Qt::Key_Return);
    QCOMPARE(e.app.dialogs().texts().last(),
        u"マクロ「TVON」を「TV」に変えました。\r\n予約の 1 行とマクロの 1 行がこのマクロを使っています。"_s
        u"これらの行も書き換えますか？\r\n\r\n予約 2行目: 火 5:00 TVON\r\nマクロ 3行目: REC TVON,D2/5(100) 録画"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!e.window->checking(), Patience);
    QCOMPARE(e.window->document(EditorWindow::Macro).text(2), u"REC TV,D2/5(100) 録画"_s);
    QCOMPARE(e.window->document(EditorWindow::Reserv).text(1), u"火 5:00 TV"_s);
    // No reservation is left with an error, so those going through REC still resolve.
    for (int row = 0; row < 4; ++row)
        QVERIFY2(e.window->checks(EditorWindow::Reserv).at(row).errors.isEmpty(),
            qPrintable(e.note(EditorWindow::Reserv, row)));

    // One step undoes the rewriting of both files; the next, the name.
    e.window->undoStack().undo();
    QCOMPARE(e.window->document(EditorWindow::Macro).text(2), u"REC TVON,D2/5(100) 録画"_s);
    QCOMPARE(e.window->document(EditorWindow::Reserv).bytes(), reserv);
    QCOMPARE(
        e.window->document(EditorWindow::Macro).text(tvon), u"TV D1/12,WAIT(50),D1/31 テレビ"_s);
    e.window->undoStack().undo();
    QVERIFY(!e.window->modified());
}

void TestEditor::deletingAMacroListsItsUsers()
{
    Editing e(crlfBytes({ u"月 21:00 REC ;a"_s, u"火 5:00 TVON"_s }));
    e.window->showTab(EditorWindow::Macro);
    const int row = e.rowOf(EditorWindow::Macro, u"REC"_s);
    e.window->selectLine(EditorWindow::Macro, row);
    // Declined first, so the macro stays.
    e.app.dialogs().answers = { false };
    e.click(u"btnMacroRemove"_s);
    QCOMPARE(e.app.dialogs().texts().last(),
        u"マクロ「REC」は次の予約で使われています。\r\n\r\n1行目: 月 21:00 REC ;a\r\n\r\n削除しますか？"_s);
    QCOMPARE(e.window->document(EditorWindow::Macro).text(row), u"REC TVON,D2/5(100) 録画"_s);
    e.app.dialogs().answers = { true };
    e.click(u"btnMacroRemove"_s);
    QCOMPARE(e.window->document(EditorWindow::Macro).size(), Macros.size() - 1);
    QVERIFY(e.note(EditorWindow::Reserv, 0).contains(u"マクロが見つかりません：「REC」"_s));
}

// Deleting a macro lists the reservations that reach it through other macros too.
void TestEditor::deletingAMacroListsItsCallersThroughOthers()
{
    Editing e(crlfBytes({ u"月 21:00 D1/1"_s, u"火 5:00 REC ;夜"_s, u"水 5:00 TVON(30)"_s }));
    e.window->showTab(EditorWindow::Macro);
    e.window->selectLine(EditorWindow::Macro, e.rowOf(EditorWindow::Macro, u"TVON"_s));
    e.app.dialogs().answers = { false };
    e.click(u"btnMacroRemove"_s);
    QCOMPARE(e.app.dialogs().texts().last(),
        u"マクロ「TVON」は次の予約で使われています。\r\n\r\n2行目: 火 5:00 REC ;夜（REC を通して）"_s
        u"\r\n3行目: 水 5:00 TVON(30)\r\n\r\n削除しますか？"_s);
    // Declined, so the macro count is unchanged.
    QCOMPARE(e.window->document(EditorWindow::Macro).size(), Macros.size());
}

// A save with entries that cannot run (a macro renamed away) says which before writing; the
// user may go back to them.
void TestEditor::savingWarnsOfEntriesThatCannotRun()
{
    const QByteArray reserv = crlfBytes({ u"月 21:00 D1/1"_s, u"火 5:00 TVON ;朝"_s });
    Editing e(reserv);
    e.window->showTab(EditorWindow::Macro);
    e.window->selectLine(EditorWindow::Macro, e.rowOf(EditorWindow::Macro, u"TVON"_s));
    e.retype(u"txtMacroName"_s, u"TV"_s);
    e.app.dialogs().answers = { false };
    QTest::keyClick(e.find<QLineEdit>(u"txtMacroName"_s), Qt::Key_Return); // not the uses
    QTRY_VERIFY_WITH_TIMEOUT(!e.window->checking(), Patience);
    // The macro file on disk before any save, to show that a declined save writes nothing.
    const QByteArray macrosBefore = readBytes(e.ctx.settings().macroFile);

    e.app.dialogs().answers = { false };
    e.click(u"btnSave"_s);
    QCOMPARE(e.app.dialogs().texts().last(),
        u"次の予約はこのままでは実行できません。\r\n\r\n2行目: 火 5:00 TVON ;朝\r\n    "_s
        u"マクロが見つかりません：「TVON」\r\n\r\nこのまま保存しますか？"_s);
    QCOMPARE(readBytes(e.ctx.settings().macroFile), macrosBefore);
    QVERIFY(e.window->modified());
    // Declining sends the user to the reservation tab at row 1, the line that cannot run.
    QCOMPARE(e.find<QTabWidget>(u"tabEdit"_s)->currentIndex(), int(EditorWindow::Reserv));
    QCOMPARE(e.window->currentLine(EditorWindow::Reserv), 1);

    e.app.dialogs().answers = { true };
    e.click(u"btnSave"_s);
    QVERIFY(!e.window->modified());
    QVERIFY(readBytes(e.ctx.settings().macroFile).contains("TV D1/12"));
    // Accepting writes both files; the reservation bytes come back as they were, since none of its
    // lines was edited.
    QCOMPARE(readBytes(e.ctx.settings().reservFile), reserv);
}

void TestEditor::savedEditRunsAtItsSecondWithOneReload()
{
    SerialRig rig;
    QVERIFY2(rig.started(), qPrintable(rig.sim.errorString()));
    Context &ctx = rig.ctx;
    // A working evening entry and one calling a macro that does not exist.
    const QString reservPath = rig.app.writeFile(u"RAVIVAR.LST"_s,
        { u"2031/03/10 23:00:00 TVON ;evening"_s, u"2031/03/10 23:30:00 NOSUCH ;broken"_s });
    const QString macroPath = rig.app.writeFile(u"RAVIVAR.MAC"_s, Macros);
    // The settings name both files and the simulated unit's link as the port.
    rig.app.writeFile(u"RAVIVAR.INI"_s, programSettings(reservPath, macroPath, rig.sim.linkPath()));
    // setNow, unlike freeze, lets the clock run on, so a line set a few seconds ahead comes due.
    ctx.clock().setNow(QDateTime(QDate(2031, 3, 10), QTime(10, 0, 0)));
    ReloadWatch watch(ctx, ownersOf(ctx));
    int reloads = 0;
    // Counts every reload of the running program's files after a change.
    connect(&watch, &ReloadWatch::reloaded, this, [&] { ++reloads; });
    ravivar::loadSequence(ctx, ownersOf(ctx), {});
    QVERIFY(shownPending(ctx).contains(u"TVON"_s));
    // The start's list check asked about the broken line.
    QCOMPARE(rig.app.dialogs().shown.size(), 1);
    // Questions and received bytes are cleared, so only what follows the save is counted.
    rig.app.dialogs().clear();
    rig.sim.clearReceived();

    EditorWindow editor(ctx, ownersOf(ctx));
    editor.openFiles();
    editor.show();
    // Row 1's message column already shows the NOSUCH error inside the editor.
    QVERIFY(editor.table(EditorWindow::Reserv)
                ->model()
                ->index(1, 4)
                .data()
                .toString()
                .contains(u"NOSUCH"_s));
    QTest::mouseClick(editor.findChild<QPushButton *>(u"btnReservAdd"_s), Qt::LeftButton);
    // Due eight seconds from now, with the milliseconds dropped since the fields take whole
    // seconds, leaving time to save first.
    const QTime at = ctx.clock().now().time().addSecs(8);
    const QTime due(at.hour(), at.minute(), at.second());
    // Seconds are turned on before the fields are set; hour, minute and second go one at a time.
    editor.findChild<QCheckBox *>(u"chkSeconds"_s)->setChecked(true);
    editor.findChild<QSpinBox *>(u"spnHour"_s)->setValue(due.hour());
    editor.findChild<QSpinBox *>(u"spnMinute"_s)->setValue(due.minute());
    editor.findChild<QSpinBox *>(u"spnSecond"_s)->setValue(due.second());
    QLineEdit *commands = editor.findChild<QLineEdit *>(u"txtEditCommands"_s);
    commands->selectAll();
    QTest::keyClick(commands, Qt::Key_Backspace);
    Editing::type(commands, u"D2/7(5)"_s);
    QTest::mouseClick(editor.findChild<QPushButton *>(u"btnSave"_s), Qt::LeftButton);
    QVERIFY(!editor.modified());
    // Saved with the broken line, after the question about it.
    QCOMPARE(rig.app.dialogs().shown.size(), 1);
    QVERIFY(
        rig.app.dialogs().texts().first().startsWith(u"次の予約はこのままでは実行できません。"_s));
    rig.app.dialogs().clear();

    // Exactly one reload follows the save and brings in the new line.
    QTRY_COMPARE_WITH_TIMEOUT(reloads, 1, Patience);
    // /t2,7 is the unit text for the send D2/7.
    QTRY_VERIFY_WITH_TIMEOUT(rig.sends().contains("/t2,7\r"), Patience);
    // The send did not come early: the running clock has reached the due second.
    QVERIFY(ctx.clock().now() >= QDateTime(QDate(2031, 3, 10), due));
    // The newest log line gives the date, weekday, due time and the commands as written.
    QVERIFY2(ctx.runLog().lines().first().startsWith(
                 u"  2031/03/10 月 "_s + due.toString(u"HH:mm:ss"_s) + u" D2/7(5)"_s),
        qPrintable(ctx.runLog().lines().first()));
    // The run came seconds after the save: a second reload would have come before it.
    QCOMPARE(reloads, 1);
    // The broken line stood beside its error in the editor: the reload asked nothing.
    QVERIFY2(rig.app.dialogs().shown.isEmpty(), qPrintable(rig.app.dialogs().texts().join(u'|')));
}

// Ctrl+E and the "編集…" buttons open it; ending the program with unsaved edits asks first.
void TestEditor::openedFromTheMainWindow()
{
    TestApp app;
    Context &ctx = *app.ctx;
    setReservFile(ctx, app.writeFile(u"RAVIVAR.LST"_s, { u"月 21:00 REC"_s }));
    setMacroFile(ctx, app.writeFile(u"RAVIVAR.MAC"_s, Macros));
    MainWindow window(ctx, ownersOf(ctx));
    int ended = 0;
    // Counts how often the program would end; a cancelled close must leave it at zero.
    window.setCloseHandler([&ended] { ++ended; });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Ctrl+E sent to the main window opens the editor on its reservation tab.
    QTest::keyClick(&window, Qt::Key_E, Qt::ControlModifier);
    EditorWindow *editor = window.editorLauncher().editor();
    QVERIFY(editor);
    QTRY_VERIFY(editor->isVisible());
    QCOMPARE(editor->windowTitle(), u"予約の編集"_s);
    QCOMPARE(
        editor->findChild<QTabWidget *>(u"tabEdit"_s)->currentIndex(), int(EditorWindow::Reserv));
    QCOMPARE(editor->document(EditorWindow::Reserv).texts(), QStringList({ u"月 21:00 REC"_s }));

    editor->close();
    // Tab 2 of the main window shows the macro edit button, which opens the editor on the macro
    // tab.
    window.findChild<QTabWidget *>(u"SSTab1"_s)->setCurrentIndex(2);
    QToolButton *edit = window.findChild<QToolButton *>(u"btnEditMacro"_s);
    QTRY_VERIFY(edit->isVisible());
    QTest::mouseClick(edit, Qt::LeftButton);
    QTRY_VERIFY(editor->isVisible());
    QCOMPARE(
        editor->findChild<QTabWidget *>(u"tabEdit"_s)->currentIndex(), int(EditorWindow::Macro));

    editor->selectLine(EditorWindow::Macro, 1);
    editor->findChild<QLineEdit *>(u"txtMacroRemark"_s)->setFocus();
    // One typed key in the remark makes an unsaved edit for the close to ask about.
    QTest::keyClick(editor->findChild<QLineEdit *>(u"txtMacroRemark"_s), Qt::Key_X);
    QVERIFY(editor->modified());
    app.dialogs().choices = { 2 }; // キャンセル
    // Closing the main window puts the editor's question; cancel keeps both windows and nothing
    // ends.
    window.close();
    QCOMPARE(ended, 0);
    QVERIFY(editor->isVisible());
    app.dialogs().choices = { 1 }; // 破棄
    // Discard lets the program end, once.
    window.close();
    QCOMPARE(ended, 1);
}

// A text box of the main window has Ctrl+E of its own (the end of its line): the editor opens
// all the same, from every widget that can have the focus.
void TestEditor::ctrlEFromAnyWidget()
{
    TestApp app;
    Context &ctx = *app.ctx;
    setReservFile(ctx, app.writeFile(u"RAVIVAR.LST"_s, { u"月 21:00 REC"_s }));
    setMacroFile(ctx, app.writeFile(u"RAVIVAR.MAC"_s, Macros));
    MainWindow window(ctx, ownersOf(ctx));
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QStringList missed;
    int tried = 0;
    // Each widget paired with the main-window tab that must be current for it to be visible.
    const QList<std::pair<QString, int>> widgets
        = { { u"txtNext"_s, 0 }, { u"lstReserv"_s, 0 }, { u"txtReserv"_s, 2 } };
    for (const auto &[name, tab] : widgets) {
        auto *w = window.findChild<QWidget *>(name);
        QVERIFY2(w, qPrintable(name));
        window.findChild<QTabWidget *>(u"SSTab1"_s)->setCurrentIndex(tab);
        QTRY_VERIFY2(w->isVisible(), qPrintable(name));
        w->setFocus();
        QTRY_VERIFY(w->hasFocus());
        // An editor left open by the previous widget is hidden and the main window made active
        // again, so each key press is judged on its own.
        if (EditorWindow *open = window.editorLauncher().editor()) {
            open->hide();
            window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&window));
        }
        QTest::keyClick(w, Qt::Key_E, Qt::ControlModifier);
        ++tried;
        EditorWindow *editor = window.editorLauncher().editor();
        if (!editor || !editor->isVisible())
            missed << name;
    }
    // tried shows the loop reached every widget, not just the first.
    QCOMPARE(tried, 3);
    QVERIFY2(missed.isEmpty(), qPrintable(missed.join(u", "_s)));
    // The text box itself kept its text: the key was not taken as an edit.
    QCOMPARE(window.findChild<QLineEdit *>(u"txtReserv"_s)->text(), ctx.settings().reservFile);
}

// The list check's question offers "編集" where a window can open the editor: it opens at the
// first line that failed.
void TestEditor::listCheckOffersTheEditor()
{
    TestApp app;
    Context &ctx = *app.ctx;
    setReservFile(ctx,
        app.writeFile(u"RAVIVAR.LST"_s,
            { u";comment"_s, u"月 21:00 REC"_s, u"火 21:00 NOSUCH"_s, u"水 21:00 ALSONOT"_s }));
    setMacroFile(ctx, app.writeFile(u"RAVIVAR.MAC"_s, Macros));
    // The macros are handed to their owner directly, so the check can resolve REC without a load.
    ownersOf(ctx).macros.setLines(Macros);
    linkOf(ctx).setForcedSending(true);
    MainWindow window(ctx, ownersOf(ctx));
    window.show();
    // Choice 2 is the third button, 編集.
    app.dialogs().choices = { 2 };
    ravivar::checkList(ctx, ownersOf(ctx), ctx.settings().reservFile);
    QCOMPARE(app.dialogs().buttons.last(),
        QStringList({ u"はい(&Y)"_s, u"いいえ(&N)"_s, u"編集(&E)"_s }));
    QVERIFY(app.dialogs().texts().last().startsWith(u"予約リストに以下のエラーがありました"_s));
    QTRY_VERIFY(window.editorLauncher().editor() && window.editorLauncher().editor()->isVisible());
    // Row 2, 火 21:00 NOSUCH, is the first line with an error; the comment and REC lines pass.
    QCOMPARE(window.editorLauncher().editor()->currentLine(EditorWindow::Reserv), 2);
    // Choosing the editor leaves no error file beside the list.
    QVERIFY(!QFile::exists(errorFilePath(ctx.settings().reservFile)));
}

// "今すぐ実行" runs the selected entry or macro as a run by hand: checked first, logged so.
void TestEditor::runNowIsARunByHand()
{
    SerialRig rig;
    QVERIFY2(rig.started(), qPrintable(rig.sim.errorString()));
    Context &ctx = rig.ctx;
    // Dated two days after the clock's start, so only a run by hand can send it now.
    const QString reservPath
        = rig.app.writeFile(u"RAVIVAR.LST"_s, { u"2031/03/12 23:00:00 D1/4(5) ;later"_s });
    // One macro, TV, sending D1/12(5).
    const QString macroPath = rig.app.writeFile(u"RAVIVAR.MAC"_s, { u"TV D1/12(5) テレビ"_s });
    rig.app.writeFile(u"RAVIVAR.INI"_s, programSettings(reservPath, macroPath, rig.sim.linkPath()));
    ctx.clock().setNow(QDateTime(QDate(2031, 3, 10), QTime(10, 0, 0)));
    ravivar::loadSequence(ctx, ownersOf(ctx), {});
    rig.sim.clearReceived();

    EditorWindow editor(ctx, ownersOf(ctx));
    editor.openFiles();
    editor.show();
    editor.showTab(EditorWindow::Macro);
    editor.selectLine(EditorWindow::Macro, 0);
    // Run from the macro tab, outside any schedule.
    QTest::mouseClick(editor.findChild<QPushButton *>(u"btnMacroRun"_s), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(ctx.runLog().lines().size() == 1, Patience);
    // The unit is checked before the send.
    const QByteArrayList texts = rig.sim.texts();
    QVERIFY(texts.contains("/c\r"));
    QVERIFY2(texts.indexOf("/c\r") < texts.indexOf("/t1,12\r"), texts.join("|").constData());
    // Exactly one send text reached the unit.
    QCOMPARE(rig.sends(), QByteArrayList({ "/t1,12\r" }));
    // The log line has TV followed by 24 blanks and then the by-hand mark.
    QVERIFY2(ctx.runLog().lines().first().startsWith(u"  2031/03/10 月 "_s)
            && ctx.runLog().lines().first().endsWith(u" TV"_s + QString(24, u' ') + u";手動送信"_s),
        qPrintable(ctx.runLog().lines().first()));

    editor.showTab(EditorWindow::Reserv);
    editor.selectLine(EditorWindow::Reserv, 0);
    // The dated entry runs at once, two days ahead of its time, because it is run by hand.
    QTest::mouseClick(editor.findChild<QPushButton *>(u"btnReservRun"_s), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(ctx.runLog().lines().size() == 2, Patience);
    QCOMPARE(rig.sends().last(), QByteArray("/t1,4\r"));
    // The newest run is first in the log: after two runs, first() is the reservation's.
    QVERIFY2(ctx.runLog().lines().first().contains(u" 23:00:00 D1/4(5)"_s),
        qPrintable(ctx.runLog().lines().first()));
}

QTEST_MAIN(TestEditor)
#include "tst_editor.moc"
