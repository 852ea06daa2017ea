#pragma once

namespace ravivar {

class Context;

// The window caption, worked out headless: AppTitle + LinkStatus, or, minimised, LinkStatus,
// a blank and the pending text.
void updateCaption(Context &ctx);

} // namespace ravivar
