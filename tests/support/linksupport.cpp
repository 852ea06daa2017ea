/*
 * Returns the context's direct child Link, first making one parented to the context if none
 * exists.
 */
#include "support/linksupport.h"

#include "core/context.h"
#include "link/link.h"

ravivar::Link &linkOf(ravivar::Context &ctx)
{
    if (auto *link = ctx.findChild<ravivar::Link *>(QString(), Qt::FindDirectChildrenOnly))
        return *link;
    return *new ravivar::Link(ctx);
}
