// Recording, invitations and live publishing of CConfClient: the application's requests passed on
// to the conference, and the conference's answers turned into application events; telephone
// participants become roster entries.
#include "ConfClient.h"
#include "IComponentVideo.h"
#include "OrvoTelPdu.h"
#include "RosterRole.h"
#include "RtLog.h"

namespace {

// Returned by the two cloud recording calls when there is no conference. The other requests here
// give 0 or -1 in that case.
const int RESULT_NO_CONFERENCE = 10002;
// Used for a joining phone whose second word is 0, so that its status has more than the joined
// bit.
const unsigned PHONE_STATUS_DEFAULT = 0x08000000u;
const unsigned PHONE_STATUS_JOINED = 0x40000000u;

}  // namespace

// Returns 0 with or without a conference. OnRecordNotify and OnBeginRecordFailed carry recording
// news back to the application.
int CConfClient::BeginRecord(bool aBegin) {
    if (m_pConference) m_pConference->BeginRecord(aBegin);
    return 0;
}

int CConfClient::StartLocalRecord(char* aPath, int aArg1, bool aAudio, int aArg2, int aArg3, int aArg4,
                                  bool aVideo, int aArg5, int aArg6, int aArg7, int aArg8) {
    if (m_pConference)
        m_pConference->StartLocalRecord(aPath, aArg1, aAudio, aArg2, aArg3, aArg4, aVideo, aArg5, aArg6,
                                        aArg7, aArg8);
    return 0;
}

int CConfClient::StopLocalRecord() {
    if (m_pConference) m_pConference->StopLocalRecord();
    return 0;
}

int CConfClient::StartRecordPCMFile(char* aPath) {
    if (m_pConference) m_pConference->StartRecordPCMFile(aPath);
    return 0;
}

int CConfClient::StopRecordPCMFile() {
    if (m_pConference) m_pConference->StopRecordPCMFile();
    return 0;
}

int CConfClient::BeginCloudRecord(unsigned int aValue1, unsigned int aValue2, unsigned int aValue3,
                                  unsigned int aValue4) {
    if (!m_pConference) return RESULT_NO_CONFERENCE;
    // The course number comes from the stored parameters, not from the caller; the conference's
    // own result is passed back.
    return m_pConference->BeginCloudRecord(m_param.m_courseNum, aValue1, aValue2, aValue3, aValue4);
}

int CConfClient::StopCloudRecord() {
    return m_pConference ? m_pConference->StopCloudRecord() : RESULT_NO_CONFERENCE;
}

int CConfClient::StartRtmpSend(char const* aUrl, char const* aApplication, char const* aStream) {
    // Without a conference this gives 0, as do the stop and status calls below.
    return m_pConference ? m_pConference->StartRtmpSend(aUrl, aApplication, aStream) : 0;
}

int CConfClient::StopRtmpSend() {
    return m_pConference ? m_pConference->StopRtmpSend() : 0;
}

int CConfClient::GetRtmpStatus() {
    return m_pConference ? m_pConference->GetRtmpStatus() : 0;
}

int CConfClient::InvitePhones(char* aNumber, int aNumberLength, char* aName, int aNameLength) {
    RT_INFO_TRACE("CConfClient::InvitePhones ");
    // Arguments are checked before the conference, so bad input is reported even when there is
    // nobody to send to.
    if (!aNumber || !aName || aNumberLength < 0 || aNameLength < 0) return RT_ERROR_INVALID_ARG;
    CPhoneInfo phone;
    // The text is taken by its length, so the number and the name need no terminator.
    phone.SetPhoneNumber(CRtString(aNumber, static_cast<size_t>(aNumberLength)));
    phone.SetName(CRtString(aName, static_cast<size_t>(aNameLength)));
    // The first word gains the invite bits and keeps those it has, while the third word is
    // replaced outright.
    phone.SetFirstWord(phone.GetFirstWord() | CPhoneInfo::INVITE_FIRST_WORD);
    phone.SetThirdWord(CPhoneInfo::INVITE_THIRD_WORD);
    if (m_pConference) m_pConference->InvitePhones(CPhoneInfoList{phone});
    return 0;
}

int CConfClient::CancelInvitePhone(char* aNumber, int aLength) {
    RT_INFO_TRACE("CConfClient::CancelInvitePhone");
    if (!aNumber || aLength < 0) return RT_ERROR_INVALID_ARG;
    if (m_pConference) m_pConference->CancelInvitePhone(CRtString(aNumber));
    return 0;
}

int CConfClient::InviteH323User(char const* aGatewayIp, char const* aMcuIp, char const* aUserName,
                                int aType) {
    CRtString gateway(aGatewayIp), mcu(aMcuIp), userName(aUserName);
    RT_INFO_TRACE("CConfClient::InviteH323User h322GatewayIP:"
                  << gateway << " h323MCUIP:" << mcu << " h323UserName:" << userName << " type:" << aType);
    // The type number is cast without a range check, so callers must pass a value of the
    // conference's InviteType. Without a conference the result is -1.
    int result = m_pConference ? m_pConference->InviteH323User(gateway, mcu, userName,
                                                               static_cast<IConference::InviteType>(aType))
                               : -1;
    RT_INFO_TRACE("CConfClient::InviteH323User rt:" << result);
    return result;
}

int CConfClient::UpdateLiveState(int aState) {
    // Needs the host role, a conference, live publishing by RTMP and a known live node.
    // OnRosterAdded records that node, and OnRosterRemoved clears it when it leaves.
    if (!IsHost(LocalRole()) || !m_pConference || !m_param.m_liveByRtmp || m_liveNode.IsEmpty()) return -1;
    RT_INFO_TRACE("CConfClient::UpdateLiveState dwLiveStatus = " << aState);
    // The request carries the push address with the wanted state. m_liveState is not touched here;
    // it changes when a live response reaches OnReceiveData or the live node leaves.
    COrvoConfLiveRqst request(m_param.m_pushRtmpUrl, static_cast<unsigned>(aState));
    CRtMessageBlock block(static_cast<unsigned>(request.GetLength()));
    if (request.Encode(block) != RT_OK) return -1;
    CRtString bytes = block.FlattenChained();
    // The flag 1 is the control flag that OnReceiveData expects for conference messages. The live
    // node alone gets the request.
    int result =
        m_pConference->SendData(m_liveNode, DATA_PRIORITY_NORMAL, 1, static_cast<unsigned>(bytes.size()),
                                reinterpret_cast<unsigned char*>(&bytes[0]));
    // Send errors are folded into -1, so the caller cannot tell them from a missing precondition.
    return result == RT_OK ? 0 : -1;
}

void CConfClient::OnBeginRecordFailed(bool aBegin) {
    if (m_ConfClientSink) m_ConfClientSink->OnBeginRecordFailed(aBegin);
    IComponentBaseEx* video = GetSessionComponent(COMPONENT_TYPE_VIDEO);
    // After a failed start the video component is told to stop recording. A failed stop leaves it
    // as it is.
    if (aBegin && video) video->BeginRecord(false);
}

// The application hears of the change first, then the video component follows the same state.
void CConfClient::OnRecordNotify(bool aRecording) {
    if (m_ConfClientSink) m_ConfClientSink->OnRecordNotify(aRecording);
    if (IComponentBaseEx* video = GetSessionComponent(COMPONENT_TYPE_VIDEO)) video->BeginRecord(aRecording);
}

void CConfClient::OnRecordStateResponse(int aState, int aRecording) {
    if (m_ConfClientSink) m_ConfClientSink->OnRecordStateResponse(aState, aRecording != 0);
}

void CConfClient::OnRecordStopRequest(COrvoSID const& aSource, COrvoSID const& aDestination) {
    if (m_ConfClientSink)
        m_ConfClientSink->OnRecordStopRequest(aSource.GetBuffer(), aDestination.GetBuffer());
}

void CConfClient::OnInvitePhoneConfirm(int aResult, CRtString const& aNumber) {
    RT_INFO_TRACE("CConfClient::OnInvitePhoneConfirm,aResult=" << aResult);
    if (m_ConfClientSink)
        m_ConfClientSink->OnInvitePhoneConfirm(aNumber.data(), static_cast<int>(aNumber.size()),
                                               aResult == 0);
}

void CConfClient::OnInviteH323Response(CRtString const& aGatewayIp, CRtString const& aMcuIp,
                                       CRtString const& aUserName, int aResult) {
    if (m_ConfClientSink)
        m_ConfClientSink->OnInviteH323Response(aGatewayIp.c_str(), aMcuIp.c_str(), aUserName.c_str(),
                                               aResult);
}

// Turns phones into ordinary roster entries, so that the roster code needs no separate path for
// them.
void CConfClient::OnConferencePhone(CUpdateType aType, CPhoneInfoList const& aPhones) {
    RT_INFO_TRACE("CConfClient::OnConferencePhone , type = " << static_cast<int>(aType));
    // Other update types, such as a modification, are ignored.
    if (aType != UPDATE_TYPE_ADD && aType != UPDATE_TYPE_DELETE) return;
    for (CPhoneInfo const& phone : aPhones) {
        // A fresh entry for each phone keeps one phone's status from leaking into the next.
        COrvoRosterInfo entry;
        entry.SetNodeId(phone.GetPhoneId());
        // The phone id serves as both node id and user id.
        entry.SetUserID(CCmUserID(0, phone.GetPhoneId().GetBuffer()));
        entry.SetName(phone.GetName());
        // KickUser reads the number back from this field when it builds the phone to eject.
        entry.SetExtend(phone.GetPhoneNumber());
        // This bit makes KickUser call EjectPhone instead of EjectUser.
        entry.SetRole(ROLE_TELEPHONE);
        if (aType == UPDATE_TYPE_ADD) {
            unsigned second = phone.GetSecondWord();
            // A second word of 0 gives 0x08000000 | 0x40000000 = 0x48000000, while 0x10 gives
            // 0x40000010. A removed phone gets no status.
            entry.SetStatus((second ? second : PHONE_STATUS_DEFAULT) | PHONE_STATUS_JOINED);
            RT_INFO_TRACE("add tel userid:" << phone.GetPhoneId());
        } else {
            RT_INFO_TRACE("remove tel userid:" << phone.GetPhoneId());
        }
        CUpdateRoster update(entry, aType);
        // Entering through OnRosterUpdate applies the hidden-role check and updates the roster
        // data, the video component and the sink as for a normal user.
        OnRosterUpdate(1, &update);
    }
}
