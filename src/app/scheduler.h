#pragma once

class Context;

// The scheduler tick (the scheduler timer's timeout). StartScheduler connects it.
void SchedulerTick(Context &ctx);
void StartScheduler(Context &ctx);
