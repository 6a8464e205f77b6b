// CConnAcceptorT: the listener of a packet protocol. Its accept sink, CConnAcceptorSinkT, hands
// every transport the base listener accepts to a new server connection, which reports itself to the
// listener's sink once it is up; ServerListT is the channel table of the listener's servers.
// Network thread only.
#pragma once

#include <new>
#include <vector>

#include "RtAcceptorConnectorInterface.h"
#include "RtAutoPtr.h"
#include "RtDebug.h"
#include "RtReferenceControl.h"
#include "RtTransportInterface.h"

// Servers by channel: slot i holds channel i + 1. Only servers that resume a connection by channel
// are listed; they offer IRtTransport* GetLowerTransport() and the IRtTransportSink face.
template <class ServerType>
class ServerListT {
public:
    enum { MAX_CHANNEL = 65535 };

    ServerListT() : m_wLastChannel(0), m_pfnDisconnect(nullptr) {}
    // Every server still listed hears the end of its transport (20003) and is dropped.
    ~ServerListT() {
        for (CRtAutoPtr<ServerType>& slot : m_Servers) {
            CRtAutoPtr<ServerType> pServer(slot);
            slot = nullptr;
            if (pServer) m_pfnDisconnect(*pServer);
        }
    }

    // The first free channel after the last one given (1 follows 65535); 0 when every one is taken.
    unsigned short AddServer(ServerType* aServer) {
        if (m_Servers.empty()) {
            m_Servers.resize(MAX_CHANNEL);
            m_pfnDisconnect = &Disconnect;
        }
        unsigned channel = m_wLastChannel;
        for (unsigned tried = 0; tried < MAX_CHANNEL; ++tried) {
            channel = channel % MAX_CHANNEL + 1;
            CRtAutoPtr<ServerType>& slot = m_Servers[channel - 1];
            if (slot) continue;
            slot = aServer;
            m_wLastChannel = static_cast<unsigned short>(channel);
            RT_INFO_TRACE("ServerListT::AddServer channel=" << channel);
            return m_wLastChannel;
        }
        RT_WARNING_TRACE("ServerListT::AddServer server list full!");
        return 0;
    }

    void RemoveServer(unsigned short aChannel) {
        ServerType* pServer = GetServer(aChannel);
        if (!pServer) return;
        RT_INFO_TRACE("ServerListT::RemoveServer channel=" << aChannel << " trpt="
                                                           << (void const*)pServer->GetLowerTransport());
        m_Servers[aChannel - 1] = nullptr;
    }

    // Null for channel 0 and free slots.
    ServerType* GetServer(unsigned short aChannel) const {
        if (aChannel == 0 || m_Servers.empty()) return nullptr;
        return m_Servers[aChannel - 1].Get();
    }

    ServerListT(ServerListT const&) = delete;
    ServerListT& operator=(ServerListT const&) = delete;

private:
    static void Disconnect(ServerType& aServer) {
        aServer.OnDisconnect(RT_ERROR_NETWORK_SOCKET_CLOSE, aServer.GetLowerTransport());
    }

    // Made with the first server: listeners of the other protocols never list one.
    std::vector<CRtAutoPtr<ServerType> > m_Servers;
    unsigned short m_wLastChannel;
    // Set with the first server, so that only listed server types need GetLowerTransport().
    void (*m_pfnDisconnect)(ServerType&);
};

template <class ConnType>
class CConnAcceptorT;

// ConnType is a packet connection made with ConnType(unsigned type word), offering
// NeedKeepAlive(int) (which a class without keep-alive ignores), SetConnAcceptor(listener), through
// which it finds GetSink(), SetServerList(list) and OnConnectIndication(0, transport, id). This sink
// holds the new connection only for the call: one that waits for its peer keeps its own reference.
template <class ConnType>
class CConnAcceptorSinkT : public IRtAcceptorConnectorSink,
                           public CRtReferenceControlT<CRtMutexNullSingleThread> {
public:
    explicit CConnAcceptorSinkT(int aKeepAlive) : m_nKeepAlive(aKeepAlive) {}
    ~CConnAcceptorSinkT() override = default;

    // IRtAcceptorConnectorSink, from the base listener.
    void OnConnectIndication(int aReason, IRtTransport* aTrpt, IRtAcceptorConnectorId* aRequestId) override {
        // Held for the call: the listener's sink may let the listener go from inside it.
        CRtAutoPtr<CConnAcceptorSinkT> self(this);
        CRtAutoPtr<CConnAcceptorT<ConnType> > pAcceptor(m_pAcceptor);
        // The sink owns what it is given; a transport nobody takes must still end.
        CRtAutoPtr<IRtTransport> pTrpt(aTrpt);
        if (!pAcceptor) {
            if (pTrpt) pTrpt->Disconnect(RT_OK);
            return;
        }
        if (RT_FAILED(aReason)) {
            if (IRtAcceptorConnectorSink* pSink = pAcceptor->GetSink())
                pSink->OnConnectIndication(aReason, nullptr, pAcceptor.Get());
            return;
        }
        CRtAutoPtr<ConnType> pConn(new (std::nothrow) ConnType(pAcceptor->GetConnectionType()));
        if (!pConn) {
            pTrpt->Disconnect(RT_OK);
            return;
        }
        pConn->NeedKeepAlive(m_nKeepAlive);
        pConn->SetConnAcceptor(pAcceptor.Get());
        pConn->SetServerList(&pAcceptor->GetServerList());
        pConn->OnConnectIndication(RT_OK, aTrpt, aRequestId);
    }

    // IRtReferenceControl: single-thread count; the last release deletes.
    unsigned AddReference() { return CRtReferenceControlT<CRtMutexNullSingleThread>::AddReference(); }
    unsigned ReleaseReference() { return CRtReferenceControlT<CRtMutexNullSingleThread>::ReleaseReference(); }

    // The listener while it listens; null ends the cycle between the two.
    void SetAcceptor(CConnAcceptorT<ConnType>* aAcceptor) { m_pAcceptor = aAcceptor; }

private:
    CRtAutoPtr<CConnAcceptorT<ConnType> > m_pAcceptor;
    int m_nKeepAlive;
};

template <class ConnType>
class CConnAcceptorT : public IRtAcceptor, public CRtReferenceControlT<CRtMutexNullSingleThread> {
public:
    // aBase: the listener of the base transport (a reference is taken). aType: the whole type word
    // given to every server connection.
    CConnAcceptorT(CConnAcceptorSinkT<ConnType>* aAcceptSink, unsigned aType, IRtAcceptor* aBase)
        : m_pSink(nullptr), m_pAcceptSink(aAcceptSink), m_dwType(aType), m_pBase(aBase) {}
    // The servers still listed are told their end when the list goes, after everything else.
    ~CConnAcceptorT() override {
        m_pBase = nullptr;
        m_pSink = nullptr;
        m_pAcceptSink = nullptr;
    }

    // IRtReferenceControl: single-thread count; the last release deletes.
    unsigned AddReference() override {
        return CRtReferenceControlT<CRtMutexNullSingleThread>::AddReference();
    }
    unsigned ReleaseReference() override {
        return CRtReferenceControlT<CRtMutexNullSingleThread>::ReleaseReference();
    }

    // IRtAcceptorConnectorId
    int IsConnector() override { return 0; }

    // IRtAcceptor: the base listener's result. While listening the accept sink holds this listener,
    // until StopListen.
    int StartListen(IRtAcceptorConnectorSink* aSink, CRtInetAddr const& aLocal) override {
        RT_INFO_TRACE_THIS("CConnAcceptor::StartListen()");
        RT_ASSERTE_RETURN(aSink, RT_ERROR_INVALID_ARG);
        RT_ASSERTE_RETURN(m_pBase && m_pAcceptSink, RT_ERROR_NOT_INITIALIZED);
        m_pSink = aSink;
        int rv = m_pBase->StartListen(m_pAcceptSink.Get(), aLocal);
        if (RT_SUCCEEDED(rv)) m_pAcceptSink->SetAcceptor(this);
        return rv;
    }
    // The base listener's result, 0 without one.
    int StopListen(int aReason) override {
        // Ending the cycle may drop the last reference.
        CRtAutoPtr<CConnAcceptorT> self(this);
        int rv = m_pBase ? m_pBase->StopListen(aReason) : RT_OK;
        if (m_pAcceptSink) m_pAcceptSink->SetAcceptor(nullptr);
        return rv;
    }

    // For the server connections.
    IRtAcceptorConnectorSink* GetSink() const { return m_pSink; }
    unsigned GetConnectionType() const { return m_dwType; }
    ServerListT<ConnType>& GetServerList() { return m_ServerList; }

    CConnAcceptorT(CConnAcceptorT const&) = delete;
    CConnAcceptorT& operator=(CConnAcceptorT const&) = delete;

private:
    // Not owned.
    IRtAcceptorConnectorSink* m_pSink;
    CRtAutoPtr<CConnAcceptorSinkT<ConnType> > m_pAcceptSink;
    unsigned m_dwType;
    CRtAutoPtr<IRtAcceptor> m_pBase;
    ServerListT<ConnType> m_ServerList;
};
