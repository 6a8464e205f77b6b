// CASBrowser: the receiving half of desktop sharing: reassembles each screen frame from its chunk
// messages, finds the picture size (stream head or SPS), readies the codec front and queues the
// frames for its viewer thread; it also carries the viewer's end of remote control.
#pragma once

#include <stdint.h>

#include "IAS.h"
#include "OrvoSID.h"

class AsBrowserThread;
class CAsMgrData;

class CASBrowser : public IASBrowser {
public:
    enum {
        REASSEMBLY_BUFFER = 1 << 20,
        DEFAULT_BITS_PER_PIXEL = 24,
        DEFAULT_QUALITY = 30,
        MAX_SPS_FAILURES = 2,
        // The codec front's frame buffer size, used when no picture size could be found.
        FALLBACK_WIDTH = 1920,
        FALLBACK_HEIGHT = 1080,
    };

    CASBrowser();
    ~CASBrowser() override;
    CASBrowser(CASBrowser const&) = delete;
    CASBrowser& operator=(CASBrowser const&) = delete;

    virtual void SetBrowseSink(IASBrowserSink* aSink) { m_BrowserSink = aSink; }
    // Asks the sharer for control; 1 when the request went out.
    virtual int ApplyDeskTopControl();
    virtual int SendBrowseDesktopData(void*, int, SendDataType) { return 0; }

    void SetDataSource(CAsMgrData* aSourceData) { m_SourceData = aSourceData; }
    void SetH323UserInside(bool aInside);
    void SetHardDecodeSuport(bool aHard);
    void OnNotifyBrowserState(ASComponentState aState);
    // Messages 113, 114, 116 and 117 on the main worker thread.
    void OnScreenDataRecv(unsigned char* aData, unsigned aLength, unsigned aDataFlag);
    void OnReceiveAudio(void* aPcm, int aLength);
    void OnAsSharefailure(int aCode);

    // Remote control, viewer's end.
    COrvoSID const& GetRemoteId() const { return m_RemoteId; }
    void SetRemoteId(COrvoSID const& aId) { m_RemoteId = aId; }
    int ApplyDeskTopControlRsp(COrvoSID const& aRequester, bool aAccept);
    int GrantCtrlRsp(bool aAccept);
    int CancleApplyDesktopCtrlRqst();
    int SendMouseKeyb(unsigned char const* aBytes, unsigned aLength);
    void OnApplyDeskTopControl(bool aGranted);
    void OnApplyDeskTopControlRqst(unsigned aRequester);
    void OnApplyDeskTopGrantCtrlRqst();
    void OnCancleAppleDesktopCtrlRqst();
    void OnApplyCancleCtrl();
    void PushKeybMouseData2UI(_tagActionNode* aAction);

    int GetState() const { return m_nState; }
    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    bool HasThread() const { return m_h264DecodeThread != nullptr; }

private:
    void BrowserRun();
    void BrowserFree();
    void StopDesktopShareBrowser();
    void OnFrameChunk(unsigned char* aData, unsigned aLength, unsigned aDataFlag);
    void OnStreamHead(unsigned char* aData, unsigned aLength);
    void OnAdmission(unsigned char* aData, unsigned aLength);
    // False when the frame is to be dropped.
    bool FindPictureSize(unsigned char const* aFrame, unsigned aLength, bool aKeyFrame);
    void QueueFrame(unsigned aLength, bool aKeyFrame);
    void FreeReassembly();

    bool m_bH323;
    bool m_bHardDecode;
    COrvoSID m_RemoteId;
    IASBrowserSink* m_BrowserSink;
    int m_nState;
    CAsMgrData* m_SourceData;
    unsigned char* m_pReassembly;
    AsBrowserThread* m_h264DecodeThread;
    int m_nWidth;
    int m_nHeight;
    int m_nBitsPerPixel;
    int m_nQuality;
    int m_nSpsFailures;
};
