// CSessionRelay: carries the sends of one data flag, or of several in their one order, between the
// sessions of a CFakeSessionBus on a thread of its own, as a conference's data connection delivers
// them off the main worker thread.
// Each send reaches every other session of the sender's type, after the relay's change of the
// bytes (a mixer stamping its channel, say). Header only, like FakeSession.h.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FakeSession.h"

namespace rttest {

class CSessionRelay {
public:
    typedef std::function<void(std::string& aBytes)> CChange;

    CSessionRelay(CFakeSessionBus& aBus, unsigned aDataFlag, CChange aChange = CChange())
        : CSessionRelay(aBus, std::vector<unsigned>{aDataFlag}, std::move(aChange)) {}
    CSessionRelay(CFakeSessionBus& aBus, std::vector<unsigned> aDataFlags, CChange aChange = CChange())
        : m_bus(aBus), m_flags(std::move(aDataFlags)), m_change(std::move(aChange)) {
        for (unsigned flag : m_flags)
            m_bus.SetCarrier(flag, [this, flag](CFakeSession& aFrom, COrvoSID const& aDest, DATA_Priority aPriority,
                                                std::string const& aBytes) {
                Carry(aFrom, aDest, aPriority, flag, aBytes);
            });
        m_thread = std::thread(&CSessionRelay::Run, this);
    }
    // Stops carrying; what is still queued is dropped.
    ~CSessionRelay() {
        for (unsigned flag : m_flags) m_bus.SetCarrier(flag, CFakeSessionBus::CCarrier());
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    CSessionRelay(CSessionRelay const&) = delete;
    CSessionRelay& operator=(CSessionRelay const&) = delete;

    size_t Carried() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_carried;
    }

private:
    struct CItem {
        CFakeSession* from;
        COrvoSID dest;
        DATA_Priority priority;
        unsigned flag;
        std::string bytes;
    };

    void Carry(CFakeSession& aFrom, COrvoSID const& aDest, DATA_Priority aPriority, unsigned aFlag,
               std::string const& aBytes) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_items.push_back(CItem{&aFrom, aDest, aPriority, aFlag, aBytes});
        m_wake.notify_all();
    }

    void Run() {
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || !m_items.empty(); });
            if (m_stop) return;
            CItem item = std::move(m_items.front());
            m_items.pop_front();
            lock.unlock();
            if (m_change) m_change(item.bytes);
            for (CFakeSession* session : m_bus.Sessions()) {
                if (session == item.from || session->Key().GetType() != item.from->Key().GetType()) continue;
                session->Deliver(item.from->UserId(), item.dest, item.priority, item.flag, item.bytes);
            }
            lock.lock();
            ++m_carried;
        }
    }

    CFakeSessionBus& m_bus;
    std::vector<unsigned> m_flags;
    CChange m_change;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<CItem> m_items;
    bool m_stop = false;
    size_t m_carried = 0;
    std::thread m_thread;
};

}  // namespace rttest
