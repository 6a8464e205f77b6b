// CQvSpeexDecoder: ISpeexDecoder over libspeex, one frame per packet into a buffer it owns.
#pragma once

#include <speex/speex_bits.h>

#include "ISpeexDecoder.h"

class CQvSpeexDecoder : public ISpeexDecoder {
public:
    CQvSpeexDecoder();
    ~CQvSpeexDecoder() override;
    CQvSpeexDecoder(CQvSpeexDecoder const&) = delete;
    CQvSpeexDecoder& operator=(CQvSpeexDecoder const&) = delete;

    int Create(_SpeexDecConfig* aConfig, ISpeexLogCallBack* aLog) override;
    int Decode(unsigned char* aInput, unsigned long aLength, unsigned char*& aOutput,
               unsigned long& aOutputLength) override;
    int Destroy() override;

private:
    bool AllocateOutput(int aMaxFrameCount);

    // Owns a libspeex buffer between a successful Create and Destroy, and is zeroed otherwise.
    SpeexBits m_bits;
    // Null while not created: Create refuses when it is set, Decode when it is null.
    void* m_pState;
    int m_nFrameSize;
    int m_nFramesPerPacket;
    // Allocated by Create; pointers handed out by Decode dangle after Destroy.
    short* m_pOutput;
    ISpeexLogCallBack* m_pLog;
};
