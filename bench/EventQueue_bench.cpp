// Cross-thread posting of a bound member call, one producer to one consumer thread: a task thread
// of the thread manager against an asio io_context run by one std::thread, end to end.
#define ASIO_STANDALONE
#include <benchmark/benchmark.h>

#include <asio.hpp>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "RtFunctor.h"
#include "RtThread.h"
#include "RtThreadManager.h"

namespace {

// The consumer's work: count, and wake the producer when the round is complete.
class CCounter {
public:
    // Must run before the round's first post, while no Add is pending, because Add reads both
    // numbers without the lock.
    void Start(long aTarget) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_nCount = 0;
        m_nTarget = aTarget;
    }
    void Add(int aStep) {
        m_nCount += aStep;
        // With a target of 1,000 the first 999 calls return here without touching the mutex, so
        // locking adds little to the measured posting cost.
        if (m_nCount != m_nTarget) return;
        // Notifying under the lock keeps the waiter from returning, and its caller from destroying
        // this counter, before notify_one has finished.
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_bDone = true;
        m_Done.notify_one();
    }
    void WaitDone() {
        std::unique_lock<std::mutex> lock(m_Mutex);
        // The predicate covers a round that ended before the wait began, as well as spurious
        // wake-ups. The flag is then cleared for the next round.
        m_Done.wait(lock, [this] { return m_bDone; });
        m_bDone = false;
    }

private:
    long m_nCount = 0;
    long m_nTarget = 0;
    bool m_bDone = false;
    std::mutex m_Mutex;
    std::condition_variable m_Done;
};

IRtEventQueue* TaskThreadQueue() {
    // Created on the first call and shared by all later runs; a null result is kept too.
    static IRtEventQueue* s_pQueue = [] {
        CRtThread* pThread = nullptr;
        CRtThreadManager::Instance()->CreateUserTaskThread(pThread, CRtThreadManager::TF_JOINABLE, 1);
        return pThread ? pThread->GetEventQueue() : nullptr;
    }();
    return s_pQueue;
}

void BM_TaskThreadPostBoundCall(benchmark::State& aState) {
    IRtEventQueue* pQueue = TaskThreadQueue();
    if (!pQueue) {
        aState.SkipWithError("no task thread");
        return;
    }
    long const count = aState.range(0);
    CCounter counter;
    for (auto _ : aState) {
        counter.Start(count);
        // The bound call holds the counter's address, so WaitDone must see the round finished
        // before the counter goes out of scope.
        for (long i = 0; i < count; ++i) pQueue->PostEvent(Bind::bind(&counter, &CCounter::Add, 1));
        counter.WaitDone();
    }
    aState.SetItemsProcessed(aState.iterations() * count);
}

void BM_AsioPostMemberCall(benchmark::State& aState) {
    asio::io_context context;
    // Without this guard run() would return as soon as the context had no work, perhaps before the
    // first post.
    auto work = asio::make_work_guard(context);
    std::thread consumer([&context] { context.run(); });
    long const count = aState.range(0);
    CCounter counter;
    for (auto _ : aState) {
        counter.Start(count);
        for (long i = 0; i < count; ++i) asio::post(context, [&counter] { counter.Add(1); });
        counter.WaitDone();
    }
    // The guard must go before the join, or run() would not return and the join would block.
    work.reset();
    consumer.join();
    aState.SetItemsProcessed(aState.iterations() * count);
}

}  // namespace

// Wall time is used because part of the work happens on the consumer thread, outside the CPU time
// of the benchmark's own thread.
BENCHMARK(BM_TaskThreadPostBoundCall)->Arg(1000)->Arg(100000)->UseRealTime();
BENCHMARK(BM_AsioPostMemberCall)->Arg(1000)->Arg(100000)->UseRealTime();

BENCHMARK_MAIN();
