/*
 * Stands between a component and the sink it had before, handing each event on within the same
 * call and with the same arguments. The one exception is the join result of conference control,
 * which goes to the owning manager so that it can be reported together with the join texts. Where
 * there was no earlier sink, the events passed on are dropped. An event added to either sink
 * interface needs its own forwarding method here, or the earlier sink would not receive it.
 */
#include "ConfManagerInnerSinks.h"

#include "RtLog.h"

// Every event but the join result reaches the previous sink unchanged.
#define PASS_ON(call)                   \
    do {                                \
        if (m_pPrevious) m_pPrevious->call; \
    } while (0)

// The call in PASS_ON is made on m_pPrevious. Naming the method without that prefix would call
// this same override again and never end.
void CConfManagerCore::InnerConfClientSink::OnCallAtt(bool aStart, int aTimeLimit, unsigned long aCaller) {
    PASS_ON(OnCallAtt(aStart, aTimeLimit, aCaller));
}

void CConfManagerCore::InnerConfClientSink::OnCallingResponseAtt(int aResponder) {
    PASS_ON(OnCallingResponseAtt(aResponder));
}

void CConfManagerCore::InnerConfClientSink::OnUserViewState(int aViewState) {
    PASS_ON(OnUserViewState(aViewState));
}

void CConfManagerCore::InnerConfClientSink::OnUserLayout(int aPositionFlag) {
    PASS_ON(OnUserLayout(aPositionFlag));
}

void CConfManagerCore::InnerConfClientSink::OnAsPriviledge(bool aMayShare) {
    PASS_ON(OnAsPriviledge(aMayShare));
}

void CConfManagerCore::InnerConfClientSink::OnLiveState(int aLiveState) {
    PASS_ON(OnLiveState(aLiveState));
}

// The previous sink does not see this event at all; whoever waits for the join result has to
// listen to the manager's OnJoinConf. The owner is used without a null test, so it must exist as
// long as this sink is set.
void CConfManagerCore::InnerConfClientSink::OnJoinConference(int aResult) {
    m_pOwner->OnJoinConference(aResult);
}

// Leaving is treated unlike joining: the reason goes to the previous sink and the manager is not
// told, so its result sink gets no report from here.
void CConfManagerCore::InnerConfClientSink::OnLeaveConference(int aReason) {
    PASS_ON(OnLeaveConference(aReason));
}

void CConfManagerCore::InnerConfClientSink::OnReconnectServer(int aFailure) {
    PASS_ON(OnReconnectServer(aFailure));
}

// Name and length travel together unchanged, so the previous sink must go by aNameLength if it
// relies on more than the pointer.
void CConfManagerCore::InnerConfClientSink::OnRosterInfoUpdate(UpdateRosterInfoType aAction, unsigned long aNodeId,
                                                               char const* aName, int aNameLength,
                                                               unsigned long aUserType) {
    PASS_ON(OnRosterInfoUpdate(aAction, aNodeId, aName, aNameLength, aUserType));
}

void CConfManagerCore::InnerConfClientSink::OnUpdateUserPriviledge(USER_PRIVILEDGE_TYPE aPriviledge, bool aGranted) {
    PASS_ON(OnUpdateUserPriviledge(aPriviledge, aGranted));
}

void CConfManagerCore::InnerConfClientSink::OnBeginRecordFailed(bool aBegin) {
    PASS_ON(OnBeginRecordFailed(aBegin));
}

void CConfManagerCore::InnerConfClientSink::OnRecordNotify(bool aRecording) {
    PASS_ON(OnRecordNotify(aRecording));
}

void CConfManagerCore::InnerConfClientSink::OnInvitePhoneConfirm(char const* aNumber, int aNumberLength,
                                                                 bool aAccepted) {
    PASS_ON(OnInvitePhoneConfirm(aNumber, aNumberLength, aAccepted));
}

void CConfManagerCore::InnerConfClientSink::OnInviteH323Response(char const* aGatewayIp, char const* aMcuIp,
                                                                 char const* aUserName, int aResult) {
    PASS_ON(OnInviteH323Response(aGatewayIp, aMcuIp, aUserName, aResult));
}

void CConfManagerCore::InnerConfClientSink::OnConferenceSupportH323(bool aSupport, int aVideoCodec, int aWidth,
                                                                    int aHeight, int aBandwidth, int aAudioCodec) {
    PASS_ON(OnConferenceSupportH323(aSupport, aVideoCodec, aWidth, aHeight, aBandwidth, aAudioCodec));
}

void CConfManagerCore::InnerConfClientSink::OnUserRoleUpdate(unsigned long aNodeId, unsigned long aRoleClass) {
    PASS_ON(OnUserRoleUpdate(aNodeId, aRoleClass));
}

// The length comes before the data here, the other way round from the IM events below. The bytes
// are handed on without a copy.
void CConfManagerCore::InnerConfClientSink::OnTransparent_RecvData(unsigned long aLength, unsigned char const* aData) {
    PASS_ON(OnTransparent_RecvData(aLength, aData));
}

void CConfManagerCore::InnerConfClientSink::OnRecordStateResponse(int aState, bool aRecording) {
    PASS_ON(OnRecordStateResponse(aState, aRecording));
}

void CConfManagerCore::InnerConfClientSink::OnRecordStopRequest(unsigned long aSource, unsigned long aDestination) {
    PASS_ON(OnRecordStopRequest(aSource, aDestination));
}

void CConfManagerCore::InnerConfClientSink::OnSubtitles(bool aFlag, char const* aText, unsigned long aTextLength,
                                                        unsigned long aNumber, char const* aSecondText,
                                                        unsigned long aSecondLength, unsigned long aThirdNumber) {
    PASS_ON(OnSubtitles(aFlag, aText, aTextLength, aNumber, aSecondText, aSecondLength, aThirdNumber));
}

void CConfManagerCore::InnerConfClientSink::OnFirstJoin(bool aFirstJoin) {
    PASS_ON(OnFirstJoin(aFirstJoin));
}

// The only event here that writes to the log, and it does so before passing on, so the length is
// recorded even when there is no previous sink.
void CConfManagerCore::InnerIMClientSink::OnReviceIMMsg(char const* aData, int aLength) {
    // The message's text stays out of the log.
    RT_INFO_TRACE("CConfManagerCore::OnReviceIMMsg: msg,len = " << aLength);
    PASS_ON(OnReviceIMMsg(aData, aLength));
}

void CConfManagerCore::InnerIMClientSink::OnUserStatus(char const* aXml, int aLength) {
    PASS_ON(OnUserStatus(aXml, aLength));
}

// The IM side has no exception like the join result: the login result also goes to the previous
// sink. The manager learns nothing of it, so code that needs this result must have set its sink on
// the IM component before the manager first drove it.
void CConfManagerCore::InnerIMClientSink::OnLoginIM(int aResult) {
    PASS_ON(OnLoginIM(aResult));
}

void CConfManagerCore::InnerIMClientSink::OnPresence(unsigned long aUserId, int aStatus) {
    PASS_ON(OnPresence(aUserId, aStatus));
}

void CConfManagerCore::InnerIMClientSink::OnOfflineNotice() {
    PASS_ON(OnOfflineNotice());
}

#undef PASS_ON
