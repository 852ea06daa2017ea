#pragma once

namespace ravivar {

class Context;
class Scheduler;

// The scheduler tick (the scheduler timer's timeout). startScheduler connects it.
void schedulerTick(Context &ctx, Scheduler &sch);
void startScheduler(Context &ctx, Scheduler &sch);

} // namespace ravivar
