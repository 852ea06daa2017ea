#pragma once

#include "core/context.h"
#include "core/told.h"
#include "support/scripteddialogs.h"

#include <QAbstractItemModel>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <sys/resource.h>

using namespace ravivar;

// The helpers every test may use, whatever its layer: a program's folder with scripted dialogs,
// fixtures, files as bytes, a full disk, a comma-decimal locale, the rows a view shows.

// A context in a temporary application folder with scripted dialogs.
struct TestApp
{
    TestApp();
    QTemporaryDir dir;
    ScriptedDialogs *script = nullptr; // owned by ctx
    std::unique_ptr<Context> ctx;

    ScriptedDialogs &dialogs() { return *script; }
    QString path(const QString &name) const { return dir.filePath(name); }
    // Writes a UTF-8 file (CRLF line ends) into the folder and returns its path.
    QString writeFile(const QString &name, const QStringList &lines) const;
};

// The reservation file, the macro file and the port number in use, as a reading of the settings
// file or the command line sets them.
void setReservFile(Context &ctx, const QString &path);
void setMacroFile(Context &ctx, const QString &path);
void setComPort(Context &ctx, int port);

// Shows what a procedure below the app had to tell in a box on ctx's seam, as the app does: the
// tests that read the boxes a procedure leads to.
void showTold(Context &ctx, const std::optional<Told> &told);

// The lines of a settings file that names these files, short send times, no periodic check,
// and the unit (a simulated one) on COM1.
QStringList programSettings(const QString &reservPath, const QString &macroPath,
    const QString &unitPath, bool pause = false);

// Copies the built program into folder (where its settings then live); returns the copy's path.
QString copyProgram(const QString &folder);

// A copy of the built program run with --check in folder, where its settings lie, with no display.
struct CheckRun
{
    bool finished = false; // within the time given
    int exitCode = -1;
    QString out; // standard output
    QString err; // standard error
};
CheckRun runCheck(const QString &folder, int ms);

// The box for a reservation or macro file that is not there, as a program run from its build
// folder tells it: the samples are those of the source tree.
QString missingFileMessage(const QString &path);

// Points the per-user folders (XDG_CONFIG_HOME and the others) at a temporary folder of this
// process, so test programs that run side by side never share a settings folder.
void isolateUserFolders();

// The path of a fixture file under tests/fixtures.
QString fixturePath(const QString &name);

// A file's bytes (empty when it cannot be read); writing them as they are.
QByteArray readBytes(const QString &path);
bool writeBytes(const QString &path, const QByteArray &bytes);
// The lines as UTF-8 with CRLF after each: what the program writes.
QByteArray crlfBytes(const QStringList &lines);

// While it lives, every write beyond `limit` bytes into a file fails for this process, as on a
// full disk (also for root, unlike a read-only folder).
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t limit);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_old {};
    void (*m_oldHandler)(int) = nullptr;
};

// While it lives, the C library speaks German (de_DE.UTF-8, a comma as decimal point), built
// with localedef into a temporary folder named by LOCPATH. ok() is false (with why()) when the
// locale cannot be built here.
class CommaDecimalLocale
{
public:
    CommaDecimalLocale();
    ~CommaDecimalLocale();
    CommaDecimalLocale(const CommaDecimalLocale &) = delete;
    CommaDecimalLocale &operator=(const CommaDecimalLocale &) = delete;

    bool ok() const { return m_ok; }
    QString why() const { return m_why; }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldLocale;
    QByteArray m_oldLocPath;
    bool m_hadLocPath = false;
    bool m_ok = false;
    QString m_why;
};

// ---- What a view over an item model shows (a list view or any view with model()) -------------
template <class View> int rowCount(const View *view)
{
    return view->model()->rowCount();
}
template <class View> QString rowText(const View *view, int row)
{
    return view->model()->index(row, 0).data().toString();
}
template <class View> QStringList rowTexts(const View *view)
{
    QStringList texts;
    for (int row = 0; row < rowCount(view); ++row)
        texts.append(rowText(view, row));
    return texts;
}
