// Golden video wire forms for tests, written from the formats themselves: RTP packets laid out
// byte by byte, H.264 sequence parameter sets written bit by bit, and RFC 6184 payloads.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace rttest {

// 12-byte RTP header (version 2, no padding, extension or contributing sources unless aFirstByte
// says so; payload type 98, SSRC 100), then the payload.
std::string RtpPacket(uint16_t aSequence, uint32_t aTimestamp, std::string const& aPayload, bool aMarker = false,
                      unsigned char aFirstByte = 0x80);

// Writes RBSP bits most significant first.
class CBitWriter {
public:
    void Put(uint32_t aValue, unsigned aBits);
    void Ue(uint32_t aValue);
    void Se(int32_t aValue);
    // The bits with the RBSP stop bit, byte aligned, emulation prevention inserted.
    std::string Finish() const;

private:
    std::vector<bool> m_bits;
};

struct CSpsFields {
    unsigned profile = 66;
    unsigned widthMbs = 20;   // pic_width_in_mbs_minus1 + 1
    unsigned heightMbs = 15;  // pic_height_in_map_units_minus1 + 1
    unsigned pocType = 2;
    std::vector<int32_t> pocCycle;  // offsets of picture order count type 1
    bool scalingMatrix = false;     // high profiles: one 4x4 list present, with deltas
    bool cropping = false;
    // Offsets left, right, top, bottom when cropping; empty: bottom 4 only.
    std::vector<uint32_t> crop;
    bool frameMbsOnly = true;  // false: field pictures, heightMbs counts map units
    bool timing = false;
    uint32_t unitsInTick = 1;
    uint32_t timeScale = 30;
    bool fixedRate = false;
};
// The whole NAL unit: header byte 0x67, then the RBSP.
std::string SpsUnit(CSpsFields const& aFields);

// One NAL unit (no start code) as RTP payloads: itself when it fits aMaxPayload, else FU-A
// fragments carrying at most aMaxPayload - 2 bytes of the unit each.
std::vector<std::string> NalPayloads(std::string const& aNal, size_t aMaxPayload);
// Every NAL unit of an Annex-B access unit as RTP packets of one timestamp, numbered on from
// aSequence, the marker on the last.
std::vector<std::string> AccessUnitPackets(std::string const& aAccessUnit, uint16_t& aSequence, uint32_t aTimestamp,
                                           size_t aMaxPayload);

}  // namespace rttest
