// VPlayChannel: the receiving end of one remote video stream, fed one RTP packet at a time; hands
// out each finished frame as RGB565 pixels or as its undecoded H.264 stream.
#pragma once

#include <stdint.h>

#include "H264VideoData.h"

class VideoPlayChannel;

class VPlayChannel {
public:
    enum { INITIAL_WIDTH = 176, INITIAL_HEIGHT = 144 };

    VPlayChannel();
    ~VPlayChannel();
    VPlayChannel(VPlayChannel const&) = delete;
    VPlayChannel& operator=(VPlayChannel const&) = delete;

    // Stores the size and makes the frame collector; returns 0.
    int Init(int aWidth, int aHeight);
    // 1 when aPacket completed a frame of a known size: aData then holds its RGB565 pixels (the
    // last picture decoded at that size when this one did not decode), owned by the channel and
    // valid until the next call. Else 0.
    int ReceivePacket(const unsigned char* aPacket, int aLength, tagH264VideoData& aData);
    // 1 when aPacket completed a frame: aData then holds the SPS size and the frame's Annex-B
    // stream (length 0 when nothing could be rebuilt), owned by the channel. Else 0.
    int ReceivePacketAndGetOneFrameStream(const unsigned char* aPacket, int aLength, tagH264VideoData& aData);

private:
    // Makes aData the RGB565 form of the finished frame's picture; false when no buffer can be had.
    bool ShowPicture(int aWidth, int aHeight, tagH264VideoData& aData);

    VideoPlayChannel* m_pPlayChannel;
    uint16_t* m_pRgb565;
    int m_nWidth;
    int m_nHeight;
};
