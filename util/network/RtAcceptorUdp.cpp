/*
 * Hands the listening to the shared endpoint manager and keeps what is needed to undo it: the
 * address and the started flag.
 */
#include "RtAcceptorUdp.h"

#include "RtDebug.h"
#include "RtUdpEndpoint.h"

CRtAcceptorUdp::CRtAcceptorUdp() : m_pEndpointManager(CRtUdpEndpointManager::Instance()), m_nSyncOnly(0) {}

CRtAcceptorUdp::~CRtAcceptorUdp() {
    StopListen(RT_OK);
}

int CRtAcceptorUdp::StartListen(IRtAcceptorConnectorSink* aSink, CRtInetAddr const& aLocal) {
    // Listening on a second address would lose the first one.
    RT_ASSERTE_RETURN(CRtStopFlag::IsFlagStopped(), RT_ERROR_ALREADY_INITIALIZED);
    // Nothing is recorded until the manager succeeds, so after a failed start StopListen does not
    // call it.
    int rv = m_pEndpointManager->StartListen(this, aSink, aLocal, m_nSyncOnly);
    if (RT_FAILED(rv)) return rv;
    m_ListenAddr = aLocal;
    m_pSink = aSink;
    SetStartFlag();
    return RT_OK;
}

int CRtAcceptorUdp::StopListen(int /*aReason*/) {
    if (!CRtStopFlag::IsFlagStopped()) {
        m_pEndpointManager->StopListen(m_ListenAddr);
        SetStopFlag();
    }
    m_pSink = nullptr;
    return RT_OK;
}
