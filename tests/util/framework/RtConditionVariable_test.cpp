/*
 * Exercises the framework's mutexes, guard, condition variable, events and semaphore with real
 * threads. Each test keeps its objects on the stack and joins its threads before they go out of
 * scope. Waits that are expected to fail carry a time limit, since without one they would hang the
 * test.
 */
#include "RtConditionVariable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(RtMutex, TryLockOnAMutexHeldElsewhereFailsAtOnce) {
    CRtMutexThread mutex;
    ASSERT_EQ(RT_OK, mutex.Lock());
    int rv = -1;
    // The join comes before rv is read, so a plain int is enough.
    std::thread([&] { rv = mutex.TryLock(); }).join();
    EXPECT_EQ(RT_ERROR_FAILURE, rv);
    EXPECT_EQ(RT_OK, mutex.UnLock());
}

TEST(RtMutex, GuardUnlocksOnlyWhatItHolds) {
    CRtMutexThreadRecursive mutex;
    {
        // The guard's destructor at the closing brace is one more chance to unlock a mutex it no
        // longer holds.
        CRtMutexGuardT<CRtMutexThreadRecursive> guard(mutex);
        EXPECT_EQ(RT_OK, guard.UnLock());
        EXPECT_EQ(RT_OK, guard.UnLock());  // second unlock does nothing
    }
    // The mutex is free: another thread can take it.
    int rv = -1;
    std::thread([&] {
        rv = mutex.TryLock();
        // Released by the thread that took it, so the mutex is not destroyed while locked.
        if (rv == RT_OK) mutex.UnLock();
    }).join();
    EXPECT_EQ(RT_OK, rv);
}

TEST(RtConditionVariable, TimedWaitWithoutSignalTimesOut) {
    CRtMutexThread mutex;
    CRtConditionVariableThread cond(mutex);
    // 0 seconds and 20000 microseconds, that is 20 ms.
    CRtTimeValue timeout(0, 20000);
    mutex.Lock();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RT_ERROR_TIMEOUT, cond.Wait(&timeout));
    mutex.UnLock();
    // The bound lies 5 ms under the timeout, so a wait that ends slightly early still passes.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(15));
}

TEST(RtEventThread, AutoResetSignalledBeforeWaitReleasesExactlyOne) {
    CRtEventThread event(0, 0);
    ASSERT_EQ(RT_OK, event.Signal());
    // A zero limit turns Wait into a poll: it reports the present state without blocking.
    CRtTimeValue none(0, 0);
    EXPECT_EQ(RT_OK, event.Wait(&none));
    EXPECT_EQ(RT_ERROR_TIMEOUT, event.Wait(&none));
}

TEST(RtEventThread, AutoResetSignalWithTwoWaitersReleasesOne) {
    CRtEventThread event(0, 0);
    // Manual-reset, in contrast to the event under test.
    CRtEventThread waitersReady(1, 0);
    std::atomic<int> released{0};
    std::atomic<int> entered{0};
    auto waiter = [&] {
        // The atomic increment returns the new value, so exactly one thread sees 2 and signals.
        if (++entered == 2) waitersReady.Signal();
        // The waiter that is not released leaves after 300 ms; without the limit its join would
        // never return.
        CRtTimeValue limit(0, 300000);
        if (event.Wait(&limit) == RT_OK) ++released;
    };
    std::thread a(waiter), b(waiter);
    waitersReady.Wait();
    // Both may not yet be inside Wait; the signal is kept for a later Wait in that case,
    // so exactly one of the two is released either way.
    event.Signal();
    a.join();
    b.join();
    EXPECT_EQ(1, released.load());
}

TEST(RtEventThread, ManualResetStaysSignalledUntilPulse) {
    CRtEventThread event(1, 0);
    CRtTimeValue none(0, 0);
    event.Signal();
    EXPECT_EQ(RT_OK, event.Wait(&none));
    EXPECT_EQ(RT_OK, event.Wait(&none));
    // Nobody is waiting, so the only visible effect of the pulse is that the event ends up
    // unsignalled.
    event.Pulse();
    EXPECT_EQ(RT_ERROR_TIMEOUT, event.Wait(&none));
}

TEST(RtEventThread, CrossThreadHandshake) {
    CRtEventThread event(0, 0);
    int value = 0;
    std::thread t([&] {
        // Written before Signal and read after Wait, so the event alone orders the two accesses to
        // a plain int.
        value = 42;
        event.Signal();
    });
    EXPECT_EQ(RT_OK, event.Wait());
    EXPECT_EQ(42, value);
    t.join();
}

TEST(RtSemaphore, CountsPosts) {
    // The count goes 1, 0 after Lock, 2 after PostN(2), and 0 after two more locks. The thread's
    // Lock can then succeed only through the UnLock below.
    CRtSemaphore sem(1);
    EXPECT_EQ(RT_OK, sem.Lock());
    EXPECT_EQ(RT_OK, sem.PostN(2));
    EXPECT_EQ(RT_OK, sem.Lock());
    EXPECT_EQ(RT_OK, sem.Lock());
    std::atomic<bool> got{false};
    std::thread t([&] {
        sem.Lock();
        got = true;
    });
    sem.UnLock();
    t.join();
    EXPECT_TRUE(got.load());
}

}  // namespace
