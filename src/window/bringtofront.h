#pragma once

class QWidget;

namespace ravivar {

// What a second start of the program asks of the first: its window un-minimised (a maximised one
// stays maximised), above the others and with the input focus, and a box that waits for an answer
// above it. A window not shown yet (a box of the start is open) stays hidden: the box comes
// forward.
void bringToFront(QWidget &window);

} // namespace ravivar
