#pragma once

class QWidget;

namespace ravivar {

// What a second start of the program asks of the first: its window un-minimised (a maximised one
// stays maximised), above the others and with the input focus, and a box that waits for an answer
// above it; a window hidden to the status area is shown again. A window not shown yet (a box of
// the start is open) stays hidden: the box comes forward.
void bringToFront(QWidget &window);
// Called by a second start before it hands over: Windows lets a program take the foreground only
// when the one in front allows it, so this start (the one the user just made) allows it.
// Nothing to do elsewhere.
void allowRunningProgramForward();

} // namespace ravivar
