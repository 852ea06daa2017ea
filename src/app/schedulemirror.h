#pragma once

namespace ravivar {

class Context;

// Shows the scheduler's values in the form, as they change: the pending entry in txtNext (and
// its tooltip when it is taken from the list) and the upcoming list in lstReserv (the window
// shows the countdown from the scheduler itself). Connects once however often it is called.
void mirrorSchedule(Context &ctx);

} // namespace ravivar
