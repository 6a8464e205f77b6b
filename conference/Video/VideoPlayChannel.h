// VideoPlayChannel: collects the RTP packets of one received H.264 stream frame by frame, rebuilds
// each frame's Annex-B stream from single NAL unit packets and FU-A fragments, and decodes it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "IOrvoDecoder.h"

class VideoPacket;
class WqSimpleRtpHeader;

// The last decoded picture: packed I420 in the decoder's buffer.
struct tagWqPixmap {
    int width;
    int height;
    unsigned char* data;
    int length;
};

class VideoPlayChannel {
public:
    enum {
        RING_SIZE = 500,                // packets one frame may hold
        INITIAL_BITSTREAM_SIZE = 8192,
        DECODE_SIZE_LIMIT = 1920,       // an SPS at least this large both ways is not decoded
        STREAM_SIZE_LIMIT = 1921        // ... nor handed out undecoded
    };

    VideoPlayChannel();
    ~VideoPlayChannel();
    VideoPlayChannel(VideoPlayChannel const&) = delete;
    VideoPlayChannel& operator=(VideoPlayChannel const&) = delete;

    // 1 when the decoder, the ring, the frame list and the bitstream buffer are there, else 0.
    int Init();
    // 0 only when no decoder can be made.
    int InitDecoder();
    void ReleaseDecoder();

    // Both return 1 when aPacket closed the frame before it (the caller then passes aPacket again
    // to start the next frame), else 0. The first hands out the frame's stream (length 0 when
    // nothing was rebuilt) and the SPS size; the second decodes it into the pixmap.
    int PacketToOneFrameBitstream(const unsigned char* aPacket, int aLength, unsigned char** aOut, int* aOutLength,
                                  int& aWidth, int& aHeight);
    int DecodeH264(const unsigned char* aPacket, int aLength);
    // Decodes one stream into aPixmap; aDecodedLength gets the picture's length on success. Returns 0.
    int Decode(const unsigned char* aBytes, int aLength, int aDuration, tagWqPixmap& aPixmap, uint32_t aTimestamp,
               int& aDecodedLength);

    tagWqPixmap& GetYUV() { return m_pixmap; }
    int GetYUVLen() const { return m_nDecodedLength; }
    // True when the pixmap's bytes are a decoded picture of that size.
    bool HasPicture(int aWidth, int aHeight) const;

private:
    // Stores a packet of the frame being collected; true instead when it belongs to the next frame.
    bool AddPacket(WqSimpleRtpHeader const& aHeader);
    // Rebuilds the frame into the bitstream buffer: its length, or -1 when the frame is dropped
    // (too many packets, no buffer, or an SPS of at least aSizeLimit both ways).
    int BuildBitstream(int aSizeLimit);
    bool ReserveBitstream();
    void AppendUnit(VideoPacket const& aPacket);
    void AppendFragment(VideoPacket const& aPacket);
    void Append(const unsigned char* aBytes, size_t aLength);
    void ReadSpsSize(VideoPacket const& aPacket);
    void StartFrame(uint32_t aTimestamp);

    IOrvoDecoder* m_pDecoder;
    VideoPacket* m_pRing;
    VideoPacket** m_ppFrameList;
    int m_nPacketCount;  // packets of the frame in the ring
    int m_nListCount;
    bool m_bOverflow;    // the frame had more packets than the ring holds
    bool m_bFrameTimestampSet;
    uint32_t m_dwFrameTimestamp;
    uint16_t m_wLastCopiedSequence;
    bool m_bFragmentOpen;  // the last unit copied is an FU-A unit still awaiting fragments
    size_t m_nByteEstimate;
    unsigned char* m_pBitstream;
    size_t m_nBitstreamCapacity;
    size_t m_nBitstreamLength;
    int m_nSpsWidth;
    int m_nSpsHeight;
    tagWqPixmap m_pixmap;
    int m_nDecodedLength;
    int m_nDecodedWidth;
    int m_nDecodedHeight;
};
