/*
 * Takes one participant through a conference, from finding a server to the final teardown.
 * JoinConference starts an orientation or goes straight to a ping; the ping result opens the
 * command connection, over which a join and then an enroll exchange run, with m_conf_status
 * recording the stage reached. From then on OnReceiveData decodes messages and Dispatch passes
 * them to handlers that update the own roster and the session tables and tell the sink. A second
 * connection for data is opened on request, bound by an exchange of its own and rebuilt after a
 * loss, tracked separately in m_data_status. Timers belong to the thread that built the object, so
 * work for them that starts on the network thread is posted over with Switch2CnfThread. Destroy
 * brings the object back to idle, ready for another join.
 */
#include "conference.h"

#include <stdio.h>

#include <new>

#include "RtCipher.h"
#include "RtDebug.h"
#include "RtEvent.h"
#include "RtLog.h"
#include "confconnection.h"
#include "confping.h"
#include "confprovider.h"
#include "confsession.h"
#include "RtMd5.h"
#include "UserDataInfo.h"

// Counters, not times, in spite of their names: the destructor adds one to the counter of its
// conference kind, and constructing another conference sets both back to zero.
int CConference::m_ReleaseMainConfTime = 0;
int CConference::m_ReleaseSubConfTime = 0;

namespace {

// The peer address of the command connection (protocol, IP, port).
enum : unsigned { OPT_PEER_ADDRESS = 105 };

// Log text for an address, with the protocol name directly in front of ip:port. A text longer than
// 299 characters is cut by snprintf, which shortens the log line and nothing else.
CRtString AddressText(TransportAddress const& aAddress) {
    char text[300];
    snprintf(text, sizeof(text), "%s%s:%d", NetProtocolName(aAddress.protocol), aAddress.ip.c_str(), aAddress.port);
    return text;
}

// Server codes of a controller and the conference results they become.
struct CBillingCode {
    int m_server;
    int m_reported;
};
// TranslateBillingCode searches this from the top. A server code without a row is passed on
// unchanged, so a new row changes what the sink is told. Example: server code 17 is reported as
// 51003.
CBillingCode const kBillingCodes[] = {
    {3, 51002},          {17, 51003},         {0x1000001, 51004},  {0x1000002, 51005},
    {0x1001003, 51006},  {0x1001004, 51007},  {0x1001005, 51008},  {0x1001006, 51009},
    {0x1001007, 51010},  {0x1001008, 51011},  {0x1001090, 51012},  {0x1001091, 51013},
    {0x9999999, 51001},
};

}  // namespace

// Records who wants to join what; nothing connects before JoinConference. The calling thread
// becomes the conference's own: its queue is where Switch2CnfThread sends work and its ID is what
// the bind steps compare against. Build the object on the thread that is meant to run its timers
// and state changes.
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
      m_speedThreshold(aSpeedThreshold),
      m_security(0),
      m_lubo_status(RECORD_NONE),
      m_pFileRecorder(nullptr),
      m_pRecorderLog(nullptr),
      m_pRtmpPublisher(nullptr),
      m_pPublisherLog(nullptr),
      m_pcmFile(nullptr),
      m_localRecordOn(0),
      m_rtmpOn(0),
      m_sdGroup(nullptr),
      m_shae_status(SDGROUP_IDLE),
      m_sdRetrySec(SDGROUP_RETRY_FIRST_SEC) {
    // The ID and the user are set ahead of the join so that log lines and GetUserId work on an
    // idle object. JoinConference replaces both with the full detail and roster.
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
    // Cleared before the releases below, so that code which tests m_pSink on the way finds no
    // listener for an object that is going away.
    m_pSink = nullptr;
    ReleaseSharedata(true);
    // Destroy leaves m_joinParams alone, so the kind given to the last join is still known here
    // even after a completed leave.
    if (m_joinParams.m_confKind == CJoinInfo::CONF_KIND_MAIN)
        ++m_ReleaseMainConfTime;
    else if (m_joinParams.m_confKind == CJoinInfo::CONF_KIND_SUB)
        ++m_ReleaseSubConfTime;
    m_lubo_status = RECORD_NONE;
    StopLocalRecord();
    StopRtmpSend();
    // Its last payloads reach the disk and the handle does not leak.
    if (m_pcmFile) StopRecordPCMFile();
}

// Moves the join from step to step and logs both values under the caller's name. Destroy writes
// m_conf_status directly instead, so its two changes do not show up in this form of log line.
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
    // One join at a time: the object must be idle, a state that Destroy and a ping that failed to
    // start both restore. The check stands before the assignments, so a refused second call does
    // not disturb the parameters of the join under way.
    RT_ASSERTE_RETURN(CONF_STATUS_IDLE == m_conf_status, RT_ERROR_INVALID_STATE);
    m_confDetail = aDetail;
    m_selfRoster = aSelf;
    m_joinFlag = aJoinFlag;
    m_isSingleServer = aIsSingleServer;
    // With a null array both ends of the range are null, which gives an empty list and ignores the
    // count passed beside it.
    m_controllers.assign(aControllers, aControllers ? aControllers + aControllerCount : aControllers);
    m_joinParams = aJoinInfo;
    ChangeRoleService(aSelf.GetRole());
    // Orientation replaces the area in the roster, so the one the caller gave is kept aside until
    // Destroy clears it.
    m_originalArea = aSelf.GetArea();
    // Ping mode skips orientation. A mode that is neither of the two is refused with the status
    // still idle; what was stored above is then simply overwritten by the next call.
    if (aJoinInfo.m_mode == CJoinInfo::JOIN_MODE_PING) return Ping();
    if (aJoinInfo.m_mode != CJoinInfo::JOIN_MODE_ORIENT) return RT_ERROR_INVALID_ARG;
    return Orient(aJoinInfo, aSpeedRecord);
}

// Chooses the orientation by what the caller remembers of an earlier join. Without a public
// address the area and the ping server must be empty as well, and the first-time variant runs.
// With a public address the area is required, while the ping server may be empty. So an address
// with no area is refused, and so is an area with no address.
int CConference::Orient(CJoinInfo const& aJoinInfo, unsigned aSpeedRecord) {
    unsigned short const count = static_cast<unsigned short>(m_controllers.size());
    CRtAutoPtr<CConfPingEx> ping;
    CRtAutoPtr<COrientation> orientation;
    if (aJoinInfo.m_lastPubAddr.empty()) {
        if (!aJoinInfo.m_lastUserArea.empty() || !aJoinInfo.m_lastPingSvrAddr.empty()) return RT_ERROR_INVALID_ARG;
        // The plain pointer keeps the derived type that the orientation's constructor takes, while
        // the smart pointer assigned next holds the reference through the base class.
        CConfPingFirst* first = new CConfPingFirst(count, m_controllers.data(), m_isSingleServer, this);
        ping = first;
        orientation = new COrientationFirst(this, first, m_speedThreshold, aSpeedRecord);
    } else {
        if (aJoinInfo.m_lastUserArea.empty()) return RT_ERROR_INVALID_ARG;
        CConfPingNonFirst* later = new CConfPingNonFirst(count, m_controllers.data(), m_isSingleServer, this);
        ping = later;
        orientation = new COrientationNonFirst(this, later, m_speedThreshold, aJoinInfo.m_lastPubAddr,
                                               aJoinInfo.m_lastPingSvrAddr, aJoinInfo.m_lastUserArea, aSpeedRecord);
    }
    // Up to here just the two locals hold the new objects. If the start fails they go away on
    // return, and the members and the idle status stay as they were.
    int rv = orientation->Go();
    if (RT_FAILED(rv)) {
        RT_WARNING_TRACE_THIS("CConference::JoinConference, orientation start failed, rv=" << rv);
        return rv;
    }
    m_orientPing = ping;
    m_orientation = orientation;
    // StartPingAfterOrientation accepts a result in this status alone, so the orientation's
    // callback has to come after this step.
    SetStatus(CONF_STATUS_ORIENTING, "CConference::JoinConference");
    return RT_OK;
}

// Takes the result of a first-time orientation. On success the public address, area and ping
// server are stored; JoinConfirm later hands them to the sink, which can give them back in the
// CJoinInfo of its next join. A missing ping server does not end the join: it goes on in the
// default area, with the three stored values left alone. Other results fail the join.
void CConference::OnFirstResult(OrientResult aResult, CRtString const& aPublicAddress, CRtString const& aUserArea,
                                CRtString const& aPingServerAddress) {
    RT_INFO_TRACE_THIS("CConference::OnFirstResult, result=" << aResult << ", pubaddr=" << aPublicAddress
                                                             << ", area=" << aUserArea
                                                             << ", svraddr=" << aPingServerAddress);
    if (aResult == ORIENT_OK) {
        m_selfRoster.SetArea(aUserArea);
        m_pubAddr = aPublicAddress;
        m_userArea = aUserArea;
        m_pingSvrAddr = aPingServerAddress;
        StartPingAfterOrientation();
    } else if (aResult == ORIENT_NO_PING_SERVER) {
        m_selfRoster.SetArea(COrientation::kDefaultArea);
        StartPingAfterOrientation();
    } else {
        OrientationFailed(ConfSysErrCode_Join_Failed, aResult);
    }
}

// Takes the result of an orientation that worked from remembered values. The callback carries no
// addresses, so on success they are taken from m_joinParams.
void CConference::OnNonFirstResult(OrientResult aResult) {
    RT_INFO_TRACE_THIS("CConference::OnNonFirstResult, result=" << aResult);
    if (aResult == ORIENT_OK) {
        m_selfRoster.SetArea(m_joinParams.m_lastUserArea);
        m_pubAddr = m_joinParams.m_lastPubAddr;
        m_userArea = m_joinParams.m_lastUserArea;
        m_pingSvrAddr = m_joinParams.m_lastPingSvrAddr;
        StartPingAfterOrientation();
    } else {
        // A changed public address is reported with a code of its own, so the sink can tell it
        // from a plain join failure. Both cases end in the same teardown.
        OrientationFailed(aResult == ORIENT_ADDRESS_CHANGED ? ConfSysErrCode_PubAddr_Changed
                                                            : ConfSysErrCode_Join_Failed,
                          aResult);
    }
}

void CConference::StartPingAfterOrientation() {
    // A result that arrives after a reset or a teardown finds another status and must not start a
    // ping for a join that no longer exists.
    RT_ASSERTE_RETURN_VOID(m_conf_status == CONF_STATUS_ORIENTING);
    // A ping that cannot start ends nothing else: the join fails here.
    int rv = Ping();
    // JoinConference returned long ago, so its result can no longer carry this failure and the
    // sink has to be told. ORIENT_OK is passed because the orientation itself went well, which
    // keeps m_joinError from naming the controllers as the cause.
    if (RT_FAILED(rv)) OrientationFailed(ConfSysErrCode_Join_Failed, ORIENT_OK);
}

// Reports the failure first and tears down afterwards. In between, from inside the confirm, the
// sink can ask GetJoinConferenceErrorInfo; Destroy then resets m_joinError and drops the ping with
// its server list, after which that call answers RT_ERROR_INVALID_STATE.
void CConference::OrientationFailed(int aResult, OrientResult aOrient) {
    // The sink may release the conference during the confirm. This reference keeps the object
    // alive to the end of the method; other methods here that call out hold one for the same
    // reason.
    CRtAutoPtr<CConference> self(this);
    if (aOrient == ORIENT_PING_FAILED) m_joinError = JOIN_ERROR_CONTROLLERS;
    ConfirmFailure(aResult);
    Destroy(ConfSysErrCode_Join_Failed);
}

// Looks for a server among the controllers; the answer arrives in OnPingResult. The two failure
// exits set the status back to idle, which JoinConference needs for another attempt.
int CConference::Ping() {
    SetStatus(CONF_STATUS_PING, "CConference::Ping");
    // The nothrow form gives null instead of an exception when memory runs out, and the branch
    // below depends on that.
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
        return rv;
    }
    // With the option set, the group is started next to the ping instead of after the join, and a
    // group that already exists is kept.
    if ((m_optionFlags & OPTION_JOIN_SDGROUP) && !m_sdGroup) CreateSharedataGroup(nullptr);
    return rv;
}

// The first match wins and an unknown code comes back as it is. Example: 0x1001090 becomes 51012,
// while 5 has no row and stays 5.
int CConference::TranslateBillingCode(int aCode) {
    for (CBillingCode const& code : kBillingCodes) {
        if (code.m_server == aCode) return code.m_reported;
    }
    return aCode;
}

// Zero means no error and leaves the join running. Otherwise the translated code goes first to the
// sink and then to Destroy as the reason, and it is also returned, so the caller can see that the
// join has ended.
int CConference::HandleBillingErr(int aCode) {
    if (aCode == 0) return 0;
    int translated = TranslateBillingCode(aCode);
    RT_INFO_TRACE_THIS("CConference::HandleBillingErr, code=" << aCode << ", translated=" << translated);
    CRtAutoPtr<CConference> self(this);
    ConfirmFailure(translated);
    Destroy(translated);
    return translated;
}

// Turns the ping's answer into a connect to one of the servers found. Their addresses are also
// kept in m_serverAddrs, a list that Destroy empties, because GetJoinConferenceErrorInfo returns
// them if the connect fails.
void CConference::OnPingResult(int aResult, unsigned aServerId, unsigned short aCount,
                               TransportAddress const* aServers, TransportAddress const& aTopServer) {
    CRtString servers;
    for (unsigned short i = 0; aServers && i < aCount; ++i) servers += AddressText(aServers[i]) + " ";
    RT_INFO_TRACE_THIS("CConference::OnPingResult, aResult=" << aResult << ",serverID=" << aServerId
                                                           << " src_svr: " << servers
                                                           << " top_svr: " << AddressText(aTopServer));
    CRtAutoPtr<CConference> self(this);
    if (aResult != 0) {
        // A failure that brings no server ID, no count and no array is recorded as unreachable
        // controllers. A failure that does bring server data leaves m_joinError unset, so the
        // error query then has nothing to return.
        if (aServerId == 0 && aCount == 0 && !aServers) m_joinError = JOIN_ERROR_CONTROLLERS;
        ConfirmFailure(aResult);
        Destroy(aResult);
        return;
    }
    m_serverID = aServerId;
    for (unsigned short i = 0; aServers && i < aCount; ++i) m_serverAddrs.push_back(aServers[i]);
    // Set before Connect is called, because OnConnectionReady recognises the command connection by
    // this status.
    SetStatus(CONF_STATUS_CONNECTING, "CConference::OnPingResult");
    CRtTimeValue timeout(CONNECT_TIMEOUT_SEC, 0);
    int rv = IConnProvider::Instance()->Connect(this, aCount, aServers, COMMAND_EVENT_TYPE, &timeout, 1);
    // A refused connect has no callback to end the join.
    if (RT_FAILED(rv)) CommandConnectFailed(rv);
}

// The sink gets the general join failure, while aReason goes to the log and to Destroy. With
// m_joinError set beforehand, a query from inside the confirm returns the server addresses and not
// the controllers.
void CConference::CommandConnectFailed(int aReason) {
    RT_WARNING_TRACE_THIS("CConference::OnConnectionReady, build command connection failed. aResult=" << aReason);
    CRtAutoPtr<CConference> self(this);
    m_joinError = JOIN_ERROR_CONNECT;
    ConfirmFailure(ConfSysErrCode_Join_Failed);
    Destroy(aReason);
}

// One callback serves both connections, and the state tells them apart. While m_conf_status is
// connecting, the answer is for the command connection; in another status a data status of
// connecting marks it as the data connection's. The two do not overlap, since CreateDataConnection
// insists on an enrolled conference.
void CConference::OnConnectionReady(int aResult, IConnection* aConnection, CRtInetAddr const*) {
    if (m_conf_status != CONF_STATUS_CONNECTING && m_data_status == DATA_CONN_CONNECTING) {
        OnDataConnectionReady(aResult, aConnection);
        return;
    }
    // The answer to a connect that was given up meanwhile. Nobody else has taken the connection,
    // so it is closed here.
    if (m_conf_status != CONF_STATUS_CONNECTING) {
        RT_WARNING_TRACE_THIS("CConference::OnConnectionReady, ignored in m_conf_status=" << m_conf_status
                                                                                         << ", aResult=" << aResult);
        if (aConnection) aConnection->Disconnect(0);
        return;
    }
    // A success code without a connection counts as a failure too. In that case RT_ERROR_FAILURE
    // takes the place of the code, so that a success value is not passed on as the reason.
    if (RT_FAILED(aResult) || !aConnection) {
        CommandConnectFailed(RT_FAILED(aResult) ? aResult : RT_ERROR_FAILURE);
        return;
    }
    m_conn = new CConfPort(*this);
    m_conn->SetConnection(aConnection, 1);
    // Connect was given several servers, and this reads which one was really reached.
    // HandleJoinConfRspn compares the data addresses with its IP later.
    m_conn->GetOption(OPT_PEER_ADDRESS, &m_cmdAddr);
    RT_INFO_TRACE_THIS("CConference::OnConnectionReady, real command connection: " << AddressText(m_cmdAddr));
    // Set before the request goes out, since HandleJoinConfRspn drops an answer that finds another
    // status.
    SetStatus(CONF_STATUS_JOIN_REQUEST, "CConference::OnConnectionReady");
    COrvoSvrJoinConfRqstPdu request(m_confDetail);
    // A failed send is logged in SendPdu and not handled here: without an answer the timer set
    // next ends the join through OnTimer.
    SendPdu(request);
    m_joinTimer.Schedule(this, CRtTimeValue(JOIN_TIMEOUT_SEC, 0), 1);
}

// Sends the join, enroll and leave requests straight through the port on the command connection.
// Unlike SendData it tests for the port but not for the status. Failures are logged here, so
// callers can ignore the result.
int CConference::SendPdu(COrvoSvrPduBase& aPdu) {
    RT_ASSERTE_RETURN(m_conn.Get(), RT_ERROR_INVALID_STATE);
    int rv = m_conn->SendData(&aPdu, DATA_PRIORITY_NORMAL, CONF_DATA_FLAG_CONTROL);
    if (RT_FAILED(rv)) RT_WARNING_TRACE_THIS("CConference::SendPdu, type=" << aPdu.GetType() << ", rv=" << rv);
    return rv;
}

// Chooses the addresses to try for the data connection. Of the server's list, the first address
// with a given port and protocol counts, and it is taken if its IP is that of the command
// connection. Example: the command connection goes to host A port 80, and the list is A:9000,
// B:9000, B:9001, all UDP. B:9000 repeats a pair, B:9001 is on another host, so the result is
// A:9000, A:80. For a list of just B:9000 and B:9001 it is A:9000, A:9001, A:80.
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
        // Recorded whatever the IP is, because the fallback below needs the ports and protocols
        // when no address matches.
        pairs.push_back(address);
        if (address.ip == aCommand.ip) {
            candidates.push_back(address);
            // Written on an IP match and not in the fallback. The caller reads an empty aUsed as a
            // sign that no address matched.
            aUsed += std::to_string(address.port) + ",";
        } else {
            aUnused += address.ip + ":" + std::to_string(address.port) + ",";
        }
    }
    if (candidates.empty() && !pairs.empty()) {
        // Taken by value because the IP is replaced before the address becomes a candidate.
        for (TransportAddress pair : pairs) {
            pair.ip = aCommand.ip;
            candidates.push_back(pair);
        }
    }
    // The address that the command connection has already reached comes last. It also keeps the
    // list from being empty when the server sent no data addresses.
    candidates.push_back(aCommand);
    return candidates;
}

// Second step of the join. OnTimer calls it as well, with a response made up locally, so a timeout
// and a refusal take the same path. On success it stores the IDs assigned by the server, prepares
// the data addresses and sends the enroll request at once.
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
        // Here the teardown comes before the confirm. The sink is told by an object that is
        // already idle and can accept a new join, but no error info is left to query.
        Destroy(aPdu.m_JoinResult);
        ConfirmFailure(aPdu.m_JoinResult);
        return;
    }
    SetStatus(CONF_STATUS_JOIN_SUCCESS, "CConference::HandleJoinConfRspn");
    // Two destinations are kept. Enroll, leave, bind and H.323 invite requests are addressed to
    // m_srcServerID, while session, phone and conference update requests go to m_topServerID.
    m_srcServerID = aPdu.m_src_serverID;
    m_topServerID = aPdu.m_top_serverID;
    // Must be stored before the enroll request is built: from there on the node ID names this
    // client as the sender of its messages.
    m_selfRoster.SetNodeId(aPdu.m_nodeID);
    CRtString used;
    CRtString unused;
    m_dataAddrs = MakeDataCandidates(m_cmdAddr, aPdu.m_addrNum, aPdu.m_pDataTransport, used, unused);
    RT_INFO_TRACE_THIS("CConference::HandleJoinConfRspn, Receive data connection ports: " << used
                                                                                        << ", no use: " << unused);
    // Nothing matched, yet there is more than the command address, so the fallback has supplied
    // the ports. With no data addresses at all the size is 1 and nothing is logged.
    if (used.empty() && m_dataAddrs.size() > 1)
        RT_INFO_TRACE_THIS("CConference::HandleJoinConfRspn, no same ip. so add command ip and all data ports. ");
    COrvoSvrEnrollConfRqstPdu request(m_selfRoster.GetNodeId(), m_srcServerID, m_joinFlag, m_selfRoster);
    SendPdu(request);
    SetStatus(CONF_STATUS_ENROLL_REQUEST, "CConference::HandleJoinConfRspn");
}

// Last step of the join. On success the confirm carries the node ID, the server IDs and the
// orientation values. On refusal Destroy runs first and clears these, so the sink gets the error
// code with emptied values.
void CConference::HandleEnrollConfRspn(COrvoSvrEnrollConfRspnPdu& aPdu) {
    RT_INFO_TRACE_THIS("CConference::HandleEnrollConfRspn, m_conf_status=" << m_conf_status
                                                                         << " pdu: EnrollResult=" << aPdu.m_EnrollResult);
    // An enroll answer in another status is dropped and the sink is not told.
    RT_ASSERTE_RETURN_VOID(m_conf_status == CONF_STATUS_ENROLL_REQUEST);
    CRtAutoPtr<CConference> self(this);
    if (aPdu.m_EnrollResult != 0)
        Destroy(aPdu.m_EnrollResult);
    else
        SetStatus(CONF_STATUS_ENROLL_SUCCESS, "CConference::HandleEnrollConfRspn");
    JoinConfirm(aPdu.m_EnrollResult, aPdu.m_dwIndication);
}

// Join confirm of a failure: the code with empty IDs and strings. The sink may reset or release
// the conference from the callback, so a caller that goes on afterwards holds a reference of its
// own.
void CConference::ConfirmFailure(int aResult) {
    CRtAutoPtr<CConference> self(this);
    if (m_pSink)
        m_pSink->OnConferenceJoinConfirm(aResult, COrvoSID(), COrvoSID(), COrvoSID(), 0, CRtString(), CRtString(),
                                         CRtString());
}

// Join confirm with the values now stored. The last three come from the orientation and are empty
// after a join in ping mode; a caller that wants the non-first orientation next time has to keep
// them.
void CConference::JoinConfirm(int aResult, unsigned aIndication) {
    CRtAutoPtr<CConference> self(this);
    if (m_pSink)
        m_pSink->OnConferenceJoinConfirm(aResult, m_selfRoster.GetNodeId(), m_srcServerID, m_topServerID,
                                         aIndication, m_pubAddr, m_userArea, m_pingSvrAddr);
}

// Meant to be called from inside a failure confirm that precedes the teardown, since Destroy
// resets m_joinError and the lists. For unreachable controllers the join ping's list is preferred
// and the orientation's is the fallback; if neither ping exists, aAddresses stays as the caller
// passed it.
int CConference::GetJoinConferenceErrorInfo(bool& aControllersUnreachable, TransportAddressList& aAddresses) {
    switch (m_joinError) {
        case JOIN_ERROR_CONTROLLERS:
            aControllersUnreachable = true;
            if (m_gcPing.Get())
                aAddresses.assign(m_gcPing->GetServerList().begin(), m_gcPing->GetServerList().end());
            else if (m_orientPing.Get())
                aAddresses.assign(m_orientPing->GetServerList().begin(), m_orientPing->GetServerList().end());
            return RT_OK;
        case JOIN_ERROR_CONNECT:
            aControllersUnreachable = false;
            aAddresses = m_serverAddrs;
            return RT_OK;
        default:
            return RT_ERROR_INVALID_STATE;
    }
}

// Finds the main conference of a sub-conference for the same user. Null has two meanings: this
// conference names no main one, which is not logged, or the provider does not have it, which is
// logged as a warning. CalcSecurityKEY reads from the result at once and does not keep it.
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
    // Both connections deliver here, and the data connection does so on the network thread. A
    // handler for its messages therefore has to post whatever touches the timers.
    COrvoSvrPduBase* pPdu = nullptr;
    int rv = COrvoSvrPduBase::DecodePdu(aData, pPdu);
    // An undecodable message is logged and dropped; the connection stays open and the next message
    // is handled as usual.
    if (RT_FAILED(rv) || !pPdu) {
        RT_WARNING_TRACE_THIS("CConference::OnReceiveData, receive wrong pdu, ret=" << rv);
        return;
    }
    // Handlers can tear the conference down or call a sink that releases it, and the object must
    // last until the message has been released.
    CRtAutoPtr<CConference> self(this);
    Dispatch(*pPdu);
    // Gives back the one reference that came with the decoded message. Handlers borrow the message
    // for the call, so whatever they need later has to be copied out first, as the bind answer
    // does with its result.
    pPdu->ReleaseReference();
}

// ---- leave, teardown, loss and timers

int CConference::LeaveConference(unsigned aReason, int aConfClose) {
    RT_INFO_TRACE_THIS("CConference::LeaveConference, m_conf_status=" << m_conf_status << ": confClose="
                                                                    << aConfClose << ",reason=" << aReason);
    // Up to the connect there is no server to take leave of, so the call succeeds without doing
    // anything. ResetConference is the way to end a join at that stage.
    if (m_conf_status <= CONF_STATUS_CONNECTING) return RT_OK;
    CRtAutoPtr<CConference> self(this);
    // Sessions are detached when the leave is requested, not when it is answered, and with this
    // fixed code. aReason decides no more than whether the object waits for the answer.
    DetachAllSessions(ConfSysErrCode_User_Leave_Noraml);
    RT_INFO_TRACE_THIS("CConference::LeaveConference, send leaveconfrqst pdu");
    COrvoSvrLeaveConfRqstPdu request(m_selfRoster.GetNodeId(), m_srcServerID, aConfClose,
                                     ConfSysErrCode_User_Leave_Noraml);
    SendPdu(request);
    // If no answer comes, OnTimer calls HandleLeaveConfRspn in its place, so an enrolled
    // conference is closed and the sink still gets its leave confirm.
    m_leaveTimer.Schedule(this, CRtTimeValue(LEAVE_TIMEOUT_SEC, 0), 1);
    // With this reason the leave does not wait for the server. Destroy cancels the timer just set
    // and closes the port, and no leave confirm goes to the sink.
    if (aReason == ConfSysErrCode_User_Leave_Destroy) {
        Destroy(0);
        if (ISDService* service = SDServiceInUse()) service->StopService();
    }
    return RT_OK;
}

// Called for the server's answer and for the leave timeout. Destroy comes first, so the sink hears
// of it from an idle object and may join again or release the conference inside the callback.
void CConference::HandleLeaveConfRspn() {
    RT_INFO_TRACE_THIS("CConference::HandleLeaveConfRspn, m_conf_status=" << m_conf_status);
    RT_ASSERTE_RETURN_VOID(m_conf_status == CONF_STATUS_ENROLL_SUCCESS);
    CRtAutoPtr<CConference> self(this);
    Destroy(0);
    if (m_pSink) m_pSink->OnConferenceLeaveConfirm();
}

// Ends the conference or a join at whatever stage it is in. No leave request is sent and no join
// or leave callback is made from here; sessions get aReason through their OnDetach. An idle object
// answers RT_ERROR_INVALID_STATE.
int CConference::ResetConference(unsigned aReason) {
    RT_INFO_TRACE_THIS("CConference::ResetConference, m_conf_status=" << m_conf_status << ",reason=" << aReason);
    if (m_conf_status == CONF_STATUS_IDLE) return RT_ERROR_INVALID_STATE;
    Destroy(static_cast<int>(aReason));
    return RT_OK;
}

// Returns the object to idle and keeps the conference ID and the user. It does not tell the sink:
// callers do that themselves, before or after. The order matters: timers and pending connects are
// stopped first, then sessions are detached, then the port is closed and the stored values are
// cleared, so that nothing arrives for state that is already gone.
void CConference::Destroy(int aReason) {
    // Code called during the teardown, such as a session's OnDetach, can lead back here. The inner
    // call returns at once and the outer one finishes the work.
    if (m_conf_status == CONF_STATUS_DESTROYING) return;
    RT_INFO_TRACE_THIS("CConference::Destory, status=" << m_conf_status << ",aReason=" << aReason
                                                      << ",selfref=" << GetReference());
    CRtAutoPtr<CConference> self(this);
    // Remembered because the next line overwrites the status, while the test for a pending connect
    // below needs the old one.
    int const before = m_conf_status;
    m_conf_status = CONF_STATUS_DESTROYING;
    m_joinTimer.Cancel();
    m_dataReconnectTimer.Cancel();
    m_bindTimer.Cancel();
    m_leaveTimer.Cancel();
    ReleaseSharedata(false);
    // A command or data connect still under way would answer an idle object.
    if (before == CONF_STATUS_CONNECTING || m_data_status == DATA_CONN_CONNECTING)
        IConnProvider::Instance()->CancelConnect(this, nullptr, 0);
    DetachAllSessions(aReason);
    {
        // The network thread looks sessions up in this map while it delivers audio, so it is
        // emptied under the lock. Its entries hold references, so this can release sessions.
        CRtMutexGuardT<CRtMutexThread> guard(m_sessionLock);
        m_ID2Session.clear();
    }
    if (m_conn.Get()) {
        // The port moves to a local and the member is cleared before it is closed. Code called
        // back meanwhile finds no port and cannot send into one that is half closed.
        CRtAutoPtr<CConfPort> port(m_conn);
        m_conn = nullptr;
        port->Destory();
    }
    // The ID and, below, the user are carried over the reset, because log lines and GetUserId go
    // on using them while the object is idle.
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
    m_tcs_serverID.Clear();
    m_cmdAddr = TransportAddress();
    m_dataAddrs.clear();
    m_data_status = DATA_CONN_NONE;
    // Sessions still waiting for a connection are dropped without an answer. Both lists hold
    // references that would otherwise keep those sessions alive.
    m_dataWaitSessions.clear();
    m_sdWaitSessions.clear();
    {
        // The switch and the key go together under the lock that CryptData takes. After this a
        // call there finds encryption off and does not reach for the emptied key.
        CRtMutexGuardT<CRtMutexThread> guard(m_securityLock);
        m_security = 0;
        m_securityKey.clear();
    }
    m_conf_status = CONF_STATUS_IDLE;
    m_serverID = 0;
    m_sessRosters.clear();
    m_joinError = JOIN_ERROR_NONE;
    m_serverAddrs.clear();
    m_originalArea.clear();
    m_pubAddr.clear();
    m_userArea.clear();
    m_pingSvrAddr.clear();
    // The orientation holds this conference: kept, it would keep the object alive for ever.
    m_orientPing = nullptr;
    m_orientation = nullptr;
    ReleaseSharedata(true);
    RT_INFO_TRACE_THIS("CConference::Destory end");
}

// A lost data connection is rebuilt in the background while the conference goes on. A lost command
// connection ends the conference.
void CConference::OnDisconnect(int aIsCommand) {
    RT_INFO_TRACE_THIS("CConference::OnDisconnect, m_conf_status=" << m_conf_status << ",isCommand=" << aIsCommand
                                                                  << ",m_data_status=" << m_data_status);
    if (!aIsCommand) {
        m_bindTimer.Cancel();
        // Only the connection in use is rebuilt: a loss reported after a reset or teardown is stale.
        if (!m_conn.Get() || (m_data_status != DATA_CONN_CONNECTED && m_data_status != DATA_CONN_BOUND)) return;
        // The old data connection has to leave the port now, because SetConnection refuses a new
        // one while one exists.
        m_conn->SetConnection(nullptr, 0);
        m_data_status = DATA_CONN_NONE;
        // The new connect starts after this delay, from OnTimer through CreateDataConnection. That
        // method goes ahead from the state set just above and from no other.
        m_dataReconnectTimer.Schedule(this, CRtTimeValue(DATA_RECONNECT_SEC, 0), 1);
        return;
    }
    // Read before Destroy resets it, because it decides which callback the sink gets.
    int const before = m_conf_status;
    CRtAutoPtr<CConference> self(this);
    Destroy(ConfSysErrCode_Join_Failed);
    // An enrolled conference has already had its join confirm, so the sink is told of a leave.
    // Before that the sink is still waiting for the confirm, and gets it as a failure.
    if (before >= CONF_STATUS_ENROLL_SUCCESS) {
        if (m_pSink) m_pSink->OnConferenceLeave(ConfSysErrCode_Join_Failed, COrvoSID());
    } else {
        ConfirmFailure(ConfSysErrCode_Join_Failed);
    }
}

// Marks the data connection as absent without closing anything. The next CreateDataConnection will
// then start a connect.
void CConference::ResetDataTransportStatus() {
    m_data_status = DATA_CONN_NONE;
}

// Serves the conference's timers and tells them apart by the address of the member. Several
// branches can end in Destroy or in a sink callback, hence the reference.
void CConference::OnTimer(CRtTimerWrapper* aId) {
    CRtAutoPtr<CConference> self(this);
    if (aId == &m_joinTimer) {
        RT_INFO_TRACE_THIS("CConference::OnTimer, wait join response time out.");
        // A timeout is dressed up as a refusal from the server and goes through the normal
        // handler. The status check there also drops a timer that fires after the join has moved
        // on.
        COrvoSvrJoinConfRspnPdu timeout(m_confDetail.ID, ConfSysErrCode_Join_Timeout, COrvoSID(), COrvoSID(),
                                        COrvoSID(), 0, nullptr);
        HandleJoinConfRspn(timeout);
    } else if (aId == &m_dataReconnectTimer) {
        // Null because no new session is asking. Those that asked earlier are still in
        // m_dataWaitSessions and are answered when the bind succeeds or is refused.
        CreateDataConnection(nullptr);
    } else if (aId == &m_bindTimer) {
        // The bind request has had no answer: it is sent again, and the same call sets this timer
        // again, so the request repeats until the timer is cancelled.
        BindDataChannelRequest();
    } else if (aId == &m_leaveTimer) {
        RT_INFO_TRACE_THIS("CConference::OnTimer, wait leave response time out, close conference.");
        HandleLeaveConfRspn();
    } else if (aId == &m_beginRecordTimer) {
        RT_INFO_TRACE_THIS("CConference::OnTimer, wait begin record response time out.");
        RecordFailed(true, RECORD_BEGIN_FAILED);
    } else if (aId == &m_endRecordTimer) {
        RT_INFO_TRACE_THIS("CConference::OnTimer, wait end record response time out.");
        RecordFailed(false, RECORD_ON);
    } else if (aId == &m_sdRetryTimer) {
        CreateSharedataGroup(nullptr);
    }
}

void CConference::OnObserve(char const* aTopic, void*) {
    // The TCP-only bit has one writer, the conference's thread: it is read and set there.
    RT_INFO_TRACE_THIS("CConference::OnObserve, udp drop pkg much, topic=" << (aTopic ? aTopic : ""));
    // The smart pointer bound into the functor keeps the conference alive until the posted call
    // has run.
    Switch2CnfThread(Bind::bind(CRtBindAutoPtrWrapper<CConference>(this), &CConference::SwitchDataToTcp), 1);
}

void CConference::SwitchDataToTcp() {
    RT_INFO_TRACE_THIS("CConference::OnObserve, udp drop pkg much, reset to tcp. curr: "
                       << ((m_optionFlags & OPTION_TCP_ONLY) ? 1 : 0));
    // Several reports of heavy loss can be queued at once. The first sets the bit and the others
    // stop here, so the connection is rebuilt once. Destroy does not touch m_optionFlags, so the
    // choice outlasts this join until SetOption takes it back.
    if (m_optionFlags & OPTION_TCP_ONLY) return;
    m_optionFlags |= OPTION_TCP_ONLY;
    ResetDataConnection();
}

// Runs a bound call on the queue of the thread that built the conference. The callers here pass 1
// for aPost and bind values or a counted pointer, because what they hold themselves may be gone by
// the time the call runs.
int CConference::Switch2CnfThread(Function::Functor* aFunctor, int aPost) {
    return Function::RunOnQueue(m_selfEvtQueue, aFunctor, aPost);
}

// ---- dispatch of the server's messages

bool CConference::IsJoined() const {
    // The gate for handlers that make sense only after enrolment. On another status the macro
    // itself returns false, and the handler then answers RT_ERROR_INVALID_STATE.
    RT_ASSERTE_RETURN(m_conf_status == CONF_STATUS_ENROLL_SUCCESS, false);
    return true;
}

// Each case relies on DecodePdu having built the class that belongs to the type code, as the casts
// are not checked. The result codes of the handlers are dropped here, so a handler has to log its
// own failures. A new message type needs a case here, or it ends in the default branch.
void CConference::Dispatch(COrvoSvrPduBase& aPdu) {
    switch (aPdu.GetType()) {
        case COrvoSvrJoinConfRspnPdu::PDU_TYPE:
            return HandleJoinConfRspn(static_cast<COrvoSvrJoinConfRspnPdu&>(aPdu));
        case COrvoSvrLeaveConfRspnPdu::PDU_TYPE:
            return HandleLeaveConfRspn();
        case COrvoSvrLeaveNotifyPdu::PDU_TYPE:
            HandleLeaveNotify(static_cast<COrvoSvrLeaveNotifyPdu&>(aPdu));
            return;
        case COrvoSvrEnrollConfRspnPdu::PDU_TYPE:
            return HandleEnrollConfRspn(static_cast<COrvoSvrEnrollConfRspnPdu&>(aPdu));
        case COrvoSvrUpdateRosterPdu::PDU_TYPE: {
            COrvoSvrUpdateRosterPdu& pdu = static_cast<COrvoSvrUpdateRosterPdu&>(aPdu);
            HandleUpdateRoster(pdu, pdu.m_wCount, pdu.m_pRosters, 1);
            return;
        }
        case COrvoSvrUpdatePriviledgePdu::PDU_TYPE:
            HandleUpdatePriviledge(static_cast<COrvoSvrUpdatePriviledgePdu&>(aPdu));
            return;
        case COrvoSvrUpdateRolePdu::PDU_TYPE:
            HandleUpdateRole(static_cast<COrvoSvrUpdateRolePdu&>(aPdu));
            return;
        case COrvoSvrUpdateConfStatusPdu::PDU_TYPE:
            HandleUpdateConfStatus(static_cast<COrvoSvrUpdateConfStatusPdu&>(aPdu));
            return;
        case COrvoSvrConfApplicationData::PDU_TYPE:
            HandleConfApplicationData(static_cast<COrvoSvrConfApplicationData&>(aPdu));
            return;
        case COrvoSvrDelayTimeIndicationPdu::PDU_TYPE:
            HandleDelayTimeIndication(static_cast<COrvoSvrDelayTimeIndicationPdu&>(aPdu));
            return;
        case COrvoSvrInviteH323UserRspnPdu::PDU_TYPE:
            HandleInviteH323UserRspn(static_cast<COrvoSvrInviteH323UserRspnPdu&>(aPdu));
            return;
        case COrvoSvrSessionCreateRspnPdu::PDU_TYPE:
            HandleSessionCreateRspn(static_cast<COrvoSvrSessionCreateRspnPdu&>(aPdu));
            return;
        case COrvoSvrSessionClosedIndicatePdu::PDU_TYPE:
            HandleSessionClosedIndicate(static_cast<COrvoSvrSessionClosedIndicatePdu&>(aPdu));
            return;
        case COrvoSvrSessionCreateIndicatePdu::PDU_TYPE:
            HandleSessionCreateIndicate(static_cast<COrvoSvrSessionCreateIndicatePdu&>(aPdu));
            return;
        case COrvoSvrUpdateConfResourceIndicationPdu::PDU_TYPE:
            // The indication is read through the class that UpdateResource sends as a request. The
            // channel and sub-conference indications below are treated alike, so a change to one
            // of these classes concerns both directions.
            HandleUpdateConfResource(static_cast<COrvoSvrUpdateConfResourcePdu&>(aPdu));
            return;
        case COrvoSvrUpdateConfChannelIndicationPdu::PDU_TYPE:
            HandleUpdateConfChannel(static_cast<COrvoSvrUpdateConfChannelPdu&>(aPdu));
            return;
        case COrvoSvrUpdateConfUserStatusPdu::PDU_TYPE:
            HandleUpdateConfUserStatus(static_cast<COrvoSvrUpdateConfUserStatusPdu&>(aPdu));
            return;
        case COrvoSvrUpdateSubConferenceIndicationPdu::PDU_TYPE:
            HandleUpdateSubConference(static_cast<COrvoSvrUpdateSubConferencePdu&>(aPdu));
            return;
        case COrvoSvrNotifyUserDisconnectPdu::PDU_TYPE:
            HandleConfUserDisconnect(static_cast<COrvoSvrNotifyUserDisconnectPdu&>(aPdu));
            return;
        case COrvoStartRecordPdu::PDU_TYPE:
            HandleRecordStartRequest(static_cast<COrvoStartRecordPdu*>(&aPdu));
            return;
        case COrvoStopRecordPdu::PDU_TYPE:
            HandleRecordStopRequest(static_cast<COrvoStopRecordPdu*>(&aPdu));
            return;
        case COrvoRecordStateResponsePdu::PDU_TYPE:
            HandleRecordStateResponse(static_cast<COrvoRecordStateResponsePdu*>(&aPdu));
            return;
        case COrvoSvrEnrollSessionRspnPdu::PDU_TYPE:
            HandleEnrollSessionRspn(static_cast<COrvoSvrEnrollSessionRspnPdu&>(aPdu));
            return;
        case COrvoSvrUpdateSessRosterPdu::PDU_TYPE:
            HandleUpdateSessRoster(static_cast<COrvoSvrUpdateSessRosterPdu&>(aPdu));
            return;
        case COrvoSvrUpdateSessUserStatusPdu::PDU_TYPE:
            HandleUpdateSessUserStatus(static_cast<COrvoSvrUpdateSessUserStatusPdu&>(aPdu));
            return;
        case COrvoSvrSessApplicationData::PDU_TYPE:
            HandleSessApplicationData(static_cast<COrvoSvrSessApplicationData&>(aPdu));
            return;
        case COrvoSvrQueryUserIdRspnPdu::PDU_TYPE:
            HandleQueryUserIdRspn(static_cast<COrvoSvrQueryUserIdRspnPdu&>(aPdu));
            return;
        case COrvoSvrUpdateSessResourceIndicationPdu::PDU_TYPE:
            HandleUpdateSessResource(static_cast<COrvoSvrUpdateSessResourceIndicationPdu&>(aPdu));
            return;
        case COrvoSvrUpdateSessChannelIndicationPdu::PDU_TYPE:
            HandleUpdateSessChannel(static_cast<COrvoSvrUpdateSessChannelIndicationPdu&>(aPdu));
            return;
        case COrvoSvrUpdateVideoPdu::PDU_TYPE:
            HandleUpdateVideo(static_cast<COrvoSvrUpdateVideoPdu&>(aPdu));
            return;
        case CInviteTelUserResponsePdu::PDU_TYPE:
            HandlePhoneInviteResponse(static_cast<CInviteTelUserResponsePdu&>(aPdu));
            return;
        case CTelUserUpdateIndication::PDU_TYPE:
            HandlePhoneUpdateIndication(static_cast<CTelUserUpdateIndication&>(aPdu));
            return;
        case CAppDataBetweenClientAndTCS::PDU_TYPE:
            HandlePhoneAppData(static_cast<CAppDataBetweenClientAndTCS&>(aPdu));
            return;
        case COrvoSvrAudioCombineData::PDU_TYPE:
            HandleAudioCombineData(static_cast<COrvoSvrAudioCombineData&>(aPdu));
            return;
        case COrvoSvrAudioDataPdu::PDU_TYPE:
            HandleAudioData(static_cast<COrvoSvrAudioDataPdu&>(aPdu));
            return;
        case COrvoSvrUserBindDataChannelRspnPdu::PDU_TYPE:
            HandleUserBindDataChannelRspn(static_cast<COrvoSvrUserBindDataChannelRspnPdu&>(aPdu));
            return;
        case COrvoSvrPduUserBeginRecordRspn::PDU_TYPE:
            return HandleUserBeginRecordRspn(static_cast<COrvoSvrPduUserBeginRecordRspn&>(aPdu));
        case COrvoSvrPduUserEndRecordRspn::PDU_TYPE:
            return HandleUserEndRecordRspn(static_cast<COrvoSvrPduUserEndRecordRspn&>(aPdu));
        default:
            RT_WARNING_TRACE_THIS("CConference::OnReceiveData, receive wrong pdu, pdu type=" << aPdu.GetType());
    }
}

// ---- conference-wide events

int CConference::HandleLeaveNotify(COrvoSvrLeaveNotifyPdu& aPdu) {
    RT_INFO_TRACE_THIS("CConference::HandleLeaveNotify, m_conf_status=" << m_conf_status << " pdu: reason="
                                                                      << aPdu.m_reason << ",rqstID=" << aPdu.m_rqstID);
    if (!IsJoined()) return RT_ERROR_INVALID_STATE;
    // The notice is passed on and nothing else: the status stays enrolled. Ending the conference
    // is left to the sink's reaction or to a later loss of the connection.
    if (m_pSink) m_pSink->OnConferenceLeave(aPdu.m_reason, aPdu.m_rqstID);
    return RT_OK;
}

// Derives a user's ID inside a session from the user's node ID. The sub-ID bits are cleared and
// filled with the session ID, the other bits stay, so one node gets a distinct ID in sessions
// whose IDs differ within the mask. Session ID bits beyond the mask are cut off.
COrvoSID CConference::GetSessRosterID(COrvoSID const& aNodeId, unsigned short aSessionId) {
    COrvoSID id(aNodeId);
    id.SetId((aNodeId.GetBuffer() & ~(COrvoSID::SUBID_MASK << COrvoSID::SUBID_SHIFT)) |
             ((aSessionId & COrvoSID::SUBID_MASK) << COrvoSID::SUBID_SHIFT));
    return id;
}

// The own entry takes another's values but keeps its node ID and user.
static void AdoptSelfEntry(COrvoRosterInfo& aSelf, COrvoRosterInfo const& aEntry) {
    // Both identity fields are restored in a copy before the assignment, so the own entry does not
    // hold a foreign node ID even for a moment. Messages are built with that ID as their sender.
    COrvoRosterInfo entry(aEntry);
    entry.SetNodeId(aSelf.GetNodeId());
    entry.SetUserID(aSelf.GetUserID());
    aSelf = entry;
}

// Applies joins, leaves and changes to the own tables, then tells the sink, then the sessions that
// want such news. aNotify is 0 for phone users, whose change the sink has already received in
// another form. An empty list still reaches the sink but not the sessions.
int CConference::HandleUpdateRoster(COrvoSvrPduBase const& aPdu, unsigned aCount, CUpdateRoster const* aList,
                                    int aNotify) {
    RT_INFO_TRACE_THIS("CConference::HandleUpdateRoster, m_conf_status=" << m_conf_status << " pdu: srcID="
                                                                       << aPdu.GetSource() << ",num=" << aCount);
    if (!IsJoined()) return RT_ERROR_INVALID_STATE;
    for (unsigned i = 0; i < aCount; ++i) {
        COrvoRosterInfo const& entry = aList[i].GetRecord();
        COrvoSID const node = entry.GetNodeId();
        RT_INFO_TRACE_THIS("CConference::HandleUpdateRoster, type=" << aList[i].GetUpdateType()
                                                                  << ",name=" << entry.GetName() << ",id=" << node);
        switch (aList[i].GetUpdateType()) {
            case UPDATE_TYPE_ADD:
                // Plain assignment, so a repeated add for the same node replaces the stored entry
                // with the newer status.
                m_sessRosters[node] = CSessRosterInfo(node, entry.GetStatus(), CRtString());
                break;
            case UPDATE_TYPE_DELETE:
                m_sessRosters.erase(node);
                break;
            case UPDATE_TYPE_MODIFY:
                // Among the modifications just the own entry is stored here; those of other users
                // are passed on to the sink and the sessions.
                if (node == m_selfRoster.GetNodeId()) AdoptSelfEntry(m_selfRoster, entry);
                break;
            default:
                break;
        }
    }
    if (aNotify && m_pSink) m_pSink->OnRosterUpdate(aCount, aList);
    if (!aCount) return RT_OK;
    // A session may leave the list while it is told.
    std::vector<CRtAutoPtr<CConfSession> > sessions(m_sessions.begin(), m_sessions.end());
    for (CRtAutoPtr<CConfSession> const& session : sessions) {
        if (!session->IsRosterUpdate()) continue;
        // Built anew for every session, because a user's ID in the list depends on the ID of the
        // session that receives it.
        std::vector<CUpdateSessRoster> changes;
        changes.reserve(aCount);
        for (unsigned i = 0; i < aCount; ++i) {
            COrvoRosterInfo const& entry = aList[i].GetRecord();
            changes.emplace_back(
                CSessRosterInfo(GetSessRosterID(entry.GetNodeId(), session->GetKey().GetId()), entry.GetStatus(),
                                CRtString()),
                aList[i].GetUpdateType());
        }
        session->OnRosterUpdate(aCount, changes.data());
    }
    return RT_OK;
}

int CConference::HandleUpdatePriviledge(COrvoSvrUpdatePriviledgePdu& aPdu) {
    RT_INFO_TRACE_THIS("CConference::HandleUpdatePriviledge, m_conf_status="
                       << m_conf_status << " pdu: srcID=" << aPdu.GetSource() << ",num=" << aPdu.m_wCount);
    if (!IsJoined()) return RT_ERROR_INVALID_STATE;
    // The first entry for the own node is stored and the search ends there, so a later one for the
    // same node has no effect on the own roster. The sink still gets the whole list.
    for (unsigned i = 0; i < aPdu.m_wCount; ++i) {
        if (aPdu.m_pPriviledges[i].GetNodeId() != m_selfRoster.GetNodeId()) continue;
        m_selfRoster.SetPrivilege(aPdu.m_pPriviledges[i].GetNewPrivilege());
        break;
    }
    if (m_pSink) m_pSink->OnUserPriviledge(aPdu.GetSource(), aPdu.m_wCount, aPdu.m_pPriviledges);
    return RT_OK;
}

int CConference::HandleUpdateRole(COrvoSvrUpdateRolePdu& aPdu) {
    RT_INFO_TRACE_THIS("CConference::HandleUpdateRole, m_conf_status="
                       << m_conf_status << " pdu: srcID=" << aPdu.GetSource() << ",updatedID=" << aPdu.m_updatedID
                       << ",old=" << aPdu.m_oldRole << ",new=" << aPdu.m_newRole);
    if (!IsJoined()) return RT_ERROR_INVALID_STATE;
    // The role of another user is just reported. The own role also goes through ChangeRoleService,
    // which runs while the roster still holds the old role.
    if (aPdu.m_updatedID == m_selfRoster.GetNodeId()) {
        ChangeRoleService(aPdu.m_newRole);
        m_selfRoster.SetRole(aPdu.m_newRole);
    }
    if (m_pSink) m_pSink->OnUserRole(aPdu.GetSource(), aPdu.m_updatedID, aPdu.m_oldRole, aPdu.m_newRole);
    return RT_OK;
}

int CConference::HandleUpdateConfStatus(COrvoSvrUpdateConfStatusPdu& aPdu) {
    RT_INFO_TRACE_THIS("CConference::HandleUpdateConfStatus, m_conf_status="
                       << m_conf_status << " pdu: srcID=" << aPdu.GetSource() << ",confstatus" << aPdu.m_confstatus);
    if (!IsJoined()) return RT_ERROR_INVALID_STATE;
    // The new status is handed on and not stored. m_conf_status describes this client's own
    // progress and has nothing to do with it.
    if (m_pSink) m_pSink->OnConferenceStatus(aPdu.GetSource(), aPdu.m_confstatus);
    return RT_OK;
}

int CConference::HandleConfApplicationData(COrvoSvrConfApplicationData& aPdu) {
    RT_INFO_TRACE_THIS("CConference::HandleConfApplicationData, m_conf_status="
                       << m_conf_status << " pdu: srcId=" << aPdu.GetSource() << ",dstId=" << aPdu.GetDestination());
    if (!IsJoined()) return RT_ERROR_INVALID_STATE;
    // A message without a payload is accepted and logged, but the sink does not see it.
    if (!aPdu.GetData()) {
        RT_INFO_TRACE_THIS("CConference::HandleConfApplicationData, m_conf_status="
                           << m_conf_status << " pdu: dstID=" << aPdu.GetDestination()
                           << ",dataflag=" << aPdu.GetDataFlag());
        return RT_OK;
    }
    // The payload can be spread over chained blocks, and this makes one contiguous copy. The copy
    // lives until the method returns, so a sink that needs the bytes later has to take its own.
    CRtString data = aPdu.GetData()->FlattenChained();
    if (m_pSink)
        m_pSink->OnReceiveData(aPdu.GetDestination(), aPdu.GetSource(), aPdu.GetPriority(), aPdu.GetDataFlag(),
                               static_cast<unsigned>(data.size()), reinterpret_cast<unsigned char*>(&data[0]));
    return RT_OK;
}

int CConference::HandleDelayTimeIndication(COrvoSvrDelayTimeIndicationPdu& aPdu) {
    RT_INFO_TRACE_THIS("CConference::HandleDelayTimeIndication, m_conf_status="
                       << m_conf_status << " pdu: delayCount=" << aPdu.m_delayCount
                       << ",delaySecond=" << aPdu.m_delaySecond);
    if (!IsJoined()) return RT_ERROR_INVALID_STATE;
    if (m_pSink) m_pSink->OnDelayTime(aPdu.m_delayCount, aPdu.m_delaySecond);
    return RT_OK;
}

int CConference::HandleInviteH323UserRspn(COrvoSvrInviteH323UserRspnPdu& aPdu) {
    RT_INFO_TRACE_THIS("CConference::HandleInviteH323UserRspn, m_conf_status="
                       << m_conf_status << " pdu: H323UserName=" << aPdu.m_H323UserName
                       << ",retcode=" << aPdu.m_retcode);
    if (!IsJoined()) return RT_ERROR_INVALID_STATE;
    if (m_pSink) m_pSink->OnInviteH323Response(aPdu.m_gatewayIP, aPdu.m_mcuIP, aPdu.m_H323UserName, aPdu.m_retcode);
    return RT_OK;
}

int CConference::HandleUpdateConfResource(COrvoSvrUpdateConfResourcePdu& aPdu) {
    RT_INFO_TRACE_THIS("CConference::HandleUpdateConfResource, m_conf_status="
                       << m_conf_status << " pdu: srcID=" << aPdu.GetSource() << ",num=" << aPdu.m_wCount);
    if (!IsJoined()) return RT_ERROR_INVALID_STATE;
    if (m_pSink) m_pSink->OnResourceUpdate(aPdu.m_wCount, aPdu.m_pResources);
    return RT_OK;
}

int CConference::HandleUpdateConfChannel(COrvoSvrUpdateConfChannelPdu& aPdu) {
    RT_INFO_TRACE_THIS("CConference::HandleUpdateConfChannel, m_conf_status="
                       << m_conf_status << " pdu: srcID=" << aPdu.GetSource() << ",num=" << aPdu.m_wCount);
    if (!IsJoined()) return RT_ERROR_INVALID_STATE;
    if (m_pSink) m_pSink->OnChannelUpdate(aPdu.m_wCount, aPdu.m_pChannels);
    return RT_OK;
}

int CConference::HandleUpdateConfUserStatus(COrvoSvrUpdateConfUserStatusPdu& aPdu) {
    RT_INFO_TRACE_THIS("CConference::HandleUpdateConfUserStatus, m_conf_status="
                       << m_conf_status << " pdu: updateID=" << aPdu.m_updateID << ",old=" << aPdu.m_oldStatus
                       << ",new=" << aPdu.m_newStatus);
    if (!IsJoined()) return RT_ERROR_INVALID_STATE;
    // Stored before the sink is told, so a sink that reads the own roster inside the callback sees
    // the new status.
    if (aPdu.m_updateID == m_selfRoster.GetNodeId()) m_selfRoster.SetStatus(aPdu.m_newStatus);
    if (m_pSink) m_pSink->OnUserStatus(aPdu.GetSource(), aPdu.m_updateID, aPdu.m_oldStatus, aPdu.m_newStatus);
    return RT_OK;
}

int CConference::HandleUpdateSubConference(COrvoSvrUpdateSubConferencePdu& aPdu) {
    RT_INFO_TRACE_THIS("CConference::HandleUpdateSubConference, m_conf_status="
                       << m_conf_status << " pdu: srcID=" << aPdu.GetSource() << ",num=" << aPdu.m_wCount);
    if (!IsJoined()) return RT_ERROR_INVALID_STATE;
    if (m_pSink) m_pSink->OnSubConferenceUpdate(aPdu.m_wCount, aPdu.m_pSubConferences);
    return RT_OK;
}

int CConference::HandleConfUserDisconnect(COrvoSvrNotifyUserDisconnectPdu& aPdu) {
    RT_INFO_TRACE_THIS("CConference::HandleConfUserDisconnect, m_conf_status="
                       << m_conf_status << " pdu: userInfo=" << aPdu.m_userInfo.GetNodeId()
                       << ", userRole=" << aPdu.m_userRole);
    if (!IsJoined()) return RT_ERROR_INVALID_STATE;
    COrvoRosterInfo const user(aPdu.m_userInfo);
    // Passes the news on and leaves m_sessRosters as it is; that table changes with the roster
    // updates.
    if (m_pSink) m_pSink->OnUserDisconnected(user, aPdu.m_userRole);
    return RT_OK;
}

// The three record handlers from here on do not ask IsJoined, so a record message reaches the sink
// in whatever status it arrives.
int CConference::HandleRecordStartRequest(COrvoStartRecordPdu* aPdu) {
    if (!aPdu) {
        RT_WARNING_TRACE_THIS("CConference::HandleRecordStartRequest pdu == NULL");
        return RT_ERROR_FAILURE;
    }
    RT_INFO_TRACE_THIS("CConference::HandleRecordStartRequest");
    // The message carries its texts and numbers as arrays, and the sink takes them one by one. The
    // positions are the contract between the two: texts 0 to 4, then numbers 0 to 3.
    CRtString const* texts = aPdu->m_texts;
    unsigned const* numbers = aPdu->m_numbers;
    if (m_pSink)
        m_pSink->OnRecordStartRequest(aPdu->GetSource(), aPdu->GetDestination(), texts[0], texts[1], texts[2],
                                      texts[3], texts[4], numbers[0], numbers[1], numbers[2], numbers[3]);
    return RT_OK;
}

int CConference::HandleRecordStopRequest(COrvoStopRecordPdu* aPdu) {
    if (!aPdu) {
        RT_WARNING_TRACE_THIS("CConference::HandleRecordStopRequest pdu == NULL");
        return RT_ERROR_FAILURE;
    }
    RT_INFO_TRACE_THIS("CConference::HandleRecordStopRequest srcID=" << aPdu->GetSource()
                                                                     << " dstID=" << aPdu->GetDestination());
    if (m_pSink) m_pSink->OnRecordStopRequest(aPdu->GetSource(), aPdu->GetDestination());
    return RT_OK;
}

int CConference::HandleRecordStateResponse(COrvoRecordStateResponsePdu* aPdu) {
    if (!aPdu) {
        RT_WARNING_TRACE_THIS("CConference::HandleRecordStateResponse pdu == NULL");
        return RT_ERROR_FAILURE;
    }
    RT_INFO_TRACE_THIS("CConference::HandleRecordStateResponse state=" << aPdu->m_state
                                                                       << " IsRecording=" << aPdu->m_IsRecording);
    if (m_pSink) m_pSink->OnRecordStateResponse(aPdu->m_state, aPdu->m_IsRecording);
    return RT_OK;
}

int CConference::HandlePhoneInviteResponse(CInviteTelUserResponsePdu& aPdu) {
    RT_INFO_TRACE_THIS("CConference::HandlePhoneInviteResponse, phone=" << aPdu.GetPhoneNo().GetPhoneNumber()
                                                                       << ",result=" << aPdu.GetResult()
                                                                       << ",state=" << aPdu.GetInviteState());
    // This reports the outcome of the invitation and does not change the roster. The phone enters
    // the roster through HandlePhoneUpdateIndication.
    if (m_pSink) m_pSink->OnInvitePhoneConfirm(aPdu.GetResult(), aPdu.GetPhoneNo().GetPhoneNumber());
    return RT_OK;
}

// Makes phone users look like other participants: the sink gets the phone list first, then the
// same phones go through HandleUpdateRoster as roster entries, so that the sessions learn of them
// too.
int CConference::HandlePhoneUpdateIndication(CTelUserUpdateIndication& aPdu) {
    CPhoneInfoList const& phones = aPdu.GetPhoneNos();
    RT_INFO_TRACE_THIS("CConference::HandlePhoneUpdateIndication, updateNumber=" << phones.size());
    if (phones.empty()) return RT_OK;
    // Whatever is not a join counts as a leave, so an update type added on the server would remove
    // the phones it lists.
    CUpdateType const type =
        aPdu.GetUpdateType() == CTelUserUpdateIndication::UPDATE_TYPE_JOINED ? UPDATE_TYPE_ADD : UPDATE_TYPE_DELETE;
    if (m_pSink) m_pSink->OnConferencePhone(type, phones);
    std::vector<CUpdateRoster> changes;
    changes.reserve(phones.size());
    for (CPhoneInfo const& phone : phones) {
        COrvoRosterInfo entry;
        entry.SetNodeId(phone.GetPhoneId());
        entry.SetName(phone.GetPhoneNumber());
        // A phone has no role or status fields of its own here: the first word of its record
        // serves as the role and the second as the status, with the number standing in for the
        // name.
        entry.SetRole(phone.GetFirstWord());
        entry.SetStatus(phone.GetSecondWord());
        changes.emplace_back(entry, type);
    }
    // The last argument keeps the sink from hearing of the same change twice. The check for
    // enrolment is made inside this call, after the sink has had its phone callback.
    return HandleUpdateRoster(aPdu, static_cast<unsigned>(changes.size()), changes.data(), 0);
}

int CConference::HandlePhoneAppData(CAppDataBetweenClientAndTCS& aPdu) {
    RT_INFO_TRACE_THIS("CConference::HandlePhoneAppData, ");
    if (!aPdu.GetData()) return RT_OK;
    CRtString data = aPdu.GetData()->FlattenChained();
    if (m_pSink)
        m_pSink->OnReceiveTCSData(static_cast<unsigned>(data.size()), reinterpret_cast<unsigned char*>(&data[0]));
    return RT_OK;
}

// ---- sessions

CConfSession* CConference::GetSession(CSessionKey const& aKey, int aRemove) {
    // Looks for a session with both the same ID and the same type. With aRemove set, a match is
    // taken off the list and null is returned, so null then does not tell whether there was one.
    // The pointer carries no reference; callers that go on to call sinks wrap it first.
    for (SessionList::iterator it = m_sessions.begin(); it != m_sessions.end(); ++it) {
        if ((*it)->GetKey().GetId() != aKey.GetId() || (*it)->GetKey().GetType() != aKey.GetType()) continue;
        if (!aRemove) return it->Get();
        m_sessions.erase(it);
        return nullptr;
    }
    return nullptr;
}

// Finds the session that a user ID or a channel ID stands for, or gives an empty pointer. Audio is
// routed through here on the network thread while the conference's thread changes the map, hence
// the lock. The counted result keeps the session alive once the lock is released.
CRtAutoPtr<CConfSession> CConference::GetSession(COrvoSID const& aId) {
    CRtMutexGuardT<CRtMutexThread> guard(m_sessionLock);
    SessionMap::iterator found = m_ID2Session.find(aId);
    return found == m_ID2Session.end() ? CRtAutoPtr<CConfSession>() : found->second;
}

CConfSession* CConference::MakeSession(CSessionKey const& aKey) {
    CConfSession* pRaw = nullptr;
    CConfSession::CreateSession(*this, aKey, pRaw);
    CRtAutoPtr<CConfSession> session(pRaw);
    // CreateSession hands over one reference. It is given back after the smart pointer has taken
    // its own, so the count does not drop to zero in between. The plain pointer returned at the
    // end stays valid through the list's reference.
    if (pRaw) pRaw->ReleaseReference();
    RT_ASSERTE_RETURN(session.Get(), nullptr);
    m_sessions.push_back(session);
    return pRaw;
}

void CConference::DetachAllSessions(int aReason) {
    // The front is read afresh in each round, because a session's OnDetach may remove other
    // sessions and an iterator would not survive that. Taking the session off the list first also
    // means that it is not detached twice.
    while (!m_sessions.empty()) {
        CRtAutoPtr<CConfSession> session(m_sessions.front());
        m_sessions.pop_front();
        session->OnDetach(aReason);
        session->ClearConference();
    }
}

// This only asks the server. The object itself comes with the answers: HandleSessionCreateRspn
// makes it, and HandleSessionCreateIndicate completes it and tells the sink.
int CConference::CreateSession(CSessionKey const& aKey, unsigned aResourceCount, COrvoResource const* aResources,
                               CRtString const& aName) {
    RT_INFO_TRACE_THIS("CConference::CreateSession, m_conf_status=" << m_conf_status
                                                                  << ": SessionType=" << aKey.GetType()
                                                                  << ",id=" << aKey.GetId() << ",name=" << aName);
    RT_ASSERTE_RETURN(CONF_STATUS_ENROLL_SUCCESS == m_conf_status, RT_ERROR_INVALID_STATE);
    // The message counts resources in 16 bits, so a larger number would be cut by the cast below:
    // 65537 would be sent as 1. A null list is accepted as long as the count is 0.
    RT_ASSERTE_RETURN(aResourceCount <= 0xFFFF && (!aResourceCount || aResources), RT_ERROR_INVALID_ARG);
    std::vector<COrvoResource> resources(aResources, aResources + aResourceCount);
    COrvoSvrSessionCreateRqstPdu request(m_selfRoster.GetNodeId(), m_topServerID, aKey,
                                         static_cast<unsigned short>(aResourceCount), resources.data(), aName);
    return SendData(&request, DATA_PRIORITY_NORMAL, CONF_DATA_FLAG_CONTROL);
}

// Sends the request and leaves the local session in place until HandleSessionClosedIndicate
// removes it. The lookup comes after the send, so RT_ERROR_NOT_FOUND does not mean that the server
// was not asked.
int CConference::CloseSession(CSessionKey const& aKey, int aReason) {
    RT_INFO_TRACE_THIS("CConference::CloseSession, m_conf_status=" << m_conf_status
                                                                 << ": SessionType=" << aKey.GetType()
                                                                 << ",id=" << aKey.GetId() << ",reason=" << aReason);
    RT_ASSERTE_RETURN(CONF_STATUS_ENROLL_SUCCESS == m_conf_status && m_conn.Get(), RT_ERROR_INVALID_STATE);
    COrvoSvrSessionClosedRqstPdu pdu(m_selfRoster.GetNodeId(), m_topServerID, aKey, aReason);
    RT_ASSERTE_RETURN(RT_SUCCEEDED(SendToTop(pdu)), RT_ERROR_FAILURE);
    CConfSession* session = GetSession(aKey, 0);
    RT_ASSERTE_RETURN(session, RT_ERROR_NOT_FOUND);
    return RT_OK;
}

int CConference::HandleSessionCreateRspn(COrvoSvrSessionCreateRspnPdu& aPdu) {
    CSessionKey const& key = aPdu.m_sessionKey;
    RT_INFO_TRACE_THIS("CConference::HandleSessionCreateRspn, m_conf_status="
                       << m_conf_status << " pdu: session type=" << key.GetType() << ",id=" << key.GetId()
                       << ",result" << aPdu.m_result);
    if (!IsJoined()) return RT_ERROR_INVALID_STATE;
    // A refusal is final and goes to the sink at once. An acceptance is not reported yet, since
    // the name and the session server's ID come with the create indication.
    if (aPdu.m_result != 0) {
        if (m_pSink) m_pSink->OnSessionCreateConfirm(aPdu.m_result, key, CRtString(), nullptr);
        return RT_OK;
    }
    // Putting the session on the list now marks it as one requested here;
    // HandleSessionCreateIndicate looks for exactly that. An existing session is kept and not
    // doubled.
    if (!GetSession(key, 0) && !MakeSession(key)) return RT_ERROR_OUT_OF_MEMORY;
    return RT_OK;
}

int CConference::HandleSessionCreateIndicate(COrvoSvrSessionCreateIndicatePdu& aPdu) {
    CSessionKey const& key = aPdu.m_sessionKey;
    RT_INFO_TRACE_THIS("CConference::HandleSessionCreateIndicate, m_conf_status="
                       << m_conf_status << " pdu: session type=" << key.GetType() << ",id=" << key.GetId()
                       << ",sessSvrID=" << aPdu.m_sessSvrID << ",CreatorID=" << aPdu.m_CreatorID);
    if (!IsJoined()) return RT_ERROR_INVALID_STATE;
    CConfSession* pSession = GetSession(key, 0);
    // Must be noted before MakeSession adds to the list. A session found there is taken as
    // requested by this client and the sink gets a confirm; one that is new was created by
    // somebody else and is announced with its creator.
    bool const asked = pSession != nullptr;
    if (!pSession) pSession = MakeSession(key);
    if (!pSession) return RT_ERROR_OUT_OF_MEMORY;
    CRtAutoPtr<CConfSession> session(pSession);
    // Done before the sink hears of the session, so that a sink that starts using it inside the
    // callback finds the server IDs in place.
    session->SetServerID(m_srcServerID, aPdu.m_sessSvrID);
    if (!m_pSink) return RT_OK;
    if (asked)
        m_pSink->OnSessionCreateConfirm(0, key, aPdu.m_sessionName, pSession);
    else
        m_pSink->OnSessionCreateIndication(aPdu.m_CreatorID, key, aPdu.m_sessionName, pSession);
    return RT_OK;
}

int CConference::HandleSessionClosedIndicate(COrvoSvrSessionClosedIndicatePdu& aPdu) {
    CSessionKey const key = aPdu.m_sessionKey;
    RT_INFO_TRACE_THIS("CConference::HandleSessionClosedIndicate, m_conf_status="
                       << m_conf_status << " pdu: session type=" << key.GetType() << ",id=" << key.GetId()
                       << ",result" << aPdu.m_result);
    RT_ASSERTE_RETURN(m_conf_status == CONF_STATUS_ENROLL_SUCCESS && m_conn.Get(), RT_ERROR_INVALID_STATE);
    // Holds the session through the two callbacks, during which the list may lose its own
    // reference.
    CRtAutoPtr<CConfSession> session(GetSession(key, 0));
    RT_ASSERTE_RETURN(session.Get(), RT_ERROR_NOT_FOUND);
    session->OnDetach(aPdu.m_result);
    if (m_pSink) m_pSink->OnSessionClose(aPdu.m_result, key, aPdu.GetSource());
    // The sinks may have closed or replaced it meanwhile: only this object leaves the list.
    m_sessions.remove(session);
    session->ClearConference();
    return RT_OK;
}

int CConference::HandleEnrollSessionRspn(COrvoSvrEnrollSessionRspnPdu& aPdu) {
    CSessionKey const& key = aPdu.m_sessionKey;
    RT_INFO_TRACE_THIS("CConference::HandleEnrollSessionRspn, m_conf_status="
                       << m_conf_status << " pdu: session type=" << key.GetType() << ",id=" << key.GetId()
                       << ",result" << aPdu.m_result << ",userID=" << aPdu.m_userID << ",svrID=" << aPdu.m_svrID
                       << ",topID=" << aPdu.m_topID);
    if (!IsJoined()) return RT_ERROR_INVALID_STATE;
    CRtAutoPtr<CConfSession> session(GetSession(key, 0));
    RT_ASSERTE_RETURN(session.Get(), RT_ERROR_NOT_FOUND);
    if (aPdu.m_result == 0) {
        // From here messages addressed to this user ID find the session. The entry is in place
        // before the session gets its confirm, and the lock ends with this block, so the session
        // is called without it. A failed enrolment leaves no entry.
        CRtMutexGuardT<CRtMutexThread> guard(m_sessionLock);
        m_ID2Session[aPdu.m_userID] = session;
    }
    session->OnEnrollConfirm(aPdu.m_result, aPdu.m_userID, aPdu.m_svrID, aPdu.m_topID);
    return RT_OK;
}

// Common start of the handlers for session messages: checks enrolment and finds the session by the
// destination ID. aResult is set ahead of each test, so whichever way the method returns it holds
// the matching code: RT_ERROR_INVALID_STATE when not enrolled, RT_ERROR_NOT_FOUND for an unknown
// ID, RT_OK with a session. Handlers test the pointer and return that code.
CRtAutoPtr<CConfSession> CConference::RoutedSession(COrvoSvrPduBase const& aPdu, char const* aWhere, int& aResult) {
    RT_INFO_TRACE_THIS(aWhere << ", m_conf_status=" << m_conf_status << " pdu: dstID=" << aPdu.GetDestination()
                              << ",srcID=" << aPdu.GetSource() << ",id=" << aPdu.GetId());
    aResult = RT_ERROR_INVALID_STATE;
    if (!IsJoined()) return CRtAutoPtr<CConfSession>();
    CRtAutoPtr<CConfSession> session = GetSession(aPdu.GetDestination());
    aResult = RT_ERROR_NOT_FOUND;
    RT_ASSERTE_RETURN(session.Get(), session);
    aResult = RT_OK;
    return session;
}

int CConference::HandleUpdateSessRoster(COrvoSvrUpdateSessRosterPdu& aPdu) {
    int rv = RT_OK;
    CRtAutoPtr<CConfSession> session = RoutedSession(aPdu, "CConference::HandleUpdateSessRoster", rv);
    if (session.Get()) session->OnRosterUpdate(aPdu.m_wCount, aPdu.m_pRosters);
    return rv;
}

int CConference::HandleUpdateSessUserStatus(COrvoSvrUpdateSessUserStatusPdu& aPdu) {
    int rv = RT_OK;
    CRtAutoPtr<CConfSession> session = RoutedSession(aPdu, "CConference::HandleUpdateSessUserStatus", rv);
    if (session.Get())
        session->OnUserStatus(aPdu.GetSource(), aPdu.m_UpdatedID, aPdu.m_oldStatus, aPdu.m_newStatus);
    return rv;
}

int CConference::HandleSessApplicationData(COrvoSvrSessApplicationData& aPdu) {
    int rv = RT_OK;
    CRtAutoPtr<CConfSession> session = RoutedSession(aPdu, "CConference::HandleSessApplicationData", rv);
    if (!session.Get()) return rv;
    if (!aPdu.GetData()) {
        RT_INFO_TRACE_THIS("CConference::HandleSessApplicationData, m_conf_status="
                           << m_conf_status << " pdu: dstID=" << aPdu.GetDestination()
                           << ",dataflag=" << aPdu.GetDataFlag());
        return RT_OK;
    }
    CRtString data = aPdu.GetData()->FlattenChained();
    // Sessions take the source first and the destination second, the reverse of the conference
    // sink's OnReceiveData. Keep this in mind when moving code between the two handlers.
    session->OnReceiveData(aPdu.GetSource(), aPdu.GetDestination(), aPdu.GetPriority(), aPdu.GetDataFlag(),
                           static_cast<unsigned>(data.size()), reinterpret_cast<unsigned char*>(&data[0]), 0);
    return RT_OK;
}

int CConference::HandleQueryUserIdRspn(COrvoSvrQueryUserIdRspnPdu& aPdu) {
    int rv = RT_OK;
    CRtAutoPtr<CConfSession> session = RoutedSession(aPdu, "CConference::HandleQueryUserIdRspn", rv);
    if (session.Get()) session->OnQueryUserID(aPdu.m_queryNodeID.GetNodeId(), aPdu.m_queryNodeID);
    return rv;
}

int CConference::HandleUpdateSessResource(COrvoSvrUpdateSessResourceIndicationPdu& aPdu) {
    int rv = RT_OK;
    CRtAutoPtr<CConfSession> session = RoutedSession(aPdu, "CConference::HandleUpdateSessResource", rv);
    if (session.Get()) session->OnUpdateResource(aPdu.m_wCount, aPdu.m_pResources);
    return rv;
}

int CConference::HandleUpdateSessChannel(COrvoSvrUpdateSessChannelIndicationPdu& aPdu) {
    int rv = RT_OK;
    CRtAutoPtr<CConfSession> session = RoutedSession(aPdu, "CConference::HandleUpdateSessChannel", rv);
    if (!session.Get()) return rv;
    // The routing map is brought up to date before the session is told, so data for a channel just
    // added can already find its way when the session reacts. The last argument is 0 so that added
    // channels are really entered.
    UpdateSessionChannel(session.Get(), aPdu.m_wCount, aPdu.m_pChannels, 1, 0);
    session->OnChannelUpdate(aPdu.m_wCount, aPdu.m_pChannels);
    return rv;
}

int CConference::HandleUpdateVideo(COrvoSvrUpdateVideoPdu& aPdu) {
    int rv = RT_OK;
    CRtAutoPtr<CConfSession> session = RoutedSession(aPdu, "CConference::HandleUpdateVideo", rv);
    if (session.Get()) session->OnUpdateVideo(aPdu.m_dwVideoWord);
    return rv;
}

// A method of its own so that HandleAudioData can bind it into a call for the conference's thread.
void CConference::StopBindTimer() {
    m_bindTimer.Cancel();
}

// Arriving audio stops the repeated bind request, even if the answer to that request has not been
// seen.
int CConference::HandleAudioData(COrvoSvrAudioDataPdu& aPdu) {
    // Runs on the network thread: the timer belongs to the conference's thread.
    Switch2CnfThread(Bind::bind(CRtBindAutoPtrWrapper<CConference>(this), &CConference::StopBindTimer), 1);
    int rv = RT_OK;
    CRtAutoPtr<CConfSession> session = RoutedSession(aPdu, "CConference::HandleAudioData", rv);
    // The audio already lies in one piece, so it is handed over straight from the message and is
    // valid for the length of the call. The message ID goes where the other handlers pass the data
    // flag.
    if (session.Get())
        session->OnReceiveData(aPdu.GetSource(), aPdu.GetDestination(), aPdu.GetPriority(), aPdu.GetId(),
                               static_cast<unsigned>(aPdu.m_Data.size()),
                               reinterpret_cast<unsigned char*>(&aPdu.m_Data[0]), 0);
    return rv;
}

int CConference::HandleAudioCombineData(COrvoSvrAudioCombineData& aPdu) {
    if (!IsJoined()) return RT_ERROR_INVALID_STATE;
    // Does the lookup itself instead of through RoutedSession, which logs a line for each message;
    // here just an unknown destination is logged.
    CRtAutoPtr<CConfSession> session = GetSession(aPdu.GetDestination());
    if (!session.Get()) {
        RT_WARNING_TRACE_THIS("CConference::HandleAudioCombineData, m_conf_status="
                              << m_conf_status << " pdu: dstID=" << aPdu.GetDestination() << ",id=" << aPdu.GetId());
        return RT_ERROR_NOT_FOUND;
    }
    for (unsigned i = 0; i < aPdu.GetCount(); ++i) {
        COrvoSvrVoIPData packet;
        // A packet that cannot be read or is empty is skipped, and the rest of the bundle is still
        // delivered in order.
        if (RT_FAILED(aPdu.GetPacket(i, packet)) || packet.IsEmpty()) continue;
        CRtString data = packet.Get()->FlattenChained();
        session->OnReceiveData(aPdu.GetSource(), aPdu.GetDestination(), aPdu.GetPriority(), CONF_DATA_FLAG_VOICE,
                               static_cast<unsigned>(data.size()), reinterpret_cast<unsigned char*>(&data[0]), 0);
    }
    return RT_OK;
}

// Keeps m_ID2Session in step with a session's channels, so that GetSession can route data
// addressed to a channel ID. A subscribed or added channel is entered unless its ID already leads
// to a session, which then keeps it; a deleted one is removed. The lock is held over the whole
// list, so a reader on another thread does not see half an update.
void CConference::UpdateSessionChannel(CConfSession* aSession, unsigned aCount, CUpdateChannel const* aList, int,
                                       int aSelfAdd) {
    CRtMutexGuardT<CRtMutexThread> guard(m_sessionLock);
    for (unsigned i = 0; aList && i < aCount; ++i) {
        COrvoChannel const& channel = aList[i].GetChannel();
        COrvoSID const& id = channel.GetChannelId();
        bool const mapped = m_ID2Session.count(id) != 0;
        switch (aList[i].GetUpdateType()) {
            case UPDATE_CHANNEL_SUB:
                if (mapped) break;
                m_ID2Session[id] = aSession;
                RT_INFO_TRACE_THIS("CConference::UpdateSessionChannel, sub channel=" << id
                                                                                   << ",session=" << (void*)aSession);
                break;
            case UPDATE_TYPE_ADD:
                // With aSelfAdd set an add is logged and not entered. The entry then comes with a
                // subscription, or with an add passed with aSelfAdd 0 as HandleUpdateSessChannel
                // does.
                if (aSelfAdd) {
                    RT_INFO_TRACE_THIS("CConference::UpdateSessionChannel, i add channel: requ="
                                       << aList[i].GetRequester() << ",id=" << id << ",type=" << channel.GetType()
                                       << ",owner=" << channel.GetOwnerId());
                } else if (!mapped) {
                    m_ID2Session[id] = aSession;
                    RT_INFO_TRACE_THIS("CConference::UpdateSessionChannel, add channel=" << id);
                }
                break;
            case UPDATE_TYPE_DELETE:
                if (!mapped) break;
                RT_INFO_TRACE_THIS("CConference::UpdateSessionChannel, remove channel=" << id);
                m_ID2Session.erase(id);
                break;
            default:
                break;
        }
    }
}

// Removes the entries that lead to this session, those of its user ID as well as those of its
// channels, but leaves m_sessions alone. The entries hold references, so a caller that goes on
// using the session needs one of its own.
void CConference::DetachSession(CConfSession* aSession) {
    RT_ASSERTE_RETURN_VOID(aSession);
    RT_INFO_TRACE_THIS("CConference::DetachSession start");
    CRtMutexGuardT<CRtMutexThread> guard(m_sessionLock);
    if (m_ID2Session.empty()) {
        RT_INFO_TRACE_THIS("CConference::DetachSession m_ID2Session empty");
        return;
    }
    for (SessionMap::iterator it = m_ID2Session.begin(); it != m_ID2Session.end();) {
        // erase returns the following position, so the iterator is advanced by hand just when
        // nothing was removed.
        if (it->second.Get() == aSession)
            it = m_ID2Session.erase(it);
        else
            ++it;
    }
    RT_INFO_TRACE_THIS("CConference::DetachSession end");
}

// Meant to be called twice. With a count of 0 or no buffer it sets aCount to the number of
// entries; with a buffer it copies at most aCount entries and sets aCount to the number written.
// Example: with 5 users known and room for 3, three entries are written and aCount stays 3.
void CConference::GetSessionRosters(unsigned short aSessionId, unsigned& aCount, CUpdateSessRoster* aOut) {
    if (aCount == 0 || !aOut) {
        aCount = static_cast<unsigned>(m_sessRosters.size());
        return;
    }
    unsigned copied = 0;
    for (auto it = m_sessRosters.begin(); it != m_sessRosters.end() && copied < aCount; ++it, ++copied) {
        CSessRosterInfo entry(it->second);
        // The table is kept by node ID, and the ID is converted to that of the session in the
        // copy, so one table serves sessions with different IDs.
        entry.SetNodeId(GetSessRosterID(entry.GetNodeId(), aSessionId));
        aOut[copied] = CUpdateSessRoster(entry, UPDATE_TYPE_ADD);
    }
    aCount = copied;
}

// Sends a message that is still to be encoded. The status may be as early as the join request,
// which is looser than the enrolled check in the public requests. aDataFlag decides in the port
// which connection carries it.
int CConference::SendData(COrvoSvrPduBase* aPdu, DATA_Priority aPriority, unsigned aDataFlag) {
    RT_ASSERTE_RETURN(m_conn.Get(), RT_ERROR_INVALID_STATE);
    if (m_conf_status < CONF_STATUS_JOIN_REQUEST) return RT_ERROR_INVALID_STATE;
    return m_conn->SendData(aPdu, aPriority, aDataFlag);
}

int CConference::SendData(CRtMessageBlock& aData, DATA_Priority aPriority, unsigned aDataFlag) {
    // A ready block is refused while there is no data connection, whatever its flag says. While
    // the connection is being made or bound, the decision is left to the port.
    if (m_data_status == DATA_CONN_NONE) return RT_ERROR_INVALID_STATE;
    RT_ASSERTE_RETURN(m_conn.Get(), RT_ERROR_INVALID_STATE);
    if (m_conf_status < CONF_STATUS_JOIN_REQUEST) return RT_ERROR_INVALID_STATE;
    return m_conn->SendData(aData, aPriority, aDataFlag);
}

// Provides the data connection for a session or, with null, for the conference itself. If it is
// already bound the session is answered at once, otherwise it joins the queue that
// BindDataChannelResult serves. A connect starts only from the none state, so requests made
// meanwhile just wait. Even a connect that fails at once gives RT_OK, because a retry has been
// scheduled by then.
int CConference::CreateDataConnection(CConfSession* aSession) {
    RT_INFO_TRACE_THIS("CConference::CreateDataConnection, session=" << (void*)aSession << ",m_data_status="
                                                                   << m_data_status);
    RT_ASSERTE_RETURN(m_conf_status == CONF_STATUS_ENROLL_SUCCESS, RT_ERROR_INVALID_STATE);
    RT_ASSERTE_RETURN(m_conn.Get(), RT_ERROR_INVALID_STATE);
    if (aSession) {
        if (m_data_status == DATA_CONN_BOUND) {
            CRtAutoPtr<CConfSession> session(aSession);
            session->OnDataConnection(RT_OK);
        } else {
            m_dataWaitSessions.push_back(CRtAutoPtr<CConfSession>(aSession));
        }
    }
    if (m_data_status != DATA_CONN_NONE) return RT_OK;
    std::vector<TransportAddress> candidates;
    for (TransportAddress const& address : m_dataAddrs) {
        // The filter works on a copy for this one attempt. m_dataAddrs keeps the full list, so the
        // other protocols are available again once the TCP-only bit is cleared.
        if (!(m_optionFlags & OPTION_TCP_ONLY) || address.protocol == NET_PROTOCOL_TCP) candidates.push_back(address);
    }
    // Must be set before ConnectData, because OnConnectionReady recognises the answer as the data
    // connection's by this state.
    m_data_status = DATA_CONN_CONNECTING;
    int rv = IConnProvider::Instance()->ConnectData(this, static_cast<unsigned>(candidates.size()),
                                                   candidates.data(), COMMAND_EVENT_TYPE);
    // A refused connect has no callback: it counts as a failed one, so that the retry still runs.
    if (RT_FAILED(rv)) DataConnectFailed(rv);
    return RT_OK;
}

// Goes back to none, the state from which CreateDataConnection will connect again. Sessions that
// wait stay in the queue and are not told of a single failed attempt. The attempts are not
// counted: they go on until one succeeds or the timer is cancelled.
void CConference::DataConnectFailed(int aReason) {
    RT_WARNING_TRACE_THIS("CConference::OnConnectionReady, build data connection failed. aResult=" << aReason);
    m_data_status = DATA_CONN_NONE;
    m_dataReconnectTimer.Schedule(this, CRtTimeValue(DATA_RETRY_SEC, 0), 1);
}

void CConference::OnDataConnectionReady(int aResult, IConnection* aConnection) {
    // A connection that came with an error code, or after the port was gone, has no owner and is
    // closed before the failure is recorded.
    if (RT_FAILED(aResult) || !aConnection || !m_conn.Get()) {
        if (aConnection) aConnection->Disconnect(0);
        DataConnectFailed(RT_FAILED(aResult) ? aResult : RT_ERROR_FAILURE);
        return;
    }
    TransportAddress peer;
    aConnection->GetOption(OPT_PEER_ADDRESS, &peer);
    m_conn->SetConnection(aConnection, 0);
    RT_INFO_TRACE_THIS("CConference::OnConnectionReady, real data connection: " << AddressText(peer));
    // The connect ended on TCP although the option did not ask for it. The bit is kept so that
    // later rebuilds use the TCP addresses alone, and the sink is told of the changed option.
    if (peer.protocol == NET_PROTOCOL_TCP && !(m_optionFlags & OPTION_TCP_ONLY)) {
        m_optionFlags |= OPTION_TCP_ONLY;
        int tcpOnly = 1;
        CRtAutoPtr<CConference> self(this);
        if (m_pSink) m_pSink->OnOptionUpdate(OPT_TCP_ONLY, &tcpOnly);
    }
    m_data_status = DATA_CONN_CONNECTED;
    // Connected is not yet usable for sessions: the server still has to bind the connection to
    // this user, and the waiting sessions are answered with the result of that.
    BindDataChannelRequest();
}

// Runs in two passes. Called on the conference's thread, it hands itself to the network thread and
// sets the retry timer, which belongs to the thread it is on. The second pass finds itself on the
// other thread and sends the request. OnTimer starts the same pair again when the timer runs out.
void CConference::BindDataChannelRequest() {
    if (::pthread_equal(::pthread_self(), m_selfThread)) {
        CConfProvider::Instance()->Switch2NetThread(
            Bind::bind(CRtBindAutoPtrWrapper<CConference>(this), &CConference::BindDataChannelRequest), 0);
        m_bindTimer.Schedule(this, CRtTimeValue(BIND_RETRY_SEC, 0), 1);
        return;
    }
    RT_INFO_TRACE_THIS("CConference::BindDataChannelRequest, confID=" << m_confDetail.ID);
    COrvoSvrUserBindDataChannelRqstPdu request(m_selfRoster.GetNodeId(), m_srcServerID, m_confDetail.ID);
    // The voice flag selects the data connection, so the request travels over the very connection
    // that it asks the server to bind.
    SendData(&request, DATA_PRIORITY_NORMAL, CONF_DATA_FLAG_VOICE);
}

// The answer may be handled on either thread. On the conference's own it is applied directly;
// otherwise the result is posted by value, because the message is released as soon as the dispatch
// returns.
int CConference::HandleUserBindDataChannelRspn(COrvoSvrUserBindDataChannelRspnPdu& aPdu) {
    RT_INFO_TRACE_THIS("CConference::HandleUserBindDataChannelRspn, m_conf_status="
                       << m_conf_status << " pdu: dstID=" << aPdu.GetDestination() << ",result=" << aPdu.m_result);
    if (!IsJoined()) return RT_ERROR_INVALID_STATE;
    if (::pthread_equal(::pthread_self(), m_selfThread)) {
        BindDataChannelResult(aPdu.m_result);
        return RT_OK;
    }
    return Switch2CnfThread(
        Bind::bind(CRtBindAutoPtrWrapper<CConference>(this), &CConference::BindDataChannelResult, aPdu.m_result), 1);
}

void CConference::BindDataChannelResult(int aResult) {
    RT_INFO_TRACE_THIS("CConference::BindDataChannelResult, result=" << aResult << ",m_data_status=" << m_data_status
                                                                   << ",waiting=" << m_dataWaitSessions.size());
    // A result posted from the network thread can run after a teardown. Without a port there is
    // nothing left that it could apply to.
    RT_ASSERTE_RETURN_VOID(m_conn.Get());
    m_bindTimer.Cancel();
    // A refused bind closes the connection and schedules no retry. The waiting sessions get the
    // error, and the next one that asks starts a new connect from the none state.
    if (aResult != RT_OK) {
        m_conn->DestroyDataTransport();
        m_data_status = DATA_CONN_NONE;
    } else {
        m_data_status = DATA_CONN_BOUND;
    }
    // Told in the order they asked; one that asks meanwhile is answered by the new state.
    SessionList waiting;
    waiting.swap(m_dataWaitSessions);
    CRtAutoPtr<CConference> self(this);
    for (CRtAutoPtr<CConfSession> const& session : waiting) session->OnDataConnection(aResult);
}

// Replaces the data connection at once, without the delay that follows a loss, so that a changed
// TCP-only bit takes effect on the choice of addresses. Sessions in the queue stay there and are
// answered by the new bind.
void CConference::ResetDataConnection() {
    RT_INFO_TRACE_THIS("CConference::ResetDataConnection, m_data_status=" << m_data_status);
    if (m_conn.Get()) m_conn->DestroyDataTransport();
    // Without the cancel the old connect could still answer. OnConnectionReady goes by the state
    // alone and would take that answer for the new connection's.
    if (m_data_status == DATA_CONN_CONNECTING) IConnProvider::Instance()->CancelConnect(this, nullptr, 0);
    m_data_status = DATA_CONN_NONE;
    CreateDataConnection(nullptr);
}

// ---- options, key and encryption

int CConference::SetOption(unsigned aOption, void* aValue) {
    RT_INFO_TRACE_THIS("CConference::SetOption, m_conf_status=" << m_conf_status << ": optType=" << aOption);
    switch (aOption) {
        case OPT_SECURITY: {
            RT_ASSERTE_RETURN(aValue, RT_ERROR_INVALID_ARG);
            unsigned const value = *static_cast<unsigned*>(aValue);
            // Just 0 and 1 are valid. CryptData works with a value of 1 and answers
            // RT_ERROR_NOT_IMPLEMENTED for 0.
            if (value > 1) return RT_ERROR_INVALID_ARG;
            {
                CRtMutexGuardT<CRtMutexThread> guard(m_securityLock);
                m_security = static_cast<int>(value);
            }
            LogSecurity();
            return RT_OK;
        }
        case OPT_PASSWORD:
            RT_ASSERTE_RETURN(aValue, RT_ERROR_INVALID_ARG);
            // The value is read as zero-terminated text. The key is worked out now from the
            // conference detail stored at this moment; a join that stores another detail later
            // does not work it out again.
            CalcSecurityKEY(static_cast<char const*>(aValue));
            LogSecurity();
            return RT_OK;
        case OPT_P2P:
        case OPT_TCP_ONLY:
        case OPT_JOIN_SDGROUP: {
            RT_ASSERTE_RETURN(aValue, RT_ERROR_INVALID_ARG);
            bool const on = *static_cast<int*>(aValue) != 0;
            unsigned const bit =
                aOption == OPT_P2P ? OPTION_P2P : aOption == OPT_TCP_ONLY ? OPTION_TCP_ONLY : OPTION_JOIN_SDGROUP;
            unsigned const before = m_optionFlags;
            // Two of the options can be switched both ways. For OPT_JOIN_SDGROUP a false value is
            // ignored here, so a bit once set stays set.
            if (on)
                m_optionFlags |= bit;
            else if (aOption != OPT_JOIN_SDGROUP)
                m_optionFlags &= ~bit;
            // A real change of the TCP-only bit rebuilds a data connection that exists or is under
            // way; setting the same value again does nothing. Without a data connection the bit
            // waits for the next connect.
            if (aOption == OPT_TCP_ONLY && before != m_optionFlags && m_data_status != DATA_CONN_NONE)
                ResetDataConnection();
            return RT_OK;
        }
        default:
            return RT_ERROR_NOT_IMPLEMENTED;
    }
}

// aValue is untyped, so the caller must bring the type that belongs to the option: a
// TransportAddress for the command address, an int for security and TCP-only, a single byte for
// the join flag bit. Nothing here can detect a wrong one.
int CConference::GetOption(unsigned aOption, void* aValue) {
    switch (aOption) {
        case OPT_CMD_ADDRESS:
            RT_ASSERTE_RETURN(aValue, RT_ERROR_INVALID_ARG);
            *static_cast<TransportAddress*>(aValue) = m_cmdAddr;
            return RT_OK;
        case OPT_SECURITY: {
            RT_ASSERTE_RETURN(aValue, RT_ERROR_INVALID_ARG);
            CRtMutexGuardT<CRtMutexThread> guard(m_securityLock);
            *static_cast<int*>(aValue) = m_security;
            return RT_OK;
        }
        case OPT_TCP_ONLY:
            RT_ASSERTE_RETURN(aValue, RT_ERROR_INVALID_ARG);
            *static_cast<int*>(aValue) = (m_optionFlags & OPTION_TCP_ONLY) ? 1 : 0;
            return RT_OK;
        // Gives one bit of the join flags as 0 or 1: a flag word of 0x2000000 gives 1, while
        // 0x1000000 gives 0.
        case OPT_JOIN_FLAG_BIT25:
            RT_ASSERTE_RETURN(aValue, RT_ERROR_INVALID_ARG);
            *static_cast<unsigned char*>(aValue) = static_cast<unsigned char>((m_joinFlag >> 25) & 1);
            return RT_OK;
        case OPT_CONNECTION_117:
        case OPT_CONNECTION_4100:
        case OPT_CONNECTION_4101:
        case OPT_CONNECTION_4105:
        case OPT_CONNECTION_4106:
            // These are answered by the command connection, which the port passes them to, so they
            // need a conference that has got past the connect. The null test on aValue is not made
            // at this level.
            if (!m_conn.Get()) return RT_ERROR_INVALID_STATE;
            return m_conn->GetOption(aOption, aValue);
        // A known option that is not given out: its code differs from the one for an unknown
        // option, so a caller can tell the two apart.
        case OPT_REFUSED:
            return RT_ERROR_INVALID_STATE;
        default:
            return RT_ERROR_NOT_IMPLEMENTED;
    }
}

// Security counts as supported once it is switched on and a key exists. The two options may be set
// in either order, so this is logged after both. The state is copied under the lock and logged
// without it.
void CConference::LogSecurity() {
    bool supported = false;
    {
        CRtMutexGuardT<CRtMutexThread> guard(m_securityLock);
        supported = m_security && !m_securityKey.empty();
    }
    if (supported)
        RT_INFO_TRACE_THIS("CConference::SetOpt, conference support security");
    else
        RT_INFO_TRACE_THIS("CConference::SetOpt, conference not support security");
}

// Makes the key from two MD5 digests of 16 bytes: the first half from the password, the second
// from the conference ID followed by the conference's pass. Two clients get the same key only if
// all these values agree.
void CConference::CalcSecurityKEY(CRtString const& aPassword) {
    CRtString conference = m_confDetail.ID + m_confDetail.pass;
    // A sub-conference uses the ID and pass of its main conference, so with the same password both
    // have the same key. If the main conference is not found, the sub-conference's own values stay
    // in use.
    if (CConference* pMain = GetMainConference())
        conference = pMain->GetConfDetail().ID + pMain->GetConfDetail().pass;
    // The digests fill bytes 0 to 15 and 16 to 31, so SECURITY_KEY_LENGTH must not be less than
    // 32.
    unsigned char key[SECURITY_KEY_LENGTH];
    MD5(reinterpret_cast<unsigned char const*>(aPassword.data()), aPassword.size(), key);
    MD5(reinterpret_cast<unsigned char const*>(conference.data()), conference.size(), key + 16);
    // Taken once both digests are ready. A thread that encrypts meanwhile waits just for the copy,
    // and sees either the old key or the new one, not a mixture.
    CRtMutexGuardT<CRtMutexThread> guard(m_securityLock);
    m_password = aPassword;
    m_securityKey.assign(reinterpret_cast<char const*>(key), sizeof(key));
}

// Shared by both directions, with aEncrypt 1 to encrypt and 0 to decrypt. It works for an enrolled
// conference only, on whichever thread the caller is.
int CConference::CryptData(int aEncrypt, unsigned char* aIn, unsigned aLength, unsigned char* aOut,
                           unsigned& aOutLength) {
    RT_ASSERTE_RETURN(m_conf_status == CONF_STATUS_ENROLL_SUCCESS, RT_ERROR_INVALID_STATE);
    CRtString key;
    {
        // The teardown on the conference's thread empties the key while sessions encrypt elsewhere.
        CRtMutexGuardT<CRtMutexThread> guard(m_securityLock);
        // With security off nothing is written to aOut. The code of its own lets a caller tell
        // this from a cipher that failed.
        if (m_security != 1) return RT_ERROR_NOT_IMPLEMENTED;
        // A copy, so that the lock is released before the cipher runs and the member can be
        // cleared or replaced in the meantime.
        key = m_securityKey;
    }
    unsigned produced = 0;
    int rv = RtCryptoEncrypt(reinterpret_cast<char*>(aIn), static_cast<int>(aLength), &key[0],
                             static_cast<int>(key.size()), aEncrypt, aOut, &produced, 1);
    // aOutLength changes on success only; after an error it still has the value the caller put
    // there.
    if (RT_SUCCEEDED(rv)) aOutLength = produced;
    return rv;
}

int CConference::EncryptData(unsigned char* aIn, unsigned aLength, unsigned char* aOut, unsigned& aOutLength) {
    return CryptData(1, aIn, aLength, aOut, aOutLength);
}

int CConference::DecryptData(unsigned char* aIn, unsigned aLength, unsigned char* aOut, unsigned& aOutLength) {
    return CryptData(0, aIn, aLength, aOut, aOutLength);
}

// ---- requests

int CConference::SendToTop(COrvoSvrPduBase& aPdu) {
    // In spite of the name, the destination is the one already written in the message: H.323
    // invites go to m_srcServerID and TCS data to m_tcs_serverID by this same call.
    return SendData(&aPdu, DATA_PRIORITY_NORMAL, CONF_DATA_FLAG_CONTROL);
}

// A caller's list as the messages take it: a copy, at most a u16 count of records.
template <class RecordT>
static bool CopyList(unsigned aCount, RecordT const* aList, std::vector<RecordT>& aCopy) {
    // A count of 0 is accepted with a null list. More than 65535 is refused because callers cast
    // the count to 16 bits, where 65536 would become 0.
    if (aCount > 0xFFFF || (aCount && !aList)) return false;
    aCopy.assign(aList, aList + aCount);
    return true;
}

// The update requests share one pattern: check for enrolment, copy the list with its size check,
// send. This one stores nothing locally; sub-conference updates from the server arrive in
// HandleUpdateSubConference.
int CConference::UpdateSubConference(unsigned aCount, CUpdateSubConference const* aList) {
    RT_INFO_TRACE_THIS("CConference::UpdateSubConference, m_conf_status=" << m_conf_status
                                                                        << ": numberSubConference=" << aCount);
    RT_ASSERTE_RETURN(CONF_STATUS_ENROLL_SUCCESS == m_conf_status, RT_ERROR_INVALID_STATE);
    std::vector<CUpdateSubConference> list;
    RT_ASSERTE_RETURN(CopyList(aCount, aList, list), RT_ERROR_INVALID_ARG);
    COrvoSvrUpdateSubConferencePdu pdu(m_selfRoster.GetNodeId(), m_topServerID, static_cast<unsigned short>(aCount),
                                       list.data());
    return SendToTop(pdu);
}

int CConference::UpdateResource(unsigned aCount, CUpdateResource const* aList) {
    RT_INFO_TRACE_THIS("CConference::UpdateResource, m_conf_status=" << m_conf_status
                                                                   << ": numberResource=" << aCount);
    RT_ASSERTE_RETURN(CONF_STATUS_ENROLL_SUCCESS == m_conf_status, RT_ERROR_INVALID_STATE);
    std::vector<CUpdateResource> list;
    RT_ASSERTE_RETURN(CopyList(aCount, aList, list), RT_ERROR_INVALID_ARG);
    COrvoSvrUpdateConfResourcePdu pdu(m_selfRoster.GetNodeId(), m_topServerID, static_cast<unsigned short>(aCount),
                                      list.data());
    return SendToTop(pdu);
}

int CConference::UpdateChannel(unsigned aCount, CUpdateChannel const* aList) {
    RT_INFO_TRACE_THIS("CConference::UpdateChannel, m_conf_status=" << m_conf_status
                                                                  << ": numberResource=" << aCount);
    RT_ASSERTE_RETURN(CONF_STATUS_ENROLL_SUCCESS == m_conf_status, RT_ERROR_INVALID_STATE);
    std::vector<CUpdateChannel> list;
    RT_ASSERTE_RETURN(CopyList(aCount, aList, list), RT_ERROR_INVALID_ARG);
    // Whatever requester the caller filled in is replaced by the own node ID. This happens in the
    // copy, so the caller's list is not changed.
    for (CUpdateChannel& change : list) change.SetRequester(m_selfRoster.GetNodeId());
    COrvoSvrUpdateConfChannelPdu pdu(m_selfRoster.GetNodeId(), m_topServerID, static_cast<unsigned short>(aCount),
                                     list.data());
    return SendToTop(pdu);
}

// The own entry takes the new values at once, before the server has seen them. The message carries
// aEntry as it was given, including its node ID, so the caller has to fill in the own one.
int CConference::UpdateRoster(COrvoRosterInfo const& aEntry) {
    RT_INFO_TRACE_THIS("CConference::UpdateRoster, m_conf_status=" << m_conf_status << ": roster Id="
                                                                 << aEntry.GetNodeId() << ",name=" << aEntry.GetName());
    RT_ASSERTE_RETURN(CONF_STATUS_ENROLL_SUCCESS == m_conf_status, RT_ERROR_INVALID_STATE);
    AdoptSelfEntry(m_selfRoster, aEntry);
    CUpdateRoster change(aEntry, UPDATE_TYPE_MODIFY);
    COrvoSvrUpdateRosterPdu pdu(m_selfRoster.GetNodeId(), m_topServerID, 1, &change);
    return SendToTop(pdu);
}

int CConference::SetUserRole(unsigned aOldRole, unsigned aNewRole, COrvoSID const& aNode, int) {
    RT_INFO_TRACE_THIS("CConference::SetUserRole, m_conf_status=" << m_conf_status << ": nodeID=" << aNode
                                                                << ",oldRole=" << aOldRole << ",newRole=" << aNewRole);
    RT_ASSERTE_RETURN(CONF_STATUS_ENROLL_SUCCESS == m_conf_status, RT_ERROR_INVALID_STATE);
    // A change to the own node is stored before the request is sent, without waiting for an
    // answer. SetUserStatus and SetUserPriviledge do the same with their values.
    if (aNode == m_selfRoster.GetNodeId()) m_selfRoster.SetRole(aNewRole);
    COrvoSvrUpdateRolePdu pdu(m_selfRoster.GetNodeId(), m_topServerID, aNode, aOldRole, aNewRole);
    return SendToTop(pdu);
}

int CConference::SetUserPriviledge(unsigned aCount, CUpdatePriviledge const* aList) {
    RT_INFO_TRACE_THIS("CConference::SetUserPriviledge, m_conf_status=" << m_conf_status
                                                                      << ": numberPriviledge=" << aCount);
    RT_ASSERTE_RETURN(CONF_STATUS_ENROLL_SUCCESS == m_conf_status, RT_ERROR_INVALID_STATE);
    std::vector<CUpdatePriviledge> list;
    RT_ASSERTE_RETURN(CopyList(aCount, aList, list), RT_ERROR_INVALID_ARG);
    // As in HandleUpdatePriviledge, the first entry for the own node counts and the search stops
    // there, while the whole list is sent.
    for (CUpdatePriviledge const& change : list) {
        if (change.GetNodeId() != m_selfRoster.GetNodeId()) continue;
        m_selfRoster.SetPrivilege(change.GetNewPrivilege());
        break;
    }
    COrvoSvrUpdatePriviledgePdu pdu(m_selfRoster.GetNodeId(), m_topServerID, static_cast<unsigned short>(aCount),
                                    list.data());
    return SendToTop(pdu);
}

int CConference::SetUserStatus(unsigned aOldStatus, unsigned aNewStatus, COrvoSID const& aNode) {
    RT_INFO_TRACE_THIS("CConference::SetUserStatus, m_conf_status=" << m_conf_status << ": nodeID=" << aNode
                                                                  << ",oldStatus=" << aOldStatus
                                                                  << ",newStatus=" << aNewStatus);
    RT_ASSERTE_RETURN(CONF_STATUS_ENROLL_SUCCESS == m_conf_status, RT_ERROR_INVALID_STATE);
    if (aNode == m_selfRoster.GetNodeId()) m_selfRoster.SetStatus(aNewStatus);
    COrvoSvrUpdateConfUserStatusPdu pdu(m_selfRoster.GetNodeId(), m_topServerID, aNode, aOldStatus, aNewStatus);
    return SendToTop(pdu);
}

int CConference::SetConferenceStatus(CONF_STATUS_TYPE aStatus) {
    RT_INFO_TRACE_THIS("CConference::SetConferenceStatus, m_conf_status=" << m_conf_status << ": nStaus=" << aStatus);
    RT_ASSERTE_RETURN(CONF_STATUS_ENROLL_SUCCESS == m_conf_status, RT_ERROR_INVALID_STATE);
    COrvoSvrUpdateConfStatusPdu pdu(m_selfRoster.GetNodeId(), m_topServerID, aStatus);
    return SendToTop(pdu);
}

// Asks the server and changes nothing locally; the user's entry leaves m_sessRosters when a roster
// update deletes it.
int CConference::EjectUser(COrvoSID const& aNode) {
    RT_INFO_TRACE_THIS("CConference::EjectUser, m_conf_status=" << m_conf_status << ": nodeID=" << aNode);
    RT_ASSERTE_RETURN(CONF_STATUS_ENROLL_SUCCESS == m_conf_status, RT_ERROR_INVALID_STATE);
    COrvoSvrKickUserOutRqstPdu pdu(m_selfRoster.GetNodeId(), m_topServerID, aNode);
    return SendToTop(pdu);
}

int CConference::SendData(COrvoSID const& aDestination, DATA_Priority aPriority, unsigned aDataFlag,
                          unsigned aLength, unsigned char* aData) {
    RT_ASSERTE_RETURN(CONF_STATUS_ENROLL_SUCCESS == m_conf_status, RT_ERROR_INVALID_STATE);
    RT_ASSERTE_RETURN(aLength && aData, RT_ERROR_INVALID_ARG);
    // An invalid destination is logged but does not stop the message, which goes out with the ID
    // as given.
    if (!aDestination.IsValid())
        RT_WARNING_TRACE_THIS("CConference::SendData, dataFlag=" << aDataFlag << ",length=" << aLength
                                                                << ": destID=" << aDestination << " is invalid");
    // The block wraps the caller's bytes without copying them, so aData has to stay valid and
    // unchanged until this method returns.
    CRtMessageBlock payload(aLength, reinterpret_cast<char const*>(aData), CRtMessageBlock::WRAPS_CALLER_DATA,
                            aLength);
    COrvoSvrConfApplicationData pdu(m_selfRoster.GetNodeId(), aDestination, aPriority, aDataFlag, payload);
    // The flag is used twice: inside the message for the receiver, and here for the port, which
    // sends a flag of 3 over the data connection and others over the command connection.
    return SendData(&pdu, aPriority, aDataFlag);
}

int CConference::InviteH323User(CRtString const& aGatewayIp, CRtString const& aMcuIp, CRtString const& aUserName,
                                InviteType aType) {
    RT_INFO_TRACE_THIS("CConference::InviteH323User, m_conf_status=" << m_conf_status
                                                                   << ": strH322GatewayIP=" << aGatewayIp
                                                                   << ",strH323MCUIP=" << aMcuIp
                                                                   << ",strH323UserName=" << aUserName);
    RT_ASSERTE_RETURN(CONF_STATUS_ENROLL_SUCCESS == m_conf_status, RT_ERROR_INVALID_STATE);
    // A copy, because the invite type is added to its extend text for this one message and the
    // conference's own detail must stay as it is.
    CConfDetailInfo detail(m_confDetail);
    // Just the low byte of the type is sent, so a value of 0x102 would go out as 2.
    CUserDataInfo::ConvertDataToString(
        detail.extend, tagUserInfoPair::FromNumber(USERDATA_H323_INVITE, static_cast<unsigned>(aType) & 0xFF),
        detail.extend);
    // Sized after the extend text has been changed. Measured any earlier, the length would lack
    // the pair added above.
    CRtMessageBlock payload(static_cast<unsigned>(detail.GetLength()));
    int rv = detail.Encode(payload);
    if (RT_FAILED(rv)) return rv;
    COrvoSvrInviteH323UserRqstPdu pdu(m_selfRoster.GetNodeId(), m_srcServerID, aGatewayIp, aMcuIp, aUserName,
                                      payload);
    return SendToTop(pdu);
}

// There is no check for enrolment here; the one that applies is in SendData, which refuses a
// missing port and a status before the join request. An empty list is sent like another.
int CConference::InvitePhones(CPhoneInfoList const& aPhones) {
    CRtString numbers;
    for (CPhoneInfo const& phone : aPhones) numbers += phone.GetPhoneNumber() + ",";
    RT_INFO_TRACE_THIS("CConference::InvitePhones, phoneNos=" << numbers);
    CInviteTelUserRequestPdu pdu(m_selfRoster.GetNodeId(), m_topServerID, OP_TYPE_INVITE,
                                 m_selfRoster.GetUserID().GetSiteId(), m_selfRoster.GetNodeId(), 0, aPhones);
    return SendToTop(pdu);
}

// Uses the same message as an invitation, told apart by the operation type, with a list of one
// phone.
int CConference::EjectPhone(CPhoneInfo const& aPhone) {
    RT_INFO_TRACE_THIS("CConference::EjectPhone, phoneId=" << aPhone.GetPhoneId()
                                                           << ",phoneNo=" << aPhone.GetPhoneNumber());
    CInviteTelUserRequestPdu pdu(m_selfRoster.GetNodeId(), m_topServerID, OP_TYPE_EJECT,
                                 m_selfRoster.GetUserID().GetSiteId(), m_selfRoster.GetNodeId(), 0,
                                 CPhoneInfoList(1, aPhone));
    return SendToTop(pdu);
}

int CConference::CancelInvitePhone(CRtString const& aPhoneNo) {
    RT_INFO_TRACE_THIS("CConference::CancelInvitePhone, phoneNo=" << aPhoneNo);
    CCancelInviteTelUserPdu pdu(m_selfRoster.GetNodeId(), m_topServerID, aPhoneNo);
    return SendToTop(pdu);
}

int CConference::Send2TCSData(unsigned aLength, unsigned char* aData) {
    RT_INFO_TRACE_THIS("CConference::Send2TCSData, dwLength=" << aLength);
    // Refused until a valid ID is known. Destroy clears the ID, so it has to be learned anew after
    // each join.
    RT_ASSERTE_RETURN(m_tcs_serverID.IsValid(), RT_ERROR_INVALID_STATE);
    RT_ASSERTE_RETURN(aLength && aData, RT_ERROR_INVALID_ARG);
    CRtMessageBlock payload(aLength, reinterpret_cast<char const*>(aData), CRtMessageBlock::WRAPS_CALLER_DATA,
                            aLength);
    CAppDataBetweenClientAndTCS pdu(m_selfRoster.GetNodeId(), m_tcs_serverID, payload);
    return SendToTop(pdu);
}

// ---- sub-conferences

int CConference::CreateSubConference(COrvoSubConference& aInfo, CCmUserID const& aUserId,
                                     IConferenceSink const* aSink, IConference*& aConference) {
    // Shared by the conferences of the process, so sub-conferences created through different
    // objects do not get the same number. Atomic, because those objects may live on different
    // threads.
    static std::atomic<int> s_subConferenceCounter{0};
    RT_INFO_TRACE_THIS("CConference::CreateSubConference, m_conf_status="
                       << m_conf_status << ": aSink=" << (void const*)aSink
                       << ",confInfo=" << aInfo.GetDetail().ID);
    RT_ASSERTE_RETURN(CONF_STATUS_ENROLL_SUCCESS == m_conf_status, RT_ERROR_INVALID_STATE);
    CConfDetailInfo& detail = aInfo.GetDetail();
    // An empty ID means that the sub-conference is new: it gets an ID, a start time and this
    // conference as its main one, and is announced to the server. With an ID given it is taken as
    // existing, and nothing is sent.
    if (detail.ID.empty()) {
        char id[300];
        // Main ID, own node ID and counter together make the new ID. Example: the first one made
        // in conference c1 by node 7 is c1_7_1. The node ID keeps apart those made by different
        // users, whose counters both start at 1.
        snprintf(id, sizeof(id), "%s_%d_%d", m_confDetail.ID.c_str(),
                 static_cast<int>(m_selfRoster.GetNodeId().GetBuffer()), ++s_subConferenceCounter);
        detail.ID = id;
        detail.start = static_cast<unsigned>(CRtTimeValue::GetTimeOfDay().GetSec());
        detail.mainID = m_confDetail.ID;
        aInfo.SetUserID(m_selfRoster.GetUserID());
        CUpdateSubConference change(aInfo, UPDATE_TYPE_ADD);
        COrvoSvrUpdateSubConferencePdu pdu(m_selfRoster.GetNodeId(), m_topServerID, 1, &change);
        SendToTop(pdu);
        RT_INFO_TRACE_THIS("CConference::CreateSubConference, new sub confID=" << detail.ID);
    }
    // Without a sink no local conference object is made and aConference stays as it was passed in;
    // the caller then finds the new ID in aInfo.
    if (aSink) CConfProvider::Instance()->CreateConference(detail.ID, aUserId, m_speedThreshold, aSink, aConference);
    return RT_OK;
}

// Tells the server to remove the sub-conference. The record carries its ID and the main ID and
// nothing more, and a local object for the sub-conference is not touched here.
int CConference::DestorySubConference(CRtString const& aSubConfId) {
    RT_INFO_TRACE_THIS("CConference::DestorySubConference, m_conf_status=" << m_conf_status
                                                                         << ": confID=" << aSubConfId);
    RT_ASSERTE_RETURN(CONF_STATUS_ENROLL_SUCCESS == m_conf_status, RT_ERROR_INVALID_STATE);
    COrvoSubConference sub;
    sub.GetDetail().ID = aSubConfId;
    sub.GetDetail().mainID = m_confDetail.ID;
    CUpdateSubConference change(sub, UPDATE_TYPE_DELETE);
    COrvoSvrUpdateSubConferencePdu pdu(m_selfRoster.GetNodeId(), m_topServerID, 1, &change);
    return SendToTop(pdu);
}
