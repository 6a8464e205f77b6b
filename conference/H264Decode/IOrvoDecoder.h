// IOrvoDecoder: the H.264 decoder interface (one Annex-B access unit in, one picture out) and the
// plain exports that make and free the library's decoder.
#pragma once

#include "RtBool.h"

// Output formats of SetOutDataFormat; the values between them are accepted but yield no picture.
enum {
    ORVO_DEC_FORMAT_BGR0 = 1,  // 4 bytes per pixel B, G, R, 0, no row gaps
    ORVO_DEC_FORMAT_I420 = 24  // Y, then Cb, then Cr, no row gaps
};

class IOrvoDecoder {
public:
    // Values outside 1 to 24 select I420.
    virtual void SetOutDataFormat(int aFormat) = 0;
    virtual bool IsKeyFrame(unsigned char* aData, int aLength) = 0;
    // True when aData produced a picture: *aOut then points at a buffer of the decoder that the
    // next call overwrites, aOutputLength is its length in bytes. aTimestamp is not used.
    virtual bool DecodeFrame(const unsigned char* aData, int& aLength, unsigned char** aOut,
                             int& aOutputLength, int& aWidth, int& aHeight, unsigned long& aTimestamp) = 0;

protected:
    // Freed only through Wq_DestroyH264Decoder.
    ~IOrvoDecoder() = default;
};

extern "C" {
// FALSE for a null aOut; otherwise *aOut receives a new decoder.
__attribute__((visibility("default"))) BOOL Wq_CreateH264Decoder(IOrvoDecoder** aOut);
// Null is ignored.
__attribute__((visibility("default"))) void Wq_DestroyH264Decoder(IOrvoDecoder* aDecoder);
}
