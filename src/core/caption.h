#pragma once

class Context;

// The window caption, worked out headless: AppTitle + LinkStatus, or, minimised, LinkStatus,
// a blank and the pending text.
void UpdateCaption(Context &ctx);
