// The receiver end to end: streams made by the ffmpeg tool, cut into RTP packets by the RFC 6184
// rules (or by our packetiser), come back as pictures and as access units that ffprobe accepts.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "CaptureChannel.h"
#include "H264Wire.h"
#include "MediaTools.h"
#include "TestSupport.h"
#include "VPlayChannel.h"
#include "YuvToRgb.h"

namespace {

struct CPart {
    int width, height, frames;
};
// Two picture sizes force a change of resolution at frame 8. The frame counts must add up to
// kFrames, 8 + 6 = 14.
const CPart kParts[] = {{320, 240, 8}, {176, 144, 6}};
const int kFrames = 14;
// On the 90 kHz clock of H.264 over RTP, 6000 ticks are a fifteenth of a second.
const uint32_t kTimestampStep = 6000;
const size_t kMaxPayload = 200;  // small enough that most pictures are fragmented

// SetUp prepares two views of the same 14 frames, and both are indexed by frame number: m_units
// holds the encoded access units and m_reference the pictures ffmpeg decodes from them. Tests send
// packets made from m_units through a channel and compare what comes out with one or the other.
class ReceiverFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!rttest::HaveTool("ffmpeg") || !rttest::HaveTool("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
        std::string stream;
        char const* sources[] = {"testsrc", "mandelbrot"};
        // The parts are encoded separately and joined, so the second one brings its own parameter
        // sets with the new size.
        for (int part = 0; part < 2; ++part) {
            std::string part264 = rttest::MakeX264Stream(Path("part" + std::to_string(part) + ".264"), sources[part],
                                                         kParts[part].width, kParts[part].height, kParts[part].frames);
            ASSERT_FALSE(part264.empty()) << sources[part];
            stream += part264;
        }
        rttest::WriteFile(Path("all.264"), stream);
        // Without -autoscale 0 ffmpeg would scale the second part to the size of the first, and
        // the frame offsets in ReferenceRgb565 would no longer fit the file.
        ASSERT_EQ(rttest::RunShell("ffmpeg -v error -y -i " + Path("all.264") +
                                   " -autoscale 0 -f rawvideo -pix_fmt yuv420p " + Path("ref.yuv")),
                  0);
        m_reference = rttest::ReadFile(Path("ref.yuv"));
        for (std::string const& unit : rttest::SplitAccessUnits(stream)) {
            // The stream tests compare bytes with what the receiver rebuilds behind 4-byte start
            // codes, so shorter ones are widened first.
            m_units.push_back(rttest::WithLongStartCodes(unit));
        }
        ASSERT_EQ(m_units.size(), size_t(kFrames));
        m_channel.Init(300, 300);
    }

    std::string Path(std::string const& aName) const { return m_dir.Path() + "/" + aName; }

    // Packets of every access unit, timestamps 6000 apart, sequence numbers crossing 65535, and
    // one packet of a later timestamp that closes the last frame.
    std::vector<std::vector<std::string>> Packetize() const {
        std::vector<std::vector<std::string>> frames;
        uint16_t sequence = 65500;
        uint32_t timestamp = 1000;
        for (std::string const& unit : m_units) {
            frames.push_back(rttest::AccessUnitPackets(unit, sequence, timestamp, kMaxPayload));
            timestamp += kTimestampStep;
        }
        // The closing unit is of type 9, an access unit delimiter. It holds no picture, and the
        // tests expect no fifteenth frame from it.
        frames.push_back({rttest::RtpPacket(sequence, timestamp, std::string("\x09\xf0", 2))});
        return frames;
    }

    CPart PartOf(int aFrame) const { return aFrame < kParts[0].frames ? kParts[0] : kParts[1]; }
    std::string ReferenceRgb565(int aFrame) const {
        size_t offset = 0;
        // Frames lie back to back at 1.5 bytes a pixel, so the sizes before this one are summed.
        // Frame 9 starts at 8 * 115200 + 38016 = 959616.
        for (int k = 0; k < aFrame; ++k) offset += size_t(PartOf(k).width) * PartOf(k).height * 3 / 2;
        CPart part = PartOf(aFrame);
        std::vector<uint16_t> rgb(size_t(part.width) * part.height);
        I420ToRGB565(reinterpret_cast<const unsigned char*>(m_reference.data()) + offset, part.width, part.height,
                     rgb.data());
        return std::string(reinterpret_cast<char*>(rgb.data()), rgb.size() * 2);
    }

    int Receive(std::string const& aPacket, tagH264VideoData& aData) {
        return m_channel.ReceivePacket(reinterpret_cast<const unsigned char*>(aPacket.data()),
                                       static_cast<int>(aPacket.size()), aData);
    }
    // The stream path over all packets: the access units it hands out.
    std::vector<std::string> Streams(std::vector<std::string> const& aPackets) {
        std::vector<std::string> units;
        for (std::string const& packet : aPackets) {
            tagH264VideoData data{-1, -1, -1, nullptr};
            if (m_channel.ReceivePacketAndGetOneFrameStream(reinterpret_cast<const unsigned char*>(packet.data()),
                                                            static_cast<int>(packet.size()), data) == 1) {
                units.push_back(std::string(reinterpret_cast<char*>(data.data), data.length));
                CPart part = PartOf(static_cast<int>(units.size()) - 1);
                EXPECT_EQ(data.width, part.width);
                EXPECT_EQ(data.height, part.height);
            }
        }
        return units;
    }
    std::vector<std::string> Flatten(std::vector<std::vector<std::string>> const& aFrames) const {
        std::vector<std::string> packets;
        for (auto const& frame : aFrames) packets.insert(packets.end(), frame.begin(), frame.end());
        return packets;
    }
    // Has ffprobe decode the joined units and count the frames. Returns -1 when the command fails,
    // which no expected count equals.
    int FfprobeFrames(std::vector<std::string> const& aUnits) {
        std::string stream;
        for (std::string const& unit : aUnits) stream += unit;
        rttest::WriteFile(Path("rebuilt.264"), stream);
        std::string out = Path("count.txt");
        std::string command = "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
                              "-of csv=p=0 " + Path("rebuilt.264") + " > " + out;
        if (rttest::RunShell(command) != 0) return -1;
        return atoi(rttest::ReadFile(out).c_str());
    }

    rttest::CTempDir m_dir;
    std::string m_reference;
    std::vector<std::string> m_units;  // access units, 4-byte start codes
    VPlayChannel m_channel;
};

TEST_F(ReceiverFixture, PicturesMatchFfmpegDecodingAcrossASizeChange) {
    int frame = 0;
    for (std::string const& packet : Flatten(Packetize())) {
        tagH264VideoData data{-1, -1, -1, nullptr};
        // Most packets complete no picture, so frame advances only on a return of 1.
        if (Receive(packet, data) != 1) continue;
        // Stops the test before a surplus picture would be looked up beyond the end of the
        // reference.
        ASSERT_LT(frame, kFrames);
        CPart part = PartOf(frame);
        ASSERT_EQ(data.width, part.width) << frame;
        ASSERT_EQ(data.height, part.height) << frame;
        ASSERT_EQ(data.length, part.width * part.height * 2);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(data.data), data.length), ReferenceRgb565(frame)) << frame;
        ++frame;
    }
    EXPECT_EQ(frame, kFrames);
}

TEST_F(ReceiverFixture, StreamPathRebuildsTheAccessUnitsByteForByte) {
    std::vector<std::string> units = Streams(Flatten(Packetize()));
    ASSERT_EQ(units.size(), m_units.size());
    for (size_t k = 0; k < units.size(); ++k) EXPECT_EQ(units[k], m_units[k]) << k;
    EXPECT_EQ(FfprobeFrames(units), kFrames);
}

// A lost fragment cuts its unit short where the gap is; a fragment arriving late is kept when it
// follows the last one copied, and the one it overtook is dropped. Every frame still comes out,
// the damaged ones decoded as well as they can be.
TEST_F(ReceiverFixture, LossAndReorderingDamageOnlyTheirUnit) {
    std::vector<std::vector<std::string>> frames = Packetize();
    // Two P frames (one unit each, so all their packets are fragments of it) of enough packets.
    int lost = -1, reordered = -1;
    // Starts at 1 and takes frames of a single unit, which leaves out those that carry parameter
    // sets. Three packets make packet 1 a middle fragment that can be lost. Four leave a last
    // fragment behind the two that are swapped.
    for (int k = 1; k < kFrames; ++k) {
        if (rttest::SplitNalUnits(m_units[k]).size() != 1) continue;
        if (lost < 0 && frames[k].size() >= 3) {
            lost = k;
        } else if (lost >= 0 && frames[k].size() >= 4) {
            reordered = k;
            break;
        }
    }
    ASSERT_GT(reordered, 0);
    std::vector<std::string> lostFrame = frames[lost];
    frames[lost].erase(frames[lost].begin() + 1);
    // The fragments now arrive as 0, 2, 1, 3. Fragment 2 doesn't follow 0 and is dropped, 1 does
    // and is kept, and 3 doesn't follow 1. The expected unit is therefore 0 and 1, and after the
    // swap fragment 1 stands at index 2.
    std::swap(frames[reordered][1], frames[reordered][2]);

    // Skips the 12 bytes of the RTP header and the two FU-A bytes, the indicator and the fragment
    // header.
    auto fragmentData = [](std::string const& aPacket) { return aPacket.substr(12 + 2); };
    // The first 5 bytes are the start code and the NAL header. The header isn't in the fragment
    // data and has to be rebuilt by the receiver from the two FU-A bytes.
    std::string cut = m_units[lost].substr(0, 5) + fragmentData(lostFrame[0]);
    std::string late = m_units[reordered].substr(0, 5) + fragmentData(frames[reordered][0]) +
                       fragmentData(frames[reordered][2]);

    std::vector<std::string> units = Streams(Flatten(frames));
    ASSERT_EQ(units.size(), size_t(kFrames));
    EXPECT_EQ(units[lost], cut);
    EXPECT_EQ(units[reordered], late);
    for (int k = 0; k < kFrames; ++k) {
        if (k != lost && k != reordered) {
            EXPECT_EQ(units[k], m_units[k]) << k;
        }
    }

    // A fresh channel, because m_channel has already taken these packets on the stream path.
    VPlayChannel decoding;
    decoding.Init(300, 300);
    int pictures = 0;
    for (std::string const& packet : Flatten(frames)) {
        tagH264VideoData data{-1, -1, -1, nullptr};
        // Summing the return values counts pictures as long as a packet without one returns 0.
        pictures += decoding.ReceivePacket(reinterpret_cast<const unsigned char*>(packet.data()),
                                           static_cast<int>(packet.size()), data);
    }
    EXPECT_EQ(pictures, kFrames);
}

// Keeps a copy of each packet in the order sent, so the packets can be replayed after the capture
// channel is done. The priority is ignored.
class CRecordingSink : public CaptureChannelSink {
public:
    void SendVideoRtpPacket(const void* aPacket, int aLength, SCALABILITY_PRIORITY) override {
        m_packets.emplace_back(static_cast<const char*>(aPacket), aLength);
    }
    std::vector<std::string> m_packets;
};

// Our packetiser and our receiver: the access units handed to the one come out of the other.
TEST_F(ReceiverFixture, OwnPacketsComeBackAsTheSameAccessUnits) {
    CRecordingSink sink;
    // The channel is given a pointer to the sink, so the sink is declared first and is destroyed
    // last.
    CaptureChannel capture(&sink);
    ASSERT_EQ(capture.Init(), 1);
    ASSERT_EQ(capture.InitializeEncoder(320, 240, 15, true), 1);
    for (std::string const& unit : m_units) {
        bool key = rttest::SplitNalUnits(unit)[0].Type() == 7;
        // The size passed stays 320 by 240 for the second part too, while Streams expects 176 by
        // 144 back for those units.
        capture.OnH264StreamPacketAndSend(reinterpret_cast<const unsigned char*>(unit.data()),
                                          static_cast<int>(unit.size()), key, 320, 240);
    }
    // Sends the last unit once more so that the receiver lets go of the frame before it. The
    // repeat itself stays pending, and the count remains 14.
    capture.OnH264StreamPacketAndSend(reinterpret_cast<const unsigned char*>(m_units.back().data()),
                                      static_cast<int>(m_units.back().size()), false, 320, 240);
    std::vector<std::string> units = Streams(sink.m_packets);
    ASSERT_EQ(units.size(), m_units.size());
    for (size_t k = 0; k < units.size(); ++k) EXPECT_EQ(units[k], m_units[k]) << k;
}

}  // namespace
