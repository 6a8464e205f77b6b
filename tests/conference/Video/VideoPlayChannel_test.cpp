// Frame rebuilding of the RTP receiver from packets laid out byte by byte (RFC 3550 header,
// RFC 6184 single NAL unit and FU-A payloads).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "H264Wire.h"
#include "MediaTools.h"
#include "TestSupport.h"
#include "VideoPlayChannel.h"

namespace {

using rttest::RtpPacket;

// The explicit length is needed for the zero bytes: a std::string built from the bare literal
// would stop at the first NUL and be empty here. kIdr holds a zero byte too.
const std::string kStartCode("\0\0\0\1", 4);
// The low five bits of the first byte are the unit type: 0x68 gives 8 (PPS), 0x65 gives 5 (IDR
// slice), 0x41 gives 1 (other slice).
const std::string kPps("\x68\xce\x38\x80", 4);
const std::string kIdr("\x65\x88\x84\x00\x33\xff", 6);
const std::string kSlice("\x41\x9a\x02\x04", 4);

// Lays out an FU-A payload. In the FU header 0x80 marks the first fragment, 0x40 the last, and the
// low five bits carry the type of the cut unit; the indicator carries its NRI.
std::string Fragment(unsigned char aFuHeader, std::string const& aData, unsigned char aIndicator = 0x7C) {
    return std::string(1, static_cast<char>(aIndicator)) + std::string(1, static_cast<char>(aFuHeader)) + aData;
}

struct CFrame {
    std::string bytes;
    int width, height;
};

class PlayChannelFixture : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    // A fresh channel for the next case of a table.
    void Reset() {
        m_frames.clear();
        m_pChannel.reset(new VideoPlayChannel());
        ASSERT_EQ(m_pChannel->Init(), 1);
    }

    // One packet in, as the caller of the receiver does it: a closed frame is kept and the packet
    // passed again to start the next one.
    int Feed(std::string const& aPacket) {
        unsigned char* out = nullptr;
        int length = -1, width = -1, height = -1;
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(aPacket.data());
        int size = static_cast<int>(aPacket.size());
        int rv = m_pChannel->PacketToOneFrameBitstream(bytes, size, &out, &length, width, height);
        // The frame is made of earlier packets; this one only closed it. Its bytes are copied
        // before the second call, which is given the same out and length again. That call must
        // return 0: the packet now starts a frame and closes none.
        if (rv == 1) {
            m_frames.push_back({std::string(reinterpret_cast<char*>(out), length), width, height});
            EXPECT_EQ(m_pChannel->PacketToOneFrameBitstream(bytes, size, &out, &length, width, height), 0);
        }
        return rv;
    }
    void FeedAll(std::vector<std::string> const& aPackets) {
        for (std::string const& packet : aPackets) Feed(packet);
    }
    // Closes the frame being collected with a packet of a later timestamp.
    void Flush(uint32_t aTimestamp) { EXPECT_EQ(Feed(RtpPacket(60000, aTimestamp, kSlice)), 1); }

    std::unique_ptr<VideoPlayChannel> m_pChannel;
    std::vector<CFrame> m_frames;
};

TEST_F(PlayChannelFixture, FrameIsOutputWhenTheNextTimestampArrives) {
    std::string sps = rttest::SpsUnit(rttest::CSpsFields());  // 320 x 240
    EXPECT_EQ(Feed(RtpPacket(1, 1000, sps)), 0);
    EXPECT_EQ(Feed(RtpPacket(2, 1000, kPps)), 0);
    EXPECT_EQ(Feed(RtpPacket(3, 1000, kIdr, true)), 0);  // the marker bit ends no frame
    EXPECT_TRUE(m_frames.empty());

    // The new timestamp closes the frame of 1000. Feed then passes the packet again, so this slice
    // becomes the start of the frame at 7000.
    EXPECT_EQ(Feed(RtpPacket(4, 7000, kSlice, true)), 1);
    ASSERT_EQ(m_frames.size(), 1u);
    EXPECT_EQ(m_frames[0].bytes, kStartCode + sps + kStartCode + kPps + kStartCode + kIdr);
    EXPECT_EQ(m_frames[0].width, 320);
    EXPECT_EQ(m_frames[0].height, 240);

    // The P frame at 7000 stays in flight until a later timestamp; the SPS size carries over.
    Flush(13000);
    ASSERT_EQ(m_frames.size(), 2u);
    EXPECT_EQ(m_frames[1].bytes, kStartCode + kSlice);
    EXPECT_EQ(m_frames[1].width, 320);
}

TEST_F(PlayChannelFixture, FuAFragmentsRebuildTheirUnit) {
    // Unit 0x65 (NRI 3, IDR) cut into three fragments; indicator 0x7C = NRI 3 | 28.
    std::string const first = "AAAA", middle = "BBBB", last = "CC";
    std::string const start = Fragment(0x85, first), cont = Fragment(0x05, middle), end = Fragment(0x45, last);
    // The unit header is put together from both FU bytes: (0x7C & 0xE0) | (0x85 & 0x1F) = 0x65.
    // Neither FU byte shows up in the frame.
    std::string const rebuilt = kStartCode + "\x65";
    std::string const single = kStartCode + kSlice;
    // A fragment is added only while its unit is open and its sequence number follows the last one
    // added. With 10, 12, 11 the end fragment 12 is refused because 11 is due; 11 then fits, and
    // "CC" stays lost. The number after 65535 is 0. An end fragment closes the unit, so a later
    // one finds nothing to join.
    struct {
        char const* name;
        std::vector<std::string> packets;
        std::string frame;
    } const cases[] = {
        {"in order", {RtpPacket(10, 90, start), RtpPacket(11, 90, cont), RtpPacket(12, 90, end)},
         rebuilt + first + middle + last},
        {"middle lost: cut short", {RtpPacket(10, 90, start), RtpPacket(12, 90, end)}, rebuilt + first},
        {"reordered: the late one still follows",
         {RtpPacket(10, 90, start), RtpPacket(12, 90, end), RtpPacket(11, 90, cont)}, rebuilt + first + middle},
        {"sequence wraps", {RtpPacket(65535, 90, start), RtpPacket(0, 90, cont), RtpPacket(1, 90, end)},
         rebuilt + first + middle + last},
        {"start lost: nothing glued to the unit before",
         {RtpPacket(10, 90, kSlice), RtpPacket(11, 90, cont), RtpPacket(12, 90, end)}, single},
        {"after the end fragment a stray one is dropped",
         {RtpPacket(10, 90, start), RtpPacket(11, 90, end), RtpPacket(12, 90, cont)}, rebuilt + first + last},
        {"payload shorter than the FU header", {RtpPacket(10, 90, "\x7c"), RtpPacket(11, 90, kSlice)}, single},
    };
    for (auto const& testCase : cases) {
        Reset();
        FeedAll(testCase.packets);
        // Sequence 60000 in the closing packet follows none of the cases: the new timestamp ends
        // the frame, with or without its end fragment.
        Flush(180);
        ASSERT_EQ(m_frames.size(), 1u) << testCase.name;
        EXPECT_EQ(m_frames[0].bytes, testCase.frame) << testCase.name;
    }
}

TEST_F(PlayChannelFixture, OnlySingleUnitAndFuAPayloadsMakeTheFrame) {
    std::string const fuB = "\x5d\x85xx";  // type 29
    // A well formed aggregate: two bytes of length, 4, then the PPS. If it were unpacked, the PPS
    // would appear a second time in the frame.
    std::string const stapA = std::string("\x78\x00\x04", 3) + kPps;  // type 24
    FeedAll({RtpPacket(1, 90, kPps), RtpPacket(2, 90, stapA), RtpPacket(3, 90, fuB), RtpPacket(4, 90, kSlice),
             RtpPacket(5, 90, std::string(1, '\0') + "zz")});  // type 0
    Flush(180);
    ASSERT_EQ(m_frames.size(), 1u);
    EXPECT_EQ(m_frames[0].bytes, kStartCode + kPps + kStartCode + kSlice);
}

TEST_F(PlayChannelFixture, PayloadsAbove1500BytesAreStoredEmpty) {
    // The first packet's payload is 1 + 1500 = 1501 bytes, one too many; fits is 1 + 1499 = 1500,
    // the largest that is kept.
    std::string const big(1501, 'x'), fits = "\x41" + std::string(1499, 'y');
    FeedAll({RtpPacket(1, 90, "\x41" + big.substr(1)), RtpPacket(2, 90, fits), RtpPacket(3, 90, "")});
    Flush(180);
    ASSERT_EQ(m_frames.size(), 1u);
    EXPECT_EQ(m_frames[0].bytes, kStartCode + fits);
}

// A packet whose header does not fit changes nothing: the frame around it is rebuilt whole.
TEST_F(PlayChannelFixture, PacketsWithHeadersBeyondTheirBytesAreDropped) {
    std::string const good = RtpPacket(1, 90, kSlice);
    // In the first byte the low four bits count the sources and 0x10 announces an extension: 0x8F
    // asks for 12 + 15 * 4 = 72 header bytes while the packet has 20.
    std::string csrcs = RtpPacket(2, 5000, "12345678", false, 0x8F);  // 15 sources: 72 bytes of header
    std::string extension = RtpPacket(3, 5000, "\0\0\0\x09" "abcd", false, 0x90);  // 9 words announced
    std::string extensionWord = RtpPacket(4, 5000, "\0", false, 0x90);  // extension header cut
    std::string twoSources = RtpPacket(5, 5000, "abcdefg", false, 0x82);  // 8 bytes of sources, 7 there
    // The packets built above carry timestamp 5000 while the frame is at 90. Taken in, such a
    // packet would close the frame and Feed would return 1. The other three are shorter than the
    // 12 bytes of the fixed header.
    for (std::string const& bad :
         {csrcs, extension, extensionWord, twoSources, good.substr(0, 11), std::string(), std::string("\x80")}) {
        Reset();
        EXPECT_EQ(Feed(good), 0);
        EXPECT_EQ(Feed(bad), 0) << bad.size();
        EXPECT_EQ(Feed(RtpPacket(6, 90, kPps)), 0);
        Flush(180);
        ASSERT_EQ(m_frames.size(), 1u);
        EXPECT_EQ(m_frames[0].bytes, kStartCode + kSlice + kStartCode + kPps);
    }
    const unsigned char byte = 0x80;
    unsigned char* out = nullptr;
    int length = 0, width = 0, height = 0;
    EXPECT_EQ(m_pChannel->PacketToOneFrameBitstream(nullptr, 40, &out, &length, width, height), 0);
    EXPECT_EQ(m_pChannel->PacketToOneFrameBitstream(&byte, -5, &out, &length, width, height), 0);
    EXPECT_EQ(m_pChannel->DecodeH264(nullptr, 40), 0);
}

// Sources and a full extension in front of the payload are skipped; a nonzero first extension
// word counts 2 bytes.
TEST_F(PlayChannelFixture, PayloadFollowsSourcesAndExtension) {
    std::string sources = std::string("\0\0\0\1\0\0\0\2", 8);
    std::string withSources = RtpPacket(1, 90, sources + kSlice, false, 0x82);
    // Extension header with a zero first word and length 1, then its one word wxyz: 4 + 4 = 8
    // bytes are skipped before the PPS.
    std::string withExtension = RtpPacket(2, 90, std::string("\0\0\0\1wxyz", 8) + kPps, false, 0x90);
    // 0xBEDE is nonzero, so just these 2 bytes are skipped and the IDR unit starts at the third.
    std::string shortExtension = RtpPacket(3, 90, std::string("\xbe\xde", 2) + kIdr, false, 0x90);
    FeedAll({withSources, withExtension, shortExtension});
    Flush(180);
    ASSERT_EQ(m_frames.size(), 1u);
    EXPECT_EQ(m_frames[0].bytes, kStartCode + kSlice + kStartCode + kPps + kStartCode + kIdr);
}

TEST_F(PlayChannelFixture, FrameOfMorePacketsThanTheRingIsDropped) {
    for (int count : {int(VideoPlayChannel::RING_SIZE), int(VideoPlayChannel::RING_SIZE) + 1}) {
        Reset();
        std::string expected;
        for (int i = 0; i < count; ++i) {
            std::string unit = "\x41" + std::to_string(i);
            expected += kStartCode + unit;
            EXPECT_EQ(Feed(RtpPacket(static_cast<uint16_t>(i), 90, unit)), 0);
        }
        // Even a dropped frame is closed with 1; it is handed out with length 0, so a caller must
        // look at the length as well as the result.
        EXPECT_EQ(Feed(RtpPacket(1, 180, kSlice)), 1);
        Flush(270);
        ASSERT_EQ(m_frames.size(), 2u);
        if (count == VideoPlayChannel::RING_SIZE) {
            EXPECT_EQ(m_frames[0].bytes, expected);
        } else {
            EXPECT_EQ(m_frames[0].bytes, "");
        }
        EXPECT_EQ(m_frames[1].bytes, kStartCode + kSlice);  // the next frame is whole
    }
}

TEST_F(PlayChannelFixture, SpsSizeRules) {
    // Sizes count in macroblocks of 16 pixels: 120 is 1920, 121 is 1936, 68 is 1088. A frame is
    // dropped when both sides exceed 1920, so 1936 x 320 stays and 1936 x 1936 goes.
    struct {
        unsigned widthMbs, heightMbs;
        int width, height;
        bool kept;
    } const cases[] = {
        {120, 68, 1920, 1080, true},   // 1088 lines count as 1080
        {120, 120, 1920, 1920, true},  // not above 1920 both ways
        {121, 121, 1936, 1936, false},
        {121, 20, 1936, 320, true},
    };
    for (auto const& testCase : cases) {
        Reset();
        rttest::CSpsFields fields;
        fields.widthMbs = testCase.widthMbs;
        fields.heightMbs = testCase.heightMbs;
        std::string sps = rttest::SpsUnit(fields);
        FeedAll({RtpPacket(1, 90, sps), RtpPacket(2, 90, kIdr)});
        Flush(180);
        ASSERT_EQ(m_frames.size(), 1u);
        EXPECT_EQ(m_frames[0].width, testCase.width);
        EXPECT_EQ(m_frames[0].height, testCase.height);
        // The size is reported for the dropped frame too; only its bytes are missing.
        EXPECT_EQ(m_frames[0].bytes, testCase.kept ? kStartCode + sps + kStartCode + kIdr : "");
    }
}

// The decode path refuses an SPS of 1920 both ways, which the stream path still hands out.
TEST(PlayChannelDecode, SpsOf1920BothWaysIsNotDecoded) {
    if (!rttest::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    rttest::CTempDir dir;
    for (int height : {1904, 1920}) {
        std::string path = dir.Path() + "/big.264";
        std::string command = "ffmpeg -v error -y -f lavfi -i color=c=blue:size=1920x" + std::to_string(height) +
                              " -frames:v 1 -c:v libx264 -preset ultrafast -bf 0 -pix_fmt yuv420p -f h264 " + path;
        ASSERT_EQ(rttest::RunShell(command), 0) << command;
        VideoPlayChannel channel;
        ASSERT_EQ(channel.Init(), 1);
        uint16_t sequence = 1;
        std::vector<std::string> packets =
            rttest::AccessUnitPackets(rttest::ReadFile(path), sequence, 90, 1400);
        packets.push_back(RtpPacket(sequence, 180, kSlice));
        int closed = 0;
        for (std::string const& packet : packets) {
            closed += channel.DecodeH264(reinterpret_cast<const unsigned char*>(packet.data()),
                                         static_cast<int>(packet.size()));
        }
        // The refused picture counts as a closed frame too, so a 1 does not promise a picture;
        // HasPicture and the YUV length tell. In 4:2:0 that length is 1.5 bytes per pixel: 1920 *
        // 1904 * 3 / 2 = 5483520.
        EXPECT_EQ(closed, 1);
        EXPECT_EQ(channel.HasPicture(1920, height), height == 1904) << height;
        EXPECT_EQ(channel.GetYUVLen(), height == 1904 ? 1920 * 1904 * 3 / 2 : 0) << height;
    }
}

}  // namespace
