#include "app/app.h"

#include "core/context.h"

void SchedulerTick(Context &) {}
void StartScheduler(Context &) {}
