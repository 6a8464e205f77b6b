/*
 * Tests the loop of user task threads: how it mixes timers with events, how it wakes for a timer
 * when idle, and how it ends after Stop. Lambdas posted as CCallEvent run on the task thread and
 * write to a recorder guarded by a mutex, while the test thread waits for a signal or a join
 * before it reads the log. The lambdas capture locals by reference, so the thread must be finished
 * with them before the test leaves their scope.
 */
#include "RtThreadTask.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "RtConditionVariable.h"
#include "RtThreadManager.h"
#include "RtTimerQueue.h"
#include "TestEvents.h"
#include "TestSupport.h"

namespace {

using rttest::CCallEvent;

// What ran on the task thread, in order.
class CRecorder {
public:
    void Add(std::string const& aWhat) {
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_Log.push_back(aWhat);
    }
    std::vector<std::string> Log() {
        // Returns a copy made under the lock, so the caller can read it while the task thread goes
        // on adding.
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_Log;
    }

private:
    std::mutex m_Mutex;
    std::vector<std::string> m_Log;
};

class CRecordingTimer : public IRtTimerHandler {
public:
    CRecordingTimer(CRecorder& aRecorder, char const* aName) : m_Recorder(aRecorder), m_Name(aName) {}
    void OnTimeout(CRtTimeValue const&, void*) override { m_Recorder.Add(m_Name); }

private:
    // Only a reference is held, so the recorder must outlive the timer.
    CRecorder& m_Recorder;
    char const* m_Name;
};

// ASSERT macros cannot be used in a function that returns a value, so a failed creation is
// reported but the pointer is still returned and may be null.
CRtThread* CreateTask(int aWithTimers) {
    CRtThread* pThread = nullptr;
    EXPECT_EQ(0, CRtThreadManager::Instance()->CreateUserTaskThread(pThread, CRtThreadManager::TF_JOINABLE,
                                                                    aWithTimers));
    return pThread;
}

// Each pass serves the due timers first, then at most 5 events. The fifth event moves the clock on
// so that the second timer is due at the next pass.
TEST(RtThreadTask, EachPassFiresDueTimersThenAtMostFiveEvents) {
    rttest::CFakeClock clock;
    CRecorder recorder;
    CRecordingTimer dueNow(recorder, "timer now");
    CRecordingTimer dueLater(recorder, "timer 1s");
    CRtEventThread done;
    CRtThread* pTask = CreateTask(1);
    IRtEventQueue* pQueue = pTask->GetEventQueue();

    // Arranged on the task thread in one event, so the loop meets it all at its next pass.
    pQueue->PostEvent(new CCallEvent([&] {
        ASSERT_EQ(0, pTask->GetTimerQueue()->ScheduleTimer(&dueNow, nullptr, CRtTimeValue::s_tvZero, 1));
        ASSERT_EQ(0, pTask->GetTimerQueue()->ScheduleTimer(&dueLater, nullptr, CRtTimeValue(1, 0), 1));
        for (int i = 1; i <= 7; ++i) {
            std::string name = "event " + std::to_string(i);
            // The name and number are captured by value because they belong to one turn of the for
            // loop, which is over when the event runs.
            pQueue->PostEvent(new CCallEvent([&, name, i] {
                recorder.Add(name);
                if (i == 5) clock.Advance(CRtTimeValue(1, 0));
                // The seventh event is the last entry, so the log is complete once the test thread
                // wakes.
                if (i == 7) done.Signal();
            }));
        }
    }));
    done.Wait();

    // One pass gives "timer now" and events 1 to 5. The clock then stands one second later, so the
    // next pass starts with "timer 1s" before events 6 and 7.
    std::vector<std::string> const expected = {"timer now", "event 1",  "event 2", "event 3", "event 4",
                                               "event 5",   "timer 1s", "event 6", "event 7"};
    EXPECT_EQ(expected, recorder.Log());
    pTask->Stop();
    pTask->Join();
    pTask->Destory(0);
}

TEST(RtThreadTask, TimerDueLaterWakesAnIdleLoop) {
    CRtEventThread fired;
    class CSignalTimer : public IRtTimerHandler {
    public:
        explicit CSignalTimer(CRtEventThread& aFired) : m_Fired(aFired) {}
        void OnTimeout(CRtTimeValue const&, void*) override { m_Fired.Signal(); }

    private:
        CRtEventThread& m_Fired;
    } timer(fired);
    CRtThread* pTask = CreateTask(1);
    pTask->GetEventQueue()->PostEvent(new CCallEvent(
        [&] { pTask->GetTimerQueue()->ScheduleTimer(&timer, nullptr, CRtTimeValue(0, 20000), 1); }));
    // Nothing else is posted: only the loop's timed wait lets the timer fire.
    fired.Wait();
    pTask->Stop();
    pTask->Join();
    pTask->Destory(0);
}

// Events queued before Stop run, later posts are refused and destroyed, and the loop ends.
TEST(RtThreadTask, StopRunsQueuedEventsRefusesLaterOnesAndEndsTheLoop) {
    // Threads with and without a timer queue must behave alike when stopped.
    for (int withTimers : {1, 0}) {
        SCOPED_TRACE(withTimers);
        CRecorder recorder;
        CRtEventThread gate;
        CRtEventThread entered;
        CRtThread* pTask = CreateTask(withTimers);
        IRtEventQueue* pQueue = pTask->GetEventQueue();
        // Holds the loop inside an event, so that the seven events posted next are still queued
        // when Stop is called.
        pQueue->PostEvent(new CCallEvent([&] {
            entered.Signal();
            gate.Wait();
        }));
        entered.Wait();
        for (int i = 1; i <= 7; ++i) {
            std::string name = "event " + std::to_string(i);
            pQueue->PostEvent(new CCallEvent([&, name] { recorder.Add(name); }));
        }

        EXPECT_FALSE(pTask->IsStopped());
        EXPECT_EQ(0, pTask->Stop());
        EXPECT_TRUE(pTask->IsStopped());
        std::atomic<int> destroyed{0};
        bool ran = false;
        EXPECT_EQ(10002, pQueue->PostEvent(new CCallEvent([&] { ran = true; }, &destroyed)));
        // The loop is still held at the gate, so the refused event must have been destroyed within
        // PostEvent itself. The caller keeps no pointer to delete it with.
        EXPECT_EQ(1, destroyed);
        gate.Signal();

        EXPECT_EQ(0, pTask->Join());
        EXPECT_FALSE(ran);
        // Seven events are more than one pass serves, so the loop has to go on for another pass
        // after Stop before it may end.
        EXPECT_EQ(7u, recorder.Log().size());
        EXPECT_EQ("event 7", recorder.Log().back());
        pTask->Destory(0);
    }
}

}  // namespace
