#include "core/caption.h"

#include "core/context.h"

namespace ravivar {

QString captionText(const Context &ctx, const QString &pendingText)
{
    if (ctx.form.windowState == WindowState::Minimized)
        return linkStateText(ctx.st.LinkStatus) + u' ' + pendingText;
    // Before the start has read the program's title (and the link's state) the window bears
    // the program's name alone.
    if (ctx.st.AppTitle.isEmpty())
        return QStringLiteral("PalvexTimer");
    return ctx.st.AppTitle + linkStateText(ctx.st.LinkStatus);
}

void updateCaption(Context &ctx)
{
    ctx.changed(FormPart::Caption);
}

} // namespace ravivar
