// Scripted transports for the layers above the socket transports: CFakeTransport records what it
// is sent, refuses with 10013 when told and raises its sink's events on demand; CFakeTransportSink
// records what a transport reports. Both may be read and awaited from any thread.
// Header only: the test support library does not see the network headers.
#pragma once

#include <pthread.h>

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "EventLog.h"
#include "RtMessageBlock.h"
#include "RtTimerDelete.h"
#include "RtTransportInterface.h"

namespace rttest {

// One SendData call as the fake saw it.
struct CFakeSend {
    std::string m_Data;  // the bytes the fake took in this call
    int m_nResult = 0;
    int m_nFlush = 0;
    int m_nTake = 0;
    int m_nPriority = 0;
    int m_nNeedAck = 0;
    bool m_bRudp = false;  // the reliable-UDP form, with its three arguments below
    int m_nReliability = 0;
    int m_nResendBudget = 0;
    int m_nChannel = 0;
    pthread_t m_Thread = pthread_t();
};

// Counted like a socket transport: one thread, deletion deferred to that thread's timer queue.
class CFakeTransport : public IRtTransport, public CRtReferenceControlTimerDeleteT<CRtMutexNullSingleThread> {
public:
    // aOnDeleted runs in the destructor.
    explicit CFakeTransport(std::function<void()> aOnDeleted = nullptr)
        : m_OnDeleted(std::move(aOnDeleted)) {}
    ~CFakeTransport() override {
        if (m_OnDeleted) m_OnDeleted();
    }

    unsigned AddReference() override { return CRtReferenceControlTimerDeleteT::AddReference(); }
    unsigned ReleaseReference() override { return CRtReferenceControlTimerDeleteT::ReleaseReference(); }

    int OpenWithSink(IRtTransportSink* aSink) override {
        if (!aSink) return RT_ERROR_INVALID_ARG;
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_pSink = aSink;
        return RT_OK;
    }
    IRtTransportSink* GetSink() override {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_pSink;
    }

    int SendData(CRtMessageBlock& aData, int aFlush = 0, int aTake = 0, DataPriority aPriority = DP_MEDIUM,
                 int aNeedAck = 0) override {
        CFakeSend send;
        send.m_nFlush = aFlush;
        send.m_nTake = aTake;
        send.m_nPriority = aPriority;
        send.m_nNeedAck = aNeedAck;
        return Take(aData, send);
    }
    int SendData(CRtMessageBlock& aData, RtRudpReliability aReliability, int aResendBudget, int aFlush,
                 int aTake, DataPriority aPriority, unsigned char aChannel) override {
        CFakeSend send;
        send.m_nFlush = aFlush;
        send.m_nTake = aTake;
        send.m_nPriority = aPriority;
        send.m_bRudp = true;
        send.m_nReliability = aReliability;
        send.m_nResendBudget = aResendBudget;
        send.m_nChannel = aChannel;
        return Take(aData, send);
    }

    int SetOption(unsigned aCommand, void*) override { return RecordOption(aCommand); }
    int GetOption(unsigned aCommand, void*) override { return RecordOption(aCommand); }

    int Disconnect(int aReason) override {
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_Disconnects.push_back(aReason);
        m_pSink = nullptr;
        m_Waiter.Notify();
        return RT_OK;
    }

    // Script. From now on the fake takes only aBytes more: a send that does not fit takes what fits
    // and answers 10013, as a full socket buffer would.
    void Limit(unsigned aBytes) {
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_bLimited = true;
        m_dwRoom = aBytes;
    }
    void Unlimit() {
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_bLimited = false;
    }
    // Every send is answered with aResult (0 restores normal sending); nothing is taken.
    void FailWith(int aResult) {
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_nFailWith = aResult;
    }

    // Events for the sink, on the fake's own thread.
    void RaiseReceive(std::string const& aData) {
        CRtMessageBlock block(static_cast<unsigned>(aData.size()), aData.data(), 0,
                              static_cast<unsigned>(aData.size()));
        if (IRtTransportSink* pSink = GetSink()) pSink->OnReceive(block, this, nullptr);
    }
    void RaiseSend() {
        if (IRtTransportSink* pSink = GetSink()) pSink->OnSend(this, nullptr);
    }
    // The end from below: the sink is cleared first, as a socket transport does.
    void RaiseDisconnect(int aReason) {
        IRtTransportSink* pSink = nullptr;
        {
            std::lock_guard<std::mutex> guard(m_Mutex);
            pSink = m_pSink;
            m_pSink = nullptr;
        }
        if (pSink) pSink->OnDisconnect(aReason, this);
    }

    // Records.
    std::vector<CFakeSend> Sends() {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_Sends;
    }
    // Everything taken, in order.
    std::string Taken() {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_Taken;
    }
    std::vector<int> Disconnects() {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_Disconnects;
    }
    std::vector<unsigned> Options() {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_Options;
    }
    bool WaitTaken(size_t aBytes) {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Waiter.WaitFor(lock, [&] { return m_Taken.size() >= aBytes; });
    }
    bool WaitSends(size_t aCalls) {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Waiter.WaitFor(lock, [&] { return m_Sends.size() >= aCalls; });
    }
    bool WaitDisconnects(size_t aCalls) {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Waiter.WaitFor(lock, [&] { return m_Disconnects.size() >= aCalls; });
    }

private:
    int Take(CRtMessageBlock& aData, CFakeSend& aSend) {
        aSend.m_Thread = ::pthread_self();
        std::string const readable = aData.FlattenChained();
        std::lock_guard<std::mutex> guard(m_Mutex);
        if (m_nFailWith != RT_OK) {
            aSend.m_nResult = m_nFailWith;
        } else if (m_bLimited && readable.size() > m_dwRoom) {
            aSend.m_Data = readable.substr(0, m_dwRoom);
            aData.AdvanceChainedReadPtr(m_dwRoom);
            m_dwRoom = 0;
            aSend.m_nResult = RT_ERROR_PARTIAL_DATA;
        } else {
            aSend.m_Data = readable;
            if (m_bLimited) m_dwRoom -= static_cast<unsigned>(readable.size());
            if (aSend.m_nTake) aData.DestroyChained();
        }
        m_Taken += aSend.m_Data;
        m_Sends.push_back(aSend);
        m_Waiter.Notify();
        return aSend.m_nResult;
    }

    int RecordOption(unsigned aCommand) {
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_Options.push_back(aCommand);
        return RT_OK;
    }

    std::function<void()> m_OnDeleted;
    std::mutex m_Mutex;
    CFakeWaiter m_Waiter;
    IRtTransportSink* m_pSink = nullptr;
    bool m_bLimited = false;
    unsigned m_dwRoom = 0;
    int m_nFailWith = RT_OK;
    std::vector<CFakeSend> m_Sends;
    std::string m_Taken;
    std::vector<int> m_Disconnects;
    std::vector<unsigned> m_Options;
};

// One event a transport reported, with the thread it came on.
struct CFakeTransportEvent {
    enum EKind { RECEIVE, SEND, DISCONNECT } m_Kind;
    std::string m_Data;  // RECEIVE: a copy of the bytes
    int m_nReason;       // DISCONNECT
    IRtTransport* m_pTransport;
    pthread_t m_Thread;
};

// Records the events of a transport.
class CFakeTransportSink : public IRtTransportSink, public CEventLogT<CFakeTransportEvent> {
public:
    typedef CFakeTransportEvent CEvent;

    // Runs inside OnSend, after it was recorded (to send again from there).
    std::function<void(IRtTransport*)> m_OnSend;

    void OnReceive(CRtMessageBlock& aData, IRtTransport* aTransport, CRtTransportParameter*) override {
        Add({CEvent::RECEIVE, aData.FlattenChained(), 0, aTransport, ::pthread_self()});
    }
    void OnSend(IRtTransport* aTransport, CRtTransportParameter*) override {
        Add({CEvent::SEND, std::string(), 0, aTransport, ::pthread_self()});
        if (m_OnSend) m_OnSend(aTransport);
    }
    void OnDisconnect(int aReason, IRtTransport* aTransport) override {
        Add({CEvent::DISCONNECT, std::string(), aReason, aTransport, ::pthread_self()});
    }
};

}  // namespace rttest
