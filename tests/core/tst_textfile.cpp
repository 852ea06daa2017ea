/*
 * Tests reading and writing text files: how raw bytes split into lines, which encoding (UTF-8,
 * UTF-8 with BOM or CP932) a file is read as, and that writes give back the same bytes. It also
 * checks that a failed rewrite keeps the old file and reports a Japanese reason. Whole-file
 * writes, appends and saves of a LineDocument share rows through rewrite() and addRewriteRows(),
 * so each failure and ownership check runs once for each of the three paths. FileSizeLimit blocks
 * make writes fail part-way, and FileLock tests check the lock file kept beside the guarded file.
 */
#include "core/cp932forms.h"
#include "core/filelock.h"
#include "core/linedocument.h"
#include "core/reasons.h"
#include "core/textappend.h"
#include "core/textfile.h"
#include "support/coresupport.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ravivar;

using namespace Qt::StringLiterals;

// Lets QTest columns and QFETCH carry TextEncoding values.
Q_DECLARE_METATYPE(TextEncoding)

namespace {

// The three ways a file is rewritten: whole (settings, error file), by appending (a line added
// or imported), and saved from the editor.
enum class Rewrite { Whole, Append, Editor };

// Adds line as the last line by the chosen path and returns whether it worked, with error filled
// on failure. The Whole path writes the two lines old and line in UTF-8, so on a file holding only
// old it ends with the same bytes as an append. The Editor path loads, inserts at doc.size()
// (after the last line) and counts only SaveResult::Saved as success.
bool rewrite(Rewrite how, const QString &path, const QString &line, QString *error)
{
    switch (how) {
    case Rewrite::Whole:
        return writeTextFile(path, { u"old"_s, line }, TextEncoding::Utf8, error);
    case Rewrite::Append:
        return appendTextLines(path, { line }, error);
    case Rewrite::Editor: {
        LineDocument doc;
        return doc.load(path, error) && doc.insert(doc.size(), line, error)
            && doc.save(false, error) == LineDocument::SaveResult::Saved;
    }
    }
    // Reached only for a Rewrite value that none of the cases name.
    return false;
}

// Calls row once per rewrite path with a name for it, so a _data function can add any number of
// rows per path under that name.
void addRewriteRows(const std::function<void(const char *, Rewrite)> &row)
{
    row("whole", Rewrite::Whole);
    row("appended", Rewrite::Append);
    row("editor", Rewrite::Editor);
}

} // namespace

// Lets the Rewrite enum be a QTest column.
Q_DECLARE_METATYPE(Rewrite)

class TestTextFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reasonsInJapanese_data();
    void reasonsInJapanese();
    void unreadableFileReasonInJapanese();
    void readBytes_data();
    void readBytes();
    void readCp932Fixture();
    void readExamples();
    void readUnreadable();
    void writeEncodings_data();
    void writeEncodings();
    void rewriteKeepsEncoding();
    void writeReplacesWhole();
    void writeFailureKeepsOldFile();
    void writeFailureSaysWhy_data();
    void writeFailureSaysWhy();
    void rewriteKeepsOwnerGroupAndMode_data();
    void rewriteKeepsOwnerGroupAndMode();
    void concurrentAppendsKeepEveryLine();
    void lockWaitHasABound();
    void writeIntoMissingFolder();
    void cp932WithoutEquivalent();
    void cp932Forms_data();
    void cp932Forms();
    void appendJisFormsToCp932();
    void editJisFormsInCp932();
    void existence();

private:
    // Shared folder for tests that reuse fixed names. Tests that check no stray file is left use
    // their own QTemporaryDir, because m_dir also holds other tests' files.
    QTemporaryDir m_dir;
};

// Each row pairs raw file bytes with the lines and encoding readTextFile must report. CR LF, LF
// and a lone CR each end a line, and a final line end adds no empty line. Bytes that are not valid
// UTF-8 make the file read as CP932, with U+FFFD for bytes that fit neither encoding.
void TestTextFile::readBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<TextEncoding>("encoding");

    const auto utf8 = TextEncoding::Utf8;
    QTest::newRow("CRLF") << QByteArray("a\r\nb\r\n") << QStringList { u"a"_s, u"b"_s } << utf8;
    QTest::newRow("LF") << QByteArray("a\nb\n") << QStringList { u"a"_s, u"b"_s } << utf8;
    QTest::newRow("lone CR") << QByteArray("a\rb\r") << QStringList { u"a"_s, u"b"_s } << utf8;
    QTest::newRow("mixed line ends")
        << QByteArray("a\r\nb\nc\rd") << QStringList { u"a"_s, u"b"_s, u"c"_s, u"d"_s } << utf8;
    QTest::newRow("no line end after the last line")
        << QByteArray("a\r\nb") << QStringList { u"a"_s, u"b"_s } << utf8;
    // The bytes give three lines: the empty one before the first CRLF, a, and the empty one
    // between the last two CRLFs; the closing CRLF ends that line and adds none.
    QTest::newRow("empty lines kept, no empty last line")
        << QByteArray("\r\na\r\n\r\n") << QStringList { QString(), u"a"_s, QString() } << utf8;
    QTest::newRow("empty file") << QByteArray() << QStringList {} << utf8;
    QTest::newRow("blanks and tabs kept")
        << QByteArray(" a\t \r\n") << QStringList { u" a\t "_s } << utf8;
    QTest::newRow("UTF-8 Japanese")
        << QByteArray("\xE4\xBA\x88\xE7\xB4\x84\r\n") << QStringList { u"予約"_s } << utf8;
    QTest::newRow("BOM dropped") << QByteArray("\xEF\xBB\xBF[OPTION]\r\n")
                                 << QStringList { u"[OPTION]"_s } << TextEncoding::Utf8Bom;
    QTest::newRow("not UTF-8: CP932")
        << QByteArray("\x97\x5C\x96\xF1\r\n") << QStringList { u"予約"_s } << TextEncoding::Cp932;
    QTest::newRow("CP932 half-width katakana")
        << QByteArray("\xB1\xB2\xB3\n") << QStringList { u"ｱｲｳ"_s } << TextEncoding::Cp932;
    // A lead byte with no second byte still yields a line; the cut character becomes U+FFFD.
    QTest::newRow("CP932 cut inside a character")
        << QByteArray("a\x82") << QStringList { u"a\uFFFD"_s } << TextEncoding::Cp932;
    // Each of the two bytes that fit neither encoding becomes one U+FFFD, and the valid pair after
    // them still decodes, so bad bytes do not spoil the rest of the line.
    QTest::newRow("bytes of neither: marked, the rest read")
        << QByteArray("\x80\xFF\x82\xA0x\r\ny") << QStringList { u"\uFFFD\uFFFDあx"_s, u"y"_s }
        << TextEncoding::Cp932;
}

// readBytes the slot hides the support helper of the same name, so the helper is called as
// ::readBytes elsewhere; here writeBytes puts the row's bytes on disk first. QVERIFY on the
// optional stops the test before the dereferences below.
void TestTextFile::readBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    QFETCH(TextEncoding, encoding);
    const QString path = m_dir.filePath(u"read.txt"_s);
    QVERIFY(writeBytes(path, bytes));
    const std::optional<TextFile> file = readTextFile(path);
    QVERIFY(file);
    QCOMPARE(file->lines, lines);
    QCOMPARE(file->encoding, encoding);
}

void TestTextFile::readCp932Fixture()
{
    const std::optional<TextFile> file = readTextFile(fixturePath(u"textfile_cp932.txt"_s));
    QVERIFY(file);
    QCOMPARE(file->encoding, TextEncoding::Cp932);
    // 予 and 表 end in the byte of a backslash; that must not show as one.
    QCOMPARE(file->lines,
        (QStringList { u"予約リスト"_s, u"2000/01/09 7:30 REC ;ニュース"_s, u"表示 ｱｲｳ"_s }));
}

void TestTextFile::readExamples()
{
    // The shipped CP932 reservation file holds the same lines as the UTF-8 one.
    const std::optional<TextFile> utf8
        = readTextFile(QStringLiteral(RAVIVAR_EXAMPLES "/RAVIVAR.LST"));
    const std::optional<TextFile> cp932
        = readTextFile(QStringLiteral(RAVIVAR_EXAMPLES "/RAVIVAR-CP932.LST"));
    QVERIFY(utf8 && cp932);
    QCOMPARE(utf8->encoding, TextEncoding::Utf8);
    QCOMPARE(cp932->encoding, TextEncoding::Cp932);
    QCOMPARE(cp932->lines, utf8->lines);
    // The blanks are compared exactly, so decoding must keep every one of them.
    QVERIFY(utf8->lines.contains(u"月         21:00  REC                      ;月曜ドラマ"_s));
    // The macro file is checked only for some of its lines, not for its encoding.
    const std::optional<TextFile> macros
        = readTextFile(QStringLiteral(RAVIVAR_EXAMPLES "/RAVIVAR.MAC"));
    QVERIFY(macros);
    QVERIFY(macros->lines.contains(u"TVON   D1/12,WAIT(50),D1/31     テレビ"_s));
    QVERIFY(macros->lines.contains(u"REC    TVON,D2/5(100)           録画"_s));
}

// A missing file and a folder must each fail with a non-empty reason.
void TestTextFile::readUnreadable()
{
    QString error;
    QVERIFY(!readTextFile(m_dir.filePath(u"missing.txt"_s), &error));
    QVERIFY(!error.isEmpty());
    error.clear();
    QVERIFY(!readTextFile(m_dir.path(), &error)); // a folder
    QVERIFY(!error.isEmpty());
    // Root can read a file without read permission, so that case runs only for other users.
    if (geteuid() != 0) {
        const QString path = m_dir.filePath(u"locked.txt"_s);
        QVERIFY(writeBytes(path, "a\r\n"));
        // Write-only for the owner, so opening it for reading fails.
        QFile::setPermissions(path, QFile::WriteOwner);
        QVERIFY(!readTextFile(path));
    }
}

// Expected bytes for the same three lines. Every line ends in CRLF, including the empty last one,
// so the bytes end in two CRLFs. The BOM row differs only by its leading BOM.
void TestTextFile::writeEncodings_data()
{
    QTest::addColumn<TextEncoding>("encoding");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("UTF-8") << TextEncoding::Utf8
                           << QByteArray("REC\r\n\xE9\x8C\xB2\xE7\x94\xBB\r\n\r\n");
    QTest::newRow("UTF-8 with BOM")
        << TextEncoding::Utf8Bom
        << QByteArray("\xEF\xBB\xBFREC\r\n\xE9\x8C\xB2\xE7\x94\xBB\r\n\r\n");
    QTest::newRow("CP932") << TextEncoding::Cp932 << QByteArray("REC\r\n\x98\x5E\x89\xE6\r\n\r\n");
}

// Round trip: the written bytes must match exactly, and reading them back must give the same lines
// and detect the encoding that was written.
void TestTextFile::writeEncodings()
{
    QFETCH(TextEncoding, encoding);
    QFETCH(QByteArray, bytes);
    const QString path = m_dir.filePath(u"write.txt"_s);
    const QStringList lines { u"REC"_s, u"録画"_s, QString() };
    QVERIFY(writeTextFile(path, lines, encoding));
    QCOMPARE(::readBytes(path), bytes);
    const std::optional<TextFile> back = readTextFile(path);
    QVERIFY(back);
    QCOMPARE(back->lines, lines);
    QCOMPARE(back->encoding, encoding);
}

// Reading a CP932 file and writing its lines back in the detected encoding must reproduce the
// fixture byte for byte.
void TestTextFile::rewriteKeepsEncoding()
{
    const QString path = m_dir.filePath(u"rewrite.txt"_s);
    QVERIFY(QFile::copy(fixturePath(u"textfile_cp932.txt"_s), path));
    // QFile::copy keeps the source's permissions, so the copy is made readable and writable for
    // the owner before it is rewritten.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    std::optional<TextFile> file = readTextFile(path);
    QVERIFY(file);
    QVERIFY(writeTextFile(path, file->lines, file->encoding));
    QCOMPARE(::readBytes(path), ::readBytes(fixturePath(u"textfile_cp932.txt"_s)));
}

// A 10000-byte file replaced by one short line must shrink to 7 bytes (short plus CRLF), so
// nothing of the old content stays past the new end.
void TestTextFile::writeReplacesWhole()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"list.txt"_s);
    QVERIFY(writeBytes(path, QByteArray(10000, 'x')));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(writeTextFile(path, { u"short"_s }, TextEncoding::Utf8));
    QCOMPARE(::readBytes(path), QByteArray("short\r\n"));
    // No temporary file is left beside it, and the file keeps its permissions.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { u"list.txt"_s });
    const QFile::Permissions ownerGroupOther(0xF0FF); // without the "current user" copies
    QCOMPARE(QFile::permissions(path) & ownerGroupOther, QFile::ReadOwner | QFile::WriteOwner);
}

// A write refused part-way must leave the old bytes and no other file beside them.
void TestTextFile::writeFailureKeepsOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"old.txt"_s);
    QVERIFY(writeBytes(path, "old\r\n"));
    QString error;
    bool written = true;
    {
        // The limit lasts only for this block, so the checks below and later tests run without it.
        // The 1000 characters of the new line exceed its 16 bytes.
        const FileSizeLimit limit(16);
        written = writeTextFile(path, { QString(1000, u'n') }, TextEncoding::Utf8, &error);
    }
    QVERIFY(!written);
    QVERIFY(!error.isEmpty());
    QCOMPARE(::readBytes(path), QByteArray("old\r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { u"old.txt"_s });
}

void TestTextFile::writeFailureSaysWhy_data()
{
    QTest::addColumn<Rewrite>("how");
    QTest::addColumn<int>("size");
    // Two rows per rewrite path, six rows in all.
    addRewriteRows([](const char *name, Rewrite how) {
        // Qt holds a short write back until the file is flushed; a long one goes out at once.
        QTest::addRow("%s, short", name) << how << 1000;
        QTest::addRow("%s, long", name) << how << 100000;
    });
}

void TestTextFile::writeFailureSaysWhy()
{
    // A disk that fills up takes the first part of a write and refuses the rest: the reason is
    // the system's (here "file too large", as for "no space left"), never "unknown".
    QFETCH(Rewrite, how);
    QFETCH(int, size);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"old.txt"_s);
    QVERIFY(writeBytes(path, "old\r\n"));
    QString error;
    bool written = true;
    {
        // The limit leaves room for the 5-byte old file, but even the short row's 1000 characters
        // overflow it.
        const FileSizeLimit limit(16);
        written = rewrite(how, path, QString(size, u'n'), &error);
    }
    QVERIFY(!written);
    // QVERIFY2 prints the reason it got when the prefix does not match.
    QVERIFY2(error.startsWith(u"ファイルが大きすぎます（"_s), qPrintable(error));
    // Even the append path must leave the file exactly as it was, with no partly added line.
    QCOMPARE(::readBytes(path), QByteArray("old\r\n"));
}

void TestTextFile::rewriteKeepsOwnerGroupAndMode_data()
{
    QTest::addColumn<Rewrite>("how");
    addRewriteRows([](const char *name, Rewrite how) { QTest::newRow(name) << how; });
}

void TestTextFile::rewriteKeepsOwnerGroupAndMode()
{
    // A list shared by a group: whoever rewrites it, it stays the group's. Root gives it away
    // to another owner too; anyone else gives it a group of their own other than their first.
    QFETCH(Rewrite, how);
    uid_t owner = geteuid();
    gid_t group = getegid();
    // Root gives the file a uid and gid other than its own, the same number for both.
    if (owner == 0) {
        owner = group = 65534;
    } else {
        // Takes the first supplementary group that differs from the effective group; the loop ends
        // as soon as group changes. With no such group the user has nowhere else to chown the
        // file, so the test is skipped.
        gid_t groups[64];
        const int n = getgroups(64, groups);
        for (int i = 0; i < n && group == getegid(); ++i)
            group = groups[i];
        if (group == getegid())
            QSKIP("needs root, or a user in a second group");
    }
    QTemporaryDir dir;
    // Byte path for the POSIX calls chown, chmod and stat, turned back with decodeName for the
    // Qt-based helpers.
    const QByteArray path = QFile::encodeName(dir.filePath(u"shared.lst"_s));
    QVERIFY(writeBytes(QFile::decodeName(path), "old\r\n"));
    QCOMPARE(chown(path.constData(), owner, group), 0);
    QCOMPARE(chmod(path.constData(), 0664), 0);
    QString error;
    QVERIFY2(rewrite(how, QFile::decodeName(path), u"new"_s, &error), qPrintable(error));
    // Every path must give old then new, each ending in CRLF.
    QCOMPARE(::readBytes(QFile::decodeName(path)), QByteArray("old\r\nnew\r\n"));
    struct stat after
    {
    };
    QCOMPARE(stat(path.constData(), &after), 0);
    QCOMPARE(after.st_uid, owner);
    QCOMPARE(after.st_gid, group);
    // Only the permission bits are compared; 07777 masks off the file-type bits of st_mode.
    QCOMPARE(after.st_mode & 07777, mode_t(0664));
}

void TestTextFile::concurrentAppendsKeepEveryLine()
{
    // Appenders that know nothing of each other (in the program: several processes) each add
    // their lines; none may rename its copy over another's.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"RAVIVAR.LST"_s);
    QVERIFY(writeBytes(path, "; list\r\n"));
    constexpr int Appenders = 8;
    constexpr int Lines = 25;
    QList<QThread *> threads;
    QAtomicInt failures;
    for (int a = 0; a < Appenders; ++a) {
        threads.append(QThread::create([a, &path, &failures] {
            for (int i = 0; i < Lines; ++i) {
                // Each line is unique: i padded to two digits as the minutes and the thread number
                // as the comment. A lost or doubled line therefore changes the counts below.
                if (!appendTextLines(
                        path, { u"月 7:%1 REC ;%2"_s.arg(i, 2, 10, QChar(u'0')).arg(a) }))
                    failures.ref();
            }
        }));
        threads.last()->start();
    }
    for (QThread *t : std::as_const(threads)) {
        // Waits up to a minute per thread, so a hung thread fails the test rather than blocking
        // it.
        QVERIFY(t->wait(60000));
        delete t;
    }
    QCOMPARE(failures.loadRelaxed(), 0);
    const QStringList lines = readTextFile(path)->lines;
    QCOMPARE(lines.size(), 1 + Appenders * Lines);
    // The set drops duplicates, so equal sizes mean no line appears twice; with the count check,
    // every line arrived exactly once.
    QCOMPARE(QSet<QString>(lines.begin(), lines.end()).size(), lines.size());
    QCOMPARE(lines.first(), u"; list"_s);
}

void TestTextFile::lockWaitHasABound()
{
    // The lock of another writer that does not end: the wait ends, and says why.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"RAVIVAR.LST"_s);
    FileLock held(path);
    QVERIFY(held.lock());
    // The lock file sits beside the guarded file, named with a leading dot and a .lock suffix.
    QCOMPARE(held.lockPath(), dir.filePath(u".RAVIVAR.LST.lock"_s));
    FileLock second(path);
    QString error;
    // A 200 ms wait; the reason names the path and the time waited in seconds, 0.2.
    QVERIFY(!second.lock(std::chrono::milliseconds(200), &error));
    QCOMPARE(error,
        u"ほかのプログラムが %1 を書き換えている途中です（0.2 秒待っても終わりませんでした）"_s.arg(
            path));
    QVERIFY(!second.isLocked());
    // Released by its holder, it is free at once; the file it guards is never made.
    held.unlock();
    // A zero wait still succeeds when the lock is free.
    QVERIFY(second.lock(std::chrono::milliseconds(0), &error));
    QVERIFY(!QFile::exists(path));
    // In a folder that is not there, the reason names the lock file.
    FileLock nowhere(dir.filePath(u"none/RAVIVAR.LST"_s));
    QVERIFY(!nowhere.lock(std::chrono::milliseconds(0), &error));
    QVERIFY2(error.contains(u"ファイルまたはフォルダがありません"_s), qPrintable(error));
}

// Writing into a folder that does not exist fails with a non-empty reason.
void TestTextFile::writeIntoMissingFolder()
{
    QString error;
    QVERIFY(!writeTextFile(
        m_dir.filePath(u"no/such/folder.txt"_s), { u"a"_s }, TextEncoding::Utf8, &error));
    QVERIFY(!error.isEmpty());
}

void TestTextFile::cp932WithoutEquivalent()
{
    // Characters CP932 has no code for become "?"; the rest of the line survives.
    QCOMPARE(encodeText(u"a😀予b"_s, TextEncoding::Cp932),
        QByteArray("a?\x97\x5C"
                   "b"));
    // Full-width tilde and minus and half-width katakana come through a CP932 round trip
    // unchanged.
    QCOMPARE(
        decodeText(encodeText(u"ｱ～－"_s, TextEncoding::Cp932), TextEncoding::Cp932), u"ｱ～－"_s);
}

// Each row gives text, its CP932 bytes, the substitution list cp932Changes reports, and the
// characters cp932Unwritable reports as having no CP932 code. The JIS-style characters encode to
// the same bytes as their Windows forms, and text already in Windows form reports no change.
void TestTextFile::cp932Forms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("changes");
    QTest::addColumn<QString>("unwritable");
    QTest::newRow("wave dash") << u"〜"_s << QByteArray("\x81\x60") << u"「〜」→「～」"_s
                               << QString();
    QTest::newRow("minus") << u"−"_s << QByteArray("\x81\x7C") << u"「−」→「－」"_s << QString();
    QTest::newRow("the rest")
        << u"‖—¢£¬"_s << QByteArray("\x81\x61\x81\x5C\x81\x91\x81\x92\x81\xCA")
        << u"「‖」→「∥」、「—」→「―」、「¢」→「￠」、「£」→「￡」、「¬」→「￢」"_s << QString();
    QTest::newRow("Windows forms stay")
        << u"～－"_s << QByteArray("\x81\x60\x81\x7C") << QString() << QString();
    // An unwritable character is still written as ?, and the substitution before it is still
    // listed.
    QTest::newRow("no place in CP932")
        << u"a〜😀"_s << QByteArray("a\x81\x60?") << u"「〜」→「～」"_s << u"😀"_s;
}

void TestTextFile::cp932Forms()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, changes);
    QFETCH(QString, unwritable);
    QCOMPARE(encodeText(text, TextEncoding::Cp932), bytes);
    QCOMPARE(cp932Changes(text), changes);
    QCOMPARE(cp932Unwritable(text), unwritable);
    // With nothing unwritable, decoding the bytes must give cp932Form(text), the text with its
    // substitutions made, not the original text.
    if (unwritable.isEmpty())
        QCOMPARE(decodeText(bytes, TextEncoding::Cp932), cp932Form(text));
}

void TestTextFile::appendJisFormsToCp932()
{
    // An appended line takes the CP932 forms; a character CP932 has not is refused, by name.
    const QString path = m_dir.filePath(u"forms.lst"_s);
    // Starting bytes are CP932, so the file is read as CP932 and the appended line is encoded that
    // way.
    QVERIFY(writeBytes(path, "\x97\x5C\x96\xF1\r\n"));
    QString error;
    QVERIFY2(appendTextLines(path, { u"月 7:00 REC ;〜−"_s }, &error), qPrintable(error));
    QCOMPARE(::readBytes(path),
        QByteArray("\x97\x5C\x96\xF1\r\n\x8C\x8E 7:00 REC ;\x81\x60\x81\x7C\r\n"));
    QVERIFY(!appendTextLines(path, { u"月 8:00 REC ;〜😀"_s }, &error));
    QVERIFY2(error.contains(u"「😀」"_s), qPrintable(error));
    // The refused append wrote nothing: the file still holds its two line ends.
    QCOMPARE(::readBytes(path).count('\n'), 2);
}

void TestTextFile::editJisFormsInCp932()
{
    // The editor's document takes the CP932 forms and says so; a character CP932 has not is
    // refused.
    const QString path = m_dir.filePath(u"forms.mac"_s);
    QVERIFY(writeBytes(path, "\x97\x5C\x96\xF1\r\n"));
    LineDocument doc;
    QVERIFY(doc.load(path));
    QString why;
    QVERIFY(doc.setText(0, u"予約〜"_s, &why));
    QCOMPARE(doc.text(0), u"予約～"_s);
    QVERIFY2(why.contains(u"「〜」→「～」"_s), qPrintable(why));
    why.clear();
    // Inserting at 1, past the only line, adds a line at the end.
    QVERIFY(doc.insert(1, u"−"_s, &why));
    // bytes() gives the document as it would be saved: CP932 with CRLF after each line.
    QCOMPARE(doc.bytes(), QByteArray("\x97\x5C\x96\xF1\x81\x60\r\n\x81\x7C\r\n"));
    // A refused setText returns false and names the character in why.
    QVERIFY(!doc.setText(0, u"😀"_s, &why));
    QVERIFY2(why.contains(u"「😀」"_s), qPrintable(why));
}

// fileExists is true for a written file and false for a folder and for a missing path.
void TestTextFile::existence()
{
    const QString path = m_dir.filePath(u"exists.txt"_s);
    QVERIFY(writeBytes(path, "x"));
    QVERIFY(fileExists(path));
    QVERIFY(!fileExists(m_dir.path()));
    QVERIFY(!fileExists(m_dir.filePath(u"missing.txt"_s)));
}

// japaneseReason puts a Japanese phrase before a known system message and keeps the system text in
// full-width parentheses after it. An unknown English message gets a generic phrase, text already
// in Japanese passes unchanged, and an empty reason stays empty.
void TestTextFile::reasonsInJapanese_data()
{
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("shown");
    QTest::newRow("permission") << u"Permission denied"_s
                                << u"アクセスする権限がありません（Permission denied）"_s;
    QTest::newRow("missing")
        << u"No such file or directory"_s
        << u"ファイルまたはフォルダがありません（No such file or directory）"_s;
    QTest::newRow("busy port") << u"Device or resource busy"_s
                               << u"ほかのプログラムが使用中です（Device or resource busy）"_s;
    QTest::newRow("full disk") << u"No space left on device"_s
                               << u"ディスクに空きがありません（No space left on device）"_s;
    QTest::newRow("unknown") << u"Unknown error"_s << u"システムのエラーです（Unknown error）"_s;
    QTest::newRow("already Japanese")
        << u"通常のファイルではありません"_s << u"通常のファイルではありません"_s;
    QTest::newRow("none") << QString() << QString();
}

void TestTextFile::reasonsInJapanese()
{
    QFETCH(QString, system);
    QFETCH(QString, shown);
    QCOMPARE(japaneseReason(system), shown);
}

// Reading and writing through a missing folder both give the Japanese missing-file reason; the
// write is checked by its prefix only.
void TestTextFile::unreadableFileReasonInJapanese()
{
    QTemporaryDir dir;
    QString error;
    QVERIFY(!readTextFile(dir.filePath(u"none/RAVIVAR.LST"_s), &error));
    QCOMPARE(error, u"ファイルまたはフォルダがありません（No such file or directory）"_s);
    QVERIFY(!writeTextFile(
        dir.filePath(u"none/RAVIVAR.ERR"_s), { u"x"_s }, TextEncoding::Utf8, &error));
    QVERIFY2(error.startsWith(u"ファイルまたはフォルダがありません（"_s), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestTextFile)
#include "tst_textfile.moc"
