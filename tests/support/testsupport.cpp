/*
 * Gives every test a program context rooted in its own temporary folder, with the settings file
 * inside it, and writes test files there as UTF-8 lines each ended by CR LF.
 */
#include "support/testsupport.h"

#include <QFile>

TestApp::TestApp() : ctx(std::make_unique<Context>())
{
    ctx->appFolder = dir.path();
    ctx->st.IniPath = dir.filePath(QStringLiteral("RAVIVAR.INI"));
}

QString TestApp::writeFile(const QString &name, const QStringList &lines) const
{
    const QString p = path(name);
    QFile f(p);
    if (f.open(QIODevice::WriteOnly)) {
        for (const QString &line : lines)
            f.write(line.toUtf8() + "\r\n");
    }
    return p;
}

QString fixturePath(const QString &name)
{
    return QStringLiteral(RAVIVAR_FIXTURES "/") + name;
}
