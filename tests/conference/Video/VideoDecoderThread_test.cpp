// One decoder thread on its own: which packets are key packets (RTP headers written by hand), the
// release report after a pause, the hardware path, and that a stopped thread ends and is deleted.
#include <gtest/gtest.h>

#include <string>

#include "DeletionWatch.h"
#include "H264Wire.h"
#include "RtThreadManager.h"
#include "VideoDecoderThread.h"
#include "VideoSinkRecorder.h"

namespace {

typedef rttest::CVideoSinkEvent CEvent;
const uint32_t kId = 0x4500;

bool IsKey(std::string const& aPacket) {
    return CVideoDecoderThread::IsKeyPacket(reinterpret_cast<const unsigned char*>(aPacket.data()),
                                            static_cast<int>(aPacket.size()));
}

std::string Bytes(std::initializer_list<int> aBytes) {
    std::string out;
    for (int b : aBytes) out += static_cast<char>(b);
    return out;
}

TEST(VideoDecoderThread, KeyPacketsAreSpsUnitsAndTheirFragments) {
    std::string const fixed = Bytes({0x80, 0x62, 0, 1, 0, 0, 0, 0, 0, 0, 0, 100});
    // X bit, one contributing source, a non-zero first extension word: 14 + 4 bytes of header.
    std::string const extended = Bytes({0x91, 0x62, 0, 1, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0, 0, 9, 0x00, 0x01});
    struct {
        char const* name;
        std::string packet;
        bool key;
    } const cases[] = {
        {"SPS", fixed + Bytes({0x67, 0x42, 0x00}), true},
        {"SPS with NRI 0", fixed + Bytes({0x07, 0x42, 0x00}), true},
        {"FU-A of an SPS", fixed + Bytes({0x7C, 0x87, 0x42}), true},
        {"FU-A of an IDR slice", fixed + Bytes({0x7C, 0x85, 0x88}), false},
        {"IDR slice", fixed + Bytes({0x65, 0x88, 0x84}), false},
        {"PPS", fixed + Bytes({0x68, 0xCE, 0x38}), false},
        {"SPS of 2 payload bytes", fixed + Bytes({0x67, 0x42}), false},
        {"FU-A of 2 payload bytes", fixed + Bytes({0x7C, 0x87}), false},
        {"SPS behind an extended header", extended + Bytes({0x67, 0x42, 0x00}), true},
        {"header past the packet", Bytes({0x8F, 0x62, 0, 1, 0, 0, 0, 0, 0, 0, 0, 100, 0x67, 0x42, 0x00}), false},
        {"shorter than a header", Bytes({0x80, 0x62, 0x67}), false},
    };
    for (auto const& c : cases) EXPECT_EQ(IsKey(c.packet), c.key) << c.name;
    EXPECT_FALSE(CVideoDecoderThread::IsKeyPacket(nullptr, 15));
}

// A decoder thread whose deletion the test can wait for.
class CWatchedDecoder : public rttest::CDeletionSignal, public CVideoDecoderThread {
public:
    CWatchedDecoder(rttest::CDeletion* aDeletion, uint32_t aId, IVideoSink* aSink)
        : rttest::CDeletionSignal(aDeletion), CVideoDecoderThread(aId, aSink) {}
};

class DecoderThreadFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(CRtThreadManager::Instance(), nullptr);
        m_pThread = new CWatchedDecoder(&m_deletion, kId, &m_sink);
        ASSERT_EQ(m_pThread->NewThread(), 0);
    }
    void TearDown() override {
        if (m_pThread) Release();
    }
    // Stops the thread and hands it over; true once the object is gone.
    bool Release() {
        m_pThread->Stop();
        m_pThread->Destory(0);
        m_pThread = nullptr;
        CRtTimeValue limit(20, 0);
        return m_deletion.m_Done.Wait(&limit) == 0;
    }
    void Insert(std::string const& aPacket) {
        m_pThread->InsertPacket(kId, reinterpret_cast<const unsigned char*>(aPacket.data()),
                                static_cast<int>(aPacket.size()));
    }

    rttest::CVideoSinkRecorder m_sink;
    rttest::CDeletion m_deletion;
    CVideoDecoderThread* m_pThread = nullptr;
};

TEST_F(DecoderThreadFixture, StopRightAfterTheStartEndsTheThread) {
    // Nothing ever queued: the stop alone must wake the loop, which then deletes the object.
    EXPECT_TRUE(Release());
    EXPECT_EQ(m_sink.Count(CEvent::VIDEO_DATA), 0u);
}

TEST_F(DecoderThreadFixture, APauseIsReportedOnTheDecoderThreadAndDropsPackets) {
    m_pThread->Pause();
    ASSERT_TRUE(m_sink.WaitCount(CEvent::DECODER_RELEASE));
    CEvent release = m_sink.Of(CEvent::DECODER_RELEASE)[0];
    EXPECT_EQ(release.m_nFirst, kId);
    EXPECT_EQ(release.m_nThird, 1);
    EXPECT_FALSE(pthread_equal(release.m_Thread, pthread_self()));
    // While paused nothing is filed. The stop pauses once more, but whether the loop reports that
    // before it sees the stop is open.
    Insert(rttest::RtpPacket(1, 90, std::string("\x65\x88\x84", 3), true));
    EXPECT_TRUE(Release());
    EXPECT_GE(m_sink.Count(CEvent::DECODER_RELEASE), 1u);
    EXPECT_EQ(m_sink.Count(CEvent::VIDEO_DATA), 0u);
}

}  // namespace
