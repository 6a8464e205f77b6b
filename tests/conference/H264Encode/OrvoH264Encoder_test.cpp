/*
 * Drives the H.264 encoder wrapper through its exported factory and checks return codes, bit
 * rates, the layout of the output units and colour conversion. Generated pictures go through
 * EncodeFrame, the units it reports are copied into Frame records, and Joined turns those into a
 * stream. Tests on EncoderToolTest write that stream to a temporary file and let ffprobe, ffmpeg
 * or x264 judge it; they are skipped when the tools are absent, while the other tests need only
 * the library. An encoder must be created and then initialised with success before it encodes;
 * until then its setters and getters answer 0.
 */
#include "OrvoH264Encoder.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "MediaTools.h"
#include "RGB2YUV.h"
#include "TestSupport.h"
#include "VideoPattern.h"

namespace {

// Lets unique_ptr release an encoder through the export that pairs with the factory, not with
// delete.
struct EncoderDeleter {
    void operator()(IOrvoEncoder* aEncoder) const { Wq_DestroyH264Encoder(aEncoder); }
};
typedef std::unique_ptr<IOrvoEncoder, EncoderDeleter> EncoderPtr;

// Uses EXPECT because a fatal assertion cannot stand in a function that returns a value. If
// creation fails, the pointer stays null.
EncoderPtr MakeEncoder() {
    IOrvoEncoder* encoder = nullptr;
    EXPECT_TRUE(Wq_CreateH264Encoder(&encoder));
    return EncoderPtr(encoder);
}

OrvoVideoCodecParam CameraParam(int aWidth, int aHeight, int aFormat = VIDEO_FORMAT_I420, int aFps = 15) {
    // Fields not set below, among them qp, sliceSize and bitRate, keep the values the record
    // starts with.
    OrvoVideoCodecParam param;
    param.width = aWidth;
    param.height = aHeight;
    param.fps = aFps;
    param.inputFormat = aFormat;
    return param;
}

// An encoder initialised for a camera picture; null when Initialize failed.
EncoderPtr OpenEncoder(int aWidth, int aHeight, int aFormat = VIDEO_FORMAT_I420, int aSliceSize = 0) {
    EncoderPtr encoder = MakeEncoder();
    OrvoVideoCodecParam param = CameraParam(aWidth, aHeight, aFormat);
    param.sliceSize = aSliceSize;
    if (encoder->Initialize(param, false) != 0) {
        ADD_FAILURE() << "Initialize failed";
        // Callers check the pointer with ASSERT_TRUE, so a null ends their test before the encoder
        // is used.
        encoder.reset();
    }
    return encoder;
}

// One encoded frame as the wrapper reported it.
struct Frame {
    // One of the ORVO_FRAME_ values, or 0 when nothing was encoded.
    int result = 0;
    std::vector<std::string> units;  // each with its start code
};

Frame EncodePlanar(IOrvoEncoder& aEncoder, std::string const& aPicture) {
    // EncodeFrame fills two parallel arrays, a pointer and a length for each unit, and both need
    // room for ORVO_ENC_MAX_NAL_UNITS entries.
    std::vector<unsigned char*> out(ORVO_ENC_MAX_NAL_UNITS, nullptr);
    std::vector<int> lengths(ORVO_ENC_MAX_NAL_UNITS, 0);
    unsigned char type = 0;
    Frame frame;
    frame.result = aEncoder.EncodeFrame(reinterpret_cast<unsigned char const*>(aPicture.data()), out.data(),
                                        lengths.data(), type);
    // A length of 0 ends the list, but a full list has no such end, so the index is tested first.
    // The bytes are copied so that a Frame stays valid after later calls and after the encoder is
    // gone.
    for (int k = 0; k < ORVO_ENC_MAX_NAL_UNITS && lengths[k] > 0; ++k) {
        frame.units.emplace_back(reinterpret_cast<char const*>(out[k]), lengths[k]);
    }
    if (frame.result != 0) {
        // The frame type is reported twice, as the return value and through the last argument, and
        // the two must agree.
        EXPECT_EQ(frame.result, type);
    }
    return frame;
}

std::string Joined(std::vector<Frame> const& aFrames) {
    std::string stream;
    for (Frame const& frame : aFrames) {
        for (std::string const& unit : frame.units) {
            // Units keep their start codes, so joining them is enough to give an Annex-B stream.
            stream += unit;
        }
    }
    return stream;
}

// Encodes aCount pattern frames; aForceAt lists frames preceded by ForceKeyFrame.
std::vector<Frame> EncodePattern(IOrvoEncoder& aEncoder, int aWidth, int aHeight, int aCount,
                                 std::set<int> const& aForceAt = {}) {
    std::vector<Frame> frames;
    for (int i = 0; i < aCount; ++i) {
        if (aForceAt.count(i)) {
            // The request comes before frame i is encoded, so frame i itself becomes the key
            // frame.
            EXPECT_TRUE(aEncoder.ForceKeyFrame());
        }
        // The index also selects the picture, so the same arguments give the same sequence again.
        frames.push_back(EncodePlanar(aEncoder, rttest::MakeI420Pattern(aWidth, aHeight, i)));
    }
    return frames;
}

// Runs a tool with its output captured; empty when it failed.
std::string RunTool(rttest::CTempDir const& aDir, std::string const& aCommand) {
    std::string out = aDir.Path() + "/tool.out";
    // Error output is captured too, because ffmpeg writes its header trace there. Each call
    // overwrites tool.out, so the text must be read before the next run.
    int status = rttest::RunShell(aCommand + " > " + out + " 2>&1");
    EXPECT_EQ(0, status) << aCommand << "\n" << rttest::ReadFile(out);
    return status == 0 ? rttest::ReadFile(out) : std::string();
}

std::vector<std::string> Lines(std::string const& aText) {
    std::vector<std::string> lines;
    std::istringstream in(aText);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

std::map<std::string, std::string> KeyValues(std::string const& aText) {
    std::map<std::string, std::string> values;
    for (std::string const& line : Lines(aText)) {
        size_t eq = line.find('=');
        // Splits at the first equals sign, so width=320 becomes width and 320. Lines without one
        // are ignored, and a repeated key keeps its last value.
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

// Frame indexes that ffprobe reports as key frames.
std::vector<int> ProbedKeyFrames(rttest::CTempDir const& aDir, std::string const& aFile, int* aFrameCount) {
    // The tool prints one line for each frame, which makes a line's position the frame index. Its
    // messages share the captured output, so -v error keeps ordinary ones from being counted as
    // frames.
    std::vector<std::string> lines = Lines(RunTool(
        aDir, "ffprobe -v error -select_streams v -show_frames -show_entries frame=key_frame -of csv=p=0 " +
                  aFile));
    std::vector<int> keys;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Only the first character is compared, so anything the tool prints after the flag does no
        // harm.
        if (lines[i].compare(0, 1, "1") == 0) keys.push_back(static_cast<int>(i));
    }
    *aFrameCount = static_cast<int>(lines.size());
    return keys;
}

// NAL unit types of a file as ffmpeg's header tracer reads them.
std::multiset<int> TracedNalTypes(rttest::CTempDir const& aDir, std::string const& aFile) {
    // A multiset keeps repeats, so count gives the number of units of a type.
    std::multiset<int> types;
    for (std::string const& line : Lines(RunTool(
             aDir, "ffmpeg -v info -nostdin -i " + aFile + " -c copy -bsf:v trace_headers -f null -"))) {
        size_t at = line.find("nal_unit_type");
        size_t eq = line.rfind("= ");
        // The traced value follows the last equals sign: a line ending in "= 5" adds 5. The offset
        // of 2 steps over the sign and its space.
        if (at != std::string::npos && eq != std::string::npos) types.insert(std::stoi(line.substr(eq + 2)));
    }
    return types;
}

// Skips its tests when the tools are missing and gives each one a temporary directory, so fixed
// file names cannot clash between tests.
class EncoderToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!rttest::HaveTool("ffprobe") || !rttest::HaveTool("ffmpeg")) {
            GTEST_SKIP() << "ffmpeg/ffprobe not installed";
        }
    }
    std::string Write(std::string const& aName, std::string const& aBytes) {
        std::string path = m_dir.Path() + "/" + aName;
        rttest::WriteFile(path, aBytes);
        return path;
    }
    rttest::CTempDir m_dir;
};

}  // namespace

TEST(OrvoH264EncoderTest, ExportsCreateAndDestroy) {
    EXPECT_FALSE(Wq_CreateH264Encoder(nullptr));
    IOrvoEncoder* encoder = nullptr;
    ASSERT_TRUE(Wq_CreateH264Encoder(&encoder));
    ASSERT_NE(nullptr, encoder);
    EXPECT_EQ(0, encoder->GetFps()) << "nothing configured before Initialize";
    EXPECT_EQ(0, encoder->GetBitRate());
    // With no codec open there is nothing to force, so the request is refused.
    EXPECT_FALSE(encoder->ForceKeyFrame());
    Wq_DestroyH264Encoder(encoder);
    Wq_DestroyH264Encoder(nullptr);
}

TEST(OrvoH264EncoderTest, InitializeResults) {
    struct Case {
        char const* name;
        OrvoVideoCodecParam param;
        int expected;
    };
    // The accepted qp range is tested at both ends: 51 passes, while 52 and -1 give 1. An unknown
    // format also gives 1, an empty dimension 5, and BGRA, a known format that cannot be encoded,
    // 4.
    OrvoVideoCodecParam qpHigh = CameraParam(320, 240);
    qpHigh.qp = 52;
    OrvoVideoCodecParam qpNegative = CameraParam(320, 240);
    qpNegative.qp = -1;
    OrvoVideoCodecParam qpTop = CameraParam(320, 240);
    qpTop.qp = 51;
    std::vector<Case> cases = {
        {"i420", CameraParam(320, 240), 0},
        {"yv12", CameraParam(320, 240, VIDEO_FORMAT_YV12), 0},
        {"rgb", CameraParam(320, 240, VIDEO_FORMAT_RGB24), 0},
        {"bgr", CameraParam(320, 240, VIDEO_FORMAT_BGR24), 0},
        {"qp 51", qpTop, 0},
        {"qp 52", qpHigh, 1},
        {"qp -1", qpNegative, 1},
        {"width 0", CameraParam(0, 240), 5},
        {"height 0", CameraParam(320, 0), 5},
        {"format 3", CameraParam(320, 240, 3), 1},
        {"format 0", CameraParam(320, 240, 0), 1},
        {"bgra cannot be encoded", CameraParam(320, 240, VIDEO_FORMAT_BGRA32), 4},
    };
    // Not a const reference, because Initialize writes the rate back into the record.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EncoderPtr encoder = MakeEncoder();
        EXPECT_EQ(c.expected, encoder->Initialize(c.param, false));
        if (c.expected == 0) {
            EXPECT_EQ(393216, c.param.bitRate) << "the caller's record gets the fixed rate value";
            EXPECT_EQ(15, encoder->GetFps());
        } else {
            unsigned char* out[4] = {};
            int lengths[4] = {};
            unsigned char type = 9;
            // As large as a packed 24-bit picture of this size, 230400 bytes, so the refusal
            // cannot be put down to a short buffer.
            std::string picture(320 * 240 * 3, '\0');
            EXPECT_EQ(0, encoder->EncodeFrame(reinterpret_cast<unsigned char const*>(picture.data()), out,
                                              lengths, type))
                << "a failed encoder encodes nothing";
        }
    }
}

TEST(OrvoH264EncoderTest, RateComesFromThePictureArea) {
    struct Case {
        int width, height, format, kbps;
    };
    // 352 x 288 is 101376 pixels and still gets 384, while 352 x 290, with 102080, gets 512: the
    // pair brackets the first step of the table.
    std::vector<Case> cases = {
        {176, 144, VIDEO_FORMAT_I420, 384},
        {320, 240, VIDEO_FORMAT_I420, 384},
        {352, 288, VIDEO_FORMAT_I420, 384},
        {352, 290, VIDEO_FORMAT_I420, 512},
        {640, 480, VIDEO_FORMAT_I420, 512},
        {1280, 720, VIDEO_FORMAT_I420, 1024},
        {320, 240, VIDEO_FORMAT_BGR24, 384},
        {1280, 720, VIDEO_FORMAT_RGB24, 1024},
        // Beyond the table: planar pictures at least 640 wide get 256, packed ones the top rate.
        {1920, 1080, VIDEO_FORMAT_I420, 256},
        {1920, 1080, VIDEO_FORMAT_RGB24, 1024},
        {1920, 1080, VIDEO_FORMAT_BGR24, 1024},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " format " +
                     std::to_string(c.format));
        EncoderPtr encoder = MakeEncoder();
        OrvoVideoCodecParam param = CameraParam(c.width, c.height, c.format);
        param.bitRate = 5000;  // ignored
        ASSERT_EQ(0, encoder->Initialize(param, false));
        EXPECT_EQ(c.kbps, encoder->GetBitRate());
    }
}

TEST(OrvoH264EncoderTest, PlanarUnitsCarryFourByteStartCodesAndNoSei) {
    // A slice size of 1 turns on slice mode, so a frame is split into several units.
    EncoderPtr encoder = OpenEncoder(640, 480, VIDEO_FORMAT_I420, 1);
    ASSERT_TRUE(encoder);
    std::vector<Frame> frames = EncodePattern(*encoder, 640, 480, 3);
    ASSERT_EQ(3u, frames.size());
    EXPECT_EQ(ORVO_FRAME_IDR, frames[0].result);
    EXPECT_EQ(ORVO_FRAME_P, frames[1].result);
    ASSERT_GE(frames[0].units.size(), 4u) << "SPS, PPS and several slices";
    // The unit header is the byte after the four-byte start code, and its low five bits are the
    // type: 7 for a sequence parameter set, 8 for a picture parameter set.
    EXPECT_EQ(7, frames[0].units[0][4] & 0x1F);
    EXPECT_EQ(8, frames[0].units[1][4] & 0x1F);
    for (Frame const& frame : frames) {
        for (std::string const& unit : frame.units) {
            // Makes sure the header byte exists before it is read below.
            ASSERT_GT(unit.size(), 4u);
            // H.264 also allows three-byte start codes inside a frame, so later slices are checked
            // as well as the first unit. Other tests cut exactly four bytes from each unit.
            EXPECT_EQ(std::string("\0\0\0\1", 4), unit.substr(0, 4));
            EXPECT_NE(6, unit[4] & 0x1F);
        }
    }
}

TEST(OrvoH264EncoderTest, CallerPictureIsOnlyRead) {
    for (int format : {VIDEO_FORMAT_I420, VIDEO_FORMAT_BGR24}) {
        SCOPED_TRACE(format);
        EncoderPtr encoder = OpenEncoder(160, 120, format);
        ASSERT_TRUE(encoder);
        // Two I420 pictures of 28800 bytes make up the 57600 bytes that a BGR picture of this size
        // needs. The I420 pass reads only the first half.
        std::string picture = rttest::MakeI420Pattern(160, 120, 0) + rttest::MakeI420Pattern(160, 120, 1);
        picture.resize(160 * 120 * 3);
        std::string before = picture;
        unsigned char* out[ORVO_ENC_MAX_NAL_UNITS] = {};
        int lengths[ORVO_ENC_MAX_NAL_UNITS] = {};
        unsigned char type = 0;
        EXPECT_EQ(ORVO_FRAME_IDR, encoder->EncodeFrame(reinterpret_cast<unsigned char const*>(picture.data()),
                                                       out, lengths, type));
        // Compared inside EXPECT_TRUE so that a failure does not print the raw picture bytes.
        EXPECT_TRUE(before == picture);
        if (format == VIDEO_FORMAT_BGR24) {
            EXPECT_GT(lengths[0], 0);
            EXPECT_EQ(0, lengths[1]) << "packed input reports the frame as one entry";
        }
    }
}

TEST(OrvoH264EncoderTest, OutputEntriesStopAtTheCallersCapacity) {
    // A noise picture in slice mode makes far more than 1000 slices.
    EncoderPtr encoder = OpenEncoder(1920, 1088, VIDEO_FORMAT_I420, 1);
    ASSERT_TRUE(encoder);
    std::string picture(1920 * 1088 * 3 / 2, '\0');
    uint32_t seed = 1;
    for (char& byte : picture) {
        // Unsigned arithmetic wraps at 32 bits, which makes the noise the same on every run. The
        // shift takes high bits because the low bits of such a generator repeat after a short
        // period.
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<char>(seed >> 23);
    }
    // One entry more than the encoder may use. The -7 and the null pointer in it must survive,
    // which shows that nothing was written past the limit.
    std::vector<unsigned char*> out(ORVO_ENC_MAX_NAL_UNITS + 1, nullptr);
    std::vector<int> lengths(ORVO_ENC_MAX_NAL_UNITS + 1, 0);
    lengths[ORVO_ENC_MAX_NAL_UNITS] = -7;
    unsigned char type = 0;
    // The return value is left unchecked; this test is about the bounds of the arrays.
    encoder->EncodeFrame(reinterpret_cast<unsigned char const*>(picture.data()), out.data(), lengths.data(),
                         type);
    // Without this check a frame of few slices would pass without ever reaching the limit.
    EXPECT_GT(lengths[ORVO_ENC_MAX_NAL_UNITS - 1], 0) << "the frame did fill every entry";
    EXPECT_EQ(-7, lengths[ORVO_ENC_MAX_NAL_UNITS]);
    EXPECT_EQ(nullptr, out[ORVO_ENC_MAX_NAL_UNITS]);
}

TEST(OrvoH264EncoderTest, NewFrameSizeWithoutReopeningIsRefused) {
    EncoderPtr encoder = MakeEncoder();
    EXPECT_EQ(0, encoder->SetFrameSize(320, 240)) << "no parameters yet";
    OrvoVideoCodecParam param = CameraParam(320, 240);
    ASSERT_EQ(0, encoder->Initialize(param, false));
    EXPECT_EQ(0, encoder->SetFrameSize(0, 240));
    EXPECT_EQ(1, encoder->SetFrameSize(320, 240));
    EXPECT_EQ(ORVO_FRAME_IDR, EncodePlanar(*encoder, rttest::MakeI420Pattern(320, 240, 0)).result);
    // The call itself reports success. The refusal shows in the next EncodeFrame, which returns 0.
    EXPECT_EQ(1, encoder->SetFrameSize(160, 120));
    // The codec still works at 320 x 240: a 160 x 120 picture would be read past its end.
    EXPECT_EQ(0, EncodePlanar(*encoder, rttest::MakeI420Pattern(160, 120, 1)).result);
}

TEST(OrvoH264EncoderTest, SetInDataFormatSwitchesBetweenEncodableFormats) {
    EncoderPtr encoder = MakeEncoder();
    EXPECT_EQ(0, encoder->SetInDataFormat(VIDEO_FORMAT_I420)) << "not initialised";
    OrvoVideoCodecParam param = CameraParam(160, 120);
    ASSERT_EQ(0, encoder->Initialize(param, false));
    // An unknown format is refused although the encoder is ready.
    EXPECT_EQ(0, encoder->SetInDataFormat(3));
    EXPECT_EQ(1, encoder->SetInDataFormat(VIDEO_FORMAT_I420));
    // Takes effect without a new Initialize: the next picture is read as packed BGR.
    EXPECT_EQ(1, encoder->SetInDataFormat(VIDEO_FORMAT_BGR24));
    std::string bgr(160 * 120 * 3, '\x40');
    unsigned char* out[ORVO_ENC_MAX_NAL_UNITS] = {};
    int lengths[ORVO_ENC_MAX_NAL_UNITS] = {};
    unsigned char type = 0;
    EXPECT_EQ(ORVO_FRAME_IDR,
              encoder->EncodeFrame(reinterpret_cast<unsigned char const*>(bgr.data()), out, lengths, type));
    // Packed input yields one entry for the whole frame, so an empty second entry shows that the
    // new format is in use.
    EXPECT_EQ(0, lengths[1]) << "packed output";
    // This 0 differs from the one for format 3, for the switch still has an effect: the next call
    // encodes nothing, even from the BGR picture that was accepted just before.
    EXPECT_EQ(0, encoder->SetInDataFormat(VIDEO_FORMAT_BGRA32));
    EXPECT_EQ(0, encoder->EncodeFrame(reinterpret_cast<unsigned char const*>(bgr.data()), out, lengths, type))
        << "a BGRA switch leaves no picture";
}

TEST(RGB2YUVTest, FormulaValuesTruncatedAndChromaAveraged) {
    // Pixels B, G, R. Expected values worked out from the BT.601 factors by hand.
    struct Case {
        char const* name;
        unsigned char b, g, r;
        int y, cb, cr;
    };
    // Results are cut, not rounded: white has a luma of 234.99986 and must give 234, and its Cb of
    // 127.99745 must give 127.
    std::vector<Case> cases = {
        {"black", 0, 0, 0, 16, 128, 128},
        {"white", 255, 255, 255, 234, 127, 128},  // 234.99986, 127.99745, 128.00026
        {"red", 0, 0, 255, 81, 90, 240},          // 81.48, 90.20, 240.00008
        {"green", 0, 255, 0, 144, 53, 34},        // 144.55, 53.80, 34.21
        {"blue", 255, 0, 0, 40, 240, 109},        // 40.97, 240.00008, 109.79
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The smallest picture with a full chroma block: four pixels in, then four Y bytes, one Cb
        // and one Cr out, six in all.
        unsigned char bgr[2 * 2 * 3];
        for (int i = 0; i < 4; ++i) {
            bgr[3 * i] = c.b;
            bgr[3 * i + 1] = c.g;
            bgr[3 * i + 2] = c.r;
        }
        unsigned char yuv[6] = {};
        RGB2YUV(bgr, yuv, 2, 2);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(c.y, yuv[i]);
        EXPECT_EQ(c.cb, yuv[4]);
        EXPECT_EQ(c.cr, yuv[5]);
    }
    // One 2 x 2 block of red, green, blue, black: chroma is the truncated mean of the four values.
    unsigned char mixed[12] = {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0};
    unsigned char yuv[6] = {};
    RGB2YUV(mixed, yuv, 2, 2);
    EXPECT_EQ(81, yuv[0]);
    EXPECT_EQ(144, yuv[1]);
    EXPECT_EQ(40, yuv[2]);
    EXPECT_EQ(16, yuv[3]);
    // Each pixel's chroma is cut to a whole number before the mean is taken: the sum is 511, and
    // 511 >> 2 is 127.
    EXPECT_EQ((90 + 53 + 240 + 128) >> 2, yuv[4]);
    // The order matters here. Averaging the uncut values, 240.00008 + 34.21 + 109.79 + 128, would
    // give 128, while the cut ones sum to 511 and give 127.
    EXPECT_EQ((240 + 34 + 109 + 128) >> 2, yuv[5]);
}

TEST_F(EncoderToolTest, StreamIsConstrainedBaselineWithIdrEvery150Frames) {
    EncoderPtr encoder = OpenEncoder(320, 240);
    ASSERT_TRUE(encoder);
    // 301 frames reach just past the second full period, so the schedule is seen to repeat at 150
    // and again at 300.
    std::vector<Frame> frames = EncodePattern(*encoder, 320, 240, 301);
    std::string file = Write("plain.264", Joined(frames));

    std::map<std::string, std::string> stream = KeyValues(RunTool(
        m_dir,
        "ffprobe -v error -select_streams v -show_entries stream=profile,width,height -of default=nw=1 " +
            file));
    EXPECT_EQ("Constrained Baseline", stream["profile"]);
    EXPECT_EQ("320", stream["width"]);
    EXPECT_EQ("240", stream["height"]);

    int count = 0;
    EXPECT_EQ((std::vector<int>{0, 150, 300}), ProbedKeyFrames(m_dir, file, &count));
    EXPECT_EQ(301, count);
    // The wrapper's own report must match what the probe found in the stream.
    for (int i = 0; i < 301; ++i) {
        EXPECT_EQ(i % 150 == 0 ? ORVO_FRAME_IDR : ORVO_FRAME_P, frames[i].result) << "frame " << i;
    }

    std::multiset<int> types = TracedNalTypes(m_dir, file);
    EXPECT_EQ(0u, types.count(6)) << "no SEI";
    // Type 5 is an IDR slice and type 1 a slice of another picture. 3 + 298 = 301, so each frame
    // is a single slice.
    EXPECT_EQ(3u, types.count(5));
    EXPECT_EQ(298u, types.count(1));
    // Every unit the tool found starts at a 4-byte start code.
    std::string bytes = Joined(frames);
    std::vector<rttest::CNalUnit> units = rttest::SplitNalUnits(bytes);
    // Each of the three IDR frames brings its own pair of parameter sets, 3 * 2 = 6 units on top
    // of the slices. A viewer can therefore start at any of them.
    EXPECT_EQ(types.count(5) + types.count(1) + 6, units.size()) << "three SPS/PPS pairs";
    for (rttest::CNalUnit const& unit : units) {
        // m_nOffset must point at the start code, not at the header byte after it.
        EXPECT_EQ(std::string("\0\0\0\1", 4), bytes.substr(unit.m_nOffset, 4))
            << "unit at " << unit.m_nOffset;
    }
}

TEST_F(EncoderToolTest, ForcedKeyFrameAddsAnIdrWithoutMovingTheSchedule) {
    EncoderPtr encoder = OpenEncoder(320, 240);
    ASSERT_TRUE(encoder);
    // The regular key frames must stay at 150 and 300. If a forced one restarted the count, the
    // request at 50 would move the next regular one to 200.
    std::vector<Frame> frames = EncodePattern(*encoder, 320, 240, 301, {50, 220});
    std::string file = Write("forced.264", Joined(frames));
    int count = 0;
    EXPECT_EQ((std::vector<int>{0, 50, 150, 220, 300}), ProbedKeyFrames(m_dir, file, &count));
    EXPECT_EQ(301, count);
    EXPECT_EQ(ORVO_FRAME_IDR, frames[50].result);
    // One request is good for one frame; the next is an ordinary P frame again.
    EXPECT_EQ(ORVO_FRAME_P, frames[51].result);
}

TEST_F(EncoderToolTest, SliceModeKeepsUnitsNear1024Bytes) {
    EncoderPtr encoder = OpenEncoder(640, 480, VIDEO_FORMAT_I420, 1);
    ASSERT_TRUE(encoder);
    std::vector<Frame> frames = EncodePattern(*encoder, 640, 480, 30);
    std::string file = Write("slices.264", Joined(frames));
    size_t largest = 0;
    for (Frame const& frame : frames) {
        // The four start code bytes are not part of the unit, so they are left out of its size.
        for (std::string const& unit : frame.units) largest = std::max(largest, unit.size() - 4);
    }
    // The limit is a target for the codec, so 16 bytes of slack are allowed above 1024.
    EXPECT_LE(largest, 1024u + 16u);
    // Two of the units are parameter sets, so more than four means at least three slices.
    EXPECT_GT(frames[0].units.size(), 4u);
    int count = 0;
    // 30 frames end well before the next regular key frame at 150.
    EXPECT_EQ((std::vector<int>{0}), ProbedKeyFrames(m_dir, file, &count));
    // The probe counts pictures, not slices, so a frame that fell apart into its slices would
    // change this number.
    EXPECT_EQ(30, count) << "every sliced frame decodes";
}

TEST_F(EncoderToolTest, AverageRateMatchesTheTableOver300Frames) {
    struct Case {
        int width, height, kbps;
    };
    for (Case const& c : std::vector<Case>{{320, 240, 384}, {640, 480, 512}, {1280, 720, 1024}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EncoderPtr encoder = OpenEncoder(c.width, c.height);
        ASSERT_TRUE(encoder);
        std::string file = Write("rate.264", Joined(EncodePattern(*encoder, c.width, c.height, 300)));
        long bytes = 0;
        int packets = 0;
        for (std::string const& size : Lines(RunTool(
                 m_dir,
                 "ffprobe -v error -select_streams v -show_entries packet=size -of csv=p=0 " + file))) {
            bytes += std::stol(size);
            ++packets;
        }
        EXPECT_EQ(300, packets);
        // 300 frames at 15 a second last 20 seconds. At 384 kbit/s that is 960000 bytes, with a
        // kilobit taken as 1000 bits.
        double kbps = bytes * 8.0 / (300 / 15.0) / 1000.0;
        // A fifth either way is accepted, so for 384 anything from about 307 to 461 passes.
        EXPECT_NEAR(c.kbps, kbps, c.kbps * 0.2);
    }
}

TEST_F(EncoderToolTest, Yv12AndPackedInputKeepTheirColours) {
    // Flat pictures: Cb 60 / Cr 200 in I420 and YV12 layouts, and a BGR colour with known Y, Cb, Cr.
    struct Case {
        char const* name;
        int format;
        std::string picture;
        int y, cb, cr;
    };
    // The luma plane has 3072 bytes and each chroma plane 768.
    int w = 64, h = 48, area = w * h;
    std::string i420 =
        std::string(area, '\x70') + std::string(area / 4, '\x3C') + std::string(area / 4, '\xC8');
    std::string bgr;
    // The length is explicit because the pixel begins with zero bytes, which would end the text at
    // once.
    for (int i = 0; i < area; ++i) bgr += std::string("\x00\x00\xFF", 3);  // red: 81, 90, 240
    // The expected chroma values lie far apart, so swapped planes would show: a YV12 picture read
    // as I420 would give Cb 200 and Cr 60, well outside the tolerance of 3. The last case fixes
    // that RGB24 input is read in the same byte order as BGR24.
    std::vector<Case> cases = {
        {"i420", VIDEO_FORMAT_I420, i420, 0x70, 60, 200},
        {"yv12", VIDEO_FORMAT_YV12, rttest::I420ToYv12(i420, w, h), 0x70, 60, 200},
        {"bgr", VIDEO_FORMAT_BGR24, bgr, 81, 90, 240},
        {"rgb read as bgr", VIDEO_FORMAT_RGB24, bgr, 81, 90, 240},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EncoderPtr encoder = OpenEncoder(w, h, c.format);
        ASSERT_TRUE(encoder);
        std::vector<unsigned char*> out(ORVO_ENC_MAX_NAL_UNITS, nullptr);
        std::vector<int> lengths(ORVO_ENC_MAX_NAL_UNITS, 0);
        unsigned char type = 0;
        ASSERT_EQ(ORVO_FRAME_IDR,
                  encoder->EncodeFrame(reinterpret_cast<unsigned char const*>(c.picture.data()), out.data(),
                                       lengths.data(), type));
        std::string stream;
        for (int k = 0; lengths[k] > 0; ++k) stream.append(reinterpret_cast<char const*>(out[k]), lengths[k]);
        std::string file = Write("colour.264", stream);
        std::string yuv = m_dir.Path() + "/colour.yuv";
        RunTool(m_dir, "ffmpeg -v error -nostdin -y -i " + file + " -f rawvideo -pix_fmt yuv420p " + yuv);
        std::string decoded = rttest::ReadFile(yuv);
        // Exactly one picture of 4608 bytes must come out, and this also guards the fixed offsets
        // below.
        ASSERT_EQ(static_cast<size_t>(area * 3 / 2), decoded.size());
        // Samples the middle of each plane: offset 1568 is row 24, column 32 of the luma, and the
        // chroma samples lie 384 bytes into their planes. Coding loss is why a difference of 3 is
        // allowed.
        EXPECT_NEAR(c.y, static_cast<unsigned char>(decoded[area / 2 + w / 2]), 3);
        EXPECT_NEAR(c.cb, static_cast<unsigned char>(decoded[area + area / 8]), 3);
        EXPECT_NEAR(c.cr, static_cast<unsigned char>(decoded[area + area / 4 + area / 8]), 3);
    }
}

TEST_F(EncoderToolTest, SameBitstreamAsTheX264ToolWithTheConferencingSettings) {
    if (!rttest::HaveTool("x264")) GTEST_SKIP() << "x264 tool not installed";
    if (rttest::UnderEmulator()) GTEST_SKIP() << "the host's x264 tool rounds its rate control as the host does";
    // 320 x 240 at 15 fps: 384 kbit/s average, VBV maximum 460 kbit/s, buffer 230 kbit.
    const int kFrames = 160;
    // 160 frames run past the key frame at 150, so the comparison covers the start of a second
    // period too.
    std::string pictures;
    for (int i = 0; i < kFrames; ++i) pictures += rttest::MakeI420Pattern(320, 240, i);
    std::string input = Write("in.yuv", pictures);
    std::string toolFile = m_dir.Path() + "/tool.264";
    // The streams match only while these options equal the settings the wrapper gives its codec,
    // so a change on either side has to be made on the other. A single thread and no lookahead
    // keep the tool's decisions in step with a frame-by-frame encoder.
    RunTool(
        m_dir,
        "x264 --quiet --no-progress --demuxer raw --input-res 320x240 --fps 15 --threads 1 --sync-lookahead 0"
        " --ref 1 --keyint 150 --scenecut 0 --bframes 0 --b-adapt 0 --no-cabac --partitions i4x4,i8x8"
        " --no-8x8dct --weightp 0 --no-weightb --me dia --subme 1 --no-mixed-refs --trellis 0 --aq-mode 0"
        " --no-mbtree --rc-lookahead 0 --qpmin 25 --qpmax 34 --qpstep 2 --bitrate 384 --vbv-maxrate 460"
        " --vbv-bufsize 230 --vbv-init 0.9 --ratetol 1.0 --muxer raw -o " +
            toolFile + " " + input);
    std::vector<std::string> toolUnits;
    for (rttest::CNalUnit const& unit : rttest::SplitNalUnits(rttest::ReadFile(toolFile))) {
        // The tool adds an SEI unit describing itself and its options. The wrapper sends none, so
        // type 6 is left out.
        if (unit.Type() != 6) toolUnits.push_back(unit.m_bytes);
    }

    EncoderPtr encoder = OpenEncoder(320, 240);
    ASSERT_TRUE(encoder);
    std::vector<std::string> ourUnits;
    for (Frame const& frame : EncodePattern(*encoder, 320, 240, kFrames)) {
        // m_bytes has no start code, so the wrapper's four bytes are cut off to compare like with
        // like.
        for (std::string const& unit : frame.units) ourUnits.push_back(unit.substr(4));
    }
    // Equal counts are required first, as the loop indexes both lists with one counter.
    ASSERT_EQ(toolUnits.size(), ourUnits.size());
    for (size_t i = 0; i < ourUnits.size(); ++i) {
        // Stops at the first difference, because later frames are predicted from earlier ones and
        // would differ as well.
        ASSERT_TRUE(toolUnits[i] == ourUnits[i]) << "unit " << i << " differs";
    }
}
