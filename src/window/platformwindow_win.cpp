#include "window/platformwindow.h"

#include "app/noticesruntime.h"
#include "core/context.h"
#include "window/bringtofront.h"
#include "window/statusicon.h"

#include <QApplication>
#include <QFontDatabase>
#include <windows.h>

namespace ravivar {

using namespace Qt::StringLiterals;

namespace {

// Windows' own Japanese UI faces first; without one (wine) any Japanese face, since the default
// dialog font would draw no kanji.
QString japaneseUiFamily()
{
    const QStringList all = QFontDatabase::families();
    for (const QString &family :
        { u"Yu Gothic UI"_s, u"Meiryo UI"_s, u"MS UI Gothic"_s, u"Noto Sans CJK JP"_s }) {
        if (all.contains(family))
            return family;
    }
    const QStringList japanese = QFontDatabase::families(QFontDatabase::Japanese);
    return japanese.isEmpty() ? QString() : japanese.first();
}

} // namespace

void allowRunningProgramForward()
{
    // The running program is not known by its process number here: any may come forward.
    AllowSetForegroundWindow(ASFW_ANY);
}

void setUpPlatformWindow(Context &ctx, QWidget &, StatusIcon &icon)
{
    const QString family = japaneseUiFamily();
    if (!family.isEmpty()) {
        QFont font(family);
        font.setPointSizeF(9);
        QApplication::setFont(font);
    }
    if (NoticesRuntime *rt = ctx.notices()) {
        QSystemTrayIcon *tray = &icon.icon();
        rt->notifier.setPresenter([tray](const QString &summary, const QString &body) {
            if (tray->isVisible())
                tray->showMessage(summary, body, QSystemTrayIcon::Information);
        });
    }
}

} // namespace ravivar
