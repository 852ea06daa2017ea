/*
 * Looks up, or creates on first use, the per-context execution helpers, keeping one MacroBook per
 * context as its direct child so repeated calls share it.
 */
#include "support/executionsupport.h"

#include "core/context.h"
#include "execution/macrobook.h"

ravivar::MacroBook &macrosOf(ravivar::Context &ctx)
{
    if (auto *book = ctx.findChild<ravivar::MacroBook *>(QString(), Qt::FindDirectChildrenOnly))
        return *book;
    return *new ravivar::MacroBook(&ctx);
}

ravivar::Owners ownersOf(ravivar::Context &ctx)
{
    // In the composition root's order.
    ravivar::Link &link = linkOf(ctx);
    ravivar::MacroBook &macros = macrosOf(ctx);
    return { link, macros, schedulerOf(ctx) };
}
