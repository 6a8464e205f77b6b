// CEventLogT: the events a recording sink collected, in order, readable and awaitable from any
// thread; CFakeWaiter: a condition wait that gives up after a generous limit.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace rttest {

// Waits for conditions on state guarded by one mutex; gives up after a generous limit so that a
// broken test fails instead of hanging.
class CFakeWaiter {
public:
    template <class Pred>
    bool WaitFor(std::unique_lock<std::mutex>& aLock, Pred aPred) {
        return m_Changed.wait_for(aLock, std::chrono::seconds(20), aPred);
    }
    void Notify() { m_Changed.notify_all(); }

private:
    std::condition_variable m_Changed;
};

// Event has a member m_Kind of type Event::EKind.
template <class Event>
class CEventLogT {
public:
    typedef typename Event::EKind Kind;

    std::vector<Event> Events() {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_Events;
    }
    // The events of one kind, in order.
    std::vector<Event> Of(Kind aKind) {
        std::vector<Event> out;
        for (Event const& event : Events()) {
            if (event.m_Kind == aKind) out.push_back(event);
        }
        return out;
    }
    size_t Count(Kind aKind) {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return CountLocked(aKind);
    }
    bool WaitCount(Kind aKind, size_t aCount = 1) {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Waiter.WaitFor(lock, [&] { return CountLocked(aKind) >= aCount; });
    }
    // Waits for aCount events of any kind.
    bool WaitAny(size_t aCount = 1) {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Waiter.WaitFor(lock, [&] { return m_Events.size() >= aCount; });
    }

    // Forgets what was collected so far.
    void Clear() {
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_Events.clear();
    }

protected:
    void Add(Event const& aEvent) {
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_Events.push_back(aEvent);
        m_Waiter.Notify();
    }

private:
    size_t CountLocked(Kind aKind) const {
        size_t count = 0;
        for (Event const& event : m_Events) count += event.m_Kind == aKind;
        return count;
    }

    std::mutex m_Mutex;
    CFakeWaiter m_Waiter;
    std::vector<Event> m_Events;
};

}  // namespace rttest
