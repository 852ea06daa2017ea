#include "core/caption.h"

#include "core/context.h"

namespace ravivar {

QString captionText(
    const QString &title, LinkState link, bool minimized, const QString &pendingText)
{
    if (minimized)
        return linkStateText(link) + u' ' + pendingText;
    // Before the start has set the program's title (and the link's state) the window bears
    // the program's name alone.
    if (title.isEmpty())
        return QStringLiteral("PalvexTimer");
    return title + linkStateText(link);
}

void updateCaption(Context &ctx)
{
    ctx.changed(FormPart::Caption);
}

} // namespace ravivar
