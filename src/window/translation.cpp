/*
 * Loads Qt's Japanese qtbase and qtserialport catalogues from Qt's translations folder and
 * installs each one that loads. The result is true when at least one was installed.
 */
#include "window/translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace ravivar {

using namespace Qt::StringLiterals;

bool installJapaneseQtTranslation(QCoreApplication &app)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    bool any = false;
    for (const QString &catalogue : { u"qtbase_ja"_s, u"qtserialport_ja"_s }) {
        auto *translator = new QTranslator(&app);
        // A translator that fails to load or install is deleted; the ones installed live on as
        // children of app.
        if (translator->load(catalogue, folder) && QCoreApplication::installTranslator(translator))
            any = true;
        else
            delete translator;
    }
    return any;
}

} // namespace ravivar
