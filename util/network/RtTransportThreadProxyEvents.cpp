/*
 * Moves work between the two threads of a proxy by means of objects that run on the far side. The
 * send and disconnect events use the inner transport without the lock, since they run on the
 * network thread, the one that changes it. The other three deliver to the user's sink, and the
 * stop flag set by the disconnect event silences any receive that fires after it.
 */
#include "RtTransportThreadProxyEvents.h"

#include "RtLog.h"

CRtEventSendData::CRtEventSendData(CRtTransportThreadProxy* aProxy, CBufferItem&& aItem)
    : m_pOwnerThreadProxy(aProxy), m_Item(std::move(aItem)) {}

int CRtEventSendData::OnEventFire() {
    CRtTransportThreadProxy* pProxy = m_pOwnerThreadProxy.Get();
    IRtTransport* pTransport = pProxy->m_pTransport.Get();
    if (!pTransport) return RT_ERROR_NOT_AVAILABLE;

    // Behind queued data the chain waits its turn.
    if (pProxy->m_PendingData.empty()) {
        // A partial result leaves the unsent rest in the item, which then goes to the queue below.
        // Any other result ends the event, and after a failure the chain goes with it.
        int rv = m_Item.SendTo(*pTransport);
        if (rv != RT_ERROR_PARTIAL_DATA) {
            if (RT_FAILED(rv)) {
                RT_ERROR_TRACE_THIS("CRtEventSendData::OnEventFire, send data failed! rv="
                                    << rv << " proxy=" << pProxy << " trpt=" << pTransport);
            }
            return rv;
        }
    }
    pProxy->AppendPending_n(std::move(m_Item));
    return RT_ERROR_PARTIAL_DATA;
}

CRtEventDisconnect::CRtEventDisconnect(CRtTransportThreadProxy* aProxy, int aReason)
    : m_pOwnerThreadProxy(aProxy), m_nReason(aReason) {}

int CRtEventDisconnect::OnEventFire() {
    IRtTransport* pTransport = m_pOwnerThreadProxy->m_pTransport.Get();
    if (!pTransport) return RT_ERROR_NULL_POINTER;
    return pTransport->Disconnect(m_nReason);
}

CRtEventOnReceive::CRtEventOnReceive(CRtTransportThreadProxy* aProxy, CRtMessageBlock& aData)
    : m_pOwnerThreadProxy(aProxy), m_Data(&aData) {}

int CRtEventOnReceive::OnEventFire() {
    CRtTransportThreadProxy* pProxy = m_pOwnerThreadProxy.Get();
    if (pProxy->IsFlagStopped() || !pProxy->m_pSink || !m_Data.Get()) return RT_OK;
    pProxy->m_pSink->OnReceive(m_Data, pProxy, nullptr);
    return RT_OK;
}

CRtEventOnSend::CRtEventOnSend(CRtTransportThreadProxy* aProxy) : m_pOwnerThreadProxy(aProxy) {}

int CRtEventOnSend::OnEventFire() {
    // Whether an OnSend is owed is decided when the event fires, not when it was posted: data
    // queued in between keeps the debt open, and a second event finds nothing owed.
    CRtTransportThreadProxy* pProxy = m_pOwnerThreadProxy.Get();
    // Outside the lock: the sink sends again from here.
    if (pProxy->TakeOwedOnSend()) pProxy->m_pSink->OnSend(pProxy, nullptr);
    return RT_OK;
}

CRtEventOnDisconnect::CRtEventOnDisconnect(CRtTransportThreadProxy* aProxy, int aReason)
    : m_pOwnerThreadProxy(aProxy), m_nReason(aReason) {}

int CRtEventOnDisconnect::OnEventFire() {
    CRtTransportThreadProxy* pProxy = m_pOwnerThreadProxy.Get();
    RT_INFO_TRACE_THIS("CEventOnDisconnect::OnEventFire, proxy=" << pProxy << " sink=" << pProxy->m_pSink);
    if (pProxy->IsFlagStopped()) {
        RT_WARNING_TRACE_THIS("CEventOnDisconnect::OnEventFire, stopped. proxy=" << pProxy);
        return RT_OK;
    }
    // Set before the sink is called, so that a second disconnect event stops at the check above.
    pProxy->SetStopFlag();
    if (pProxy->m_pSink) pProxy->m_pSink->OnDisconnect(m_nReason, pProxy);
    return RT_OK;
}
