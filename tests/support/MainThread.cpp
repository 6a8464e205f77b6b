/*
 * Passes the call to RunOn with the moved main thread's queue.
 */
#include "MainThread.h"

#include "TestEvents.h"

namespace rttest {

void RunOnMain(std::function<void()> aCall) { RunOn(MovedMainThread()->GetEventQueue(), std::move(aCall)); }

}  // namespace rttest
