/*
 * Checks that a delete event destroys its object exactly once: on the target thread when it fires,
 * or on the calling thread when it cannot be posted. Each test gets a fresh user thread, and the
 * victim writes its count and deleting thread into the fixture, which outlives it.
 */
#include "RtEventDelete.h"

#include <gtest/gtest.h>

#include <atomic>

#include "RtConditionVariable.h"
#include "RtThread.h"
#include "RtThreadManager.h"
#include "TestEvents.h"

namespace {

// Counts its deletions and remembers the deleting thread.
class CVictim {
public:
    CVictim(std::atomic<int>* aDeleted, pthread_t* aWhere) : m_pDeleted(aDeleted), m_pWhere(aWhere) {}
    ~CVictim() {
        *m_pWhere = ::pthread_self();
        // Raised after the thread id is stored, so whoever sees the new count also sees the right
        // thread.
        ++*m_pDeleted;
    }

private:
    std::atomic<int>* m_pDeleted;
    pthread_t* m_pWhere;
};

using CDeleteEvent = CRtEventDeleteT<CVictim>;

class EventDeleteTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(RT_OK, CRtThreadManager::Instance()->CreateUserTaskThread(m_pThread)); }
    void TearDown() override {
        // The second test has already stopped and joined the thread, so both calls must bear being
        // repeated.
        m_pThread->Stop();
        m_pThread->Join();
        m_pThread->Destory(RT_OK);
    }

    CDeleteEvent* NewEvent() { return new CDeleteEvent(new CVictim(&m_nDeleted, &m_Where)); }

    CRtThread* m_pThread = nullptr;
    std::atomic<int> m_nDeleted{0};
    pthread_t m_Where = pthread_t();
};

TEST_F(EventDeleteTest, DeletesOnTheTargetThreadOnceAndRefusesASecondLaunch) {
    CRtEventThread open;
    // Keeps the event queued while it is launched again.
    m_pThread->GetEventQueue()->PostEvent(new rttest::CCallEvent([&] { open.Wait(); }));
    CDeleteEvent* pEvent = NewEvent();
    EXPECT_EQ(RT_OK, pEvent->Launch(m_pThread));
    // Touches pEvent again, which is valid only because the blocked thread cannot have run and
    // deleted it yet.
    EXPECT_EQ(RT_ERROR_ALREADY_INITIALIZED, pEvent->Launch(m_pThread));
    EXPECT_EQ(0, m_nDeleted);
    open.Signal();
    // Queued behind the event, so the deletion is done when this returns.
    rttest::RunOn(m_pThread->GetEventQueue(), [] {});
    EXPECT_EQ(1, m_nDeleted);
    EXPECT_TRUE(::pthread_equal(m_Where, m_pThread->GetThreadId()));
}

TEST_F(EventDeleteTest, UnfiredEventStillDeletesItsObject) {
    // Without a thread nothing is posted: the event stays the caller's.
    CDeleteEvent* pEvent = NewEvent();
    EXPECT_EQ(RT_ERROR_INVALID_ARG, pEvent->Launch(nullptr));
    EXPECT_EQ(0, m_nDeleted);
    pEvent->OnDestorySelf();
    EXPECT_EQ(1, m_nDeleted);

    // A stopped thread refuses the post, which destroys the event at once.
    m_pThread->Stop();
    m_pThread->Join();
    EXPECT_EQ(RT_ERROR_NOT_INITIALIZED, NewEvent()->Launch(m_pThread));
    EXPECT_EQ(2, m_nDeleted);
    EXPECT_TRUE(::pthread_equal(m_Where, ::pthread_self()));
}

}  // namespace
