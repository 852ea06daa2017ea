#pragma once

#include "execution/owners.h"
#include "support/linksupport.h"
#include "support/schedulesupport.h"

// The macro book and the owners a test's context works with: each made on first use as a child
// of the context, the same ones however often asked (the program makes them once, in its
// composition root).
ravivar::MacroBook &macrosOf(ravivar::Context &ctx);
ravivar::Owners ownersOf(ravivar::Context &ctx);
