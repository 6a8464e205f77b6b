// IConfClient: conference control as the application drives it (join, leave, the local user's
// identity and the meeting's flags); IConfClientSink: the application's events from it.
#pragma once

enum UpdateRosterInfoType : int;

// The number of a privilege reported with OnUpdateUserPriviledge (1 to 10).
enum USER_PRIVILEDGE_TYPE : int {};

// Every event runs on the main worker thread; texts are the server's bytes, lent for the call.
class IConfClientSink {
public:
    virtual void OnCallAtt(bool aStart, int aTimeLimit, unsigned long aCaller) = 0;
    virtual void OnCallingResponseAtt(int aResponder) = 0;
    virtual void OnUserViewState(int aViewState) = 0;
    virtual void OnUserLayout(int aPositionFlag) = 0;
    virtual void OnAsPriviledge(bool aMayShare) = 0;
    virtual void OnLiveState(int aLiveState) = 0;
    virtual void OnJoinConference(int aResult) = 0;
    virtual void OnLeaveConference(int aReason) = 0;
    virtual void OnReconnectServer(int aFailure) = 0;
    virtual void OnRosterInfoUpdate(UpdateRosterInfoType aAction, unsigned long aNodeId, char const* aName,
                                    int aNameLength, unsigned long aUserType) = 0;
    virtual void OnUpdateUserPriviledge(USER_PRIVILEDGE_TYPE aPriviledge, bool aGranted) = 0;
    virtual void OnBeginRecordFailed(bool aBegin) = 0;
    virtual void OnRecordNotify(bool aRecording) = 0;
    virtual void OnInvitePhoneConfirm(char const* aNumber, int aNumberLength, bool aAccepted) = 0;
    virtual void OnInviteH323Response(char const* aGatewayIp, char const* aMcuIp, char const* aUserName,
                                      int aResult) = 0;
    virtual void OnConferenceSupportH323(bool aSupport, int aVideoCodec, int aWidth, int aHeight, int aBandwidth,
                                         int aAudioCodec) = 0;
    virtual void OnUserRoleUpdate(unsigned long aNodeId, unsigned long aRoleClass) = 0;
    virtual void OnTransparent_RecvData(unsigned long aLength, unsigned char const* aData) = 0;
    virtual void OnRecordStateResponse(int aState, bool aRecording) = 0;
    virtual void OnRecordStopRequest(unsigned long aSource, unsigned long aDestination) = 0;
    virtual void OnSubtitles(bool aFlag, char const* aText, unsigned long aTextLength, unsigned long aNumber,
                             char const* aSecondText, unsigned long aSecondLength, unsigned long aThirdNumber) = 0;
    virtual void OnFirstJoin(bool aFirstJoin) = 0;

protected:
    ~IConfClientSink() = default;
};

class IConfClient {
public:
    // -5 for an unreadable XML; otherwise the first attempt's result (0: the outcome comes as
    // OnJoinConference).
    virtual int JoinConference(char const* aXml, int aLength) = 0;
    // 0 leaves, 1 leaves because the meeting is being destroyed, others do nothing; always 0.
    virtual int LeaveConference(int aMode) = 0;
    virtual int GetSelfID(unsigned int* aNodeId) = 0;
    virtual int CloseConference() = 0;
    // Users are named by node id; the server decides on every request.
    virtual int KickUser(unsigned int aNodeId) = 0;
    virtual int UserRole2Host(unsigned int aNodeId) = 0;
    virtual int UserRole2Presentor(unsigned int aNodeId) = 0;
    virtual int UserRole2Assistant(unsigned int aNodeId) = 0;
    virtual int UserRole2Attendee(unsigned int aNodeId) = 0;
    virtual int SetUserRole(unsigned int aNodeId, unsigned int aOldRole, unsigned int aNewRole) = 0;
    // Changes the local user's privilege whatever aUser says.
    virtual int SetUserPriviledge(unsigned int aUser, unsigned int aPrivilege) = 0;
    // aLength bytes of aName (normally UTF-16LE).
    virtual int SetUserName(unsigned int aNodeId, char* aName, int aLength) = 0;
    virtual int BeginRecord(bool aBegin) = 0;
    virtual int InvitePhones(char* aNumber, int aNumberLength, char* aName, int aNameLength) = 0;
    // aNumber is read as a C string.
    virtual int CancelInvitePhone(char* aNumber, int aLength) = 0;
    virtual int IsSupportSvc() = 0;
    virtual int IsSupportCloudRecord() = 0;
    virtual int StartLocalRecord(char* aPath, int aArg1, bool aAudio, int aArg2, int aArg3, int aArg4, bool aVideo,
                                 int aArg5, int aArg6, int aArg7, int aArg8) = 0;
    virtual int StopLocalRecord() = 0;
    virtual int StartRecordPCMFile(char* aPath) = 0;
    virtual int StopRecordPCMFile() = 0;
    // 10002 without a conference.
    virtual int BeginCloudRecord(unsigned int aValue1, unsigned int aValue2, unsigned int aValue3,
                                 unsigned int aValue4) = 0;
    virtual int StopCloudRecord() = 0;
    virtual int SetMeetingBox() = 0;
    virtual int SetMixVideo() = 0;
    // -1 unless the local user is a presenter.
    virtual int SetLayout(unsigned int aLayoutType, unsigned int aPosition) = 0;
    virtual int UpdateLiveState(int aState) = 0;
    virtual int GetLiveState() = 0;
    virtual int UpdateASState(bool aSharing) = 0;
    virtual int StartRtmpSend(char const* aUrl, char const* aApplication, char const* aStream) = 0;
    virtual int StopRtmpSend() = 0;
    virtual int GetRtmpStatus() = 0;
    virtual int InviteH323User(char const* aGatewayIp, char const* aMcuIp, char const* aUserName, int aType) = 0;
    // Only the node id takes part.
    virtual int CallRespose(bool aFlag, int aValue, unsigned long aNodeId) = 0;
    virtual int GetUserViewState(unsigned int aNodeId) = 0;
    // The bytes go to every user as they are; 10008 for a null pointer.
    virtual int Transparent_SendUserData(unsigned long aLength, unsigned char const* aData) = 0;

protected:
    ~IConfClient() = default;
};
