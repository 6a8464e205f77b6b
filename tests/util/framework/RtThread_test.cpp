/*
 * Tests the life of thread objects: creation and its refusals, joining, moving the main loop to a
 * new thread, and the deletion of detached threads. Calls that must come from a certain thread are
 * sent to its queue with RunOn or CCallEvent. Objects made with new are given up through Destory,
 * also when Create has failed. The test thread counts as main because it makes the first call to
 * Instance, which several checks depend on.
 */
#include "RtThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "RtConditionVariable.h"
#include "RtEvent.h"
#include "RtThreadManager.h"
#include "RtThreadTask.h"
#include "TestEvents.h"

namespace {

using rttest::CCallEvent;
using rttest::RunOn;

TEST(RtThread, CreateRefusesASecondCreateAnUnknownTypeAndADuplicateType) {
    CRtThreadManager* pManager = CRtThreadManager::Instance();
    CRtThread* pUser = nullptr;
    ASSERT_EQ(0, pManager->CreateUserTaskThread(pUser));
    // Type 2000 is not in use, so the refusal is due to the thread having been created already.
    // The failed call must leave the type at 1001.
    EXPECT_EQ(10003, pUser->Create(2000));
    EXPECT_EQ(1001, pUser->GetThreadType());

    CRtThread* pUnknown = new CRtThreadTask();
    EXPECT_EQ(10008, pUnknown->Create(CRtThreadManager::TT_UNKNOWN));
    EXPECT_EQ(CRtThreadManager::TT_UNKNOWN, pUnknown->GetThreadType());
    // The failed Create started no thread that could release the object, so the test has to give
    // it up itself.
    pUnknown->Destory(10008);

    struct {
        int type;
        CRtThread* registered;
    } const duplicates[] = {{CRtThreadManager::TT_MAIN, pManager->GetThread(CRtThreadManager::TT_MAIN)},
                            {1001, pUser}};
    for (auto const& d : duplicates) {
        SCOPED_TRACE(d.type);
        CRtThread* pSecond = new CRtThreadTask();
        EXPECT_EQ(10012, pSecond->Create(d.type));
        pSecond->Destory(10012);
        // Neither the refused Create nor the Destory of the second object may disturb the entry of
        // the thread that holds the type.
        EXPECT_EQ(d.registered, pManager->GetThread(d.type));
    }
    pUser->Stop();
    pUser->Join();
    pUser->Destory(0);
}

TEST(RtThread, JoinOnItselfFailsWithoutBlocking) {
    CRtThreadManager* pManager = CRtThreadManager::Instance();
    // The test runs on the main thread, so this is a join on itself, which would never end if it
    // waited.
    EXPECT_EQ(10001, pManager->GetThread(CRtThreadManager::TT_MAIN)->Join());

    CRtThread* pUser = nullptr;
    ASSERT_EQ(0, pManager->CreateUserTaskThread(pUser));
    int rv = 0;
    // The lambda runs on the thread that it tries to join, which gives the same case for a user
    // thread.
    RunOn(pUser->GetEventQueue(), [&] { rv = pUser->Join(); });
    EXPECT_EQ(10001, rv);
    pUser->Stop();
    EXPECT_EQ(0, pUser->Join());
    // A join on a thread that was already joined gives 0 again.
    EXPECT_EQ(0, pUser->Join());
    pUser->Destory(0);
}

TEST(RtThread, BaseStopIsNotImplemented) {
    // Overrides only the run method and the destructor, so Stop and GetEventQueue are those of the
    // base class.
    class CBare : public CRtThread {
    public:
        void OnThreadRun() override {}
        ~CBare() override = default;
    };
    CRtThread* pBare = new CBare();
    EXPECT_EQ(10004, pBare->Stop());
    EXPECT_EQ(nullptr, pBare->GetEventQueue());
    pBare->Destory(0);
}

TEST(RtThread, CreateIndirectionOfTheMainThreadFromAnotherThreadStartsNothing) {
    CRtThreadManager* pManager = CRtThreadManager::Instance();
    CRtThread* pMain = pManager->GetThread(CRtThreadManager::TT_MAIN);
    CRtThread* pUser = nullptr;
    ASSERT_EQ(0, pManager->CreateUserTaskThread(pUser));
    // Starts at -1, so the 0 expected below can only come from the call.
    int rv = -1;
    RunOn(pUser->GetEventQueue(), [&] { rv = pMain->CreateIndirection(0, 1); });
    EXPECT_EQ(0, rv);
    // A result of 0 does not mean that the loop moved: the main thread's id is still that of the
    // test thread.
    EXPECT_TRUE(pthread_equal(pthread_self(), pMain->GetThreadId()));
    EXPECT_EQ(1, CRtThreadManager::IsEqualCurrentThread(CRtThreadManager::TT_MAIN));
    pUser->Stop();
    pUser->Join();
    pUser->Destory(0);
}

TEST(RtThread, CreateIndirectionMovesTheMainLoopOntoANewThread) {
    CRtThreadManager* pManager = CRtThreadManager::Instance();
    CRtThread* pMain = pManager->GetThread(CRtThreadManager::TT_MAIN);
    pthread_t ranOn = pthread_self();
    CRtEventThread done;
    // Posted before the move: waits in the queue for the loop.
    ASSERT_EQ(0, pMain->GetEventQueue()->PostEvent(new CCallEvent([&] {
        ranOn = pthread_self();
        done.Signal();
    })));
    ASSERT_EQ(0, pMain->CreateIndirection(0, 0));
    done.Wait();
    EXPECT_FALSE(pthread_equal(pthread_self(), ranOn));
    EXPECT_TRUE(pthread_equal(pMain->GetThreadId(), ranOn));
    // The old thread has lost its role: it is no longer main, and looking up the current thread
    // finds no entry for it.
    EXPECT_EQ(0, CRtThreadManager::IsEqualCurrentThread(CRtThreadManager::TT_MAIN));
    EXPECT_EQ(nullptr, pManager->GetThread(CRtThreadManager::TT_CURRENT));

    CRtThread* current = nullptr;
    RunOn(pMain->GetEventQueue(), [&] { current = pManager->GetThread(CRtThreadManager::TT_CURRENT); });
    EXPECT_EQ(pMain, current);
    // A second move from the old thread does nothing.
    EXPECT_EQ(0, pMain->CreateIndirection(0, 1));
    EXPECT_TRUE(pthread_equal(ranOn, pMain->GetThreadId()));
}

// Counts its deletions; signals the first.
class CCountedTask : public CRtThreadTaskWithEventQueueOnly {
public:
    static std::atomic<int> s_nDeleted;
    // Points to a local of the test, so it must be set before a task can be deleted and stay valid
    // until the last deletion.
    static CRtEventThread* s_pDeleted;

protected:
    ~CCountedTask() override {
        // The count goes up before the signal, so the woken test thread sees the new value.
        ++s_nDeleted;
        s_pDeleted->Signal();
    }
};

std::atomic<int> CCountedTask::s_nDeleted{0};
CRtEventThread* CCountedTask::s_pDeleted = nullptr;

// A detached thread object is deleted once, by whichever of its loop's end and Destory comes second.
TEST(RtThread, DetachedThreadObjectIsDeletedExactlyOnce) {
    CRtThreadManager* pManager = CRtThreadManager::Instance();
    CRtEventThread deleted;
    CCountedTask::s_pDeleted = &deleted;
    enum EOrder { kDestoryFirst, kStopFirst, kRace };
    // The race is repeated six times because a single run may happen to settle in either order.
    EOrder const orders[] = {kDestoryFirst, kStopFirst, kRace, kRace, kRace, kRace, kRace, kRace};
    int expected = 0;
    for (EOrder order : orders) {
        SCOPED_TRACE(order);
        // Outlive the thread's use of them: they are left only once the object is deleted.
        CRtEventThread entered;
        CRtEventThread gate;
        CRtEventThread lastEvent;
        CRtThread* pTask = new CCountedTask();
        // A detached thread cannot be joined, so the test waits for the deletion signal instead.
        ASSERT_EQ(0, pTask->Create(pManager->GetAndIncreamUserType(), CRtThreadManager::TF_DETACHED));
        if (order == kDestoryFirst) {
            // The loop is held in an event, its stop already queued, while Destory runs.
            pTask->GetEventQueue()->PostEvent(new CCallEvent([&] {
                entered.Signal();
                gate.Wait();
            }));
            entered.Wait();
            pTask->Stop();
            pTask->Destory(0);
            // The loop is still inside an event and will use the object again, so Destory must not
            // have deleted it.
            EXPECT_EQ(expected, CCountedTask::s_nDeleted.load());
            gate.Signal();
        } else if (order == kStopFirst) {
            // The last event of the loop: the thread is about to end, Destory is still to come.
            pTask->GetEventQueue()->PostEvent(new CCallEvent([&] { lastEvent.Signal(); }));
            pTask->Stop();
            lastEvent.Wait();
            // Whether or not the thread has ended by now, the object has to stay until Destory is
            // called.
            EXPECT_EQ(expected, CCountedTask::s_nDeleted.load());
            pTask->Destory(0);
        } else {
            // Nothing orders the end of the loop and Destory here, so either of them may come
            // second and do the deletion.
            pTask->Stop();
            pTask->Destory(0);
        }
        deleted.Wait();
        // The expected total grows by one per round and reaches 8 at the end, so an extra deletion
        // in an earlier round shows up as a count that is too high.
        EXPECT_EQ(++expected, CCountedTask::s_nDeleted.load());
    }
}

}  // namespace
