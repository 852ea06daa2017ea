#pragma once

namespace ravivar {

class Context;
class Link;
class MacroBook;
class Scheduler;

// The owners one running program shares: the link to the unit, the macro book and the
// scheduler. Made once, in this order, as children of their context (makeOwners) by the
// composition root, which hands them by reference to whoever needs them; a check of lines in a
// context of its own makes its own.
struct Owners
{
    Link &link;
    MacroBook &macros;
    Scheduler &scheduler;
};
Owners makeOwners(Context &ctx);

} // namespace ravivar
