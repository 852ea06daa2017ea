#include "execution/owners.h"

#include "core/context.h"
#include "execution/macrobook.h"
#include "link/link.h"
#include "schedule/scheduler.h"

namespace ravivar {

Owners makeOwners(Context &ctx)
{
    // Each a child of the context, deleted with it before the shared state it works on.
    auto *link = new Link(ctx);
    auto *macros = new MacroBook(&ctx);
    auto *scheduler = new Scheduler(ctx);
    return { *link, *macros, *scheduler };
}

} // namespace ravivar
