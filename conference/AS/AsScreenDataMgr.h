// AsScreenDataMgr: the sharer's frame path: readies the codec front for the screen and announces it
// (stream head and SVC notifies), then encodes each frame the source hands over when it is raw and
// cuts the access unit into chunk messages on the AS channel.
#pragma once

#include <stdint.h>

#include "AsTypes.h"
#include "VirtualVideoSource.h"

class CAsMgrData;
class CRtH264Codec;

class AsScreenDataMgr final : public IRecorderVideoSourceSink {
public:
    enum {
        DEFAULT_FPS = 10,
        DEFAULT_QUALITY = 30,
        DATA_FLAG_KEY = 13,
        DATA_FLAG_OTHER = 14,
        HEAD_DATA_FLAG = 2,
    };

    AsScreenDataMgr(SHARE_MODE aMode, CAsMgrData* aSourceData);
    ~AsScreenDataMgr();
    AsScreenDataMgr(AsScreenDataMgr const&) = delete;
    AsScreenDataMgr& operator=(AsScreenDataMgr const&) = delete;

    void SetSourceData(CAsMgrData* aSourceData);
    void SetShareParam(int aFps, int aQuality);
    // A fresh process-wide frame source with an empty queue waiting for a key frame.
    int Initialize(int aValue);
    int EndRecord();
    IRecorderVideoSource* GetVideoSrc() { return m_pRcrdVideoSource; }

    // Cuts one access unit into 113 messages (at most 255 of 4096 bytes) and sends them; the frame
    // sequence then moves on by one. False when the unit is empty or too long to send.
    bool SendFrame(unsigned char const* aUnit, size_t aLength, bool aKeyFrame);
    uint32_t GetFrameSequence() const { return m_dwFrameSequence; }

    // IRecorderVideoSourceSink
    void OnFailure(int aReason, unsigned char* aData) override;
    void OnScreenInfo(_SCREEN_INFO_TAG* aInfo, unsigned int aImageSize) override;
    void OnGetData(unsigned char** aFrame) override;
    void OnGetDataEx(unsigned char** aFrame, int aLength, int aEncoded, int aKeyFrame) override;

private:
    int SendScreenInfo();

    uint32_t m_dwFrameSequence;
    unsigned int m_nImageSize;
    CAsMgrData* m_SourceData;
    int m_nFps;
    SHARE_MODE m_mode;
    int m_nQuality;
    IRecorderVideoSource* m_pRcrdVideoSource;
    CRtH264Codec* m_pH264Codec;
    _SCREEN_INFO_TAG m_screenInfo;
};
