// IOrvoEncoder: the H.264 encoder interface (one raw picture in, Annex-B NAL units out), its
// parameter record, and the plain exports that make and free the library's encoder.
#pragma once

#include <stdint.h>

#include <vector>

#include "RtBool.h"

// Input colour formats of OrvoVideoCodecParam::inputFormat.
enum VIDEO_FORMAT_TYPE {
    VIDEO_FORMAT_RGB24 = 1,  // packed 24-bit, read as B, G, R
    VIDEO_FORMAT_BGR24 = 5,  // packed 24-bit, B, G, R
    VIDEO_FORMAT_BGRA32 = 6,
    VIDEO_FORMAT_I420 = 23,
    VIDEO_FORMAT_YV12 = 24
};

// Frame types reported by EncodeFrame.
enum { ORVO_FRAME_FAILED = 0, ORVO_FRAME_IDR = 1, ORVO_FRAME_P = 3 };

// Planar input reports one entry per NAL unit in the caller's arrays, which hold this many
// entries; a frame's units beyond it are not reported.
enum { ORVO_ENC_MAX_NAL_UNITS = 1000 };

#pragma pack(push, 1)
struct OrvoVideoCodecParam {
    int32_t height = 0;
    int32_t width = 0;
    int32_t keyFrameInterval = 0;
    int32_t referenceFrames = 0;
    int32_t fps = 0;
    int32_t inputFormat = 0;  // VIDEO_FORMAT_TYPE
    int32_t outputFormat = 0;
    int32_t qp = 0;
    int32_t bitRate = 0;
    int32_t iFramePeriod = 0;
    int32_t idrInterval = 0;
    int32_t fieldCoding = 0;
    int32_t vbr = 0;
    int32_t sliceSize = 0;  // nonzero: slices of at most 1024 bytes
    int32_t reserved[2] = {0, 0};
};
#pragma pack(pop)
// Callers on either side of the library boundary lay the record out the same on every target.
static_assert(sizeof(OrvoVideoCodecParam) == 64, "sixteen packed 32-bit fields");

struct H264SubFrameData;
struct OrvoRtpPacketization;

class IOrvoEncoder {
public:
    // 0 success, 1 unsupported format, bad qp or refused by the codec, 4 out of memory,
    // 5 width or height below 1. Sets aParam.bitRate to the fixed value 393216.
    virtual int Initialize(OrvoVideoCodecParam& aParam, bool aFlag) = 0;
    virtual int SetFrameSize(int aWidth, int aHeight) = 0;
    // Returns the frame type (ORVO_FRAME_IDR or ORVO_FRAME_P), also stored in aType, or 0 on
    // failure. Planar input: aOut[k]/aLength[k] is NAL unit k with its 4-byte start code, for at
    // most ORVO_ENC_MAX_NAL_UNITS entries. Packed input: aOut[0]/aLength[0] is the whole frame.
    // The bytes are the encoder's and are overwritten by the next call.
    virtual int EncodeFrame(const unsigned char* aPicture, unsigned char** aOut, int* aLength,
                            unsigned char& aType) = 0;
    virtual int EncodeFrame(const unsigned char* aPicture, std::vector<H264SubFrameData*>** aOut) = 0;
    virtual int EncodeFrameWithPartition(const unsigned char* aPicture, OrvoRtpPacketization** aOut,
                                         int& aCount) = 0;
    virtual bool ForceKeyFrame() = 0;
    virtual void SetFps(int aFps) = 0;
    virtual int GetFps() = 0;
    virtual bool SetQP(int aQp) = 0;
    virtual int GetQP() = 0;
    virtual bool AdjustBitRate(int aBitRate, bool aFlag) = 0;
    virtual int GetBitRate() = 0;
    virtual int SetInDataFormat(int aFormat) = 0;
    virtual int AdjustFramePeriod(int aPeriod) = 0;
    virtual int GetFieldCodingFlag() = 0;
    virtual int PassAppRtcpData(unsigned long aData) = 0;

protected:
    // Freed only through Wq_DestroyH264Encoder.
    ~IOrvoEncoder() = default;
};

extern "C" {
// FALSE for a null aOut; otherwise *aOut receives a new encoder.
__attribute__((visibility("default"))) BOOL Wq_CreateH264Encoder(IOrvoEncoder** aOut);
// Null is ignored.
__attribute__((visibility("default"))) void Wq_DestroyH264Encoder(IOrvoEncoder* aEncoder);
}
