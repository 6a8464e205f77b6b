/*
 * Checks a timer wrapper that puts itself on the calling thread's timer queue and reports its
 * firings to a sink. Run moves the fake clock and then checks the main thread's queue, so in the
 * fixture's tests scheduling, firing and cancelling normally share the test thread. The sink notes
 * whether the wrapper still counted as scheduled when it was called, and can then schedule or
 * cancel it. The last test turns to threads that have no timer queue and expects a refusal.
 */
#include "RtTimerWrapper.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "RtDefines.h"
#include "RtEvent.h"
#include "RtThread.h"
#include "RtThreadManager.h"
#include "RtTimerQueueBase.h"
#include "TestSupport.h"

namespace {

class CRecordingSink : public CRtTimerWrapperSink {
public:
    void OnTimer(CRtTimerWrapper* aId) override {
        // Read before the action, which may schedule or cancel the wrapper and so change the
        // answer.
        m_scheduledWhenFired.push_back(aId->IsScheduled());
        if (m_action) {
            m_action(aId);
        }
    }

    std::vector<bool> m_scheduledWhenFired;
    std::function<void(CRtTimerWrapper*)> m_action;
};

// The main thread's queue is run by no loop here: the test drives it with the fake clock.
class RtTimerWrapperTest : public ::testing::Test {
protected:
    RtTimerWrapperTest()
        : m_queue(static_cast<CRtTimerQueueBase*>(CRtThreadManager::Instance()->GetThreadTimerQueue(0))) {}

    void SetUp() override { ASSERT_NE(nullptr, m_queue); }

    // Moves the clock in steps of aStep and checks the queue after each; returns the timers fired.
    int Run(CRtTimeValue const& aStep, int aSteps) {
        int fired = 0;
        for (int i = 0; i < aSteps; ++i) {
            m_clock.Advance(aStep);
            // A check after each step lets a periodic timer fire once per period; a single long
            // jump would fire it only once.
            fired += m_queue->CheckExpire();
        }
        return fired;
    }

    rttest::CFakeClock m_clock;
    // Borrowed from the thread manager and used by one test after another, so a timer left in it
    // could fire in a later test.
    CRtTimerQueueBase* m_queue;
    CRecordingSink m_sink;
};

const CRtTimeValue k100Ms(0, 100000);

TEST_F(RtTimerWrapperTest, CountedTimerClearsItsFlagFromTheLastFiring) {
    CRtTimerWrapper timer;
    ASSERT_EQ(RT_OK, timer.Schedule(&m_sink, k100Ms, 3));
    EXPECT_TRUE(timer.IsScheduled());

    EXPECT_EQ(3, Run(k100Ms, 5));
    // The flag is already down when the third and last firing reaches the sink, so a sink can tell
    // that no more will come.
    EXPECT_EQ((std::vector<bool>{true, true, false}), m_sink.m_scheduledWhenFired);
    EXPECT_FALSE(timer.IsScheduled());
    EXPECT_EQ(RT_OK, timer.Cancel());
}

TEST_F(RtTimerWrapperTest, PeriodicTimerFiresUntilCancelled) {
    CRtTimerWrapper timer;
    // Cancelling an idle wrapper succeeds, whether it was never scheduled or is already cancelled.
    EXPECT_EQ(RT_OK, timer.Cancel());
    ASSERT_EQ(RT_OK, timer.Schedule(&m_sink, k100Ms));
    EXPECT_EQ(4, Run(k100Ms, 4));
    EXPECT_TRUE(timer.IsScheduled());

    EXPECT_EQ(RT_OK, timer.Cancel());
    EXPECT_FALSE(timer.IsScheduled());
    EXPECT_EQ(RT_OK, timer.Cancel());
    EXPECT_EQ(0, Run(k100Ms, 3));
}

TEST_F(RtTimerWrapperTest, ScheduleAgainReplacesThePendingTimer) {
    CRtTimerWrapper timer;
    ASSERT_EQ(RT_OK, timer.Schedule(&m_sink, CRtTimeValue(1), 1));
    ASSERT_EQ(RT_OK, timer.Schedule(&m_sink, CRtTimeValue(3), 1));
    // The replaced timer would have fired at 1 s. Nothing fires up to 2 s, and the new one fires
    // at 3 s.
    EXPECT_EQ(0, Run(CRtTimeValue(1), 2));
    EXPECT_EQ(1, Run(CRtTimeValue(1), 3));
}

TEST_F(RtTimerWrapperTest, SinkMayRescheduleOrCancelFromOnTimer) {
    CRtTimerWrapper timer;
    int firings = 0;
    m_sink.m_action = [&](CRtTimerWrapper* aId) {
        // The first firing moves the period to 1 s; the next one cancels the timer.
        if (++firings == 1) {
            EXPECT_EQ(RT_OK, aId->Schedule(&m_sink, CRtTimeValue(1)));
        } else {
            EXPECT_EQ(RT_OK, aId->Cancel());
        }
    };
    ASSERT_EQ(RT_OK, timer.Schedule(&m_sink, k100Ms));
    // The first firing at 0.1 s starts a period of 1 s, so the next is due at 1.1 s. Ten steps
    // reach only 1.0 s; the eleventh fires.
    EXPECT_EQ(1, Run(k100Ms, 10));
    EXPECT_EQ(1, Run(k100Ms, 1));
    EXPECT_EQ(0, Run(CRtTimeValue(1), 3));
    EXPECT_FALSE(timer.IsScheduled());
}

TEST_F(RtTimerWrapperTest, DestructorCancels) {
    {
        CRtTimerWrapper timer;
        ASSERT_EQ(RT_OK, timer.Schedule(&m_sink, k100Ms));
    }
    // The largest time means an empty queue. A timer left behind would call a wrapper that no
    // longer exists.
    EXPECT_EQ(CRtTimeValue::s_tvMax, m_queue->GetEarliestTime());
    EXPECT_EQ(0, Run(k100Ms, 2));
}

TEST_F(RtTimerWrapperTest, RefusedScheduleLeavesTheWrapperIdle) {
    CRtTimerWrapper timer;
    EXPECT_EQ(RT_ERROR_INVALID_ARG, timer.Schedule(&m_sink, CRtTimeValue::s_tvZero, 0));
    EXPECT_FALSE(timer.IsScheduled());
    EXPECT_EQ(RT_ERROR_INVALID_ARG, timer.Schedule(nullptr, k100Ms, 1));
    EXPECT_FALSE(timer.IsScheduled());
    EXPECT_EQ(RT_OK, timer.Cancel());
}

// Schedules a wrapper on the calling thread; a refused one must stay idle.
int ScheduleHere(CRtTimerWrapperSink* aSink) {
    CRtTimerWrapper timer;
    int rv = timer.Schedule(aSink, k100Ms, 1);
    // The result is passed on only if the flag agrees with it; -1 marks a wrapper left scheduled
    // after a refusal, or idle after a success.
    return timer.IsScheduled() == RT_SUCCEEDED(rv) ? rv : -1;
}

class CScheduleEvent : public IRtEvent {
public:
    explicit CScheduleEvent(CRtTimerWrapperSink* aSink) : m_pSink(aSink) {}
    int OnEventFire() override { return ScheduleHere(m_pSink); }

private:
    CRtTimerWrapperSink* m_pSink;
};

TEST_F(RtTimerWrapperTest, ThreadWithoutTimerQueueIsRefused) {
    int rv = -1;
    std::thread unregistered([&] { rv = ScheduleHere(&m_sink); });
    unregistered.join();
    EXPECT_EQ(RT_ERROR_NULL_POINTER, rv);

    CRtThread* eventOnly = nullptr;
    // This thread has an event queue but no timer queue: the event below reaches it and runs, but
    // Schedule finds nowhere to put the timer.
    ASSERT_EQ(RT_OK, CRtThreadManager::Instance()->CreateUserTaskThread(eventOnly,
                                                                        CRtThreadManager::TF_JOINABLE, 0));
    // SendEvent waits for the event and hands back what OnEventFire returned, so the code comes
    // from the other thread's Schedule.
    EXPECT_EQ(RT_ERROR_NULL_POINTER, eventOnly->GetEventQueue()->SendEvent(new CScheduleEvent(&m_sink)));
    eventOnly->Stop();
    eventOnly->Join();
    eventOnly->Destory(0);
}

}  // namespace
