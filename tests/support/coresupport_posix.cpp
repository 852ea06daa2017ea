/*
 * Implements the two scoped helpers with the C library: FileSizeLimit lowers the soft RLIMIT_FSIZE
 * and ignores SIGXFSZ, and CommaDecimalLocale compiles de_DE with localedef into its temporary
 * folder and switches the C locale to it. Each constructor saves the state it changes, and the
 * destructor restores it.
 */
#include "support/coresupport.h"

#include <QFile>
#include <QProcess>
#include <clocale>
#include <csignal>
#include <string_view>

using namespace ravivar;

// The helpers that need the C library of Linux: resource limits and locales built by localedef.

FileSizeLimit::FileSizeLimit(rlim_t limit)
{
    getrlimit(RLIMIT_FSIZE, &m_old);
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN); // the write fails instead of ending the process
    rlimit lowered = m_old;
    // Only the soft limit drops while the hard limit stays, so the destructor can raise it back
    // without privilege.
    lowered.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &lowered);
}

FileSizeLimit::~FileSizeLimit()
{
    setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_oldHandler);
}

CommaDecimalLocale::CommaDecimalLocale()
{
    // The returned name is copied into a QByteArray before the next setlocale call can overwrite
    // it.
    m_oldLocale = std::setlocale(LC_ALL, nullptr);
    m_hadLocPath = qEnvironmentVariableIsSet("LOCPATH");
    m_oldLocPath = qgetenv("LOCPATH");
    QProcess localedef;
    localedef.start(QStringLiteral("localedef"),
        { QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
            QStringLiteral("UTF-8"), m_dir.filePath(QStringLiteral("de_DE.UTF-8")) });
    // localedef answers 1 for warnings while it still writes the locale.
    if (!localedef.waitForFinished(120000) || localedef.exitStatus() != QProcess::NormalExit
        || localedef.exitCode() > 1) {
        m_why = QStringLiteral("localedef: ") + localedef.errorString() + QLatin1Char(' ')
            + QString::fromLocal8Bit(localedef.readAllStandardError());
        return;
    }
    // LOCPATH is set only once the locale exists, so the C library looks up de_DE.UTF-8 in the
    // temporary folder.
    qputenv("LOCPATH", QFile::encodeName(m_dir.path()));
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        m_why = QStringLiteral("setlocale(de_DE.UTF-8) failed");
        return;
    }
    m_ok = std::localeconv()->decimal_point == std::string_view(",");
    if (!m_ok)
        m_why = QStringLiteral("the built locale has no decimal comma");
}

CommaDecimalLocale::~CommaDecimalLocale()
{
    // The locale and LOCPATH are restored even when the constructor stopped early, which is
    // harmless when they were never changed.
    std::setlocale(LC_ALL, m_oldLocale.constData());
    if (m_hadLocPath)
        qputenv("LOCPATH", m_oldLocPath);
    else
        qunsetenv("LOCPATH");
}
