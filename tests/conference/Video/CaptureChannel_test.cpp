/*
 * Drives a CaptureChannel with H.264 data and checks the RTP packets it hands to its sink.
 * Ready-made Annex-B buffers go in through SendStream and raw I420 pictures through
 * OnH264EncodeFrame; either way RecordingSink copies the packets and SentPacket decodes their
 * header fields on demand. Sequence number, timestamp and the NRI of the previous frame carry over
 * between frames of one channel, so the order of sends inside a test matters, while the fixture
 * gives each test a new channel. The last test passes the packets through ffmpeg and compares the
 * result with a second encoder's stream.
 */
#include "CaptureChannel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MediaTools.h"
#include "TestSupport.h"
#include "VideoPattern.h"

namespace {

// One packet as the sink received it, with its RTP fields read from the bytes.
struct SentPacket {
    std::string bytes;
    SCALABILITY_PRIORITY priority;

    // The cast keeps bytes from 0x80 up positive where char is signed; otherwise the shifts below
    // would work on sign-extended values. The index is not checked, so the packet must be long
    // enough.
    unsigned char At(size_t aIndex) const { return static_cast<unsigned char>(bytes[aIndex]); }
    bool Marker() const { return (At(1) & 0x80) != 0; }
    unsigned PayloadType() const { return At(1) & 0x7F; }
    unsigned Sequence() const { return (At(2) << 8) | At(3); }
    uint32_t Timestamp() const {
        // Each high byte is widened first, because a byte of 0x80 or more shifted left by 24 does
        // not fit a signed int. The bytes 00 00 11 F8 give 4600.
        return (uint32_t(At(4)) << 24) | (uint32_t(At(5)) << 16) | (uint32_t(At(6)) << 8) | At(7);
    }
    // Twelve bytes is the fixed RTP header without CSRC list or extension, which matches the first
    // byte 0x80 of the golden packets. substr throws if a packet is shorter.
    std::string Payload() const { return bytes.substr(12); }
    // The carried unit's type, also for an FU-A fragment.
    int NalType() const { return (At(12) & 0x1F) == 28 ? (At(13) & 0x1F) : (At(12) & 0x1F); }
};

class RecordingSink : public CaptureChannelSink {
public:
    void SendVideoRtpPacket(const void* aPacket, int aLength, SCALABILITY_PRIORITY aPriority) override {
        // Copying with an explicit length keeps embedded zero bytes and lets a test inspect the
        // packets after the send has returned.
        packets.push_back({std::string(static_cast<char const*>(aPacket), aLength), aPriority});
    }
    std::vector<SentPacket> packets;
};

// An Annex-B unit: 4-byte start code, the header byte, then aSize - 1 bytes free of start codes.
std::string Unit(unsigned char aHeader, size_t aSize) {
    // The explicit length is needed because a plain C string would end at the first zero. The
    // result has aSize + 4 bytes: Unit(0x67, 10) is 14 long, and substr(4) gives the 10 bytes
    // expected in a packet.
    std::string unit("\0\0\0\1", 4);
    unit += static_cast<char>(aHeader);
    // The filler runs from 1 to 250 and is never zero, so no start code can arise by chance. With
    // aSize 1 the loop does not run and the unit is its header byte alone.
    for (size_t i = 1; i < aSize; ++i) unit += static_cast<char>(1 + (i * 7) % 250);
    return unit;
}

// Rebuilds a unit from its FU-A fragments and checks their FU bytes.
std::string Reassemble(std::vector<SentPacket> const& aPackets) {
    std::string unit;
    for (size_t i = 0; i < aPackets.size(); ++i) {
        std::string payload = aPackets[i].Payload();
        unsigned char indicator = payload[0], header = payload[1];
        EXPECT_EQ(28, indicator & 0x1F);
        EXPECT_EQ(i == 0, (header & 0x80) != 0) << "start bit, fragment " << i;
        EXPECT_EQ(i + 1 == aPackets.size(), (header & 0x40) != 0) << "end bit, fragment " << i;
        // The unit's header byte is not part of the fragment data, so it is put together from two
        // places: F and NRI from the indicator, the type from the FU header. Indicator 0x5C and FU
        // header 0x85 give 0x40 | 5 = 0x45.
        if (i == 0) unit += static_cast<char>((indicator & 0xE0) | (header & 0x1F));
        unit += payload.substr(2);
    }
    return unit;
}

class CaptureChannelTest : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp makes GoogleTest skip the test body, so no test goes on with a
    // channel whose Init failed.
    void SetUp() override { ASSERT_EQ(1, m_channel.Init()); }
    void SendStream(std::string const& aFrame, bool aKey = true) {
        m_channel.OnH264StreamPacketAndSend(reinterpret_cast<unsigned char const*>(aFrame.data()),
                                            static_cast<int>(aFrame.size()), aKey, 0, 0);
    }
    // Must stay declared before m_channel: the channel is constructed with this address, and
    // members are destroyed in reverse order, so the sink outlives the channel.
    RecordingSink m_sink;
    CaptureChannel m_channel{&m_sink};
};

}  // namespace

// Because the buffer starts with an SPS (type 7), it is split at the 4-byte start codes into three
// packets. They share one timestamp, are numbered 1000 to 1002, and only the last has the marker.
TEST_F(CaptureChannelTest, EncodedFrameIsSplitIntoGoldenPackets) {
    std::string sps = Unit(0x67, 10), pps = Unit(0x68, 4), idr = Unit(0x65, 50);
    SendStream(sps + pps + idr);
    ASSERT_EQ(3u, m_sink.packets.size());
    // No frame rate configured: 25 fps, so the first frame is stamped 1000 + 3600.
    std::string header0("\x80\x62\x03\xE8\x00\x00\x11\xF8\x00\x00\x00\x64", 12);
    // Differs from header0 in two fields: 0xE2 is 0x62 (payload type 98) with the marker bit 0x80
    // added, and 0x03EA is sequence number 1002 instead of 1000. The timestamp 0x11F8 is 4600 in
    // both.
    std::string header2("\x80\xE2\x03\xEA\x00\x00\x11\xF8\x00\x00\x00\x64", 12);
    EXPECT_EQ(header0 + sps.substr(4), m_sink.packets[0].bytes);
    EXPECT_EQ(pps.substr(4), m_sink.packets[1].Payload());
    EXPECT_EQ(1001u, m_sink.packets[1].Sequence());
    EXPECT_FALSE(m_sink.packets[1].Marker());
    EXPECT_EQ(header2 + idr.substr(4), m_sink.packets[2].bytes);
    for (SentPacket const& packet : m_sink.packets) {
        EXPECT_EQ(SCALABILITY_PRIORITY_HIGH, packet.priority) << "NRI 3 of the SPS";
    }
    // The fallback rate can be read back from the record after a send. On the 90 kHz RTP video
    // clock it gives 90000 / 25 = 3600 ticks per frame.
    EXPECT_EQ(25, m_channel.GetParam().fps);
}

// A first unit of type 1 turns splitting off: only the leading start code is removed, and the
// second one stays inside the payload.
TEST_F(CaptureChannelTest, FrameNotStartingWithSpsTravelsAsOneUnit) {
    std::string frame = Unit(0x41, 20) + Unit(0x41, 20);
    SendStream(frame, false);
    ASSERT_EQ(1u, m_sink.packets.size());
    EXPECT_EQ(frame.substr(4), m_sink.packets[0].Payload());
    EXPECT_TRUE(m_sink.packets[0].Marker());
}

// The SPS at the front enables splitting, but the 00 00 01 inside the second unit must stay in its
// payload, so two packets result instead of three.
TEST_F(CaptureChannelTest, ThreeByteStartCodesAreNotSplitPoints) {
    std::string slice = Unit(0x65, 30);
    std::string withShort = slice + std::string("\0\0\1\x41\x22", 5);
    SendStream(Unit(0x67, 8) + withShort);
    ASSERT_EQ(2u, m_sink.packets.size());
    EXPECT_EQ(withShort.substr(4), m_sink.packets[1].Payload());
}

TEST_F(CaptureChannelTest, LargeUnitsAreCutIntoFuaFragments) {
    // Fragment data sizes from the rule: n = ceil((s - 1) / 1063), sizes a multiple of 4 less 2.
    struct Case {
        // Counts the header byte but not the start code. The fragment sizes add up to one less
        // than this, as the header travels in the FU bytes: 530 + 533 = 1063 for a unit of 1064.
        size_t unitSize;
        std::vector<size_t> fragments;  // empty: one single-unit packet
    };
    std::vector<Case> cases = {
        {1063, {}},
        {1064, {530, 533}},
        {2125, {706, 706, 712}},
        {3000, {1002, 1002, 995}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.unitSize);
        m_sink.packets.clear();
        std::string unit = Unit(0x45, c.unitSize);
        SendStream(Unit(0x67, 8) + unit);
        // Skips the SPS, which is there only to turn splitting on and always goes out as the first
        // packet.
        std::vector<SentPacket> packets(m_sink.packets.begin() + 1, m_sink.packets.end());
        if (c.fragments.empty()) {
            ASSERT_EQ(1u, packets.size());
            EXPECT_EQ(unit.substr(4), packets[0].Payload());
            continue;
        }
        ASSERT_EQ(c.fragments.size(), packets.size());
        for (size_t i = 0; i < packets.size(); ++i) {
            EXPECT_EQ(c.fragments[i] + 2, packets[i].Payload().size()) << "fragment " << i;
            // The units start with 0x45, so F and NRI are 0x40, and the type 5 is replaced by 28
            // here and moved to the FU header.
            EXPECT_EQ(0x40 | 28, packets[i].At(12)) << "indicator keeps F and NRI";
            EXPECT_EQ(i + 1 == packets.size(), packets[i].Marker());
        }
        EXPECT_EQ(unit.substr(4), Reassemble(packets));
    }
}

// Checks the cutting over many fragments: 299999 data bytes go into 289 packets, each with at most
// 1061 data bytes after the two FU bytes. Reassemble also proves that the start and end bits sit
// only on the outer fragments.
TEST_F(CaptureChannelTest, HugeUnitReassemblesExactly) {
    std::string unit = Unit(0x25, 300000);
    SendStream(Unit(0x67, 8) + unit);
    std::vector<SentPacket> packets(m_sink.packets.begin() + 1, m_sink.packets.end());
    ASSERT_EQ(289u, packets.size());
    for (SentPacket const& packet : packets) {
        EXPECT_LE(packet.Payload().size(), 2u + 1061u);
    }
    EXPECT_EQ(unit.substr(4), Reassemble(packets));
}

// Separates the RTP marker from the FU-A end bit. In the second frame the 5000-byte unit ends with
// an end bit but no marker, because the 100-byte unit of the same frame still follows.
TEST_F(CaptureChannelTest, MarkerOnlyOnTheLastPacketOfTheFrame) {
    SendStream(Unit(0x67, 8) + Unit(0x68, 4) + Unit(0x65, 5000));
    SendStream(Unit(0x67, 8) + Unit(0x65, 5000) + Unit(0x65, 100));
    ASSERT_GT(m_sink.packets.size(), 8u);
    uint32_t firstStamp = m_sink.packets.front().Timestamp();
    int markers = 0;
    for (size_t i = 0; i < m_sink.packets.size(); ++i) {
        SentPacket const& packet = m_sink.packets[i];
        // A frame boundary is recognised by a change of timestamp, which works because packets of
        // one frame share a stamp and the next frame gets a new one.
        bool lastOfFrame =
            i + 1 == m_sink.packets.size() || m_sink.packets[i + 1].Timestamp() != packet.Timestamp();
        EXPECT_EQ(lastOfFrame, packet.Marker()) << "packet " << i;
        markers += packet.Marker();
        EXPECT_EQ(98u, packet.PayloadType());
    }
    EXPECT_EQ(2, markers);
    EXPECT_EQ(firstStamp + 3600, m_sink.packets.back().Timestamp());
}

// Priority depends on the previous frame too: NRI 1 is LOW at the start or after NRI 2, but
// DISCARDABLE when the frame before also had NRI 1. The steps must therefore run in this order on
// one channel.
TEST_F(CaptureChannelTest, PriorityFollowsTheNriOfConsecutiveFrames) {
    struct Step {
        unsigned nri;
        SCALABILITY_PRIORITY expected;
    };
    std::vector<Step> steps = {{1, SCALABILITY_PRIORITY_LOW},         {1, SCALABILITY_PRIORITY_DISCARDABLE},
                               {1, SCALABILITY_PRIORITY_DISCARDABLE}, {2, SCALABILITY_PRIORITY_MEDIUM},
                               {1, SCALABILITY_PRIORITY_LOW},         {0, SCALABILITY_PRIORITY_DISCARDABLE},
                               {3, SCALABILITY_PRIORITY_HIGH}};
    for (size_t i = 0; i < steps.size(); ++i) {
        m_sink.packets.clear();
        // The header is type 1 with the wanted NRI, so NRI 2 gives 0x41. Since this is no SPS, the
        // trailing 0x65 unit is not split off and its NRI 3 must not affect the priority.
        SendStream(Unit(static_cast<unsigned char>((steps[i].nri << 5) | 1), 40) + Unit(0x65, 20));
        ASSERT_EQ(1u, m_sink.packets.size()) << "the whole buffer is one unit";
        EXPECT_EQ(steps[i].expected, m_sink.packets[0].priority) << "frame " << i;
    }
}

TEST_F(CaptureChannelTest, SliceModeSendsEveryPacketAtSlicePriority) {
    ASSERT_EQ(1, m_channel.InitializeEncoder(320, 240, 15, 1, 0));
    EXPECT_EQ(1, m_channel.GetParam().sliceSize);
    SendStream(Unit(0x67, 8) + Unit(0x65, 3000));
    SendStream(Unit(0x21, 50));
    // One SPS, three fragments for the 3000-byte unit and one packet for the second frame. Their
    // NRI values differ, yet slice mode gives them the same priority.
    ASSERT_EQ(5u, m_sink.packets.size());
    for (SentPacket const& packet : m_sink.packets) EXPECT_EQ(SCALABILITY_PRIORITY_SLICE, packet.priority);
}

TEST_F(CaptureChannelTest, UnitTableHoldsAtMost1000UnitsAndSequenceWraps) {
    // 65 frames of 1001 one-byte units: only 1000 go out per frame, the 1000th with the marker.
    std::string frame = Unit(0x67, 1);
    // Together with the SPS this makes 1001 units, one more than the table holds, so the last one
    // is dropped and the marker falls on the unit before it.
    for (int i = 1; i < 1001; ++i) frame += Unit(0x41, 1);
    for (int f = 0; f < 65; ++f) SendStream(frame);
    ASSERT_EQ(65000u, m_sink.packets.size());
    for (size_t i = 0; i < m_sink.packets.size(); ++i) {
        EXPECT_EQ((1000 + i) & 0xFFFF, m_sink.packets[i].Sequence()) << "packet " << i;
        EXPECT_EQ(i % 1000 == 999, m_sink.packets[i].Marker()) << "packet " << i;
        // Stops at the first mismatch, since one wrong number could otherwise report a failure for
        // each of the remaining packets.
        if (::testing::Test::HasFailure()) break;
    }
    // Numbering starts at 1000, so packet 64536 would be number 65536, which wraps to 0 in the
    // 16-bit field.
    EXPECT_EQ(0u, m_sink.packets[64536].Sequence());
    EXPECT_EQ(1000u + 65 * 3600, m_sink.packets.back().Timestamp());
}

TEST_F(CaptureChannelTest, TooShortEncodedInputIsIgnored) {
    SendStream(std::string("\0\0\0\1", 4));
    SendStream(std::string());
    EXPECT_TRUE(m_sink.packets.empty());
    // One header byte after the start code is enough to be sent. Its stamp is that of a first
    // frame, 4600; had the two ignored calls counted, it would be 11800.
    SendStream(Unit(0x41, 1));
    ASSERT_EQ(1u, m_sink.packets.size());
    EXPECT_EQ(1000u + 3600, m_sink.packets[0].Timestamp()) << "ignored input does not advance the clock";
}

// Walks one channel through the ways of setting up its encoder: for encoded input, from plain
// values, from a settings structure in and out of slice mode, and with a refused size. The calls
// build on each other, as each encode() uses whatever encoder the previous step left.
TEST_F(CaptureChannelTest, InitializeEncoderFormsFillTheRecord) {
    EXPECT_EQ(1, m_channel.InitializeEncoder(320, 240, 15, true)) << "encoded input needs no encoder";
    EXPECT_EQ(0, m_channel.GetParam().width);
    unsigned char type = 0;
    unsigned char* units[CaptureChannel::MAX_NAL_UNITS] = {};
    int lengths[CaptureChannel::MAX_NAL_UNITS] = {};
    std::string picture = rttest::MakeI420Pattern(320, 240, 0);
    // Captures by reference, so each call encodes the same picture and refills the same units,
    // lengths and type.
    auto encode = [&]() {
        return m_channel.Encode(false, reinterpret_cast<unsigned char const*>(picture.data()), units, lengths,
                                type);
    };
    EXPECT_EQ(0, encode()) << "no encoder yet";

    ASSERT_EQ(1, m_channel.InitializeEncoder(320, 240, 15, false));
    OrvoVideoCodecParam const& camera = m_channel.GetParam();
    EXPECT_EQ(240, camera.height);
    EXPECT_EQ(320, camera.width);
    EXPECT_EQ(15, camera.fps);
    EXPECT_EQ(VIDEO_FORMAT_I420, camera.inputFormat);
    EXPECT_EQ(60, camera.keyFrameInterval);
    EXPECT_EQ(1, camera.referenceFrames);
    EXPECT_EQ(27, camera.qp);
    EXPECT_EQ(1, encode());
    EXPECT_EQ(ORVO_FRAME_IDR, type);

    // Several of these values are chosen to differ from what slice mode stores, so the checks
    // below show which ones it overrides: iFramePeriod 40 becomes 1, referenceFrames 2 becomes 1
    // and keyFrameInterval 40 becomes 300, while idrInterval stays 40.
    tagVIDEO_PARAMETER_SETTING setting;
    setting.width = 320;
    setting.height = 240;
    setting.fps = 10;
    setting.keyFrameInterval = 40;
    setting.referenceFrames = 2;
    setting.qpSwitch = 1;
    setting.qp = 30;
    setting.iFramePeriod = 40;
    setting.idrInterval = 40;
    setting.vbr = 0;
    setting.sliceMode = 1;
    ASSERT_EQ(1, m_channel.InitializeEncoder(setting));
    OrvoVideoCodecParam const& h323 = m_channel.GetParam();
    EXPECT_EQ(VIDEO_FORMAT_YV12, h323.inputFormat);
    // qp is taken over because qpSwitch is 1; with the switch at 0 further down, the record holds
    // 0 although the setting still says 30.
    EXPECT_EQ(30, h323.qp);
    EXPECT_EQ(1, h323.iFramePeriod) << "slice mode";
    EXPECT_EQ(1, h323.referenceFrames);
    EXPECT_EQ(300, h323.keyFrameInterval);
    EXPECT_EQ(40, h323.idrInterval);
    EXPECT_EQ(1, h323.sliceSize);
    EXPECT_EQ(1, encode());
    EXPECT_EQ(ORVO_FRAME_IDR, type) << "a new encoder starts with an IDR frame";

    setting.sliceMode = 0;
    setting.qpSwitch = 0;
    ASSERT_EQ(1, m_channel.InitializeEncoder(setting));
    EXPECT_EQ(0, m_channel.GetParam().qp);
    EXPECT_EQ(40, m_channel.GetParam().iFramePeriod);
    EXPECT_EQ(2, m_channel.GetParam().referenceFrames);

    EXPECT_EQ(-1, m_channel.InitializeEncoder(0, 240, 15)) << "the encoder refuses a zero width";
    EXPECT_EQ(0, encode()) << "a refused encoder is released";
    EXPECT_EQ(1, m_channel.ReleaseEncoder());
    EXPECT_EQ(1, m_channel.ReleaseEncoder()) << "releasing twice is harmless";
}

// At 15 fps a picture advances the clock by 90000 / 15 = 6000, so the first is stamped 1000 +
// 6000. The steps then show what moves the clock: a picture of the wrong size does not, one that
// meets no encoder does.
TEST_F(CaptureChannelTest, EncodedPicturesAreStampedByFrameRate) {
    ASSERT_EQ(1, m_channel.InitializeEncoder(320, 240, 15));
    auto sendPicture = [&](int aIndex, int aWidth, int aHeight, bool aForce = false) {
        std::string picture = rttest::MakeI420Pattern(aWidth, aHeight, aIndex);
        // Clearing first makes front() and back() refer to this picture alone, and an empty sink
        // means that it was dropped.
        m_sink.packets.clear();
        m_channel.OnH264EncodeFrame(aForce, reinterpret_cast<unsigned char const*>(picture.data()), aWidth,
                                    aHeight);
    };
    sendPicture(0, 320, 240);
    ASSERT_FALSE(m_sink.packets.empty());
    EXPECT_EQ(7000u, m_sink.packets.front().Timestamp());
    EXPECT_EQ(7, m_sink.packets.front().NalType()) << "the first frame starts with its SPS";
    EXPECT_TRUE(m_sink.packets.back().Marker());

    sendPicture(1, 160, 120);
    EXPECT_TRUE(m_sink.packets.empty()) << "a picture of another size is dropped";
    sendPicture(1, 320, 240);
    ASSERT_FALSE(m_sink.packets.empty());
    EXPECT_EQ(13000u, m_sink.packets.front().Timestamp()) << "the dropped picture did not move the clock";
    EXPECT_EQ(1, m_sink.packets.front().NalType()) << "a P slice";

    sendPicture(2, 320, 240, true);
    ASSERT_FALSE(m_sink.packets.empty());
    EXPECT_EQ(7, m_sink.packets.front().NalType()) << "forced key frame";

    // Without an encoder the frame is lost but its time still passes.
    m_channel.ReleaseEncoder();
    sendPicture(3, 320, 240);
    EXPECT_TRUE(m_sink.packets.empty());
    ASSERT_EQ(1, m_channel.InitializeEncoder(320, 240, 15));
    sendPicture(4, 320, 240);
    ASSERT_FALSE(m_sink.packets.empty());
    // The fifth step of the clock: three pictures were sent, one was lost without an encoder, and
    // this one follows. The result 1000 + 5 * 6000 = 31000 also shows that a new encoder does not
    // restart the clock.
    EXPECT_EQ(7000u + 4 * 6000, m_sink.packets.front().Timestamp());
}

TEST_F(CaptureChannelTest, FfmpegDepacketisesTheStreamByteForByte) {
    if (!rttest::HaveTool("ffmpeg") || !rttest::HaveTool("ffprobe"))
        GTEST_SKIP() << "ffmpeg/ffprobe not installed";
    const int kFrames = 40;
    ASSERT_EQ(1, m_channel.InitializeEncoder(640, 480, 15));
    // A second encoder with the same record makes the same stream (x264 on one thread is
    // deterministic): what ffmpeg takes out of the packets must be exactly that.
    OrvoVideoCodecParam param = m_channel.GetParam();
    // Must see the same pictures in the same order as the channel's encoder, because a P frame
    // depends on those before it. The test owns it and gives it back through
    // Wq_DestroyH264Encoder.
    IOrvoEncoder* reference = nullptr;
    ASSERT_TRUE(Wq_CreateH264Encoder(&reference));
    ASSERT_EQ(0, reference->Initialize(param, false));
    std::vector<std::vector<SentPacket>> frames;
    std::string expected;
    for (int i = 0; i < kFrames; ++i) {
        std::string picture = rttest::MakeI420Pattern(640, 480, i);
        m_sink.packets.clear();
        m_channel.OnH264EncodeFrame(reinterpret_cast<unsigned char const*>(picture.data()), 640, 480);
        frames.push_back(m_sink.packets);
        unsigned char* units[CaptureChannel::MAX_NAL_UNITS] = {};
        int lengths[CaptureChannel::MAX_NAL_UNITS] = {};
        unsigned char type = 0;
        reference->EncodeFrame(reinterpret_cast<unsigned char const*>(picture.data()), units, lengths, type);
        // The zeroed lengths end the list: units are read until the first length of 0 or the end
        // of the table, which is why the arrays are set up anew for each frame.
        for (int k = 0; k < CaptureChannel::MAX_NAL_UNITS && lengths[k] > 0; ++k) {
            expected.append(reinterpret_cast<char const*>(units[k]), lengths[k]);
        }
    }
    Wq_DestroyH264Encoder(reference);
    bool fragmented = false;
    // Makes sure that the comparison covers fragments as well; if all units fitted into single
    // packets, ffmpeg would never have to join any.
    for (SentPacket const& packet : frames[0]) fragmented |= (packet.At(12) & 0x1F) == 28;
    EXPECT_TRUE(fragmented) << "a 640 x 480 IDR frame needs FU-A";

    rttest::CTempDir dir;
    std::string out = dir.Path() + "/out.264";
    std::vector<std::vector<std::string>> packets;
    for (auto const& frame : frames) {
        packets.emplace_back();
        for (SentPacket const& packet : frame) packets.back().push_back(packet.bytes);
    }
    // ffmpeg copies the H.264 stream it reads to a file.
    std::string why;
    ASSERT_TRUE(rttest::RtpToFfmpeg(packets, {"-c", "copy", "-f", "h264", "-y", out}, dir.Path(), why)) << why;

    std::string received = rttest::ReadFile(out);
    // Compared inside EXPECT_TRUE so that a failure prints the two sizes instead of both binary
    // streams.
    EXPECT_TRUE(received == expected) << "received " << received.size() << " bytes, sent " << expected.size();
    std::string countFile = dir.Path() + "/count.txt";
    // Matching bytes do not prove that the stream decodes, so ffprobe counts the frames it can
    // decode. The csv option drops the section name, leaving just the number and a newline in the
    // file.
    ASSERT_EQ(0, rttest::RunShell("ffprobe -v error -count_frames -select_streams v -show_entries "
                                  "stream=nb_read_frames -of csv=p=0 " +
                                  out + " > " + countFile));
    EXPECT_EQ(std::to_string(kFrames) + "\n", rttest::ReadFile(countFile));
}
