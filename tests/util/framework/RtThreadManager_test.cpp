/*
 * Tests the thread registry: which threads count as main and network, lookup by type, the
 * numbering of user threads, and stopping and joining them. To see things from another thread, a
 * test passes a lambda to that thread's event queue with RunOn and reads the captured results as
 * soon as RunOn returns. The literal types such as 1001 hold only if no user thread was created
 * earlier in the process, and the caller counts as main only if it made the first call to
 * Instance.
 */
#include "RtThreadManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "RtConditionVariable.h"
#include "RtEvent.h"
#include "RtReactor.h"
#include "ChildProcess.h"
#include "RtThread.h"
#include "TestEvents.h"

namespace {

using rttest::CCallEvent;
using rttest::RunOn;

// The order matters: Stop makes the loop end, Join waits for that end, and only then is the object
// given up.
void StopJoinDestory(CRtThread* aThread) {
    aThread->Stop();
    EXPECT_EQ(0, aThread->Join());
    aThread->Destory(0);
}

TEST(RtThreadManager, FirstInstanceRegistersCallerAsMainAndRunsTheNetworkThread) {
    CRtThreadManager* pManager = CRtThreadManager::Instance();
    ASSERT_NE(nullptr, pManager);
    EXPECT_EQ(pManager, CRtThreadManager::Instance());

    CRtThread* pMain = pManager->GetThread(CRtThreadManager::TT_MAIN);
    ASSERT_NE(nullptr, pMain);
    EXPECT_TRUE(pthread_equal(pthread_self(), pMain->GetThreadId()));
    // The main thread is registered, not started by the manager, so it has a thread id but no
    // handle.
    EXPECT_EQ(CRtThread::INVALID_HANDLE, pMain->GetThreadHandle());
    EXPECT_EQ(pMain, pManager->GetThread(CRtThreadManager::TT_CURRENT));
    EXPECT_NE(nullptr, pMain->GetTimerQueue());
    EXPECT_EQ(1, CRtThreadManager::IsEqualCurrentThread(CRtThreadManager::TT_MAIN));
    EXPECT_EQ(0, CRtThreadManager::IsEqualCurrentThread(CRtThreadManager::TT_NETWORK));
    // A type with no registered thread gives a plain 0, like a thread that exists but is not the
    // caller.
    EXPECT_EQ(0, CRtThreadManager::IsEqualCurrentThread(1005));

    CRtThread* pNetwork = pManager->GetThread(CRtThreadManager::TT_NETWORK);
    ASSERT_NE(nullptr, pNetwork);
    EXPECT_EQ(CRtThreadManager::TT_NETWORK, pNetwork->GetThreadType());
    EXPECT_TRUE(pthread_equal(pNetwork->GetThreadHandle(), pNetwork->GetThreadId()));
    EXPECT_EQ(pNetwork->GetReactor(), pManager->GetThreadReactor(CRtThreadManager::TT_NETWORK));
    EXPECT_NE(nullptr, pManager->GetThreadTimerQueue(CRtThreadManager::TT_NETWORK));

    // Starts as the caller's id, so the checks below fail if the lambda did not run or ran on this
    // thread.
    pthread_t ranOn = pthread_self();
    CRtThread* current = nullptr;
    int isNetwork = 0;
    RunOn(pManager->GetThreadEventQueue(CRtThreadManager::TT_NETWORK), [&] {
        ranOn = pthread_self();
        current = pManager->GetThread(CRtThreadManager::TT_CURRENT);
        isNetwork = CRtThreadManager::IsEqualCurrentThread(CRtThreadManager::TT_NETWORK);
    });
    EXPECT_FALSE(pthread_equal(pthread_self(), ranOn));
    EXPECT_TRUE(pthread_equal(pNetwork->GetThreadId(), ranOn));
    EXPECT_EQ(pNetwork, current);
    EXPECT_EQ(1, isNetwork);
}

TEST(RtThreadManager, LookupsOfAMissingTypeGiveNull) {
    CRtThreadManager* pManager = CRtThreadManager::Instance();
    // 1001 is the number that the first user thread gets, so these lookups give null only while
    // there is no such thread.
    EXPECT_EQ(nullptr, pManager->GetThread(1001));
    EXPECT_EQ(nullptr, pManager->GetThreadReactor(1001));
    EXPECT_EQ(nullptr, pManager->GetThreadEventQueue(1001));
    EXPECT_EQ(nullptr, pManager->GetThreadTimerQueue(1001));
    // The main thread is registered but has no reactor, so a null reactor does not prove that the
    // thread is missing.
    EXPECT_EQ(nullptr, pManager->GetThreadReactor(CRtThreadManager::TT_MAIN));
}

TEST(RtThreadManager, UserTaskThreadsAreNumberedInCreationOrder) {
    CRtThreadManager* pManager = CRtThreadManager::Instance();
    CRtThread* pTimers = nullptr;
    CRtThread* pEventsOnly = nullptr;
    // The last argument decides whether the thread gets a timer queue; the table below expects one
    // for 1001 and none for 1002.
    ASSERT_EQ(0, pManager->CreateUserTaskThread(pTimers, CRtThreadManager::TF_JOINABLE, 1));
    ASSERT_EQ(0, pManager->CreateUserTaskThread(pEventsOnly, CRtThreadManager::TF_NONE, 0));

    struct {
        CRtThread* thread;
        int type;
        bool hasTimers;
    } const cases[] = {{pTimers, 1001, true}, {pEventsOnly, 1002, false}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(c.type, c.thread->GetThreadType());
        EXPECT_EQ(c.thread, pManager->GetThread(c.type));
        EXPECT_EQ(c.hasTimers, c.thread->GetTimerQueue() != nullptr);
        EXPECT_EQ(nullptr, c.thread->GetReactor());
        pthread_t ranOn = pthread_self();
        CRtThread* current = nullptr;
        RunOn(c.thread->GetEventQueue(), [&] {
            ranOn = pthread_self();
            current = pManager->GetThread(CRtThreadManager::TT_CURRENT);
        });
        EXPECT_TRUE(pthread_equal(c.thread->GetThreadId(), ranOn));
        EXPECT_EQ(c.thread, current);
    }
    // Teardown starts only after both threads were checked, so both are registered together during
    // the checks. Once a thread is destroyed, its type finds nothing.
    for (auto const& c : cases) {
        StopJoinDestory(c.thread);
        EXPECT_EQ(nullptr, pManager->GetThread(c.type));
    }
}

TEST(RtThreadManager, RegistryRefusesDuplicatesAndUnknownThreads) {
    CRtThreadManager* pManager = CRtThreadManager::Instance();
    CRtThread* pMain = pManager->GetThread(CRtThreadManager::TT_MAIN);
    // The refusals have separate codes: 10012 for a type that is taken, 10008 for a null pointer
    // and 10011 for a thread that is not registered.
    EXPECT_EQ(10012, pManager->RegisterThread(pMain));
    EXPECT_EQ(10008, pManager->RegisterThread(nullptr));
    EXPECT_EQ(10008, pManager->UnregisterThread(nullptr));

    CRtThread* pUser = nullptr;
    ASSERT_EQ(0, pManager->CreateUserTaskThread(pUser));
    ASSERT_EQ(0, pManager->UnregisterThread(pUser));
    EXPECT_EQ(10011, pManager->UnregisterThread(pUser));
    // A thread that was taken out can be put back, and the teardown then starts from the usual
    // registered state.
    EXPECT_EQ(0, pManager->RegisterThread(pUser));
    StopJoinDestory(pUser);
}

TEST(RtThreadManager, StopAndJoinAllOnlyFromTheMainThread) {
    CRtThreadManager* pManager = CRtThreadManager::Instance();
    CRtThread* pUser = nullptr;
    ASSERT_EQ(0, pManager->CreateUserTaskThread(pUser));
    int fromUser = 0;
    RunOn(pUser->GetEventQueue(), [&] { fromUser = pManager->StopAllThreads(); });
    // A caller other than the main thread gets 10001, and the refused call must not have stopped
    // anything.
    EXPECT_EQ(10001, fromUser);
    EXPECT_FALSE(pUser->IsStopped());

    EXPECT_EQ(0, pManager->StopAllThreads());
    EXPECT_EQ(0, pManager->JoinAllThreads());
    EXPECT_TRUE(pUser->IsStopped());
    EXPECT_TRUE(pManager->GetThread(CRtThreadManager::TT_NETWORK)->IsStopped());
    // Stopping all threads covers the network and user threads but leaves the main thread, which
    // makes the call, running.
    EXPECT_FALSE(pManager->GetThread(CRtThreadManager::TT_MAIN)->IsStopped());
}

TEST(RtThreadManager, ConcurrentFirstCallsCreateOneReadyRegistry) {
    constexpr int kCallers = 8;
    std::atomic<int> ready{0};
    std::vector<CRtThreadManager*> seen(kCallers, nullptr);
    // Uses char because vector<bool> packs its elements into shared words, so writes from several
    // threads to different elements would be a data race.
    std::vector<char> networkReady(kCallers, 0);
    std::vector<std::thread> callers;
    for (int i = 0; i < kCallers; ++i) {
        callers.emplace_back([&, i] {
            ++ready;
            // Spins until all eight threads have arrived, so that their calls to Instance overlap.
            while (ready.load() < kCallers) {
            }
            seen[i] = CRtThreadManager::Instance();
            CRtThread* pNetwork = seen[i]->GetThread(CRtThreadManager::TT_NETWORK);
            // Looked at straight after Instance returns: a caller that did not create the registry
            // must also find the network thread with its reactor in place.
            networkReady[i] = pNetwork && pNetwork->GetReactor();
        });
    }
    for (auto& t : callers) t.join();
    for (int i = 0; i < kCallers; ++i) {
        EXPECT_EQ(seen[0], seen[i]);
        EXPECT_TRUE(networkReady[i]);
    }
    EXPECT_NE(nullptr, seen[0]->GetThread(CRtThreadManager::TT_MAIN));
}

TEST(RtThreadManager, SleepMsSleepsAtLeastTheTime) {
    CRtTimeValue before = CRtTimeValue::GetTimeOfDay();
    CRtThreadManager::SleepMs(20);
    EXPECT_GE((CRtTimeValue::GetTimeOfDay() - before).GetTotalInMsec(), 20);
}

// The program leaves timers scheduled and a user thread busy with a singleton when it returns.
TEST(RtThreadManager, ProcessExitsCleanlyWithThreadsStillBusy) {
    std::string const program = std::string(RT_TEST_PROG_DIR) + "/RtThreadExit_prog";
    // Runs the program once plainly and once with the main loop on its own thread. The last
    // argument labels the run in failure output.
    for (std::vector<std::string> argv : {std::vector<std::string>{program}, {program, "indirect"}}) {
        SCOPED_TRACE(argv.back());
        // The program's early returns 2, 3 and 4 mark failed setup steps, so a non-zero code does
        // not always point to the exit itself.
        EXPECT_EQ(0, rttest::RunToExit(rttest::OwnProgram(argv), "", ""));
    }
}

}  // namespace
