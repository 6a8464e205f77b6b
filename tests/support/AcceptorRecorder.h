// CAcceptRecorder: an acceptor sink for tests that records every accepted peer, takes its transport
// when told (a reference and OpenWithSink), and records what each transport then reports. May be
// read and awaited from any thread; the transports themselves are touched on their own thread only.
// Header only: the test support library does not see the network headers.
#pragma once

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

#include "RtAcceptorConnectorInterface.h"
#include "RtAutoPtr.h"
#include "RtMessageBlock.h"
#include "RtTransportInterface.h"

namespace rttest {

class CAcceptRecorder : public IRtAcceptorConnectorSink, public IRtTransportSink {
public:
    struct CPeer {
        int m_nReason = -1;
        IRtTransport* m_pTransport = nullptr;
        IRtAcceptorConnectorId* m_pId = nullptr;
        pthread_t m_Thread = pthread_t();
        // Filled only for a transport that was taken.
        std::string m_Received;
        pthread_t m_ReceiveThread = pthread_t();
        int m_nDisconnect = -1;
    };

    // False: the recorder only looks at the transport and leaves it.
    explicit CAcceptRecorder(bool aTake = true) : m_bTake(aTake) {}

    void OnConnectIndication(int aReason, IRtTransport* aTrpt, IRtAcceptorConnectorId* aId) override {
        // The transport's events come later on this same thread.
        if (m_bTake && aTrpt) aTrpt->OpenWithSink(this);
        // Notified under the lock: a waiter that returns finds the recorder no longer in use.
        std::lock_guard<std::mutex> guard(m_Mutex);
        CPeer peer;
        peer.m_nReason = aReason;
        peer.m_pTransport = aTrpt;
        peer.m_pId = aId;
        peer.m_Thread = ::pthread_self();
        m_Peers.push_back(peer);
        if (m_bTake && aTrpt) m_Held.push_back(CRtAutoPtr<IRtTransport>(aTrpt));
        m_Changed.notify_all();
    }

    void OnReceive(CRtMessageBlock& aData, IRtTransport* aTrpt, CRtTransportParameter* = nullptr) override {
        std::lock_guard<std::mutex> guard(m_Mutex);
        if (CPeer* pPeer = Find(aTrpt)) {
            pPeer->m_Received += aData.FlattenChained();
            pPeer->m_ReceiveThread = ::pthread_self();
        }
        m_Changed.notify_all();
    }
    void OnSend(IRtTransport*, CRtTransportParameter* = nullptr) override {}
    void OnDisconnect(int aReason, IRtTransport* aTrpt) override {
        std::lock_guard<std::mutex> guard(m_Mutex);
        if (CPeer* pPeer = Find(aTrpt)) pPeer->m_nDisconnect = aReason;
        m_Changed.notify_all();
    }

    bool WaitPeers(size_t aCount) {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_Peers.size() >= aCount; });
    }
    bool WaitReceived(size_t aIndex, size_t aBytes) {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, std::chrono::seconds(20), [&] {
            return aIndex < m_Peers.size() && m_Peers[aIndex].m_Received.size() >= aBytes;
        });
    }
    size_t Count() {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_Peers.size();
    }
    CPeer Peer(size_t aIndex) {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_Peers.at(aIndex);
    }
    // Drops the transports taken; call it on their thread.
    void Release() {
        std::deque<CRtAutoPtr<IRtTransport>> held;
        {
            std::lock_guard<std::mutex> guard(m_Mutex);
            held.swap(m_Held);
        }
    }

private:
    // The newest first: a transport freed earlier may have left its address to a new one.
    CPeer* Find(IRtTransport* aTrpt) {
        for (auto it = m_Peers.rbegin(); it != m_Peers.rend(); ++it) {
            if (it->m_pTransport == aTrpt) return &*it;
        }
        return nullptr;
    }

    bool m_bTake;
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::deque<CPeer> m_Peers;
    std::deque<CRtAutoPtr<IRtTransport>> m_Held;
};

}  // namespace rttest
