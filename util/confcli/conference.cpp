#include "conference.h"

#include <new>

#include "RtDebug.h"
#include "RtEvent.h"
#include "RtLog.h"
#include "confconnection.h"
#include "confping.h"
#include "confprovider.h"

int CConference::m_ReleaseMainConfTime = 0;
int CConference::m_ReleaseSubConfTime = 0;

namespace {

// The peer address of the command connection (protocol, IP, port).
enum : unsigned { OPT_PEER_ADDRESS = 105 };

char const* ProtocolName(unsigned aProtocol) {
    switch (aProtocol) {
        case NET_PROTOCOL_NONE: return "none";
        case NET_PROTOCOL_UDP: return "udp";
        case NET_PROTOCOL_TCP: return "tcp";
        case NET_PROTOCOL_HTTP: return "http";
        case NET_PROTOCOL_SSL: return "ssl";
        case NET_PROTOCOL_RUDP: return "rudp";
        default: return "";
    }
}

CRtString AddressText(TransportAddress const& aAddress) {
    char text[300];
    snprintf(text, sizeof(text), "%s%s:%d", ProtocolName(aAddress.protocol), aAddress.ip.c_str(), aAddress.port);
    return text;
}

// Server codes of a controller and the conference results they become.
struct CBillingCode {
    int m_server;
    int m_reported;
};
CBillingCode const kBillingCodes[] = {
    {3, 51002},          {17, 51003},         {0x1000001, 51004},  {0x1000002, 51005},
    {0x1001003, 51006},  {0x1001004, 51007},  {0x1001005, 51008},  {0x1001006, 51009},
    {0x1001007, 51010},  {0x1001008, 51011},  {0x1001090, 51012},  {0x1001091, 51013},
    {0x9999999, 51001},
};

}  // namespace

CConference::CConference(CRtString const& aConfId, CCmUserID const& aUserId, unsigned int aSpeedThreshold,
                         IConferenceSink const* aSink)
    : m_pSink(const_cast<IConferenceSink*>(aSink)),
      m_conf_status(CONF_STATUS_IDLE),
      m_selfThread(::pthread_self()),
      m_selfEvtQueue(CRtThreadManager::Instance()->GetThreadEventQueue(CRtThreadManager::TT_CURRENT)),
      m_joinFlag(0),
      m_isSingleServer(0),
      m_serverID(0),
      m_data_status(0),
      m_optionFlags(1),
      m_joinError(JOIN_ERROR_NONE),
      m_speedThreshold(aSpeedThreshold) {
    m_confDetail.ID = aConfId;
    m_selfRoster.SetUserID(aUserId);
    m_ReleaseMainConfTime = 0;
    m_ReleaseSubConfTime = 0;
    RT_INFO_TRACE_THIS("CConference::CConference, confID=" << aConfId << ",userID=" << aUserId.GetUserId()
                                                         << ",aSink=" << (void const*)aSink
                                                         << ",speedThreshold=" << aSpeedThreshold);
}

CConference::~CConference() {
    RT_INFO_TRACE_THIS("CConference::~CConference, confID=" << m_confDetail.ID
                                                          << ",userID=" << GetUserId().GetUserId());
    m_pSink = nullptr;
    if (m_joinParams.m_confKind == CJoinInfo::CONF_KIND_MAIN)
        ++m_ReleaseMainConfTime;
    else if (m_joinParams.m_confKind == CJoinInfo::CONF_KIND_SUB)
        ++m_ReleaseSubConfTime;
}

void CConference::SetStatus(int aStatus, char const* aWhere) {
    RT_INFO_TRACE_THIS(aWhere << ",m_conf_status " << m_conf_status << " -> " << aStatus);
    m_conf_status = aStatus;
}

// ---- join

int CConference::JoinConference(CConfDetailInfo const& aDetail, COrvoRosterInfo const& aSelf,
                                unsigned short aControllerCount, CRtString const* aControllers, int aIsSingleServer,
                                unsigned aJoinFlag, unsigned aSpeedRecord, CJoinInfo const& aJoinInfo) {
    RT_INFO_TRACE_THIS("CConference::JoinConference, m_conf_status="
                       << m_conf_status << ": ID=" << aDetail.ID << ",cluster=" << aDetail.cluster
                       << ",name=" << aDetail.name << ",flag=" << aDetail.flag << ",attendee=" << aDetail.attendee
                       << ",start=" << aDetail.start << ",duration=" << aDetail.duration << ",type=" << aDetail.type
                       << ",license=" << aDetail.license << ",area=" << aDetail.area << ",extend=" << aDetail.extend
                       << ",main=" << aDetail.mainID << aSelf.ToString() << "\n numberController=" << aControllerCount
                       << ",isSingleServer=" << aIsSingleServer << ",joinFlag=" << aJoinFlag
                       << "\n JoinInfo: mode=" << aJoinInfo.m_mode << ",lastPubAddr=" << aJoinInfo.m_lastPubAddr
                       << ",lastUserArea=" << aJoinInfo.m_lastUserArea
                       << ",pingSvrAddr=" << aJoinInfo.m_lastPingSvrAddr << ",speedRecord=" << aSpeedRecord);
    RT_ASSERTE_RETURN(CONF_STATUS_IDLE == m_conf_status, RT_ERROR_INVALID_STATE);
    if (aJoinInfo.m_mode != CJoinInfo::JOIN_MODE_PING) {
        // The server orientation is not part of this core yet.
        return aJoinInfo.m_mode == CJoinInfo::JOIN_MODE_ORIENT ? RT_ERROR_NOT_IMPLEMENTED : RT_ERROR_INVALID_ARG;
    }
    m_confDetail = aDetail;
    m_selfRoster = aSelf;
    m_joinFlag = aJoinFlag;
    m_isSingleServer = aIsSingleServer;
    m_controllers.assign(aControllers, aControllers ? aControllers + aControllerCount : aControllers);
    m_joinParams = aJoinInfo;
    m_originalArea = aSelf.GetArea();
    return Ping();
}

int CConference::Ping() {
    SetStatus(CONF_STATUS_PING, "CConference::Ping");
    m_gcPing = new (std::nothrow) CConfPing(static_cast<unsigned short>(m_controllers.size()), m_controllers.data(),
                                            m_isSingleServer, this);
    if (!m_gcPing.Get()) {
        RT_ASSERTE(m_gcPing.Get());
        SetStatus(CONF_STATUS_IDLE, "CConference::Ping");
        return RT_ERROR_OUT_OF_MEMORY;
    }
    int rv = m_gcPing->StartPing();
    if (RT_FAILED(rv)) {
        // Nothing runs that could end this join: the object stays free for the next one.
        RT_WARNING_TRACE_THIS("CConference::Ping, start failed, rv=" << rv);
        m_gcPing = nullptr;
        SetStatus(CONF_STATUS_IDLE, "CConference::Ping");
    }
    return rv;
}

int CConference::TranslateBillingCode(int aCode) {
    for (CBillingCode const& code : kBillingCodes) {
        if (code.m_server == aCode) return code.m_reported;
    }
    return aCode;
}

int CConference::HandleBillingErr(int aCode) {
    if (aCode == 0) return 0;
    int translated = TranslateBillingCode(aCode);
    RT_INFO_TRACE_THIS("CConference::HandleBillingErr, code=" << aCode << ", translated=" << translated);
    CRtAutoPtr<CConference> self(this);
    ConfirmFailure(translated);
    Destroy(translated);
    return translated;
}

void CConference::OnPingResult(int aResult, unsigned aServerId, unsigned short aCount,
                               TransportAddress const* aServers, TransportAddress const& aTopServer) {
    CRtString servers;
    for (unsigned short i = 0; aServers && i < aCount; ++i) servers += AddressText(aServers[i]) + " ";
    RT_INFO_TRACE_THIS("CConference::OnPingResult, aResult=" << aResult << ",serverID=" << aServerId
                                                           << " src_svr: " << servers
                                                           << " top_svr: " << AddressText(aTopServer));
    CRtAutoPtr<CConference> self(this);
    if (aResult != 0) {
        if (aServerId == 0 && aCount == 0 && !aServers) m_joinError = JOIN_ERROR_CONTROLLERS;
        ConfirmFailure(aResult);
        Destroy(aResult);
        return;
    }
    m_serverID = aServerId;
    for (unsigned short i = 0; aServers && i < aCount; ++i) m_serverAddrs.push_back(aServers[i]);
    SetStatus(CONF_STATUS_CONNECTING, "CConference::OnPingResult");
    CRtTimeValue timeout(CONNECT_TIMEOUT_SEC, 0);
    int rv = IConnProvider::Instance()->Connect(this, aCount, aServers, COMMAND_EVENT_TYPE, &timeout, 1);
    // A refused connect has no callback to end the join.
    if (RT_FAILED(rv)) CommandConnectFailed(rv);
}

void CConference::CommandConnectFailed(int aReason) {
    RT_WARNING_TRACE_THIS("CConference::OnConnectionReady, build command connection failed. aResult=" << aReason);
    CRtAutoPtr<CConference> self(this);
    m_joinError = JOIN_ERROR_CONNECT;
    ConfirmFailure(ConfSysErrCode_Join_Failed);
    Destroy(aReason);
}

void CConference::OnConnectionReady(int aResult, IConnection* aConnection, CRtInetAddr const*) {
    if (m_conf_status != CONF_STATUS_CONNECTING) {
        RT_WARNING_TRACE_THIS("CConference::OnConnectionReady, ignored in m_conf_status=" << m_conf_status
                                                                                         << ", aResult=" << aResult);
        if (aConnection) aConnection->Disconnect(0);
        return;
    }
    if (RT_FAILED(aResult) || !aConnection) {
        CommandConnectFailed(RT_FAILED(aResult) ? aResult : RT_ERROR_FAILURE);
        return;
    }
    m_conn = new CConfPort(*this);
    m_conn->SetConnection(aConnection, 1);
    m_conn->GetOption(OPT_PEER_ADDRESS, &m_cmdAddr);
    RT_INFO_TRACE_THIS("CConference::OnConnectionReady, real command connection: " << AddressText(m_cmdAddr));
    SetStatus(CONF_STATUS_JOIN_REQUEST, "CConference::OnConnectionReady");
    COrvoSvrJoinConfRqstPdu request(m_confDetail);
    SendPdu(request);
    m_joinTimer.Schedule(this, CRtTimeValue(JOIN_TIMEOUT_SEC, 0), 1);
}

int CConference::SendPdu(COrvoSvrPduBase& aPdu) {
    RT_ASSERTE_RETURN(m_conn.Get(), RT_ERROR_INVALID_STATE);
    int rv = m_conn->SendData(&aPdu, DATA_PRIORITY_NORMAL, CONF_DATA_FLAG_CONTROL);
    if (RT_FAILED(rv)) RT_WARNING_TRACE_THIS("CConference::SendPdu, type=" << aPdu.GetType() << ", rv=" << rv);
    return rv;
}

std::vector<TransportAddress> CConference::MakeDataCandidates(TransportAddress const& aCommand, unsigned short aCount,
                                                              TransportAddress const* aAddresses, CRtString& aUsed,
                                                              CRtString& aUnused) {
    std::vector<TransportAddress> candidates;
    std::vector<TransportAddress> pairs;  // each distinct (port, protocol), in order
    for (unsigned short i = 0; aAddresses && i < aCount; ++i) {
        TransportAddress const& address = aAddresses[i];
        bool seen = false;
        for (TransportAddress const& pair : pairs) seen = seen || (pair.port == address.port && pair.protocol == address.protocol);
        if (seen) continue;
        pairs.push_back(address);
        if (address.ip == aCommand.ip) {
            candidates.push_back(address);
            aUsed += std::to_string(address.port) + ",";
        } else {
            aUnused += address.ip + ":" + std::to_string(address.port) + ",";
        }
    }
    if (candidates.empty() && !pairs.empty()) {
        for (TransportAddress pair : pairs) {
            pair.ip = aCommand.ip;
            candidates.push_back(pair);
        }
    }
    candidates.push_back(aCommand);
    return candidates;
}

void CConference::HandleJoinConfRspn(COrvoSvrJoinConfRspnPdu& aPdu) {
    RT_INFO_TRACE_THIS("CConference::HandleJoinConfRspn, m_conf_status="
                       << m_conf_status << " pdu: JoinResult=" << aPdu.m_JoinResult << ",confID=" << aPdu.m_confID
                       << ",nodeID=" << aPdu.m_nodeID << ",src_serverID=" << aPdu.m_src_serverID
                       << ",top_serverID=" << aPdu.m_top_serverID << ",addrNum=" << aPdu.m_addrNum);
    if (m_conf_status != CONF_STATUS_JOIN_REQUEST) {
        // A stray answer would tear down or re-enrol a conference that is already past it.
        RT_WARNING_TRACE_THIS("CConference::HandleJoinConfRspn, dropped in m_conf_status=" << m_conf_status);
        return;
    }
    m_joinTimer.Cancel();
    CRtAutoPtr<CConference> self(this);
    if (aPdu.m_JoinResult != 0) {
        Destroy(aPdu.m_JoinResult);
        ConfirmFailure(aPdu.m_JoinResult);
        return;
    }
    SetStatus(CONF_STATUS_JOIN_SUCCESS, "CConference::HandleJoinConfRspn");
    m_srcServerID = aPdu.m_src_serverID;
    m_topServerID = aPdu.m_top_serverID;
    m_selfRoster.SetNodeId(aPdu.m_nodeID);
    CRtString used;
    CRtString unused;
    m_dataAddrs = MakeDataCandidates(m_cmdAddr, aPdu.m_addrNum, aPdu.m_pDataTransport, used, unused);
    RT_INFO_TRACE_THIS("CConference::HandleJoinConfRspn, Receive data connection ports: " << used
                                                                                        << ", no use: " << unused);
    if (used.empty() && m_dataAddrs.size() > 1)
        RT_INFO_TRACE_THIS("CConference::HandleJoinConfRspn, no same ip. so add command ip and all data ports. ");
    COrvoSvrEnrollConfRqstPdu request(m_selfRoster.GetNodeId(), m_srcServerID, m_joinFlag, m_selfRoster);
    SendPdu(request);
    SetStatus(CONF_STATUS_ENROLL_REQUEST, "CConference::HandleJoinConfRspn");
}

void CConference::HandleEnrollConfRspn(COrvoSvrEnrollConfRspnPdu& aPdu) {
    RT_INFO_TRACE_THIS("CConference::HandleEnrollConfRspn, m_conf_status=" << m_conf_status
                                                                         << " pdu: EnrollResult=" << aPdu.m_EnrollResult);
    RT_ASSERTE_RETURN_VOID(m_conf_status == CONF_STATUS_ENROLL_REQUEST);
    CRtAutoPtr<CConference> self(this);
    if (aPdu.m_EnrollResult != 0)
        Destroy(aPdu.m_EnrollResult);
    else
        SetStatus(CONF_STATUS_ENROLL_SUCCESS, "CConference::HandleEnrollConfRspn");
    JoinConfirm(aPdu.m_EnrollResult, aPdu.m_dwIndication);
}

void CConference::ConfirmFailure(int aResult) {
    CRtAutoPtr<CConference> self(this);
    if (m_pSink)
        m_pSink->OnConferenceJoinConfirm(aResult, COrvoSID(), COrvoSID(), COrvoSID(), 0, CRtString(), CRtString(),
                                         CRtString());
}

void CConference::JoinConfirm(int aResult, unsigned aIndication) {
    CRtAutoPtr<CConference> self(this);
    if (m_pSink)
        m_pSink->OnConferenceJoinConfirm(aResult, m_selfRoster.GetNodeId(), m_srcServerID, m_topServerID,
                                         aIndication, m_pubAddr, m_userArea, m_pingSvrAddr);
}

int CConference::GetJoinConferenceErrorInfo(bool& aControllersUnreachable, TransportAddressList& aAddresses) {
    switch (m_joinError) {
        case JOIN_ERROR_CONTROLLERS:
            aControllersUnreachable = true;
            if (m_gcPing.Get()) aAddresses.assign(m_gcPing->GetServerList().begin(), m_gcPing->GetServerList().end());
            return RT_OK;
        case JOIN_ERROR_CONNECT:
            aControllersUnreachable = false;
            aAddresses = m_serverAddrs;
            return RT_OK;
        default:
            return RT_ERROR_INVALID_STATE;
    }
}

CConference* CConference::GetMainConference() {
    if (m_confDetail.mainID.empty()) return nullptr;
    CConference* pMain = CConfProvider::Instance()->GetConference(m_confDetail.mainID, GetUserId(), 0);
    if (!pMain)
        RT_WARNING_TRACE_THIS("CConference::GetMainConference, mainID=" << m_confDetail.mainID
                                                                       << ",userID=" << GetUserId().GetUserId());
    return pMain;
}

// ---- received messages

void CConference::OnReceiveData(CRtMessageBlock& aData) {
    COrvoSvrPduBase* pPdu = nullptr;
    int rv = COrvoSvrPduBase::DecodePdu(aData, pPdu);
    if (RT_FAILED(rv) || !pPdu) {
        RT_WARNING_TRACE_THIS("CConference::OnReceiveData, decode failed, rv=" << rv);
        return;
    }
    CRtAutoPtr<CConference> self(this);
    switch (pPdu->GetType()) {
        case COrvoSvrJoinConfRspnPdu::PDU_TYPE:
            HandleJoinConfRspn(*static_cast<COrvoSvrJoinConfRspnPdu*>(pPdu));
            break;
        case COrvoSvrEnrollConfRspnPdu::PDU_TYPE:
            HandleEnrollConfRspn(*static_cast<COrvoSvrEnrollConfRspnPdu*>(pPdu));
            break;
        case COrvoSvrLeaveConfRspnPdu::PDU_TYPE:
            HandleLeaveConfRspn();
            break;
        default:
            RT_INFO_TRACE_THIS("CConference::OnReceiveData, not handled, type=" << pPdu->GetType());
    }
    pPdu->ReleaseReference();
}

// ---- leave, teardown, loss and timers

int CConference::LeaveConference(unsigned aReason, int aConfClose) {
    RT_INFO_TRACE_THIS("CConference::LeaveConference, m_conf_status=" << m_conf_status << ": confClose="
                                                                    << aConfClose << ",reason=" << aReason);
    if (m_conf_status <= CONF_STATUS_CONNECTING) return RT_OK;
    RT_INFO_TRACE_THIS("CConference::LeaveConference, send leaveconfrqst pdu");
    COrvoSvrLeaveConfRqstPdu request(m_selfRoster.GetNodeId(), m_srcServerID, aConfClose,
                                     ConfSysErrCode_User_Leave_Noraml);
    SendPdu(request);
    m_leaveTimer.Schedule(this, CRtTimeValue(LEAVE_TIMEOUT_SEC, 0), 1);
    if (aReason == ConfSysErrCode_User_Leave_Destroy) Destroy(0);
    return RT_OK;
}

void CConference::HandleLeaveConfRspn() {
    RT_INFO_TRACE_THIS("CConference::HandleLeaveConfRspn, m_conf_status=" << m_conf_status);
    RT_ASSERTE_RETURN_VOID(m_conf_status == CONF_STATUS_ENROLL_SUCCESS);
    CRtAutoPtr<CConference> self(this);
    Destroy(0);
    if (m_pSink) m_pSink->OnConferenceLeaveConfirm();
}

int CConference::ResetConference(unsigned aReason) {
    RT_INFO_TRACE_THIS("CConference::ResetConference, m_conf_status=" << m_conf_status << ",reason=" << aReason);
    if (m_conf_status == CONF_STATUS_IDLE) return RT_ERROR_INVALID_STATE;
    Destroy(static_cast<int>(aReason));
    return RT_OK;
}

void CConference::Destroy(int aReason) {
    if (m_conf_status == CONF_STATUS_DESTROYING) return;
    RT_INFO_TRACE_THIS("CConference::Destory, status=" << m_conf_status << ",aReason=" << aReason
                                                      << ",selfref=" << GetReference());
    CRtAutoPtr<CConference> self(this);
    int const before = m_conf_status;
    m_conf_status = CONF_STATUS_DESTROYING;
    m_joinTimer.Cancel();
    m_leaveTimer.Cancel();
    // A command connect still under way would answer an idle object.
    if (before == CONF_STATUS_CONNECTING) IConnProvider::Instance()->CancelConnect(this, nullptr, 0);
    if (m_conn.Get()) {
        CRtAutoPtr<CConfPort> port(m_conn);
        m_conn = nullptr;
        port->Destory();
    }
    CRtString const confId = m_confDetail.ID;
    m_confDetail = CConfDetailInfo();
    m_confDetail.ID = confId;
    CCmUserID const user = m_selfRoster.GetUserID();
    m_selfRoster = COrvoRosterInfo();
    m_selfRoster.SetUserID(user);
    m_joinFlag = 0;
    m_gcPing = nullptr;
    m_srcServerID.Clear();
    m_topServerID.Clear();
    m_cmdAddr = TransportAddress();
    m_dataAddrs.clear();
    m_data_status = 0;
    m_conf_status = CONF_STATUS_IDLE;
    m_serverID = 0;
    m_joinError = JOIN_ERROR_NONE;
    m_serverAddrs.clear();
    m_originalArea.clear();
    m_pubAddr.clear();
    m_userArea.clear();
    m_pingSvrAddr.clear();
    RT_INFO_TRACE_THIS("CConference::Destory end");
}

void CConference::OnDisconnect(int aIsCommand) {
    RT_INFO_TRACE_THIS("CConference::OnDisconnect, m_conf_status=" << m_conf_status << ",isCommand=" << aIsCommand);
    if (!aIsCommand) return;
    int const before = m_conf_status;
    CRtAutoPtr<CConference> self(this);
    Destroy(ConfSysErrCode_Join_Failed);
    if (before >= CONF_STATUS_ENROLL_SUCCESS) {
        if (m_pSink) m_pSink->OnConferenceLeave(ConfSysErrCode_Join_Failed, COrvoSID());
    } else {
        ConfirmFailure(ConfSysErrCode_Join_Failed);
    }
}

void CConference::ResetDataTransportStatus() {
    m_data_status = 0;
}

void CConference::OnTimer(CRtTimerWrapper* aId) {
    CRtAutoPtr<CConference> self(this);
    if (aId == &m_joinTimer) {
        RT_INFO_TRACE_THIS("CConference::OnTimer, wait join response time out.");
        COrvoSvrJoinConfRspnPdu timeout(m_confDetail.ID, ConfSysErrCode_Join_Timeout, COrvoSID(), COrvoSID(),
                                        COrvoSID(), 0, nullptr);
        HandleJoinConfRspn(timeout);
    } else if (aId == &m_leaveTimer) {
        RT_INFO_TRACE_THIS("CConference::OnTimer, wait leave response time out, close conference.");
        HandleLeaveConfRspn();
    }
}

void CConference::OnObserve(char const* aTopic, void*) {
    RT_INFO_TRACE_THIS("CConference::OnObserve, topic=" << (aTopic ? aTopic : ""));
}

int CConference::Switch2CnfThread(Function::Functor* aFunctor, int aPost) {
    RT_ASSERTE_RETURN(aFunctor, RT_ERROR_OUT_OF_MEMORY);
    if (!m_selfEvtQueue) {
        RT_ASSERTE(m_selfEvtQueue);
        aFunctor->OnDestorySelf();
        return RT_ERROR_INVALID_STATE;
    }
    if (aPost) return m_selfEvtQueue->PostEvent(aFunctor, IRtEventQueue::EPRIORITY_NORMAL);
    return m_selfEvtQueue->SendEvent(aFunctor);
}

// ---- operations of features this core does not carry yet

int CConference::CreateSubConference(COrvoSubConference&, CCmUserID const&, IConferenceSink const*, IConference*&) {
    return RT_ERROR_NOT_IMPLEMENTED;
}
int CConference::DestorySubConference(CRtString const&) { return RT_ERROR_NOT_IMPLEMENTED; }
int CConference::UpdateSubConference(unsigned, CUpdateSubConference const*) { return RT_ERROR_NOT_IMPLEMENTED; }
int CConference::UpdateResource(unsigned, CUpdateResource const*) { return RT_ERROR_NOT_IMPLEMENTED; }
int CConference::UpdateChannel(unsigned, CUpdateChannel const*) { return RT_ERROR_NOT_IMPLEMENTED; }
int CConference::UpdateRoster(COrvoRosterInfo const&) { return RT_ERROR_NOT_IMPLEMENTED; }
int CConference::SetUserRole(unsigned, unsigned, COrvoSID const&, int) { return RT_ERROR_NOT_IMPLEMENTED; }
int CConference::SetUserPriviledge(unsigned, CUpdatePriviledge const*) { return RT_ERROR_NOT_IMPLEMENTED; }
int CConference::SetUserStatus(unsigned, unsigned, COrvoSID const&) { return RT_ERROR_NOT_IMPLEMENTED; }
int CConference::SetConferenceStatus(CONF_STATUS_TYPE) { return RT_ERROR_NOT_IMPLEMENTED; }
int CConference::EjectUser(COrvoSID const&) { return RT_ERROR_NOT_IMPLEMENTED; }
int CConference::SendData(COrvoSID const&, DATA_Priority, unsigned, unsigned, unsigned char*) {
    return RT_ERROR_NOT_IMPLEMENTED;
}
int CConference::CreateSession(CSessionKey const&, unsigned, COrvoResource const*, CRtString const&) {
    return RT_ERROR_NOT_IMPLEMENTED;
}
int CConference::CloseSession(CSessionKey const&, int) { return RT_ERROR_NOT_IMPLEMENTED; }
int CConference::SetOption(unsigned, void*) { return RT_ERROR_NOT_IMPLEMENTED; }
int CConference::GetOption(unsigned, void*) { return RT_ERROR_NOT_IMPLEMENTED; }
int CConference::EncryptData(unsigned char*, unsigned, unsigned char*, unsigned&) { return RT_ERROR_NOT_IMPLEMENTED; }
int CConference::DecryptData(unsigned char*, unsigned, unsigned char*, unsigned&) { return RT_ERROR_NOT_IMPLEMENTED; }
int CConference::BeginRecord(bool) { return RT_ERROR_NOT_IMPLEMENTED; }
int CConference::InviteH323User(CRtString const&, CRtString const&, CRtString const&, InviteType) {
    return RT_ERROR_NOT_IMPLEMENTED;
}
int CConference::InvitePhones(CPhoneInfoList const&) { return RT_ERROR_NOT_IMPLEMENTED; }
int CConference::CancelInvitePhone(CRtString const&) { return RT_ERROR_NOT_IMPLEMENTED; }
int CConference::EjectPhone(CPhoneInfo const&) { return RT_ERROR_NOT_IMPLEMENTED; }
int CConference::Send2TCSData(unsigned, unsigned char*) { return RT_ERROR_NOT_IMPLEMENTED; }
int CConference::StartLocalRecord(char*, int, bool, int, int, int, bool, int, int, int, int) {
    return RT_ERROR_NOT_IMPLEMENTED;
}
int CConference::StopLocalRecord() { return RT_ERROR_NOT_IMPLEMENTED; }
int CConference::StartRecordPCMFile(char*) { return RT_ERROR_NOT_IMPLEMENTED; }
int CConference::StopRecordPCMFile() { return RT_ERROR_NOT_IMPLEMENTED; }
int CConference::BeginCloudRecord(CRtString, unsigned, unsigned, unsigned, unsigned) { return RT_ERROR_NOT_IMPLEMENTED; }
int CConference::StopCloudRecord() { return RT_ERROR_NOT_IMPLEMENTED; }
int CConference::StartRtmpSend(char const*, char const*, char const*) { return RT_ERROR_NOT_IMPLEMENTED; }
int CConference::StopRtmpSend() { return RT_ERROR_NOT_IMPLEMENTED; }
int CConference::GetRtmpStatus() { return RT_ERROR_NOT_IMPLEMENTED; }
