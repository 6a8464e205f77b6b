/*
 * Turns calls from the control side into encoded messages on the session, and turns session
 * callbacks into identifiers, a user list and calls on the sink. Enrolment and channel updates
 * fill in the destinations that later sends look up by kind. Most senders build a PDU, which
 * SendPdu encodes and SendBytes hands to the session; screen data arrives ready made and goes
 * straight to SendBytes, while sound is first buffered and compressed frame by frame. One mutex
 * covers the session pointer and the identifiers, so a destination is read under the same lock as
 * the send that uses it.
 */
#include "AsMgrData.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "AsPdu.h"
#include "AtnPackager.h"
#include "RtDebug.h"
#include "VideoSvcLevel.h"

namespace {
typedef CRtMutexGuardT<CRtMutexThread> CGuard;
}

CAsMgrData::CAsMgrData()
    : m_pSink(nullptr),
      m_bSvcSupport(false),
      m_nSvcLevel(SVC_LEVEL_INDEX),
      m_nScreenWidth(0),
      m_nScreenHeight(0),
      m_pAudio(new CAudioSpeex),
      m_nAudioFill(0) {}

// Detaching here lets go of the session while this object, which is its sink, is still whole.
CAsMgrData::~CAsMgrData() { Detach(0); }

// Only a null session is reported as a failure. The result of Enroll is just traced, because the
// outcome arrives later in OnEnrollConfirm.
int CAsMgrData::Attach(ISessionClient* aSession) {
    RT_ASSERTE_RETURN(NULL != aSession, RT_ERROR_NULL_POINTER);
    COrvoSID ownId;
    {
        CGuard guard(m_mutex);
        // The new reference is taken before the old one is released.
        m_pSession = aSession;
        // Copied under the lock because Enroll needs the identifier after the lock is released.
        ownId = m_ownId;
    }
    // The sink is set before enrolling, so that the confirmation has somewhere to go.
    aSession->OpenWith(this);
    int ret = aSession->Enroll(0, nullptr, CSessRosterInfo(ownId, 0, CRtString()), ENROLL_FLAG);
    RT_INFO_TRACE_THIS("[AS]CAsMgrData::Attach ret=" << ret);
    return RT_OK;
}

// Empties the member under the lock, then calls the session through a local reference with the
// lock released. A second call finds no session and still returns RT_OK, which is why the
// destructor can call this after an explicit Detach.
int CAsMgrData::Detach(int aReason) {
    CRtAutoPtr<ISessionClient> session;
    {
        CGuard guard(m_mutex);
        session = m_pSession;
        m_pSession = nullptr;
    }
    if (session.Get()) session->Detach(aReason);
    return RT_OK;
}

// The identifier set here is the one Attach enrols with, so this belongs before Attach. A
// successful enrolment replaces it with the identifier the session confirms.
void CAsMgrData::SetUserInfo(COrvoRosterInfo const& aInfo) {
    m_userInfo = aInfo;
    CGuard guard(m_mutex);
    m_ownId = aInfo.GetNodeId();
}

// The argument is a reference to a member, so the getters read nothing before the lock is taken;
// the copy is made by the return statement while the guard still holds. Taking aId by value would
// move the copy outside the lock.
COrvoSID CAsMgrData::Locked(COrvoSID const& aId) const {
    CGuard guard(m_mutex);
    return aId;
}
COrvoSID CAsMgrData::GetOwnId() const { return Locked(m_ownId); }
COrvoSID CAsMgrData::GetAllChannelId() const { return Locked(m_allChannelId); }
COrvoSID CAsMgrData::GetAsChannelId() const { return Locked(m_asChannelId); }
COrvoSID CAsMgrData::GetSessionId() const { return Locked(m_sessionId); }

// A failed enrolment leaves both identifiers as they were. The session identifier learned here is
// the destination of SendJoinChannelRequest, so that request needs a confirmed enrolment first.
void CAsMgrData::OnEnrollConfirm(int aResult, COrvoSID const& aUserID, COrvoSID const& aSvrID, COrvoSID const&) {
    RT_INFO_TRACE_THIS("[AS]CAsMgrData::OnEnrollConfirm result=" << aResult);
    if (aResult != 0) return;
    CGuard guard(m_mutex);
    m_ownId = aUserID;
    m_sessionId = aSvrID;
}

void CAsMgrData::OnChannelUpdate(unsigned aCount, CUpdateChannel const* aChannels) {
    if (!aChannels) return;
    for (unsigned i = 0; i < aCount; ++i) {
        // Only updates of type 0 are used; others leave the stored channels unchanged.
        if (aChannels[i].GetUpdateType() != 0) continue;
        COrvoChannel const& channel = aChannels[i].GetChannel();
        CGuard guard(m_mutex);
        // The all-members channel must match in both type and name, while the AS channel is known
        // by type alone. If several entries match, the last one wins.
        if (channel.GetType() == CHANNEL_TYPE_ALL && channel.GetName() == "def_channel_all") {
            m_allChannelId = channel.GetChannelId();
        } else if (channel.GetType() == CHANNEL_TYPE_AS) {
            m_asChannel = channel;
            m_asChannelId = channel.GetChannelId();
        }
    }
}

void CAsMgrData::OnRosterUpdate(unsigned aCount, CUpdateSessRoster const* aRosters) {
    if (!aRosters) return;
    for (unsigned i = 0; i < aCount; ++i) {
        COrvoSID const& id = aRosters[i].GetRecord().GetNodeId();
        unsigned node = id.GetNodeId().GetBuffer();
        if (aRosters[i].GetUpdateType() == 0) {
            // The key is the node part of the identifier, the same value SendGrantCtrlCommand
            // looks up. A repeated entry for a node overwrites the earlier one.
            m_users[node] = CUserEntry{node, id};
        } else if (aRosters[i].GetUpdateType() == 1) {
            RT_ASSERTE_RETURN_VOID(NULL != m_pSink);
            // The sink gets the full identifier word here whether or not the user was listed, but
            // the node word below only if an entry was really erased. A repeated leave therefore
            // gives no second OnUserNodeLeave.
            m_pSink->OnSharerLeaveConf(id.GetBuffer());
            if (m_users.erase(node)) m_pSink->OnUserNodeLeave(node);
        }
    }
}

void CAsMgrData::OnReceiveData(COrvoSID const& aSrcID, COrvoSID const& aDstID, DATA_Priority aPriority,
                               unsigned aDataFlag, unsigned aLength, unsigned char* aData, unsigned) {
    if (!m_pSink) return;
    // Messages sent to a channel can come back to their sender; without this test the control side
    // would handle its own requests as if they came from someone else.
    if (aSrcID == GetOwnId()) {
        RT_WARNING_TRACE_THIS("[AS]void CAsMgr::OnReceiveData own message dropped, length=" << aLength);
        return;
    }
    m_pSink->OnReceiveData(aSrcID, aDstID, aPriority, aDataFlag, aLength, aData);
}

int CAsMgrData::SendBytes(Destination aWhere, COrvoSID const& aGiven, DATA_Priority aPriority, unsigned aDataFlag,
                          unsigned aLength, unsigned char const* aBytes) {
    // The lock is held through the send: a Detach waits for a chunk the sharer thread is sending,
    // and once it has returned nothing more reaches the dropped session.
    CGuard guard(m_mutex);
    CRtAutoPtr<ISessionClient> session = m_pSession;
    if (!session.Get()) return RT_ERROR_FAILURE;
    // The given identifier counts only for DEST_GIVEN. The other kinds are looked up here rather
    // than by the caller, so a channel update cannot slip in between the lookup and the send.
    COrvoSID dest = aGiven;
    if (aWhere == DEST_ALL_CHANNEL) dest = m_allChannelId;
    if (aWhere == DEST_AS_CHANNEL) dest = m_asChannelId;
    if (aWhere == DEST_SESSION) dest = m_sessionId;
    return session->SendData(dest, aPriority, aDataFlag, aLength, const_cast<unsigned char*>(aBytes));
}

// Encoding happens before SendBytes takes the lock, and a PDU that fails to encode is never partly
// sent.
int CAsMgrData::SendPdu(Destination aWhere, COrvoSID const& aGiven, DATA_Priority aPriority, unsigned aDataFlag,
                        CAsPduBase const& aPdu) {
    CRtString bytes;
    if (!aPdu.Encode(bytes)) {
        RT_ERROR_TRACE_THIS("[AS]CAsMgrData::SendPdu encode failed, type=" << aPdu.GetType());
        return RT_ERROR_FAILURE;
    }
    return SendBytes(aWhere, aGiven, aPriority, aDataFlag, static_cast<unsigned>(bytes.size()),
                     reinterpret_cast<unsigned char const*>(bytes.data()));
}

int CAsMgrData::SendShareInfo(unsigned char aRequest) {
    return SendPdu(DEST_ALL_CHANNEL, COrvoSID(), DATA_PRIORITY_LOWEST, 2,
                   CAsShareInfoPdu(GetOwnId().GetBuffer(), aRequest));
}

int CAsMgrData::SendMouseKeyb(COrvoSID const& aDest, unsigned char const* aBytes, unsigned aLength) {
    if (!aBytes || !aLength) return RT_ERROR_FAILURE;
    // Built with an explicit length, so zero bytes inside the action data are kept.
    CAsActionPdu pdu(CRtString(reinterpret_cast<char const*>(aBytes), aLength));
    return SendPdu(DEST_GIVEN, aDest, DATA_PRIORITY_LOWEST, 2, pdu);
}

int CAsMgrData::SendCommentDataNew(qxnconf::CQXAntBase* aAnnotation) {
    RT_ASSERTE_RETURN(NULL != aAnnotation, RT_ERROR_FAILURE);
    CAsCommentPdu pdu(CAsCommentPdu::ACTION_NEW, aAnnotation->GetUserID(), aAnnotation->GetAtnObjectID());
    // The annotation is serialized straight into the PDU's data field, and nothing is sent if that
    // fails.
    if (!CAtnPackager::AntBaseSerializeToData(pdu.m_data, aAnnotation)) return RT_ERROR_FAILURE;
    int ret = SendPdu(DEST_ALL_CHANNEL, COrvoSID(), DATA_PRIORITY_LOWEST, 2, pdu);
    RT_INFO_TRACE_THIS("[AS]CAsMgrData::SendCommentDataNew length=" << static_cast<unsigned>(pdu.m_data.size())
                                                                    << " ret=" << ret);
    return ret;
}

int CAsMgrData::SendCommentDataDel(uint32_t aUserId, uint32_t aObjectId) {
    return SendPdu(DEST_ALL_CHANNEL, COrvoSID(), DATA_PRIORITY_LOWEST, 2,
                   CAsCommentPdu(CAsCommentPdu::ACTION_DELETE, aUserId, aObjectId));
}

int CAsMgrData::SendCommentDataCls() {
    return SendPdu(DEST_ALL_CHANNEL, COrvoSID(), DATA_PRIORITY_LOWEST, 2, CAsCommentPdu(CAsCommentPdu::ACTION_CLEAR));
}

int CAsMgrData::SendControlCommand(COrvoSID const& aDest, unsigned char aCommand, uint32_t aSequence,
                                   uint32_t aParam) {
    // The receiver of an apply answer is remembered as the control peer, even if the send below
    // fails. Other commands leave the peer alone.
    if (aCommand == CAsControlPdu::CMD_APPLY_ANSWER) m_controlPeer = aDest;
    int ret = SendPdu(DEST_GIVEN, aDest, DATA_PRIORITY_LOWEST, 2, CAsControlPdu(aCommand, aParam, aSequence, GetOwnId()));
    RT_INFO_TRACE_THIS(" CAsMgrData::SendControlCommand res:" << ret);
    return ret;
}

// A user is addressed by its identifier word together with our own virtual IP.
COrvoSID CAsMgrData::UserAddress(COrvoSID const& aUser) const {
    COrvoSID dest(aUser.GetBuffer());
    dest.SetVirtualIP(GetOwnId().GetVirtualIP());
    return dest;
}

int CAsMgrData::SendGrantCtrlCommand(unsigned aUserId, unsigned char aCommand, uint32_t aSequence, uint32_t aParam) {
    auto found = m_users.find(aUserId);
    if (found == m_users.end()) return RT_ERROR_FAILURE;
    return SendControlCommand(UserAddress(found->second.m_id), aCommand, aSequence, aParam);
}

// Each user gets a separate message with its own random sequence number. One failed send does not
// stop the rest and is not reported to the caller.
int CAsMgrData::SendControlToAllUsers(unsigned char aCommand, uint32_t aParam) {
    for (auto const& user : m_users)
        SendControlCommand(UserAddress(user.second.m_id), aCommand, static_cast<uint32_t>(::lrand48()), aParam);
    return RT_OK;
}

int CAsMgrData::SendNotifyToAllChannel(unsigned char aKind, unsigned char aMode) {
    return SendPdu(DEST_ALL_CHANNEL, COrvoSID(), DATA_PRIORITY_LOWEST, 2, CAsNotifyPdu(aKind, GetOwnId(), aMode));
}

int CAsMgrData::SendNotify(COrvoSID const& aDest, unsigned char aKind, int) {
    return SendPdu(DEST_GIVEN, aDest, DATA_PRIORITY_LOWEST, 2, CAsNotifyPduEx(aKind, GetOwnId()));
}

int CAsMgrData::SendJoinChannelRequest(unsigned char aMode) {
    return SendPdu(DEST_SESSION, COrvoSID(), DATA_PRIORITY_LOWEST, 2, CAsJoinChannelPdu(aMode, GetOwnId()));
}

// This three-argument overload sends the admission value to the all-members channel and needs no
// user entry, unlike the four-argument one, which addresses a single listed user. The number of
// arguments picks between them.
int CAsMgrData::SendGrantCtrlCommand(uint32_t aValue, int, int) {
    return SendPdu(DEST_ALL_CHANNEL, COrvoSID(), DATA_PRIORITY_LOWEST, 2, CAsAdmissionPdu(aValue, GetOwnId()));
}

int CAsMgrData::SendSvcNotify(int aWidth, int aHeight) {
    m_nScreenWidth = aWidth;
    m_nScreenHeight = aHeight;
    int levelWidth = 0;
    int levelHeight = 0;
    VideoSvcLevel::TransLevelToResolution(m_nSvcLevel, levelWidth, levelHeight);
    Destination const targets[] = {DEST_ALL_CHANNEL, DEST_AS_CHANNEL};
    for (Destination where : targets) {
        // Exceeding the level in one dimension is enough, and an equal size does not count. If the
        // level were 1280 by 720, a 1280 by 720 screen would give 0 and a 1280 by 800 screen 1.
        // Without SVC support the flag is 0 for any size.
        bool over = m_bSvcSupport && (m_nScreenWidth > levelWidth || m_nScreenHeight > levelHeight);
        SendPdu(where, COrvoSID(), DATA_PRIORITY_LOWEST, 2,
                CAsSvcNotifyPdu(over ? 1 : 0, static_cast<unsigned char>(m_nSvcLevel)));
    }
    return RT_OK;
}

int CAsMgrData::SendAsfData(unsigned aDataFlag, unsigned aLength, unsigned char const* aBytes) {
    return SendDataToAsChannel(aDataFlag, aLength, aBytes);
}

int CAsMgrData::SendScreenData(unsigned aDataFlag, unsigned aLength, unsigned char const* aBytes) {
    return SendDataToAsChannel(aDataFlag, aLength, aBytes);
}

int CAsMgrData::SendDataToAsChannel(unsigned aDataFlag, unsigned aLength, unsigned char const* aBytes) {
    if (!aBytes || !aLength) return RT_ERROR_FAILURE;
    return SendBytes(DEST_AS_CHANNEL, COrvoSID(), DATA_PRIORITY_NORMAL, aDataFlag, aLength, aBytes);
}

// Accepts any positive length and keeps an incomplete frame for the next call. With 1280-byte
// frames and 1000 bytes held, 3000 new bytes go in as 1560, filling the buffer for two frames,
// then 1440, giving one more frame and leaving 160.
int CAsMgrData::SendAudioData(unsigned char const* aPcm, int aLength) {
    {
        // Checked before buffering, so sound offered without a session is not stored and sent
        // later.
        CGuard guard(m_mutex);
        if (!m_pSession.Get()) return RT_ERROR_FAILURE;
    }
    if (!m_pAudio || !aPcm || aLength <= 0) return RT_ERROR_FAILURE;
    int ret = RT_ERROR_FAILURE;
    unsigned taken = 0;
    unsigned const total = static_cast<unsigned>(aLength);
    while (taken < total) {
        // The inner loop leaves less than one frame in the two-frame buffer, so there is room here
        // and each pass makes progress.
        unsigned piece = std::min(total - taken, static_cast<unsigned>(AUDIO_BUFFER) - m_nAudioFill);
        memcpy(m_audioBuffer + m_nAudioFill, aPcm + taken, piece);
        m_nAudioFill += piece;
        taken += piece;
        while (m_nAudioFill >= CAudioSpeex::FRAME_BYTES) ret = SendAudioFrame();
    }
    // Holds the result of the last frame only. When the input was merely buffered it is still
    // RT_ERROR_FAILURE, although no bytes were lost.
    return ret;
}

// The caller must have at least one whole frame in the buffer.
int CAsMgrData::SendAudioFrame() {
    short frame[CAudioSpeex::FRAME_SAMPLES];
    memcpy(frame, m_audioBuffer, sizeof(frame));
    // The frame is taken out before encoding, so one that fails to encode is dropped and the loop
    // in SendAudioData still ends. The count is lowered first because memmove then shifts exactly
    // the bytes that remain.
    m_nAudioFill -= CAudioSpeex::FRAME_BYTES;
    memmove(m_audioBuffer, m_audioBuffer + CAudioSpeex::FRAME_BYTES, m_nAudioFill);
    char encoded[CAudioSpeex::MAX_ENCODED];
    int length = m_pAudio->EncodeData(frame, CAudioSpeex::FRAME_SAMPLES, sizeof(encoded), encoded);
    CRtString bytes;
    if (length <= 0 ||
        !CAsAudioPdu(reinterpret_cast<unsigned char const*>(encoded), static_cast<uint32_t>(length)).Encode(bytes)) {
        RT_ERROR_TRACE_THIS("CAsMgrData::SendAudioData Encode");
        return RT_ERROR_FAILURE;
    }
    return SendBytes(DEST_AS_CHANNEL, COrvoSID(), DATA_PRIORITY_NORMAL, 2, static_cast<unsigned>(bytes.size()),
                     reinterpret_cast<unsigned char const*>(bytes.data()));
}
