#include "core/context.h"

#include "core/textfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace ravivar {

using namespace Qt::StringLiterals;

Context::Context(std::unique_ptr<Dialogs> dialogs, QObject *parent)
    : QObject(parent)
    , m_dialogs(dialogs ? std::move(dialogs) : std::make_unique<NoOneToAsk>())
{
    m_appFolder = QDir::cleanPath(QCoreApplication::applicationDirPath());
}

Context::~Context()
{
    // What was made as a child of this context (the owners, the notices) works on the shared
    // state and the seams: it goes first, in the order it was made.
    while (!children().isEmpty())
        delete children().constFirst();
}

QString examplesFolder(const QString &appFolder)
{
    // A folder unpacked anywhere (the Windows zip and installer) carries its samples with it.
    const QString beside = appFolder + u"/examples"_s;
    if (QFileInfo(beside + u"/RAVIVAR.LST"_s).isFile())
        return beside;
    const QString installed = QDir::cleanPath(appFolder + u"/../share/ravivar/examples"_s);
    if (QFileInfo(installed).isDir())
        return installed;
    const QString source = QStringLiteral(RAVIVAR_SOURCE_EXAMPLES);
    if (QFileInfo(source).isDir())
        return source;
    return QStringLiteral(RAVIVAR_INSTALLED_EXAMPLES);
}

QString missingFileText(const Context &ctx, const QString &path)
{
    return QDir::toNativeSeparators(path) + u" がありません\n（記入例は "_s
        + QDir::toNativeSeparators(examplesFolder(ctx.appFolder())) + u" にあります）"_s;
}

} // namespace ravivar
