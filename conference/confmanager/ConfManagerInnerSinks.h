// The conference manager's inner sinks: set on conference control and on the IM client in front of
// the sink each component had, they pass every event on to that previous sink; conference control's
// join result alone goes to the manager instead.
#pragma once

#include "ConfManagerCore.h"
#include "IConfClient.h"
#include "IIMClient.h"

// As a nested class it may reach the manager's private members, so the join result needs no public
// entry on CConfManagerCore. A new event in IConfClientSink needs a forwarding override here too,
// or the previous sink would not hear of it.
class CConfManagerCore::InnerConfClientSink final : public IConfClientSink {
public:
    // Both pointers are stored as given and not owned: the class deletes neither, so both objects
    // must outlive the time this sink is set.
    InnerConfClientSink(IConfClientSink* aPrevious, CConfManagerCore* aOwner)
        : m_pPrevious(aPrevious), m_pOwner(aOwner) {}
    // Whoever takes this sink out again can read here which sink to put back.
    IConfClientSink* Previous() const { return m_pPrevious; }

    void OnCallAtt(bool aStart, int aTimeLimit, unsigned long aCaller) override;
    void OnCallingResponseAtt(int aResponder) override;
    void OnUserViewState(int aViewState) override;
    void OnUserLayout(int aPositionFlag) override;
    void OnAsPriviledge(bool aMayShare) override;
    void OnLiveState(int aLiveState) override;
    // This is the event m_pOwner is kept for; the previous sink does not get it from here.
    void OnJoinConference(int aResult) override;
    void OnLeaveConference(int aReason) override;
    void OnReconnectServer(int aFailure) override;
    void OnRosterInfoUpdate(UpdateRosterInfoType aAction, unsigned long aNodeId, char const* aName, int aNameLength,
                            unsigned long aUserType) override;
    void OnUpdateUserPriviledge(USER_PRIVILEDGE_TYPE aPriviledge, bool aGranted) override;
    void OnBeginRecordFailed(bool aBegin) override;
    void OnRecordNotify(bool aRecording) override;
    void OnInvitePhoneConfirm(char const* aNumber, int aNumberLength, bool aAccepted) override;
    void OnInviteH323Response(char const* aGatewayIp, char const* aMcuIp, char const* aUserName,
                              int aResult) override;
    void OnConferenceSupportH323(bool aSupport, int aVideoCodec, int aWidth, int aHeight, int aBandwidth,
                                 int aAudioCodec) override;
    void OnUserRoleUpdate(unsigned long aNodeId, unsigned long aRoleClass) override;
    void OnTransparent_RecvData(unsigned long aLength, unsigned char const* aData) override;
    void OnRecordStateResponse(int aState, bool aRecording) override;
    void OnRecordStopRequest(unsigned long aSource, unsigned long aDestination) override;
    void OnSubtitles(bool aFlag, char const* aText, unsigned long aTextLength, unsigned long aNumber,
                     char const* aSecondText, unsigned long aSecondLength, unsigned long aThirdNumber) override;
    void OnFirstJoin(bool aFirstJoin) override;

private:
    // Fixed at construction: there is no setter, so a different previous sink takes a new inner
    // sink.
    IConfClientSink* m_pPrevious;
    CConfManagerCore* m_pOwner;
};

// It holds no manager pointer, because no IM event is diverted to the manager.
class CConfManagerCore::InnerIMClientSink final : public IIMClientSink {
public:
    // Explicit, so that a plain IIMClientSink pointer is not silently wrapped in a second sink.
    explicit InnerIMClientSink(IIMClientSink* aPrevious) : m_pPrevious(aPrevious) {}
    IIMClientSink* Previous() const { return m_pPrevious; }

    void OnReviceIMMsg(char const* aData, int aLength) override;
    void OnUserStatus(char const* aXml, int aLength) override;
    void OnLoginIM(int aResult) override;
    void OnPresence(unsigned long aUserId, int aStatus) override;
    void OnOfflineNotice() override;

private:
    IIMClientSink* m_pPrevious;
};
