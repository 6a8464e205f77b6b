// The video component with real media: camera pictures through the x264 encoder leave as type-14
// messages and their raw twins, which ffmpeg decodes frame for frame; a second component decodes
// them on its decoder thread; an x264 stream with a size change reaches the decoder thread of its
// sender's node from the thread that delivers the session's data.
#include <gtest/gtest.h>

#include <pthread.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "H264Wire.h"
#include "MediaTools.h"
#include "VPlayChannel.h"
#include "VideoManagerKit.h"
#include "VideoPattern.h"

using namespace videotest;

namespace {

const int kWidth = 640, kHeight = 480, kFps = 15, kFrames = 30;

class MediaFixture : public VideoManagerFixture {
protected:
    void SetUp() override {
        if (!rttest::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
        EnrolWithOwnChannel();
    }
    // kFrames camera pictures; every packet, once the last frame's marker is out.
    std::vector<rttest::CSentData> SendCamera(CVideoManager& aManager, rttest::CFakeSession& aSession) {
        aManager.InitializeMyVideo(kWidth, kHeight, kFps);
        aManager.OpenMyVideo();
        for (int i = 0; i < kFrames; ++i) {
            std::string picture = rttest::MakeI420Pattern(kWidth, kHeight, i);
            aManager.SendMyVideoData(reinterpret_cast<const unsigned char*>(picture.data()),
                                     static_cast<int>(picture.size()), false, kWidth, kHeight, false);
        }
        return WaitForFramesOf(aSession, kFrames, kFps);
    }
};

}  // namespace

TEST_F(MediaFixture, CameraFramesLeaveTwiceOnTheSendThreadAndFfmpegDecodesEveryOne) {
    std::vector<rttest::CSentData> raw = SendCamera(m_manager, *m_pSession);
    std::vector<rttest::CSentData> wrapped;
    for (rttest::CSentData const& sent : m_pSession->Sent())
        if (sent.m_dest == kOwnChannel) wrapped.push_back(sent);
    ASSERT_FALSE(raw.empty());
    ASSERT_EQ(raw.size(), wrapped.size());
    std::map<uint32_t, std::vector<std::string>> frames;
    for (size_t i = 0; i < raw.size(); ++i) {
        std::string const& packet = raw[i].m_bytes;
        EXPECT_EQ(kOwnChannel, SsrcOf(packet));
        EXPECT_EQ(std::string("\x0e") + packet, wrapped[i].m_bytes) << i;
        for (rttest::CSentData const* sent : {&raw[i], &wrapped[i]}) {
            EXPECT_EQ(kOwnChannel, sent->m_dest.GetBuffer());
            EXPECT_EQ(DATA_PRIORITY_NORMAL, sent->m_priority);
            EXPECT_EQ(raw[i].m_flag, sent->m_flag);
            EXPECT_NE(std::this_thread::get_id(), sent->m_thread);
        }
        EXPECT_TRUE(raw[i].m_flag >= 6 && raw[i].m_flag <= 10) << raw[i].m_flag;
        frames[TimestampOf(packet)].push_back(packet);
    }
    ASSERT_EQ(size_t(kFrames), frames.size());

    std::vector<std::vector<std::string>> stream;
    for (auto const& frame : frames) stream.push_back(frame.second);
    rttest::CTempDir dir;
    std::string h264 = dir.Path() + "/out.264", yuv = dir.Path() + "/out.yuv", why;
    // ffmpeg takes the stream out of the packets (it waits long for more when it decodes live),
    // then decodes what it took.
    ASSERT_TRUE(rttest::RtpToFfmpeg(stream, {"-c", "copy", "-f", "h264", "-y", h264}, dir.Path(), why)) << why;
    ASSERT_EQ(0, rttest::RunShell("ffmpeg -nostdin -v error -i " + h264 + " -f rawvideo -pix_fmt yuv420p -y " + yuv));
    EXPECT_EQ(size_t(kFrames) * kWidth * kHeight * 3 / 2, rttest::ReadFile(yuv).size());
}

TEST_F(MediaFixture, AnotherComponentDecodesTheCameraOnItsDecoderThread) {
    // The own channel (announced by the fixture) reaches every other video session of the bus.
    rttest::CFakeSession* remoteSession = m_bus.AddSession(CSessionKey(kVideoSessionType, 1), COrvoSID(kRemoteNode));
    rttest::CVideoSinkRecorder remoteSink;
    CVideoManager remote;
    remote.SetSink(&remoteSink);
    ASSERT_EQ(0, remote.Attach(remoteSession));
    m_bus.Pump();
    remote.OpenVideo(kOwnNode);
    SendCamera(m_manager, *m_pSession);
    // The deliveries run on this thread, as the network thread would carry them.
    m_bus.Pump();
    ASSERT_TRUE(remoteSink.WaitCount(CEvent::VIDEO_DATA, kFrames - 1));
    std::vector<CEvent> sizes = remoteSink.Of(CEvent::DECODER_RESOLUTION_CHANGED);
    ASSERT_EQ(1u, sizes.size());
    EXPECT_EQ(kOwnNode, sizes[0].m_nFirst);
    EXPECT_EQ(unsigned(kWidth), sizes[0].m_nSecond);
    EXPECT_EQ(kHeight, sizes[0].m_nThird);
    for (CEvent const& frame : remoteSink.Of(CEvent::VIDEO_DATA)) {
        EXPECT_EQ(size_t(kWidth) * kHeight * 2, frame.m_Data.size());
        EXPECT_FALSE(pthread_equal(frame.m_Thread, pthread_self()));
    }
    remote.Detach(0);
}

TEST_F(MediaFixture, StreamWithASizeChangeReachesTheDecoderOfItsSendersNode) {
    struct {
        char const* source;
        int width, height, frames;
    } const parts[] = {{"testsrc", 320, 240, 6}, {"mandelbrot", 176, 144, 5}};
    rttest::CTempDir dir;
    std::vector<std::string> packets;
    uint16_t sequence = 10;
    uint32_t timestamp = 3000;
    for (auto const& part : parts) {
        std::string stream =
            rttest::MakeX264Stream(dir.Path() + "/" + part.source + ".264", part.source, part.width, part.height, part.frames);
        ASSERT_FALSE(stream.empty());
        for (std::string const& unit : rttest::SplitAccessUnits(stream)) {
            for (std::string const& packet : rttest::AccessUnitPackets(unit, sequence, timestamp, 1000))
                packets.push_back(WithSsrc(packet, kRemoteChannel));  // sub id 1 of the remote node
            timestamp += 6000;
        }
    }
    packets.push_back(WithSsrc(rttest::RtpPacket(sequence, timestamp, std::string("\x09\xf0", 2)), kRemoteChannel));
    std::vector<std::string> reference;
    VPlayChannel player;
    player.Init(300, 300);
    for (std::string const& packet : packets) {
        tagH264VideoData frame{};
        if (player.ReceivePacket(reinterpret_cast<const unsigned char*>(packet.data()), static_cast<int>(packet.size()),
                                 frame) == 1)
            reference.emplace_back(reinterpret_cast<char*>(frame.data), frame.length);
    }
    ASSERT_EQ(size_t(parts[0].frames + parts[1].frames), reference.size());

    Change(Camera(kRemoteChannel), UPDATE_TYPE_ADD);
    m_manager.OpenVideo(kRemoteNode);
    // A plain thread delivers, as the network thread does; the second part waits for the first's pictures.
    std::thread network([&] {
        size_t firstPart = 0;
        for (std::string const& packet : packets) {
            if (firstPart == 0 && TimestampOf(packet) >= 3000 + 6000u * parts[0].frames) {
                firstPart = 1;
                m_sink.WaitCount(CEvent::VIDEO_DATA, parts[0].frames - 1);
            }
            Receive("\x0e" + packet);
        }
    });
    network.join();
    ASSERT_TRUE(m_sink.WaitCount(CEvent::VIDEO_DATA, reference.size()));
    std::vector<CEvent> frames = m_sink.Of(CEvent::VIDEO_DATA);
    ASSERT_EQ(reference.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(kRemoteNode, frames[i].m_nFirst) << i;
        EXPECT_TRUE(frames[i].m_Data == reference[i]) << i;
    }
    std::vector<CEvent> sizes = m_sink.Of(CEvent::DECODER_RESOLUTION_CHANGED);
    ASSERT_EQ(2u, sizes.size());
    EXPECT_EQ(320u, sizes[0].m_nSecond);
    EXPECT_EQ(176u, sizes[1].m_nSecond);
}
