// CVideoManager: the video component behind IVideoComponent. It owns this user's camera stream
// (capture channel and send thread), sends its packets on the video session, files received
// packets with the decoder thread of their video and reports through IVideoSink.
#pragma once

#include <stdint.h>

#include <atomic>
#include <list>
#include <map>
#include <memory>

#include "CaptureChannelSink.h"
#include "ChannelLevelSetting.h"
#include "ComponentBase.h"
#include "ConfSessResource.h"
#include "IComponentVideo.h"
#include "IOrvoEncoder.h"
#include "ISessionClient.h"
#include "IVideo.h"
#include "OrvoChannel.h"
#include "OrvoResource.h"
#include "OrvoRosterInfo.h"
#include "RtMutex.h"
#include "RtString.h"
#include "RtTimerWrapper.h"
#include "VideoThreadManager.h"

class CaptureChannel;
class COrvoAVCPduVideoCtrlIndication;
class COrvoAVCPduVideoData;
class COrvoAVCPduVideoParam;
class COrvoAVCPduVideoParamInit;
class CVideoEncoderThread;
class IVideoSink;

// Lock order: m_lock (the component lock), then m_captureLock, then the send thread's queue locks,
// then m_sessionLock; m_encoderLock only under m_lock and never with m_captureLock. The send thread
// takes m_sessionLock alone; SendMyVideoData takes m_captureLock and then, released, m_lock.
class CVideoManager : public IVideo,
                      public IComponentVideo,
                      public ISessionClientSink,
                      public CaptureChannelSink,
                      public CRtTimerWrapperSink {
public:
    enum {
        ENROLL_FLAG = 17,
        CHANNEL_TYPE_CAMERA = 5,
        CHANNEL_TYPE_MIXED = 6,
        DATA_FLAG_AV_CONTROL = 1,
        TIMER_INTERVAL_MS = 500,
        KEY_WINDOW_MS = 9999,
        KEY_SPACING_MS = 1000,
        RESULT_NO_SESSION = 10005,
        RESULT_FAILED = 10001,
        RESULT_NO_RECORD = 10009,
        RESULT_NO_MEMORY = 10007,
    };
    // Channel flags.
    enum : unsigned {
        FLAG_SUBSCRIBED = 0x1,
        FLAG_MUST_SUBSCRIBE = 0x2,
        FLAG_PAUSED = 0x4,
        FLAG_BIT4 = 0x10,
        FLAG_BIT6 = 0x40,
        FLAG_FULL_SCREEN = 0x80,
        FLAG_SYNC_REQUEST = 0x10000,
        FLAG_LIVE = 0x20000,
        FLAG_SVC_LEVEL = 0xFF000000,
    };
    // Channel change actions beyond add, remove and modify.
    enum { ACTION_SUBSCRIBE = 3, ACTION_UNSUBSCRIBE = 4 };
    // Role bits of a conference roster record.
    enum : unsigned { ROLE_SVC_USER = 0x4000, ROLE_MIX_PRIVILEGED = 0xC0000000 };
    // Resource types the component follows.
    enum : unsigned {
        RES_SEND_TO_323 = 22,
        RES_LOOP_NUMBER = 23,
        RES_SYNC_VIDEO = 24,
        RES_VIDEO_LAYOUT = 25,
        RES_LIVE_VIDEO = 33,
        RES_SVC_SUBSCRIBE = 34,
        RES_CLOUD_RECORD = 35,
        RES_MIX_VIDEO = 39,
    };
    enum : unsigned { SYNC_ON = 0x8, SYNC_OWNER_KEEPS_WATCHERS = 0x2 };
    // A level request (or a lost source request) older than this is given up (or repeated).
    enum { SVC_WAIT_MS = 5999 };
    enum { STATE_NONE = 0, STATE_ENROLLING = 1, STATE_ENROLLED = 2 };

    CVideoManager();
    ~CVideoManager() override;
    CVideoManager(CVideoManager const&) = delete;
    CVideoManager& operator=(CVideoManager const&) = delete;

    // IVideo
    int InitializeMyVideo(int aWidth, int aHeight, int aFps) override;
    int SendMyVideoData(const unsigned char* aData, int aLength, bool aKeyFrame, int aWidth, int aHeight,
                        bool aEncoded) override;
    int CloseMyVideo() override;
    int OpenMyVideo() override;
    int OpenVideo(unsigned long aVideoId) override;
    int CloseVideo(unsigned long aVideoId) override;
    int SetH323SupportFlag(bool aFlag, int aPayloadType, int aWidth, int aHeight, int aRateFactor) override;
    int SetH323View(bool aView, unsigned int aChannelId) override;
    int SetVideoSync(unsigned long aChannelId, int aIsSync) override;
    int SetVideoSyncAll(int aIsSync) override;
    int EXchange(int aWidth, int aHeight) override;
    int SetLiveVideo(unsigned long aChannelId, int aIsLive) override;
    int SetHardDecoder(unsigned long aVideoId, bool aHard) override;
    int SetConfData(IConfData* aConfData) override;
    int CreateLocalChannel(int aUnused) override;
    int RemoveLocalChannel(unsigned long aChannelId) override;
    int EnableSvc(bool aEnable, int aWidth, int aHeight) override;
    int IsSvcEnable(unsigned long aChannelId) override;
    int SetChannelSvc(unsigned long aChannelId, bool aEnable, int aWidth, int aHeight) override;
    int GetChannelSvc(unsigned long aChannelId, bool& aEnable, int& aWidth, int& aHeight) override;
    int EnableCloudRecordAll() override;
    int DisableCloudRecordALL() override;
    int EnableCloudRecord(unsigned long aChannelId) override;
    int DisableCloudRecord(unsigned long aChannelId) override;
    int SetVideoLayout(unsigned long aLayout) override;
    int DisableSVC() override;
    virtual int SetSink(IVideoSink* aSink);

    // IComponentVideo
    int Attach(ISessionClient* aSession) override;
    int Detach(int aReason) override;
    _COMPONENT_TYPE GetComponentType() const override { return COMPONENT_TYPE_VIDEO; }
    int SetUserInfo(COrvoRosterInfo const& aInfo) override;
    int SetSecurity(bool) override { return 0; }
    int BeginRecord(bool aBegin) override;
    int SetH323UserInside(bool) override { return 0; }
    int SetSvcSupportFlag(bool aSvc) override;
    int SetMixVideoFlag(bool aMix) override;
    int UpdateUserInfo(COrvoRosterInfo const&, bool) override { return 0; }

    // ISessionClientSink
    void OnEnrollConfirm(int aResult, COrvoSID const& aUserID, COrvoSID const& aSvrID,
                         COrvoSID const& aTopID) override;
    void OnDetach(int aReason) override;
    void OnRosterUpdate(unsigned, CUpdateSessRoster const*) override {}
    void OnUpdateResource(unsigned aCount, CUpdateResource const* aResources) override;
    void OnChannelUpdate(unsigned aCount, CUpdateChannel const* aChannels) override;
    void OnUserStatus(COrvoSID const&, COrvoSID const&, unsigned, unsigned) override {}
    void OnReceiveData(COrvoSID const& aSrcID, COrvoSID const& aDstID, DATA_Priority aPriority, unsigned aDataFlag,
                       unsigned aLength, unsigned char* aData, unsigned aContinuity) override;
    void OnQueryUserID(COrvoSID const&, COrvoSID const&) override {}
    void OnUpdateVideo(unsigned aParam) override;

    void OnTimer(CRtTimerWrapper* aId) override;
    // The send path, on the send thread.
    void SendVideoRtpPacket(const void* aPacket, int aLength, SCALABILITY_PRIORITY aPriority) override;

    // The session data flag a packet of this priority travels with.
    static unsigned DataFlagOfPriority(SCALABILITY_PRIORITY aPriority);
    // 0 and the notice sent, or 10001 (size outside the size table, no session, failed send).
    int NotifySize();
    bool IsLocalId(unsigned aWord) const;
    bool IsLocalChannel(COrvoSID const& aChannelId) const;
    int GetEnrollState() const { return m_enrollState; }

    // Channel changes and subscriptions.
    int AddVideoChannel(COrvoChannel const& aChannel);
    int ModifyVideoChannel(COrvoChannel const& aChannel);
    int RemoveVideoChannel(COrvoChannel const& aChannel);
    int OnSubVideoChannel(CUpdateChannel const& aChange);
    int OnUnSubVideoChannel(CUpdateChannel const& aChange);
    int SubVideoChannel(COrvoSID const& aChannelId);
    int UnSubVideoChannel(COrvoSID const& aChannelId);
    void ModifyAllVideoChannels(int aMustSubOnly);
    void CloseAllVideo();
    // Mixed channel kind: -1 not a mixed channel, 1 the main mix ("_1"), 2 the minor mix ("_2"), else 0.
    static int GetMixChannelType(COrvoChannel const* aChannel);
    bool IsVideoSync() const;
    bool IsVideoSyncbySelf() const;
    bool IsVideoNeedSync(COrvoChannel const& aChannel) const;

    // SVC requests.
    bool OnSvcSubscribe(unsigned aSrcUser, unsigned aDstUser, unsigned aSrcChannel, unsigned aLevelChannel,
                        int aLevel, bool aRemove);
    void ClearSvcSubscribe(unsigned aSrcUser, unsigned aSrcChannel);
    void OnSvcSubscribeRespone(int aAction, unsigned aSrcUser, unsigned aDstUser, unsigned aSrcChannel,
                               unsigned aLevelChannel, int aLevel);

    // What the tests read of the component's state.
    COrvoSID LocalChannelId();
    CRtString CamFriendName();
    bool HasChannel(unsigned aChannelId);
    unsigned ChannelFlags(unsigned aChannelId);
    bool GetLevelSetting(unsigned aChannelId, CChannelLevelSetting& aOut);
    bool GetLevelChannel(unsigned aChannelId, CLevelChannelInfo& aOut);
    // The capture channel's encoder settings; false without a capture channel.
    bool GetEncoderParam(OrvoVideoCodecParam& aOut);

private:
    struct COwnVideo {
        int width = 0;
        int height = 0;
        int fps = 15;
    };

    void Destroy();
    void Init();
    void OnScheduleTimer();
    int CreateLocalVideoChannel();
    COwnVideo OwnVideo();
    // The own channel's level for the new size and the size notice, when the channel is known.
    void OnOwnSizeChanged(int aWidth, int aHeight);
    // Under m_captureLock: sets the encoder up again when the frame asks for it; true when it did.
    bool SetUpEncoder_l(int aWidth, int aHeight, bool aEncoded);
    bool ForceKeyFrame_l(bool aKeyFrame);
    bool IsRawFrameComplete(const unsigned char* aData, int aLength, int aWidth, int aHeight) const;

    void OnVideoData(COrvoAVCPduVideoData& aPdu, unsigned aContinuity);
    void HandleVideoParam(COrvoAVCPduVideoParam const& aPdu);
    void HandleVideoCtrlIndication(COrvoAVCPduVideoCtrlIndication const& aPdu);
    void HandleVideoParamInit(COrvoAVCPduVideoParamInit const& aPdu);
    void DeleteChannels();

    COrvoChannel* FindChannel(COrvoSID const& aChannelId) const;
    bool IsKeptChannelType(COrvoChannel const& aChannel) const;
    // True when the owner's role could be read; aSvcUser then tells whether it is an SVC user.
    bool ReadOwnerRole(COrvoSID const& aOwnerId, bool& aSvcUser) const;
    bool IsOwnerSvcUser(COrvoSID const& aOwnerId) const;
    void MakeSourceLevelSetting(COrvoChannel const& aChannel);
    int SendChannelChange(COrvoChannel const& aChannel, int aAction);
    bool HasMustSubedChannel() const;
    bool IsMixPrivileged(COrvoRosterInfo const& aInfo) const;
    bool IsHaveMainMixChannel() const;
    bool IsHaveMinorMixChannel() const;
    COrvoChannel* FirstMixChannelOfKind(int aKind) const;
    void WithdrawMixChannels(unsigned aUserId);
    void AnnounceMixChannel(unsigned aUserId, COrvoChannel const& aChannel);
    void OnMixChannelAdded(COrvoChannel const& aChannel);
    void OnMixChannelRemoved(COrvoChannel const& aChannel);
    void OnMixVideoResource(COrvoResource const& aResource);
    void AnnounceDeviceUpdate(COrvoChannel const& aChannel, int aRemove);
    void SetLocalChannelId(COrvoSID const& aChannelId);

    void OnLevelTimer(unsigned aSource, CChannelLevelSetting& aSetting, uint64_t aNow);
    void RequestLevelOrSource(COrvoChannel& aSource, CChannelLevelSetting& aSetting, uint64_t aNow);
    void RequestSource(COrvoChannel& aSource, CChannelLevelSetting& aSetting, uint64_t aNow);
    void StartSvcVideo(unsigned aSrcUser, unsigned aSrcChannel, unsigned aLevelChannel, int aLevel);

    int AddResource(COrvoResource const& aResource);
    int AddSendTo323(COrvoResource const& aResource);
    int ModifySendTo323(COrvoResource const& aResource);
    // Overwrites the held copy, made when missing; 10007 when it cannot be made.
    int KeepCopy(std::unique_ptr<COrvoResource>& aHeld, COrvoResource const& aResource, char const* aFailure);
    int SendResource(COrvoResource const& aResource, int aAction);
    // The held copy a published change builds on, made when missing: the action to send it with
    // (modify when it was held before), or -1 when it cannot be made.
    int HeldForPublish(std::unique_ptr<COrvoResource>& aHeld, char const* aFailure);
    // A recording resource of one of this user's channels.
    COrvoResource RecordResource(unsigned aNameChannel, unsigned aValue) const;
    // Under m_captureLock: sets the encoder up for this size, with the H.323 settings while this
    // user's channel is the one sent to H.323.
    void InitializeEncoder_l(int aWidth, int aHeight, bool aEncoded);
    bool IsSentTo323_l();
    int ModifyResource(COrvoResource const& aResource);
    int RemoveResource(COrvoResource const& aResource);
    void LogResource(char const* aWhat, COrvoResource const& aResource);

    IVideoSink* m_pSink;
    // Written under m_lock and m_sessionLock; the send thread reads it under m_sessionLock.
    ISessionClient* m_Session;
    COrvoRosterInfo m_myRosterInfo;
    std::map<unsigned, COrvoChannel*> m_mapChannels;
    std::list<COrvoSID> m_listSubscribers;
    CRtString m_strCamFriendName;
    COrvoSID m_localChannelId;
    CVideoThreadManager m_threadManager;
    CVideoEncoderThread* m_pEncoderThread;
    CaptureChannel* m_pCaptureChannel;
    int m_enrollState;
    std::unique_ptr<COrvoResource> m_pResForSyncVideo;
    std::unique_ptr<COrvoResource> m_pResForLiveVideo;
    std::unique_ptr<COrvoResource> m_pResForSendTo323;
    std::unique_ptr<COrvoResource> m_pResForVLayout;
    std::unique_ptr<COrvoResource> m_pResForLoopNum;
    COrvoResource m_resMixVideo;
    IConfData* m_pConfData;
    // This user's video, under m_captureLock.
    bool m_bEncodedInput;
    COwnVideo m_own;
    uint64_t m_tickKeyWindow;
    uint64_t m_tickLastForcedKey;
    bool m_bMyVideoReset;
    std::atomic<bool> m_bMyVideoClosed;
    std::map<unsigned long, bool> m_mapHardDecoder;
    CRtMutexThread m_captureLock;
    CRtMutexThread m_encoderLock;
    bool m_bSVCSupport;
    bool m_bSVCDisabled;
    bool m_bSVCEnable;
    int m_iDefaultLevel;
    std::map<unsigned, CLevelChannelInfo> m_mapLevelChannels;
    std::map<unsigned, CChannelLevelSetting> m_mapC2LS;
    CRtTimerWrapper m_timer;
    CONF_SESSRESOURCE_MANAGE m_svcSubscribeList;
    CONF_SESSRESOURCE_MANAGE m_recordList;
    // The channel sent to H.323 endpoints, for the encoder set-up; under m_captureLock.
    unsigned m_sendTo323Channel;
    bool m_bH323Flag;
    int m_h323RateFactor;
    COrvoChannel m_defChannelAll;
    bool m_bSupportMixVideo;
    bool m_bMyVideoWatched;
    bool m_bBeginRecord;
    CRtMutexThreadRecursive m_lock;
    CRtMutexThreadRecursive m_sessionLock;
};
