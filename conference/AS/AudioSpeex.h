// CAudioSpeex: one Speex ultra-wideband encoder (32000 bit/s) and one decoder for the sound of a
// share, 640 samples (1280 bytes, 20 ms at 32 kHz) a frame.
#pragma once

#include <speex/speex.h>

class CAudioSpeex {
public:
    enum {
        FRAME_SAMPLES = 640,
        FRAME_BYTES = FRAME_SAMPLES * 2,
        HALF_FRAME = 320,
        BIT_RATE = 32000,
        // Encoded frames are written into at most this many bytes.
        MAX_ENCODED = 640,
        // Received frames are decoded from a buffer of this size.
        MAX_DECODE_INPUT = 1024,
        BAD_ARGUMENT = -2,
    };

    CAudioSpeex();
    ~CAudioSpeex();
    CAudioSpeex(CAudioSpeex const&) = delete;
    CAudioSpeex& operator=(CAudioSpeex const&) = delete;

    // One frame of FRAME_SAMPLES samples from aPcm (they are read whatever aCount says) into
    // aOut; the bytes written, at most min(aCapacity, MAX_ENCODED); BAD_ARGUMENT on bad arguments.
    int EncodeData(const short* aPcm, int aCount, int aCapacity, char* aOut);
    // One frame into aPcm (room for FRAME_SAMPLES); FRAME_SAMPLES, or BAD_ARGUMENT for bad
    // arguments or a frame above MAX_DECODE_INPUT bytes.
    int DecodeData(const char* aData, int aLength, int aCount, short* aPcm);

    int EncoderFrameSize() const { return m_nEncFrameSize; }
    int DecoderFrameSize() const { return m_nDecFrameSize; }

private:
    SpeexBits m_encBits;
    SpeexBits m_decBits;
    void* m_pEncoder;
    void* m_pDecoder;
    int m_nEncFrameSize;
    int m_nDecFrameSize;
};
