#pragma once

namespace ravivar {

class Context;
class Scheduler;

// The composition root: the owners one running program shares, made once, in order, and handed
// by reference to whoever needs them. The window and its parts (the status icon, the countdown's
// ticker, the editor, the close guard) take the scheduler from here by their constructors; the
// link and the macro book are still made where they are first used (Link::of, MacroBook::of).
struct AppOwners
{
    Scheduler &scheduler;
};
AppOwners makeAppOwners(Context &ctx);

} // namespace ravivar
