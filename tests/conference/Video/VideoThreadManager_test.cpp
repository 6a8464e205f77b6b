// The decoder threads by video id, end to end: an x264 stream with a size change, cut into RTP
// packets by the RFC 6184 rules, decodes on one thread per video to the pictures a VPlayChannel of
// its own gives for the same packets; pausing, resuming and killing threads while packets arrive.
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "H264Wire.h"
#include "LogCapture.h"
#include "MediaTools.h"
#include "RtThreadManager.h"
#include "TestSupport.h"
#include "VPlayChannel.h"
#include "VideoSinkRecorder.h"
#include "VideoThreadManager.h"

namespace {

typedef rttest::CVideoSinkEvent CEvent;

struct CPart {
    char const* source;
    int width, height, frames;
};
// The two sizes give the stream its size change; together they make 8 + 6 = 14 pictures.
const CPart kParts[] = {{"testsrc", 320, 240, 8}, {"mandelbrot", 176, 144, 6}};
const size_t kMaxPayload = 1000;
const uint32_t kVideo = 0x2300;

class ThreadManagerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(CRtThreadManager::Instance(), nullptr);
        if (!rttest::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
        // Sequence and timestamp run on across both parts, so they form one stream: 8 frames from
        // 5000 to 47000, then the second part from 53000. Its first packet is therefore what
        // closes the last frame of the first part.
        uint16_t sequence = 100;
        uint32_t timestamp = 5000;
        for (CPart const& part : kParts) {
            std::string stream = rttest::MakeX264Stream(m_dir.Path() + "/" + part.source + ".264", part.source,
                                                        part.width, part.height, part.frames);
            ASSERT_FALSE(stream.empty()) << part.source;
            std::vector<std::string> packets;
            for (std::string const& unit : rttest::SplitAccessUnits(stream)) {
                for (std::string const& packet : rttest::AccessUnitPackets(unit, sequence, timestamp, kMaxPayload)) {
                    packets.push_back(packet);
                }
                timestamp += 6000;
            }
            m_parts.push_back(packets);
        }
        // A packet of a later timestamp closes the last frame.
        m_parts.back().push_back(rttest::RtpPacket(sequence, timestamp, std::string("\x09\xf0", 2)));
        VPlayChannel reference;
        reference.Init(300, 300);
        for (std::vector<std::string> const& part : m_parts) {
            for (std::string const& packet : part) {
                tagH264VideoData frame{};
                // A 1 means that this packet closed an earlier frame, whose picture is copied at
                // once. The expected pictures come from the same packets through a channel on the
                // test's own thread, so they follow whatever the installed encoder makes.
                if (reference.ReceivePacket(Data(packet), static_cast<int>(packet.size()), frame) == 1) {
                    m_reference.emplace_back(reinterpret_cast<char*>(frame.data), frame.length);
                }
            }
        }
        ASSERT_EQ(m_reference.size(), size_t(kParts[0].frames + kParts[1].frames));
    }

    static const unsigned char* Data(std::string const& aPacket) {
        return reinterpret_cast<const unsigned char*>(aPacket.data());
    }
    void Insert(uint32_t aVideo, std::vector<std::string> const& aPackets) {
        for (std::string const& packet : aPackets) {
            m_manager.InsertPacket(aVideo, Data(packet), static_cast<int>(packet.size()));
        }
    }
    // The whole stream, part by part: the first part's pictures are out before the second part
    // comes, so no backlog is ever cut.
    void InsertStream(uint32_t aVideo, size_t aFramesBefore) {
        // All 8 frames go in but 7 pictures come out: the eighth stays open until a packet of
        // another timestamp, the first of part two. The sink counts from the start of the test,
        // hence aFramesBefore: from 0 the two waits are for 7 and 14.
        Insert(aVideo, m_parts[0]);
        ASSERT_TRUE(m_sink.WaitCount(CEvent::VIDEO_DATA, aFramesBefore + kParts[0].frames - 1));
        Insert(aVideo, m_parts[1]);
        ASSERT_TRUE(m_sink.WaitCount(CEvent::VIDEO_DATA, aFramesBefore + m_reference.size()));
    }
    std::vector<std::pair<unsigned long, long>> Sizes() {
        std::vector<std::pair<unsigned long, long>> sizes;
        for (CEvent const& event : m_sink.Of(CEvent::DECODER_RESOLUTION_CHANGED)) {
            EXPECT_EQ(event.m_nFirst, kVideo);
            sizes.emplace_back(event.m_nSecond, event.m_nThird);
        }
        return sizes;
    }

    rttest::CTempDir m_dir;
    std::vector<std::vector<std::string>> m_parts;
    std::vector<std::string> m_reference;  // RGB565 pictures
    rttest::CVideoSinkRecorder m_sink;
    // Declared after m_sink and so destroyed before it: the sink pointer given to NewThread stays
    // valid for the manager's whole life.
    CVideoThreadManager m_manager;
};

TEST_F(ThreadManagerFixture, StreamDecodesOnItsThreadWithOneSizeReportPerSize) {
    m_manager.NewThread(kVideo, &m_sink);
    InsertStream(kVideo, 0);
    std::vector<CEvent> frames = m_sink.Of(CEvent::VIDEO_DATA);
    ASSERT_EQ(frames.size(), m_reference.size());
    for (size_t k = 0; k < frames.size(); ++k) {
        EXPECT_EQ(frames[k].m_nFirst, kVideo);
        EXPECT_TRUE(frames[k].m_Data == m_reference[k]) << k;
        EXPECT_TRUE(pthread_equal(frames[k].m_Thread, frames[0].m_Thread));
    }
    EXPECT_FALSE(pthread_equal(frames[0].m_Thread, pthread_self()));
    // The 14 pictures bring two reports: one per change of size, not one per picture.
    std::vector<std::pair<unsigned long, long>> const expected = {{320, 240}, {176, 144}};
    EXPECT_EQ(Sizes(), expected);
    // Each size is reported before its first picture.
    std::vector<CEvent> events = m_sink.Events();
    EXPECT_EQ(events.front().m_Kind, CEvent::DECODER_RESOLUTION_CHANGED);
    // Event 0 is the first size and 1 to 8 are the pictures of the first part, so the second size
    // sits at 8 + 1 = 9.
    EXPECT_EQ(events[kParts[0].frames + 1].m_Kind, CEvent::DECODER_RESOLUTION_CHANGED);
}

// The play channel stays across the pause: the picture still open when it came is the first one
// out after the reopening.
TEST_F(ThreadManagerFixture, ReopenedVideoRunsOnTheSameThreadAndReportsItsSizeAfresh) {
    const size_t open = kParts[0].frames - 1;  // the last picture of the first part waits for its end
    m_manager.NewThread(kVideo, &m_sink);
    Insert(kVideo, m_parts[0]);
    ASSERT_TRUE(m_sink.WaitCount(CEvent::VIDEO_DATA, open));
    pthread_t first = m_sink.Of(CEvent::VIDEO_DATA)[0].m_Thread;
    m_manager.StopThread(kVideo);
    // StopThread is not taken as finished when it returns: the release event tells that the pause
    // is in force, and the packets sent next count on that.
    ASSERT_TRUE(m_sink.WaitCount(CEvent::DECODER_RELEASE));
    // Packets of a paused video are dropped.
    Insert(kVideo, m_parts[1]);
    m_manager.NewThread(kVideo, &m_sink);
    // open + 1 = 8: the 7 pictures already out and the one left open, which comes out once the
    // replay arrives. The waits are thus for 15 and 22 pictures.
    InsertStream(kVideo, open + 1);
    std::vector<CEvent> frames = m_sink.Of(CEvent::VIDEO_DATA);
    ASSERT_EQ(frames.size(), open + 1 + m_reference.size());
    EXPECT_TRUE(frames[open].m_Data == m_reference[open]);
    for (size_t k = 0; k < m_reference.size(); ++k) {
        EXPECT_TRUE(frames[open + 1 + k].m_Data == m_reference[k]) << k;
    }
    for (CEvent const& frame : frames) EXPECT_TRUE(pthread_equal(frame.m_Thread, first));
    // The first size comes twice, before the pause and again after the reopening, though it did
    // not change in between.
    std::vector<std::pair<unsigned long, long>> const expected = {{320, 240}, {320, 240}, {176, 144}};
    EXPECT_EQ(Sizes(), expected);
    EXPECT_EQ(m_sink.Count(CEvent::DECODER_RELEASE), 1u);
}

TEST_F(ThreadManagerFixture, EachVideoHasItsOwnThread) {
    const uint32_t other = kVideo + 0x100;
    m_manager.NewThread(kVideo, &m_sink);
    m_manager.NewThread(other, &m_sink);
    // Both videos share one sink, and the waits count their pictures together. Waiting for these 7
    // first lets InsertStream start from a known number.
    Insert(other, m_parts[0]);
    ASSERT_TRUE(m_sink.WaitCount(CEvent::VIDEO_DATA, kParts[0].frames - 1));
    InsertStream(kVideo, kParts[0].frames - 1);
    pthread_t firstThread = pthread_t(), otherThread = pthread_t();
    size_t ofOther = 0;
    for (CEvent const& event : m_sink.Of(CEvent::VIDEO_DATA)) {
        (event.m_nFirst == other ? otherThread : firstThread) = event.m_Thread;
        ofOther += event.m_nFirst == other;
    }
    // The eighth frame of this video gets no later packet and stays open, which leaves 7.
    EXPECT_EQ(ofOther, size_t(kParts[0].frames - 1));
    EXPECT_FALSE(pthread_equal(firstThread, otherThread));
}

TEST_F(ThreadManagerFixture, HardwareDecodingHandsOutTheAccessUnits) {
    m_manager.NewThread(kVideo, &m_sink);
    // Switched before the first packet goes in, so that the first event already holds an access
    // unit and not an RGB565 picture.
    m_manager.SetHardDecoder(kVideo, true);
    Insert(kVideo, m_parts[0]);
    ASSERT_TRUE(m_sink.WaitCount(CEvent::VIDEO_DATA, kParts[0].frames - 1));
    std::vector<CEvent> frames = m_sink.Of(CEvent::VIDEO_DATA);
    // The first unit starts with the SPS behind a start code.
    ASSERT_GE(frames[0].m_Data.size(), 5u);
    // Index 4 is the first byte after the four-byte start code; its low five bits are the unit
    // type, 7 for an SPS.
    EXPECT_EQ(frames[0].m_Data[4] & 0x1F, 7);
    std::vector<std::pair<unsigned long, long>> const expected = {{320, 240}};
    EXPECT_EQ(Sizes(), expected);
}

TEST(VideoThreadManager, PacketForAVideoWithoutAThreadIsLoggedAndDropped) {
    rttest::CLogCapture log;
    rttest::CVideoSinkRecorder sink;
    CVideoThreadManager manager;
    std::string packet = rttest::RtpPacket(1, 1, std::string("\x67\x42\x00", 3));
    manager.InsertPacket(kVideo, reinterpret_cast<const unsigned char*>(packet.data()), int(packet.size()));
    EXPECT_NE(log.Text().find("Unable to Instert the packet"), std::string::npos);
}

// Under ThreadSanitizer: a producer files packets while threads are paused, resumed, opened and
// killed from another thread; everything ends.
TEST(VideoThreadManager, PacketsArriveWhileThreadsArePausedAndKilled) {
    ASSERT_NE(CRtThreadManager::Instance(), nullptr);
    rttest::CVideoSinkRecorder sink;
    CVideoThreadManager manager;
    std::atomic<bool> done(false);
    std::string sps = rttest::RtpPacket(1, 1, std::string("\x67\x42\x00\x0a", 4));
    std::string slice = rttest::RtpPacket(2, 1, std::string("\x65\x88\x84\x00", 4), true);
    manager.NewThread(1 << 8, &sink);
    std::thread producer([&] {
        // 7 and 3 share no factor, so the SPS reaches all three ids: k = 0, 7, 14 go to 0x100,
        // 0x200, 0x300. An id may have no thread at that moment; its packet is then dropped.
        for (unsigned k = 0; !done; ++k) {
            std::string const& packet = k % 7 ? slice : sps;
            manager.InsertPacket((1 + k % 3) << 8, reinterpret_cast<const unsigned char*>(packet.data()),
                                 int(packet.size()));
        }
    });
    for (int round = 0; round < 3; ++round) {
        for (uint32_t video = 1; video <= 3; ++video) manager.NewThread(video << 8, &sink);
        // Paused and resumed without waiting for the release, unlike in the reopening test, so the
        // second request can come while the pause is still under way.
        manager.StopThread(2 << 8);
        manager.SetHardDecoder(3 << 8, round % 2 == 0);
        manager.NewThread(2 << 8, &sink);
        manager.KillAllThread();
    }
    // Set before the join, as the producer loops until it sees done. The join must come before the
    // scope ends, since the lambda holds manager, packets and done by reference.
    done = true;
    producer.join();
}

}  // namespace
