// The Speex decoder object: factory, configuration, decoding against the speexenc / speexdec tools,
// and the refusals with their log lines.
#include "QvSpeexDecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "MediaTools.h"
#include "SpeexTestFrames.h"
#include "TestSupport.h"

namespace {

// A decoder made through the factory and freed through it.
class SpeexDecoderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(1, CreateSpeexDecoder(&m_pDecoder)); }
    void TearDown() override { DestroySpeexDecoder(m_pDecoder); }

    int Create(int aRate, int aFrames = 1) {
        _SpeexDecConfig config = {aRate, aFrames};
        return m_pDecoder->Create(&config, nullptr);
    }
    // The samples of one packet, or none when Decode refused it.
    std::vector<short> Decode(std::string const& aPacket) {
        unsigned char* out = reinterpret_cast<unsigned char*>(1);
        unsigned long length = 99;
        std::string copy = aPacket;
        int result = m_pDecoder->Decode(reinterpret_cast<unsigned char*>(&copy[0]), copy.size(), out, length);
        if (!result) {
            EXPECT_EQ(nullptr, out);
            EXPECT_EQ(0u, length);
            return {};
        }
        EXPECT_EQ(0u, length % 2);
        short const* samples = reinterpret_cast<short const*>(out);
        return std::vector<short>(samples, samples + length / 2);
    }

    ISpeexDecoder* m_pDecoder = nullptr;
};

TEST(SpeexDecoderFactory, RefusesNullAndTakenSlots) {
    EXPECT_EQ(0, CreateSpeexDecoder(nullptr));
    ISpeexDecoder* decoder = nullptr;
    ASSERT_EQ(1, CreateSpeexDecoder(&decoder));
    ASSERT_NE(nullptr, decoder);
    ISpeexDecoder* const first = decoder;
    EXPECT_EQ(0, CreateSpeexDecoder(&decoder));
    EXPECT_EQ(first, decoder);
    DestroySpeexDecoder(decoder);
    DestroySpeexDecoder(nullptr);
}

// The rate picks the mode; the mode fixes the samples of a frame.
TEST_F(SpeexDecoderTest, RateSelectsModeAndFrameSize) {
    struct Case {
        int m_nConfigRate;
        int m_nEncodeRate;
        size_t m_nSamples;
    };
    const Case cases[] = {
        {8000, 8000, 160},   {12500, 8000, 160},  {12501, 16000, 320},
        {16000, 16000, 320}, {25000, 16000, 320}, {25001, 32000, 640},
        {32000, 32000, 640}, {48000, 32000, 640}, {0, 8000, 160},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.m_nConfigRate);
        ISpeexDecoder* decoder = speextest::ReadyDecoder(CreateSpeexDecoder, c.m_nConfigRate);
        ASSERT_NE(nullptr, decoder);
        EXPECT_EQ(c.m_nSamples * 2,
                  speextest::DecodedBytes(decoder, speextest::EncodePackets(c.m_nEncodeRate, 1)[0]));
        DestroySpeexDecoder(decoder);
    }
}

TEST_F(SpeexDecoderTest, CreateRefusals) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, m_pDecoder->Create(nullptr, nullptr));
    EXPECT_EQ(0, Create(48001));
    EXPECT_EQ(1, Create(16000));
    EXPECT_EQ(0, Create(16000));
    std::string log = testing::internal::GetCapturedStderr();
    const std::string created =
        "E/QvSpeex: QVSpeexDecoder::Create, Create QVSpeexDecoder Error, DecConfig is NULL or already "
        "created!\n";
    EXPECT_EQ(created + "E/QvSpeex: QVSpeexDecoder::Create, SampleRate is out of the range!\n" + created,
              log);
}

TEST_F(SpeexDecoderTest, DecodeRefusesEmptyInputAndUncreatedDecoder) {
    std::string packet = speextest::EncodePackets(8000, 1)[0];
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    unsigned long length = 5;
    testing::internal::CaptureStderr();
    EXPECT_EQ(0,
              m_pDecoder->Decode(reinterpret_cast<unsigned char*>(&packet[0]), packet.size(), out, length));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(0u, length);
    ASSERT_EQ(1, Create(8000));
    length = 5;
    EXPECT_EQ(0, m_pDecoder->Decode(reinterpret_cast<unsigned char*>(&packet[0]), 0, out, length));
    EXPECT_EQ(0u, length);
    EXPECT_EQ(0, m_pDecoder->Decode(nullptr, packet.size(), out, length));
    const std::string line = "E/QvSpeex: QVSpeexDecoder::Decode, !pInput || nInputLen <= 0!\n";
    EXPECT_EQ(line + line, testing::internal::GetCapturedStderr());
}

// Narrowband packets start with a 0 bit and a 4-bit mode: 15 ends the stream, 9 to 12 are invalid.
TEST_F(SpeexDecoderTest, DecodeRefusesEndAndCorruptStreams) {
    ASSERT_EQ(1, Create(8000));
    EXPECT_TRUE(Decode(std::string(1, '\x78')).empty());  // mode 15: end of stream
    EXPECT_TRUE(Decode(std::string(1, '\x60')).empty());  // mode 12: invalid
    // A good packet still decodes afterwards.
    EXPECT_EQ(160u, Decode(speextest::EncodePackets(8000, 1)[0]).size());
}

TEST_F(SpeexDecoderTest, DecodeRefusesTruncatedPacket) {
    ASSERT_EQ(1, Create(32000));
    std::string packet = speextest::EncodePackets(32000, 1)[0];
    EXPECT_TRUE(Decode(packet.substr(0, 3)).empty());
}

// A negative or huge frame count must neither shrink the buffer below one frame nor wrap its size.
TEST_F(SpeexDecoderTest, FrameCountSizesBufferSafely) {
    const int counts[] = {-1000, -1, 0, 1, 10};
    std::string packet = speextest::EncodePackets(32000, 1)[0];
    for (int count : counts) {
        SCOPED_TRACE(count);
        ISpeexDecoder* decoder = speextest::ReadyDecoder(CreateSpeexDecoder, 32000, count);
        ASSERT_NE(nullptr, decoder);
        EXPECT_EQ(1280u, speextest::DecodedBytes(decoder, packet));
        DestroySpeexDecoder(decoder);
    }
}

// Destroy may come before Create, twice, and be followed by a fresh Create.
TEST_F(SpeexDecoderTest, DestroyIsRepeatableAndAllowsRecreate) {
    EXPECT_EQ(1, m_pDecoder->Destroy());
    ASSERT_EQ(1, Create(16000));
    EXPECT_EQ(1, m_pDecoder->Destroy());
    EXPECT_EQ(1, m_pDecoder->Destroy());
    EXPECT_TRUE(Decode(speextest::EncodePackets(16000, 1)[0]).empty());
    ASSERT_EQ(1, Create(8000));
    EXPECT_EQ(160u, Decode(speextest::EncodePackets(8000, 1)[0]).size());
}

// The reference tools: speexenc makes the stream from a WAV file, speexdec decodes it with the same
// enhancement; our samples must equal its output, which starts a few samples later and may end early.
class SpeexToolsTest : public SpeexDecoderTest, public ::testing::WithParamInterface<int> {};

TEST_P(SpeexToolsTest, MatchesSpeexdecOutput) {
    if (!rttest::HaveTool("speexenc") || !rttest::HaveTool("speexdec"))
        GTEST_SKIP() << "speexenc/speexdec not installed (Debian package speex)";
    if (rttest::UnderEmulator()) GTEST_SKIP() << "the host's speexdec decodes with the host's arithmetic";
    const int rate = GetParam();
    const char* modeFlag = rate == 8000 ? "-n" : rate == 16000 ? "-w" : "-u";
    rttest::CTempDir dir;
    std::string wav = dir.Path() + "/in.wav", spx = dir.Path() + "/in.spx", ref = dir.Path() + "/ref.wav";
    rttest::WriteFile(wav, speextest::Wav(rate, speextest::Tone(rate, rate)));
    ASSERT_EQ(0,
              rttest::RunShell(std::string("speexenc ") + modeFlag + " " + wav + " " + spx + " 2>/dev/null"));
    ASSERT_EQ(0, rttest::RunShell("speexdec " + spx + " " + ref + " 2>/dev/null"));

    std::vector<std::string> packets = speextest::OggPackets(rttest::ReadFile(spx));
    ASSERT_GT(packets.size(), 2u);
    ASSERT_GE(packets[0].size(), 72u);
    ASSERT_EQ(0, packets[0].compare(0, 8, "Speex   "));
    EXPECT_EQ(1u, speextest::GetLe(packets[0], 64, 4));  // frames per packet
    size_t firstAudio = 2 + speextest::GetLe(packets[0], 68, 4);

    ASSERT_EQ(1, Create(rate, 1));
    std::vector<short> ours;
    for (size_t i = firstAudio; i < packets.size(); ++i) {
        std::vector<short> samples = Decode(packets[i]);
        ASSERT_FALSE(samples.empty()) << "packet " << i;
        ours.insert(ours.end(), samples.begin(), samples.end());
    }
    std::vector<short> theirs = speextest::WavSamples(rttest::ReadFile(ref));
    ASSERT_GT(theirs.size(), static_cast<size_t>(rate) * 9 / 10);
    ASSERT_GE(ours.size(), theirs.size());

    bool matched = false;
    for (size_t skip = 0; skip + theirs.size() <= ours.size() && !matched; ++skip)
        matched = std::equal(theirs.begin(), theirs.end(), ours.begin() + skip);
    EXPECT_TRUE(matched) << "no alignment of our " << ours.size() << " samples equals speexdec's "
                         << theirs.size();
}

INSTANTIATE_TEST_SUITE_P(Rates, SpeexToolsTest, ::testing::Values(8000, 16000, 32000));

}  // namespace
