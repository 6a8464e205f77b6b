// CChannelSinkRecorder: an HTTP channel sink that records what its channel reports, with the
// thread each event came on; readable and awaitable from any thread.
// Header only: the test support library does not see the network headers.
#pragma once

#include <pthread.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "FakeTransport.h"
#include "RtChannelHttpInterface.h"
#include "RtMessageBlock.h"

namespace rttest {

class CChannelSinkRecorder : public IRtChannelSink {
public:
    struct CEvent {
        enum EKind { CONNECT, RECEIVE, SEND, DISCONNECT } m_Kind;
        int m_nResult;       // CONNECT, DISCONNECT
        std::string m_Data;  // RECEIVE
        pthread_t m_Thread;
    };

    // Run inside the callbacks, after the event was recorded.
    std::function<void(int)> m_OnConnect;
    std::function<void(std::string const&)> m_OnReceive;
    std::function<void()> m_OnSend;

    void OnConnect(int aReason, IRtChannel*) override {
        Add({CEvent::CONNECT, aReason, std::string(), ::pthread_self()});
        if (m_OnConnect) m_OnConnect(aReason);
    }
    void OnReceive(CRtMessageBlock& aData, IRtTransport*, CRtTransportParameter*) override {
        std::string const data = aData.FlattenChained();
        Add({CEvent::RECEIVE, 0, data, ::pthread_self()});
        if (m_OnReceive) m_OnReceive(data);
    }
    void OnSend(IRtTransport*, CRtTransportParameter*) override {
        Add({CEvent::SEND, 0, std::string(), ::pthread_self()});
        if (m_OnSend) m_OnSend();
    }
    void OnDisconnect(int aReason, IRtTransport*) override {
        Add({CEvent::DISCONNECT, aReason, std::string(), ::pthread_self()});
    }

    std::vector<CEvent> Events() {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_Events;
    }
    // The events of one kind, in order.
    std::vector<CEvent> Of(CEvent::EKind aKind) {
        std::vector<CEvent> out;
        for (CEvent const& event : Events()) {
            if (event.m_Kind == aKind) out.push_back(event);
        }
        return out;
    }
    bool Wait(CEvent::EKind aKind, size_t aCount = 1) {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Waiter.WaitFor(lock, [&] { return CountLocked(aKind) >= aCount; });
    }
    // Waits for an end: a receive or a disconnect, whichever comes first.
    bool WaitAny(size_t aCount = 1) {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Waiter.WaitFor(lock, [&] { return m_Events.size() >= aCount; });
    }

private:
    void Add(CEvent const& aEvent) {
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_Events.push_back(aEvent);
        m_Waiter.Notify();
    }
    size_t CountLocked(CEvent::EKind aKind) const {
        size_t count = 0;
        for (CEvent const& event : m_Events) count += event.m_Kind == aKind;
        return count;
    }

    std::mutex m_Mutex;
    CFakeWaiter m_Waiter;
    std::vector<CEvent> m_Events;
};

}  // namespace rttest
