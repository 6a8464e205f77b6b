#include "TestEvents.h"

#include <gtest/gtest.h>

#include "RtConditionVariable.h"
#include "RtDefines.h"

namespace rttest {

void RunOn(IRtEventQueue* aQueue, std::function<void()> aCall) {
    CRtEventThread done;
    int rv = aQueue->PostEvent(new CCallEvent([&] {
        aCall();
        done.Signal();
    }));
    if (RT_FAILED(rv)) {
        ADD_FAILURE() << "post refused: " << rv;
        return;
    }
    done.Wait();
}

}  // namespace rttest
