/*
 * Turns the RTP packets of one stream into RGB565 pictures or frame bitstreams, with
 * VideoPlayChannel doing the collecting and decoding. Init has to come first; until then both
 * receive methods return 0. When a packet completes a frame, the result is taken and the same
 * packet is passed in a second time. The pixel buffer is reused from frame to frame and replaced
 * only when the size changes.
 */
#include "VPlayChannel.h"

#include <stdio.h>
#include <stdlib.h>

#include "VideoPlayChannel.h"
#include "YuvToRgb.h"

VPlayChannel::VPlayChannel()
    : m_pPlayChannel(nullptr), m_pRgb565(nullptr), m_nWidth(INITIAL_WIDTH), m_nHeight(INITIAL_HEIGHT) {}

VPlayChannel::~VPlayChannel() {
    delete m_pPlayChannel;
    free(m_pRgb565);
}

int VPlayChannel::Init(int aWidth, int aHeight) {
    m_nWidth = aWidth;
    m_nHeight = aHeight;
    printf("--- Init, w = %d, h = %d\n", aWidth, aHeight);
    // A repeated Init drops the old collector with whatever it had gathered.
    delete m_pPlayChannel;
    m_pPlayChannel = new VideoPlayChannel();
    m_pPlayChannel->Init();
    return 0;
}

int VPlayChannel::ReceivePacket(const unsigned char* aPacket, int aLength, tagH264VideoData& aData) {
    if (!m_pPlayChannel || m_pPlayChannel->DecodeH264(aPacket, aLength) != 1) return 0;
    tagWqPixmap const& pixmap = m_pPlayChannel->GetYUV();
    int result = 0;
    // Converted before the packet is passed again, while the collector still holds the finished
    // frame.
    if (pixmap.width > 0 && pixmap.height > 0) result = ShowPicture(pixmap.width, pixmap.height, aData) ? 1 : 0;
    m_pPlayChannel->DecodeH264(aPacket, aLength);
    return result;
}

bool VPlayChannel::ShowPicture(int aWidth, int aHeight, tagH264VideoData& aData) {
    // The null test matters for the first frame: the stored size may already match although no
    // buffer exists yet.
    if (!m_pRgb565 || aWidth != m_nWidth || aHeight != m_nHeight) {
        free(m_pRgb565);
        // Zeroed: a size known only from the SPS shows black until a picture of it decodes.
        m_pRgb565 = static_cast<uint16_t*>(calloc(static_cast<size_t>(aWidth) * aHeight, 3));
        // A failed allocation stores size 0 rather than a size no buffer backs.
        m_nWidth = m_pRgb565 ? aWidth : 0;
        m_nHeight = m_pRgb565 ? aHeight : 0;
        if (!m_pRgb565) return false;
    }
    // Otherwise the buffer keeps its earlier content, and that is what aData shows.
    if (m_pPlayChannel->HasPicture(aWidth, aHeight)) {
        I420ToRGB565(m_pPlayChannel->GetYUV().data, aWidth, aHeight, m_pRgb565);
    }
    aData.width = aWidth;
    aData.height = aHeight;
    // RGB565 takes two bytes per pixel: 176 x 144 gives 50688.
    aData.length = aWidth * aHeight * 2;
    aData.data = reinterpret_cast<unsigned char*>(m_pRgb565);
    return true;
}

int VPlayChannel::ReceivePacketAndGetOneFrameStream(const unsigned char* aPacket, int aLength,
                                                    tagH264VideoData& aData) {
    // Cleared first, so an early return leaves no old length behind.
    aData.length = 0;
    if (!m_pPlayChannel) return 0;
    int result = m_pPlayChannel->PacketToOneFrameBitstream(aPacket, aLength, &aData.data, &aData.length, aData.width,
                                                           aData.height);
    // Passed again it only starts the next frame, leaving aData as it is.
    if (result == 1) {
        m_pPlayChannel->PacketToOneFrameBitstream(aPacket, aLength, &aData.data, &aData.length, aData.width,
                                                  aData.height);
    }
    return result;
}
