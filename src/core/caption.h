#pragma once

#include "core/states.h"

#include <QString>

namespace ravivar {

class Context;

// The window caption from its facts: the program's title and the link's state, or, minimised,
// the link's state, a blank and the pending entry's text; before the start has set the title
// (empty), the program's name alone.
QString captionText(
    const QString &title, LinkState link, bool minimized, const QString &pendingText);
// Says that a fact of the caption changed (the link's state, the window minimised or restored):
// whoever shows it makes it anew.
void updateCaption(Context &ctx);

} // namespace ravivar
