// The SPS reader against parameter sets written bit by bit from the H.264 syntax and one made by x264.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "H264SpsReader.h"
#include "H264Wire.h"
#include "MediaTools.h"
#include "TestSupport.h"

namespace {

struct CResult {
    int rv, width, height, fps;
};

// Takes the unit by value because the reader gets a writable pointer. Width, height and fps start
// at -1, so a caller can tell a value the reader wrote from one it left alone. An empty unit still
// passes a non-null pointer, with length 0.
CResult Read(std::string aUnit) {
    CResult result{0, -1, -1, -1};
    result.rv = h264_decode_sps(reinterpret_cast<unsigned char*>(&aUnit[0]), static_cast<unsigned>(aUnit.size()),
                                result.width, result.height, result.fps);
    return result;
}

// Sizes are in macroblocks of 16 pixels: 20 by 15 stands for 320 by 240.
rttest::CSpsFields Fields(unsigned aWidthMbs, unsigned aHeightMbs) {
    rttest::CSpsFields fields;
    fields.widthMbs = aWidthMbs;
    fields.heightMbs = aHeightMbs;
    return fields;
}

TEST(H264SpsReader, ReadsWholeMacroblockSizeAndFrameRate) {
    // Rows 2 to 7 get their remaining fields by index after the table, so a row added or moved
    // here means changing those indexes too. The expected size is macroblocks times 16, as in 68 *
    // 16 = 1088 lines.
    struct {
        char const* name;
        rttest::CSpsFields fields;
        int width, height, fps;
    } cases[] = {
        {"baseline", Fields(20, 15), 320, 240, 0},
        {"1088 lines, no cropping applied", Fields(120, 68), 1920, 1088, 0},
        {"poc type 0", Fields(11, 9), 176, 144, 0},
        {"poc type 1 with a cycle", Fields(40, 30), 640, 480, 0},
        {"high profile, scaling list skipped", Fields(80, 45), 1280, 720, 0},
        {"timing 30", Fields(20, 15), 320, 240, 30},
        {"timing 30, fixed rate halves", Fields(20, 15), 320, 240, 15},
        {"timing with no units in a tick", Fields(20, 15), 320, 240, 0},
    };
    cases[2].fields.pocType = 0;
    cases[3].fields.pocType = 1;
    // The offsets are signed, so both signs and a value that needs a long code must be read past
    // correctly before the size can be found.
    cases[3].fields.pocCycle = {1, -2, 300};
    cases[4].fields.profile = 100;
    cases[4].fields.scalingMatrix = true;
    // Cropping is switched on here, yet the row expects the full 80 * 16 by 45 * 16, that is 1280
    // by 720.
    cases[4].fields.cropping = true;
    // Row 5 has timing alone and expects 30. Row 6 adds the fixed rate flag and expects half, 15.
    // Row 7 has zero units in a tick, which is the divisor of the rate, and expects 0.
    for (int i = 5; i < 8; ++i) cases[i].fields.timing = true;
    cases[6].fields.fixedRate = true;
    cases[7].fields.unitsInTick = 0;

    for (auto const& testCase : cases) {
        CResult result = Read(rttest::SpsUnit(testCase.fields));
        EXPECT_EQ(result.rv, 1) << testCase.name;
        EXPECT_EQ(result.width, testCase.width) << testCase.name;
        EXPECT_EQ(result.height, testCase.height) << testCase.name;
        EXPECT_EQ(result.fps, testCase.fps) << testCase.name;
    }
}

TEST(H264SpsReader, RefusesOtherUnitsShortUnitsAndIllegalValues) {
    std::string sps = rttest::SpsUnit(Fields(20, 15));
    rttest::CSpsFields longCycle = Fields(20, 15);
    longCycle.pocType = 1;
    // The standard allows at most 255 offsets in a cycle, so 256 is the first count to be refused.
    longCycle.pocCycle.assign(256, 1);
    std::string tooWide = rttest::SpsUnit(Fields(1056, 15));

    // Lengths are given for literals with zero bytes, which would otherwise end the string early.
    // The first row alters just the header byte: the low five bits of 0x68 give type 8, where 0x67
    // gives 7. The last row puts 64 zero bits after the level byte, too many for an Exp-Golomb
    // code that has to fit 32 bits.
    struct {
        char const* name;
        std::string unit;
    } const cases[] = {
        {"PPS header", std::string(1, '\x68') + sps.substr(1)},
        {"cut before the size", sps.substr(0, 6)},
        {"header only", sps.substr(0, 1)},
        {"empty", std::string()},
        {"256 poc cycle offsets", rttest::SpsUnit(longCycle)},
        {"1056 macroblocks wide", tooWide},
        {"32 leading zero bits", std::string("\x67\x42\x00\x1e", 4) + std::string(8, '\0') + "\xff"},
    };
    for (auto const& testCase : cases) {
        CResult result = Read(testCase.unit);
        EXPECT_EQ(result.rv, 0) << testCase.name;
        // A refusal must leave the caller's width and height as they were, here the -1 set by
        // Read.
        EXPECT_EQ(result.width, -1) << testCase.name;
        EXPECT_EQ(result.height, -1) << testCase.name;
    }
    int width = 0, height = 0, fps = 0;
    // Called directly because Read can't pass a null pointer. The length of 10 checks that the
    // pointer itself is tested.
    EXPECT_EQ(h264_decode_sps(nullptr, 10, width, height, fps), 0);
}

TEST(H264SpsReader, ReadsTheParameterSetOfAnX264Stream) {
    // Without the tool the test is skipped, not failed.
    if (!rttest::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    rttest::CTempDir dir;
    std::string path = dir.Path() + "/s.264";
    ASSERT_EQ(rttest::RunShell("ffmpeg -v error -y -f lavfi -i testsrc=size=352x288:rate=25 -frames:v 1 "
                               "-c:v libx264 -profile:v high -pix_fmt yuv420p -f h264 " + path),
              0);
    std::vector<rttest::CNalUnit> units = rttest::SplitNalUnits(rttest::ReadFile(path));
    ASSERT_FALSE(units.empty());
    ASSERT_EQ(units[0].Type(), 7);
    CResult result = Read(units[0].m_bytes);
    EXPECT_EQ(result.rv, 1);
    EXPECT_EQ(result.width, 352);
    EXPECT_EQ(result.height, 288);
    EXPECT_EQ(result.fps, 50);  // x264 writes time_scale 50, one unit a tick, no fixed rate: not halved
}

TEST(H264SpsReader, EmulationPreventionBytesAreRemovedInPlace) {
    // A 3 is dropped after two zeros, also at the very end of the data. In the second row the
    // count starts again after the first removal, so both 3s go. In the third row one zero comes
    // before each 3, so both stay.
    struct {
        std::string in, out;
    } const cases[] = {
        {std::string("\x00\x00\x03\x01", 4), std::string("\x00\x00\x01", 3)},
        {std::string("\x00\x00\x03\x00\x00\x03", 6), std::string("\x00\x00\x00\x00", 4)},
        {std::string("\x00\x03\x00\x03", 4), std::string("\x00\x03\x00\x03", 4)},
        {std::string("\x00\x00\x00\x03", 4), std::string("\x00\x00\x00", 3)},
        {std::string("\x12\x00\x00\x03", 4), std::string("\x12\x00\x00", 3)},
    };
    for (auto const& testCase : cases) {
        // Works on a copy because the bytes are moved within the buffer. The returned length marks
        // what is valid, and what lies behind it isn't compared.
        std::string bytes = testCase.in;
        unsigned length = de_emulation_prevention(reinterpret_cast<unsigned char*>(&bytes[0]),
                                                  static_cast<unsigned>(bytes.size()));
        EXPECT_EQ(bytes.substr(0, length), testCase.out);
    }
}

TEST(H264SpsReader, BitReadersFollowExpGolombCodes) {
    // 1 | 010 | 011 | 00100 | 00111 | 0001000 ...: ue 0, 1, 2, 3, 6, 7
    const unsigned char codes[] = {0xA6, 0x43, 0x88, 0x00};
    unsigned bit = 0;
    // A code with n leading zeros is n + 1 further bits minus 1: 00111 has two zeros, then 111 =
    // 7, so 6. The six codes take 1 + 3 + 3 + 5 + 5 + 7 = 24 bits.
    for (uint32_t expected : {0u, 1u, 2u, 3u, 6u, 7u}) EXPECT_EQ(Ue(codes, sizeof(codes), bit), expected);
    EXPECT_EQ(bit, 24u);

    bit = 1;  // 010 011 00100 00111: se 1, -1, 2, -3
    // Signed codes map odd values to positive and even ones to negative numbers: 1, 2, 3, 6 become
    // 1, -1, 2, -3.
    for (int32_t expected : {1, -1, 2, -3}) EXPECT_EQ(Se(codes, sizeof(codes), bit), expected);

    bit = 0;
    EXPECT_EQ(u(12, codes, sizeof(codes), bit), 0xA64u);
    bit = 28;  // past the end the bits read 0 and the position still moves on
    EXPECT_EQ(u(8, codes, sizeof(codes), bit), 0u);
    EXPECT_EQ(bit, 36u);
}

}  // namespace
