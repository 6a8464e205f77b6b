/*
 * Drives the controller pings: a request goes out over the engine's connection, and the answer
 * ends up at a conference or a sink. PingRequest, OnReceiveData and PingTimeOut override the
 * engine's hooks, and m_PingStatus carries an attempt from one to the next. CConfPing may answer a
 * reply by calling Ping again, for instance after a redirect. CConfPingFirst waits for two replies
 * in either order, while CConfPingNonFirst is done after one.
 */
#include "confping.h"

#include <memory>

#include "RtDebug.h"
#include "RtLog.h"
#include "conference.h"

namespace {

// Encodes into a block sized by the PDU's own length. A null connection gives
// RT_ERROR_INVALID_STATE and a failed Encode its own code, in both cases before anything is sent.
int SendPingPdu(IConnection* aConnection, CGcPduBase const& aPdu) {
    RT_ASSERTE_RETURN(aConnection, RT_ERROR_INVALID_STATE);
    CRtMessageBlock block(static_cast<unsigned>(aPdu.GetLength()));
    int rv = aPdu.Encode(block);
    if (RT_FAILED(rv)) return rv;
    return aConnection->SendData(block, 1, RTRUDP_RELIABLE_ORDERED, 0, -1);
}

}  // namespace

// ---- CConfPing

CConfPing::CConfPing(unsigned short aCount, CRtString const* aControllers, int aIsSingleServer,
                     CConference* aConference)
    : CPingBase(aConference->GetConfDetail().cluster, aCount, aControllers, aIsSingleServer),
      m_conference(aConference),
      m_wControllerCount(0) {
    RT_INFO_TRACE_THIS("CConfPing::CConfPing, conference=" << (void*)aConference);
    // The base class gets the full list, while this copy stops at MAX_KEPT_CONTROLLERS: eight
    // controllers leave m_wControllerCount at 5, and a null array leaves it at 0.
    for (unsigned short i = 0; aControllers && i < aCount && i < MAX_KEPT_CONTROLLERS; ++i)
        m_controllers[m_wControllerCount++] = aControllers[i];
}

CConfPing::~CConfPing() {
    RT_INFO_TRACE_THIS("CConfPing::~CConfPing, ");
}

// Without a main conference the request carries 0 as the main server's ID. A failed send is just
// logged, because the hook has no result to return.
void CConfPing::PingRequest() {
    CConference* pMain = m_conference->GetMainConference();
    COrvoRosterInfo const& self = m_conference->GetSelfRoster();
    CGcClientPduConfPingRqst request(m_conference->GetConfDetail(), self.GetUserID(), self.GetArea(), self.GetRole(),
                                     CGcClientPduConfPingRqst::SERVER_TYPE_CONFERENCE,
                                     pMain ? pMain->GetServerId() : 0);
    int rv = SendPingPdu(m_connection.Get(), request);
    if (RT_FAILED(rv)) RT_WARNING_TRACE_THIS("CConfPing::PingRequest, send failed, rv=" << rv);
}

// Reports whatever m_rtPing holds, which after an earlier answer is that answer's result. The zero
// server ID, null list and empty address go with it because no server was found.
void CConfPing::PingTimeOut() {
    m_conference->OnPingResult(m_rtPing, 0, 0, nullptr, TransportAddress());
}

void CConfPing::OnReceiveData(CGcPduBase* aPdu) {
    CGcClientPduConfPingRspn* answer = dynamic_cast<CGcClientPduConfPingRspn*>(aPdu);
    if (!answer) {
        // Nothing else ends an attempt whose response timer is already cancelled.
        RT_WARNING_TRACE_THIS("CConfPing::OnReceiveData, unknown pdu type=" << aPdu->GetType());
        Ping();
        return;
    }
    m_rtPing = answer->m_result;
    // Set ahead of the branches below, so that both repings start from the idle status.
    m_PingStatus = PING_STATUS_IDLE;
    if (m_rtPing == CGcClientPduConfPingRspn::RESULT_SERVER_UNAVAILABLE) {
        RT_INFO_TRACE_THIS("CConfPing::OnReceiveData, ORVO_ERROR_GC_SERVER_UNAVAILABLE, reping");
        Ping();
        return;
    }
    if (m_rtPing == CGcClientPduConfPingRspn::RESULT_REDIRECT) {
        RT_INFO_TRACE_THIS("CConfPing::OnReceiveData, ConfSysErrCode_Server_GC_Redirect, redirect and reping");
        // The redirect targets have to be in the list before Ping starts the next attempt.
        InsertRedirectAddress(answer->m_srcServers);
        Ping();
        return;
    }
    RT_INFO_TRACE_THIS("CConfPing::OnReceiveData,result = " << m_rtPing);
    // A non-zero return means the conference has dealt with the result as a billing error, so
    // OnPingResult must not follow.
    if (m_conference->HandleBillingErr(m_rtPing) != 0) return;
    // The array is owned here and freed on return, so OnPingResult has to copy what it keeps. When
    // no array comes back the count is forced to 0, so that it never promises entries behind a
    // null pointer.
    std::unique_ptr<TransportAddress[]> servers(PrepareServerAddress(answer->m_srcServers));
    m_conference->OnPingResult(m_rtPing, answer->m_serverID,
                               servers ? static_cast<unsigned short>(answer->m_srcServers.size()) : 0, servers.get(),
                               answer->m_topServer);
}

// ---- CConfPingEx

CConfPingEx::CConfPingEx(unsigned short aCount, CRtString const* aControllers, int aIsSingleServer,
                         CConference* aConference)
    : CPingBaseEx(aConference->GetConfDetail().cluster, aCount, aControllers, aIsSingleServer),
      m_conference(aConference) {}

int CConfPingEx::Send(CGcPduBase const& aPdu) {
    return SendPingPdu(m_connection.Get(), aPdu);
}

// ---- CConfPingFirst

void CConfPingFirst::PingRequest() {
    // Completion needs both answers, so the second request is pointless once the first could not
    // be sent.
    int rv = Send(CGcClientPduGetClientPublicAddressRqst());
    if (RT_FAILED(rv)) {
        RT_WARNING_TRACE_THIS("CConfPingFirst::PingRequest, send clntPubAddrRqst failed, rv=" << rv);
        return;
    }
    CGcClientPduGetPingServerAddressRqst request;
    RT_INFO_TRACE_THIS("CConfPingFirst::PingRequest " << request.m_dwWord);
    rv = Send(request);
    if (RT_FAILED(rv)) RT_WARNING_TRACE_THIS("CConfPingFirst::PingRequest, send pingSvrAddrRqst failed, rv=" << rv);
}

void CConfPingFirst::OnReceiveData(CGcPduBase* aPdu) {
    // Answers still under way when the attempt completed would complete it again.
    if (m_PingStatus == PING_STATUS_COMPLETE) return;
    // own is the status this answer leads to, other the one that shows its counterpart is already
    // in. If the public address comes first, the status becomes 3; the server answer then finds
    // other equal to 3 and completes. A repeated address answer overwrites m_publicAddress and
    // leaves the status at 3.
    int own = 0;
    int other = 0;
    if (auto* address = dynamic_cast<CGcClientPduGetClientPublicAddressRspn*>(aPdu)) {
        m_publicAddress = address->m_publicAddress;
        RT_INFO_TRACE_THIS("CConfPingFirst::OnReceiveData, got client public address, addr=" << m_publicAddress);
        own = PING_STATUS_PUBADDR_RECEIVED;
        other = PING_STATUS_PINGSVR_RECEIVED;
    } else if (auto* servers = dynamic_cast<CGcClientPduGetPingServerAddressRspn*>(aPdu)) {
        m_isp = servers->m_first;
        RT_INFO_TRACE_THIS("CConfPingFirst::OnReceiveData, got ping server addresses, size=" << m_isp.servers.size());
        own = PING_STATUS_PINGSVR_RECEIVED;
        other = PING_STATUS_PUBADDR_RECEIVED;
    } else {
        RT_WARNING_TRACE_THIS("CConfPingFirst::OnReceiveData, unknown pdu type=" << aPdu->GetType());
        return;
    }
    if (m_PingStatus == other)
        HandleCompleted();
    else
        m_PingStatus = own;
}

// The status turns complete before the sink runs, so an answer handled from within that call is
// dropped by OnReceiveData. The connection is closed even when no sink is set.
void CConfPingFirst::HandleCompleted() {
    m_responseTimer.Cancel();
    m_PingStatus = PING_STATUS_COMPLETE;
    if (m_sink) m_sink->OnPingSuccess(m_publicAddress, m_isp);
    Disconnect();
}

void CConfPingFirst::PingTimeOut() {
    RT_ASSERTE_RETURN_VOID(m_sink);
    m_sink->OnPingFailure();
}

// ---- CConfPingNonFirst

void CConfPingNonFirst::PingRequest() {
    RT_INFO_TRACE_THIS("CConfPingNonFirst::PingRequest");
    int rv = Send(CGcClientPduGetClientPublicAddressRqst());
    if (RT_FAILED(rv)) RT_WARNING_TRACE_THIS("CConfPingNonFirst::PingRequest, send failed, rv=" << rv);
}

// Disconnects after an answer of either kind, where CConfPingFirst stays connected on an unknown
// PDU and goes on waiting. The timer is cancelled just for the expected answer.
void CConfPingNonFirst::OnReceiveData(CGcPduBase* aPdu) {
    if (auto* address = dynamic_cast<CGcClientPduGetClientPublicAddressRspn*>(aPdu)) {
        RT_INFO_TRACE_THIS("CConfPingNonFirst::OnReceiveData, got client public address, addr="
                           << address->m_publicAddress);
        m_responseTimer.Cancel();
        m_PingStatus = PING_STATUS_COMPLETE;
        if (m_sink) m_sink->OnPingSuccess(address->m_publicAddress);
    } else {
        // The response timer runs on and moves to the next controller.
        RT_WARNING_TRACE_THIS("CConfPingNonFirst::OnReceiveData, unknown pdu type=" << aPdu->GetType());
    }
    RT_INFO_TRACE_THIS("CConfPingNonFirst::OnReceiveData, disconnect connection conn=" << (void*)m_connection.Get());
    Disconnect();
}

void CConfPingNonFirst::PingTimeOut() {
    RT_ASSERTE_RETURN_VOID(m_sink);
    m_sink->OnPingFailure();
}
