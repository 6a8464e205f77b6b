/*
 * Holds the basic state of conference control: starting values, the sink and component list it is
 * given, role tests and the ways out of a meeting. Leaving asks the conference to leave and resets
 * the join parameters but keeps m_pConference; ReleaseConference hands that back to its maker and
 * clears it. Flags that other threads read are copied from the parameters into atomics after a
 * reset.
 */
#include "ConfClient.h"

#include "ConferenceMaker.h"
#include "RosterRole.h"
#include "RtDefines.h"
#include "RtLog.h"

CConfClient::CConfClient()
    : m_ConfClientSink(nullptr),
      m_pConference(nullptr),
      m_pConfData(nullptr),
      m_pComponents(nullptr),
      m_nComponents(0),
      m_bMeetingBox(false),
      m_bMixVideo(false),
      m_joinState(0),
      m_bJoining(false),
      m_bReConnectNext(false),
      m_bCreatedByConnectTimer(true),
      m_joinStartTime(0),
      m_lastJoinResult(0),
      m_bFirstJoin(false),
      m_bConnect(false),
      m_bRejoinScheduled(false),
      m_retryCount(3),
      m_bConfDestroyed(false),
      m_nodeID(0),
      m_bSupportSvc(false),
      m_bSupportCloudRecord(false),
      m_confPrivilege(0x0060E000u),
      m_savedPrivilege(0),
      m_bPrivilegeResourceSent(false),
      m_showId(40243),
      m_positionFlag(3),
      m_liveState(2),
      m_bPrivilegeTimerScheduled(false) {}

CConfClient::~CConfClient() {
    RT_INFO_TRACE_THIS("CConfClient::~CConfClient");
    // Released without a leave: the core tears the conference down itself.
    ReleaseConference();
}

void CConfClient::ReleaseConference() {
    // With the pointer cleared below, a second call does nothing.
    if (!m_pConference) return;
    IConferenceMaker::Get()->DestoryInstance(m_pConference);
    m_pConference = nullptr;
    m_bConfDestroyed = true;
}

void CConfClient::SetSink(IConfClientSink* aSink) {
    RT_INFO_TRACE("CConfClient::SetSink , m_confclientsink = " << (void*)m_ConfClientSink << " , sink = "
                                                               << (void*)aSink << " this=" << (void*)this);
    m_ConfClientSink = aSink;
}

void CConfClient::SetComponents(tagComponetNode** aList, int aCount) {
    // The array is kept by pointer, not copied, so it must outlive its use here.
    m_pComponents = aList;
    // A null list gets count 0, which keeps GetComponentFromList from reading through it.
    m_nComponents = aList ? aCount : 0;
}

int CConfClient::GetSelfID(unsigned int* aNodeId) {
    if (!aNodeId) return RT_ERROR_INVALID_ARG;
    *aNodeId = m_nodeID.load(std::memory_order_relaxed);
    return RT_OK;
}

int CConfClient::SetMeetingBox() {
    RT_INFO_TRACE("CConfClient::SetMeetingBox");
    m_bMeetingBox = true;
    return 0;
}

int CConfClient::SetMixVideo() {
    RT_INFO_TRACE("CConfClient::SetMixVideo");
    m_bMixVideo = true;
    return 0;
}

IComponentBase* CConfClient::GetComponentFromList(_COMPONENT_TYPE aType) const {
    for (int i = 0; i < m_nComponents; ++i) {
        tagComponetNode const* node = m_pComponents[i];
        // Empty slots are skipped and the first entry of the type wins.
        if (node && node->type == aType) return node->pComponent;
    }
    return nullptr;
}

// Every type the session table names is a session-bound component.
IComponentBaseEx* CConfClient::GetSessionComponent(_COMPONENT_TYPE aType) const {
    // The cast is unchecked: aType must belong to a component derived from IComponentBaseEx. A
    // null result stays null.
    return static_cast<IComponentBaseEx*>(GetComponentFromList(aType));
}

bool CConfClient::IsHost(unsigned aRole) {
    return (aRole & ROLE_HOST) != 0;
}

// Roles are bits that can be combined, and host outranks the rest: for host plus presenter this is
// false, while IsHost and IsHavePresentor are both true.
bool CConfClient::IsPresentor(unsigned aRole) {
    return (aRole & ROLE_PRESENTER) && !(aRole & ROLE_HOST);
}

bool CConfClient::IsHavePresentor(unsigned aRole) {
    return (aRole & ROLE_PRESENTER) != 0;
}

bool CConfClient::IsAssistant(unsigned aRole) {
    return (aRole & ROLE_ASSISTANT) && !(aRole & ROLE_HOST);
}

// Attendee has no bit of its own in this test; role 0 qualifies.
bool CConfClient::IsAttendee(unsigned aRole) {
    return !(aRole & (ROLE_HOST | ROLE_PRESENTER | ROLE_ASSISTANT));
}

int CConfClient::LeaveConference(int aMode) {
    RT_INFO_TRACE("CConfClient::LeaveConference start");
    // Other modes, such as 2, return before the reset, so the join parameters survive for another
    // attempt.
    if (aMode != 0 && aMode != 1) return 0;
    if (m_pConference) {
        if (aMode == 0) {
            // Governs the trace alone; the leave request below goes out for each mode 0 call.
            if (!IsHost(m_param.m_selfRoster.GetRole()) || (m_param.m_meetingType & 0x800))
                RT_INFO_TRACE("CConfClient::LeaveConference: ConfSysErrCode_User_Leave_Noraml");
            m_pConference->LeaveConference(ConfSysErrCode_User_Leave_Noraml, 0);
        } else {
            RT_INFO_TRACE("CConfClient::LeaveConference: ConfSysErrCode_User_Leave_Destroy");
            m_pConference->LeaveConference(ConfSysErrCode_User_Leave_Destroy, 0);
        }
    }
    // Runs without a conference too, and after the role test above, which still reads m_param.
    ResetParam();
    return 0;
}

void CConfClient::ResetParam() {
    m_param.ResetParam();
    // Without this, other threads would go on reading the flags of the meeting just left.
    PublishParamFlags();
}

void CConfClient::PublishParamFlags() {
    // Two separate relaxed stores: a reader may briefly see one flag new and the other old.
    m_bSupportSvc.store(m_param.m_svc, std::memory_order_relaxed);
    m_bSupportCloudRecord.store(m_param.m_recording, std::memory_order_relaxed);
}

int CConfClient::CloseConference() {
    // Unlike LeaveConference, returns without resetting the parameters when there is no
    // conference.
    if (!m_pConference) return 0;
    m_pConference->LeaveConference(ConfSysErrCode_User_Leave_Noraml, 1);
    ResetParam();
    return 0;
}
