/*
 * Runs one inner connector, chosen by type in Init, and merges its result, the time-out and an
 * immediate start failure into one path to the sink. AsycConnect opens an attempt by clearing
 * m_bClosed; the inner connector or the reactor timer ends it through OnConnectIndication.
 * Whichever comes first closes the attempt, and m_bClosed then turns the other away. Init must
 * succeed before AsycConnect can work.
 */
#include "RtConnectorWrapper.h"

#include <errno.h>
#include <stdint.h>

#include <new>

#include "RtConnectorProxy.h"
#include "RtConnectorTcp.h"
#include "RtConnectorUdp.h"
#include "RtSystemErrorInfo.h"
#include "RtThreadManager.h"

namespace {

// The reason travels inside the timer's pointer argument itself, so nothing is allocated or freed:
// 20005 goes in as a pointer value and ArgToReason turns it back into 20005.
void* ReasonToArg(int aReason) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(aReason));
}

int ArgToReason(void* aArg) {
    return static_cast<int>(reinterpret_cast<intptr_t>(aArg));
}

}  // namespace

// Starting closed means idle. It also lets Close_i return before it touches the reactor pointer,
// which is null until Init.
CRtConnectorWrapper::CRtConnectorWrapper()
    : m_pReactor(nullptr), m_pSink(nullptr), m_pConnector(nullptr), m_bClosed(true) {}

CRtConnectorWrapper::~CRtConnectorWrapper() {
    Close_i();
    delete m_pConnector;
}

int CRtConnectorWrapper::Init(unsigned int aType) {
    // Only a successful Init sets m_pConnector, so after a bad type or a failed allocation Init
    // may be called again.
    RT_ASSERTE_RETURN(!m_pConnector, RT_ERROR_ALREADY_INITIALIZED);
    m_pReactor = CRtThreadManager::Instance()->GetThreadReactor(CRtThreadManager::TT_NETWORK);
    RT_ASSERTE_RETURN(m_pReactor, RT_ERROR_NOT_INITIALIZED);

    switch (aType) {
        case TYPE_TCP:
            m_pConnector = new (std::nothrow) CRtConnectorTcpT<CRtConnectorWrapper>(m_pReactor, this);
            break;
        case TYPE_UDP:
            m_pConnector = new (std::nothrow) CRtConnectorUdpT<CRtConnectorWrapper>(m_pReactor, this);
            break;
        case TYPE_TCP_PROXY:
            // Without a configured proxy the connect reports 20005.
            m_pConnector = new (std::nothrow) CRtConnectorProxyT<CRtConnectorWrapper>(m_pReactor, this);
            break;
        default:
            RT_ERROR_TRACE_THIS("CRtConnectorWrapper::Init, error type=" << aType);
            Close_i();
            return RT_ERROR_INVALID_ARG;
    }
    if (m_pConnector) return RT_OK;
    Close_i();
    return RT_ERROR_OUT_OF_MEMORY;
}

unsigned CRtConnectorWrapper::AddReference() {
    return CRtReferenceControlTimerDeleteT<CRtMutexNullSingleThread>::AddReference();
}

unsigned CRtConnectorWrapper::ReleaseReference() {
    return CRtReferenceControlTimerDeleteT<CRtMutexNullSingleThread>::ReleaseReference();
}

void CRtConnectorWrapper::OnReferenceDestory() {
    // Silenced at once; deleted later, since the last release may come from inside our own callback.
    Close_i();
    CRtReferenceControlTimerDeleteT<CRtMutexNullSingleThread>::OnReferenceDestory();
}

int CRtConnectorWrapper::IsConnector() {
    return 1;
}

int CRtConnectorWrapper::AsycConnect(IRtAcceptorConnectorSink* aSink, CRtInetAddr const& aPeer,
                                     CRtTimeValue* aTimeout, CRtInetAddr* aLocal) {
    RT_ASSERTE_RETURN(aSink, RT_ERROR_INVALID_ARG);
    RT_ASSERTE_RETURN(m_pReactor, RT_ERROR_NOT_INITIALIZED);
    // One connect at a time: a second one would end the first without its own indication.
    RT_ASSERTE_RETURN(m_bClosed, RT_ERROR_ALREADY_INITIALIZED);
    m_pSink = aSink;
    // Opened before the inner Connect, because OnConnectIndication drops whatever arrives while
    // m_bClosed is set.
    m_bClosed = false;

    // Anything but -1 means under way, a pending name lookup included. Without aTimeout no timer
    // runs, and the attempt lasts until the inner connector reports or the caller cancels.
    if (m_pConnector && m_pConnector->Connect(aPeer, aLocal) != -1) {
        return aTimeout ? ScheduleReport_i(RT_ERROR_NETWORK_CONNECT_TIMEOUT, *aTimeout) : RT_OK;
    }
    RT_WARNING_TRACE_THIS("CRtConnectorWrapper::AsycConnect, connect failed. addr="
                          << aPeer.GetIpDisplayName() << " err=" << RtGetSystemErrorInfo(errno));
    // The caller normally gets RT_OK even though the connect has failed already; the sink hears of
    // the error from a zero-delay timer, after this call has returned.
    return ScheduleReport_i(RT_ERROR_NETWORK_CONNECT_ERROR, CRtTimeValue::s_tvZero);
}

int CRtConnectorWrapper::ScheduleReport_i(int aReason, CRtTimeValue const& aDelay) {
    int rv = m_pReactor->ScheduleTimer(this, ReasonToArg(aReason), aDelay, 1);
    if (rv == RT_ERROR_FOUND) rv = RT_OK;
    // Refused at once instead: without the timer the sink might never hear of this connect.
    if (RT_FAILED(rv)) Close_i();
    return rv;
}

int CRtConnectorWrapper::CancelConnect() {
    Close_i();
    m_pSink = nullptr;
    return RT_OK;
}

void CRtConnectorWrapper::OnTimeout(CRtTimeValue const& aCurTime, void* aArg) {
    (void)aCurTime;
    int reason = ArgToReason(aArg);
    switch (reason) {
        case RT_ERROR_NETWORK_CONNECT_ERROR:
            RT_INFO_TRACE_THIS("CRtConnectorWrapper::OnTimeout, connect failed.");
            break;
        case RT_ERROR_NETWORK_CONNECT_TIMEOUT:
            RT_INFO_TRACE_THIS("CRtConnectorWrapper::OnTimeout, connect timeout.");
            break;
        default:
            RT_ERROR_TRACE_THIS("CRtConnectorWrapper::OnTimeout, unkown nReason=" << reason);
            return;
    }
    // Takes the same path as an inner result, so a time-out also closes the inner connector that
    // is still trying.
    OnConnectIndication(reason, nullptr, m_pConnector);
}

void CRtConnectorWrapper::OnConnectIndication(int aReason, IRtTransport* aTrpt, IRtConnectorInternal* aId) {
    (void)aId;
    RT_ASSERTE_RETURN_VOID(m_pSink);
    if (m_bClosed) return;
    // Held across the close: closing the inner connector may drop its own reference.
    CRtAutoPtr<IRtTransport> transport(aTrpt);
    // Closed before the sink runs, so that the sink may call AsycConnect again from inside the
    // indication without being refused as already under way.
    Close_i();
    m_pSink->OnConnectIndication(aReason, aReason == RT_OK ? aTrpt : nullptr, this);
}

void CRtConnectorWrapper::Close_i() {
    if (m_bClosed) return;
    // Set first, so a report made by the inner connector during its own Close is dropped. The
    // reactor is non-null here, since AsycConnect checks it before opening.
    m_bClosed = true;
    if (m_pConnector) m_pConnector->Close();
    m_pReactor->CancelTimer(this);
}
