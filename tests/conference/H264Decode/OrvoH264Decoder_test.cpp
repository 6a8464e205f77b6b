// The decoder wrapper against streams and reference pictures made by the ffmpeg tool.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "IOrvoDecoder.h"
#include "MediaTools.h"
#include "OrvoH264Decoder.h"
#include "TestSupport.h"

namespace {

struct CSize {
    int width, height, frames;
};

// Two encodes of different sizes, one after the other in one Annex-B stream.
const CSize kParts[] = {{320, 240, 8}, {176, 144, 6}};

// Gives each test a fresh decoder and its own temporary directory. TearDown also runs after a skip
// in SetUp, when m_pDecoder is still null, and relies on the destroy export accepting null.
class DecoderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!rttest::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
        ASSERT_TRUE(Wq_CreateH264Decoder(&m_pDecoder));
        ASSERT_NE(m_pDecoder, nullptr);
    }
    void TearDown() override { Wq_DestroyH264Decoder(m_pDecoder); }

    std::string Path(char const* aName) const { return m_dir.Path() + "/" + aName; }

    // Baseline, no B-frames, one slice per picture, as the conferencing peers send.
    void Encode(char const* aSource, CSize aSize, char const* aName, char const* aPixFmt = "yuv420p") {
        // The size and rate are options of the lavfi source, giving for example
        // testsrc=size=320x240:rate=15.
        std::string command = "ffmpeg -v error -y -f lavfi -i " + std::string(aSource) + "=size=" +
                              std::to_string(aSize.width) + "x" + std::to_string(aSize.height) +
                              ":rate=15 -frames:v " + std::to_string(aSize.frames) +
                              " -c:v libx264 -bf 0 -threads 1 -pix_fmt " + aPixFmt + " -f h264 " + Path(aName);
        // A fatal assertion leaves only this helper; the calling test runs on and meets its own
        // checks.
        ASSERT_EQ(rttest::RunShell(command), 0) << command;
    }

    // The two-size stream and ffmpeg's own decoding of it, frames kept at their own sizes.
    void MakeResizingStream() {
        Encode("testsrc", kParts[0], "a.264");
        Encode("testsrc2", kParts[1], "b.264");
        // Plain joining gives a valid stream because each encode starts with its own parameter
        // sets, which is also what tells the decoder of the new size.
        m_stream = rttest::ReadFile(Path("a.264")) + rttest::ReadFile(Path("b.264"));
        rttest::WriteFile(Path("ab.264"), m_stream);
        // Without -autoscale 0 ffmpeg would scale the second part to the size of the first. The
        // reference is 8 frames of 115200 bytes followed by 6 of 38016, 1149696 bytes in all.
        std::string command = "ffmpeg -v error -y -i " + Path("ab.264") +
                              " -autoscale 0 -f rawvideo -pix_fmt yuv420p " + Path("ref.yuv");
        ASSERT_EQ(rttest::RunShell(command), 0) << command;
        m_reference = rttest::ReadFile(Path("ref.yuv"));
    }

    bool Decode(std::string const& aUnit) {
        int length = static_cast<int>(aUnit.size());
        unsigned long timestamp = 0;
        // Cleared so that a picture from an earlier call cannot pass for a new one. m_nOutLength
        // is left alone, which lets a test see whether the decoder wrote it.
        m_pOut = nullptr;
        return m_pDecoder->DecodeFrame(reinterpret_cast<const unsigned char*>(aUnit.data()), length, &m_pOut,
                                       m_nOutLength, m_nWidth, m_nHeight, timestamp);
    }

    rttest::CTempDir m_dir;
    IOrvoDecoder* m_pDecoder = nullptr;
    std::string m_stream;
    std::string m_reference;
    // Set by the decoder; the tests read it before the next call and never free it.
    unsigned char* m_pOut = nullptr;
    int m_nOutLength = -1;
    int m_nWidth = 0;
    int m_nHeight = 0;
};

TEST_F(DecoderFixture, ResizingStreamMatchesFfmpegByteForByte) {
    MakeResizingStream();
    std::vector<std::string> units = rttest::SplitAccessUnits(m_stream);
    // One access unit per picture, 8 + 6 = 14, so the loop below can expect a picture from each
    // call with no delay and no final flush.
    ASSERT_EQ(units.size(), size_t(kParts[0].frames + kParts[1].frames));

    size_t offset = 0;
    size_t unit = 0;
    for (CSize part : kParts) {
        size_t frameBytes = size_t(part.width) * part.height * 3 / 2;
        for (int frame = 0; frame < part.frames; ++frame, ++unit) {
            ASSERT_TRUE(Decode(units[unit])) << "unit " << unit;
            ASSERT_EQ(m_nWidth, part.width);
            ASSERT_EQ(m_nHeight, part.height);
            ASSERT_EQ(size_t(m_nOutLength), frameBytes);
            // Guards the memcmp: a reference shorter than expected must fail here and not be read
            // past its end.
            ASSERT_LE(offset + frameBytes, m_reference.size());
            ASSERT_EQ(0, memcmp(m_pOut, m_reference.data() + offset, frameBytes)) << "unit " << unit;
            offset += frameBytes;
        }
    }
    // Catches a reference holding more pictures than the decoder gave.
    EXPECT_EQ(offset, m_reference.size());
}

TEST_F(DecoderFixture, ParameterSetsAloneGiveNoPictureUntilTheSlice) {
    MakeResizingStream();
    std::vector<rttest::CNalUnit> nals = rttest::SplitNalUnits(m_stream);
    ASSERT_GE(nals.size(), 3u);
    ASSERT_EQ(nals[0].Type(), 7);
    ASSERT_EQ(nals[1].Type(), 8);
    // The length is explicit because the text begins with zero bytes. m_bytes holds a unit without
    // its start code, so one is put back before each call.
    std::string startCode("\0\0\0\1", 4);
    // The sequence and picture parameter sets go in by separate calls, so the decoder must
    // remember both until the slice arrives.
    EXPECT_FALSE(Decode(startCode + nals[0].m_bytes));
    EXPECT_EQ(m_nOutLength, 0);
    EXPECT_FALSE(Decode(startCode + nals[1].m_bytes));

    // The first slice of the stream (after any SEI) now decodes on its own.
    size_t slice = 2;
    while (nals[slice].Type() != 5) ++slice;
    EXPECT_TRUE(Decode(startCode + nals[slice].m_bytes));
    EXPECT_EQ(m_nWidth, kParts[0].width);
    EXPECT_EQ(m_nHeight, kParts[0].height);
}

TEST_F(DecoderFixture, EmptyAndDamagedInputGiveNoPicture) {
    int length = 0;
    unsigned long timestamp = 0;
    unsigned char byte = 0;
    // A marker value: the three calls below must return before they write any output.
    m_nOutLength = 7;
    EXPECT_FALSE(m_pDecoder->DecodeFrame(nullptr, length, &m_pOut, m_nOutLength, m_nWidth, m_nHeight, timestamp));
    EXPECT_FALSE(m_pDecoder->DecodeFrame(&byte, length, &m_pOut, m_nOutLength, m_nWidth, m_nHeight, timestamp));
    length = -3;
    EXPECT_FALSE(m_pDecoder->DecodeFrame(&byte, length, &m_pOut, m_nOutLength, m_nWidth, m_nHeight, timestamp));
    EXPECT_EQ(m_nOutLength, 7);  // untouched for empty input

    // Unlike empty input, bytes that cannot be decoded do reset the output length to 0. The slice
    // here comes with no parameter sets before it.
    std::string junk("\0\0\0\1\x65\x88\x84\x21\xff\xfe\x00\x00\x03\x01", 14);
    EXPECT_FALSE(Decode(junk));
    EXPECT_EQ(m_nOutLength, 0);
    EXPECT_FALSE(Decode(std::string(1, '\x67')));
}

TEST_F(DecoderFixture, FormatsOtherThanTheTwoPictureFormatsDecodeNothing) {
    MakeResizingStream();
    std::vector<std::string> units = rttest::SplitAccessUnits(m_stream);
    for (int format : {2, 12, 23}) {
        m_pDecoder->SetOutDataFormat(format);
        // The decoder accepts these formats but has no conversion for them: the call succeeds, and
        // the 5 must be overwritten with 0.
        m_nOutLength = 5;
        EXPECT_TRUE(Decode(units[0])) << format;
        EXPECT_EQ(m_nOutLength, 0) << format;
        EXPECT_EQ(m_pOut, nullptr) << format;
    }
    // Out of range selects I420; nothing was decoded before, so the IDR unit comes first here too.
    for (int format : {0, 25, -1}) {
        m_pDecoder->SetOutDataFormat(format);
        // The getter is reached through the concrete class, so the cast depends on the factory
        // making a COrvoH264Decoder.
        EXPECT_EQ(static_cast<COrvoH264Decoder*>(m_pDecoder)->GetOutDataFormat(), ORVO_DEC_FORMAT_I420) << format;
    }
    ASSERT_TRUE(Decode(units[0]));
    EXPECT_EQ(m_nOutLength, kParts[0].width * kParts[0].height * 3 / 2);
}

TEST_F(DecoderFixture, Bgr0OutputFollowsFfmpegWithinRounding) {
    MakeResizingStream();
    std::string command = "ffmpeg -v error -y -i " + Path("a.264") + " -frames:v 1 -f rawvideo -pix_fmt bgr0 " +
                          Path("ref.bgr0");
    ASSERT_EQ(rttest::RunShell(command), 0) << command;
    std::string reference = rttest::ReadFile(Path("ref.bgr0"));
    m_pDecoder->SetOutDataFormat(ORVO_DEC_FORMAT_BGR0);

    // The joined stream begins with a.264, so its first unit is the very picture ffmpeg converted.
    ASSERT_TRUE(Decode(rttest::SplitAccessUnits(m_stream)[0]));
    ASSERT_EQ(m_nWidth, kParts[0].width);
    ASSERT_EQ(m_nHeight, kParts[0].height);
    ASSERT_EQ(size_t(m_nOutLength), reference.size());
    int worst = 0;
    for (size_t i = 0; i < reference.size(); ++i) {
        // The fourth byte of a pixel must be exactly 0; ffmpeg's value for it is not compared.
        if (i % 4 == 3) {
            ASSERT_EQ(m_pOut[i], 0) << i;
            continue;
        }
        // Both sides are widened from unsigned bytes. As a signed char, 200 would read as -56 and
        // spoil the difference.
        worst = std::max(worst, std::abs(int(m_pOut[i]) - int(static_cast<unsigned char>(reference[i]))));
    }
    EXPECT_LE(worst, 3);
}

// Only 8-bit 4:2:0 pictures have the planes the output is made from; libavcodec gives monochrome
// streams 4:2:0 planes with grey chroma.
TEST_F(DecoderFixture, OnlyEightBit420PicturesAreOutput) {
    struct {
        char const* pixFmt;
        bool picture;
    } const kCases[] = {{"yuv444p", false}, {"yuv422p", false}, {"yuv420p10le", false}, {"gray", true}};
    for (auto const& testCase : kCases) {
        Encode("testsrc", {64, 48, 1}, "other.264", testCase.pixFmt);
        std::string stream = rttest::ReadFile(Path("other.264"));
        for (int format : {ORVO_DEC_FORMAT_I420, ORVO_DEC_FORMAT_BGR0}) {
            IOrvoDecoder* decoder = nullptr;
            // A new decoder for each format, so no parameter sets or pictures carry over from the
            // case before.
            ASSERT_TRUE(Wq_CreateH264Decoder(&decoder));
            decoder->SetOutDataFormat(format);
            int length = static_cast<int>(stream.size());
            unsigned long timestamp = 0;
            // The whole file goes in as one call, which works because it holds a single picture.
            EXPECT_EQ(decoder->DecodeFrame(reinterpret_cast<const unsigned char*>(stream.data()), length, &m_pOut,
                                           m_nOutLength, m_nWidth, m_nHeight, timestamp),
                      testCase.picture)
                << testCase.pixFmt << " format " << format;
            Wq_DestroyH264Decoder(decoder);
        }
    }
}

TEST(DecoderExports, FactoryRefusesANullSlotAndDestroyIgnoresNull) {
    EXPECT_EQ(Wq_CreateH264Decoder(nullptr), FALSE);
    Wq_DestroyH264Decoder(nullptr);
    IOrvoDecoder* decoder = nullptr;
    ASSERT_EQ(Wq_CreateH264Decoder(&decoder), TRUE);
    // Null data of length 0 is answered with true, so a true result does not prove that there is
    // any data.
    EXPECT_TRUE(decoder->IsKeyFrame(nullptr, 0));
    EXPECT_EQ(static_cast<COrvoH264Decoder*>(decoder)->GetOutDataFormat(), ORVO_DEC_FORMAT_I420);
    Wq_DestroyH264Decoder(decoder);
}

}  // namespace
