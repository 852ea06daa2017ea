#include "core/context.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

Context::Context(std::unique_ptr<Dialogs> dialogs, QObject *parent)
    : QObject(parent)
    , m_dialogs(dialogs ? std::move(dialogs) : std::make_unique<ScriptedDialogs>())
{
    appFolder = QDir::cleanPath(QCoreApplication::applicationDirPath());
    st.Today = clock.today();
    st.NextDate = clock.today().toString(QStringLiteral("yyyy/MM/dd"));
    Timer1.setSingleShot(false);
    Timer1.setTimerType(Qt::PreciseTimer);
}

Context::~Context() = default;

QString ExamplesFolder(const QString &appFolder)
{
    const QString installed = QDir::cleanPath(appFolder + u"/../share/ravivar/examples"_s);
    if (QFileInfo(installed).isDir())
        return installed;
    const QString source = QStringLiteral(RAVIVAR_SOURCE_EXAMPLES);
    if (QFileInfo(source).isDir())
        return source;
    return QStringLiteral(RAVIVAR_INSTALLED_EXAMPLES);
}

QString MissingFileText(const Context &ctx, const QString &path)
{
    return path + u" がありません\n（記入例は "_s + ExamplesFolder(ctx.appFolder)
        + u" にあります）"_s;
}
