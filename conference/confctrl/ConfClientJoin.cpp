// The join of CConfClient: the attempt, its retries on the rejoin and connect timers, the join
// confirm, and handing the sessions to the components.
#include "ConfClient.h"

#include "ConferenceMaker.h"
#include "IComponentVideo.h"
#include "RtDefines.h"
#include "RtLog.h"
#include "SessionKey.h"
#include "UserDataInfo.h"

namespace {

const unsigned SPEED_THRESHOLD = 100;
// The top bit of a 32-bit word. It is set in the detail flags and also passed as a separate
// argument of the conference join.
const unsigned JOIN_FLAG = 0x80000000u;
// The top two bits, added to m_confPrivilege on the first join when m_defaultMode is not 0: a
// privilege of 0x3 becomes 0xC0000003.
const unsigned CONF_PRIVILEGE_DEFAULT_MODE = 0xC0000000u;
// Ten minutes in milliseconds, measured from m_joinStartTime.
const uint64_t CONNECT_GIVE_UP_MS = 600000;
const unsigned OPTION_SECURITY = 4098;
const unsigned OPTION_SECURITY_KEY = 4099;
const unsigned OPTION_DATA_TCP_ONLY = 4103;
const int RESULT_UNREADABLE_XML = -5;
const int RESULT_PUBLIC_ADDRESS_CHANGED = 40102;
// IsRetryable treats this code as final, and InitConfFinish does not re-arm the connect timer's
// attempts after it.
const int RESULT_NO_RECONNECT = 40207;

// Join states.
enum { JOIN_STATE_JOINING = 1, JOIN_STATE_FAILED = 2, JOIN_STATE_RETRY = 5, JOIN_STATE_JOINED = 9, JOIN_STATE_SESSIONS = 10 };

// Ties a session type to the component that serves it. The name is used for traces only.
struct SessionRoute {
    unsigned short sessionType;
    char const* name;
    _COMPONENT_TYPE component;
    bool attachFirst;  // Attach before SetUserInfo
};

// In the order the sessions are created after the first join.
const SessionRoute kSessionRoutes[] = {
    {RT_SESS_TYPE_AS, "RT_SESS_TYPE_AS", COMPONENT_TYPE_AS, true},
    {RT_SESS_TYPE_CHAT, "RT_SESS_TYPE_CHAT", COMPONENT_TYPE_CHAT, true},
    {RT_SESS_TYPE_PD, "RT_SESS_TYPE_PD", COMPONENT_TYPE_DS, false},
    {RT_SESS_TYPE_POLLING, "RT_SESS_TYPE_POLLING", COMPONENT_TYPE_POLLING, true},
    {RT_SESS_TYPE_CB, "RT_SESS_TYPE_CB", COMPONENT_TYPE_CB, true},
    {RT_SESS_TYPE_FILETRANSFER, "RT_SESS_TYPE_FILETRANSFER", COMPONENT_TYPE_FT, true},
    {RT_SESS_TYPE_VOIP_PC, "RT_SESS_TYPE_VOIP_PC", COMPONENT_TYPE_AUDIO, false},
    {RT_SESS_TYPE_VIDEO, "RT_SESS_TYPE_VIDEO", COMPONENT_TYPE_VIDEO, false},
    {RT_SESS_TYPE_AV_SHARE, "RT_SESS_TYPE_AV_SHARE", COMPONENT_TYPE_AVSHARE, false},
};

// Returns a pointer into the static table, so nobody frees it, or nullptr for a session type
// without a row.
SessionRoute const* FindRoute(unsigned short aSessionType) {
    for (SessionRoute const& route : kSessionRoutes) {
        if (route.sessionType == aSessionType) return &route;
    }
    return nullptr;
}

}  // namespace

void CConfClient::ScheduleConnectTimer(CRtTimeValue const& aInterval, unsigned aCount) {
    // Cancelling first leaves one pending schedule with the newest interval, whichever path asked
    // for it.
    m_connectTimer.Cancel();
    m_connectTimer.Schedule(this, aInterval, aCount);
}

int CConfClient::JoinConference(char const* aXml, int aLength) {
    RT_INFO_TRACE("CConfClient::JoinConference(char* ConfParam,int length) m_ConfClientSink::"
                  << (void*)m_ConfClientSink);
    // Allows three rejoins after the first attempt. OnRejoinTimer takes one off before each, and
    // OnJoinFailed reads what is left.
    m_retryCount = 3;
    m_subtitle.Clean();
    ResetParam();
    m_params.clear();
    if (!CJoinParam::ParseJoinParamXml(aXml, aLength, m_params)) {
        if (m_ConfClientSink) m_ConfClientSink->OnJoinConference(RESULT_UNREADABLE_XML);
        // The XML carries the password, the key word and the host key: only its length is written.
        RT_ERROR_TRACE("ParseJoinParamXml Error! xml:(" << aLength << " bytes)");
        // Returns before the connect timer is scheduled, so this call starts no retry; the sink
        // has already been told.
        return RESULT_UNREADABLE_XML;
    }
    m_param.SetConfParam(m_params, m_bMeetingBox);
    PublishParamFlags();
    if (m_ConfClientSink) {
        // Zeroed so that the sink gets defined numbers even if the lookup leaves them alone.
        int width = 0, height = 0;
        CJoinParam::GetResolutionSize(m_param.m_hwResolution, width, height);
        m_ConfClientSink->OnConferenceSupportH323((m_param.m_integrateValue & 0x10) != 0, m_param.m_hwVideoCodec,
                                                  width, height, m_param.m_hwBandwidth, m_param.m_hwAudioCodec);
    }
    m_bJoining = false;
    m_bReConnectNext = true;
    m_joinStartTime = GetTickCountEx();
    // Must come before the join: an attempt that fails at once cancels this timer, and scheduling
    // it afterwards would set it running again for a join already given up.
    ScheduleConnectTimer(CRtTimeValue(0, 1000), 0);
    RT_INFO_TRACE("JoinConference(2)");
    return JoinConference(2);
}

// Leaves whatever conference is current before joining afresh. The rejoin and connect timers
// bypass this overload, so their attempts do not leave first.
int CConfClient::JoinConference(int aLeaveMode) {
    m_bJoining = true;
    LeaveConference(aLeaveMode);
    // Resources left from an earlier conference would make SendResourceIfMissing and
    // SendHostKeyResource believe that the new one already has them.
    m_resources.RemoveAll();
    RT_INFO_TRACE("CConfClient::JoinConference");
    // While this flag is set, OnConferenceLeave stays silent towards the sink.
    m_bConfDestroyed = false;
    return JoinConference(m_param.m_detail, m_param.m_selfRoster, m_param.m_controllers);
}

// The join's own user data: the system user id, once however often the join is retried.
void CConfClient::AppendJoinUserData(COrvoRosterInfo& aRoster) const {
    CUserDataInfo data(aRoster.GetExtend());
    // The entry counts as present only if the extend decodes, the lookup succeeds and the type
    // matches. An extend that cannot be decoded gets the entry appended.
    tagUserInfoPair existing;
    if (data.Decode() == RT_OK && data.GetPaireType(USERDATA_JOIN_NUMBER, existing) == RT_OK &&
        existing.type == USERDATA_JOIN_NUMBER)
        return;
    CRtString extend = aRoster.GetExtend();
    CUserDataInfo::ConvertDataToString(
        extend, tagUserInfoPair::FromNumber(USERDATA_JOIN_NUMBER, static_cast<unsigned>(m_param.m_systemUserId)),
        extend);
    // The callers pass m_param.m_selfRoster by reference, so the entry stays there and the next
    // retry finds it.
    aRoster.SetExtend(extend);
}

// Makes one attempt. RT_OK means only that the request went out; the real outcome arrives in
// OnConferenceJoinConfirm. A failure at this point is cleaned up and reported here, so callers
// must not report it again.
int CConfClient::JoinConference(CConfDetailInfo& aDetail, COrvoRosterInfo& aRoster, CRtString const& aControllers) {
    int result = RT_ERROR_FAILURE;
    // A retry reuses the conference object that the previous attempt left; it is created anew
    // after ReleaseConference.
    if (!m_pConference) {
        IConference* conference = nullptr;
        result = IConferenceMaker::Get()->CreateInstance(m_param.m_confNumber, m_param.m_userId, SPEED_THRESHOLD,
                                                         this, conference);
        m_pConference = conference;
        RT_INFO_TRACE("CConfClient::JoinConference2(0)");
    }
    m_subtitle.Clean();
    m_joinState = JOIN_STATE_JOINING;
    // These lines only set bits in the caller's detail. Repeating them on a retry changes nothing,
    // but a bit set once is not cleared here when its setting goes off.
    aDetail.flag |= JOIN_FLAG;
    if (m_param.m_svc) aDetail.flag |= CONF_OPTION_SVC;
    if (m_param.m_mixScreen) aDetail.flag |= CONF_OPTION_MIX_SCREEN;
    if (m_param.m_monitorLimit) aDetail.flag |= CONF_OPTION_MONITOR_LIMIT;
    if (m_param.m_recording) aDetail.flag |= CONF_OPTION_CLOUD_RECORD;
    if (m_pConference) {
        CJoinInfo joinInfo;
        joinInfo.m_confKind = CJoinInfo::CONF_KIND_MAIN;
        // Site 1 joins in ping mode, any other site in orient mode.
        if (aDetail.siteId == 1) {
            joinInfo.m_mode = CJoinInfo::JOIN_MODE_PING;
            RT_INFO_TRACE("CConfClient::JoinConference BOX");
        } else {
            joinInfo.m_mode = CJoinInfo::JOIN_MODE_ORIENT;
            RT_INFO_TRACE("CConfClient::JoinConference SAAS");
        }
        AppendJoinUserData(aRoster);
        RT_INFO_TRACE("CConfClient::JoinConference , siteid = " << aDetail.siteId << " , mode = " << joinInfo.m_mode
                                                                << " this=" << (void*)this);
        int tcpOnly = m_param.m_audioConnect == "UDP" ? 1 : 0;
        m_pConference->SetOption(OPTION_DATA_TCP_ONLY, &tcpOnly);
        result = m_pConference->JoinConference(aDetail, aRoster, 1, &aControllers, 0, JOIN_FLAG, 0, joinInfo);
        RT_INFO_TRACE("CConfClient::JoinConference2(2)  nResult" << result);
    }
    RT_INFO_TRACE("CConfClient::JoinConference2(3)  nResult" << result);
    if (result == RT_OK) return RT_OK;

    // Both timers stop and the conference is left and released before the sink hears of it, so a
    // new join started from that callback is not undone by this cleanup.
    m_bJoining = false;
    m_lastJoinResult = result;
    m_joinState = JOIN_STATE_FAILED;
    m_connectTimer.Cancel();
    m_rejoinTimer.Cancel();
    LeaveConference(1);
    ReleaseConference();
    // The callers wait for the outcome as an event, whatever this returns.
    if (m_ConfClientSink) m_ConfClientSink->OnJoinConference(result);
    return result;
}

// Timers are told apart by the address of their wrapper, so each purpose needs its own member.
void CConfClient::OnTimer(CRtTimerWrapper* aId) {
    if (aId == &m_rejoinTimer) {
        OnRejoinTimer();
    } else if (aId == &m_connectTimer) {
        OnConnectTimer();
    } else if (aId == &m_privilegeTimer) {
        OnPrivilegeTimer();
    }
}

void CConfClient::OnRejoinTimer() {
    // The retries are used up and OnJoinFailed has already given the sink the final result.
    if (m_retryCount == 0) return;
    if (m_bConnect) {
        m_rejoinTimer.Cancel();
        return;
    }
    // Counted before the attempt so that a failed confirm sees the retries still left. With 3 at
    // the start, attempts two, three and four run with 2, 1 and 0 left.
    --m_retryCount;
    int result = JoinConference(m_param.m_detail, m_param.m_selfRoster, m_param.m_controllers);
    m_rejoinTimer.Cancel();
    // A failed attempt has reported itself and stopped the timers.
    if (result != RT_OK) return;
    // The ten-minute limit starts again with each rejoin that goes out.
    m_joinStartTime = GetTickCountEx();
    ScheduleConnectTimer(CRtTimeValue(30, 0), 1);
}

void CConfClient::OnConnectTimer() {
    // The guards run in order: an attempt in progress is left alone, an established connection
    // ends the timer, and a cleared m_bReConnectNext means that the last attempt has not been
    // settled.
    if (m_bJoining) return;
    if (m_bConnect) {
        RT_INFO_TRACE("m_bConnect Success");
        m_connectTimer.Cancel();
        return;
    }
    if (!m_bReConnectNext) return;
    uint64_t now = GetTickCountEx();
    RT_INFO_TRACE("OnTimer " << static_cast<unsigned long long>(now) << " - "
                             << static_cast<unsigned long long>(m_joinStartTime) << " = "
                             << static_cast<unsigned long long>(now - m_joinStartTime));
    // Strictly greater: at 600000 ms elapsed a normal attempt is still made, at 600001 this branch
    // is taken.
    if (now - m_joinStartTime > CONNECT_GIVE_UP_MS) {
        RT_INFO_TRACE("TIME_CONF_CONNECT TimeOut");
        // If an earlier attempt came from this timer, one last attempt is made and both flags are
        // cleared, so InitConfFinish cannot re-arm through m_bCreatedByConnectTimer. Otherwise the
        // timer stops and the conference is left.
        if (m_bCreatedByConnectTimer) {
            RT_INFO_TRACE("CreateConference Last");
            JoinConference(m_param.m_detail, m_param.m_selfRoster, m_param.m_controllers);
            m_bCreatedByConnectTimer = false;
            m_bReConnectNext = false;
        } else {
            RT_INFO_TRACE("CreateConference Last Error");
            m_connectTimer.Cancel();
            LeaveConference(1);
        }
        return;
    }
    RT_INFO_TRACE("CreateConference");
    JoinConference(m_param.m_detail, m_param.m_selfRoster, m_param.m_controllers);
    m_bCreatedByConnectTimer = true;
    // Keeps further ticks from joining again until InitConfFinish sees m_bCreatedByConnectTimer
    // after a failed confirm and allows it.
    m_bReConnectNext = false;
}

// Returns whether another attempt makes sense and sets aCode, on every path, to the code the sink
// should get.
bool CConfClient::IsRetryable(int aResult, int& aCode) {
    aCode = aResult;
    if (aResult >= 1 && aResult <= 5) {
        // Moves the small codes into the 402xx range: 1 becomes 40214 and 5 becomes 40218. None of
        // them is retried.
        aCode = 40213 + aResult;
        return false;
    }
    // Listed codes are final and pass unchanged. Any other code is retried, including the gaps
    // 40205 and 40208.
    switch (aResult) {
        case 40201: case 40202: case 40203: case 40204:
        case 40206: case 40207:
        case 40209: case 40210: case 40211:
        case 40400: case 40401:
        case 40702:
            return false;
        default:
            return true;
    }
}

void CConfClient::OnConferenceJoinConfirm(int aResult, COrvoSID const& aNodeId, COrvoSID const& /*aSrcServerId*/,
                                          COrvoSID const& /*aTopServerId*/, unsigned aIndication,
                                          CRtString /*aPubAddr*/, CRtString /*aUserArea*/,
                                          CRtString /*aPingSvrAddr*/) {
    // Each confirm ends the attempt, so the flags and both timers are cleared first; the success
    // or failure path then sets up what it needs.
    m_bRejoinScheduled = false;
    m_bConnect = false;
    m_connectTimer.Cancel();
    m_rejoinTimer.Cancel();
    RT_INFO_TRACE("OnConferenceJoinConfirm result:" << aResult);
    if (aResult == RT_OK) {
        RT_INFO_TRACE("CConfClient::OnConferenceJoinConfirm RT_SUCCEEDED(nResult):" << aResult
                                                                                  << " m_nodeID:" << aNodeId);
        m_nodeID = aNodeId.GetBuffer();
        // Components later receive this roster through SetUserInfo, so the node id must be in it
        // before sessions are attached.
        m_param.m_selfRoster.SetNodeId(aNodeId);
    }
    RT_INFO_TRACE("CConfClient::OnConferenceJoinConfirm indication = " << aIndication);
    // Decides whether this client creates the sessions and the initial resources or finds them
    // already there.
    m_bFirstJoin = aIndication == 1;
    // Must be stored before OnJoinFailed, because InitConfFinish reads it.
    m_lastJoinResult = aResult;
    if (aResult != RT_OK) {
        OnJoinFailed(aResult);
    } else {
        OnJoinSucceeded();
    }
}

void CConfClient::OnJoinFailed(int aResult) {
    m_bJoining = false;
    RT_INFO_TRACE("CConfClient::OnConferenceJoinConfirm Start nResult:" << aResult);
    int code;
    if (!IsRetryable(aResult, code)) {
        // A final code ends the join: the sink is told, the conference released and no timer
        // started.
        if (m_ConfClientSink) m_ConfClientSink->OnJoinConference(code);
        ReleaseConference();
        return;
    }
    if (m_ConfClientSink) {
        // With three retries the sink gets OnReconnectServer for the first three failures (3, 2, 1
        // left) and OnJoinConference with the code for the fourth (0 left).
        if (m_retryCount > 0) {
            m_ConfClientSink->OnReconnectServer(code);
        } else {
            m_ConfClientSink->OnJoinConference(code);
        }
    }
    // Set before InitConfFinish, which returns at once if the state is still JOIN_STATE_SESSIONS
    // from an earlier connection.
    m_joinState = JOIN_STATE_RETRY;
    InitConfFinish();
    if (aResult == RESULT_PUBLIC_ADDRESS_CHANGED) {
        // Retries through the connect timer, with a far shorter interval than the rejoin below and
        // without using up m_retryCount.
        ScheduleConnectTimer(CRtTimeValue(0, 20), 1);
    } else if (!m_bRejoinScheduled) {
        m_bRejoinScheduled = true;
        // A host waits half as long as the others, 5000 against 10000, and so tries to return
        // first.
        m_rejoinTimer.Schedule(this, CRtTimeValue(0, IsHost(m_param.m_selfRoster.GetRole()) ? 5000 : 10000), 1);
    }
}

void CConfClient::OnJoinSucceeded() {
    RT_INFO_TRACE("CConfClient::OnConferenceJoinConfirm 1 , m_confclientsink = " << (void*)m_ConfClientSink);
    // The sink hears of success before sessions are created and media settings applied, so its
    // handler cannot count on either.
    if (m_ConfClientSink) m_ConfClientSink->OnJoinConference(0);
    m_joinStartTime = 0;
    m_bJoining = false;
    m_joinState = JOIN_STATE_JOINED;
    m_bConnect = true;
    // The first participant creates the sessions and seeds the shared resources; later ones get
    // their sessions through OnSessionCreateIndication.
    if (m_bFirstJoin) {
        CreateAllSessions();
        SendResourceIfMissing(RESOURCE_AS_USER, 0);
        SendResourceIfMissing(RESOURCE_PLAYER_USER, 0);
        if (m_param.m_defaultMode != 0) m_confPrivilege |= CONF_PRIVILEGE_DEFAULT_MODE;
        SendResourceIfMissing(RESOURCE_CONF_PRIVILEGE, m_confPrivilege);
    } else {
        m_joinState = JOIN_STATE_SESSIONS;
        InitConfFinish();
    }
    SendHostKeyResource();
    m_bRejoinScheduled = false;
    ApplyMediaSettings();
    // Sent after each successful join; the argument tells whether it was the first.
    if (m_ConfClientSink) m_ConfClientSink->OnFirstJoin(m_bFirstJoin);
}

void CConfClient::SendResourceIfMissing(RESOURCE_TYPE aType, unsigned aValue) {
    // A resource already in the conference wins, so a value set earlier is not overwritten with
    // the initial one.
    if (m_resources.GetConfSessResource(aType, "")) return;
    COrvoResource resource;
    resource.Reset(aType, "", aValue, 0, 0);
    CUpdateResource update(resource, UPDATE_TYPE_ADD);
    SetConferenceResource(&update, 1);
}

// The host key travels as a conference resource that every participant receives.
void CConfClient::SendHostKeyResource() {
    CRtString const& hostKey = m_param.m_hostKey;
    if (m_resources.GetConfSessResource(RESOURCE_HOST_KEY, "") || hostKey.empty()) return;
    // The longest key sent is VALUE_SIZE - 1 characters. A longer one is refused whole rather than
    // cut.
    if (hostKey.size() >= COrvoResource::VALUE_SIZE) {
        RT_WARNING_TRACE_THIS("CConfClient::SendHostKeyResource, host key too long, not sent, length="
                              << static_cast<unsigned>(hostKey.size()));
        return;
    }
    COrvoResource resource;
    resource.Reset(RESOURCE_HOST_KEY, "", 0, 0, 0);
    resource.SetValueText(hostKey);
    CUpdateResource update(resource, UPDATE_TYPE_ADD);
    SetConferenceResource(&update, 1);
}

void CConfClient::ApplyMediaSettings() {
    if (!m_pConference) return;
    // Both the flag and a key word are needed; with either missing, no security option is set.
    bool secure = m_param.m_securityFlag != 0 && !m_param.m_keyWord.empty();
    if (secure) {
        unsigned on = 1;
        m_pConference->SetOption(OPTION_SECURITY, &on);
        // The cast only suits SetOption's parameter type; the string still belongs to m_param and
        // must not be written through it.
        m_pConference->SetOption(OPTION_SECURITY_KEY, const_cast<char*>(m_param.m_keyWord.c_str()));
    }
    IComponentBaseEx* audio = GetSessionComponent(COMPONENT_TYPE_AUDIO);
    // Without security, SetSecurity is not called at all, so the audio component keeps its own
    // setting. Integration value 0x07 leaves encryption on, 0x08 turns it off.
    if (secure && audio) {
        // Integration bits 0x08 and 0x10 keep the voice in clear.
        bool encrypt = (m_param.m_integrateValue & 0x18) == 0;
        RT_INFO_TRACE("CConfClient::OnConferenceJoinConfirm , intergrate = " << m_param.m_integrateValue
                                                                              << " , cry = " << static_cast<int>(encrypt));
        audio->SetSecurity(encrypt);
    }
    // The cast is unchecked, so whatever is listed under the video type must really be an
    // IComponentVideo.
    if (IComponentVideo* video = static_cast<IComponentVideo*>(GetComponentFromList(COMPONENT_TYPE_VIDEO))) {
        video->SetSvcSupportFlag(m_param.m_svc);
        video->SetMixVideoFlag(m_bMixVideo);
    }
    if (IComponentBaseEx* as = GetSessionComponent(COMPONENT_TYPE_AS)) as->SetSvcSupportFlag(m_param.m_svc);
}

// Allows the connect timer another attempt after a failed one, provided a rejoin is pending or the
// attempt came from that timer.
void CConfClient::InitConfFinish() {
    if (m_joinState == JOIN_STATE_SESSIONS || m_lastJoinResult == RESULT_NO_RECONNECT) return;
    if (m_bRejoinScheduled) {
        m_bReConnectNext = true;
        RT_INFO_TRACE("OnInitConfFinish m_ConfManage.m_bReConnectNext = TRUE 1");
    } else if (m_bCreatedByConnectTimer) {
        m_bReConnectNext = true;
        RT_INFO_TRACE("OnInitConfFinish m_ConfManage.m_bReConnectNext = TRUE 2");
    }
}

// Requests each session in table order. A failure is traced and the loop goes on; the return is 2
// in any case and says nothing about success.
int CConfClient::CreateAllSessions() {
    for (SessionRoute const& route : kSessionRoutes) {
        int result = m_pConference ? m_pConference->CreateSession(CSessionKey(route.sessionType, 0), 0, nullptr,
                                                                  m_param.m_selfRoster.GetExtend())
                                   : -1;
        RT_INFO_TRACE("CConfClient::CreateAllSessions( " << route.name << (result == RT_OK ? " ) OK nResult= "
                                                                                          : " ) Error nResult= ")
                                                         << result);
    }
    return 2;
}

void CConfClient::SetSessionAllInterface(CSessionKey const& aKey, ISessionClient* aSession) {
    RT_INFO_TRACE("CConfManage::SetSessionAllInterface(FT),sesskey:" << aKey.GetType());
    SessionRoute const* route = FindRoute(aKey.GetType());
    // A session without a route, or whose component is not present, is left unattached without an
    // error.
    if (!route) return;
    IComponentBaseEx* component = GetSessionComponent(route->component);
    if (!component) return;
    // The table fixes the order per component: some get the session before the user info, others
    // need the user info first.
    if (route->attachFirst) {
        component->Attach(aSession);
        component->SetUserInfo(m_param.m_selfRoster);
    } else {
        component->SetUserInfo(m_param.m_selfRoster);
        component->Attach(aSession);
    }
}

void CConfClient::OnSessionCreateConfirm(int /*aResult*/, CSessionKey const& aKey, CRtString const& /*aName*/,
                                         ISessionClient* aSession) {
    RT_INFO_TRACE("sessKey.nSessionType::" << aKey.GetType());
    SetSessionAllInterface(aKey, aSession);
    // Set before InitConfFinish, which then returns without allowing another connect attempt.
    m_joinState = JOIN_STATE_SESSIONS;
    if (aKey.GetType() != RT_SESS_TYPE_CHAT) InitConfFinish();
}

void CConfClient::OnSessionCreateIndication(COrvoSID const& /*aCreator*/, CSessionKey const& aKey,
                                            CRtString const& /*aName*/, ISessionClient* aSession) {
    RT_INFO_TRACE("sessKey.nSessionType::" << aKey.GetType());
    SetSessionAllInterface(aKey, aSession);
    unsigned privilege = m_param.m_selfRoster.GetPrivilege();
    // Runs after the attach, with the current privilege as both values, so it is repeated for each
    // session that arrives.
    UpdatePri(m_param.m_selfRoster.GetNodeId(), privilege, privilege);
    m_joinState = JOIN_STATE_SESSIONS;
    if (aKey.GetType() != RT_SESS_TYPE_CHAT) InitConfFinish();
}

void CConfClient::OnConferenceLeave(int aReason, COrvoSID const& aRequester) {
    m_bJoining = false;
    m_bRejoinScheduled = false;
    m_bConnect = false;
    m_retryCount = 3;
    // Reason 40500 from another node is not our own departure: with own id 7 and requester 9 the
    // connection counts as up again and the sink hears nothing; with requester 7 the leave goes
    // on.
    if (aReason == 40500 && aRequester.GetBuffer() != m_nodeID) {
        m_bConnect = true;
        return;
    }
    if (m_bConfDestroyed) return;
    // The roster is emptied before the sink is told, so its handler does not see participants of
    // the conference just left.
    if (m_pConfData) m_pConfData->ClearAllRosterInfo();
    if (m_ConfClientSink) m_ConfClientSink->OnLeaveConference(aReason);
}

// Confirms a leave with reason 0. Unlike OnConferenceLeave it does not look at m_bConfDestroyed,
// so the sink is told in that state too.
void CConfClient::OnConferenceLeaveConfirm() {
    m_bJoining = false;
    m_bRejoinScheduled = false;
    m_bConnect = false;
    m_retryCount = 3;
    if (m_pConfData) m_pConfData->ClearAllRosterInfo();
    if (m_ConfClientSink) m_ConfClientSink->OnLeaveConference(0);
}
