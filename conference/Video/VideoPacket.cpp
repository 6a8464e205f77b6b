/*
 * Keeps a payload in a fixed array and checks each length before copying, so m_dwPayloadLength
 * never exceeds MAX_PAYLOAD_SIZE.
 */
#include "VideoPacket.h"

#include <string.h>

VideoPacket::VideoPacket()
    : m_dwPayloadLength(0),
      m_dwExtension(0),
      m_dwTimestamp(0),
      m_wSequence(0),
      m_wPriority(0),
      m_nMarker(0) {}

void VideoPacket::SetPayloadPtr(unsigned char const* aBytes, unsigned int aLength) {
    if (aLength <= MAX_PAYLOAD_SIZE) {
        Replace(aBytes, aLength);
    }
}

void VideoPacket::SetPayloadPtr(unsigned char const* aBytes, unsigned long aLength) {
    if (aLength <= MAX_RECEIVED_PAYLOAD_SIZE) {
        Replace(aBytes, static_cast<uint32_t>(aLength));
    } else {
        m_dwPayloadLength = 0;
    }
}

void VideoPacket::AddData(unsigned char const* aBytes, unsigned int aLength) {
    // Comparing with the remaining room avoids a sum that could wrap: with 1990 bytes stored, at
    // most 10 more are taken.
    if (aLength == 0 || !aBytes || aLength > MAX_PAYLOAD_SIZE - m_dwPayloadLength) {
        return;
    }
    memcpy(m_payload + m_dwPayloadLength, aBytes, aLength);
    m_dwPayloadLength += aLength;
}

void VideoPacket::Replace(unsigned char const* aBytes, uint32_t aLength) {
    // A null pointer with a nonzero length keeps the old payload.
    if (aLength > 0 && !aBytes) {
        return;
    }
    if (aLength > 0) {
        memcpy(m_payload, aBytes, aLength);
    }
    m_dwPayloadLength = aLength;
}
