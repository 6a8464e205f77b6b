// Golden bytes of media packages, written from the frame layouts: a session application-data message
// (209) whose payload is a video RTP package (one audio/video control byte, then the RTP header, marker
// in byte 1, big-endian sequence and timestamp), an application-sharing package (package count at
// payload byte 8, index at 9) or a media-play package (u32 sequence id at 8, index at 24, last mark at
// 28). Shared by the buffer, session and fuzz tests and the benchmark.
#pragma once

#include <string>

#include "PduWire.h"

namespace rttest {

unsigned const kMediaSource = 0x01200101;
unsigned const kMediaDestination = 0x01200205;

// The 32-byte header of a 209 message with the data flag as its id.
inline std::string AppDataHeader(unsigned aFlag, unsigned aDestination = kMediaDestination,
                                 unsigned aSource = kMediaSource, unsigned aPriority = 2) {
    return CWireBytes().U16(209).Sid(aDestination).Sid(aSource).U32(aFlag).U16(aPriority);
}

// A video package's payload: control type, RTP version byte, marker and payload type 96, sequence,
// timestamp, SSRC, then aBody.
inline std::string VideoPayload(unsigned short aSequence, unsigned aTimestamp, bool aMarker,
                                std::string const& aBody = "v") {
    std::string bytes;
    bytes += static_cast<char>(0x21);
    bytes += static_cast<char>(0x80);
    bytes += static_cast<char>((aMarker ? 0x80 : 0x00) | 96);
    bytes += static_cast<char>(aSequence >> 8);
    bytes += static_cast<char>(aSequence & 0xFF);
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((aTimestamp >> shift) & 0xFF);
    bytes += std::string("\x11\x22\x33\x44", 4);
    return bytes + aBody;
}

inline std::string VideoMessage(unsigned aFlag, unsigned short aSequence, unsigned aTimestamp, bool aMarker,
                                std::string const& aBody = "v") {
    return AppDataHeader(aFlag) + VideoPayload(aSequence, aTimestamp, aMarker, aBody);
}

// Eight bytes of the component's own header, the count and the index, then aBody.
inline std::string ASPayload(unsigned char aCount, unsigned char aIndex, std::string const& aBody = "s") {
    std::string bytes("ashdr-08", 8);
    bytes += static_cast<char>(aCount);
    bytes += static_cast<char>(aIndex);
    return bytes + aBody;
}

inline std::string ASMessage(unsigned aFlag, unsigned char aCount, unsigned char aIndex) {
    return AppDataHeader(aFlag) + ASPayload(aCount, aIndex);
}

inline std::string MPPayload(unsigned aSequenceId, unsigned aIndex, unsigned aMark) {
    CWireBytes wire;
    wire.Raw("mphdr-08").U32(aSequenceId).Raw(std::string(12, '\0')).U32(aIndex).U32(aMark);
    return wire.Get() + "m";
}

inline std::string MPMessage(unsigned aFlag, unsigned aSequenceId, unsigned aIndex, unsigned aMark) {
    return AppDataHeader(aFlag) + MPPayload(aSequenceId, aIndex, aMark);
}

}  // namespace rttest
