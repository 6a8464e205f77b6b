// ISpeexDecoder: the Speex speech decoder offered by libQvSpeexDecoder, made and freed by its two
// plain exports.
#pragma once

#define QVSPEEX_EXPORT __attribute__((visibility("default")))

struct _SpeexDecConfig {
    int nSampleRate;     // Hz; above 25000 ultra-wideband, above 12500 wideband, else narrowband
    int nMaxFrameCount;  // most frames the caller expects per packet; sizes the output buffer
};

// The caller's log interface: the decoder keeps the pointer and never calls it.
class ISpeexLogCallBack;

class ISpeexDecoder {
public:
    virtual ~ISpeexDecoder() {}
    // The methods return 1 for success and 0 for failure.
    virtual int Create(_SpeexDecConfig* aConfig, ISpeexLogCallBack* aLog) = 0;
    // aOutput points at 16-bit samples owned by the decoder, overwritten by the next call.
    virtual int Decode(unsigned char* aInput, unsigned long aLength, unsigned char*& aOutput,
                       unsigned long& aOutputLength) = 0;
    virtual int Destroy() = 0;
};

extern "C" {
// 0 when aOut is null or *aOut is already set; otherwise *aOut receives a new decoder and 1.
QVSPEEX_EXPORT int CreateSpeexDecoder(ISpeexDecoder** aOut);
// Null is ignored.
QVSPEEX_EXPORT void DestroySpeexDecoder(ISpeexDecoder* aDecoder);
}
