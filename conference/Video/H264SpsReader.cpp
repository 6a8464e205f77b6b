/*
 * Finds the picture size and frame rate of one SPS by walking its bits in syntax order.
 * h264_decode_sps strips the emulation prevention bytes first, then the helpers move one shared
 * CBits cursor forward. Fields nobody needs are still read, because variable-length codes leave no
 * other way to find where the next field starts. A helper returns false on a value out of range,
 * which ends the parse before an output is written. Reading past the end does not fail at once; it
 * shows up later in Overrun.
 */
#include "H264SpsReader.h"

namespace {

const unsigned kNalTypeSps = 7;
const unsigned kMaxSpsId = 31;
const unsigned kMaxChromaFormatIdc = 3;
const unsigned kMaxBitDepthMinus8 = 6;
const unsigned kMaxLog2Minus4 = 12;  // frame_num and picture order count lsb
const unsigned kMaxPocType = 2;
const unsigned kMaxRefFramesInPocCycle = 255;
const unsigned kMaxRefFrames = 16;
// sqrt(8 * MaxFS) of the highest level (MaxFS 139264): the most macroblocks along either side.
const unsigned kMaxMbsPerSide = 1055;
const unsigned kExtendedSarIdc = 255;

// Profiles whose SPS carries the chroma format, bit depths and scaling matrices.
bool HasChromaInfo(unsigned aProfile) {
    switch (aProfile) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86: case 118: case 128: case 138: case 139:
    case 134: case 135: case 144:
        return true;
    default:
        return false;
    }
}

// One read position over bytes it does not own. The readers take m_nBit by reference, so each call
// continues where the last one stopped.
class CBits {
public:
    CBits(const unsigned char* aBuffer, unsigned aLength) : m_pBuffer(aBuffer), m_nLength(aLength), m_nBit(0) {}
    uint32_t U(unsigned aCount) { return u(aCount, m_pBuffer, m_nLength, m_nBit); }
    uint32_t Ue() { return ::Ue(m_pBuffer, m_nLength, m_nBit); }
    int32_t Se() { return ::Se(m_pBuffer, m_nLength, m_nBit); }
    // The product is 64 bits wide so that a large length cannot wrap. With 10 bytes, position 80
    // is still fine and 81 is an overrun.
    bool Overrun() const { return m_nBit > 8ull * m_nLength; }

private:
    const unsigned char* m_pBuffer;
    unsigned m_nLength;
    unsigned m_nBit;
};

// Skips one scaling list; false on a delta outside -128..127.
bool SkipScalingList(CBits& aBits, int aSize) {
    int last = 8;
    int next = 8;
    // An overrun ends the loop but still gives true; h264_decode_sps tests Overrun before it uses
    // the size.
    for (int j = 0; j < aSize && !aBits.Overrun(); ++j) {
        if (next != 0) {
            int32_t delta = aBits.Se();
            // last stays within 1..255, so this range also keeps the sum below from going
            // negative: 1 - 128 + 256 = 129.
            if (delta < -128 || delta > 127) return false;
            // With last 8 and delta -8 this gives 0, after which the rest of the list has no bits
            // to read.
            next = (last + delta + 256) % 256;
        }
        if (next != 0) last = next;
    }
    return true;
}

// chroma_format_idc through the scaling matrices; false on an out-of-range value.
bool ReadChromaInfo(CBits& aBits) {
    uint32_t chromaFormat = aBits.Ue();
    if (chromaFormat > kMaxChromaFormatIdc) return false;
    if (chromaFormat == 3) aBits.U(1);  // separate_colour_plane_flag
    // The left operand is read first, so this takes luma and then chroma depth.
    if (aBits.Ue() > kMaxBitDepthMinus8 || aBits.Ue() > kMaxBitDepthMinus8) return false;
    aBits.U(1);  // qpprime_y_zero_transform_bypass_flag
    if (!aBits.U(1)) return true;
    // The first six lists are 4x4 with 16 entries, the others 8x8 with 64; only 4:4:4 has twelve.
    int lists = chromaFormat == 3 ? 12 : 8;
    for (int i = 0; i < lists; ++i) {
        if (aBits.U(1) && !SkipScalingList(aBits, i < 6 ? 16 : 64)) return false;
    }
    return true;
}

bool ReadPictureOrderCount(CBits& aBits) {
    uint32_t type = aBits.Ue();
    if (type > kMaxPocType) return false;
    // Type 0 carries one code, type 1 the offsets below, and type 2 nothing more.
    if (type == 0) return aBits.Ue() <= kMaxLog2Minus4;
    if (type == 1) {
        aBits.U(1);  // delta_pic_order_always_zero_flag
        aBits.Se();
        aBits.Se();
        uint32_t cycle = aBits.Ue();
        if (cycle > kMaxRefFramesInPocCycle) return false;
        for (uint32_t i = 0; i < cycle; ++i) aBits.Se();
    }
    return true;
}

// Reads the VUI up to its timing information; the frame rate, 0 without one.
int ReadVuiFps(CBits& aBits) {
    // Only the value 255 is followed by an explicit ratio; its two 16-bit halves are skipped in
    // one read.
    if (aBits.U(1) && aBits.U(8) == kExtendedSarIdc) aBits.U(32);  // aspect ratio, sar width and height
    if (aBits.U(1)) aBits.U(1);                                     // overscan
    if (aBits.U(1)) {                                               // video signal type
        aBits.U(4);
        if (aBits.U(1)) aBits.U(24);  // colour description
    }
    if (aBits.U(1)) {  // chroma location
        aBits.Ue();
        aBits.Ue();
    }
    if (!aBits.U(1)) return 0;
    uint32_t unitsInTick = aBits.U(32);
    uint32_t timeScale = aBits.U(32);
    bool fixed = aBits.U(1) != 0;
    // Bits past the end read as 0, so cut-off timing fields would look like real numbers; the zero
    // test also protects the division.
    if (aBits.Overrun() || unitsInTick == 0) return 0;
    // Integer division drops the fraction: 60000 / 1001 gives 59, halved to 29 when the fixed flag
    // is set.
    uint32_t fps = timeScale / unitsInTick;
    if (fixed) fps /= 2;
    return fps > INT32_MAX ? 0 : static_cast<int>(fps);
}

}  // namespace

// Writing in place works because out never gets ahead of in. 00 00 03 01 becomes 00 00 01, and the
// zero count restarts after a dropped byte, so in 00 00 03 03 the second 03 stays.
unsigned de_emulation_prevention(unsigned char* aBuffer, unsigned aLength) {
    unsigned out = 0;
    unsigned zeros = 0;
    for (unsigned in = 0; in < aLength; ++in) {
        if (zeros >= 2 && aBuffer[in] == 0x03) {
            zeros = 0;
            continue;
        }
        zeros = aBuffer[in] == 0 ? zeros + 1 : 0;
        aBuffer[out++] = aBuffer[in];
    }
    return out;
}

// The result holds 32 bits; a larger count would push the earliest bits out.
uint32_t u(unsigned aBitCount, const unsigned char* aBuffer, unsigned aLength, unsigned& aStartBit,
           unsigned aPastEndBit) {
    uint32_t value = 0;
    for (unsigned i = 0; i < aBitCount; ++i, ++aStartBit) {
        value <<= 1;
        if (aStartBit / 8 >= aLength) {
            value |= aPastEndBit & 1;
        } else if (aBuffer[aStartBit / 8] & (0x80 >> (aStartBit % 8))) {
            value |= 1;
        }
    }
    return value;
}

// The bits 00101 have two leading zeros: (1 << 2) - 1 = 3, plus the two bits 01 after the marker,
// gives 4.
uint32_t Ue(const unsigned char* aBuffer, unsigned aLength, unsigned& aStartBit, unsigned aPastEndBit) {
    unsigned zeros = 0;
    while (aStartBit / 8 < aLength && !(aBuffer[aStartBit / 8] & (0x80 >> (aStartBit % 8)))) {
        ++zeros;
        ++aStartBit;
    }
    // Steps over the 1 that ends the zero run. If the buffer ended first, this moves the position
    // past the end, so Overrun notices.
    ++aStartBit;
    // Also prevents a shift by 32 or more. 31 zeros reach at most UINT32_MAX - 1, so the error
    // value stays distinct.
    if (zeros > 31) return UINT32_MAX;
    return ((uint32_t(1) << zeros) - 1) + u(zeros, aBuffer, aLength, aStartBit, aPastEndBit);
}

// Codes 1, 2, 3, 4 map to 1, -1, 2, -2. Halving before adding the remainder keeps UINT32_MAX from
// wrapping to 0.
int32_t Se(const unsigned char* aBuffer, unsigned aLength, unsigned& aStartBit, unsigned aPastEndBit) {
    uint32_t k = Ue(aBuffer, aLength, aStartBit, aPastEndBit);
    int32_t magnitude = static_cast<int32_t>(k / 2 + k % 2);
    return (k % 2) ? magnitude : -magnitude;
}

int h264_decode_sps(unsigned char* aBuffer, unsigned aLength, int& aWidth, int& aHeight, int& aFps) {
    if (!aBuffer) return 0;
    // The caller's bytes change even when the parse fails later. Pass a buffer only once: a second
    // run could remove a 03 that belongs to the data.
    aLength = de_emulation_prevention(aBuffer, aLength);
    CBits bits(aBuffer, aLength);
    bits.U(3);  // forbidden_zero_bit, nal_ref_idc
    if (bits.U(5) != kNalTypeSps) return 0;
    uint32_t profile = bits.U(8);
    bits.U(8);  // constraint flags and reserved bits
    bits.U(8);  // level_idc
    if (bits.Ue() > kMaxSpsId) return 0;
    if (HasChromaInfo(profile) && !ReadChromaInfo(bits)) return 0;
    if (bits.Ue() > kMaxLog2Minus4 || !ReadPictureOrderCount(bits)) return 0;
    if (bits.Ue() > kMaxRefFrames) return 0;
    bits.U(1);  // gaps_in_frame_num_value_allowed_flag
    // Ue can return UINT32_MAX; a 32-bit + 1 would turn that into 0 and slip under the limit
    // below.
    uint64_t widthMbs = bits.Ue() + 1ull;
    uint64_t heightMapUnits = bits.Ue() + 1ull;
    // One overrun test here covers everything read so far, since the position never moves back.
    if (bits.Overrun() || widthMbs > kMaxMbsPerSide || heightMapUnits > kMaxMbsPerSide) return 0;

    if (!bits.U(1)) bits.U(1);  // frame_mbs_only_flag, mb_adaptive_frame_field_flag
    bits.U(1);                  // direct_8x8_inference_flag
    // The crop offsets are read only to reach the VUI flag.
    if (bits.U(1)) {            // frame cropping
        for (int i = 0; i < 4; ++i) bits.Ue();
    }
    // From here on nothing fails: if the unit ends after the size, the flag reads as 0 and the
    // rate is 0.
    aFps = bits.U(1) ? ReadVuiFps(bits) : 0;
    aWidth = static_cast<int>(widthMbs * 16);
    // 68 units give 1088 lines, which is what a 1080-line picture reports, as cropping is not
    // applied.
    aHeight = static_cast<int>(heightMapUnits * 16);
    return 1;
}
