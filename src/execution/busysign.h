#pragma once

class Context;

// The busy sign: txtNext disabled with the busy colours and the hourglass.
// Shows it and returns true, or returns false when it is already shown by someone else.
bool ShowBusySign(Context &ctx);
// Takes it down and emits entryFinished.
void ClearBusySign(Context &ctx);
