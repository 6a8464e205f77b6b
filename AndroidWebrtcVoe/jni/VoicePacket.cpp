/*
 * Converts between the engine's RTP packet and the session's voice packet, which is 4 bytes longer
 * by its level word.
 */
#include "VoicePacket.h"

#include <string.h>

namespace voicepacket {

unsigned ReadBe32(unsigned char const* aBytes) {
    // The top byte is cast first, as shifting a value of 0x80 or more by 24 would overflow a
    // signed int.
    return (static_cast<unsigned>(aBytes[0]) << 24) | (aBytes[1] << 16) | (aBytes[2] << 8) | aBytes[3];
}

void WriteBe32(unsigned char* aBytes, unsigned aValue) {
    for (int i = 0; i < 4; ++i) aBytes[i] = static_cast<unsigned char>(aValue >> (24 - 8 * i));
}

CLevel ReadLevel(unsigned char const* aPacket) {
    unsigned word = ReadBe32(aPacket + LEVEL_OFFSET);
    // 0x20A01234 gives mixer channel 2, payload length 160 and energy 0x1234.
    return CLevel{word >> 28, (word >> 16) & 0xFFF, word & 0xFFFF};
}

unsigned FromEnginePacket(unsigned char const* aPacket, int aLength, short aEnergy, unsigned aSsrc,
                          unsigned char* aOut) {
    if (!aPacket || aLength <= RTP_HEADER_LENGTH || aLength > MAX_PACKET_LENGTH - 4) return 0;
    unsigned payload = static_cast<unsigned>(aLength) - RTP_HEADER_LENGTH;
    memcpy(aOut, aPacket, RTP_HEADER_LENGTH);
    aOut[0] |= EXTENSION_BIT;
    WriteBe32(aOut + SSRC_OFFSET, aSsrc);
    // The payload is at most 1136 bytes and fits its 12 bits; the mixer channel stays 0. The mask
    // keeps a negative energy out of the upper half.
    WriteBe32(aOut + LEVEL_OFFSET, (payload << 16) | (static_cast<unsigned>(aEnergy) & 0xFFFF));
    memcpy(aOut + HEADER_LENGTH, aPacket + RTP_HEADER_LENGTH, payload);
    return payload + HEADER_LENGTH;
}

unsigned ToEnginePacket(unsigned char const* aPacket, unsigned aLength, unsigned char* aOut) {
    unsigned payload = ReadLevel(aPacket).payloadLength;
    // The payload field can say up to 4095, so the size is tested before the copy.
    if (aLength != payload + HEADER_LENGTH || payload + RTP_HEADER_LENGTH > MAX_PACKET_LENGTH) return 0;
    memcpy(aOut, aPacket, RTP_HEADER_LENGTH);
    aOut[0] &= static_cast<unsigned char>(~EXTENSION_BIT);
    memcpy(aOut + RTP_HEADER_LENGTH, aPacket + HEADER_LENGTH, payload);
    return payload + RTP_HEADER_LENGTH;
}

}  // namespace voicepacket
