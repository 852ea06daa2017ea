#pragma once

class Context;

// The scheduler tick (Timer1's timeout). StartScheduler connects it.
void SchedulerTick(Context &ctx);
void StartScheduler(Context &ctx);
