// COrvoH264Encoder: the x264 encoder behind IOrvoEncoder, set up for low-delay conferencing video
// (one thread, one reference, no B-frames, CAVLC, IDR every 150 frames).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "IOrvoEncoder.h"

struct x264_t;
struct x264_nal_t;
struct x264_param_t;
struct x264_picture_t;

// Library set-up hooks kept for the encoder's users; neither has work to do.
int EncInitializeLibrary();
void EncTerminateLibrary();

class COrvoH264Encoder : public IOrvoEncoder {
public:
    enum {
        INITIAL_WORK_BUFFER_SIZE = 8192,
        IDR_PERIOD = 150,
        MAX_SLICE_SIZE = 1024,
        FIXED_PARAM_BIT_RATE = 393216  // written back into the caller's record
    };
    enum { INPUT_PLANAR = 1, INPUT_PACKED24 = 13 };

    COrvoH264Encoder();
    virtual ~COrvoH264Encoder();
    COrvoH264Encoder(COrvoH264Encoder const&) = delete;
    COrvoH264Encoder& operator=(COrvoH264Encoder const&) = delete;

    int Initialize(OrvoVideoCodecParam& aParam, bool aFlag) override;
    int SetFrameSize(int aWidth, int aHeight) override;
    int EncodeFrame(const unsigned char* aPicture, unsigned char** aOut, int* aLength,
                    unsigned char& aType) override;
    int EncodeFrame(const unsigned char*, std::vector<H264SubFrameData*>**) override { return 0; }
    int EncodeFrameWithPartition(const unsigned char*, OrvoRtpPacketization**, int&) override { return 0; }
    bool ForceKeyFrame() override;
    void SetFps(int aFps) override;
    int GetFps() override;
    bool SetQP(int) override { return IsInitialized(); }
    int GetQP() override { return 0; }
    bool AdjustBitRate(int, bool) override { return IsInitialized(); }
    int GetBitRate() override;
    int SetInDataFormat(int aFormat) override;
    int AdjustFramePeriod(int) override { return 0; }
    int GetFieldCodingFlag() override { return 0; }
    int PassAppRtcpData(unsigned long) override { return 1; }

    // The x264 colour space of a VIDEO_FORMAT_TYPE value, 0 when unsupported.
    static int ColourSpaceOf(int aFormat);

private:
    bool IsInitialized() const { return m_pEncoder != nullptr; }
    void Cleanup();
    void ConfigureParam(OrvoVideoCodecParam const& aParam);
    void ConfigureRate(int aWidth, int aHeight);
    static int InputKindOf(int aFormat);
    bool EnsureWorkBuffer(size_t aSize);
    bool PreparePicture(const unsigned char* aPicture, x264_picture_t& aIn);
    int NextFrameType();
    // Copies the frame's units (SEI dropped) into the work buffer; returns the frame type.
    int CopyUnits(x264_nal_t const* aNals, int aCount, unsigned char** aOut, int* aLength,
                  unsigned char& aType);

    unsigned char* m_pWorkBuffer;
    size_t m_nWorkSize;
    x264_param_t* m_pParam;
    x264_t* m_pEncoder;
    bool m_bPicture;
    int m_nInputFormat;
    int m_nInputKind;
    bool m_bForceKey;
    int m_nFrameCounter;
    // Size x264 was opened at; a picture of another size would be read out of bounds.
    int m_nOpenWidth;
    int m_nOpenHeight;
    int64_t m_nPts;
};
