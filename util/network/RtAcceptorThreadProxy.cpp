/*
 * Carries the listen calls of a user thread to the network thread as events, so that the real
 * acceptor is created, started and stopped there. StartListen sends its event and blocks for the
 * result; StopListen posts one and returns at once. Both events hold a reference to the proxy, so
 * it outlives a queued event. The last release does not delete in place: it launches a deletion
 * event, and the destructor then drops the acceptor on the network thread too.
 */
#include "RtAcceptorThreadProxy.h"

#include "RtConnectionManager.h"
#include "RtDebug.h"
#include "RtEventDelete.h"
#include "RtInetAddr.h"
#include "RtLog.h"
#include "RtThread.h"
#include "RtThreadManager.h"

// Network thread, sent: makes and starts the real acceptor; the user thread waits for the result.
class CEventStartListen : public IRtEvent {
public:
    CEventStartListen(CRtAcceptorThreadProxy* aProxy, CRtInetAddr const& aLocal)
        : m_pOwnerThreadProxy(aProxy), m_AddrListen(aLocal) {}

    int OnEventFire() override {
        CRtAcceptorThreadProxy* pProxy = m_pOwnerThreadProxy.Get();
        // An acceptor left from an earlier start is dropped first, so that the creation below
        // fills an empty pointer.
        pProxy->ReleaseAcceptor_n();
        int rv = CRtConnectionManager::Instance()->CreateConnectionServer(pProxy->m_dwType,
                                                                          *pProxy->m_pAcceptActual.ParaOut());
        if (RT_FAILED(rv)) {
            RT_ERROR_TRACE_THIS(
                "CEventStartListen::OnEventFire, can't create acceptor in the network thread. rv=" << rv);
            return rv;
        }
        // The proxy itself is the sink, so accepted peers pass through its sink face before they
        // reach the listener.
        rv = pProxy->m_pAcceptActual->StartListen(pProxy, m_AddrListen);
        if (RT_FAILED(rv)) pProxy->ReleaseAcceptor_n();
        return rv;
    }

private:
    CRtAutoPtr<CRtAcceptorThreadProxy> m_pOwnerThreadProxy;
    CRtInetAddr m_AddrListen;
};

// Network thread, posted: stops and releases the real acceptor.
class CEventStopListen : public IRtEvent {
public:
    CEventStopListen(CRtAcceptorThreadProxy* aProxy, int aReason)
        : m_pOwnerThreadProxy(aProxy), m_nReason(aReason) {}

    int OnEventFire() override {
        CRtAcceptorThreadProxy* pProxy = m_pOwnerThreadProxy.Get();
        // The event was posted, so nobody waits for this code.
        if (!pProxy->m_pAcceptActual) return RT_ERROR_NULL_POINTER;
        pProxy->m_pAcceptActual->StopListen(m_nReason);
        pProxy->ReleaseAcceptor_n();
        return RT_OK;
    }

private:
    CRtAutoPtr<CRtAcceptorThreadProxy> m_pOwnerThreadProxy;
    int m_nReason;
};

namespace {

CRtThread* ThreadOrDefault(CRtThread* aThread, int aType) {
    if (aThread) return aThread;
    CRtThreadManager* pManager = CRtThreadManager::Instance();
    return pManager ? pManager->GetThread(aType) : nullptr;
}

}  // namespace

CRtAcceptorThreadProxy::CRtAcceptorThreadProxy(unsigned aType, CRtThread* aThreadNetwork,
                                               CRtThread* aThreadUser)
    : CRtAcceptorConnectorSinkThreadProxyT<CRtAcceptorThreadProxy>(this),
      m_pThreadUser(ThreadOrDefault(aThreadUser, CRtThreadManager::TT_CURRENT)),
      m_pThreadNetwork(ThreadOrDefault(aThreadNetwork, CRtThreadManager::TT_NETWORK)),
      m_dwType(aType),
      m_bReleased(false) {
    RT_ASSERTE(m_pThreadUser && m_pThreadNetwork);
    // The stop flag belongs to the user thread.
    if (m_pThreadUser) m_Est.Reset2ThreadId(m_pThreadUser->GetThreadId());
}

CRtAcceptorThreadProxy::~CRtAcceptorThreadProxy() {
    // Stopped first, so that nothing below calls the sink face once it is gone.
    if (m_pAcceptActual) m_pAcceptActual->StopListen(RT_OK);
    ReleaseAcceptor_n();
}

// For callers that already hold a reference; others must use AddReferenceIfAlive.
unsigned CRtAcceptorThreadProxy::AddReference() {
    return CRtReferenceControlT<CRtMutexThread>::AddReference();
}

// Dropping the count to 0 sets m_bReleased through OnReferenceDestory. Comparing the flag before
// and after, under the lock, lets one caller alone see the change and launch the deletion.
unsigned CRtAcceptorThreadProxy::ReleaseReference() {
    unsigned count;
    bool bLast;
    {
        CRtMutexGuardT<CRtMutexThread> guard(m_LifeMutex);
        bool bWasAlive = !m_bReleased;
        count = CRtReferenceControlT<CRtMutexThread>::ReleaseReference();
        bLast = bWasAlive && m_bReleased;
    }
    // Outside the lock: the deletion may run on the network thread at once.
    if (bLast) (new CRtEventDeleteT<CRtAcceptorThreadProxy>(this))->Launch(m_pThreadNetwork);
    // A local copy, because the proxy may already be deleted here.
    return count;
}

// Shares m_LifeMutex with ReleaseReference, so the count cannot drop to 0 between the check and
// the increment.
bool CRtAcceptorThreadProxy::AddReferenceIfAlive() {
    CRtMutexGuardT<CRtMutexThread> guard(m_LifeMutex);
    if (m_bReleased) return false;
    CRtReferenceControlT<CRtMutexThread>::AddReference();
    return true;
}

void CRtAcceptorThreadProxy::OnReferenceDestory() {
    // Under m_LifeMutex; ReleaseReference launches the deletion once the lock is left.
    m_bReleased = true;
}

int CRtAcceptorThreadProxy::StartListen(IRtAcceptorConnectorSink* aSink, CRtInetAddr const& aLocal) {
    RT_ASSERTE_RETURN(CRtStopFlag::IsFlagStopped(), RT_ERROR_ALREADY_INITIALIZED);
    RT_ASSERTE_RETURN(aSink, RT_ERROR_INVALID_ARG);
    RT_ASSERTE_RETURN(m_pThreadNetwork, RT_ERROR_NOT_INITIALIZED);

    // Set before the event is sent, since a peer may be accepted before SendEvent returns.
    ResetSink(aSink);
    IRtEventQueue* pQueue = m_pThreadNetwork->GetEventQueue();
    int rv = pQueue ? pQueue->SendEvent(new CEventStartListen(this, aLocal)) : RT_ERROR_NOT_INITIALIZED;
    if (RT_SUCCEEDED(rv)) {
        SetStartFlag();
        return RT_OK;
    }
    RT_WARNING_TRACE_THIS("CRtAcceptorThreadProxy::StartListen, SendEvent() failed.");
    ResetSink(nullptr);
    return rv;
}

int CRtAcceptorThreadProxy::StopListen(int aReason) {
    if (CRtStopFlag::IsFlagStopped()) return RT_OK;
    // The listener is cut off here at once, although the network thread goes on accepting until
    // the event runs.
    SetStopFlag();
    ResetSink(nullptr);
    IRtEvent* pEvent = new CEventStopListen(this, aReason);
    IRtEventQueue* pQueue = m_pThreadNetwork->GetEventQueue();
    if (!pQueue) {
        // The event never entered a queue, so it is destroyed here, which also gives back its
        // reference to the proxy.
        pEvent->OnDestorySelf();
        return RT_ERROR_NOT_INITIALIZED;
    }
    return pQueue->PostEvent(pEvent);
}

void CRtAcceptorThreadProxy::ReleaseAcceptor_n() {
    m_pAcceptActual = nullptr;
}
