// CConfClient: conference control: joins a meeting from its join-parameter XML through one
// conference of the core, retries failed joins, hands each session to the component of its type,
// keeps the conference's resources and reports to the application's sink. Everything runs on the
// main worker thread: calls, conference events and timers.
#pragma once

#include <stdint.h>

#include <atomic>

#include "BulletMsg.h"
#include "ComponentBase.h"
#include "ConfSessResource.h"
#include "IConfClient.h"
#include "IConfData.h"
#include "IConference.h"
#include "JoinParam.h"
#include "OrvoConfMsgPdu.h"
#include "RtTimerWrapper.h"

class IComponentVideo;

// Conference resources conference control writes besides the sharing and player users.
enum {
    RESOURCE_HOST_KEY = 3,
    RESOURCE_CONF_PRIVILEGE = 31,
};

class CConfClient : public IConfClient, public IConferenceSink, public CRtTimerWrapperSink {
public:
    CConfClient();
    ~CConfClient() override;
    CConfClient(CConfClient const&) = delete;
    CConfClient& operator=(CConfClient const&) = delete;

    // IConfClient
    int JoinConference(char const* aXml, int aLength) override;
    int LeaveConference(int aMode) override;
    int GetSelfID(unsigned int* aNodeId) override;
    int CloseConference() override;
    int KickUser(unsigned int aNodeId) override;
    int UserRole2Host(unsigned int aNodeId) override;
    int UserRole2Presentor(unsigned int aNodeId) override;
    int UserRole2Assistant(unsigned int aNodeId) override;
    int UserRole2Attendee(unsigned int aNodeId) override;
    int SetUserRole(unsigned int aNodeId, unsigned int aOldRole, unsigned int aNewRole) override;
    int SetUserPriviledge(unsigned int aUser, unsigned int aPrivilege) override;
    int SetUserName(unsigned int aNodeId, char* aName, int aLength) override;
    int BeginRecord(bool aBegin) override;
    int InvitePhones(char* aNumber, int aNumberLength, char* aName, int aNameLength) override;
    int CancelInvitePhone(char* aNumber, int aLength) override;
    int IsSupportSvc() override { return m_bSupportSvc.load(std::memory_order_relaxed); }
    int IsSupportCloudRecord() override { return m_bSupportCloudRecord.load(std::memory_order_relaxed); }
    int StartLocalRecord(char* aPath, int aArg1, bool aAudio, int aArg2, int aArg3, int aArg4, bool aVideo,
                         int aArg5, int aArg6, int aArg7, int aArg8) override;
    int StopLocalRecord() override;
    int StartRecordPCMFile(char* aPath) override;
    int StopRecordPCMFile() override;
    int BeginCloudRecord(unsigned int aValue1, unsigned int aValue2, unsigned int aValue3,
                         unsigned int aValue4) override;
    int StopCloudRecord() override;
    int SetMeetingBox() override;
    int SetMixVideo() override;
    int SetLayout(unsigned int aLayoutType, unsigned int aPosition) override;
    int UpdateLiveState(int aState) override;
    int GetLiveState() override { return m_liveState.load(std::memory_order_relaxed); }
    int UpdateASState(bool aSharing) override;
    int StartRtmpSend(char const* aUrl, char const* aApplication, char const* aStream) override;
    int StopRtmpSend() override;
    int GetRtmpStatus() override;
    int InviteH323User(char const* aGatewayIp, char const* aMcuIp, char const* aUserName, int aType) override;
    int CallRespose(bool aFlag, int aValue, unsigned long aNodeId) override;
    int GetUserViewState(unsigned int aNodeId) override;
    int Transparent_SendUserData(unsigned long aLength, unsigned char const* aData) override;

    virtual void SetSink(IConfClientSink* aSink);
    virtual IConfClientSink* GetSink() { return m_ConfClientSink; }
    virtual void SetComponents(tagComponetNode** aList, int aCount);
    virtual void SetConfdata(IConfData* aConfData) { m_pConfData = aConfData; }

    // Leaves with aLeaveMode (2 leaves nothing), then one attempt with the kept parameters.
    int JoinConference(int aLeaveMode);
    // One join attempt; 0 when the request is out.
    int JoinConference(CConfDetailInfo& aDetail, COrvoRosterInfo& aRoster, CRtString const& aControllers);
    int CreateAllSessions();
    void SetSessionAllInterface(CSessionKey const& aKey, ISessionClient* aSession);
    void InitConfFinish();
    int SetConferenceResource(CUpdateResource const* aUpdate, unsigned int aCount);
    void SetPriNormal(int aBecomeHost);
    void UpdatePri(COrvoSID const& aUser, unsigned int aNewPrivilege, unsigned int aOldPrivilege);
    // A conference message of conference control (value 0 unless given) to aDestination.
    int SendConfMsg(unsigned char aType, unsigned int aValue, CRtString aText, COrvoSID aDestination,
                    IConference* aConference);
    void OnCalling(CRtString aText, COrvoSID aSource);
    void OnCallingResponse(COrvoSID const& aSource);
    IComponentBase* GetComponentFromList(_COMPONENT_TYPE aType) const;

    static bool IsHost(unsigned aRole);
    static bool IsPresentor(unsigned aRole);
    static bool IsHavePresentor(unsigned aRole);
    static bool IsAssistant(unsigned aRole);
    static bool IsAttendee(unsigned aRole);

    // CRtTimerWrapperSink
    void OnTimer(CRtTimerWrapper* aId) override;

    // IConferenceSink
    void OnConferenceJoinConfirm(int aResult, COrvoSID const& aNodeId, COrvoSID const& aSrcServerId,
                                 COrvoSID const& aTopServerId, unsigned aIndication, CRtString aPubAddr,
                                 CRtString aUserArea, CRtString aPingSvrAddr) override;
    void OnConferenceLeaveConfirm() override;
    void OnConferenceLeave(int aReason, COrvoSID const& aRequester) override;
    void OnSessionCreateConfirm(int aResult, CSessionKey const& aKey, CRtString const& aName,
                                ISessionClient* aSession) override;
    void OnSessionCreateIndication(COrvoSID const& aCreator, CSessionKey const& aKey, CRtString const& aName,
                                   ISessionClient* aSession) override;
    void OnResourceUpdate(unsigned aCount, CUpdateResource const* aList) override;
    void OnRosterUpdate(unsigned aCount, CUpdateRoster const* aList) override;
    void OnChannelUpdate(unsigned aCount, CUpdateChannel const* aList) override;
    void OnUserRole(COrvoSID const& aSource, COrvoSID const& aUser, unsigned aOldRole,
                    unsigned aNewRole) override;
    void OnUserPriviledge(COrvoSID const& aSource, unsigned aCount, CUpdatePriviledge const* aList) override;
    void OnUserStatus(COrvoSID const& aSource, COrvoSID const& aUser, unsigned aOldStatus,
                      unsigned aNewStatus) override;
    void OnReceiveData(COrvoSID const& aDestination, COrvoSID const& aSource, DATA_Priority aPriority,
                       unsigned aDataFlag, unsigned aLength, unsigned char* aData) override;
    void OnInviteH323Response(CRtString const& aGatewayIp, CRtString const& aMcuIp,
                              CRtString const& aUserName, int aResult) override;
    void OnBeginRecordFailed(bool aBegin) override;
    void OnRecordNotify(bool aRecording) override;
    void OnInvitePhoneConfirm(int aResult, CRtString const& aNumber) override;
    void OnConferencePhone(CUpdateType aType, CPhoneInfoList const& aPhones) override;
    void OnRecordStateResponse(int aState, int aRecording) override;
    void OnRecordStopRequest(COrvoSID const& aSource, COrvoSID const& aDestination) override;
    // Events conference control takes no action on.
    void OnSubConferenceUpdate(unsigned, CUpdateSubConference const*) override {}
    void OnUserDisconnected(COrvoRosterInfo const&, unsigned) override {}
    void OnConferenceStatus(COrvoSID const&, CONF_STATUS_TYPE) override {}
    void OnSessionClose(int, CSessionKey const&, COrvoSID const&) override {}
    void OnDelayTime(unsigned, unsigned) override {}
    void OnReceiveTCSData(unsigned, unsigned char*) override {}
    void OnOptionUpdate(unsigned, void*) override {}
    // Transparent data arrives as a conference message (OnReceiveData).
    void OnTransparent_RecvData(unsigned long, unsigned char const*) override {}
    void OnRecordStartRequest(COrvoSID const&, COrvoSID const&, CRtString const&, CRtString const&,
                              CRtString const&, CRtString const&, CRtString const&, unsigned, unsigned,
                              unsigned, unsigned) override {}

private:
    void ResetParam();
    // The join parameters' flags that other threads read, copied after each change.
    void PublishParamFlags();
    void OnRejoinTimer();
    void OnConnectTimer();
    void ScheduleConnectTimer(CRtTimeValue const& aInterval, unsigned aCount);
    // The reported code of a failed join confirm; false when the failure is final.
    static bool IsRetryable(int aResult, int& aCode);
    void OnJoinFailed(int aResult);
    void OnJoinSucceeded();
    // Sends one conference resource (action add) unless the resource manager holds its type.
    void SendResourceIfMissing(RESOURCE_TYPE aType, unsigned aValue);
    void SendHostKeyResource();
    void ApplyMediaSettings();
    void ReleaseConference();
    IComponentBaseEx* GetSessionComponent(_COMPONENT_TYPE aType) const;
    void AppendJoinUserData(COrvoRosterInfo& aRoster) const;

    bool IsLocalNode(COrvoSID const& aNode) const { return aNode.GetBuffer() == m_nodeID.load(); }
    unsigned LocalRole() const { return m_param.m_selfRoster.GetRole(); }
    unsigned LocalPrivilege() const { return m_param.m_selfRoster.GetPrivilege(); }
    unsigned LocalUserId() const { return m_param.m_selfRoster.GetUserID().GetUserId(); }
    // The roster entry of a node, or an empty one (role 0, empty identifier).
    COrvoRosterInfo RosterEntry(unsigned aNodeId) const;
    // Changes one role through the conference and in the roster data.
    void ChangeRole(COrvoRosterInfo aEntry, unsigned aNewRole);
    // Sends one conference resource of a number type.
    void SendResource(RESOURCE_TYPE aType, unsigned aValue, CUpdateType aAction);
    void SendLocalPrivilege(unsigned aOld, unsigned aNew);
    COrvoResource* HeldResource(RESOURCE_TYPE aType) { return m_resources.GetConfSessResource(aType, ""); }
    void ApplyResource(CUpdateResource const& aUpdate);
    void ReportSharePermission();
    void OnPrivilegeTimer();
    void OnRosterEntry(CUpdateRoster const& aUpdate);
    void OnRosterAdded(COrvoRosterInfo const& aEntry);
    void OnRosterRemoved(COrvoRosterInfo const& aEntry);
    void OnLocalRoleChange(unsigned aOldRole, unsigned aNewRole);
    void OnConfMsg(COrvoConfMsg const& aMsg, COrvoSID const& aSource);
    void OnLayout(CRtString const& aText);
    void OnSubtitle(CRtString const& aText);
    // Layout text of the kept position and show id.
    CRtString LayoutText() const;
    // A node id with the virtual IP of the last caller.
    COrvoSID CallerAddress(unsigned long aNodeId) const;

    IConfClientSink* m_ConfClientSink;
    IConference* m_pConference;
    IConfData* m_pConfData;
    tagComponetNode** m_pComponents;
    int m_nComponents;

    CJoinParam m_param;
    CJoinParamMap m_params;
    bool m_bMeetingBox;
    bool m_bMixVideo;

    int m_joinState;
    bool m_bJoining;
    bool m_bReConnectNext;
    bool m_bCreatedByConnectTimer;
    uint64_t m_joinStartTime;
    int m_lastJoinResult;
    bool m_bFirstJoin;
    bool m_bConnect;
    bool m_bRejoinScheduled;
    int m_retryCount;
    bool m_bConfDestroyed;
    // Read by other threads (the application's) while the conference's thread writes them.
    std::atomic<unsigned> m_nodeID;
    std::atomic<bool> m_bSupportSvc;
    std::atomic<bool> m_bSupportCloudRecord;

    COrvoSID m_liveNode;
    COrvoSID m_allChannel;
    COrvoSID m_allUserChannel;
    COrvoSID m_caller;

    CONF_SESSRESOURCE_MANAGE m_resources;
    unsigned m_confPrivilege;
    unsigned m_savedPrivilege;
    bool m_bPrivilegeResourceSent;

    unsigned m_showId;
    unsigned m_positionFlag;
    // Read by the application's threads.
    std::atomic<int> m_liveState;
    CBulletMsg m_subtitle;

    CRtTimerWrapper m_connectTimer;
    CRtTimerWrapper m_rejoinTimer;
    CRtTimerWrapper m_privilegeTimer;
    bool m_bPrivilegeTimerScheduled;
};
