// Files that several copies of the program change at once, run as a user runs them: reservations
// added from the command line side by side, with no program running to take them.

#include "core/textfile.h"
#include "support/testsupport.h"

#include <QDir>
#include <QProcess>
#include <QSet>
#include <QTest>
#include <memory>

using namespace ravivar;

using namespace Qt::StringLiterals;

namespace {

constexpr int Patience = 60000; // ms; the machine is shared and slow at times

// A folder with a copy of the program, its settings, a CP932 list and the macros.
struct Folder
{
    QTemporaryDir dir;
    QString program;

    Folder()
    {
        program = copyProgram(dir.path());
        writeBytes(reserv(), encodeText(u";予約\r\n日 7:00 TVON ;毎週\r\n"_s, TextEncoding::Cp932));
        const QString macros = dir.filePath(u"RAVIVAR.MAC"_s);
        writeBytes(macros, crlfBytes({ u"TVON D1/12"_s, u"REC D2/5"_s }));
        writeBytes(dir.filePath(u"RAVIVAR.INI"_s),
            crlfBytes(programSettings(reserv(), macros, dir.filePath(u"nounit"_s))));
    }
    QString reserv() const { return dir.filePath(u"RAVIVAR.LST"_s); }

    // Starts the program without a display of any kind.
    std::unique_ptr<QProcess> start(const QStringList &arguments) const
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString &name : { u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s })
            env.remove(name);
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(dir.path());
        process->start(program, arguments);
        return process;
    }
};

} // namespace

class TestSharedFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { isolateUserFolders(); }
    void concurrentAddsKeepEveryLine();
};

void TestSharedFiles::concurrentAddsKeepEveryLine()
{
    // Eight at once, twice over: each one's line is in the list exactly once, after the lines
    // that were there.
    Folder f;
    QStringList added;
    for (int round = 0; round < 2; ++round) {
        std::vector<std::unique_ptr<QProcess>> processes;
        QStringList lines;
        for (int i = 0; i < 8; ++i) {
            lines.append(u"2030/01/%1 21:%2 TVON,REC ;並べて %3"_s.arg(10 + round)
                             .arg(i * 5, 2, 10, QChar(u'0'))
                             .arg(i));
            processes.push_back(f.start({ u"--add"_s, lines.last() }));
        }
        for (int i = 0; i < 8; ++i) {
            QProcess &p = *processes[size_t(i)];
            QVERIFY(p.waitForFinished(Patience));
            QCOMPARE(p.exitStatus(), QProcess::NormalExit);
            QCOMPARE(p.exitCode(), 0);
            QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()), lines.at(i) + u'\n');
        }
        added += lines;
    }
    const std::optional<TextFile> list = readTextFile(f.reserv());
    QVERIFY(list);
    QCOMPARE(list->encoding, TextEncoding::Cp932);
    QCOMPARE(list->lines.mid(0, 2), QStringList({ u";予約"_s, u"日 7:00 TVON ;毎週"_s }));
    const QStringList rest = list->lines.mid(2);
    QCOMPARE(QSet<QString>(rest.begin(), rest.end()), QSet<QString>(added.begin(), added.end()));
    QCOMPARE(rest.size(), added.size());
}

QTEST_GUILESS_MAIN(TestSharedFiles)
#include "tst_sharedfiles.moc"
