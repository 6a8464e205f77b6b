// CVideoManager: the video component behind IVideoComponent. It owns this user's camera stream
// (capture channel and send thread), sends its packets on the video session, files received
// packets with the decoder thread of their video and reports through IVideoSink.
#pragma once

#include <stdint.h>

#include <atomic>
#include <map>
#include <memory>

#include "CaptureChannelSink.h"
#include "ComponentBase.h"
#include "IComponentVideo.h"
#include "ISessionClient.h"
#include "IVideo.h"
#include "OrvoChannel.h"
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
        DATA_FLAG_AV_CONTROL = 1,
        TIMER_INTERVAL_MS = 500,
        KEY_WINDOW_MS = 9999,
        KEY_SPACING_MS = 1000,
        RESULT_NO_SESSION = 10005,
        RESULT_FAILED = 10001,
    };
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

    // Until channel announcements are followed: this user's channel as the session would announce
    // it back, and a decoder thread opened as opening the video would.
    void SetLocalChannelForTest(COrvoChannel const& aChannel);
    void OpenDecoderForTest(unsigned long aVideoId);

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

    IVideoSink* m_pSink;
    // Written under m_lock and m_sessionLock; the send thread reads it under m_sessionLock.
    ISessionClient* m_Session;
    COrvoRosterInfo m_myRosterInfo;
    std::map<unsigned, COrvoChannel*> m_mapChannels;
    CRtString m_strCamFriendName;
    COrvoSID m_localChannelId;
    CVideoThreadManager m_threadManager;
    CVideoEncoderThread* m_pEncoderThread;
    CaptureChannel* m_pCaptureChannel;
    int m_enrollState;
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
    CRtTimerWrapper m_timer;
    COrvoChannel m_defChannelAll;
    bool m_bSupportMixVideo;
    bool m_bBeginRecord;
    CRtMutexThreadRecursive m_lock;
    CRtMutexThreadRecursive m_sessionLock;
};
