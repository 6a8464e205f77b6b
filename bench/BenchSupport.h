// What the benchmark programs share: CPU seconds read from a clock, and a call run on the network
// thread (or another thread's queue) while the caller waits for it.
#pragma once

#include <time.h>

#include <functional>
#include <utility>

#include "RtEvent.h"
#include "RtThreadManager.h"

namespace rtbench {

inline double CpuSeconds(clockid_t aClock) {
    timespec ts;
    ::clock_gettime(aClock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

inline double ThreadCpuSeconds() {
    return CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
}

// Returns once aCall has run on the thread of aQueue.
inline void RunOnQueue(IRtEventQueue* aQueue, std::function<void()> aCall) {
    struct CCall : IRtEvent {
        explicit CCall(std::function<void()> aCall) : m_Call(std::move(aCall)) {}
        int OnEventFire() override {
            m_Call();
            return 0;
        }
        std::function<void()> m_Call;
    };
    aQueue->SendEvent(new CCall(std::move(aCall)));
}

// Returns once aCall has run on the network thread.
inline void RunOnNetwork(std::function<void()> aCall) {
    RunOnQueue(CRtThreadManager::Instance()->GetThreadEventQueue(CRtThreadManager::TT_NETWORK), std::move(aCall));
}

}  // namespace rtbench
