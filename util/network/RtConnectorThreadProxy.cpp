#include "RtConnectorThreadProxy.h"

#include <new>

#include "RtConnectionManager.h"
#include "RtEventDelete.h"
#include "RtInetAddr.h"
#include "RtThread.h"
#include "RtThreadManager.h"
#include "RtTimeValue.h"

// Network thread: makes and starts the real connector with copies of the caller's arguments.
class CEventAsycConnect : public IRtEvent {
public:
    CEventAsycConnect(CRtConnectorThreadProxy* aProxy, CRtInetAddr const& aPeer, CRtTimeValue* aTimeout,
                      CRtInetAddr* aLocal)
        : m_pProxy(aProxy), m_Peer(aPeer), m_bTimeout(aTimeout != nullptr), m_bLocal(aLocal != nullptr) {
        if (aTimeout) m_Timeout = *aTimeout;
        if (aLocal) m_Local = *aLocal;
    }

    int OnEventFire() override {
        return m_pProxy->Connect_n(m_Peer, m_bTimeout ? &m_Timeout : nullptr, m_bLocal ? &m_Local : nullptr);
    }

private:
    CRtAutoPtr<CRtConnectorThreadProxy> m_pProxy;
    CRtInetAddr m_Peer;
    CRtTimeValue m_Timeout;
    CRtInetAddr m_Local;
    bool m_bTimeout;
    bool m_bLocal;
};

// User thread: what the network thread reported for a cancelled connect has all arrived before it.
class CEventCancelConnectDone : public IRtEvent {
public:
    explicit CEventCancelConnectDone(CRtConnectorThreadProxy* aProxy) : m_pProxy(aProxy) {}

    int OnEventFire() override {
        m_pProxy->OnCancelDone();
        return RT_OK;
    }

private:
    CRtAutoPtr<CRtConnectorThreadProxy> m_pProxy;
};

// Network thread: cancels and releases the real connector, then tells the user thread.
class CEventCancelConnect : public IRtEvent {
public:
    explicit CEventCancelConnect(CRtConnectorThreadProxy* aProxy) : m_pProxy(aProxy) {}

    int OnEventFire() override {
        int rv = m_pProxy->CancelConnect_n();
        if (IRtEventQueue* pQueue = m_pProxy->GetThreadUser()->GetEventQueue())
            pQueue->PostEvent(new CEventCancelConnectDone(m_pProxy.Get()));
        return rv;
    }

private:
    CRtAutoPtr<CRtConnectorThreadProxy> m_pProxy;
};

CRtConnectorThreadProxy::CRtConnectorThreadProxy(unsigned aType, CRtThread* aThreadNetwork,
                                                 CRtThread* aThreadUser)
    : CRtAcceptorConnectorSinkThreadProxyT<CRtConnectorThreadProxy>(this),
      m_pThreadUser(aThreadUser),
      m_pThreadNetwork(aThreadNetwork),
      m_dwType(aType),
      m_nCancelsInFlight(0),
      m_bReleased(false) {
    CRtThreadManager* pManager = CRtThreadManager::Instance();
    if (!m_pThreadNetwork && pManager) m_pThreadNetwork = pManager->GetThread(CRtThreadManager::TT_NETWORK);
    if (!m_pThreadUser && pManager) m_pThreadUser = pManager->GetThread(CRtThreadManager::TT_CURRENT);
}

CRtConnectorThreadProxy::~CRtConnectorThreadProxy() {
    ReleaseConnector_n();
}

unsigned CRtConnectorThreadProxy::AddReference() {
    return CRtReferenceControlT<CRtMutexThread>::AddReference();
}

unsigned CRtConnectorThreadProxy::ReleaseReference() {
    unsigned count;
    bool bDestroy;
    {
        CRtMutexGuardT<CRtMutexThread> guard(m_LifeMutex);
        bool bWasReleased = m_bReleased;
        count = CRtReferenceControlT<CRtMutexThread>::ReleaseReference();
        bDestroy = !bWasReleased && m_bReleased;
    }
    if (bDestroy) Destroy();
    return count;
}

void CRtConnectorThreadProxy::Destroy() {
    // Always through the network thread's queue: the real connector lives there, and the last
    // reference may go inside one of its callbacks.
    if (m_pThreadNetwork) {
        (new CRtEventDeleteT<CRtConnectorThreadProxy>(this))->Launch(m_pThreadNetwork);
    } else {
        delete this;
    }
}

void CRtConnectorThreadProxy::OnReferenceDestory() {
    // Under m_LifeMutex; the deletion itself is launched once the lock is left.
    m_bReleased = true;
}

bool CRtConnectorThreadProxy::AddReferenceIfAlive() {
    CRtMutexGuardT<CRtMutexThread> guard(m_LifeMutex);
    if (m_bReleased) return false;
    AddReference();
    return true;
}

int CRtConnectorThreadProxy::AsycConnect(IRtAcceptorConnectorSink* aSink, CRtInetAddr const& aPeer,
                                         CRtTimeValue* aTimeout, CRtInetAddr* aLocal) {
    RT_ASSERTE_RETURN(aSink, RT_ERROR_INVALID_ARG);
    // A second connect would end the first without its indication.
    RT_ASSERTE_RETURN(CRtStopFlag::IsFlagStopped(), RT_ERROR_ALREADY_INITIALIZED);
    RT_ASSERTE_RETURN(m_pThreadNetwork && m_pThreadUser, RT_ERROR_NOT_INITIALIZED);

    ResetSink(aSink);
    int rv = PostToNetwork(new (std::nothrow) CEventAsycConnect(this, aPeer, aTimeout, aLocal));
    if (RT_FAILED(rv)) {
        ResetSink(nullptr);
        return rv;
    }
    SetStartFlag();
    return RT_OK;
}

int CRtConnectorThreadProxy::CancelConnect() {
    if (CRtStopFlag::IsFlagStopped()) return RT_OK;
    SetStopFlag();
    ResetSink(nullptr);
    ++m_nCancelsInFlight;
    int rv = PostToNetwork(new (std::nothrow) CEventCancelConnect(this));
    if (RT_FAILED(rv)) --m_nCancelsInFlight;
    return rv;
}

int CRtConnectorThreadProxy::Connect_n(CRtInetAddr const& aPeer, CRtTimeValue* aTimeout,
                                       CRtInetAddr* aLocal) {
    ReleaseConnector_n();
    int rv = CRtConnectionManager::Instance()->CreateConnectionClient(m_dwType, *m_pConActual.ParaOut());
    if (RT_FAILED(rv)) {
        RT_ERROR_TRACE_THIS(
            "CEventAsycConnect::OnEventFire, can't create connector in the network thread. rv=" << rv);
    } else {
        rv = m_pConActual->AsycConnect(this, aPeer, aTimeout, aLocal);
        if (RT_FAILED(rv)) ReleaseConnector_n();
    }
    // The caller hears of a connect that never started like of any other failure.
    if (RT_FAILED(rv)) OnConnectIndication(rv, nullptr, nullptr);
    return rv;
}

int CRtConnectorThreadProxy::CancelConnect_n() {
    if (!m_pConActual) return RT_ERROR_NULL_POINTER;
    ReleaseConnector_n();
    return RT_OK;
}

void CRtConnectorThreadProxy::ReleaseConnector_n() {
    if (!m_pConActual) return;
    // Silenced first: whoever else may hold the connector, it must not report to this proxy again.
    m_pConActual->CancelConnect();
    m_pConActual = nullptr;
}

int CRtConnectorThreadProxy::PostToNetwork(IRtEvent* aEvent) {
    RT_ASSERTE_RETURN(aEvent, RT_ERROR_OUT_OF_MEMORY);
    IRtEventQueue* pQueue = m_pThreadNetwork->GetEventQueue();
    if (!pQueue) {
        aEvent->OnDestorySelf();
        return RT_ERROR_NULL_POINTER;
    }
    return pQueue->PostEvent(aEvent);
}
