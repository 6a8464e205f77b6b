// CConnConnectorT: the connector of a packet protocol. It connects a base connector with a new
// packet connection as its sink; the connection runs its own handshake and reports the final result
// to this connector's sink. Network thread only.
#pragma once

#include <new>

#include "RtAcceptorConnectorInterface.h"
#include "RtAutoPtr.h"
#include "RtDebug.h"
#include "RtInetAddr.h"
#include "RtReferenceControl.h"
#include "RtTimeValue.h"

// Told once the base connect is under way; a connection that times its own handshake (reliable UDP)
// overloads it for its class and starts its timer with the caller's time-out.
template <class ConnType>
void RtConnConnectStarted(ConnType&, CRtTimeValue*) {}

// ConnType is a packet connection (an IRtAcceptorConnectorSink for the base connector's result)
// made with ConnType(unsigned type word), offering NeedKeepAlive(int), SetConnConnector(this
// connector), through which it finds GetSink(), and CancelHandShake().
template <class ConnType>
class CConnConnectorT : public IRtConnector, public CRtReferenceControlT<CRtMutexNullSingleThread> {
public:
    // aBase: the connector of the base transport (a reference is taken). aType: the whole type word
    // given to every connection. aFlag: handed to every connection with NeedKeepAlive.
    CConnConnectorT(IRtConnector* aBase, unsigned aType, int aFlag)
        : m_pSink(nullptr), m_pBase(aBase), m_dwType(aType), m_nFlag(aFlag) {}
    ~CConnConnectorT() override = default;

    // IRtReferenceControl: single-thread count; the last release deletes.
    unsigned AddReference() override {
        return CRtReferenceControlT<CRtMutexNullSingleThread>::AddReference();
    }
    unsigned ReleaseReference() override {
        return CRtReferenceControlT<CRtMutexNullSingleThread>::ReleaseReference();
    }

    // IRtAcceptorConnectorId
    int IsConnector() override { return 1; }

    // IRtConnector. The base connector's result; a start it refuses drops the new connection.
    int AsycConnect(IRtAcceptorConnectorSink* aSink, CRtInetAddr const& aPeer,
                    CRtTimeValue* aTimeout = nullptr, CRtInetAddr* aLocal = nullptr) override {
        RT_ASSERTE_RETURN(aSink, RT_ERROR_INVALID_ARG);
        RT_ASSERTE_RETURN(m_pBase, RT_ERROR_NOT_INITIALIZED);
        ConnType* pConn = new (std::nothrow) ConnType(m_dwType);
        if (!pConn) return RT_ERROR_OUT_OF_MEMORY;
        m_pSink = aSink;
        m_Peer = aPeer;
        m_pConn = pConn;
        pConn->NeedKeepAlive(m_nFlag);
        pConn->SetConnConnector(this);
        int rv = m_pBase->AsycConnect(pConn, aPeer, aTimeout, aLocal);
        if (RT_FAILED(rv))
            m_pConn = nullptr;
        else
            RtConnConnectStarted(*pConn, aTimeout);
        return rv;
    }
    // No indication follows: the connection being built ends its handshake, the base is cancelled.
    int CancelConnect() override {
        m_pSink = nullptr;
        if (m_pConn) {
            m_pConn->CancelHandShake();
            m_pConn = nullptr;
        }
        return m_pBase ? m_pBase->CancelConnect() : RT_OK;
    }

    // For the connections: the sink that hears of the connect, and the peer, for a connection that
    // connects again.
    IRtAcceptorConnectorSink* GetSink() const { return m_pSink; }
    CRtInetAddr const& GetPeer() const { return m_Peer; }

    CConnConnectorT(CConnConnectorT const&) = delete;
    CConnConnectorT& operator=(CConnConnectorT const&) = delete;

private:
    // Not owned.
    IRtAcceptorConnectorSink* m_pSink;
    CRtAutoPtr<ConnType> m_pConn;
    CRtAutoPtr<IRtConnector> m_pBase;
    CRtInetAddr m_Peer;
    unsigned m_dwType;
    int m_nFlag;
};
