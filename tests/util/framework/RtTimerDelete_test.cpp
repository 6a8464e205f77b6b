/*
 * Checks deletion that is put off to a timer check, so that an object can lose its last reference
 * inside its own callback and still be used until the callback returns. The fixture takes the main
 * thread's timer queue, and the tests call CheckExpire by hand to decide when the deletion
 * happens. Destructors report through variables outside the object, because the object is gone by
 * the time they are read. The last test lets a task thread's own loop do the deletion instead.
 */
#include "RtTimerDelete.h"

#include <gtest/gtest.h>

#include <thread>

#include "RtConditionVariable.h"
#include "RtEvent.h"
#include "RtThread.h"
#include "RtTimerQueueBase.h"

namespace {

// A network object that may drop its last reference from inside its own callback.
class CNetObject : public CRtReferenceControlTimerDeleteT<CRtMutexNullSingleThread> {
public:
    explicit CNetObject(bool* aDestroyed) : m_pDestroyed(aDestroyed) {}
    ~CNetObject() override { *m_pDestroyed = true; }

    // Releases the last reference, then keeps using the object.
    void OnCallback() {
        // The count reaches 0 here; the member accesses below are valid only because the deletion
        // waits for a timer check.
        EXPECT_EQ(0u, ReleaseReference());
        m_nCalls++;
        EXPECT_FALSE(*m_pDestroyed);
    }

    int m_nCalls = 0;

private:
    bool* m_pDestroyed;
};

class TimerDeleteTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(nullptr, CRtThreadManager::Instance());
        // A queue of another type makes the cast give null, and the failed assertion then keeps
        // the test body from running.
        m_pMainQueue = dynamic_cast<CRtTimerQueueBase*>(
            CRtThreadManager::Instance()->GetThreadTimerQueue(CRtThreadManager::TT_MAIN));
        ASSERT_NE(nullptr, m_pMainQueue);
    }

    CRtTimerQueueBase* m_pMainQueue = nullptr;
};

TEST_F(TimerDeleteTest, ReleaseInsideOwnCallbackDeletesOnNextTimerCheck) {
    bool destroyed = false;
    auto* pObject = new CNetObject(&destroyed);
    pObject->AddReference();
    pObject->OnCallback();
    EXPECT_EQ(1, pObject->m_nCalls);
    EXPECT_FALSE(destroyed);

    EXPECT_EQ(1, m_pMainQueue->CheckExpire());
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(0, m_pMainQueue->CheckExpire());
}

// An owner of a deferred deletion that can be launched directly.
class COwner {
public:
    explicit COwner(int* aDestroyed) : m_Delete(this), m_pDestroyed(aDestroyed) {}
    // A count rather than a flag, so that one deletion can be told from two.
    ~COwner() { ++*m_pDestroyed; }
    CRtTimerDeleteT<COwner> m_Delete;

private:
    int* m_pDestroyed;
};

TEST_F(TimerDeleteTest, SecondLaunchIsRefusedAndDeletesOnce) {
    int destroyed = 0;
    auto* pOwner = new COwner(&destroyed);
    EXPECT_EQ(RT_OK, pOwner->m_Delete.Launch());
    EXPECT_EQ(RT_ERROR_ALREADY_INITIALIZED, pOwner->m_Delete.Launch());
    EXPECT_EQ(0, destroyed);
    // The refused launch added no second timer, so a single expiry deletes the owner.
    EXPECT_EQ(1, m_pMainQueue->CheckExpire());
    EXPECT_EQ(1, destroyed);
}

TEST_F(TimerDeleteTest, LaunchOnThreadWithoutTimerQueueKeepsTheObject) {
    bool destroyed = false;
    auto* pObject = new CNetObject(&destroyed);
    int destroyedOwners = 0;
    // May live on the stack only because the launch fails: a launched deletion would call delete
    // on it.
    COwner owner(&destroyedOwners);
    int rv = RT_OK;
    std::thread([&] {
        rv = owner.m_Delete.Launch();
        pObject->AddReference();
        pObject->ReleaseReference();
    }).join();

    EXPECT_EQ(RT_ERROR_NULL_POINTER, rv);
    EXPECT_EQ(0, m_pMainQueue->CheckExpire());
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(0, destroyedOwners);
    // With no timer queue on the releasing thread, reaching count 0 scheduled nothing, so the test
    // still owns the object.
    delete pObject;
}

// Runs the object's callback on the thread that serves the queue.
class CCallbackEvent : public IRtEvent {
public:
    explicit CCallbackEvent(CNetObject* aObject) : m_pObject(aObject) {}
    int OnEventFire() override {
        m_pObject->OnCallback();
        return RT_OK;
    }

private:
    CNetObject* m_pObject;
};

// Records on which thread it was deleted.
class CWatchedObject : public CNetObject {
public:
    CWatchedObject(bool* aDestroyed, pthread_t* aWhere, CRtEventThread* aDone)
        : CNetObject(aDestroyed), m_pWhere(aWhere), m_pDone(aDone) {}
    ~CWatchedObject() override {
        *m_pWhere = ::pthread_self();
        m_pDone->Signal();
    }

private:
    pthread_t* m_pWhere;
    CRtEventThread* m_pDone;
};

TEST_F(TimerDeleteTest, TaskThreadDeletesOnItsOwnLoop) {
    CRtThread* pThread = nullptr;
    ASSERT_EQ(RT_OK, CRtThreadManager::Instance()->CreateUserTaskThread(pThread));
    bool destroyed = false;
    // Starts as the test's own thread, so the comparison below fails unless the destructor has
    // overwritten it.
    pthread_t where = ::pthread_self();
    CRtEventThread done;
    auto* pObject = new CWatchedObject(&destroyed, &where, &done);
    pObject->AddReference();

    ASSERT_EQ(RT_OK, pThread->GetEventQueue()->PostEvent(new CCallbackEvent(pObject)));
    ASSERT_EQ(RT_OK, done.Wait());
    EXPECT_TRUE(::pthread_equal(where, pThread->GetThreadId()));

    pThread->Stop();
    // The base destructor writes destroyed after the derived one has signalled. Joining keeps the
    // test's locals alive until that write is done.
    pThread->Join();
    pThread->Destory(RT_OK);
}

}  // namespace
