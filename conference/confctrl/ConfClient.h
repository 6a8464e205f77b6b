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
    int IsSupportSvc() override { return m_bSupportSvc.load(std::memory_order_relaxed); }
    int IsSupportCloudRecord() override { return m_bSupportCloudRecord.load(std::memory_order_relaxed); }
    int SetMeetingBox() override;
    int SetMixVideo() override;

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
    void UpdatePri(COrvoSID const& aUser, unsigned int aNewPrivilege, unsigned int aOldPrivilege);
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
    // Events conference control takes no action on.
    void OnSubConferenceUpdate(unsigned, CUpdateSubConference const*) override {}
    void OnRosterUpdate(unsigned, CUpdateRoster const*) override {}
    void OnChannelUpdate(unsigned, CUpdateChannel const*) override {}
    void OnUserRole(COrvoSID const&, COrvoSID const&, unsigned, unsigned) override {}
    void OnUserPriviledge(COrvoSID const&, unsigned, CUpdatePriviledge const*) override {}
    void OnUserStatus(COrvoSID const&, COrvoSID const&, unsigned, unsigned) override {}
    void OnUserDisconnected(COrvoRosterInfo const&, unsigned) override {}
    void OnConferenceStatus(COrvoSID const&, CONF_STATUS_TYPE) override {}
    void OnReceiveData(COrvoSID const&, COrvoSID const&, DATA_Priority, unsigned, unsigned, unsigned char*) override {}
    void OnSessionClose(int, CSessionKey const&, COrvoSID const&) override {}
    void OnInviteH323Response(CRtString const&, CRtString const&, CRtString const&, int) override {}
    void OnDelayTime(unsigned, unsigned) override {}
    void OnBeginRecordFailed(bool) override {}
    void OnRecordNotify(bool) override {}
    void OnInvitePhoneConfirm(int, CRtString const&) override {}
    void OnConferencePhone(CUpdateType, CPhoneInfoList const&) override {}
    void OnReceiveTCSData(unsigned, unsigned char*) override {}
    void OnOptionUpdate(unsigned, void*) override {}
    void OnTransparent_RecvData(unsigned long, unsigned char const*) override {}
    void OnRecordStateResponse(int, int) override {}
    void OnRecordStartRequest(COrvoSID const&, COrvoSID const&, CRtString const&, CRtString const&,
                              CRtString const&, CRtString const&, CRtString const&, unsigned, unsigned, unsigned,
                              unsigned) override {}
    void OnRecordStopRequest(COrvoSID const&, COrvoSID const&) override {}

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

    CONF_SESSRESOURCE_MANAGE m_resources;
    unsigned m_confPrivilege;
    CBulletMsg m_subtitle;

    CRtTimerWrapper m_connectTimer;
    CRtTimerWrapper m_rejoinTimer;
};
