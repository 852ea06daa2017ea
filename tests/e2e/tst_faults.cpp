// Faults met by the running program, end to end: a real context started by the load sequence,
// the scheduler on its own clock (shifted so that entries come due within seconds), the serial
// path to the simulated unit on a pseudo-terminal, and real files that go wrong between runs.

#include "app/sequences.h"
#include "core/context.h"
#include "core/runguard.h"
#include "core/textops.h"
#include "link/link.h"
#include "schedule/scheduler.h"
#include "settings/settings.h"
#include "support/executionsupport.h"
#include "support/schedulesupport.h"
#include "support/serialrig.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>
#include <optional>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ravivar;

using namespace Qt::StringLiterals;

namespace {

constexpr int Patience = 30000; // ms; the machine is shared and slow at times

const QString Connected = u"\u3000<接続中>"_s;
const QString NotConnected = u"\u3000<未接続>"_s;

// Every test lives on this day (a Monday) and the next.
const QDate Day(2031, 3, 10);

QDateTime at(int h, int m, int s, int dayOffset = 0)
{
    return QDateTime(Day.addDays(dayOffset), QTime(h, m, s));
}

// A reservation line for Day.
QString entry(const QString &time, const QString &commands)
{
    return u"2031/03/10 "_s + time + u' ' + commands;
}

const QStringList Macros = { u";name commands"_s, u"TVON D1/12,D1/31 テレビ"_s };

// Root passes every permission check, so a mode-000 file stays readable for it and a read-only
// folder writable. While this lives, this thread's file access is checked as for the ordinary
// user "nobody"; when the tests run as an ordinary user it does nothing.
class OrdinaryFileAccess
{
public:
    OrdinaryFileAccess()
        : m_root(geteuid() == 0)
    {
        if (m_root)
            setfsuid(65534);
    }
    ~OrdinaryFileAccess()
    {
        if (m_root)
            setfsuid(0);
    }
    OrdinaryFileAccess(const OrdinaryFileAccess &) = delete;
    OrdinaryFileAccess &operator=(const OrdinaryFileAccess &) = delete;

private:
    bool m_root;
};

bool readsRefused(const QString &path)
{
    OrdinaryFileAccess access;
    QFile f(path);
    return !f.open(QIODevice::ReadOnly);
}

bool writesRefusedIn(const QString &folder)
{
    OrdinaryFileAccess access;
    QFile f(folder + u"/probe"_s);
    if (!f.open(QIODevice::WriteOnly))
        return true;
    f.remove();
    return false;
}

// What can happen to a file the program reads, between one reload and the next.
enum class FileFault { Changed, Emptied, Binary, Unreadable, Folder, Pipe };

// The program in a temporary folder: its settings name the reservation and macro files beside
// them, short send times, and the simulated unit as COM1.
struct Program : SerialRig
{
    QString reservPath;
    QString macroPath;
    bool ready = false;

    explicit Program(const QStringList &reserv, const QStringList &macros = Macros)
    {
        if (!started())
            return;
        // Others may come in: some tests look at the files as an ordinary user.
        QFile::setPermissions(app.dir.path(), QFileDevice::Permissions(0x7777));
        reservPath = app.writeFile(u"RAVIVAR.LST"_s, reserv);
        macroPath = app.writeFile(u"RAVIVAR.MAC"_s, macros);
        app.writeFile(u"RAVIVAR.INI"_s, programSettings(reservPath, macroPath, sim.linkPath()));
        ready = true;
    }

    // Starts the program (the load sequence) with its clock at moment.
    void start(const QDateTime &moment)
    {
        ctx.clock().setNow(moment);
        ravivar::loadSequence(ctx, ownersOf(ctx), {});
    }

    // Time has moved on to moment; the user accepts the settings tab (its boxes as the settings
    // fill them, changed by typed), which reloads every file.
    void accept(const QDateTime &moment, const std::function<void(SettingsDraft &)> &typed = {})
    {
        ctx.clock().setNow(moment);
        SettingsDraft boxes = ravivar::settingsDraft(ctx);
        if (typed)
            typed(boxes);
        ravivar::acceptSettings(ctx, ownersOf(ctx), boxes);
    }

    const QStringList &log() const { return ctx.runLog().lines(); }
    QString lastMark() const { return log().isEmpty() ? QString() : log().first().left(1); }
    QStringList messages() { return app.dialogs().texts(); }
    bool asked(const QString &title)
    {
        for (const ScriptedDialogs::Shown &s : app.dialogs().shown) {
            if (s.kind == ScriptedDialogs::Kind::YesNo && s.title == title)
                return true;
        }
        return false;
    }
    bool toldStartingWith(const QString &text)
    {
        for (const QString &m : messages()) {
            if (m.startsWith(text))
                return true;
        }
        return false;
    }
    // Whether the user was told that the file at path cannot be read, or is not there (a folder
    // in its place).
    bool toldOf(FileFault fault, const QString &path)
    {
        return toldStartingWith(
            path + (fault == FileFault::Folder ? u" がありません"_s : u" を読み込めません"_s));
    }
};

const QString NotEnforced = u"file permissions do not stop this process from reading here"_s;

// Empty when the fault is in place; otherwise what went wrong (NotEnforced: it cannot be had).
QString applyFault(FileFault fault, const QString &path, const QStringList &changed)
{
    switch (fault) {
    case FileFault::Changed:
        return writeBytes(path, crlfBytes(changed)) ? QString() : u"cannot write "_s + path;
    case FileFault::Emptied:
        return writeBytes(path, QByteArray()) ? QString() : u"cannot empty "_s + path;
    case FileFault::Binary:
        return writeBytes(path, readBytes(fixturePath(u"faults/binary.dat"_s)))
            ? QString()
            : u"cannot write "_s + path;
    case FileFault::Unreadable:
        if (!QFile::setPermissions(path, QFileDevice::Permissions()))
            return u"cannot change the permissions of "_s + path;
        return readsRefused(path) ? QString() : NotEnforced;
    case FileFault::Folder:
        return QFile::remove(path) && QDir().mkdir(path) ? QString()
                                                         : u"cannot put a folder at "_s + path;
    case FileFault::Pipe:
        // Reading a pipe waits for a writer that never comes.
        return QFile::remove(path) && mkfifo(QFile::encodeName(path).constData(), 0644) == 0
            ? QString()
            : u"cannot put a pipe at "_s + path;
    }
    return {};
}

// Puts a good file back in place of whatever the fault left.
bool repair(const QString &path, const QStringList &lines)
{
    if (QFileInfo(path).isDir())
        QDir().rmdir(path);
    else if (!QFileInfo(path).isFile())
        QFile::remove(path);
    QFile::setPermissions(path,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
            | QFileDevice::ReadOther);
    return writeBytes(path, crlfBytes(lines));
}

void addFileFaultRows()
{
    QTest::newRow("changed") << FileFault::Changed;
    QTest::newRow("emptied") << FileFault::Emptied;
    QTest::newRow("binary data") << FileFault::Binary;
    QTest::newRow("unreadable") << FileFault::Unreadable;
    QTest::newRow("a folder in its place") << FileFault::Folder;
    QTest::newRow("a pipe in its place") << FileFault::Pipe;
}

} // namespace

Q_DECLARE_METATYPE(FileFault)

class TestFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void unitAnswers_data();
    void unitAnswers();
    void unitChatters_data();
    void unitChatters();
    void unitPulled_data();
    void unitPulled();
    void forcedSendWithoutUnit_data();
    void forcedSendWithoutUnit();
    void reservFileBetweenRuns_data();
    void reservFileBetweenRuns();
    void reservFileChangedBeforeMidnight_data();
    void reservFileChangedBeforeMidnight();
    void macroFileBetweenRuns_data();
    void macroFileBetweenRuns();
    void settingsCannotBeWritten_data();
    void settingsCannotBeWritten();
    void settingsKilledMidWrite();
};

void TestFaults::unitAnswers_data()
{
    QTest::addColumn<SerialRig::Answers>("unit");
    QTest::addColumn<QString>("mark");
    QTest::addColumn<QString>("status");

    using A = SerialRig::Answers;
    QTest::newRow("silent") << A::Never << u"C"_s << NotConnected;
    // The answer to the first check comes after its 300 ms and is found by the second.
    QTest::newRow("answers late") << A::Late << u" "_s << Connected;
    QTest::newRow("answers the third check") << A::OnTheThirdCheck << u" "_s << Connected;
    // Only the head of what the unit says counts: a stray line before "Ok" hides it.
    QTest::newRow("a stray line before each answer")
        << A::AfterAStrayLine << u"C"_s << NotConnected;
}

void TestFaults::unitAnswers()
{
    QFETCH(SerialRig::Answers, unit);
    QFETCH(QString, mark);
    QFETCH(QString, status);
    Program p({ entry(u"10:00:00"_s, u"D1/1"_s), entry(u"10:00:04"_s, u"D1/2"_s) });
    QVERIFY2(p.ready, qPrintable(p.sim.errorString()));
    p.start(at(9, 59, 58));
    QCOMPARE(linkStateText(linkOf(p.ctx).state()), Connected);
    p.answers(unit);

    QTRY_COMPARE_WITH_TIMEOUT(p.log().size(), 1, Patience);
    QCOMPARE(p.lastMark(), mark);
    QVERIFY2(p.log().first().contains(u"D1/1"_s), qPrintable(p.log().first()));
    QCOMPARE(p.sends().contains("/t1,1\r"), mark == u" "_s);
    QCOMPARE(linkStateText(linkOf(p.ctx).state()), status);
    QCOMPARE(windowCaption(p.ctx, ownersOf(p.ctx), false), p.ctx.appTitle() + status);

    // The unit behaves again; the program has gone on and runs the next entry.
    p.answers(SerialRig::Answers::AtOnce);
    QTRY_COMPARE_WITH_TIMEOUT(p.log().size(), 2, Patience);
    QCOMPARE(p.lastMark(), u" "_s);
    QVERIFY(p.sends().contains("/t1,2\r"));
    QCOMPARE(linkStateText(linkOf(p.ctx).state()), Connected);
    QVERIFY2(p.messages().isEmpty(), qPrintable(p.messages().join(u'|')));
}

void TestFaults::unitChatters_data()
{
    QTest::addColumn<QByteArray>("chatter");
    QTest::addColumn<bool>("answers"); // the unit also answers the checks
    QTest::addColumn<QString>("mark"); // empty: either outcome, as long as it is a consistent one

    const QByteArray garbage = QByteArray("\x00\xff\x81garbage#", 12).repeated(8);
    QTest::newRow("garbage, the unit silent") << garbage << false << u"C"_s;
    QTest::newRow("Ok without end, the unit silent")
        << QByteArray("Ok").repeated(48) << false << u" "_s;
    QTest::newRow("garbage beside a live unit") << garbage << true << QString();
}

void TestFaults::unitChatters()
{
    QFETCH(QByteArray, chatter);
    QFETCH(bool, answers);
    QFETCH(QString, mark);
    Program p({ entry(u"10:00:00"_s, u"D1/1"_s), entry(u"10:00:04"_s, u"D1/2"_s) });
    QVERIFY2(p.ready, qPrintable(p.sim.errorString()));
    p.start(at(9, 59, 58));
    p.answers(answers ? SerialRig::Answers::AtOnce : SerialRig::Answers::Never);

    qsizetype longest = 0;
    qint64 written = 0;
    connect(&linkOf(p.ctx).port(), &QSerialPort::readyRead, this,
        [&] { longest = std::max(longest, linkOf(p.ctx).rxBuffer().size()); });
    QTimer talk;
    talk.setInterval(2);
    connect(&talk, &QTimer::timeout, this, [&] {
        if (p.sim.write(chatter))
            written += chatter.size();
    });
    talk.start();

    // Both entries come and go while the unit talks on.
    for (int n = 1; n <= 2; ++n) {
        QTRY_COMPARE_WITH_TIMEOUT(p.log().size(), n, Patience);
        const QByteArray sent = "/t1," + QByteArray::number(n) + '\r';
        const bool ran = p.lastMark() == u" "_s;
        if (!mark.isEmpty())
            QCOMPARE(p.lastMark(), mark);
        else
            QVERIFY2(ran || p.lastMark() == u"C"_s, qPrintable(p.log().first()));
        // Whatever the outcome, mark, line and caption tell the same story.
        QCOMPARE(p.sends().contains(sent), ran);
        QCOMPARE(linkStateText(linkOf(p.ctx).state()), ran ? Connected : NotConnected);
    }
    talk.stop();
    QVERIFY2(written > 4 * RxBufferLimit, qPrintable(QString::number(written)));
    QVERIFY2(longest > 0 && longest <= RxBufferLimit, qPrintable(QString::number(longest)));
    QVERIFY(schedulerOf(p.ctx).timer().isActive());
    QVERIFY(!RunGuard::underWay(p.ctx));
}

void TestFaults::unitPulled_data()
{
    QTest::addColumn<QByteArray>("pullOn"); // the text on which the unit disappears; empty: at once
    QTest::addColumn<QString>("mark");

    // The check was answered; the sends that follow are refused.
    QTest::newRow("during the first send") << QByteArray("/t1,1\r") << u"T"_s;
    // Gone after the wake-up: every check attempt is refused.
    QTest::newRow("after the wake-up") << QByteArray("\r") << u"C"_s;
    QTest::newRow("while idle") << QByteArray() << u"C"_s;
}

void TestFaults::unitPulled()
{
    QFETCH(QByteArray, pullOn);
    QFETCH(QString, mark);
    Program p({ entry(u"10:00:00"_s, u"D1/1(20),D1/2,D1/3"_s), entry(u"10:00:04"_s, u"D1/4"_s) });
    QVERIFY2(p.ready, qPrintable(p.sim.errorString()));
    p.start(at(9, 59, 58));
    p.sim.clearReceived();

    if (pullOn.isEmpty()) {
        p.sim.unplug();
    } else {
        connect(&p.sim, &UnitSim::textReceived, this, [&](const QByteArray &text) {
            if (text == pullOn)
                p.sim.unplug();
        });
    }
    QTRY_COMPARE_WITH_TIMEOUT(p.log().size(), 1, Patience);
    QCOMPARE(p.lastMark(), mark);
    QVERIFY(!p.sends().contains("/t1,2\r"));
    // Gone is gone, whether or not the check before the sends was answered.
    QTRY_COMPARE(linkStateText(linkOf(p.ctx).state()), NotConnected);

    // Plugged in again: the next check finds it, and the next entry runs as usual.
    disconnect(&p.sim, &UnitSim::textReceived, this, nullptr);
    QVERIFY2(p.sim.plugIn(), qPrintable(p.sim.errorString()));
    QTRY_COMPARE_WITH_TIMEOUT(p.log().size(), 2, Patience);
    QCOMPARE(p.lastMark(), u" "_s);
    QVERIFY(p.sends().contains("/t1,4\r"));
    QCOMPARE(linkStateText(linkOf(p.ctx).state()), Connected);
    QVERIFY(linkOf(p.ctx).portOpen());
    // A lost unit is the caption's business; no box interrupts the user for it.
    QVERIFY2(p.messages().isEmpty(), qPrintable(p.messages().join(u'|')));
}

void TestFaults::forcedSendWithoutUnit_data()
{
    QTest::addColumn<bool>("pulled"); // the unit is gone, not just silent
    QTest::addColumn<QString>("mark");

    // Forced mode sends whether or not the unit answered; a port that is gone refuses the sends.
    QTest::newRow("silent unit") << false << u"F"_s;
    QTest::newRow("unit pulled") << true << u"T"_s;
}

void TestFaults::forcedSendWithoutUnit()
{
    QFETCH(bool, pulled);
    QFETCH(QString, mark);
    Program p({ entry(u"10:00:00"_s, u"D1/1"_s), entry(u"10:00:04"_s, u"D1/2"_s) });
    QVERIFY2(p.ready, qPrintable(p.sim.errorString()));
    QVERIFY(ravivar::writeIniString(p.ctx, u"OPTION1"_s, u"FORCETX"_s, u"1"_s));
    p.start(at(9, 59, 58));
    QCOMPARE(linkStateText(linkOf(p.ctx).state()), Connected);

    p.sim.clearReceived();
    if (pulled)
        p.sim.unplug();
    else
        p.sim.setSilent(true);
    QTRY_COMPARE_WITH_TIMEOUT(p.log().size(), 1, Patience);
    QCOMPARE(p.lastMark(), mark);
    QCOMPARE(p.sends().contains("/t1,1\r"), !pulled);
    QCOMPARE(linkStateText(linkOf(p.ctx).state()), u"\u3000<強制送信>"_s);
    QCOMPARE(windowCaption(p.ctx, ownersOf(p.ctx), false),
        p.ctx.appTitle() + linkStateText(linkOf(p.ctx).state()));

    // The unit is back: the check is answered, and forced mode still marks what it sends.
    if (pulled)
        QVERIFY2(p.sim.plugIn(), qPrintable(p.sim.errorString()));
    p.sim.setSilent(false);
    QTRY_COMPARE_WITH_TIMEOUT(p.log().size(), 2, Patience);
    QCOMPARE(p.lastMark(), u"F"_s);
    QVERIFY(p.sends().contains("/t1,2\r"));
    QCOMPARE(linkStateText(linkOf(p.ctx).state()), Connected);
}

void TestFaults::reservFileBetweenRuns_data()
{
    QTest::addColumn<FileFault>("fault");
    addFileFaultRows();
}

void TestFaults::reservFileBetweenRuns()
{
    QFETCH(FileFault, fault);
    Program p({ entry(u"10:00:00"_s, u"D1/1"_s), entry(u"10:00:30"_s, u"D1/2"_s) });
    QVERIFY2(p.ready, qPrintable(p.sim.errorString()));
    p.app.dialogs().defaultAnswer = false; // no error file
    p.start(at(9, 59, 58));
    QTRY_COMPARE_WITH_TIMEOUT(p.log().size(), 1, Patience);
    QCOMPARE(p.lastMark(), u" "_s);

    const QString why = applyFault(fault, p.reservPath, { entry(u"10:00:10"_s, u"D1/7"_s) });
    if (why == NotEnforced)
        QSKIP(qPrintable(why));
    QVERIFY2(why.isEmpty(), qPrintable(why));
    std::optional<OrdinaryFileAccess> access;
    if (fault == FileFault::Unreadable)
        access.emplace();
    p.app.dialogs().clear();
    p.accept(at(10, 0, 8));

    switch (fault) {
    case FileFault::Changed:
        QVERIFY2(p.messages().isEmpty(), qPrintable(p.messages().join(u'|')));
        QCOMPARE(schedulerOf(p.ctx).pending().commands, u"D1/7"_s);
        QTRY_COMPARE_WITH_TIMEOUT(p.log().size(), 2, Patience);
        QCOMPARE(p.lastMark(), u" "_s);
        QVERIFY(p.sends().contains("/t1,7\r"));
        break;
    case FileFault::Emptied:
        QVERIFY2(p.messages().isEmpty(), qPrintable(p.messages().join(u'|')));
        break;
    case FileFault::Binary:
        // The list check names the lines it could not read; none of them is listed.
        QVERIFY(p.asked(u"List Check"_s));
        break;
    case FileFault::Unreadable:
    case FileFault::Pipe:
    case FileFault::Folder:
        QVERIFY2(p.toldOf(fault, p.reservPath), qPrintable(p.messages().join(u'|')));
        break;
    }
    if (fault != FileFault::Changed) {
        // Nothing to run: the list is empty and the scheduler waits for the next day.
        QCOMPARE(shownUpcoming(p.ctx), QStringList());
        QCOMPARE(shownPending(p.ctx), QString());
        QCOMPARE(schedulerOf(p.ctx).pending().commands, u"LISTRELOAD"_s);
        QCOMPARE(p.log().size(), 1);
    }
    QVERIFY(schedulerOf(p.ctx).timer().isActive());
    QVERIFY(!RunGuard::underWay(p.ctx));

    // A good file again: the next reload takes it up and its entry runs.
    access.reset();
    QVERIFY(repair(p.reservPath, { entry(u"10:00:20"_s, u"D1/9"_s) }));
    p.app.dialogs().clear();
    const qsizetype logged = p.log().size();
    p.accept(at(10, 0, 18));
    QVERIFY2(p.messages().isEmpty(), qPrintable(p.messages().join(u'|')));
    QTRY_COMPARE_WITH_TIMEOUT(p.log().size(), logged + 1, Patience);
    QCOMPARE(p.lastMark(), u" "_s);
    QVERIFY(p.sends().contains("/t1,9\r"));
}

void TestFaults::reservFileChangedBeforeMidnight_data()
{
    QTest::addColumn<FileFault>("fault");
    QTest::newRow("changed") << FileFault::Changed;
    QTest::newRow("binary data") << FileFault::Binary;
    QTest::newRow("unreadable") << FileFault::Unreadable;
}

void TestFaults::reservFileChangedBeforeMidnight()
{
    QFETCH(FileFault, fault);
    Program p({ entry(u"23:59:59"_s, u"D1/1"_s) });
    QVERIFY2(p.ready, qPrintable(p.sim.errorString()));
    p.start(at(23, 59, 57));

    // The list in hand is kept until the new day begins; then the file is read again.
    const QString why = applyFault(fault, p.reservPath, { u"2031/03/11 0:00:01 D1/5"_s });
    if (why == NotEnforced)
        QSKIP(qPrintable(why));
    QVERIFY2(why.isEmpty(), qPrintable(why));
    std::optional<OrdinaryFileAccess> access;
    if (fault == FileFault::Unreadable)
        access.emplace();
    QTRY_COMPARE_WITH_TIMEOUT(p.log().size(), 1, Patience);
    QCOMPARE(p.lastMark(), u" "_s);
    QVERIFY(p.sends().contains("/t1,1\r"));

    if (fault == FileFault::Changed) {
        QTRY_COMPARE_WITH_TIMEOUT(p.log().size(), 2, Patience);
        QCOMPARE(p.lastMark(), u" "_s);
        QVERIFY(p.sends().contains("/t1,5\r"));
        QVERIFY2(p.messages().isEmpty(), qPrintable(p.messages().join(u'|')));
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(schedulerOf(p.ctx).listDay(), Day.addDays(1), Patience);
        if (fault == FileFault::Unreadable)
            QVERIFY2(p.toldStartingWith(p.reservPath + u" を読み込めません"_s),
                qPrintable(p.messages().join(u'|')));
        // Nothing to run on the new day; the scheduler waits for the one after.
        QTRY_COMPARE_WITH_TIMEOUT(
            schedulerStateText(schedulerOf(p.ctx).state()), u"IDLE"_s, Patience);
        QCOMPARE(shownUpcoming(p.ctx), QStringList());
        QCOMPARE(formatDate(schedulerOf(p.ctx).pending().date), u"2031/03/12"_s);
        QCOMPARE(p.log().size(), 1);
        QVERIFY(schedulerOf(p.ctx).timer().isActive());
    }
}

void TestFaults::macroFileBetweenRuns_data()
{
    QTest::addColumn<FileFault>("fault");
    QTest::addColumn<QString>("mark"); // of the entry that runs after the reload
    QTest::addColumn<QByteArray>("sent"); // by that entry; empty: nothing

    // The macros loaded before stay when the file cannot be read.
    QTest::newRow("changed") << FileFault::Changed << u" "_s << QByteArray("/t1,44\r");
    QTest::newRow("emptied") << FileFault::Emptied << u"M"_s << QByteArray();
    QTest::newRow("binary data") << FileFault::Binary << u"M"_s << QByteArray();
    QTest::newRow("unreadable") << FileFault::Unreadable << u" "_s << QByteArray("/t1,12\r");
    QTest::newRow("a folder in its place") << FileFault::Folder << u" "_s << QByteArray("/t1,12\r");
    QTest::newRow("a pipe in its place") << FileFault::Pipe << u" "_s << QByteArray("/t1,12\r");
}

void TestFaults::macroFileBetweenRuns()
{
    QFETCH(FileFault, fault);
    QFETCH(QString, mark);
    QFETCH(QByteArray, sent);
    Program p({ entry(u"10:00:00"_s, u"TVON"_s), entry(u"10:00:10"_s, u"TVON"_s),
        entry(u"10:00:20"_s, u"TVON"_s) });
    QVERIFY2(p.ready, qPrintable(p.sim.errorString()));
    p.app.dialogs().defaultAnswer = false; // no error file
    p.start(at(9, 59, 58));
    QTRY_COMPARE_WITH_TIMEOUT(p.log().size(), 1, Patience);
    QCOMPARE(p.lastMark(), u" "_s);
    QCOMPARE(p.sends(), (QByteArrayList { "/t1,12\r", "/t1,31\r" }));

    const QString why = applyFault(fault, p.macroPath, { u"TVON D1/44"_s });
    if (why == NotEnforced)
        QSKIP(qPrintable(why));
    QVERIFY2(why.isEmpty(), qPrintable(why));
    std::optional<OrdinaryFileAccess> access;
    if (fault == FileFault::Unreadable)
        access.emplace();
    p.app.dialogs().clear();
    p.sim.clearReceived();
    p.accept(at(10, 0, 8));

    switch (fault) {
    case FileFault::Changed:
        QVERIFY2(p.messages().isEmpty(), qPrintable(p.messages().join(u'|')));
        break;
    case FileFault::Emptied:
    case FileFault::Binary:
        // The list check finds every line calling the macro that is gone.
        QVERIFY(p.asked(u"List Check"_s));
        QVERIFY2(p.messages().last().contains(u"10:00:10 TVON =>  [TVON]"_s),
            qPrintable(p.messages().last()));
        break;
    case FileFault::Unreadable:
    case FileFault::Pipe:
    case FileFault::Folder:
        QVERIFY2(p.toldOf(fault, p.macroPath), qPrintable(p.messages().join(u'|')));
        break;
    }
    QTRY_COMPARE_WITH_TIMEOUT(p.log().size(), 2, Patience);
    QCOMPARE(p.lastMark(), mark);
    QCOMPARE(p.sends().value(0), sent);
    if (mark == u"M"_s)
        QVERIFY2(p.log().first().endsWith(u" [TVON]"_s), qPrintable(p.log().first()));

    // A good file again: the next reload takes it up.
    access.reset();
    QVERIFY(repair(p.macroPath, { u"TVON D1/9"_s }));
    p.app.dialogs().clear();
    p.sim.clearReceived();
    p.accept(at(10, 0, 18));
    QVERIFY2(p.messages().isEmpty(), qPrintable(p.messages().join(u'|')));
    QTRY_COMPARE_WITH_TIMEOUT(p.log().size(), 3, Patience);
    QCOMPARE(p.lastMark(), u" "_s);
    QCOMPARE(p.sends(), QByteArrayList { "/t1,9\r" });
}

void TestFaults::settingsCannotBeWritten_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("read-only folder") << u"read-only"_s;
    QTest::newRow("full disk") << u"full"_s;
}

void TestFaults::settingsCannotBeWritten()
{
    QFETCH(QString, fault);
    Program p({ entry(u"10:00:10"_s, u"D1/1"_s) });
    QVERIFY2(p.ready, qPrintable(p.sim.errorString()));
    p.start(at(10, 0, 0));
    const QString folder = p.app.dir.path();
    const QString ini = p.ctx.iniPath();
    const QByteArray before = readBytes(ini);

    std::optional<OrdinaryFileAccess> access;
    std::optional<FileSizeLimit> limit;
    if (fault == u"read-only"_s) {
        QVERIFY(QFile::setPermissions(folder,
            QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther));
        if (!writesRefusedIn(folder))
            QSKIP("folder permissions do not stop this process from writing here");
        access.emplace();
    } else {
        limit.emplace(16);
    }

    // The user changes two boxes on the settings tab and accepts.
    ravivar::tabChanged(p.ctx, 2);
    p.accept(at(10, 0, 8), [](SettingsDraft &boxes) {
        boxes.txConti = u"50"_s;
        boxes.dispDays = u"5"_s;
    });
    QCOMPARE(readBytes(ini), before);
    // The program goes on with what the user accepted.
    QCOMPARE(p.ctx.settings().txConti, 50);
    QCOMPARE(p.ctx.settings().dispDays, 5);
    QTRY_COMPARE_WITH_TIMEOUT(p.log().size(), 1, Patience);
    QCOMPARE(p.lastMark(), u" "_s);
    QVERIFY(p.sends().contains("/t1,1\r"));

    // Closing writes the window's geometry; that fails too, and the file stays as it was.
    ravivar::endProc(p.ctx, linkOf(p.ctx), Geometry { 321, 100, 2800, 6195 });
    QVERIFY(!linkOf(p.ctx).portOpen());
    QCOMPARE(readBytes(ini), before);
    QCOMPARE(QDir(folder).entryList({ u"RAVIVAR.INI*"_s }, QDir::Files | QDir::Hidden),
        QStringList { u"RAVIVAR.INI"_s });

    // Nothing was lost: the next start reads every setting as it was.
    access.reset();
    limit.reset();
    if (fault == u"read-only"_s) {
        // Closed as an ordinary user, the port could not take away the lock file root made for it.
        QFile::remove(u"/var/lock/LCK.."_s + QString(p.sim.linkPath()).replace(u'/', u'_'));
    }
    QFile::setPermissions(folder, QFileDevice::Permissions(0x7777));
    const std::unique_ptr<Context> owned = scriptedContext();
    Context &next = *owned;
    next.setAppFolder(folder);
    next.settingsOwner().setPath(ini);
    ravivar::loadSettings(next);
    QCOMPARE(next.settings().txConti, 5);
    QCOMPARE(next.settings().txWait, 2);
    QCOMPARE(next.settings().dispDays, 3);
    QCOMPARE(next.settings().wakeupTicks, 1);
    QCOMPARE(next.settings().reservFile, p.reservPath);
    QCOMPARE(next.settings().macroFile, p.macroPath);
    QCOMPARE(ravivar::readIniString(next, u"POSITION"_s, u"TOP"_s, QString()), u"100"_s);
    QCOMPARE(ravivar::readIniString(next, u"PORTS"_s, u"COM1"_s, QString()), p.sim.linkPath());
}

void TestFaults::settingsKilledMidWrite()
{
    TestApp app;
    const QString ini = app.path(u"RAVIVAR.INI"_s);
    const QString helper = QStringLiteral(RAVIVAR_BIN_DIR "/ravivar_test_inirewriter");
    QVERIFY2(QFileInfo(helper).isExecutable(), qPrintable(helper));

    // A file of some size, so that a write takes a while and a kill lands inside it.
    QStringList lines = { u"[POSITION]"_s, u"TOP= 0"_s, u"LEFT= 100"_s, u"HEIGHT= 2800"_s,
        u"WIDTH= 6195"_s, u"[OPTION]"_s, u"COMPORT= 2"_s, u"RESERVFILE=/データ/予約.lst"_s,
        u"MACROFILE=/データ/録画.mac"_s, u"TXCONTI= 40"_s, u"TXWAIT= 15"_s, u"DISPDAYS= 7"_s,
        u"[OPTION1]"_s, u"WAKEUP= 9"_s, u"PXCHECK= 3"_s, u"COMMANDLEN= 30"_s, u"FORCETX=0"_s,
        u"PAUSE=0"_s, u"[NOTES]"_s };
    for (int i = 0; i < 2000; ++i)
        lines.append(u"N"_s + QString::number(i) + u"=居間のテレビとレコーダー、寝室のエアコン"_s);
    const auto contentWithTop = [&](qint64 top) {
        QStringList l = lines;
        l[1] = u"TOP="_s + ravivar::numberText(double(top));
        return crlfBytes(l);
    };
    QVERIFY(writeBytes(ini, contentWithTop(0)));

    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    qint64 inFile = 0; // the value of TOP the file holds
    constexpr int Kills = 40;
    for (int round = 0; round < Kills; ++round) {
        QProcess child;
        child.start(helper, { ini, QString::number(inFile + 1) });
        QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
        QByteArray out;
        connect(&child, &QProcess::readyReadStandardOutput, this,
            [&] { out += child.readAllStandardOutput(); });
        // Once it is writing, kill it at a random moment.
        QTRY_VERIFY_WITH_TIMEOUT(
            out.contains('\n') || child.state() != QProcess::Running, Patience);
        QTimer::singleShot(random.bounded(12), &child, [&] { child.kill(); });
        QTRY_COMPARE_WITH_TIMEOUT(child.state(), QProcess::NotRunning, Patience);
        out += child.readAllStandardOutput();
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        // The last value it reported in place; the one after may have been in place as well.
        const QList<QByteArray> reported = out.trimmed().split('\n');
        const qint64 done = reported.last().toLongLong();
        QVERIFY2(done > inFile, out.constData());
        const QByteArray now = readBytes(ini);
        if (now == contentWithTop(done)) {
            inFile = done;
        } else {
            QVERIFY2(now == contentWithTop(done + 1),
                qPrintable(
                    u"seed %1, round %2: the file is neither the old nor the new one"_s.arg(seed)
                        .arg(round)));
            inFile = done + 1;
        }
    }

    // No setting was lost: the program reads every one of them back.
    const std::unique_ptr<Context> owned = scriptedContext();
    Context &next = *owned;
    next.setAppFolder(app.dir.path());
    next.settingsOwner().setPath(ini);
    ravivar::loadSettings(next);
    QCOMPARE(next.settings().comPort, 2);
    QCOMPARE(next.settings().reservFile, u"/データ/予約.lst"_s);
    QCOMPARE(next.settings().macroFile, u"/データ/録画.mac"_s);
    QCOMPARE(next.settings().txConti, 40);
    QCOMPARE(next.settings().txWait, 15);
    QCOMPARE(next.settings().dispDays, 7);
    QCOMPARE(next.settings().wakeupTicks, 9);
    QCOMPARE(next.settings().checkEvery, 3);
    QCOMPARE(next.settings().commandLen, 30);
    QCOMPARE(ravivar::readIniString(next, u"NOTES"_s, u"N1999"_s, QString()),
        u"居間のテレビとレコーダー、寝室のエアコン"_s);
    QCOMPARE(
        ravivar::readIniString(next, u"POSITION"_s, u"TOP"_s, QString()), QString::number(inFile));
}

QTEST_GUILESS_MAIN(TestFaults)
#include "tst_faults.moc"
