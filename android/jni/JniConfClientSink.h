// JniConfClientSink: conference control's events to the Java ConfCallback, each on the thread that
// raised it (the main worker thread), with the server's texts made Java strings.
#pragma once

#include "IConfClient.h"
#include "JniSinkBase.h"
#include "RtLog.h"

class JniConfClientSink : public CJniSinkBase, public IConfClientSink {
public:
    void OnCallAtt(bool aStart, int aTimeLimit, unsigned long aCaller) override;
    void OnCallingResponseAtt(int aResponder) override;
    void OnUserViewState(int aViewState) override;
    void OnUserLayout(int aPositionFlag) override;
    void OnAsPriviledge(bool aMayShare) override;
    void OnLiveState(int aLiveState) override;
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
    // The failure line of a callback that found no method or no bound object, or none.
    void ReportFailure(ECallResult aResult, char const* aFailureLine);
    // A callback of plain values with a start line and a line for a missing JNIEnv.
    template <class... Args>
    void CallWithLines(char const* aStartLine, char const* aNoEnvLine, char const* aName, char const* aSignature,
                       Args... aArgs) {
        RT_INFO_TRACE(aStartLine);
        if (CallVoid(aName, aSignature, aArgs...) == CALL_NO_ENV) RT_INFO_TRACE(aNoEnvLine << (void const*)nullptr);
    }
};
