#pragma once

#include <functional>

class QObject;

namespace ravivar {

// Runs work on a thread of its own, then done on the receiver's thread; done is dropped when
// the receiver is gone by then. Work must share nothing with the receiver's thread: hand it
// copies, and pass its results back through values both lambdas hold.
void runInBackground(QObject *receiver, std::function<void()> work, std::function<void()> done);

} // namespace ravivar
