// CaptureChannel: the sending end of one local video stream. It owns an H.264 encoder, encodes
// each picture (or takes an already encoded Annex-B frame) and cuts the frame's NAL units into
// RTP packets (single NAL unit packets and FU-A fragments, payload type 98) for its sink.
#pragma once

#include <stdint.h>

#include "CaptureChannelSink.h"
#include "IOrvoEncoder.h"

class VideoPacket;

// Encoder settings of the H.323 path, in field order.
struct tagVIDEO_PARAMETER_SETTING {
    int codecType = 0;
    int width = 0;
    int height = 0;
    int fps = 0;
    int keyFrameInterval = 0;
    int referenceFrames = 0;
    int qpSwitch = 0;
    int qp = 0;
    int bitRate = 0;
    int iFramePeriod = 0;
    int idrInterval = 0;
    int vbr = 0;
    int sliceMode = 0;
};

class CaptureChannel {
public:
    enum {
        MAX_NAL_UNITS = ORVO_ENC_MAX_NAL_UNITS,
        RTP_PAYLOAD_TYPE_H264 = 98,
        RTP_SSRC = 100,
        INITIAL_TIMESTAMP = 1000,
        INITIAL_SEQUENCE = 1000,
        MAX_SENT_PAYLOAD = 1800  // larger payloads are dropped
    };

    explicit CaptureChannel(CaptureChannelSink* aSink);
    ~CaptureChannel();
    CaptureChannel(CaptureChannel const&) = delete;
    CaptureChannel& operator=(CaptureChannel const&) = delete;

    void SetSink(CaptureChannelSink* aSink) { m_pSink = aSink; }
    // 1 on success, 0 when the unit table cannot be allocated.
    int Init();

    // Each form fills the parameter record and makes a new encoder (releasing the old one):
    // 1 on success, -1 when the encoder cannot be made or initialised.
    int InitializeEncoder(int aWidth, int aHeight, int aFps);
    // An already encoded stream (aEncoded) needs no encoder: returns 1 and changes nothing.
    int InitializeEncoder(int aWidth, int aHeight, int aFps, bool aEncoded);
    int InitializeEncoder(int aWidth, int aHeight, int aFps, int aSliceFlag, int aVbrFlag);
    int InitializeEncoder(tagVIDEO_PARAMETER_SETTING const& aSetting);
    // Destroys the encoder; returns 1.
    int ReleaseEncoder();

    // 1 with aType set to the frame type when the encoder produced a frame, else 0.
    int Encode(bool aForceKey, unsigned char const* aPicture, unsigned char** aUnits, int* aLengths,
               unsigned char& aType);

    void OnH264EncodeFrame(unsigned char const* aPicture);
    // A picture of another size than the configured one is dropped.
    void OnH264EncodeFrame(unsigned char const* aPicture, int aWidth, int aHeight);
    void OnH264EncodeFrame(bool aForceKey, unsigned char const* aPicture, int aWidth, int aHeight);
    // An Annex-B frame made elsewhere; split at its 4-byte start codes when it begins with an SPS.
    void OnH264StreamPacketAndSend(unsigned char const* aBytes, int aLength, bool aKey, int aWidth,
                                   int aHeight);

    // Builds the RTP packet of aPacket and hands it to the sink.
    void WriteAndSendPacket(VideoPacket* aPacket, unsigned char aPayloadType);

    OrvoVideoCodecParam const& GetParam() const { return m_param; }

private:
    void FillCameraParam(int aWidth, int aHeight, int aFps);
    int MakeEncoder();
    void EncodeAndSend(bool aForceKey, unsigned char const* aPicture);
    void ClearUnits();
    void AdvanceTimestamp();
    void SplitStream(unsigned char const* aBytes, int aLength);
    void PacketizeFrame(unsigned char aFrameType);
    void SendSingleUnit(VideoPacket& aPacket, unsigned char const* aNal, unsigned aSize, bool aLast);
    void SendFragments(VideoPacket& aPacket, unsigned char const* aNal, unsigned aSize, bool aLast);
    void SendPacket(VideoPacket& aPacket, bool aMarker);
    uint32_t ExtensionWord(unsigned char aFrameType) const;

    uint32_t m_dwTimestamp;
    uint16_t m_wSequence;
    uint32_t m_dwLastNri;
    bool m_bFirstPacket;
    IOrvoEncoder* m_pEncoder;
    unsigned char** m_ppUnits;
    int* m_pUnitLengths;
    OrvoVideoCodecParam m_param;
    CaptureChannelSink* m_pSink;
    // Per-frame packet state.
    uint16_t m_wPriority;
    uint32_t m_dwExtension;
};
