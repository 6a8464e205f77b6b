// CAsMgr: the control side of application sharing: the component state machine, the handling of
// every received sharing message, remote control on both ends, and the sharer, the viewer and the
// sound decoder it owns. Runs on the main worker thread.
#pragma once

#include <stdint.h>

#include <vector>

#include "ASBrowser.h"
#include "ASSharer.h"
#include "AudioSpeex.h"
#include "IAS.h"
#include "IASMgrDataSink.h"

class CAsMgrData;

class CAsMgr : public IASMgrDataSink {
public:
    CAsMgr();
    ~CAsMgr() override;
    CAsMgr(CAsMgr const&) = delete;
    CAsMgr& operator=(CAsMgr const&) = delete;

    // The session side, given to the sharer and the viewer; this object becomes its sink.
    void SetDataSource(CAsMgrData* aData);
    void SetSink(IASSink* aSink);
    void SetH323UserInside(bool aInside);
    void SetHardDecodeSuport(bool aHard);
    void SetSvcSupportFlag(bool aSvc) { m_bSvc = aSvc; }

    // IAS operations, as the component forwards them.
    int StartDesktopShare(SHARE_MODE aMode);
    int StopDesktopShare();
    int PauseDesktopShare();
    int ContinueDesktopShare();
    int PullProcessID2As(WndHandle_Type aType, unsigned int* aIds, int aCount);
    int ApplyDeskTopControl();
    int SendKeyBoardOrMouseData(const _tagActionNode& aAction);
    int ApplyDeskTopControlRsp(unsigned int aRequester, bool aAccept);
    int CancleApplyCtrlRqst();
    int AdmissionControl(int aAllow);
    int GrantCtrlRqst(unsigned int aUserId);
    int GrantCtrlRsp(bool aAccept);
    int AllowOthersComment(bool aAllow);
    int SetShareParam(int aFps, int aQuality, int aThird);
    int SubscribeWithMode(int aMode);
    int SetScreenInfo(int aWidth, int aHeight, int aBitsPerPixel);
    int SendScreenData(int aWidth, int aHeight, int aBitsPerPixel, unsigned char* aData, int aLength, bool aEncoded,
                       bool aKeyFrame);
    int SendAudioData(unsigned char* aPcm, int aLength) override;

    // IASMgrDataSink
    void OnReceiveData(COrvoSID const& aSrcID, COrvoSID const& aDstID, DATA_Priority aPriority, unsigned aDataFlag,
                       unsigned aLength, unsigned char* aData) override;
    void SetAsMode(SHARE_MODE aMode) override { m_mode = aMode; }
    void OnSharerLeaveConf(unsigned aUserWord) override;
    void OnUserNodeLeave(unsigned aNodeWord) override;

    int GetState() const { return m_state; }
    bool IsControlFree() const { return m_bCtrlFree; }
    COrvoSID const& GetControllerId() const { return m_controllerId; }
    unsigned GetRemoteControllerWord() const { return m_dwRemoteCtrlWord; }
    COrvoSID const& GetRemoteShareId() const { return m_remoteShareId; }
    std::vector<COrvoSID> const& GetControlPeers() const { return m_ctrlPeers; }
    CASSharer& GetSharer() { return m_sharer; }
    CASBrowser& GetBrowser() { return m_browser; }

private:
    void OnShareInfo(COrvoSID const& aSrc, unsigned char* aData, unsigned aLength);
    void OnAction(COrvoSID const& aSrc, unsigned char* aData, unsigned aLength);
    void OnComment(unsigned char* aData, unsigned aLength);
    void OnControl(COrvoSID const& aSrc, unsigned char* aData, unsigned aLength);
    void ProcCommandData(COrvoSID const& aSrc, unsigned char aCommand, uint32_t aParam);
    void OnShareAnnounce(unsigned char aKind, COrvoSID const& aSharer);
    void OnAudio(unsigned char* aData, unsigned aLength);
    void ClearControl();
    // The controlling viewer gave control back or left: the application hears of it.
    void ControlGivenBack();
    void ViewerStops();
    bool FromRemoteSharer(COrvoSID const& aSrc) const;

    bool m_bCtrlFree;
    COrvoSID m_controllerId;
    bool m_bH323;
    bool m_bHardDecode;
    SHARE_MODE m_mode;
    CASSharer m_sharer;
    CASBrowser m_browser;
    CAsMgrData* m_pData;
    bool m_bSvc;
    int m_state;
    IASSink* m_pSink;
    std::vector<COrvoSID> m_ctrlPeers;
    COrvoSID m_remoteShareId;
    unsigned m_dwRemoteCtrlWord;
    CAudioSpeex m_audioDecoder;
    // Our own share request, sent and not yet answered.
    bool m_bShareRequestPending;
    // Our own control request as a viewer, sent and not yet answered.
    bool m_bApplyPending;
    // The last control request handed to the application and not yet answered: its sender's word.
    bool m_bRequestPending;
    unsigned m_dwPendingRequester;
};
