// Runs test code on the network thread and lets its loop catch up.
// Header only: the test support library does not see the network headers.
#pragma once

#include <functional>

#include "RtThreadManager.h"
#include "TestEvents.h"

namespace rttest {

// Returns once aCall has run on the network thread.
inline void RunOnNet(std::function<void()> aCall) {
    RunOn(CRtThreadManager::Instance()->GetThreadEventQueue(CRtThreadManager::TT_NETWORK), std::move(aCall));
}

// Passes of the network loop: what was due or readable by now has been handled.
inline void Settle(int aPasses = 4) {
    for (int i = 0; i < aPasses; ++i) RunOnNet([] {});
}

}  // namespace rttest
