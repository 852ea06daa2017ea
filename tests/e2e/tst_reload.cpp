// Edits of the reservation and macro files take effect by themselves: the running program (the
// load sequence, the scheduler on its own clock, the simulated unit on a pseudo-terminal) while
// real files are changed the ways editors and people change them.

#include "app/reloadwatch.h"
#include "app/sequences.h"
#include "core/context.h"
#include "core/runguard.h"
#include "core/textops.h"
#include "execution/macrobook.h"
#include "schedule/scheduler.h"
#include "support/executionsupport.h"
#include "support/schedulesupport.h"
#include "support/serialrig.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <cstdio>

using namespace ravivar;

using namespace Qt::StringLiterals;

namespace {

constexpr int Patience = 30000; // ms; the machine is shared and slow at times
// Long enough for a reload that was due to have come, so that a second one would show.
constexpr int Settle = 3 * ReloadWatch::QuietMs + 1000;
// How far ahead a new entry is written: a reload comes long before it is due.
constexpr int Ahead = 8;

const QDate Day(2031, 3, 10); // a Monday

const QStringList Macros = { u"TVON D1/12,D1/31 テレビ"_s, u"REC D2/5(5) 録画"_s };

// How the file is changed.
enum class Edit {
    InPlace, // truncated and written again: the same file
    Rename, // a new file beside it, renamed over it, as most editors save
    DeleteAndCreate, // removed, then made again
    Burst, // ten writes in a row
};

bool writeInPlace(const QString &path, const QStringList &lines)
{
    return writeBytes(path, crlfBytes(lines));
}

bool applyEdit(Edit edit, const QString &path, const QStringList &lines)
{
    switch (edit) {
    case Edit::InPlace:
        return writeInPlace(path, lines);
    case Edit::Rename: {
        const QString temp = path + u".tmp"_s;
        return writeBytes(temp, crlfBytes(lines))
            && std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData())
            == 0;
    }
    case Edit::DeleteAndCreate:
        return QFile::remove(path) && writeBytes(path, crlfBytes(lines));
    case Edit::Burst:
        // Each write a step further, the last one the whole new text.
        for (int i = 1; i < 10; ++i) {
            QStringList part = lines;
            part.append(u";draft %1"_s.arg(i));
            if (!writeInPlace(path, part))
                return false;
        }
        return writeInPlace(path, lines);
    }
    return false;
}

// The program in a temporary folder, started by its load sequence, with its files watched.
struct Program : SerialRig
{
    QString reservPath;
    QString macroPath;
    std::unique_ptr<ReloadWatch> watch;
    int reloads = 0;
    bool ready = false;

    explicit Program(const QStringList &reserv, const QStringList &macros = Macros)
    {
        if (!started())
            return;
        reservPath = app.writeFile(u"RAVIVAR.LST"_s, reserv);
        macroPath = app.writeFile(u"RAVIVAR.MAC"_s, macros);
        app.writeFile(u"RAVIVAR.INI"_s, programSettings(reservPath, macroPath, sim.linkPath()));
        ready = true;
    }

    void start(const QTime &time)
    {
        ctx.clock().setNow(QDateTime(Day, time));
        watch = std::make_unique<ReloadWatch>(ctx, ownersOf(ctx));
        QObject::connect(watch.get(), &ReloadWatch::reloaded, [this] { ++reloads; });
        ravivar::loadSequence(ctx, ownersOf(ctx), {});
    }

    // A reservation line for the given second of Day.
    static QString line(const QTime &time, const QString &commands)
    {
        return u"2031/03/10 "_s + time.toString(u"HH:mm:ss"_s) + u' ' + commands;
    }
    // A reservation line due so many seconds from now.
    QString lineIn(int seconds, const QString &commands, QTime *due = nullptr) const
    {
        const QTime t = ctx.clock().now().time().addSecs(seconds);
        const QTime whole(t.hour(), t.minute(), t.second());
        if (due)
            *due = whole;
        return line(whole, commands);
    }

    bool listed(const QString &commands) const
    {
        if (shownPending(ctx).contains(commands))
            return true;
        for (const QString &item : shownUpcoming(ctx)) {
            if (item.contains(commands))
                return true;
        }
        return false;
    }
    int toldMissing()
    {
        int n = 0;
        for (const QString &m : app.dialogs().texts())
            n += m.contains(u" がありません"_s);
        return n;
    }
};

const QString FarLine = u"2031/03/10 23:00:00 TVON ;evening"_s;

} // namespace

Q_DECLARE_METATYPE(Edit)

class TestReload : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void editTakesEffect_data();
    void editTakesEffect();
    void macroEditTakesEffect();
    void changeDuringARunWaitsForIt();
    void missingFileIsToldOnce_data();
    void missingFileIsToldOnce();
    void skipMarksAreKept();
    void folderGoneAndBack_data();
    void folderGoneAndBack();
    void listCheckAsksAboutErrors();
    void listCheckQuestionHoldsNothing_data();
    void listCheckQuestionHoldsNothing();
    void settingsBoxesNotAcceptedStayAsTyped();
    void acceptedFilesAreWatched();
};

void TestReload::editTakesEffect_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::newRow("written in place") << Edit::InPlace;
    QTest::newRow("saved through a rename") << Edit::Rename;
    QTest::newRow("deleted and made again") << Edit::DeleteAndCreate;
    QTest::newRow("a burst of ten writes") << Edit::Burst;
}

void TestReload::editTakesEffect()
{
    QFETCH(Edit, edit);
    Program p({ FarLine });
    QVERIFY2(p.ready, qPrintable(p.sim.errorString()));
    p.start(QTime(10, 0, 0));
    QVERIFY(shownPending(p.ctx).contains(u"TVON"_s));
    const QByteArray settings = readBytes(p.app.path(u"RAVIVAR.INI"_s));
    p.sim.clearReceived();

    int textsAtReload = -1;
    connect(p.watch.get(), &ReloadWatch::reloaded, this,
        [&] { textsAtReload = int(p.sim.texts().size()); });
    QTime due;
    const QString added = p.lineIn(Ahead, u"D2/7(5)"_s, &due);
    QVERIFY(applyEdit(edit, p.reservPath, { FarLine, added }));

    QTRY_COMPARE_WITH_TIMEOUT(p.reloads, 1, Patience);
    QVERIFY2(p.listed(u"D2/7(5)"_s), qPrintable(shownPending(p.ctx)));
    // A reload neither checks the link nor writes the settings.
    QCOMPARE(textsAtReload, 0);
    QCOMPARE(readBytes(p.app.path(u"RAVIVAR.INI"_s)), settings);

    // The new entry runs at its second, without any click.
    QTRY_VERIFY_WITH_TIMEOUT(p.sends().contains("/t2,7\r"), Patience);
    QVERIFY(p.ctx.clock().now() >= QDateTime(Day, due));
    QVERIFY(!p.ctx.runLog().lines().isEmpty());
    QVERIFY2(p.ctx.runLog().lines().first().startsWith(
                 u"  2031/03/10 月 "_s + due.toString(u"HH:mm:ss"_s) + u" D2/7(5)"_s),
        qPrintable(p.ctx.runLog().lines().first()));
    QTest::qWait(Settle);
    QCOMPARE(p.reloads, 1);

    // The watch is armed again on whatever file the edit left: the next edit is seen too.
    QVERIFY(writeInPlace(p.reservPath, { FarLine, p.lineIn(3600, u"REC"_s) }));
    QTRY_COMPARE_WITH_TIMEOUT(p.reloads, 2, Patience);
    QVERIFY(p.listed(u"REC"_s));
    QVERIFY(p.watch->watchedFiles().contains(QFileInfo(p.reservPath).absoluteFilePath()));
    QVERIFY2(p.app.dialogs().shown.isEmpty(), qPrintable(p.app.dialogs().texts().join(u'|')));
}

void TestReload::macroEditTakesEffect()
{
    Program p({ FarLine });
    QVERIFY2(p.ready, qPrintable(p.sim.errorString()));
    p.start(QTime(10, 0, 0));
    QTime due;
    QVERIFY(writeInPlace(p.reservPath, { FarLine, p.lineIn(Ahead, u"REC"_s, &due) }));
    QTRY_COMPARE_WITH_TIMEOUT(p.reloads, 1, Patience);

    // REC now sends another code; the editor saves through a rename.
    QVERIFY(applyEdit(Edit::Rename, p.macroPath, { Macros.at(0), u"REC D2/9(5) 録画"_s }));
    QTRY_COMPARE_WITH_TIMEOUT(p.reloads, 2, Patience);
    QTRY_VERIFY_WITH_TIMEOUT(!p.ctx.runLog().lines().isEmpty(), Patience);
    QVERIFY2(p.sends().contains("/t2,9\r"), p.sends().join('|').constData());
    QVERIFY(!p.sends().contains("/t2,5\r"));
}

void TestReload::changeDuringARunWaitsForIt()
{
    Program p({ FarLine });
    QVERIFY2(p.ready, qPrintable(p.sim.errorString()));
    p.start(QTime(10, 0, 0));
    QVERIFY(writeInPlace(p.reservPath, { FarLine, p.lineIn(3, u"D1/1,WAIT(300),D1/2"_s) }));
    QTRY_COMPARE_WITH_TIMEOUT(p.reloads, 1, Patience);

    bool reloadedDuringTheRun = false;
    qsizetype logAtReload = -1;
    connect(p.watch.get(), &ReloadWatch::reloaded, this, [&] {
        reloadedDuringTheRun = reloadedDuringTheRun || RunGuard::underWay(p.ctx);
        logAtReload = p.ctx.runLog().lines().size();
    });
    // The edit comes while the entry waits between its two sends (the run waits in an event
    // loop of its own, inside which this happens).
    bool editedDuringTheRun = false;
    connect(&p.sim, &UnitSim::textReceived, this, [&](const QByteArray &text) {
        if (text != "/t1,1\r")
            return;
        editedDuringTheRun = RunGuard::underWay(p.ctx)
            && writeInPlace(p.reservPath, { FarLine, p.lineIn(Ahead + 3, u"D2/7(5)"_s) });
    });
    QTRY_VERIFY_WITH_TIMEOUT(p.sends().contains("/t1,1\r"), Patience);
    QVERIFY(editedDuringTheRun);

    QTRY_COMPARE_WITH_TIMEOUT(p.reloads, 2, Patience);
    QVERIFY(!reloadedDuringTheRun);
    QCOMPARE(logAtReload, 1); // the run had ended and was logged
    QVERIFY(p.sends().contains("/t1,2\r"));
    // The entry that ran is not listed again; the new one runs.
    QVERIFY(!p.listed(u"WAIT(300)"_s));
    QTRY_VERIFY_WITH_TIMEOUT(p.sends().contains("/t2,7\r"), Patience);
    QCOMPARE(p.sends().count("/t1,1\r"), 1);
    QCOMPARE(p.reloads, 2);
}

void TestReload::missingFileIsToldOnce_data()
{
    QTest::addColumn<bool>("reservation"); // the reservation file goes, else the macro file
    QTest::newRow("reservation file") << true;
    QTest::newRow("macro file") << false;
}

void TestReload::missingFileIsToldOnce()
{
    QFETCH(bool, reservation);
    const QString first = u"2031/03/10 22:00:00 REC"_s;
    Program p({ first, FarLine });
    QVERIFY2(p.ready, qPrintable(p.sim.errorString()));
    p.start(QTime(10, 0, 0));
    const QString gone = reservation ? p.reservPath : p.macroPath;
    const QString pending = shownPending(p.ctx);
    const QStringList upcoming = shownUpcoming(p.ctx);

    QVERIFY(QFile::remove(gone));
    QTRY_COMPARE_WITH_TIMEOUT(p.toldMissing(), 1, Patience);
    QCOMPARE(p.app.dialogs().texts().last(), missingFileMessage(gone));
    // More happens in the folder meanwhile: nothing is told again, and the program keeps what
    // it had read.
    p.app.writeFile(u"other.txt"_s, { u"x"_s });
    QTest::qWait(Settle);
    p.app.writeFile(u"other.txt"_s, { u"y"_s });
    QTest::qWait(Settle);
    QCOMPARE(p.toldMissing(), 1);
    QCOMPARE(shownPending(p.ctx), pending);
    QCOMPARE(shownUpcoming(p.ctx), upcoming);
    QCOMPARE(macrosOf(p.ctx).last(), 1);
    QCOMPARE(p.reloads, 0);

    if (!reservation) {
        // The reservations still take effect, with the macros read last.
        QVERIFY(writeInPlace(p.reservPath, { first, FarLine, u"2031/03/10 21:00:00 TVON"_s }));
        QTRY_COMPARE_WITH_TIMEOUT(p.reloads, 1, Patience);
        QVERIFY(shownPending(p.ctx).contains(u"21:00:00"_s));
        QCOMPARE(macrosOf(p.ctx).last(), 1);
        QCOMPARE(p.toldMissing(), 1);
        QVERIFY(!p.app.dialogs().texts().join(u'|').contains(u"List Check"_s));
    }
    const int before = p.reloads;

    // Back again, with something new in it.
    if (reservation)
        p.app.writeFile(u"RAVIVAR.LST"_s, { first, FarLine, u"2031/03/10 20:00:00 TVON"_s });
    else
        p.app.writeFile(u"RAVIVAR.MAC"_s, { Macros.at(0), Macros.at(1), u"NEWS D3/3"_s });
    QTRY_COMPARE_WITH_TIMEOUT(p.reloads, before + 1, Patience);
    if (reservation)
        QVERIFY(shownPending(p.ctx).contains(u"20:00:00"_s));
    else
        QCOMPARE(macrosOf(p.ctx).last(), 2);
    QCOMPARE(p.toldMissing(), 1);

    // Gone once more: told once more.
    QVERIFY(QFile::remove(gone));
    QTRY_COMPARE_WITH_TIMEOUT(p.toldMissing(), 2, Patience);
}

void TestReload::folderGoneAndBack_data()
{
    QTest::addColumn<QString>("removed"); // what goes, under the program's folder
    QTest::newRow("the folder of the files") << u"stick/data"_s;
    QTest::newRow("its parent too") << u"stick"_s;
}

void TestReload::folderGoneAndBack()
{
    QFETCH(QString, removed);
    Program p({ FarLine });
    QVERIFY2(p.ready, qPrintable(p.sim.errorString()));
    // The list and the macros in a folder of their own (on a USB stick, say).
    QVERIFY(QDir().mkpath(p.app.path(u"stick/data"_s)));
    p.reservPath = p.app.writeFile(u"stick/data/RAVIVAR.LST"_s, { FarLine });
    p.macroPath = p.app.writeFile(u"stick/data/RAVIVAR.MAC"_s, Macros);
    p.app.writeFile(u"RAVIVAR.INI"_s, programSettings(p.reservPath, p.macroPath, p.sim.linkPath()));
    p.start(QTime(10, 0, 0));
    QVERIFY(shownPending(p.ctx).contains(u"TVON"_s));

    // The stick pulled: both files are told missing, once each.
    QVERIFY(QDir(p.app.path(removed)).removeRecursively());
    QTRY_COMPARE_WITH_TIMEOUT(p.toldMissing(), 2, Patience);
    QTest::qWait(Settle);

    // Put back, with an entry due soon.
    QVERIFY(QDir().mkpath(p.app.path(u"stick/data"_s)));
    p.app.writeFile(u"stick/data/RAVIVAR.MAC"_s, Macros);
    QTime due;
    p.app.writeFile(u"stick/data/RAVIVAR.LST"_s, { FarLine, p.lineIn(Ahead, u"D2/7(5)"_s, &due) });
    QTRY_COMPARE_WITH_TIMEOUT(p.reloads, 1, Patience);
    QVERIFY(p.listed(u"D2/7(5)"_s));
    QTRY_VERIFY_WITH_TIMEOUT(p.sends().contains("/t2,7\r"), Patience);
    QVERIFY(p.ctx.clock().now() >= QDateTime(Day, due));
    QCOMPARE(p.toldMissing(), 2);

    // And the files are watched again as before.
    QVERIFY(writeInPlace(p.reservPath, { FarLine, p.lineIn(3600, u"REC"_s) }));
    QTRY_COMPARE_WITH_TIMEOUT(p.reloads, 2, Patience);
    QVERIFY(p.watch->watchedFiles().contains(QFileInfo(p.reservPath).absoluteFilePath()));
}

void TestReload::skipMarksAreKept()
{
    const QStringList lines = { u"2031/03/10 20:00:00 TVON ;first"_s,
        u"2031/03/10 21:00:00 TVON ;second"_s, u"2031/03/10 22:00:00 TVON ;third"_s };
    Program p(lines);
    QVERIFY2(p.ready, qPrintable(p.sim.errorString()));
    p.start(QTime(10, 0, 0));
    // The pending entry and the last upcoming one are marked to be skipped.
    ravivar::nextRightPressed(p.ctx, schedulerOf(p.ctx));
    ravivar::reservRightPressed(schedulerOf(p.ctx), 1);
    QVERIFY(shownPending(p.ctx).startsWith(u"S "_s));
    QVERIFY(shownUpcoming(p.ctx).at(1).startsWith(u"S "_s));

    QVERIFY(applyEdit(
        Edit::Rename, p.reservPath, QStringList(lines) << u"2031/03/10 23:00:00 REC ;fourth"_s));
    QTRY_COMPARE_WITH_TIMEOUT(p.reloads, 1, Patience);
    QVERIFY2(shownPending(p.ctx).startsWith(u"S 2031/03/10 月 20:00:00"_s),
        qPrintable(shownPending(p.ctx)));
    QVERIFY(schedulerOf(p.ctx).pending().skip);
    const QStringList items = shownUpcoming(p.ctx);
    QCOMPARE(items.size(), 3);
    QVERIFY(!items.at(0).startsWith(u"S "_s));
    QVERIFY(items.at(1).startsWith(u"S 2031/03/10 月 22:00:00"_s));
    QVERIFY(!items.at(2).startsWith(u"S "_s));

    // A pending entry that is no longer first loses its mark, as the settings accept has it.
    QVERIFY(applyEdit(
        Edit::Rename, p.reservPath, QStringList(lines) << u"2031/03/10 19:00:00 REC ;new first"_s));
    QTRY_COMPARE_WITH_TIMEOUT(p.reloads, 2, Patience);
    QVERIFY(shownPending(p.ctx).contains(u"19:00:00"_s));
    QVERIFY(!schedulerOf(p.ctx).pending().skip);
}

void TestReload::listCheckAsksAboutErrors()
{
    Program p({ FarLine });
    QVERIFY2(p.ready, qPrintable(p.sim.errorString()));
    p.start(QTime(10, 0, 0));
    p.app.dialogs().defaultAnswer = false;
    QVERIFY(writeInPlace(p.reservPath, { FarLine, u"2031/03/10 23:30:00 NOSUCH ;typo"_s }));
    QTRY_COMPARE_WITH_TIMEOUT(p.reloads, 1, Patience);
    QCOMPARE(p.app.dialogs().shown.size(), 1);
    const ScriptedDialogs::Shown asked = p.app.dialogs().shown.first();
    QCOMPARE(asked.kind, ScriptedDialogs::Kind::YesNo);
    QCOMPARE(asked.title, u"List Check"_s);
    QVERIFY2(asked.text.contains(u"2031/03/10 23:30:00 NOSUCH => ;typo [NOSUCH]"_s),
        qPrintable(asked.text));
    QVERIFY(p.listed(u"NOSUCH"_s));
}

void TestReload::listCheckQuestionHoldsNothing_data()
{
    QTest::addColumn<bool>("added"); // the entry comes with the edit; else it was listed before
    // The question left open past the new entry's second: the entry runs at its second.
    QTest::newRow("an entry added by the edit") << true;
    // The question answered during the run of an entry listed before, after the second of the
    // next one: that one runs after the run, overdue.
    QTest::newRow("a listed entry, answered during another run") << false;
}

void TestReload::listCheckQuestionHoldsNothing()
{
    QFETCH(bool, added);
    Program p({ FarLine });
    QVERIFY2(p.ready, qPrintable(p.sim.errorString()));
    p.start(QTime(10, 0, 0));
    QTime due;
    QStringList lines = { FarLine };
    if (!added) {
        QTime running;
        lines.append(p.lineIn(Ahead, u"D1/1,WAIT(300),D1/2"_s, &running));
        lines.append(p.lineIn(Ahead + 1, u"D2/7(5)"_s, &due));
        QVERIFY(writeInPlace(p.reservPath, lines));
        QTRY_COMPARE_WITH_TIMEOUT(p.reloads, 1, Patience);
        QVERIFY(p.listed(u"D2/7(5)"_s));
    }
    // A line the user answers "No" to, with every edit.
    lines.append(u"2031/03/10 23:30:00 NOSUCH ;typo"_s);
    if (added)
        lines.insert(1, p.lineIn(Ahead, u"D2/7(5)"_s, &due));

    const QDateTime answerAt = QDateTime(Day, due).addMSecs(added ? 2000 : 500);
    bool asked = false;
    bool sentBeforeTheAnswer = false;
    bool answeredDuringARun = false;
    p.app.dialogs().defaultAnswer = false;
    p.app.dialogs().whileShown = [&](const ScriptedDialogs::Shown &box) {
        if (box.kind != ScriptedDialogs::Kind::YesNo)
            return;
        asked = true;
        // The user answers at that moment, wherever the program is then (inside a run's wait,
        // the box's own loop ends when the run has ended).
        QEventLoop loop;
        QTimer::singleShot(
            int(std::max<qint64>(0, p.ctx.clock().now().msecsTo(answerAt))), &loop, [&] {
                sentBeforeTheAnswer = p.sends().contains("/t2,7\r");
                answeredDuringARun = RunGuard::underWay(p.ctx);
                loop.quit();
            });
        loop.exec();
    };
    const int before = p.reloads;
    QVERIFY(writeInPlace(p.reservPath, lines));
    QTRY_COMPARE_WITH_TIMEOUT(p.reloads, before + 1, Patience);
    QVERIFY(asked);
    if (added)
        QVERIFY(sentBeforeTheAnswer);
    else
        QVERIFY(answeredDuringARun);

    QTRY_VERIFY_WITH_TIMEOUT(p.sends().contains("/t2,7\r"), Patience);
    QTRY_VERIFY_WITH_TIMEOUT(!RunGuard::underWay(p.ctx), Patience);
    const QString logged = u"2031/03/10 月 "_s + due.toString(u"HH:mm:ss"_s) + u" D2/7(5)"_s;
    QStringList log = p.ctx.runLog().lines();
    QVERIFY2(log.filter(logged).size() == 1, qPrintable(log.join(u'\n')));
    QVERIFY(!p.listed(u"D2/7(5)"_s));
    QTest::qWait(Settle);
    QCOMPARE(p.sends().count("/t2,7\r"), 1);
}

void TestReload::settingsBoxesNotAcceptedStayAsTyped()
{
    Program p({ FarLine });
    QVERIFY2(p.ready, qPrintable(p.sim.errorString()));
    p.start(QTime(10, 0, 0));
    // Another list chosen on the settings tab, not accepted.
    const QString other = p.app.writeFile(u"other.lst"_s, { u"2031/03/10 12:00:00 REC ;other"_s });
    setReservFile(p.ctx, other);
    QVERIFY(writeInPlace(p.reservPath, { FarLine, u"2031/03/10 13:00:00 REC ;in use"_s }));
    QTRY_COMPARE_WITH_TIMEOUT(p.reloads, 1, Patience);
    QVERIFY2(shownPending(p.ctx).contains(u";in use"_s), qPrintable(shownPending(p.ctx)));
    QVERIFY(!p.listed(u";other"_s));
    QCOMPARE(p.ctx.settings().reservFile, other);
}

void TestReload::acceptedFilesAreWatched()
{
    Program p({ FarLine });
    QVERIFY2(p.ready, qPrintable(p.sim.errorString()));
    p.start(QTime(10, 0, 0));
    QDir().mkpath(p.app.path(u"other"_s));
    const QString other = p.app.writeFile(u"other/week.lst"_s, { u"2031/03/10 12:00:00 REC"_s });
    setReservFile(p.ctx, other);
    ravivar::acceptSettings(p.ctx, ownersOf(p.ctx), ravivar::settingsDraft(p.ctx));
    QVERIFY(shownPending(p.ctx).contains(u"12:00:00"_s));
    QTest::qWait(Settle); // what the accept wrote (the settings file) is no edit of a list
    QCOMPARE(p.reloads, 0);

    // The list left behind is no longer watched; the one accepted is.
    QVERIFY(writeInPlace(p.reservPath, { u"2031/03/10 11:00:00 TVON ;old"_s }));
    QTest::qWait(Settle);
    QCOMPARE(p.reloads, 0);
    QVERIFY(applyEdit(Edit::Rename, other, { u"2031/03/10 11:30:00 REC ;new"_s }));
    QTRY_COMPARE_WITH_TIMEOUT(p.reloads, 1, Patience);
    QVERIFY2(shownPending(p.ctx).contains(u";new"_s), qPrintable(shownPending(p.ctx)));
    QStringList watched = p.watch->watchedFiles();
    watched.sort();
    QStringList expected
        = { QFileInfo(other).absoluteFilePath(), QFileInfo(p.macroPath).absoluteFilePath() };
    expected.sort();
    QCOMPARE(watched, expected);
}

QTEST_GUILESS_MAIN(TestReload)
#include "tst_reload.moc"
