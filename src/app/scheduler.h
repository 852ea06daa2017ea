#pragma once

namespace ravivar {

class Context;
struct Owners;

// The scheduler tick (the scheduler timer's timeout). startScheduler connects it.
void schedulerTick(Context &ctx, const Owners &owners);
void startScheduler(Context &ctx, const Owners &owners);

} // namespace ravivar
