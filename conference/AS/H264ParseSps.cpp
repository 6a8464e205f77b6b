/*
 * Reads the profile, constraint flags, picture size and sample aspect from an H.264 sequence
 * parameter set. Most fields have variable length, so h264_parse_sps has to read even those it
 * does not need, in stream order, to bring the shared CSpsBits cursor to the next one; the Skip
 * helpers do only that. Results gather in a copy, and the caller's structure changes only on
 * success.
 */
#include "H264ParseSps.h"

#include "H264SpsReader.h"

namespace {

const unsigned kNalTypeSps = 7;
const unsigned kMaxPocCycle = 255;
const int64_t kMaxSide = 65535;

// Table E-1; index 0 is unspecified (0:1).
const uint16_t kSampleAspect[17][2] = {{0, 1},   {1, 1},   {12, 11}, {10, 11}, {16, 11}, {40, 33},
                                       {24, 11}, {20, 11}, {32, 11}, {80, 33}, {18, 11}, {15, 11},
                                       {64, 33}, {160, 99}, {4, 3},  {3, 2},   {2, 1}};

// Reads past the end as 1 bits; remembers an Exp-Golomb code with too long a zero run.
class CSpsBits {
public:
    CSpsBits(const unsigned char* aBuffer, unsigned aLength) : m_pBuffer(aBuffer), m_nLength(aLength) {}
    uint32_t U(unsigned aCount) { return u(aCount, m_pBuffer, m_nLength, m_nBit, 1); }
    uint32_t Ue() {
        uint32_t value = ::Ue(m_pBuffer, m_nLength, m_nBit, 1);
        if (value == UINT32_MAX) m_bBad = true;
        return value;
    }
    // Maps the unsigned codes 1, 2, 3, 4 to 1, -1, 2, -2; code 0 stays 0.
    int64_t Se() {
        uint32_t k = Ue();
        return (k % 2) ? static_cast<int64_t>(k / 2 + 1) : -static_cast<int64_t>(k / 2);
    }
    bool Bad() const { return m_bBad; }

private:
    const unsigned char* m_pBuffer;
    unsigned m_nLength;
    unsigned m_nBit = 0;
    // Once set it stays set, so a caller can read several fields and test Bad once afterwards.
    bool m_bBad = false;
};

void SkipScalingList(CSpsBits& aBits, int aSize) {
    int last = 8;
    int next = 8;
    for (int j = 0; j < aSize && !aBits.Bad(); ++j) {
        // A next of 0 ends the coded deltas: the remaining entries take no bits from the stream.
        // The double modulo keeps the result in 0 to 255 for negative sums: last 8 with delta -10
        // gives -2, then 254.
        if (next != 0) next = static_cast<int>(((last + aBits.Se()) % 256 + 256) % 256);
        if (next != 0) last = next;
    }
}

void SkipChromaInfo(CSpsBits& aBits) {
    uint32_t chroma = aBits.Ue();
    if (chroma == 3) aBits.U(1);
    aBits.Ue();
    aBits.Ue();
    aBits.U(1);
    if (!aBits.U(1)) return;
    // The first six lists are 4x4 with 16 entries, the others 8x8 with 64; only chroma format 3
    // (4:4:4) has twelve.
    int lists = chroma == 3 ? 12 : 8;
    for (int i = 0; i < lists && !aBits.Bad(); ++i) {
        if (aBits.U(1)) SkipScalingList(aBits, i < 6 ? 16 : 64);
    }
}

// False on a cycle count above any real stream's.
bool SkipPictureOrderCount(CSpsBits& aBits) {
    uint32_t type = aBits.Ue();
    if (type == 0) {
        aBits.Ue();
    } else if (type == 1) {
        aBits.U(1);
        aBits.Se();
        aBits.Se();
        uint32_t count = aBits.Ue();
        // Limits the loop below, whose count comes straight from the stream.
        if (count > kMaxPocCycle) return false;
        for (uint32_t i = 0; i < count; ++i) aBits.Se();
    }
    return true;
}

void ReadSampleAspect(CSpsBits& aBits, h264_sps_info& aInfo) {
    // A width of 0 tells the caller that no aspect is known; it also remains for the idc values 17
    // to 254.
    aInfo.sar_width = 0;
    if (!aBits.U(1) || !aBits.U(1)) return;  // vui_parameters_present_flag, aspect_ratio_info_present_flag
    uint32_t idc = aBits.U(8);
    if (idc == 255) {
        aInfo.sar_width = aBits.U(16);
        aInfo.sar_height = aBits.U(16);
    } else if (idc <= 16) {
        aInfo.sar_width = kSampleAspect[idc][0];
        aInfo.sar_height = kSampleAspect[idc][1];
    }
}

}  // namespace

int h264_parse_sps(const char* aNal, int aLength, h264_sps_info* aInfo) {
    if (!aNal || !aInfo || aLength <= 0) return 0;
    const unsigned char* nal = reinterpret_cast<const unsigned char*>(aNal);
    unsigned length = static_cast<unsigned>(aLength);
    unsigned header = 0;
    if (length > 2 && nal[2] == 1) header = 3;
    if (length > 2 && nal[2] == 0) header = 4;
    // The low five bits of the header byte are the unit type, so 0x67 gives 7. Testing the length
    // first keeps the index inside the buffer.
    if (header >= length || (nal[header] & 0x1F) != kNalTypeSps) return 0;

    CSpsBits bits(nal + header + 1, length - header - 1);
    h264_sps_info info = *aInfo;
    info.profile_idc = static_cast<uint8_t>(bits.U(8));
    info.constraint_flags = static_cast<uint8_t>(bits.U(8));
    bits.U(8);  // level_idc
    bits.Ue();  // seq_parameter_set_id
    if (info.profile_idc > 99) SkipChromaInfo(bits);
    bits.Ue();  // log2_max_frame_num_minus4
    if (!SkipPictureOrderCount(bits) || bits.Bad()) return 0;
    bits.Ue();  // max_num_ref_frames
    bits.U(1);  // gaps_in_frame_num_value_allowed_flag
    int64_t width = (static_cast<int64_t>(bits.Ue()) + 1) * 16;
    int64_t heightUnits = static_cast<int64_t>(bits.Ue()) + 1;
    uint32_t frameMbsOnly = bits.U(1);
    // Without frame_mbs_only the height counts field units, worth 32 lines each: 68 units of 16 or
    // 34 of 32 both give 1088. A bottom crop of 4 in the first case, or 2 in the second, then
    // leaves 1080.
    int64_t height = heightUnits * 16 * (2 - frameMbsOnly);
    if (!frameMbsOnly) bits.U(1);  // mb_adaptive_frame_field_flag
    bits.U(1);                     // direct_8x8_inference_flag
    if (bits.U(1)) {
        // The declarators are evaluated left to right, which keeps the four reads in stream order.
        int64_t left = bits.Ue(), right = bits.Ue(), top = bits.Ue(), bottom = bits.Ue();
        width -= 2 * (left + right);
        height -= (top + bottom) * (frameMbsOnly ? 2 : 4);
    }
    // The 64-bit sums cannot wrap, so a crop larger than the picture shows up here as zero or
    // negative, and the upper limit makes both sides fit the 16-bit fields.
    if (bits.Bad() || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return 0;
    info.width = static_cast<uint16_t>(width);
    info.height = static_cast<uint16_t>(height);
    ReadSampleAspect(bits, info);
    *aInfo = info;
    return 1;
}
