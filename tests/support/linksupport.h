#pragma once

namespace ravivar {
class Context;
class Link;
}

// The link a test's context works with: made on first use as a child of the context (the
// program makes it once, in its composition root).
ravivar::Link &linkOf(ravivar::Context &ctx);
