// CFakeController: a controller for ping tests. A reliable TCP listener of our own on 127.0.0.1 (the
// connection manager's server, living on the network thread) that takes the hand unit, records every
// request and answers each one as told; the test reads what it saw from any thread.
// Header only: the test support library does not see the network headers.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AcceptorPeers.h"
#include "RtAcceptorConnectorInterface.h"
#include "RtAutoPtr.h"
#include "RtConnectionManager.h"
#include "RtInetAddr.h"
#include "RtMessageBlock.h"
#include "RtRlbTcpPdu.h"
#include "RtThreadManager.h"
#include "RtTransportInterface.h"
#include "TestEvents.h"
#include "TransportAddress.h"

namespace rttest {

inline void RunOnNetwork(std::function<void()> aCall) {
    RunOn(CRtThreadManager::Instance()->GetThreadEventQueue(CRtThreadManager::TT_NETWORK), std::move(aCall));
}

// What the controller does with one request.
struct CControllerAction {
    enum Kind { REPLY, SILENT, CLOSE };

    static CControllerAction Reply(std::vector<std::string> aMessages) {
        return {REPLY, std::move(aMessages)};
    }
    static CControllerAction Silent() { return {SILENT, {}}; }
    static CControllerAction Close() { return {CLOSE, {}}; }

    Kind m_kind;
    // REPLY: sent in order, one message each.
    std::vector<std::string> m_messages;
};

class CFakeController : public IRtAcceptorConnectorSink {
public:
    CFakeController() : m_port(FreeTcpPort()) {
        RunOnNetwork([this] {
            IRtAcceptor* pRaw = nullptr;
            m_startResult =
                CRtConnectionManager::Instance()->CreateConnectionServer(RT_RLBTCP_CONNTYPE_RELIABLE, pRaw);
            if (m_startResult != RT_OK) return;
            m_acceptor = pRaw;
            pRaw->ReleaseReference();
            m_startResult = m_acceptor->StartListen(this, CRtInetAddr("127.0.0.1", m_port));
        });
    }

    ~CFakeController() override {
        RunOnNetwork([this] {
            if (m_acceptor) m_acceptor->StopListen(RT_OK);
            m_acceptor = nullptr;
            for (auto& peer : m_peers) peer->Close();
        });
    }

    CFakeController(CFakeController const&) = delete;
    CFakeController& operator=(CFakeController const&) = delete;

    bool IsListening() const { return m_startResult == RT_OK; }
    unsigned short Port() const { return m_port; }
    // As a controller list names it.
    std::string Text() const { return "127.0.0.1:" + std::to_string(m_port); }
    TransportAddress Address() const {
        TransportAddress address;
        address.ip = "127.0.0.1";
        address.port = m_port;
        address.protocol = NET_PROTOCOL_TCP;
        return address;
    }

    // Actions are taken in order, the last one for every later request; without any it stays silent.
    void Then(CControllerAction aAction) {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_actions.push_back(std::move(aAction));
    }

    std::vector<std::string> HandUnits() { return Read(m_handUnits); }
    std::vector<std::string> Requests() { return Read(m_requests); }
    size_t RequestCount() { return Read(m_requests).size(); }
    // Connections that ended from the client's side.
    size_t DisconnectCount() { return Read(m_disconnects); }

    bool WaitRequests(size_t aCount) {
        return Wait([&] { return m_requests.size() >= aCount; });
    }
    bool WaitDisconnects(size_t aCount) {
        return Wait([&] { return m_disconnects >= aCount; });
    }

    // IRtAcceptorConnectorSink, network thread.
    void OnConnectIndication(int aReason, IRtTransport* aTrpt, IRtAcceptorConnectorId*) override {
        if (aReason != RT_OK || !aTrpt) return;
        m_peers.push_back(std::unique_ptr<CPeer>(new CPeer(this, aTrpt)));
    }

private:
    // One accepted connection: its first message is the hand unit, every later one a request.
    class CPeer : public IRtTransportSink {
    public:
        CPeer(CFakeController* aOwner, IRtTransport* aTrpt) : m_pOwner(aOwner), m_transport(aTrpt) {
            m_transport->OpenWithSink(this);
        }

        void OnReceive(CRtMessageBlock& aData, IRtTransport*, CRtTransportParameter*) override {
            std::string bytes = aData.FlattenChained();
            if (m_bHandDone) {
                Act(m_pOwner->TakeRequest(bytes));
                return;
            }
            m_bHandDone = true;
            m_pOwner->Record([&] { m_pOwner->m_handUnits.push_back(bytes); });
        }
        void OnSend(IRtTransport*, CRtTransportParameter*) override {}
        void OnDisconnect(int, IRtTransport*) override {
            m_transport = nullptr;
            m_pOwner->Record([this] { ++m_pOwner->m_disconnects; });
        }

        void Close() {
            if (m_transport) m_transport->Disconnect(RT_OK);
            m_transport = nullptr;
        }

    private:
        void Act(CControllerAction const& aAction) {
            if (aAction.m_kind == CControllerAction::CLOSE) return Close();
            for (std::string const& message : aAction.m_messages) {
                CRtMessageBlock block(static_cast<unsigned>(message.size()), message.data(),
                                      CRtMessageBlock::WRAPS_CALLER_DATA,
                                      static_cast<unsigned>(message.size()));
                m_transport->SendData(block, 1, 0, IRtTransport::DP_MEDIUM, 1);
            }
        }

        CFakeController* m_pOwner;
        CRtAutoPtr<IRtTransport> m_transport;
        bool m_bHandDone = false;
    };

    // Records the request and picks the action for it.
    CControllerAction TakeRequest(std::string const& aBytes) {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_requests.push_back(aBytes);
        CControllerAction action = CControllerAction::Silent();
        if (!m_actions.empty()) action = m_actions[std::min(m_requests.size(), m_actions.size()) - 1];
        m_cv.notify_all();
        return action;
    }

    template <class Change>
    void Record(Change aChange) {
        std::lock_guard<std::mutex> guard(m_mutex);
        aChange();
        m_cv.notify_all();
    }

    template <class T>
    T Read(T const& aValue) {
        std::lock_guard<std::mutex> guard(m_mutex);
        return aValue;
    }

    template <class Pred>
    bool Wait(Pred aPred) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(10), aPred);
    }

    unsigned short m_port;
    int m_startResult = RT_ERROR_FAILURE;
    // Network thread only.
    CRtAutoPtr<IRtAcceptor> m_acceptor;
    std::vector<std::unique_ptr<CPeer> > m_peers;

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<CControllerAction> m_actions;
    std::vector<std::string> m_handUnits;
    std::vector<std::string> m_requests;
    size_t m_disconnects = 0;
};

}  // namespace rttest
