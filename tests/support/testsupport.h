#pragma once

// The helpers of the tests from the schedule layer up; a test of a lower layer includes its own
// (support/coresupport.h, support/serialrig.h) and links that layer's support library alone.
#include "support/coresupport.h"
#include "support/schedulesupport.h"
