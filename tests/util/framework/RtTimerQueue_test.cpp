/*
 * Drives an ordered-list timer queue with a fake clock and checks what fires, in what order, and
 * when the next expiry falls. Tests schedule handlers, move the clock and call CheckExpire, which
 * fires the due timers on the calling thread and returns how many fired. Handlers log their names
 * in a shared vector and can run an action, which lets a test cancel or schedule from inside a
 * timeout. Since time stands still between the test's own moves, expiries are compared exactly.
 */
#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <string>
#include <vector>

#include "RtDefines.h"
#include "RtObserver.h"
#include "RtTimerQueueOrderedList.h"
#include "TestSupport.h"

namespace {

const CRtTimeValue kStart(1700000000, 0);

class CTestHandler : public IRtTimerHandler {
public:
    CTestHandler(std::string aName, std::vector<std::string>* aFired)
        : m_name(std::move(aName)), m_pFired(aFired) {}

    void OnTimeout(CRtTimeValue const& aCurTime, void* aArg) override {
        // Logged before the action runs, so the log keeps the firing order even when the action
        // changes the queue.
        m_pFired->push_back(m_name);
        m_tvLastNow = aCurTime;
        m_pLastArg = aArg;
        if (m_action) {
            m_action();
        }
    }

    std::string m_name;
    std::vector<std::string>* m_pFired;
    std::function<void()> m_action;
    CRtTimeValue m_tvLastNow;
    void* m_pLastArg = nullptr;
};

// Keeps the notifications in order; m_topics[i] and m_data[i] come from the same call.
class CRecordingObserver : public IRtObserver {
public:
    void OnObserve(char const* aTopic, void* aData) override {
        m_topics.push_back(aTopic);
        m_data.push_back(aData);
    }
    std::vector<std::string> m_topics;
    std::vector<void*> m_data;
};

class RtTimerQueueTest : public ::testing::Test {
protected:
    RtTimerQueueTest() : m_clock(kStart) {}

    // The queue is given the handler's address, so handlers live in a std::list, whose elements
    // stay put as more are added. A vector could move them and leave queued timers with dangling
    // pointers.
    CTestHandler& Handler(std::string const& aName) {
        m_handlers.emplace_back(aName, &m_fired);
        return m_handlers.back();
    }
    // Splits the milliseconds into the two parts: 1500 gives 1 s and 500000 microseconds.
    CRtTimeValue Ms(long aMsec) const { return CRtTimeValue(aMsec / 1000, (aMsec % 1000) * 1000); }

    // The order of these members matters: the clock is in place before the queue is built, and the
    // queue is destroyed before the handlers it points to.
    rttest::CFakeClock m_clock;
    std::vector<std::string> m_fired;
    std::list<CTestHandler> m_handlers;
    CRtTimerQueueOrderedList m_queue;
};

TEST_F(RtTimerQueueTest, FiresInExpiryOrderNewestFirstAmongEqualExpiries) {
    int arg = 0;
    ASSERT_EQ(RT_OK, m_queue.ScheduleTimer(&Handler("a100"), &arg, Ms(100), 1));
    ASSERT_EQ(RT_OK, m_queue.ScheduleTimer(&Handler("b100"), nullptr, Ms(100), 1));
    ASSERT_EQ(RT_OK, m_queue.ScheduleTimer(&Handler("c50"), nullptr, Ms(50), 1));
    ASSERT_EQ(RT_OK, m_queue.ScheduleTimer(&Handler("d200"), nullptr, Ms(200), 1));
    ASSERT_EQ(RT_OK, m_queue.ScheduleTimer(&Handler("e100"), nullptr, Ms(100), 1));

    // At 150 ms four timers are due and d200 has 50 ms left. Among equal expiries a newcomer goes
    // ahead of those already queued, so e100 fires before b100 and a100.
    m_clock.Advance(Ms(150));
    CRtTimeValue remain;
    EXPECT_EQ(4, m_queue.CheckExpire(&remain));
    EXPECT_EQ((std::vector<std::string>{"c50", "e100", "b100", "a100"}), m_fired);
    EXPECT_EQ(Ms(50), remain);
    CTestHandler const& a = m_handlers.front();
    EXPECT_EQ(&arg, a.m_pLastArg);
    // The handler is passed the time of the check, 150 ms, not its own expiry at 100 ms.
    EXPECT_EQ(kStart + Ms(150), a.m_tvLastNow);
}

TEST_F(RtTimerQueueTest, SchedulingAHandlerAgainReplacesItsTimer) {
    CTestHandler& h = Handler("h");
    ASSERT_EQ(RT_OK, m_queue.ScheduleTimer(&h, nullptr, CRtTimeValue(1), 0));
    // RT_ERROR_FOUND reports that the handler was already queued; the new timer has still taken
    // the old one's place.
    ASSERT_EQ(RT_ERROR_FOUND, m_queue.ScheduleTimer(&h, nullptr, CRtTimeValue(3), 0));

    m_clock.Advance(CRtTimeValue(2));
    EXPECT_EQ(0, m_queue.CheckExpire());
    m_clock.Advance(CRtTimeValue(1));
    EXPECT_EQ(1, m_queue.CheckExpire());
    // It fired at 3 s with a period of 3 s, so the next expiry is at 6 s.
    EXPECT_EQ(kStart + CRtTimeValue(6), m_queue.GetEarliestTime());
}

struct ScheduleCase {
    bool nullHandler;
    CRtTimeValue interval;
    // 0 repeats until cancelled; another value is the number of firings.
    unsigned count;
    int want;
};

TEST_F(RtTimerQueueTest, RefusesNullHandlerAndNonPositiveIntervalUnlessOneShot) {
    // A zero interval goes only with count 1, since a repeating timer without a period would never
    // move past the current time.
    const ScheduleCase cases[] = {
        {true, CRtTimeValue(1), 1, RT_ERROR_INVALID_ARG},
        {false, CRtTimeValue::s_tvZero, 0, RT_ERROR_INVALID_ARG},
        {false, CRtTimeValue::s_tvZero, 2, RT_ERROR_INVALID_ARG},
        {false, CRtTimeValue(-1), 0, RT_ERROR_INVALID_ARG},
        {false, CRtTimeValue::s_tvZero, 1, RT_OK},
    };
    for (auto const& c : cases) {
        // A fresh handler for each row keeps one row from replacing another's timer, which would
        // return RT_ERROR_FOUND.
        CTestHandler& h = Handler("h");
        EXPECT_EQ(c.want, m_queue.ScheduleTimer(c.nullHandler ? nullptr : &h, nullptr, c.interval, c.count))
            << c.interval.GetSec() << " " << c.count;
    }
    EXPECT_EQ(RT_ERROR_INVALID_ARG, m_queue.CancelTimer(nullptr));

    // Only the zero-interval one-shot got in: it fires on the next check, once.
    EXPECT_EQ(1, m_queue.CheckExpire());
    EXPECT_EQ(0, m_queue.CheckExpire());
    // An empty queue reports the largest time, so this shows that the one-shot has left.
    EXPECT_EQ(CRtTimeValue::s_tvMax, m_queue.GetEarliestTime());
}

TEST_F(RtTimerQueueTest, CancelRemovesTheTimerOnce) {
    CTestHandler& h = Handler("h");
    CTestHandler& other = Handler("other");
    ASSERT_EQ(RT_OK, m_queue.ScheduleTimer(&h, nullptr, CRtTimeValue(1), 0));
    ASSERT_EQ(RT_OK, m_queue.ScheduleTimer(&other, nullptr, CRtTimeValue(2), 1));
    EXPECT_EQ(RT_OK, m_queue.CancelTimer(&h));
    EXPECT_EQ(RT_ERROR_NOT_FOUND, m_queue.CancelTimer(&h));

    // At 5 s both timers would be due, so the single firing shows that the cancelled one is gone.
    m_clock.Advance(CRtTimeValue(5));
    EXPECT_EQ(1, m_queue.CheckExpire());
    EXPECT_EQ((std::vector<std::string>{"other"}), m_fired);
}

struct CatchUpCase {
    long advanceMs;
    long wantNextMs;  // from the start
};

TEST_F(RtTimerQueueTest, PeriodicTimerSkipsMissedPeriods) {
    // The next expiry stays on the 100 ms grid counted from the start. A check at 1050 ms fires
    // once for the ten periods passed and moves on to 1100. At exactly 1000 ms the period ending
    // there counts as used, so the next is again 1100.
    const CatchUpCase cases[] = {
        {100, 200}, {1000, 1100}, {1050, 1100}, {1099, 1100}, {3600 * 1000 * 2, 7200100}};
    for (auto const& c : cases) {
        // Undoes the previous row's advance, because the expected times are counted from kStart.
        m_clock.Set(kStart);
        CTestHandler& h = Handler("h");
        ASSERT_EQ(RT_OK, m_queue.ScheduleTimer(&h, nullptr, Ms(100), 0));
        m_clock.Advance(Ms(c.advanceMs));
        EXPECT_EQ(1, m_queue.CheckExpire()) << c.advanceMs;
        EXPECT_EQ(kStart + Ms(c.wantNextMs), m_queue.GetEarliestTime()) << c.advanceMs;
        // Leaves the queue empty, so the next row's earliest time can only be that of its own
        // timer.
        EXPECT_EQ(RT_OK, m_queue.CancelTimer(&h));
    }
}

TEST_F(RtTimerQueueTest, CountedTimerFiresItsCountThenLeaves) {
    ASSERT_EQ(RT_OK, m_queue.ScheduleTimer(&Handler("h"), nullptr, Ms(100), 3));
    int fired = 0;
    // Two steps more than the count, to show that nothing fires after the third.
    for (int i = 0; i < 5; ++i) {
        m_clock.Advance(Ms(100));
        fired += m_queue.CheckExpire();
    }
    EXPECT_EQ(3, fired);
    EXPECT_EQ(CRtTimeValue::s_tvMax, m_queue.GetEarliestTime());
}

TEST_F(RtTimerQueueTest, RemainingTimeIsTheWaitUntilTheNextExpiry) {
    CRtTimeValue remain;
    EXPECT_EQ(0, m_queue.CheckExpire(&remain));
    EXPECT_EQ(CRtTimeValue::s_tvMax, remain);

    ASSERT_EQ(RT_OK, m_queue.ScheduleTimer(&Handler("h"), nullptr, CRtTimeValue(2, 500000), 1));
    EXPECT_EQ(0, m_queue.CheckExpire(&remain));
    EXPECT_EQ(2, remain.GetSec());
    EXPECT_EQ(500000, remain.GetUsec());

    // 0.1 s past the expiry. The one-shot leaves as it fires, so there is again nothing to wait
    // for.
    m_clock.Advance(CRtTimeValue(2, 600000));
    EXPECT_EQ(1, m_queue.CheckExpire(&remain));
    EXPECT_EQ(CRtTimeValue::s_tvMax, remain);
}

TEST_F(RtTimerQueueTest, HugeIntervalIsCappedAtTheLargestTime) {
    ASSERT_EQ(RT_OK, m_queue.ScheduleTimer(&Handler("h"), nullptr, CRtTimeValue::s_tvMax, 0));
    // The current time plus s_tvMax would pass the largest time, so the expiry is held there. The
    // wait is then that limit less the current time.
    EXPECT_EQ(CRtTimeValue::s_tvMax, m_queue.GetEarliestTime());
    CRtTimeValue remain;
    EXPECT_EQ(0, m_queue.CheckExpire(&remain));
    EXPECT_EQ(CRtTimeValue::s_tvMax - kStart, remain);
}

TEST_F(RtTimerQueueTest, HandlerMayCancelItself) {
    CTestHandler& h = Handler("h");
    int rv = -1;
    // The timer can still be found while its own timeout runs, so the cancel returns RT_OK, and
    // the queue does not put the timer back afterwards.
    h.m_action = [&] { rv = m_queue.CancelTimer(&h); };
    ASSERT_EQ(RT_OK, m_queue.ScheduleTimer(&h, nullptr, Ms(100), 0));
    m_clock.Advance(Ms(100));
    EXPECT_EQ(1, m_queue.CheckExpire());
    EXPECT_EQ(RT_OK, rv);
    EXPECT_EQ(CRtTimeValue::s_tvMax, m_queue.GetEarliestTime());
}

TEST_F(RtTimerQueueTest, HandlerMayRescheduleItself) {
    CTestHandler& h = Handler("h");
    int rv = -1;
    // The periodic timer is still known to the queue here, hence RT_ERROR_FOUND. The new interval
    // counts from the check at 100 ms, giving 5.1 s, and the old period does not come back.
    h.m_action = [&] { rv = m_queue.ScheduleTimer(&h, nullptr, CRtTimeValue(5), 1); };
    ASSERT_EQ(RT_OK, m_queue.ScheduleTimer(&h, nullptr, Ms(100), 0));
    m_clock.Advance(Ms(100));
    EXPECT_EQ(1, m_queue.CheckExpire());
    EXPECT_EQ(RT_ERROR_FOUND, rv);
    EXPECT_EQ(kStart + Ms(100) + CRtTimeValue(5), m_queue.GetEarliestTime());
}

TEST_F(RtTimerQueueTest, TimerScheduledByAHandlerFiresInTheSameCheckWhenDue) {
    CTestHandler& first = Handler("first");
    CTestHandler& second = Handler("second");
    // A zero interval is due at the current time, so the check already in progress picks up the
    // second timer and counts it.
    first.m_action = [&] { m_queue.ScheduleTimer(&second, nullptr, CRtTimeValue::s_tvZero, 1); };
    ASSERT_EQ(RT_OK, m_queue.ScheduleTimer(&first, nullptr, Ms(10), 1));
    m_clock.Advance(Ms(10));
    EXPECT_EQ(2, m_queue.CheckExpire());
    EXPECT_EQ((std::vector<std::string>{"first", "second"}), m_fired);
}

TEST_F(RtTimerQueueTest, ClockSteppedBackDelaysTimers) {
    ASSERT_EQ(RT_OK, m_queue.ScheduleTimer(&Handler("h"), nullptr, CRtTimeValue(1), 1));
    EXPECT_EQ(0, m_queue.CheckExpire());
    // Expiries are absolute times. The clock drops to start - 10 s while the expiry stays at start
    // + 1 s, so the wait grows to 11 s.
    m_clock.Advance(CRtTimeValue(-10));
    CRtTimeValue remain;
    EXPECT_EQ(0, m_queue.CheckExpire(&remain));
    EXPECT_EQ(CRtTimeValue(11), remain);
    m_clock.Set(kStart + CRtTimeValue(1));
    EXPECT_EQ(1, m_queue.CheckExpire());
}

TEST(RtTimerQueueObserver, ToldWhenATimerGoesIntoAnEmptyQueue) {
    rttest::CFakeClock clock(kStart);
    CRecordingObserver observer;
    CRtTimerQueueOrderedList queue(&observer);
    std::vector<std::string> fired;
    CTestHandler a("a", &fired), b("b", &fired);

    // Only this one of the three calls finds the queue empty. The second joins a, and the third
    // replaces a while b is queued, so one notification is expected.
    ASSERT_EQ(RT_OK, queue.ScheduleTimer(&a, nullptr, CRtTimeValue(1), 1));
    EXPECT_EQ(RT_OK, queue.ScheduleTimer(&b, nullptr, CRtTimeValue(2), 1));
    EXPECT_EQ(RT_ERROR_FOUND, queue.ScheduleTimer(&a, nullptr, CRtTimeValue(3), 1));
    EXPECT_EQ((std::vector<std::string>{"TimerQueue"}), observer.m_topics);
    EXPECT_EQ(nullptr, observer.m_data[0]);

    clock.Advance(CRtTimeValue(3));
    EXPECT_EQ(2, queue.CheckExpire());
    // Both timers have fired by now, so this goes into an empty queue and brings the second
    // notification.
    ASSERT_EQ(RT_OK, queue.ScheduleTimer(&a, nullptr, CRtTimeValue(1), 1));
    EXPECT_EQ(2u, observer.m_topics.size());
}

}  // namespace
