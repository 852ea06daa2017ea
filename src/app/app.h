#pragma once

#include <functional>

class Context;

// The event handlers and sequences that sit above every subsystem.

// The scheduler tick (Timer1's timeout). StartScheduler connects it.
void SchedulerTick(Context &ctx);
void StartScheduler(Context &ctx);

// What the load sequence needs from the window it loads.
struct WindowHooks
{
    std::function<void(double &screenWidthTwips, double &screenHeightTwips)> screenSize;
    std::function<void()> show; // shows the window (step 10)
};
// The load sequence, steps 1-15: geometry, title, link status, FORCETX, PAUSE, settings,
// first-run file, port, window shown, macros, list check, upcoming list, pending entry, check.
void LoadSequence(Context &ctx, const WindowHooks &hooks);
// The settings tab's accept.
void AcceptSettings(Context &ctx);
// Closes the port and writes the geometry (the caller then ends the process).
void EndProc(Context &ctx);
