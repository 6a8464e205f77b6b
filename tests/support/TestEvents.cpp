/*
 * Blocks the caller until a queue's thread has run a call or fired a timer, each reported through
 * a CRtEventThread. Call these from another thread: the queue's own would wait for itself.
 */
#include "TestEvents.h"

#include <gtest/gtest.h>

#include "RtConditionVariable.h"
#include "RtDefines.h"
#include "RtTimerWrapper.h"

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

namespace {
class CSignalTimer : public CRtTimerWrapperSink {
public:
    void OnTimer(CRtTimerWrapper*) override { m_Fired.Signal(); }

    CRtTimerWrapper m_Timer;
    CRtEventThread m_Fired;
};
}  // namespace

void FlushTimersOn(IRtEventQueue* aQueue) {
    CSignalTimer timer;
    RunOn(aQueue, [&] { timer.m_Timer.Schedule(&timer, CRtTimeValue::s_tvZero, 1); });
    CRtTimeValue limit(20, 0);
    if (timer.m_Fired.Wait(&limit) != RT_OK) ADD_FAILURE() << "a zero-delay timer did not fire";
    // The timer lives on this stack, so it is cancelled on the queue's thread before it goes away.
    RunOn(aQueue, [&] { timer.m_Timer.Cancel(); });
}

}  // namespace rttest
