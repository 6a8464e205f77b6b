/*
 * Builds H.264 test input byte by byte: parameter sets from single bits, and RTP packets from
 * whole access units. SpsUnit writes its fields through CBitWriter, whose Finish turns the bits
 * into escaped bytes. AccessUnitPackets splits an access unit into NAL units, has NalPayloads cut
 * the long ones, and wraps each piece with RtpPacket.
 */
#include "H264Wire.h"

#include "MediaTools.h"

namespace rttest {

std::string RtpPacket(uint16_t aSequence, uint32_t aTimestamp, std::string const& aPayload, bool aMarker,
                      unsigned char aFirstByte) {
    std::string packet;
    packet += static_cast<char>(aFirstByte);
    // The marker takes the top bit and the payload type the low seven: 0xE2 with the marker, 0x62
    // without.
    packet += static_cast<char>((aMarker ? 0x80 : 0) | 98);
    packet += static_cast<char>(aSequence >> 8);
    packet += static_cast<char>(aSequence & 0xFF);
    for (int shift = 24; shift >= 0; shift -= 8) packet += static_cast<char>((aTimestamp >> shift) & 0xFF);
    // The explicit length is needed: the literal starts with a zero byte and would otherwise give
    // an empty string.
    packet += std::string("\0\0\0\x64", 4);
    return packet + aPayload;
}

// Most significant bit first, so Put(5, 3) appends 1, 0, 1. aBits may be 0, which appends nothing,
// and must not exceed 32, the width of the shifted value.
void CBitWriter::Put(uint32_t aValue, unsigned aBits) {
    for (unsigned i = aBits; i-- > 0;) m_bits.push_back(((aValue >> i) & 1) != 0);
}

// Exp-Golomb code: value + 1 in binary, preceded by one zero fewer than it has digits. For 3,
// coded is 100 and the result 00100. 64 bits keep the + 1 from wrapping at the largest value,
// whose 33 digits are also too many for Put.
void CBitWriter::Ue(uint32_t aValue) {
    uint64_t coded = uint64_t(aValue) + 1;
    unsigned bits = 0;
    while ((coded >> bits) > 1) ++bits;
    Put(0, bits);
    for (unsigned i = bits + 1; i-- > 0;) m_bits.push_back(((coded >> i) & 1) != 0);
}

// Positive values map to odd codes and the others to even ones: 1 becomes 1, -1 becomes 2, 8
// becomes 15, -16 becomes 32.
void CBitWriter::Se(int32_t aValue) {
    Ue(aValue > 0 ? uint32_t(2 * int64_t(aValue) - 1) : uint32_t(-2 * int64_t(aValue)));
}

// Works on a copy, so the writer keeps its bits. The stop bit is always added; bits that already
// fill whole bytes gain a final 0x80.
std::string CBitWriter::Finish() const {
    std::vector<bool> bits = m_bits;
    bits.push_back(true);
    while (bits.size() % 8) bits.push_back(false);
    std::string out;
    int zeros = 0;
    for (size_t i = 0; i < bits.size(); i += 8) {
        unsigned char byte = 0;
        for (size_t b = 0; b < 8; ++b) byte = static_cast<unsigned char>(byte << 1 | bits[i + b]);
        // After two zero bytes, a byte of 3 or less would look like a start code or an escape, so
        // 00 00 01 goes out as 00 00 03 01. The count restarts after the 03, and the byte written
        // next counts again if it is zero.
        if (zeros >= 2 && byte <= 3) {
            out += '\x03';
            zeros = 0;
        }
        out += static_cast<char>(byte);
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    return out;
}

// The order of the writes is the syntax itself: a field added, dropped or moved shifts the meaning
// of every bit after it.
std::string SpsUnit(CSpsFields const& aFields) {
    CBitWriter bits;
    bits.Put(aFields.profile, 8);
    bits.Put(0, 8);   // constraint flags
    bits.Put(30, 8);  // level 3.0
    bits.Ue(0);       // seq_parameter_set_id
    if (aFields.profile == 100) {
        bits.Ue(1);  // chroma_format_idc 4:2:0
        bits.Ue(0);
        bits.Ue(0);
        bits.Put(0, 1);
        bits.Put(aFields.scalingMatrix, 1);
        if (aFields.scalingMatrix) {
            bits.Put(1, 1);  // list 0 present: deltas until the next scale is 0
            // The scale starts at 8: +8 makes the first entry 16, then -16 brings it to 0, which
            // ends the deltas and repeats 16 for the rest of the list.
            bits.Se(8);
            bits.Se(-16);
            for (int i = 1; i < 8; ++i) bits.Put(0, 1);
        }
    }
    bits.Ue(0);  // log2_max_frame_num_minus4
    bits.Ue(aFields.pocType);
    if (aFields.pocType == 0) bits.Ue(0);
    if (aFields.pocType == 1) {
        bits.Put(0, 1);
        bits.Se(0);
        bits.Se(0);
        bits.Ue(static_cast<uint32_t>(aFields.pocCycle.size()));
        for (int32_t offset : aFields.pocCycle) bits.Se(offset);
    }
    bits.Ue(1);      // max_num_ref_frames
    bits.Put(0, 1);  // gaps
    // Sizes are stored minus one, so 40 macroblocks (640 pixels) go out as 39; a size of 0 would
    // wrap.
    bits.Ue(aFields.widthMbs - 1);
    bits.Ue(aFields.heightMbs - 1);
    bits.Put(aFields.frameMbsOnly, 1);
    if (!aFields.frameMbsOnly) bits.Put(0, 1);  // mb_adaptive_frame_field_flag
    bits.Put(1, 1);                             // direct_8x8_inference_flag
    bits.Put(aFields.cropping, 1);
    if (aFields.cropping) {
        // Left, right, top, bottom. Unless exactly four values are given, only the bottom is
        // cropped, by 4 units: 8 rows in a 4:2:0 frame-only stream.
        for (size_t i = 0; i < 4; ++i) bits.Ue(aFields.crop.size() == 4 ? aFields.crop[i] : (i == 3 ? 4 : 0));
    }
    bits.Put(aFields.timing, 1);  // vui_parameters_present_flag
    if (aFields.timing) {
        bits.Put(1, 1);  // aspect ratio info: extended, 1:1
        bits.Put(255, 8);
        bits.Put(1, 16);
        bits.Put(1, 16);
        bits.Put(0, 1);  // overscan
        bits.Put(1, 1);  // video signal type with colour description
        bits.Put(5, 3);
        bits.Put(0, 1);
        bits.Put(1, 1);
        bits.Put(0x010101, 24);
        bits.Put(1, 1);  // chroma location
        bits.Ue(0);
        bits.Ue(0);
        bits.Put(1, 1);  // timing
        bits.Put(aFields.unitsInTick, 32);
        // A frame lasts two ticks: unitsInTick 1 with timeScale 50 means 25 frames a second.
        bits.Put(aFields.timeScale, 32);
        bits.Put(aFields.fixedRate, 1);
        bits.Put(0, 4);  // no HRD, no pic_struct, no bitstream restriction
    }
    return std::string(1, '\x67') + bits.Finish();
}

// A unit that fits is returned unchanged, a longer one as FU-A fragments. aMaxPayload must be
// above 2, as each fragment spends two bytes on headers. With a limit of 6, a 10-byte unit gives
// fragments carrying 4, 4 and 1 bytes.
std::vector<std::string> NalPayloads(std::string const& aNal, size_t aMaxPayload) {
    if (aNal.size() <= aMaxPayload) return {aNal};
    std::vector<std::string> fragments;
    unsigned char header = static_cast<unsigned char>(aNal[0]);
    size_t chunk = aMaxPayload - 2;
    // Starts at 1 because the unit's header byte is not sent as data: its top three bits travel in
    // the first fragment byte, its type in the second.
    for (size_t at = 1; at < aNal.size(); at += chunk) {
        unsigned char fu = header & 0x1F;
        if (at == 1) fu |= 0x80;
        if (at + chunk >= aNal.size()) fu |= 0x40;
        std::string fragment;
        fragment += static_cast<char>((header & 0xE0) | 28);
        fragment += static_cast<char>(fu);
        fragments.push_back(fragment + aNal.substr(at, chunk));
    }
    return fragments;
}

// aSequence is advanced in place, so successive access units continue the numbering, and 65535 is
// followed by 0.
std::vector<std::string> AccessUnitPackets(std::string const& aAccessUnit, uint16_t& aSequence, uint32_t aTimestamp,
                                           size_t aMaxPayload) {
    std::vector<std::string> payloads;
    for (CNalUnit const& unit : SplitNalUnits(aAccessUnit)) {
        for (std::string& payload : NalPayloads(unit.m_bytes, aMaxPayload)) payloads.push_back(payload);
    }
    std::vector<std::string> packets;
    for (size_t i = 0; i < payloads.size(); ++i) {
        // The marker goes on the last packet of the access unit, not of each NAL unit.
        packets.push_back(RtpPacket(aSequence++, aTimestamp, payloads[i], i + 1 == payloads.size()));
    }
    return packets;
}

}  // namespace rttest
