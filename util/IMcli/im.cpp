/*
 * Runs one IM session as a state machine. LoginIM_ stores the identity and starts a ping, a good
 * ping result leads to a TCP connect, and the ready connection is wrapped in a port, over which
 * the login request and then periodic keep-alives go out. Outgoing operations build a PDU and hand
 * it to Send, which needs that port. Incoming payloads enter at OnReceiveData, which decodes them
 * and passes the outcome to the sink. m_im_status decides how connection events are read, and
 * EndSession brings a failed or closed session back to idle and reports it.
 */
#include "im.h"

#include <stdlib.h>

#include <algorithm>
#include <new>

#include "OrvoSvrDataPdu.h"
#include "RtDebug.h"
#include "RtLog.h"
#include "RtThreadManager.h"
#include "imconnection.h"

namespace {

// The peer address of a provider connection.
enum : unsigned { OPT_PEER_ADDRESS = 105 };
// The fields of an outgoing chat message besides the texts and identities.
enum : unsigned { CHAT_FIRST = 0, CHAT_SECOND = 1, CHAT_THIRD = 0, CHAT_LAST = 2000 };
// The word of a subscription.
enum { SUBSCRIBE_WORD = 1 };

// A report of an ended session never reads as a success (0) or as "no IM server" (-1).
int EndCode(int aCode) {
    return aCode == 0 || aCode == -1 ? RT_ERROR_FAILURE : aCode;
}

// A user id text as a decimal number; what is not a number reads 0, like atoi, without its overflow.
unsigned UserIdOf(CRtString const& aText) {
    // Parsing stops at the first character that is not a digit, so "12abc" gives 12 and an empty
    // text gives 0.
    return static_cast<unsigned>(strtol(aText.c_str(), nullptr, 10));
}

}  // namespace

// CIMClient creates its sessions under this one conference id, so there the user id alone tells
// them apart.
char const* const CIM::IM_CONF_ID = "85693212";

// The event queue is that of the constructing thread, so the object has to be created on the
// thread that is to run the work given to Switch2CnfThread.
CIM::CIM(CRtString const& aConfId, CCmUserID const& aUser, unsigned int aSpeedThreshold, IIMSink const* aSink)
    : m_confId(aConfId),
      m_userId(aUser),
      m_pSink(const_cast<IIMSink*>(aSink)),
      m_selfEvtQueue(CRtThreadManager::Instance()->GetThreadEventQueue(CRtThreadManager::TT_CURRENT)),
      m_im_status(IM_STATUS_IDLE),
      m_security(0),
      m_flags(FLAG_BIT0),
      m_siteId(0),
      m_singleServer(false),
      m_bBroadcast(false),
      m_speedThreshold(aSpeedThreshold) {
    RT_INFO_TRACE_THIS("CIM::CIM, confID=" << aConfId << ",userID=" << aUser.GetUserId() << ",aSink="
                                           << (void const*)aSink << ",speedThreshold=" << aSpeedThreshold);
}

CIM::~CIM() {
    RT_INFO_TRACE_THIS("CIM::~CIM, confID=" << m_confId << ",userID=" << m_userId.GetUserId());
    m_keepAliveTimer.Cancel();
    // Detached before the reference is dropped, so that a ping still held elsewhere can't report
    // to a destroyed session.
    if (m_ping.Get()) m_ping->Detach();
    m_ping = nullptr;
    StopConnection();
}

// Does nothing and leaves the output pointer alone; sessions are made by IIM::CreateInstance.
int CIM::CreateIM(IIMSink const*, IIM*&) {
    return RT_OK;
}

// ---- login

int CIM::LoginIM_(CRtString const& aClusterId, int aServerCount, CRtString const* aServers,
                  CRtString const& aUserName, CRtString const& aSiteName, unsigned long aUserId,
                  unsigned long aSiteId, CRtString const& aSecondText, CRtString const& aThirdText,
                  bool aSingleServer, int aPingType) {
    RT_INFO_TRACE_THIS("CIM::LoginIM_, m_im_status=" << m_im_status << ",clusterId=" << aClusterId
                                                     << ",serverCount=" << aServerCount << ",userName=" << aUserName
                                                     << ",siteId=" << aSiteId << ",userId=" << aUserId
                                                     << ",pingType=" << aPingType);
    // A connect still under way would hand its connection to a session that has moved on.
    if (m_im_status == IM_STATUS_CONNECTING) IConnProvider::Instance()->CancelConnect(this, nullptr, 0);
    m_clusterId = aClusterId;
    // A null array or a count of 0 or less gives an empty range and so an empty list. The texts
    // are copied, so the caller may free its own after the call.
    m_servers.assign(aServers, aServers + (aServers && aServerCount > 0 ? aServerCount : 0));
    m_userName = aUserName;
    m_siteName = aSiteName;
    m_siteId = aSiteId;
    m_selfId = CCmUserID(static_cast<unsigned>(aSiteId), static_cast<unsigned>(aUserId));
    m_secondText = aSecondText;
    m_thirdText = aThirdText;
    m_singleServer = aSingleServer;

    // A second login replaces the first: the old ping is cut off so that its late result can't
    // start a connect for the new identity.
    if (m_ping.Get()) m_ping->Detach();
    // The count is capped before it is narrowed to 16 bits. Without the cap 70000 servers would
    // wrap to 4464; with it the ping gets 65535.
    m_ping = new (std::nothrow)
        CZQPing(m_clusterId, static_cast<unsigned short>(std::min<size_t>(m_servers.size(), 0xFFFF)),
                m_servers.data(), this, m_selfId, static_cast<unsigned char>(aPingType), 0);
    RT_ASSERTE_RETURN(m_ping.Get(), RT_ERROR_OUT_OF_MEMORY);
    m_ping->StartPing();
    m_im_status = IM_STATUS_PINGING;
    return RT_OK;
}

void CIM::OnPingResult(int aResult, TransportAddress const& aServer, TransportAddress const&) {
    RT_INFO_TRACE_THIS("CIM::OnPingResult, result=" << aResult << ",server=" << aServer.ip << ":" << aServer.port);
    if (aResult != 0) return EndSession(aResult);
    // Only ip and port are taken over from the ping's answer. The protocol is set to TCP whatever
    // the ping used.
    TransportAddress address;
    address.ip = aServer.ip;
    address.port = aServer.port;
    address.protocol = NET_PROTOCOL_TCP;
    int rv = IConnProvider::Instance()->Connect(this, 1, &address, 0, nullptr, 0);
    if (RT_FAILED(rv)) return EndSession(rv);
    m_im_status = IM_STATUS_CONNECTING;
}

void CIM::OnPingGCResult(int aResult) {
    RT_INFO_TRACE_THIS("CIM::OnPingGCResult, result=" << aResult);
    // Goes to the sink directly and not through EndCode, which would turn -1 into a general
    // failure. Other results are only logged, and the session state stays as it is.
    if (aResult == CZQPing::GC_RESULT_NO_SERVER && m_pSink) m_pSink->OnLoginIM(aResult);
}

void CIM::OnConnectionReady(int aResult, IConnection* aConnection, CRtInetAddr const*) {
    // Holds a reference for the length of the call: the sink may destroy the session from inside a
    // callback, and the code after it still uses this object.
    CRtAutoPtr<CIM> self(this);
    // The first connection after a connect request is the command connection. One arriving in any
    // other state is taken as an additional data connection.
    if (m_im_status == IM_STATUS_CONNECTING)
        OnCommandConnectionReady(aResult, aConnection);
    else
        OnAssistantConnectionReady(aResult, aConnection);
}

void CIM::OnCommandConnectionReady(int aResult, IConnection* aConnection) {
    if (RT_FAILED(aResult) || !aConnection) {
        RT_WARNING_TRACE_THIS("CIM::OnConnectionReady, build command connection failed. aResult=" << aResult);
        // A success code that comes without a connection is reported as RT_ERROR_FAILURE.
        return EndSession(RT_FAILED(aResult) ? aResult : RT_ERROR_FAILURE);
    }
    // After a repeated login the previous port may still be there; it is closed before the new one
    // takes its place.
    StopConnection();
    m_conn = new CIMPort(this);
    // The 1 marks the command connection, the 0 used further down a data connection.
    m_conn->SetConnection(aConnection, 1);
    m_conn->GetOption(OPT_PEER_ADDRESS, &m_cmdAddr);
    RT_INFO_TRACE_THIS("CIM::OnConnectionReady, real command connection: " << NetProtocolName(m_cmdAddr.protocol)
                                                                           << m_cmdAddr.ip << ":" << m_cmdAddr.port);
    // Means that the command connection stands, not that the login was accepted; the server's
    // answer comes later through HandleBasePdu.
    m_im_status = IM_STATUS_CONNECTED;
    CZQBaseLoginRequestPdu_BoxVersion login(m_selfId, m_clusterId, m_userName, RT_ZQ_AUTH_TYPE_DEFAULT, m_thirdText,
                                            CRtString());
    Send(login, IM_WRAP_CONTROL);
    m_keepAliveTimer.Schedule(this, CRtTimeValue(KEEP_ALIVE_SEC, 0), 0);
    // Gives the first timer tick a starting point, so that its delay is measured from now.
    m_lastKeepAlive = CRtTimeValue::GetTimeOfDay();
}

void CIM::OnAssistantConnectionReady(int aResult, IConnection* aConnection) {
    if (RT_FAILED(aResult) || !aConnection) {
        // A failed data connection leaves the session running, since commands have their own
        // connection.
        RT_WARNING_TRACE_THIS("CIM::OnConnectionReady, build data connection failed. aResult=" << aResult);
        return;
    }
    if (!m_conn.Get()) {
        RT_WARNING_TRACE_THIS("CIM::OnConnectionReady, no port for a data connection, m_im_status=" << m_im_status);
        // No port takes this connection over, so it has to be closed here. The same goes for one
        // that the port refuses below.
        aConnection->Disconnect(0);
        return;
    }
    if (RT_FAILED(m_conn->SetConnection(aConnection, 0))) {
        aConnection->Disconnect(0);
        return;
    }
    TransportAddress peer;
    aConnection->GetOption(OPT_PEER_ADDRESS, &peer);
    RT_INFO_TRACE_THIS("CIM::OnConnectionReady, real data connection: " << NetProtocolName(peer.protocol) << peer.ip
                                                                        << ":" << peer.port);
    // The sink hears about TCP data once: the flag remembers it, and further TCP connections pass
    // without a new event.
    if (peer.protocol != NET_PROTOCOL_TCP || (m_flags & FLAG_TCP_DATA)) return;
    m_flags |= FLAG_TCP_DATA;
    unsigned on = 1;
    // The value is a local variable, so the sink must read it during the call and not keep the
    // pointer.
    if (m_pSink) m_pSink->OnOptionUpdate(OPT_TCP_DATA, &on);
}

void CIM::OnDisconnect(int aReason, int aIsCommand) {
    RT_INFO_TRACE_THIS("CIM::OnDisconnect, m_im_status=" << m_im_status << ",isCommand=" << aIsCommand
                                                         << ",reason=" << aReason);
    // Losing a data connection does not end the session.
    if (!aIsCommand) return;
    // A login under way keeps its ping or connect; only an established session ends and is reported.
    if (m_im_status != IM_STATUS_CONNECTED) {
        m_keepAliveTimer.Cancel();
        StopConnection();
        return;
    }
    EndSession(aReason);
}

void CIM::EndSession(int aResult) {
    RT_INFO_TRACE_THIS("CIM::EndSession, m_im_status=" << m_im_status << ",result=" << aResult);
    m_keepAliveTimer.Cancel();
    if (m_im_status == IM_STATUS_CONNECTING) IConnProvider::Instance()->CancelConnect(this, nullptr, 0);
    StopConnection();
    // The state is idle before the sink is called, so a sink that logs in again from OnLoginIM
    // starts from a finished teardown. For the same reason the call comes last.
    m_im_status = IM_STATUS_IDLE;
    if (m_pSink) m_pSink->OnLoginIM(EndCode(aResult));
}

void CIM::StopConnection() {
    // Makes repeated calls harmless, which the teardown paths rely on.
    if (!m_conn.Get()) return;
    m_conn->Destory();
    m_conn = nullptr;
}

// Tears down without telling the sink, unlike EndSession, because here the owner asked for the
// end.
void CIM::Destroy() {
    m_keepAliveTimer.Cancel();
    if (m_im_status == IM_STATUS_CONNECTING) IConnProvider::Instance()->CancelConnect(this, nullptr, 0);
    // A ping left running would report to a session that is gone.
    if (m_ping.Get()) m_ping->Detach();
    m_ping = nullptr;
    StopConnection();
    m_cmdAddr = TransportAddress();
    m_security = 0;
    RT_INFO_TRACE_THIS("CIM::Destory end");
}

// ---- keep-alive and threads

void CIM::OnTimer(CRtTimerWrapper* aId) {
    if (aId != &m_keepAliveTimer) return;
    CRtTimeValue now = CRtTimeValue::GetTimeOfDay();
    CRtTimeValue elapsed = now - m_lastKeepAlive;
    // A late tick is only logged; the keep-alive is sent all the same.
    if (elapsed > CRtTimeValue(KEEP_ALIVE_LATE_SEC, 0))
        RT_WARNING_TRACE_THIS("CIM::OnTimer, keep-alive late, seconds=" << elapsed.GetSec());
    m_lastKeepAlive = now;
    CZQBaseKeepLivePdu keepAlive(m_selfId);
    Send(keepAlive, IM_WRAP_CONTROL);
}

void CIM::OnObserve(char const* aTopic, void*) {
    RT_INFO_TRACE_THIS("CIM::OnObserve, topic=" << (aTopic ? aTopic : ""));
}

int CIM::Switch2CnfThread(Function::Functor* aFunctor, int aPost) {
    return Function::RunOnQueue(m_selfEvtQueue, aFunctor, aPost);
}

// ---- sending

template <class PduT>
int CIM::Send(PduT& aPdu, int aWrapType) {
    // Without a port nothing is queued for later: the caller gets RT_ERROR_INVALID_STATE and has
    // to send again after the connection is ready.
    RT_ASSERTE_RETURN(m_conn.Get(), RT_ERROR_INVALID_STATE);
    int rv = m_conn->SendData(&aPdu, IM_DATA_FLAG_CONTROL, aWrapType);
    if (RT_FAILED(rv)) RT_WARNING_TRACE_THIS("CIM::Send, type=" << aPdu.GetType() << ", rv=" << rv);
    return rv;
}

int CIM::SendChat(CCmUserID const& aTarget, CRtString const& aText) {
    unsigned const length = static_cast<unsigned>(aText.size());
    // The block wraps the text's own bytes instead of copying them, so aText has to stay unchanged
    // until Send returns.
    CRtMessageBlock payload(length, aText.data(), CRtMessageBlock::WRAPS_CALLER_DATA, length);
    CZQImSendMessagePdu message(m_selfId, m_userName, CHAT_FIRST, CHAT_SECOND, CHAT_THIRD, RT_ZQ_MESSAGE_TYPE(),
                                aTarget, CHAT_LAST, payload);
    return Send(message, IM_WRAP_CHAT);
}

int CIM::Logoff() {
    RT_INFO_TRACE_THIS("CIM::Logoff, m_im_status=" << m_im_status);
    // Only sends the request. The timer, the port and m_im_status stay as they are.
    CZQBaseLogoffPdu logoff(m_selfId, 0);
    return Send(logoff, IM_WRAP_CONTROL);
}

int CIM::SetPresence(int aPresence) {
    RT_INFO_TRACE_THIS("CIM::SetPresence start, presence=" << aPresence);
    // A value that IsOnline rejects is sent as 0.
    unsigned const status = IsOnline(static_cast<unsigned>(aPresence)) ? static_cast<unsigned>(aPresence) : 0;
    CIMBaseUserStatusPdu presence(m_selfId, static_cast<RT_ZQ_STATUS>(status));
    return Send(presence, IM_WRAP_CONTROL);
}

int CIM::SubscribeUserStatus(std::vector<im_User>& aUsers) {
    RT_INFO_TRACE_THIS("CIM::SubscribeUserStatus, count=" << aUsers.size());
    // Each call replaces the previous subscription instead of adding to it.
    m_subscribedIds.clear();
    m_subscribedUsers = aUsers;
    for (im_User const& user : m_subscribedUsers)
        m_subscribedIds.push_back(CCmUserID(static_cast<unsigned>(m_siteId), UserIdOf(user.m_strUserId)));
    // The ids pair this session's site with each user's number: text "42" under site 7 becomes
    // user 42 of site 7.
    CZQBaseSubscribeStatusPdu subscription(m_selfId, m_subscribedIds, SUBSCRIBE_WORD);
    return Send(subscription, IM_WRAP_CONTROL);
}

int CIM::SendIMChat(unsigned long aUserId, char const* aData, int aLength) {
    RT_INFO_TRACE_THIS("CIM::SendIMChat start len ===" << aLength);
    // Null data is accepted together with length 0 and gives an empty message.
    RT_ASSERTE_RETURN(aLength >= 0 && (aData || aLength == 0), RT_ERROR_INVALID_ARG);
    // Send checks this too, but the broadcast below ignores the results of its sends. Checking
    // first lets the caller learn that there is no connection, and leaves the stored broadcast
    // unchanged.
    RT_ASSERTE_RETURN(m_conn.Get(), RT_ERROR_INVALID_STATE);
    CRtString text(aData ? aData : "", static_cast<size_t>(aLength));
    if (m_mapUserStatus.empty()) RT_INFO_TRACE_THIS("CIM::SendIMChat m_mapUserStatus Null");
    // A private message leaves the broadcast and the users it served alone.
    if (aUserId != 0) return SendChat(CCmUserID(static_cast<unsigned>(m_siteId), static_cast<unsigned>(aUserId)), text);
    m_broadcastText = text;
    m_lastSentText.clear();
    m_bBroadcast = true;
    // Reaches the users known from status lists whose last status counts as online. RT_OK is
    // returned even if there are none or a single send fails.
    for (auto const& entry : m_mapUserStatus) {
        if (!IsOnline(entry.second)) continue;
        // Compares the user number only, not the site, to keep the sender from getting its own
        // broadcast.
        if (entry.first.GetUserId() == m_selfId.GetUserId()) {
            RT_INFO_TRACE_THIS("CIM::SendIMChat userid is myself");
            continue;
        }
        SendChat(entry.first, text);
    }
    return RT_OK;
}

int CIM::SendData(COrvoSID const& aDestination, DATA_Priority aPriority, unsigned int aFlag, unsigned int aLength,
                  unsigned char* aData) {
    // Unlike a chat message, application data may not be empty.
    RT_ASSERTE_RETURN_TEXT(aLength && aData, "length && lpData", RT_ERROR_INVALID_ARG);
    // An invalid destination is logged, and the data is still sent.
    if (!aDestination.IsValid())
        RT_WARNING_TRACE_THIS("CIM::SendData, dataFlag=" << aFlag << ",length=" << aLength
                                                         << ": destID=" << aDestination << " is invalid");
    CRtMessageBlock payload(aLength, reinterpret_cast<char const*>(aData), CRtMessageBlock::WRAPS_CALLER_DATA,
                            aLength);
    COrvoSvrConfApplicationData pdu(COrvoSID(), aDestination, aPriority, aFlag, payload);
    return Send(pdu, IM_WRAP_NONE);
}

// ---- options

int CIM::SetOption(unsigned int aOption, void* aValue) {
    RT_INFO_TRACE_THIS("CIM::SetOption, m_im_status=" << m_im_status << ": optType=" << aOption);
    // Tested before the pointer, so an unknown option gives RT_ERROR_NOT_IMPLEMENTED even when the
    // value is null.
    if (aOption != OPT_FLAG_BIT0 && aOption != OPT_FLAG_BIT2 && aOption != OPT_SECURITY) return RT_ERROR_NOT_IMPLEMENTED;
    RT_ASSERTE_RETURN(aValue, RT_ERROR_INVALID_ARG);
    unsigned const value = *static_cast<unsigned*>(aValue);
    switch (aOption) {
        case OPT_FLAG_BIT0:
            m_flags = value ? (m_flags | FLAG_BIT0) : (m_flags & ~FLAG_BIT0);
            return RT_OK;
        case OPT_FLAG_BIT2:
            if (value) m_flags |= FLAG_BIT2;
            return RT_OK;
        default:
            // Security is 0 or 1. A value of 2 is refused and the stored setting stays.
            if (value > 1) return RT_ERROR_INVALID_ARG;
            m_security = static_cast<int>(value);
            RT_INFO_TRACE_THIS((m_security ? "CIM::SetOpt, conference support security"
                                           : "CIM::SetOpt, conference not support security"));
            return RT_OK;
    }
}

int CIM::GetOption(unsigned int aOption, void* aValue) {
    switch (aOption) {
        case OPT_CONNECTION_117:
        case OPT_CONNECTION_4100:
        case OPT_CONNECTION_4101:
        case OPT_CONNECTION_4105:
        case OPT_CONNECTION_4106:
            // These values belong to the live connection, so there is no answer before a port
            // exists.
            if (!m_conn.Get()) return RT_ERROR_INVALID_STATE;
            return m_conn->GetOption(aOption, aValue);
        case OPT_REFUSED:
            return RT_ERROR_INVALID_STATE;
        // The option alone decides what is written: a whole TransportAddress here, an int for the
        // two options below. The caller has to supply memory of that type.
        case OPT_CMD_ADDRESS:
            RT_ASSERTE_RETURN(aValue, RT_ERROR_INVALID_ARG);
            *static_cast<TransportAddress*>(aValue) = m_cmdAddr;
            return RT_OK;
        case OPT_SECURITY:
            RT_ASSERTE_RETURN(aValue, RT_ERROR_INVALID_ARG);
            *static_cast<int*>(aValue) = m_security;
            return RT_OK;
        case OPT_TCP_DATA:
            RT_ASSERTE_RETURN(aValue, RT_ERROR_INVALID_ARG);
            *static_cast<int*>(aValue) = (m_flags & FLAG_TCP_DATA) ? 1 : 0;
            return RT_OK;
        default:
            return RT_ERROR_NOT_IMPLEMENTED;
    }
}

// ---- receiving

void CIM::OnReceiveData(CRtMessageBlock& aPayload) {
    // A cut chat message may be read part way before it fails: the base factory starts over.
    aPayload.SaveChainedReadPtr();
    CZQImPdu* pImPdu = nullptr;
    if (RT_SUCCEEDED(CZQImPdu::DecodePdu(aPayload, pImPdu))) {
        // Another kind of PDU from this family is released without any event.
        if (pImPdu->GetType() == CZQImSendMessagePdu::PDU_TYPE)
            HandleMessageReceived(static_cast<CZQImSendMessagePdu&>(*pImPdu));
        // Decoding hands over one reference, which is given back after the handler returns.
        // Handlers must not keep the PDU without taking their own.
        pImPdu->ReleaseReference();
        return;
    }
    aPayload.RewindChained(1);
    CZQBasePdu* pPdu = nullptr;
    if (RT_FAILED(CZQBasePdu::DecodePdu(aPayload, pPdu))) {
        RT_WARNING_TRACE_THIS("CIM::OnReceiveData, undecodable message dropped, length=" << aPayload.GetChainedLength());
        return;
    }
    HandleBasePdu(*pPdu);
    pPdu->ReleaseReference();
}

void CIM::HandleBasePdu(CZQBasePdu& aPdu) {
    switch (aPdu.GetType()) {
        case CZQBaseLoginResponsePdu::PDU_TYPE: {
            int const result = static_cast<CZQBaseLoginResponsePdu&>(aPdu).m_result;
            RT_INFO_TRACE_THIS("CIM::OnReceiveData, login response, result=" << result);
            // The server's result goes out unchanged, so 0 still means success here. A refusal
            // leaves the connection and the timer running.
            if (m_pSink) m_pSink->OnLoginIM(result);
            return;
        }
        case CZQBaseLogoffPdu::PDU_TYPE:
            RT_INFO_TRACE_THIS("CIM::OnReceiveData, logged off, reason=" << static_cast<CZQBaseLogoffPdu&>(aPdu).m_reason);
            // Only notifies the sink; the connection is not closed at this point.
            if (m_pSink) m_pSink->OnOfflineNotice();
            return;
        case CIMBaseUserStatusPdu::PDU_TYPE:
            return HandleUserStatus(static_cast<CIMBaseUserStatusPdu&>(aPdu));
        case CZQBaseUpdateUserStatusListPdu::PDU_TYPE:
            return HandleUserStatusList(static_cast<CZQBaseUpdateUserStatusListPdu&>(aPdu));
        default:
            RT_WARNING_TRACE_THIS("CIM::OnReceiveData, receive wrong pdu, pdu type=" << aPdu.GetType());
            return;
    }
}

void CIM::HandleMessageReceived(CZQImSendMessagePdu& aPdu) {
    // A message without a payload is passed on as an empty text of length 0.
    CRtString text = aPdu.GetPayload() ? aPdu.GetPayload()->FlattenChained() : CRtString();
    int const length = static_cast<int>(text.size());
    RT_INFO_TRACE_THIS("CIM::HandleMessageReceived msg len = " << length);
    // The length counts bytes: "hi" in UTF-16LE is 4. The receiver must use it instead of
    // searching for a zero, since such text contains zero bytes, and must copy the data, which is
    // gone after the call.
    if (m_pSink) m_pSink->OnReceiveIMMsg(text.c_str(), length);
}

void CIM::HandleUserStatus(CIMBaseUserStatusPdu& aPdu) {
    CCmUserID const user = aPdu.m_userID;
    unsigned const status = aPdu.m_status;
    RT_INFO_TRACE_THIS("CIM::HandleUserStatus, userId=" << user.GetUserId() << ",status=" << status);
    if (m_pSink) m_pSink->OnPresence(user.GetUserId(), static_cast<int>(status));
    // Updates known users only, matching on the user number. A user missing from the map is not
    // added, so broadcasts reach only those named in a status list.
    for (auto& entry : m_mapUserStatus) {
        if (entry.first.GetUserId() == user.GetUserId()) entry.second = aPdu.m_status;
    }
    if (!m_bBroadcast || status == STATUS_OFFLINE) return;
    if (m_lastSentText == m_broadcastText) return;
    if (std::find(m_servedUsers.begin(), m_servedUsers.end(), user) != m_servedUsers.end()) return;
    m_servedUsers.push_back(user);
    m_lastSentText = m_broadcastText;
    SendChat(user, m_broadcastText);
}

void CIM::HandleUserStatusList(CZQBaseUpdateUserStatusListPdu& aPdu) {
    CRtString xml = "<users>";
    for (CZQBaseUpdateUserStatusListPdu::CUserStatus const& entry : aPdu.m_entries) {
        // Adds or overwrites the listed users; those not in this list keep their last status.
        m_mapUserStatus[entry.m_userID] = entry.m_status;
        // Both values are numbers, so the text needs no escaping.
        xml += "<user><userid>" + std::to_string(entry.m_userID.GetUserId()) + "</userid><status>" +
               std::to_string(static_cast<unsigned>(entry.m_status)) + "</status></user>";
    }
    xml += "</users>";
    RT_INFO_TRACE_THIS("CIM::HandleUserStatusList, count=" << aPdu.m_entries.size());
    // The text is a local variable and valid only during the call. The length leaves out the
    // terminating zero.
    if (m_pSink) m_pSink->OnUserStatus(xml.c_str(), static_cast<int>(xml.size()));
}
