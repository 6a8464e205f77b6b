// The voice packet of the audio session: the engine's RTP packet with the extension bit set, the
// sender's id word as SSRC and a level word (mixer channel, payload length, energy) in front of the
// payload. Multi-byte fields are big-endian.
#pragma once

namespace voicepacket {

enum {
    RTP_HEADER_LENGTH = 12,
    HEADER_LENGTH = 16,
    SSRC_OFFSET = 8,
    LEVEL_OFFSET = 12,
    // Both a voice packet and an engine packet are at most this long.
    MAX_PACKET_LENGTH = 1152,
    EXTENSION_BIT = 0x10,
};

unsigned ReadBe32(unsigned char const* aBytes);
void WriteBe32(unsigned char* aBytes, unsigned aValue);

struct CLevel {
    unsigned mixerChannel;   // bits 28-31
    unsigned payloadLength;  // bits 16-27
    unsigned energy;         // bits 0-15
};
CLevel ReadLevel(unsigned char const* aPacket);

// The voice packet of an engine packet of aLength bytes into aOut (MAX_PACKET_LENGTH bytes); its
// length, or 0 for an engine packet of 12 bytes or fewer or of more than 1148.
unsigned FromEnginePacket(unsigned char const* aPacket, int aLength, short aEnergy, unsigned aSsrc,
                          unsigned char* aOut);
// The engine packet of a received voice packet (at least HEADER_LENGTH bytes) into aOut
// (MAX_PACKET_LENGTH bytes); its length, or 0 when the packet's length is not its payload length
// + 16 or the engine packet would be too long.
unsigned ToEnginePacket(unsigned char const* aPacket, unsigned aLength, unsigned char* aOut);

}  // namespace voicepacket
