// Work for the main worker loop moved onto its own thread (MovedMainThread.h): the test body acts as
// a Java caller and runs calls there.
#pragma once

#include <functional>

#include "MovedMainThread.h"

namespace rttest {

// Runs aCall on the moved main worker thread and waits until it has run.
void RunOnMain(std::function<void()> aCall);

}  // namespace rttest
