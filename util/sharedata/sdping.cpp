/*
 * Builds and sends the share-data ping and sorts the replies. PingRequest wraps the block from
 * EncodeGroupBlock in a request and sends it on m_connection. OnReceiveData either calls Ping()
 * for another try or ends in m_group.OnPingResult, as PingTimeOut does. m_rtPing carries the
 * latest reply's result between these calls, so a timeout reports it too.
 */
#include "sdping.h"

#include <memory>
#include <new>

#include "OrvoPduStream.h"
#include "RtDebug.h"
#include "RtLog.h"
#include "sdcligroup.h"

CSDPing::CSDPing(unsigned short aControllerCount, CRtString const* aControllers, int aIsSingleServer,
                 CSDCliGroup& aGroup)
    : CPingBase(aGroup.GetGroupInfo().reserved1, aControllerCount, aControllers, aIsSingleServer), m_group(aGroup) {
    RT_INFO_TRACE_THIS("CSDPing::CSDPing, sdgroup =" << aGroup.GetGroupID());
}

CSDPing::~CSDPing() {
    RT_INFO_TRACE_THIS("CSDPing::~CSDPing, ");
}

// On success the caller owns aBlock; on failure it is null. With a 2-byte groupID, a 3-byte name
// and the other strings empty, the length is 14 + 5 = 19.
int CSDPing::EncodeGroupBlock(CSDGroupInfo const& aInfo, CRtMessageBlock*& aBlock) {
    unsigned const length = GROUP_BLOCK_FIXED_LENGTH + static_cast<unsigned>(aInfo.groupID.size() + aInfo.name.size() +
                                                                              aInfo.area.size() + aInfo.reserved2.size());
    aBlock = new (std::nothrow) CRtMessageBlock(length);
    RT_ASSERTE_RETURN(aBlock, RT_ERROR_OUT_OF_MEMORY);
    CRtByteStreamIntel os(*aBlock);
    os << aInfo.groupID << static_cast<unsigned short>(aInfo.type & 0xFFFF) << aInfo.name << aInfo.p2p << aInfo.area
       << aInfo.reserved2;
    if (os.IsGood()) return RT_OK;
    delete aBlock;
    aBlock = nullptr;
    return RT_ERROR_FAILURE;
}

void CSDPing::PingRequest() {
    CSDGroupInfo const& info = m_group.GetGroupInfo();
    CRtMessageBlock* raw = nullptr;
    int rv = EncodeGroupBlock(info, raw);
    // Declared before pingRequest and aData, so it is destroyed after both and the block outlives
    // the request that refers to it.
    std::unique_ptr<CRtMessageBlock> group(raw);
    RT_ASSERTE_RETURN_VOID(RT_SUCCEEDED(rv));
    CGcClientPduSDGroupPingRqst pingRequest(info.reserved1, info.groupID, m_group.GetUserID(), CRtString(),
                                            m_group.GetUser().GetArea(), info.area, *group);
    CRtMessageBlock aData(static_cast<unsigned>(pingRequest.GetLength()));
    rv = pingRequest.Encode(aData);
    RT_ASSERTE_TEXT(RT_SUCCEEDED(rv), "RT_SUCCEEDED(pingRequest.Encode(aData))");
    if (RT_SUCCEEDED(rv) && m_connection) m_connection->SendData(aData, 1, RTRUDP_RELIABLE_ORDERED, 0, -1);
    // The group block was linked behind the fields.
    aData.DestroyChained();
}

void CSDPing::PingTimeOut() {
    // Holds a reference so the object survives if the group lets go of its ping inside
    // OnPingResult.
    CRtAutoPtr<CSDPing> self(this);
    m_group.OnPingResult(m_rtPing, 0, 0, nullptr, TransportAddress());
}

void CSDPing::OnReceiveData(CGcPduBase* aPdu) {
    CRtAutoPtr<CSDPing> self(this);
    CGcClientPduSDGroupPingRspn* answer = dynamic_cast<CGcClientPduSDGroupPingRspn*>(aPdu);
    if (!answer) {
        // Its response timer is cancelled already: only moving on ends this controller's turn.
        RT_WARNING_TRACE_THIS("CSDPing::OnReceiveData, unknown pdu type=" << aPdu->GetType());
        Ping();
        return;
    }
    m_rtPing = answer->m_result;
    // Set before both Ping() and OnPingResult, so neither runs with the old status.
    m_PingStatus = PING_STATUS_IDLE;
    if (m_rtPing == CGcClientPduConfPingRspn::RESULT_SERVER_UNAVAILABLE) {
        RT_INFO_TRACE_THIS("CSDPing::OnReceiveData, ORVO_ERROR_GC_SERVER_UNAVAILABLE, reping");
        Ping();
        return;
    }
    if (m_rtPing == CGcClientPduConfPingRspn::RESULT_REDIRECT) {
        RT_INFO_TRACE_THIS("CSDPing::OnReceiveData, ConfSysErrCode_Server_GC_Redirect, redirect and reping");
        // The new addresses go in before Ping(), so the next try can use them.
        InsertRedirectAddress(answer->m_srcServers);
        Ping();
        return;
    }
    RT_INFO_TRACE_THIS("CSDPing::OnReceiveData, m_rtPing=" << m_rtPing);
    // The array is freed when this method returns, so the group can use it only during
    // OnPingResult. A null array forces the count to 0, even if m_srcServers has entries.
    std::unique_ptr<TransportAddress[]> servers(PrepareServerAddress(answer->m_srcServers));
    unsigned short const count = servers ? static_cast<unsigned short>(answer->m_srcServers.size()) : 0;
    m_group.OnPingResult(m_rtPing, answer->m_serverID, count, servers.get(), answer->m_topServer);
}
