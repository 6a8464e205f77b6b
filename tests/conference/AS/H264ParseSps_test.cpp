// The viewer's SPS reader: x264 streams against ffprobe's picture size, and hand-made units at the
// edges (counts, zero runs, sizes, start codes) written bit by bit.
#include "H264ParseSps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "H264Wire.h"
#include "MediaTools.h"
#include "TestSupport.h"
#include "VideoPattern.h"

namespace {

// Runs the SPS reader on byte strings and compares the size, profile and aspect it reports with
// values known beforehand. ParseRaw passes the bytes as they are, and Parse puts a start code in
// front. Real encoder output covers common picture sizes, while the table from HandCases drives
// one parameterised test through the limits, each unit in three framings. The remaining tests feed
// damaged, short or foreign input, where 0 means refusal.
int ParseRaw(std::string const& aBytes, h264_sps_info& aInfo) {
    return h264_parse_sps(aBytes.data(), static_cast<int>(aBytes.size()), &aInfo);
}
// Behind a 4-byte start code.
int Parse(std::string const& aNal, h264_sps_info& aInfo) {
    // The length is given because the literal starts with zero bytes; without it the string would
    // end up empty.
    return ParseRaw(std::string("\x00\x00\x00\x01", 4) + aNal, aInfo);
}

struct CToolCase {
    int m_width;
    int m_height;
    char const* m_options;
};

TEST(H264ParseSps, X264StreamsGiveTheSizeFfprobeReports) {
    if (!rttest::HaveTool("x264") || !rttest::HaveTool("ffprobe")) GTEST_SKIP() << "x264 or ffprobe missing";
    // 1280x720 fills whole 16-pixel macroblocks, while 1080 lines are coded as 1088 and a width of
    // 1366 as 1376, so those sizes come out right only if cropping is applied. With --tff the
    // height is counted in units of 32 lines: 1440 is 45 of them.
    CToolCase const cases[] = {
        {1280, 720, ""},
        {1920, 1080, ""},
        {1366, 768, ""},
        {1920, 1080, "--tff"},
        {2560, 1440, "--tff"},
        {1280, 720, "--profile high --cqm jvt"},
    };
    rttest::CTempDir dir;
    for (CToolCase const& c : cases) {
        SCOPED_TRACE(std::to_string(c.m_width) + "x" + std::to_string(c.m_height) + " " + c.m_options);
        std::string size = std::to_string(c.m_width) + "x" + std::to_string(c.m_height);
        std::string input = dir.Path() + "/in.yuv", output = dir.Path() + "/out.264", info = dir.Path() + "/info";
        rttest::WriteFile(input, rttest::MakeI420Pattern(c.m_width, c.m_height, 0) +
                                     rttest::MakeI420Pattern(c.m_width, c.m_height, 1));
        ASSERT_EQ(0, rttest::RunShell("x264 --quiet --no-progress --demuxer raw --input-res " + size +
                                      " --fps 10 --threads 1 --preset ultrafast " + c.m_options + " --muxer raw -o " +
                                      output + " " + input + " 2>/dev/null"));
        ASSERT_EQ(0, rttest::RunShell("ffprobe -v error -select_streams v:0 -show_entries stream=width,height "
                                      "-of csv=p=0:s=x " +
                                      output + " > " + info));
        std::string probed = rttest::ReadFile(info);
        // Checks the encoder's stream first, so that a wrong size further down points at the
        // reader and not at the input.
        EXPECT_EQ(size + "\n", probed);
        std::string stream = rttest::ReadFile(output);
        std::vector<rttest::CNalUnit> units = rttest::SplitNalUnits(stream);
        ASSERT_FALSE(units.empty());
        ASSERT_EQ(7, units[0].Type());
        // As the viewer reads a key frame: from the stream's first start code on.
        h264_sps_info sps = {};
        // Everything after the SPS is passed along as well, so the reader has to find its fields
        // without the unit's end being marked for it.
        ASSERT_EQ(1, h264_parse_sps(stream.data() + units[0].m_nOffset,
                                    static_cast<int>(stream.size() - units[0].m_nOffset), &sps));
        EXPECT_EQ(c.m_width, sps.width);
        EXPECT_EQ(c.m_height, sps.height);
        // Byte 0 of a unit is its header; the profile follows in byte 1.
        EXPECT_EQ(static_cast<unsigned char>(units[0].m_bytes[1]), sps.profile_idc);
    }
}

// m_name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores. Width and height are compared only when m_result is not 0.
struct CHandCase {
    char const* m_name;
    rttest::CSpsFields m_fields;
    int m_result;
    int m_width;
    int m_height;
};

// fields is reset from base at the start of a group and otherwise carried on, so a case can depend
// on the lines before the previous push_back; moving one may change its input.
std::vector<CHandCase> HandCases() {
    std::vector<CHandCase> cases;
    rttest::CSpsFields base;
    cases.push_back({"baseline_320x240", base, 1, 320, 240});
    rttest::CSpsFields fields = base;
    // Field coding doubles the height of a map unit: 45 * 2 * 16 = 1440 lines, and 160 * 16 = 2560
    // pixels.
    fields.frameMbsOnly = false;
    fields.widthMbs = 160;
    fields.heightMbs = 45;
    cases.push_back({"fields_45_map_units", fields, 1, 2560, 1440});
    fields = base;
    fields.pocType = 1;
    fields.pocCycle.assign(255, -1);
    cases.push_back({"poc_cycle_255", fields, 1, 320, 240});
    fields.pocCycle.assign(256, -1);
    cases.push_back({"poc_cycle_256", fields, 0, 0, 0});
    fields = base;
    fields.cropping = true;
    // Offsets are left, right, top, bottom in steps of two pixels: 320 - (4 + 4) * 2 = 304 and 240
    // - (2 + 2) * 2 = 232.
    fields.crop = {4, 4, 2, 2};
    cases.push_back({"cropped", fields, 1, 304, 232});
    // 320 - (80 + 80) * 2 leaves a width of 0; the next case gives 240 - 200 * 2 = -160 lines.
    // Both must be refused.
    fields.crop = {80, 80, 0, 0};
    cases.push_back({"cropped_to_zero", fields, 0, 0, 0});
    fields.crop = {0, 0, 200, 0};
    cases.push_back({"cropped_below_zero", fields, 0, 0, 0});
    fields = base;
    // 4096 * 16 = 65536 is the first width refused; 4095 * 16 = 65520 is the largest multiple of
    // 16 below it.
    fields.widthMbs = 4096;
    cases.push_back({"width_65536", fields, 0, 0, 0});
    fields.widthMbs = 4095;
    cases.push_back({"width_65520", fields, 1, 65520, 240});
    fields = base;
    // Profile 100 puts chroma and scaling fields ahead of the picture size, so misreading their
    // length would shift the width and height.
    fields.profile = 100;
    fields.scalingMatrix = true;
    fields.timing = true;
    cases.push_back({"high_scaling_vui", fields, 1, 320, 240});
    return cases;
}

class H264ParseSpsHand : public ::testing::TestWithParam<CHandCase> {};

// A bare unit is told from one behind a start code by its third byte alone, so the bare form
// carries constraint flags that are neither 0 nor 1.
TEST_P(H264ParseSpsHand, SizeOrRefusal) {
    std::string unit = rttest::SpsUnit(GetParam().m_fields);
    unit[2] = '\xC0';
    for (std::string prefix : {std::string(), std::string("\x00\x00\x01", 3), std::string("\x00\x00\x00\x01", 4)}) {
        // Fresh for each framing, so a result cannot be left over from the previous pass.
        h264_sps_info sps = {};
        EXPECT_EQ(GetParam().m_result, ParseRaw(prefix + unit, sps)) << "start code " << prefix.size();
        if (GetParam().m_result) {
            EXPECT_EQ(GetParam().m_width, sps.width);
            EXPECT_EQ(GetParam().m_height, sps.height);
            EXPECT_EQ(GetParam().m_fields.profile, sps.profile_idc);
            EXPECT_EQ(0xC0, sps.constraint_flags);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Units, H264ParseSpsHand, ::testing::ValuesIn(HandCases()),
                         [](::testing::TestParamInfo<CHandCase> const& aInfo) { return aInfo.param.m_name; });

TEST(H264ParseSps, SampleAspectFromTheVui) {
    rttest::CSpsFields fields;
    fields.timing = true;  // extended aspect ratio 1:1
    h264_sps_info sps = {};
    ASSERT_EQ(1, Parse(rttest::SpsUnit(fields), sps));
    EXPECT_EQ(1u, sps.sar_width);
    EXPECT_EQ(1u, sps.sar_height);
    fields.timing = false;
    ASSERT_EQ(1, Parse(rttest::SpsUnit(fields), sps));
    // sps still holds 1 from the first parse, so the reader itself must have written this 0.
    EXPECT_EQ(0u, sps.sar_width);
}

// A zero run longer than any Exp-Golomb code in the width field.
TEST(H264ParseSps, LongZeroRunIsNoSps) {
    rttest::CBitWriter bits;
    bits.Put(66, 8);
    bits.Put(0, 8);
    bits.Put(30, 8);
    bits.Ue(0);
    bits.Ue(0);
    bits.Ue(2);
    bits.Ue(1);
    bits.Put(0, 1);
    // Together with the next Put this makes 40 zeros before the closing 1, where a 32-bit
    // Exp-Golomb code has at most 32. The fields before it are valid, so the refusal comes from
    // the width.
    bits.Put(0, 32);
    bits.Put(0, 8);
    bits.Put(1, 1);
    h264_sps_info sps = {};
    EXPECT_EQ(0, Parse(std::string(1, '\x67') + bits.Finish(), sps));
}

TEST(H264ParseSps, CutAndForeignUnits) {
    h264_sps_info sps = {};
    std::string unit = rttest::SpsUnit(rttest::CSpsFields());
    EXPECT_EQ(0, ParseRaw(std::string("\x00\x00\x01", 3), sps));
    EXPECT_EQ(0, ParseRaw(std::string("\x00\x00\x00", 3), sps));
    EXPECT_EQ(0, ParseRaw(std::string("\x00\x00\x00\x01", 4), sps));
    EXPECT_EQ(0, ParseRaw(std::string("\x00\x00", 2), sps));
    // A complete start code, but 0x65 is a slice of type 5 and not an SPS of type 7.
    EXPECT_EQ(0, ParseRaw(std::string("\x00\x00\x01\x65\x88", 5), sps));
    EXPECT_EQ(0, h264_parse_sps(unit.data(), 0, &sps));
    EXPECT_EQ(0, h264_parse_sps(nullptr, 10, &sps));
    EXPECT_EQ(0, h264_parse_sps(unit.data(), static_cast<int>(unit.size()), nullptr));
    // Only the header: every later bit reads as 1, so every code is 0 and every flag set.
    ASSERT_EQ(1, Parse(std::string(1, '\x67'), sps));
    // A size code of 0 means one macroblock, 16 pixels. The cropping flag is set too, but its
    // offsets are also 0 and take nothing away.
    EXPECT_EQ(16, sps.width);
    EXPECT_EQ(16, sps.height);
    EXPECT_EQ(255, sps.profile_idc);
}

}  // namespace
