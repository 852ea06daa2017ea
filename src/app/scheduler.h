#pragma once

namespace ravivar {

class Context;

// The scheduler tick (the scheduler timer's timeout). startScheduler connects it.
void schedulerTick(Context &ctx);
void startScheduler(Context &ctx);

} // namespace ravivar
