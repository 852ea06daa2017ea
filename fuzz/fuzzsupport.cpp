/*
 * Sets up, once per process, the Qt application and scratch folder that every fuzz target shares,
 * and builds contexts and files inside that folder.
 */
#include "fuzzsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace ravivar;

using namespace Qt::StringLiterals;

FuzzApp &FuzzApp::instance()
{
    // argc and argv are static because QCoreApplication keeps references to them for its whole
    // lifetime.
    static int argc = 1;
    static char name[] = "ravivar-fuzz";
    static char *argv[] = { name, nullptr };
    static QCoreApplication app(argc, argv);
    static QTemporaryDir dir;
    static FuzzApp self { dir.path() };
    return self;
}

std::unique_ptr<Context> FuzzApp::makeContext(ScriptedDialogs **script) const
{
    auto ctx = scriptedContext(script);
    ctx->setAppFolder(folder);
    ctx->settingsOwner().setPath(folder + u"/RAVIVAR.INI"_s);
    return ctx;
}

QString FuzzApp::writeFile(const QString &name, const QByteArray &bytes) const
{
    const QString path = folder + u'/' + name;
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
    return path;
}
