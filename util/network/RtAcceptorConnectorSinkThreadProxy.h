// CRtAcceptorConnectorSinkThreadProxyT: the sink a connector or acceptor thread proxy gives its real
// object on the network thread. It wraps every new transport in a transport thread proxy and carries
// the result to the proxy's user thread (CEventOnConnectIndication).
//
// ThreadProxyType derives from it and from IRtAcceptorConnectorId and CRtStopFlag, and offers
// GetThreadNetwork(), GetThreadUser(), GetConnectionType(), AddReferenceIfAlive() (network thread:
// a reference, unless the last one has gone already) and the usual AddReference/ReleaseReference.
#pragma once

#include <new>

#include "RtAcceptorConnectorInterface.h"
#include "RtAutoPtr.h"
#include "RtDefines.h"
#include "RtEvent.h"
#include "RtLog.h"
#include "RtThread.h"
#include "RtTransportInterface.h"
#include "RtTransportThreadProxy.h"

// User thread: hands the result to the listener's or caller's sink.
template <class ThreadProxyType>
class CEventOnConnectIndication : public IRtEvent {
public:
    // aTrpt is the transport thread proxy, or null with a failure.
    CEventOnConnectIndication(int aReason, IRtTransport* aTrpt, ThreadProxyType* aOwner)
        : m_nReason(aReason), m_pTrpt(aTrpt), m_pOwnerThreadProxy(aOwner) {}

    int OnEventFire() override;

private:
    int m_nReason;
    CRtAutoPtr<IRtTransport> m_pTrpt;
    CRtAutoPtr<ThreadProxyType> m_pOwnerThreadProxy;
};

template <class ThreadProxyType>
class CRtAcceptorConnectorSinkThreadProxyT : public IRtAcceptorConnectorSink {
public:
    explicit CRtAcceptorConnectorSinkThreadProxyT(ThreadProxyType* aOwner)
        : m_pSinkActual(nullptr), m_pOwnerThreadProxy(aOwner) {}
    ~CRtAcceptorConnectorSinkThreadProxyT() override = default;

    // User thread: the listener's or caller's sink (not owned).
    void ResetSink(IRtAcceptorConnectorSink* aSink) { m_pSinkActual = aSink; }
    IRtAcceptorConnectorSink* GetSinkActual() const { return m_pSinkActual; }

    // IRtAcceptorConnectorSink, network thread.
    void OnConnectIndication(int aReason, IRtTransport* aTrpt, IRtAcceptorConnectorId* aRequestId) override;

private:
    // The proxy takes the transport as its sink; on failure it is gone again, the transport closed.
    int MakeTransportProxy_n(IRtTransport* aTrpt, CRtAutoPtr<CRtTransportThreadProxy>& aProxy);
    void Post_n(int aReason, IRtTransport* aTrpt);

    IRtAcceptorConnectorSink* m_pSinkActual;
    ThreadProxyType* m_pOwnerThreadProxy;
};

template <class ThreadProxyType>
void CRtAcceptorConnectorSinkThreadProxyT<ThreadProxyType>::OnConnectIndication(int aReason,
                                                                                IRtTransport* aTrpt,
                                                                                IRtAcceptorConnectorId*) {
    ThreadProxyType* pOwner = m_pOwnerThreadProxy;
    // A proxy its user has let go is being deleted: no event may hold it again.
    if (!pOwner->AddReferenceIfAlive()) {
        if (aTrpt) aTrpt->Disconnect(RT_OK);
        return;
    }

    CRtAutoPtr<CRtTransportThreadProxy> pProxy;
    int rv = aReason;
    if (RT_SUCCEEDED(aReason)) rv = MakeTransportProxy_n(aTrpt, pProxy);
    if (RT_SUCCEEDED(aReason) && RT_FAILED(rv) && !pOwner->IsConnector()) {
        RT_WARNING_TRACE(
            "CRtAcceptorConnectorSinkThreadProxyT::OnConnectIndication, It's acceptor, don't callback.");
    } else {
        Post_n(rv, pProxy.Get());
    }
    pOwner->ReleaseReference();
}

template <class ThreadProxyType>
int CRtAcceptorConnectorSinkThreadProxyT<ThreadProxyType>::MakeTransportProxy_n(
    IRtTransport* aTrpt, CRtAutoPtr<CRtTransportThreadProxy>& aProxy) {
    RT_ASSERTE_RETURN(aTrpt, RT_ERROR_INVALID_ARG);
    ThreadProxyType* pOwner = m_pOwnerThreadProxy;
    aProxy = new (std::nothrow) CRtTransportThreadProxy(aTrpt, pOwner->GetThreadNetwork(),
                                                        pOwner->GetThreadUser(), pOwner->GetConnectionType());
    if (!aProxy) {
        aTrpt->Disconnect(RT_OK);
        return RT_ERROR_OUT_OF_MEMORY;
    }
    int rv = aTrpt->OpenWithSink(aProxy.Get());
    if (RT_FAILED(rv)) aProxy = nullptr;
    return rv;
}

template <class ThreadProxyType>
void CRtAcceptorConnectorSinkThreadProxyT<ThreadProxyType>::Post_n(int aReason, IRtTransport* aTrpt) {
    IRtEvent* pEvent = new CEventOnConnectIndication<ThreadProxyType>(aReason, aTrpt, m_pOwnerThreadProxy);
    IRtEventQueue* pQueue = m_pOwnerThreadProxy->GetThreadUser()->GetEventQueue();
    if (!pQueue) {
        pEvent->OnDestorySelf();
        return;
    }
    // A refused post destroys the event, and with it the transport proxy, which closes the transport.
    pQueue->PostEvent(pEvent);
}

template <class ThreadProxyType>
int CEventOnConnectIndication<ThreadProxyType>::OnEventFire() {
    ThreadProxyType* pOwner = m_pOwnerThreadProxy.Get();
    if (pOwner->IsFlagStopped()) {
        RT_WARNING_TRACE_THIS(
            "CRtAcceptorConnectorSinkThreadProxyT::CEventOnConnectIndication::OnEventFire, stopped. "
            "m_pOwnerThreadProxy="
            << pOwner);
        if (m_pTrpt) m_pTrpt->Disconnect(RT_ERROR_NOT_INITIALIZED);
        return RT_OK;
    }
    IRtAcceptorConnectorSink* pSink = pOwner->GetSinkActual();
    // A connector reports once only.
    if (pOwner->IsConnector()) {
        pOwner->SetStopFlag();
        pOwner->ResetSink(nullptr);
    }
    if (!pSink) return RT_ERROR_NULL_POINTER;
    pSink->OnConnectIndication(m_nReason, m_pTrpt.Get(), pOwner);
    return RT_OK;
}
