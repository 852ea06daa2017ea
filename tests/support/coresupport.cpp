/*
 * Provides the shared test fixtures: a TestApp whose context lives in a temporary folder with
 * scripted dialogs and its own settings file, setters that route single settings through the
 * settings owner, and helpers that read and write files as raw or CRLF bytes. Another helper
 * copies the built program into a folder and runs it there with --check and no display. Helpers
 * that take a Context expect one already set up, such as a TestApp's.
 */
#include "support/coresupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

using namespace ravivar;

TestApp::TestApp()
    : ctx(scriptedContext(&script))
{
    // dir is declared before ctx, so the temporary folder already exists when the context is
    // pointed at it, and the settings file is kept inside that same folder.
    ctx->setAppFolder(dir.path());
    ctx->settingsOwner().setPath(dir.filePath(QStringLiteral("RAVIVAR.INI")));
}

void setReservFile(Context &ctx, const QString &path)
{
    ctx.settingsOwner().change([&path](Settings &s) { s.reservFile = path; });
}

void setMacroFile(Context &ctx, const QString &path)
{
    ctx.settingsOwner().change([&path](Settings &s) { s.macroFile = path; });
}

void setComPort(Context &ctx, int port)
{
    ctx.settingsOwner().change([port](Settings &s) { s.comPort = port; });
}

void showTold(Context &ctx, const std::optional<Told> &told)
{
    // An empty told shows nothing, so a procedure with nothing to tell leaves the scripted dialogs
    // untouched.
    if (told)
        ctx.dialogs().message(told->text, told->title);
}

QString TestApp::writeFile(const QString &name, const QStringList &lines) const
{
    const QString p = path(name);
    QFile f(p);
    // If the file cannot be opened, nothing is written but the path is still returned, so a caller
    // only notices when reading it back.
    if (f.open(QIODevice::WriteOnly)) {
        for (const QString &line : lines)
            f.write(line.toUtf8() + "\r\n");
    }
    return p;
}

QStringList programSettings(
    const QString &reservPath, const QString &macroPath, const QString &unitPath, bool pause)
{
    // PAUSE is the one option the caller picks; COMPORT is fixed at 1, matching the COM1 entry
    // under [PORTS] that names the unit's path.
    return { QStringLiteral("[POSITION]"), QStringLiteral("TOP= 100"), QStringLiteral("LEFT= 100"),
        QStringLiteral("HEIGHT= 2800"), QStringLiteral("WIDTH= 6195"), QStringLiteral("[OPTION]"),
        QStringLiteral("COMPORT= 1"), QStringLiteral("RESERVFILE=") + reservPath,
        QStringLiteral("MACROFILE=") + macroPath, QStringLiteral("TXCONTI= 5"),
        QStringLiteral("TXWAIT= 2"), QStringLiteral("DISPDAYS= 3"), QStringLiteral("[OPTION1]"),
        QStringLiteral("WAKEUP= 1"), QStringLiteral("PXCHECK= 0"), QStringLiteral("COMMANDLEN= 26"),
        QStringLiteral("FORCETX=0"), pause ? QStringLiteral("PAUSE=1") : QStringLiteral("PAUSE=0"),
        QStringLiteral("[PORTS]"), QStringLiteral("COM1=") + unitPath };
}

QString copyProgram(const QString &folder)
{
    const QString built = QStringLiteral(RAVIVAR_BIN_DIR "/ravivar");
    const QString copy = folder + QStringLiteral("/ravivar");
    // The old copy is removed first because QFile::copy does not overwrite an existing file; the
    // permissions are copied so the copy stays executable.
    QFile::remove(copy);
    QFile::copy(built, copy);
    QFile::setPermissions(copy, QFile::permissions(built));
    return copy;
}

CheckRun runCheck(const QString &folder, int ms)
{
    QProcess check;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without DISPLAY and QT_QPA_PLATFORM the child has no display to use.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    check.setProcessEnvironment(env);
    check.setWorkingDirectory(folder);
    check.start(copyProgram(folder), { QStringLiteral("--check") });
    CheckRun run;
    // On a timeout, finished is false and the exit code and output are whatever the process had by
    // then; the QProcess destructor kills a child still running.
    run.finished = check.waitForFinished(ms);
    run.exitCode = check.exitCode();
    run.out = QString::fromUtf8(check.readAllStandardOutput());
    run.err = QString::fromUtf8(check.readAllStandardError());
    return run;
}

void isolateUserFolders()
{
    // The static folder is made once and lasts for the whole process; each variable points at a
    // subfolder named after itself, for example XDG_CONFIG_HOME at <home>/XDG_CONFIG_HOME.
    static QTemporaryDir home;
    for (const char *name :
        { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME" })
        qputenv(name, home.filePath(QString::fromLatin1(name)).toLocal8Bit());
}

QString fixturePath(const QString &name)
{
    return QStringLiteral(RAVIVAR_FIXTURES "/") + name;
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    // An unreadable file gives the same empty result as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // True only when the open succeeded and every byte went out, so a short write, as under
    // FileSizeLimit, gives false.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray crlfBytes(const QStringList &lines)
{
    QByteArray out;
    for (const QString &line : lines)
        out += line.toUtf8() + "\r\n";
    return out;
}

QString missingFileMessage(const QString &path)
{
    return QDir::toNativeSeparators(path) + QStringLiteral(" がありません\n（記入例は ")
        + QDir::toNativeSeparators(QStringLiteral(RAVIVAR_SOURCE_EXAMPLES))
        + QStringLiteral(" にあります）");
}
