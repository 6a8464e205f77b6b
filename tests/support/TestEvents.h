// Events for tests: a callable run as an event, and running a call on a queue's thread.
#pragma once

#include <atomic>
#include <functional>
#include <type_traits>
#include <utility>

#include "RtEvent.h"

namespace rttest {

// Runs a callable once on the queue's thread; counts its destruction when asked.
class CCallEvent : public IRtEvent {
public:
    template <class Call>
    explicit CCallEvent(Call aCall, std::atomic<int>* aDestroyed = nullptr)
        : m_Call(Wrap(std::move(aCall))), m_pDestroyed(aDestroyed) {}

    int OnEventFire() override { return m_Call(); }
    void OnDestorySelf() override {
        if (m_pDestroyed) ++*m_pDestroyed;
        delete this;
    }

private:
    template <class Call>
    static std::function<int()> Wrap(Call aCall) {
        return [call = std::move(aCall)]() mutable -> int {
            if constexpr (std::is_void_v<decltype(call())>) {
                call();
                return 0;
            } else {
                return call();
            }
        };
    }

    std::function<int()> m_Call;
    std::atomic<int>* m_pDestroyed;
};

// Posts aCall to the queue and waits until its thread has run it; a refused post fails the test.
void RunOn(IRtEventQueue* aQueue, std::function<void()> aCall);
// Waits until the queue's thread has fired a zero-delay timer scheduled now on it, so that timers
// already due there (deferred deletions) have fired too.
void FlushTimersOn(IRtEventQueue* aQueue);

}  // namespace rttest
