// COrvoH264Decoder: the libavcodec H.264 decoder behind IOrvoDecoder, giving packed I420 or BGR0.
#pragma once

#include <stddef.h>

#include <vector>

#include "IOrvoDecoder.h"

struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

class COrvoH264Decoder : public IOrvoDecoder {
public:
    COrvoH264Decoder();
    virtual ~COrvoH264Decoder();
    COrvoH264Decoder(COrvoH264Decoder const&) = delete;
    COrvoH264Decoder& operator=(COrvoH264Decoder const&) = delete;

    void SetOutDataFormat(int aFormat) override;
    bool IsKeyFrame(unsigned char* aData, int aLength) override;
    bool DecodeFrame(const unsigned char* aData, int& aLength, unsigned char** aOut, int& aOutputLength, int& aWidth,
                     int& aHeight, unsigned long& aTimestamp) override;

    int GetOutDataFormat() const { return m_nOutFormat; }

private:
    // One access unit in; true when the decoder gave back a 4:2:0 8-bit picture in m_pFrame.
    bool DecodeAccessUnit(const unsigned char* aData, int aLength);
    // Write the picture into the output buffer: its length, or -1 when it cannot be had.
    int CopyI420();
    int ConvertBgr0();
    // Keeps an output buffer of at least aSize bytes; false when it cannot be had.
    bool ReserveOutput(size_t aSize, bool aReplace);

    const AVCodec* m_pCodec;
    AVCodecContext* m_pContext;
    AVFrame* m_pFrame;
    AVPacket* m_pPacket;
    unsigned char* m_pOutput;
    size_t m_nOutputSize;
    int m_nOutFormat;
    int m_nWidth;
    int m_nHeight;
    // The decoder reads up to its padding size past a packet's end: access units are copied here first.
    std::vector<unsigned char> m_input;
};
