/*
 * Builds the shared owners, taking the scheduler through Scheduler::of.
 */
#include "app/owners.h"

#include "schedule/scheduler.h"

namespace ravivar {

AppOwners makeAppOwners(Context &ctx)
{
    return { Scheduler::of(ctx) };
}

} // namespace ravivar
