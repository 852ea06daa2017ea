#include "core/caption.h"

#include "core/context.h"

namespace ravivar {

void updateCaption(Context &ctx)
{
    const QString caption = ctx.form.windowState == WindowState::Minimized
        ? linkStateText(ctx.st.LinkStatus) + u' ' + ctx.form.txtNext
        : ctx.st.AppTitle + linkStateText(ctx.st.LinkStatus);
    if (caption != ctx.form.caption) {
        ctx.form.caption = caption;
        ctx.changed(FormPart::Caption);
    }
}

} // namespace ravivar
