/*
 * Asks a controller for a server and turns its answer into a final report or another attempt.
 * PingRequest builds the request for the ping type and SendRequest sends it; OnReceiveData stores
 * the answered code in m_rtPing, then redirects, retries or reports to the sink, and PingTimeOut
 * reports the stored code with empty addresses. A null m_pSink suppresses both reports and new
 * attempts.
 */
#include "zqping.h"

#include "RtDebug.h"
#include "RtLog.h"

namespace {

// The answer carries no protocol; controllers are reached over TCP like those of the list.
TransportAddress RedirectTarget(TransportAddress aAddress) {
    aAddress.protocol = NET_PROTOCOL_TCP;
    return aAddress;
}

}  // namespace

CZQPing::CZQPing(CRtString const& aClusterId, unsigned short aCount, CRtString const* aServers,
                 IZQPingSink* aSink, CCmUserID const& aUser, unsigned char aPingType, int aFlag)
    : CPingBase(aClusterId, aCount, aServers, aFlag), m_pSink(aSink), m_userId(aUser), m_pingType(aPingType) {
    RT_INFO_TRACE_THIS("CZQPing::CZQPing, pSink=" << (void*)aSink);
}

void CZQPing::PingRequest() {
    RT_INFO_TRACE_THIS("CZQPing::PingRequest, pingType=" << static_cast<unsigned>(m_pingType));
    if (m_pingType == PING_TYPE_IM) return SendRequest(CGcClientPduImPingRqst(m_clusterId, m_userId));
    if (m_pingType == PING_TYPE_QY) return SendRequest(CGcClientPduQyPingRqst(m_clusterId, m_userId));
    RT_WARNING_TRACE_THIS("CZQPing::PingRequest, Error ping type: " << static_cast<unsigned>(m_pingType));
}

void CZQPing::SendRequest(CGcPduBase const& aRequest) {
    RT_ASSERTE_RETURN_VOID(m_connection.Get());
    CRtMessageBlock block(static_cast<unsigned>(aRequest.GetLength()));
    int rv = aRequest.Encode(block);
    // A failed encode or send is only logged; the sink is not told from here.
    if (RT_SUCCEEDED(rv)) rv = m_connection->SendData(block, 1, RTRUDP_RELIABLE_ORDERED, 0, -1);
    RT_INFO_TRACE_THIS("CZQPing::PingRequest, send " << (RT_SUCCEEDED(rv) ? "succeeded" : "failed") << ", rv=" << rv);
}

void CZQPing::PingTimeOut() {
    RT_INFO_TRACE_THIS("CZQPing::PingTimeOut, result=" << m_rtPing);
    // The code can be that of an earlier answer: after ORVO_ERROR_GC_SERVER_UNAVAILABLE, a retry
    // that gets no reply can time out with it.
    if (m_pSink) m_pSink->OnPingResult(m_rtPing, TransportAddress(), TransportAddress());
}

void CZQPing::OnReceiveData(CGcPduBase* aPdu) {
    // Both ping types expect this one answer class; a different pdu, or null, gives a null pointer
    // and leads to a new attempt while there is a sink.
    CGcClientPduImPingRspn* pPingResponse = dynamic_cast<CGcClientPduImPingRspn*>(aPdu);
    if (m_pingType > PING_TYPE_QY || !pPingResponse) {
        RT_ASSERTE(pPingResponse);
        // The response timer is already cancelled: without a new attempt the ping would end here.
        if (m_pSink) Ping();
        return;
    }
    m_rtPing = pPingResponse->m_result;
    RT_INFO_TRACE_THIS("CZQPing::OnReceiveData, Result:" << m_rtPing);
    if (!m_pSink) return;
    switch (m_rtPing) {
        case ORVO_ERROR_GC_REDIRECT:
            RT_INFO_TRACE_THIS("CZQPing::OnReceiveData, ORVO_ERROR_GC_REDIRECT, redirect and reping");
            // The target is inserted before Ping so that the new attempt can use it; the sink
            // hears nothing of a redirect.
            InsertRedirectAddress(std::vector<TransportAddress>(1, RedirectTarget(pPingResponse->m_firstAddress)));
            Ping();
            return;
        case ORVO_ERROR_GC_SERVER_UNAVAILABLE:
            RT_INFO_TRACE_THIS("CZQPing::OnReceiveData, ORVO_ERROR_GC_SERVER_UNAVAILABLE, Ping Again!");
            // An interim notice, not the end of the ping.
            m_pSink->OnPingGCResult(GC_RESULT_NO_SERVER);
            // The owner may have started a new login from inside the report.
            if (m_pSink) Ping();
            return;
        case ORVO_ERROR_GC_INVALID_CLUSTER:
            RT_INFO_TRACE_THIS("CZQPing::OnReceiveData, Invalid ClusterID , Ping Again!");
            break;
        default:
            break;
    }
    // Success and the remaining failures both end here, so the sink must check the code before it
    // uses the addresses.
    TransportAddress server;
    PrepareServerAddress(pPingResponse->m_firstAddress, server);
    m_pSink->OnPingResult(m_rtPing, server, pPingResponse->m_secondAddress);
}
