// CFakeRlbServer: the server side of our fakes for peers that speak behind the provider prologue
// (controllers, conference servers and their data ports), or without a hand unit (IM servers). A
// listener of our own on 127.0.0.1 (the connection manager's server of the given connection type,
// reliable TCP unless told otherwise, living on the network thread) that takes the hand unit when its
// peers send one, records every later message and acts on each as its subclass chooses; the test
// reads what it saw from any thread.
// Header only: the test support library does not see the network headers.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AcceptorPeers.h"
#include "NetworkLoop.h"
#include "RtAcceptorConnectorInterface.h"
#include "RtAutoPtr.h"
#include "RtConnectionManager.h"
#include "RtInetAddr.h"
#include "RtMessageBlock.h"
#include "RtRlbTcpPdu.h"
#include "RtTransportInterface.h"
#include "TransportAddress.h"
#include "UdpPeer.h"

namespace rttest {

// What the server does with one message.
struct CServerAction {
    enum Kind { REPLY, SILENT, CLOSE, REPLY_THEN_CLOSE };

    static CServerAction Reply(std::vector<std::string> aMessages) { return {REPLY, std::move(aMessages)}; }
    static CServerAction Silent() { return {SILENT, {}}; }
    static CServerAction Close() { return {CLOSE, {}}; }
    // The messages go out, then the link is closed.
    static CServerAction ReplyThenClose(std::vector<std::string> aMessages) {
        return {REPLY_THEN_CLOSE, std::move(aMessages)};
    }

    Kind m_kind;
    // Sent in order, one message each.
    std::vector<std::string> m_messages;
};

class CFakeRlbServer : public IRtAcceptorConnectorSink {
public:
    // Connection types: reliable TCP (0x1E0001), keep-alive TCP (0x60001), reliable UDP (0x120002).
    enum : unsigned { TYPE_RELIABLE_TCP = RT_RLBTCP_CONNTYPE_RELIABLE, TYPE_KEEPALIVE_TCP = 0x60001,
                      TYPE_RELIABLE_UDP = 0x120002 };

    // aHandUnit false: every message is a request, the first one too.
    explicit CFakeRlbServer(unsigned aType = TYPE_RELIABLE_TCP, bool aHandUnit = true)
        : m_type(aType),
          m_bHandUnit(aHandUnit),
          m_port(aType == TYPE_RELIABLE_UDP ? FreeUdpPort() : FreeTcpPort()) {
        RunOnNet([this] {
            IRtAcceptor* pRaw = nullptr;
            m_startResult = CRtConnectionManager::Instance()->CreateConnectionServer(m_type, pRaw);
            if (m_startResult != RT_OK) return;
            m_acceptor = pRaw;
            pRaw->ReleaseReference();
            m_startResult = m_acceptor->StartListen(this, CRtInetAddr("127.0.0.1", m_port));
        });
    }

    // Subclasses call Stop() in their own destructor, before their choice can no longer be made.
    ~CFakeRlbServer() override = default;

    CFakeRlbServer(CFakeRlbServer const&) = delete;
    CFakeRlbServer& operator=(CFakeRlbServer const&) = delete;

    bool IsListening() const { return m_startResult == RT_OK; }
    unsigned short Port() const { return m_port; }
    // As a controller list names it.
    std::string Text() const { return "127.0.0.1:" + std::to_string(m_port); }
    TransportAddress Address() const {
        TransportAddress address;
        address.ip = "127.0.0.1";
        address.port = m_port;
        address.protocol = m_type == TYPE_RELIABLE_UDP ? NET_PROTOCOL_RUDP : NET_PROTOCOL_TCP;
        return address;
    }

    std::vector<std::string> HandUnits() { return Read(m_handUnits); }
    std::vector<std::string> Requests() { return Read(m_requests); }
    // Counted under the lock, without a copy: benchmarks poll it while thousands of requests are kept.
    size_t RequestCount() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_requests.size();
    }
    // Links accepted so far.
    size_t LinkCount() { return Read(m_links); }
    // Connections that ended from the client's side.
    size_t DisconnectCount() { return Read(m_disconnects); }

    bool WaitRequests(size_t aCount) {
        return Wait([&] { return m_requests.size() >= aCount; });
    }
    // Waits until the requests so far satisfy aDone (given them under the lock).
    template <class Pred>
    bool WaitRequestsFor(Pred aDone) {
        return Wait([&] { return aDone(m_requests); });
    }
    bool WaitDisconnects(size_t aCount) {
        return Wait([&] { return m_disconnects >= aCount; });
    }

    // Sends aMessage on every open link, unasked.
    void SendToAll(std::string const& aMessage) {
        RunOnNet([&] {
            for (auto& peer : m_peers) peer->Act(CServerAction::Reply({aMessage}));
        });
    }

    // Closes every link from the server's side.
    void CloseLinks() {
        RunOnNet([this] {
            for (auto& peer : m_peers) peer->Close();
        });
    }

    // IRtAcceptorConnectorSink, network thread.
    void OnConnectIndication(int aReason, IRtTransport* aTrpt, IRtAcceptorConnectorId*) override {
        if (aReason != RT_OK || !aTrpt) return;
        m_peers.push_back(std::unique_ptr<CPeer>(new CPeer(this, aTrpt)));
        Record([this] { ++m_links; });
    }

protected:
    // The action for the request just recorded (m_mutex held); aBytes is the request.
    virtual CServerAction Choose(std::string const& aBytes, size_t aIndex) = 0;

    void Stop() {
        RunOnNet([this] {
            if (m_acceptor) m_acceptor->StopListen(RT_OK);
            m_acceptor = nullptr;
            for (auto& peer : m_peers) peer->Close();
            m_peers.clear();
        });
    }

    std::mutex m_mutex;

private:
    // One accepted connection: its first message is the hand unit, every later one a request.
    class CPeer : public IRtTransportSink {
    public:
        CPeer(CFakeRlbServer* aOwner, IRtTransport* aTrpt)
            : m_pOwner(aOwner), m_transport(aTrpt), m_bHandDone(!aOwner->m_bHandUnit) {
            m_transport->OpenWithSink(this);
        }
        ~CPeer() override { Close(); }

        void OnReceive(CRtMessageBlock& aData, IRtTransport*, CRtTransportParameter*) override {
            std::string bytes = aData.FlattenChained();
            if (m_bHandDone) {
                Act(m_pOwner->TakeRequest(bytes));
                return;
            }
            m_bHandDone = true;
            m_pOwner->Record([&] { m_pOwner->m_handUnits.push_back(bytes); });
        }
        void OnSend(IRtTransport*, CRtTransportParameter*) override { Pump(); }
        void OnDisconnect(int, IRtTransport*) override {
            m_transport = nullptr;
            m_pOwner->Record([this] { ++m_pOwner->m_disconnects; });
        }

        void Close() {
            if (m_transport) m_transport->Disconnect(RT_OK);
            m_transport = nullptr;
        }

        void Act(CServerAction const& aAction) {
            if (aAction.m_kind == CServerAction::CLOSE) return Close();
            m_pending.insert(m_pending.end(), aAction.m_messages.begin(), aAction.m_messages.end());
            if (aAction.m_kind == CServerAction::REPLY_THEN_CLOSE) m_bCloseWhenSent = true;
            Pump();
        }

        // Replies the transport refused (it was full) wait for its OnSend, in order.
        void Pump() {
            while (m_transport && !m_pending.empty()) {
                std::string const& message = m_pending.front();
                CRtMessageBlock block(static_cast<unsigned>(message.size()), message.data(),
                                      CRtMessageBlock::WRAPS_CALLER_DATA, static_cast<unsigned>(message.size()));
                if (m_transport->SendData(block, 1, 0, IRtTransport::DP_MEDIUM, 1) != RT_OK) return;
                m_pending.pop_front();
            }
            if (m_bCloseWhenSent) Close();
        }

    private:
        CFakeRlbServer* m_pOwner;
        CRtAutoPtr<IRtTransport> m_transport;
        bool m_bHandDone;
        std::deque<std::string> m_pending;
        bool m_bCloseWhenSent = false;
    };

    CServerAction TakeRequest(std::string const& aBytes) {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_requests.push_back(aBytes);
        CServerAction action = Choose(aBytes, m_requests.size() - 1);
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

    unsigned m_type;
    bool m_bHandUnit;
    unsigned short m_port;
    int m_startResult = RT_ERROR_FAILURE;
    // Network thread only.
    CRtAutoPtr<IRtAcceptor> m_acceptor;
    std::vector<std::unique_ptr<CPeer> > m_peers;

    std::condition_variable m_cv;
    std::vector<std::string> m_handUnits;
    std::vector<std::string> m_requests;
    size_t m_links = 0;
    size_t m_disconnects = 0;
};

}  // namespace rttest
