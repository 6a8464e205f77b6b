// Sharing sound through Speex ultra-wideband: the codec's frame and argument rules, and the real
// check: the 120 payloads the session side sends, wrapped in Ogg, are read by ffprobe as 32 kHz
// Speex and decoded by speexdec into the sox tone that went in (frequency and length, never
// samples: Debian's Speex is a floating-point build).
#include "AudioSpeex.h"

#include <gtest/gtest.h>
#include <math.h>
#include <ogg/ogg.h>
#include <speex/speex_header.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "AsTestKit.h"
#include "MediaTools.h"
#include "TestSupport.h"

using namespace astest;

namespace {

// Takes known tones through the Speex codec and measures what comes back. Tone makes 16-bit mono
// samples at 32 kHz for the direct encode and decode calls, while the long test cuts a sox tone
// into odd pieces, collects the payloads from the fake session and hands them to OggSpeex. That
// function wraps them in a container that outside programs can read, so the decoder judging the
// sound is not the class under test.
std::vector<short> Tone(double aHz, int aSamples) {
    std::vector<short> pcm(static_cast<size_t>(aSamples));
    for (int i = 0; i < aSamples; ++i) pcm[i] = static_cast<short>(8000 * sin(2 * M_PI * aHz * i / 32000.0));
    return pcm;
}

TEST(AudioSpeex, UltraWidebandFramesOf640Samples) {
    CAudioSpeex codec;
    EXPECT_EQ(640, codec.EncoderFrameSize());
    EXPECT_EQ(640, codec.DecoderFrameSize());
    std::vector<short> pcm = Tone(440, 640);
    char encoded[640];
    int length = codec.EncodeData(pcm.data(), 640, sizeof(encoded), encoded);
    // 32000 bit/s in 20 ms frames: about 80 bytes.
    EXPECT_GT(length, 40);
    EXPECT_LT(length, 120);
    short decoded[640];
    EXPECT_EQ(640, codec.DecodeData(encoded, length, 640, decoded));
}

TEST(AudioSpeex, BadArgumentsAreRefused) {
    CAudioSpeex codec;
    std::vector<short> pcm(640);
    char out[640];
    short decoded[640];
    EXPECT_EQ(-2, codec.EncodeData(nullptr, 640, 640, out));
    EXPECT_EQ(-2, codec.EncodeData(pcm.data(), 640, 640, nullptr));
    EXPECT_EQ(-2, codec.EncodeData(pcm.data(), -1, 640, out));
    EXPECT_EQ(-2, codec.EncodeData(pcm.data(), 640, -1, out));
    // One byte over the limit of 1024. The last check in this test passes 1024 of these bytes,
    // which were never encoded speech, and still expects a full frame: the refusal depends on the
    // length, not on the contents.
    std::vector<char> big(1025, 'x');
    EXPECT_EQ(-2, codec.DecodeData(big.data(), 1025, 640, decoded));
    EXPECT_EQ(-2, codec.DecodeData(nullptr, 10, 640, decoded));
    EXPECT_EQ(-2, codec.DecodeData(big.data(), -1, 640, decoded));
    EXPECT_EQ(640, codec.DecodeData(big.data(), 1024, 640, decoded));
}

// An Ogg Speex stream: the header for ultra-wideband at 32000 Hz, a comment packet, one frame a packet.
std::string OggSpeex(std::vector<std::string> const& aFrames) {
    std::string file;
    ogg_stream_state stream;
    // The serial number may be any value, as the file holds a single logical stream.
    ogg_stream_init(&stream, 1234);
    // Queues one packet and appends the pages that are ready. With aFlush a page is closed even
    // when nearly empty; without it libogg holds packets back until a page is worth writing.
    auto add = [&](std::string const& aPacket, ogg_int64_t aGranule, long aNumber, bool aLast, bool aFlush) {
        ogg_packet packet = {};
        // libogg's field is not const, but the packet is only read. ogg_stream_packetin copies the
        // bytes, so callers may pass a temporary string.
        packet.packet = reinterpret_cast<unsigned char*>(const_cast<char*>(aPacket.data()));
        packet.bytes = static_cast<long>(aPacket.size());
        packet.b_o_s = aNumber == 0;
        packet.e_o_s = aLast;
        packet.granulepos = aGranule;
        packet.packetno = aNumber;
        ogg_stream_packetin(&stream, &packet);
        ogg_page page;
        // One call yields at most one page, so it is repeated until nothing is left to write.
        while (aFlush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) {
            file.append(reinterpret_cast<char*>(page.header), static_cast<size_t>(page.header_len));
            file.append(reinterpret_cast<char*>(page.body), static_cast<size_t>(page.body_len));
        }
    };
    SpeexHeader header;
    speex_init_header(&header, 32000, 1, &speex_uwb_mode);
    header.frames_per_packet = 1;
    int size = 0;
    char* bytes = speex_header_to_packet(&header, &size);
    // Flushed so that the header has the first page to itself, as Speex in Ogg requires. The
    // string copies the bytes, which are freed right after.
    add(std::string(bytes, static_cast<size_t>(size)), 0, 0, false, true);
    speex_header_free(bytes);
    std::string vendor = "as-test";
    // Vendor length in four little-endian bytes, the vendor text, then a zero count of comments: 4
    // + 7 + 4 = 15 bytes. Setting the lowest length byte is enough for so short a name.
    std::string comment(4, '\0');
    comment[0] = static_cast<char>(vendor.size());
    comment += vendor + std::string(4, '\0');
    add(comment, 0, 1, false, true);
    // The granule position counts the samples complete at the end of a packet: frame 0 is packet 2
    // and ends at 640, frame 99 is packet 101 and ends at 64000. The last frame flushes, or the
    // tail of the stream would stay inside libogg.
    for (size_t i = 0; i < aFrames.size(); ++i)
        add(aFrames[i], static_cast<ogg_int64_t>((i + 1) * 640), static_cast<long>(i + 2), i + 1 == aFrames.size(),
            i + 1 == aFrames.size());
    ogg_stream_clear(&stream);
    return file;
}

TEST(AudioSpeex, SentSoundDecodesToTheToneWithSpeexdec) {
    for (char const* tool : {"sox", "speexdec", "ffprobe"})
        if (!rttest::HaveTool(tool)) GTEST_SKIP() << tool << " not installed";
    rttest::CTempDir dir;
    std::string raw = dir.Path() + "/tone.raw";
    ASSERT_EQ(0, rttest::RunShell("sox -n -r 32000 -b 16 -c 1 -e signed-integer -L " + raw +
                                  " synth 2 sine 1000 vol 0.5 2>/dev/null"));
    std::string tone = rttest::ReadFile(raw);
    // Two seconds of 32000 samples, two bytes each: 128000 bytes, which is exactly 100 frames of
    // 1280 with no remainder.
    ASSERT_EQ(2u * 32000 * 2, tone.size());

    CAttachedSide side;
    // Pieces of a size that never matches a frame: the buffer carries the rest over.
    for (size_t at = 0; at < tone.size(); at += 1000)
        side.m_data.SendAudioData(Bytes(tone) + at, static_cast<int>(std::min<size_t>(1000, tone.size() - at)));
    std::vector<std::string> frames;
    // A sound message is the type, the payload length and then one encoded frame, so the payload
    // starts at byte 8.
    for (rttest::CSentData const& sent : side.m_a->Sent()) {
        ASSERT_EQ(120u, Le32(sent.m_bytes, 0));
        ASSERT_EQ(sent.m_bytes.size() - 8, Le32(sent.m_bytes, 4));
        frames.push_back(sent.m_bytes.substr(8));
    }
    ASSERT_EQ(100u, frames.size());  // 64000 samples in frames of 640

    std::string spx = dir.Path() + "/out.spx", wav = dir.Path() + "/out.wav", probe = dir.Path() + "/probe",
                stat = dir.Path() + "/stat";
    rttest::WriteFile(spx, OggSpeex(frames));
    ASSERT_EQ(0, rttest::RunShell("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels -of "
                                  "default=nw=1 " +
                                  spx + " > " + probe));
    std::string probed = rttest::ReadFile(probe);
    EXPECT_NE(std::string::npos, probed.find("codec_name=speex\n")) << probed;
    EXPECT_NE(std::string::npos, probed.find("sample_rate=32000\n")) << probed;
    EXPECT_NE(std::string::npos, probed.find("channels=1\n")) << probed;
    ASSERT_EQ(0, rttest::RunShell("speexdec " + spx + " " + wav + " 2>/dev/null"));
    // sox writes its statistics to the error stream, hence the redirection of 2.
    ASSERT_EQ(0, rttest::RunShell("sox " + wav + " -n stat 2> " + stat));
    std::string text = rttest::ReadFile(stat);
    size_t at = text.find("Rough   frequency:");
    ASSERT_NE(std::string::npos, at) << text;
    // 18 is the length of the label searched for, three inner blanks included; atof skips the
    // blanks before the number.
    double frequency = atof(text.c_str() + at + 18);
    EXPECT_NEAR(1000.0, frequency, 50.0) << text;
    at = text.find("Length (seconds):");
    ASSERT_NE(std::string::npos, at) << text;
    // The margin of 0.05 s is 1600 samples, or two and a half frames, for what codec delay adds or
    // cuts at the ends.
    EXPECT_NEAR(2.0, atof(text.c_str() + at + 17), 0.05) << text;
}

}  // namespace
