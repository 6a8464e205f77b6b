// CFakeConnection: a scripted provider connection for the layers above the connection provider. It
// records every send with its transport parameters and every option call, refuses sends with 10013
// when told (and raises its sink's OnSend when told it may take data again), and raises received
// data and loss on demand. Readable and awaitable from any thread.
// Header only: the test support library does not see the network headers.
#pragma once

#include <pthread.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "EventLog.h"
#include "RtMessageBlock.h"
#include "RtReferenceControl.h"
#include "TransportAddress.h"
#include "cmimconn.h"

namespace rttest {

// One IConnection::SendData call as the fake saw it.
struct CConnSend {
    std::string m_Data;
    int m_nResult = 0;
    int m_nFlush = 0;
    int m_nReliability = 0;
    int m_nChannel = 0;
    int m_nResend = 0;
    pthread_t m_Thread = pthread_t();
};

class CFakeConnection : public IConnection, public CRtReferenceControlT<CRtMutexThread> {
public:
    enum { OPT_LOCAL_ADDR = 104, OPT_PEER_ADDR = 105, OPT_TRAN_TYPE = 107, OPT_LOWER_TRANSPORT = 112,
           OPT_MAX_SEND_BUFFER = 132, OPT_SEND_BANDWIDTH = 142 };

    // aOnDeleted runs in the destructor.
    explicit CFakeConnection(unsigned aTransportKind = 1, std::function<void()> aOnDeleted = nullptr)
        : m_dwKind(aTransportKind), m_OnDeleted(std::move(aOnDeleted)) {}
    ~CFakeConnection() override {
        if (m_OnDeleted) m_OnDeleted();
    }

    unsigned AddReference() override { return CRtReferenceControlT::AddReference(); }
    unsigned ReleaseReference() override { return CRtReferenceControlT::ReleaseReference(); }

    int Initialize(IConnectionSink* aSink) override {
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_pSink = aSink;
        return 0;
    }

    int SendData(CRtMessageBlock& aData, int aFlush, RtRudpReliability aReliability, unsigned char aChannel,
                 int aResend) override {
        CConnSend send;
        send.m_nFlush = aFlush;
        send.m_nReliability = aReliability;
        send.m_nChannel = aChannel;
        send.m_nResend = aResend;
        send.m_Thread = ::pthread_self();
        std::lock_guard<std::mutex> guard(m_Mutex);
        if (m_nAcceptFirst == 0) {
            m_nAcceptFirst = -1;
            m_nRefuseLeft = -1;
        }
        if (m_bDisconnected) {
            send.m_nResult = RT_ERROR_INVALID_STATE;
        } else if (m_nRefuseLeft != 0) {
            if (m_nRefuseLeft > 0) --m_nRefuseLeft;
            send.m_nResult = RT_ERROR_PARTIAL_DATA;
        } else {
            send.m_Data = aData.FlattenChained();
            m_Taken.push_back(send.m_Data);
            if (m_nAcceptFirst > 0) --m_nAcceptFirst;
        }
        m_Sends.push_back(send);
        m_Waiter.Notify();
        return send.m_nResult;
    }

    int Disconnect(int aReason) override {
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_Disconnects.push_back(aReason);
        m_bDisconnected = true;
        m_pSink = nullptr;
        m_Waiter.Notify();
        return 0;
    }

    int GetOption(unsigned int aOption, void* aOut) override {
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_Gets.push_back(aOption);
        if (!aOut) return RT_ERROR_INVALID_ARG;
        switch (aOption) {
            case OPT_TRAN_TYPE:
                *static_cast<unsigned*>(aOut) = m_dwKind;
                return 0;
            case OPT_LOCAL_ADDR:
                *static_cast<TransportAddress*>(aOut) = m_Local;
                return 0;
            case OPT_PEER_ADDR:
                *static_cast<TransportAddress*>(aOut) = m_Peer;
                return 0;
            case OPT_LOWER_TRANSPORT:
                *static_cast<void**>(aOut) = m_pLower;
                return 0;
            default: {
                auto found = m_Values.find(aOption);
                if (found == m_Values.end()) return RT_ERROR_NOT_IMPLEMENTED;
                *static_cast<unsigned*>(aOut) = found->second;
                return 0;
            }
        }
    }

    int SetOption(unsigned int aOption, void* aValue) override {
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_Sets.push_back({aOption, aValue});
        if (aValue && (aOption == OPT_MAX_SEND_BUFFER || aOption == OPT_SEND_BANDWIDTH))
            m_SetValues[aOption] = *static_cast<unsigned*>(aValue);
        m_Waiter.Notify();
        return 0;
    }

    // Script.
    // The next aCount sends are refused with 10013 (-1: every send until Accept).
    void Refuse(int aCount = -1) {
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_nRefuseLeft = aCount;
    }
    void Accept() {
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_nRefuseLeft = 0;
        m_nAcceptFirst = -1;
    }
    // The next aCount sends are taken, then every send is refused until Accept.
    void RefuseAfter(int aCount) {
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_nRefuseLeft = 0;
        m_nAcceptFirst = aCount;
    }
    void SetPeer(TransportAddress const& aPeer) {
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_Peer = aPeer;
    }
    void SetLocal(TransportAddress const& aLocal) {
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_Local = aLocal;
    }
    // What option 112 answers.
    void SetLower(void* aTransport) {
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_pLower = aTransport;
    }
    // A u32 answer for any other option.
    void SetValue(unsigned aOption, unsigned aValue) {
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_Values[aOption] = aValue;
    }

    // Events for the sink, on the calling thread.
    void RaiseReceive(std::string const& aData) {
        CRtMessageBlock block(static_cast<unsigned>(aData.size()), aData.data(), CRtMessageBlock::WRAPS_CALLER_DATA,
                              static_cast<unsigned>(aData.size()));
        if (IConnectionSink* pSink = GetSink()) pSink->OnReceiveData(block, this);
    }
    // Sends are taken again, then the sink hears it.
    void RaiseSend() {
        Accept();
        if (IConnectionSink* pSink = GetSink()) pSink->OnSend(this);
    }
    // The loss from below: the sink is cleared first, as a provider connection does.
    void RaiseDisconnect(int aReason) {
        IConnectionSink* pSink = nullptr;
        {
            std::lock_guard<std::mutex> guard(m_Mutex);
            pSink = m_pSink;
            m_pSink = nullptr;
            m_bDisconnected = true;
        }
        if (pSink) pSink->OnDisconnect(aReason, this);
    }

    // Records.
    IConnectionSink* GetSink() {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_pSink;
    }
    std::vector<CConnSend> Sends() {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_Sends;
    }
    // The bytes of every accepted send, one entry a call.
    std::vector<std::string> Taken() {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_Taken;
    }
    std::vector<int> Disconnects() {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_Disconnects;
    }
    std::vector<unsigned> Gets() {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_Gets;
    }
    std::vector<std::pair<unsigned, void*> > Sets() {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_Sets;
    }
    // The last u32 set for a u32 option (132, 142); 0 when none was.
    unsigned SetValueOf(unsigned aOption) {
        std::lock_guard<std::mutex> guard(m_Mutex);
        auto found = m_SetValues.find(aOption);
        return found == m_SetValues.end() ? 0 : found->second;
    }
    bool WaitSends(size_t aCalls) {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Waiter.WaitFor(lock, [&] { return m_Sends.size() >= aCalls; });
    }
    bool WaitTaken(size_t aCalls) {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Waiter.WaitFor(lock, [&] { return m_Taken.size() >= aCalls; });
    }

private:
    unsigned m_dwKind;
    std::function<void()> m_OnDeleted;
    std::mutex m_Mutex;
    CFakeWaiter m_Waiter;
    IConnectionSink* m_pSink = nullptr;
    bool m_bDisconnected = false;
    int m_nRefuseLeft = 0;
    int m_nAcceptFirst = -1;  // sends still taken before refusing starts; -1 none
    TransportAddress m_Local;
    TransportAddress m_Peer;
    void* m_pLower = nullptr;
    std::map<unsigned, unsigned> m_Values;
    std::vector<CConnSend> m_Sends;
    std::vector<std::string> m_Taken;
    std::vector<int> m_Disconnects;
    std::vector<unsigned> m_Gets;
    std::vector<std::pair<unsigned, void*> > m_Sets;
    std::map<unsigned, unsigned> m_SetValues;
};

}  // namespace rttest
