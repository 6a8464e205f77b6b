// my_WebrtcVoe: the audio component behind IAudioComponent. It configures the process's voice
// engine, attaches to the audio session, asks for microphones to be opened or closed, follows the
// session's roster, channels and codec resource, and moves voice packets between the engine and
// the session (four play channels, the loudest-speaker report).
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "ChannelEnergyInfo.h"
#include "ComponentBase.h"
#include "IAudio.h"
#include "IQvVoeExWrapper.h"
#include "ISessionClient.h"
#include "OrvoChannel.h"
#include "OrvoResource.h"
#include "OrvoRosterInfo.h"
#include "PlayChannel.h"
#include "RtAutoPtr.h"
#include "RtTimerWrapper.h"
#include "SessRosterInfo.h"

class COrvoAVCPduPassOrBackMicro;
class COrvoAVCPduSpeakerActiveNotify;
class CRtThread;
class IRtEvent;

// What a posted received packet reaches: the component while it lives, nothing after.
class CAudioReceiveTarget {
public:
    explicit CAudioReceiveTarget(class my_WebrtcVoe* aOwner) : m_pOwner(aOwner) {}
    void Deliver(unsigned aLength, unsigned char* aData);
    void Clear();

private:
    std::mutex m_lock;
    class my_WebrtcVoe* m_pOwner;
};

class my_WebrtcVoe : public IAudio,
                     public IComponentBaseEx,
                     public ISessionClientSink,
                     public CRtTimerWrapperSink,
                     public IQvVoeExWrapperSink {
public:
    // Bits of a session status word and of the audio status.
    enum {
        STATUS_FLAG = 0x40000000,
        STATUS_MIC_OPEN = 0x08000000,
        STATUS_MIC_OPEN_TOO = 0x02000000,
        ROLE_HOST = 0x80000000u,
        ROLE_TELEPHONE = 0x8,
    };
    enum { PLAY_CHANNELS = 4, RECEIVE_CHANNELS = 3 };

    my_WebrtcVoe();
    ~my_WebrtcVoe() override;

    // IAudio
    int OpenAudio(int aOpen, unsigned long aUserId) override;
    int SetStatus(int aStatus) override;
    int SetConfData(IConfData* aConfData) override;
    int GetAudioData(unsigned char* aData, int* aLength) override;
    int SendData(unsigned char const* aData, int aLength) override;
    int SetIsStartAudio(bool aStart) override;
    int SetSupportH323(bool aSupport, int aPayloadType) override;
    int SetConfVoipCodec(int aCallResult) override;
    int StartSend(int aCodec) override;
    int StopSend() override;
    int SetAudioCode(int aCode) override;
    int SetRouteChange(int aRoute) override;
    int CreateVoe(JavaVM* aVm, jobject aContext) override;
    int DestroyVoe() override;
    int StartReceive() override;
    int StopReceive() override;
    int SetSpeakerVolume(int aVolume) override;
    int SubscribeLocalPCMData(bool aWanted) override;
    int EmptySink() override;
    int GetRecordDeviceNum(int& aCount) override;
    int GetRecordDeviceName(int aIndex, char* aName) override;
    int SetRecordDevice(int aIndex) override;
    int GetPlayoutDeviceNum(int& aCount) override;
    int GetPlayoutDeviceName(int aIndex, char* aName) override;
    int SetPlayoutDevice(int aIndex) override;
    int SetPlayoutVolume(int aVolume) override;
    int GetPlayoutVolume() override;
    int SetRecordVolume(int aVolume) override;
    int GetRecordVolume() override;

    void OnTimer(CRtTimerWrapper* aId) override;
    virtual int SetSink(IAudioSink* aSink);

    // IComponentBaseEx
    int Attach(ISessionClient* aSession) override;
    int Detach(int aReason) override;
    _COMPONENT_TYPE GetComponentType() const override { return COMPONENT_TYPE_AUDIO; }
    int SetUserInfo(COrvoRosterInfo const& aInfo) override;
    int BeginRecord(bool) override { return 0; }
    int SetH323UserInside(bool) override { return 0; }
    int SetSvcSupportFlag(bool) override { return 0; }

    // ISessionClientSink
    void OnEnrollConfirm(int aResult, COrvoSID const& aUserID, COrvoSID const& aSvrID,
                         COrvoSID const& aTopID) override;
    void OnDetach(int aReason) override;
    void OnUpdateResource(unsigned aCount, CUpdateResource const* aResources) override;
    void OnChannelUpdate(unsigned aCount, CUpdateChannel const* aChannels) override;
    void OnReceiveData(COrvoSID const& aSrcID, COrvoSID const& aDstID, DATA_Priority aPriority, unsigned aDataFlag,
                       unsigned aLength, unsigned char* aData, unsigned aLost) override;
    void OnRosterUpdate(unsigned aCount, CUpdateSessRoster const* aRosters) override;
    void OnUserStatus(COrvoSID const& aSrcID, COrvoSID const& aUpdatedID, unsigned aOldStatus,
                      unsigned aNewStatus) override;
    void OnQueryUserID(COrvoSID const& aNodeID, COrvoSID const& aUserID) override;
    void OnUpdateVideo(unsigned) override {}

    int SetSecurity(bool aOn) override;

    // IQvVoeExWrapperSink, on the engine's threads.
    void OnSendPacket(unsigned char* aPacket, int aLength, short aEnergy) override;
    void OnRecordData(unsigned char* aData, int aLength) override;

    // Plays and measures one received voice packet; on the main worker thread.
    void OnReceiveAudio(unsigned aLength, unsigned char* aData);

private:
    // Counts an engine or foreign-thread callback while it is inside the component.
    class CCallbackScope {
    public:
        explicit CCallbackScope(std::atomic<int>& aCount) : m_count(aCount) { ++m_count; }
        ~CCallbackScope() { --m_count; }

    private:
        std::atomic<int>& m_count;
    };

    CRtAutoPtr<ISessionClient> SessionRef();
    bool IsOnMainThread() const;
    void Switch2MainThread(IRtEvent* aEvent);
    COrvoSID OwnId() const { return COrvoSID(m_ownIdWord.load()); }

    // Microphone requests (PDU 18).
    int BuildPassOrBackMicro(COrvoSID const& aTarget, int aOpen, CRtString& aBytes);
    int SendPassOrBackMicro(COrvoSID const& aTarget, int aOpen);
    void SendPassOrBackMicroPdu(COrvoSID const& aTarget, int aOpen);
    void OpenMyAudioFirst(int aOpen);

    int AddRoster(CSessRosterInfo const& aEntry);
    int RemoveRoster(CSessRosterInfo const& aEntry);

    void UpdateConfVoipCodec(int aCodec);
    int UpdateResource(CUpdateResource& aChange);
    // The kept codec resource set to aCodec under aOwner, wrapped as an add (just made) or a change.
    bool MakeCodecChange(unsigned aOwner, unsigned aCodec, CUpdateResource& aChange);
    void SyncVoipCodec(unsigned) {}

    void HandleAvControl(unsigned aLength, unsigned char* aData);
    int HandlePassOrBackMicro(COrvoAVCPduPassOrBackMicro* aPdu);
    int HandleAduioSpeakerNotify(COrvoAVCPduSpeakerActiveNotify* aPdu);

    // Play channels 1 to 3 by index 0 to 2; the caller holds m_playLock.
    CPlayChannel* GetPlayChannel(unsigned aIndex, COrvoSID const& aUser);
    void ReleasePlayChannel(COrvoSID const& aUser);
    void StopReceiveChannels();
    void MeasureAndReport(unsigned char const* aPacket, unsigned aLength, unsigned aSenderId);

    // Changed under m_sessionLock; engine threads copy it under the lock.
    std::mutex m_sessionLock;
    CRtAutoPtr<ISessionClient> m_pSession;
    CSessRosterInfo m_ownEntry;
    std::atomic<unsigned> m_ownIdWord{0};
    std::atomic<IAudioSink*> m_pSink{nullptr};
    COrvoRosterInfo m_userInfo;
    COrvoSID m_commandChannelId;
    CRtThread* m_pMainThread;
    unsigned m_audioStatus;
    COrvoChannel m_defaultChannel;
    std::map<COrvoSID, std::unique_ptr<CSessRosterInfo>> m_roster;
    std::unique_ptr<COrvoResource> m_pVoipCodec;
    std::atomic<bool> m_bVoiceReady{false};
    std::atomic<bool> m_bLocalPcm{false};
    std::atomic<bool> m_bReceiveOn{false};
    bool m_bH323Support;
    int m_nH323Codec;
    bool m_bSecurity;
    bool m_bSelfOpenRequested;
    bool m_bFirstOpenPending;
    CRtTimerWrapper m_firstOpenTimer;
    IConfData* m_pConfData;
    CChannelEnergyInfo m_energy;
    // Java threads start and stop voice while the main worker thread plays it.
    std::mutex m_playLock;
    CPlayChannel m_playChannels[PLAY_CHANNELS];
    std::atomic<int> m_callbacksInside{0};
    std::shared_ptr<CAudioReceiveTarget> m_pReceiveTarget;
};
