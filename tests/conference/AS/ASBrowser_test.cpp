// The screen viewer with its thread: frames reassembled from hand-written chunk messages, the
// picture size from the stream head or the key frame's SPS, the codec front's key-frame gate, and
// the hand-over to the application on the viewer thread. Each test runs in its own process, so the
// process-wide reassembly state, codec queue and key-frame flag start fresh.
#include "ASBrowser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AsTestKit.h"
#include "H264Wire.h"
#include "PduWire.h"
#include "RtCodecQueue.h"

using namespace astest;
using rttest::CWireBytes;

namespace {

std::string const kStart("\x00\x00\x00\x01", 4);

// A key frame that opens with an SPS of the size, then a slice.
std::string KeyFrame(unsigned aWidthMbs, unsigned aHeightMbs, char aFill) {
    rttest::CSpsFields fields;
    fields.widthMbs = aWidthMbs;
    fields.heightMbs = aHeightMbs;
    return kStart + rttest::SpsUnit(fields) + kStart + "\x65" + std::string(100, aFill);
}

std::string Chunk(uint32_t aSequence, unsigned aCount, unsigned aIndex, std::string const& aBytes) {
    return CWireBytes().U32(113).U32(aSequence).U8(aCount).U8(aIndex).U32(static_cast<uint32_t>(aBytes.size())).Raw(
        aBytes);
}

std::string Head(int aWidth, int aHeight) {
    return CWireBytes().U32(114).I32(1).I32(24).I32(aWidth).I32(aHeight).I32(30).Str("");
}

class ASBrowserTest : public ::testing::Test {
protected:
    void SetUp() override { m_browser.SetBrowseSink(&m_sink); }
    void Subscribe() { m_browser.OnNotifyBrowserState(AS_STATE_VIEWING); }
    void Receive(std::string aMessage, unsigned aFlag) {
        m_browser.OnScreenDataRecv(reinterpret_cast<unsigned char*>(&aMessage[0]),
                                   static_cast<unsigned>(aMessage.size()), aFlag);
    }
    // The frame in chunks of aPiece bytes.
    void SendFrame(uint32_t aSequence, std::string const& aFrame, bool aKey, size_t aPiece = 4096) {
        unsigned count = static_cast<unsigned>((aFrame.size() + aPiece - 1) / aPiece);
        for (unsigned i = 0; i < count; ++i) Receive(Chunk(aSequence, count, i, aFrame.substr(i * aPiece, aPiece)), aKey ? 13 : 14);
    }
    bool WaitForFrames(size_t aCount) {
        return WaitUntil([&] { return m_sink.FrameCount() >= aCount; }, 30);
    }
    // Frames queued so far have reached the application.
    void Settle() {
        WaitUntil([] { return CRtCodecQueue::Instance()->GetNodeNum() == 0; }, 30);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    CRecordingAsSink m_sink;
    CASBrowser m_browser;
};

TEST_F(ASBrowserTest, KeyFrameSpsGivesTheSizeBeforeTheFrameIsDelivered) {
    Subscribe();
    std::string frame = KeyFrame(80, 45, 'k') + std::string(9000, 'x');
    SendFrame(7, frame, true);
    ASSERT_TRUE(WaitForFrames(1));
    EXPECT_EQ((std::vector<std::string>{"StartDeskTop", "Initialize 1280 720", "Data 2 0 0"}), m_sink.Events());
    EXPECT_EQ(frame, m_sink.Frames()[0]);
    EXPECT_EQ(1280, m_browser.GetWidth());
}

TEST_F(ASBrowserTest, StreamHeadGivesTheSizeAndLaterFramesNeedNoSps) {
    Subscribe();
    Receive(Head(1366, 768), 2);
    std::string key = kStart + "\x65" + std::string(50, 'k');
    std::string next = kStart + "\x41" + std::string(30, 'p');
    SendFrame(1, key, true);
    SendFrame(2, next, false);
    ASSERT_TRUE(WaitForFrames(2));
    EXPECT_EQ((std::vector<std::string>{"StartDeskTop", "Initialize 1366 768", "Data 2 0 0", "Data 2 0 0"}),
              m_sink.Events());
    EXPECT_EQ((std::vector<std::string>{key, next}), m_sink.Frames());
}

TEST_F(ASBrowserTest, HeadWithoutWidthLeavesTheSizeToTheSps) {
    Subscribe();
    Receive(Head(0, 720), 2);
    EXPECT_EQ(0, m_browser.GetWidth());
    SendFrame(3, KeyFrame(40, 30, 'k'), true);
    ASSERT_TRUE(WaitForFrames(1));
    EXPECT_EQ((std::vector<std::string>{"StartDeskTop", "Initialize 640 480", "Data 2 0 0"}), m_sink.Events());
}

TEST_F(ASBrowserTest, ThirdKeyFrameWithoutSpsIsDeliveredWithUnknownSize) {
    Subscribe();
    std::string bare = kStart + "\x65" + std::string(40, 'k');
    for (uint32_t sequence = 1; sequence <= 3; ++sequence) SendFrame(sequence, bare + char('0' + sequence), true);
    ASSERT_TRUE(WaitForFrames(1));
    Settle();
    EXPECT_EQ((std::vector<std::string>{"StartDeskTop", "Initialize -1 -1", "Data 2 0 0"}), m_sink.Events());
    EXPECT_EQ(bare + '3', m_sink.Frames()[0]);
}

TEST_F(ASBrowserTest, NonKeyFrameBeforeTheFirstKeyFrameNeverReachesTheApplication) {
    Subscribe();
    Receive(Head(640, 480), 2);
    SendFrame(1, kStart + "\x41" + "before", false);
    SendFrame(2, kStart + "\x65" + "key", true);
    ASSERT_TRUE(WaitForFrames(1));
    Settle();
    EXPECT_EQ(std::vector<std::string>{kStart + "\x65" + "key"}, m_sink.Frames());
}

TEST_F(ASBrowserTest, ReassemblyKeepsWholeFramesOnly) {
    Subscribe();
    Receive(Head(640, 480), 2);
    std::string older(6000, 'o'), newer(6000, 'n'), twice(100, 't');
    older.replace(0, 5, kStart + "\x65");
    newer.replace(0, 5, kStart + "\x65");
    // The older frame's last chunk arrives after the newer frame began: only the newer completes.
    Receive(Chunk(10, 2, 0, older.substr(0, 4096)), 13);
    Receive(Chunk(11, 2, 0, newer.substr(0, 4096)), 13);
    Receive(Chunk(10, 2, 1, older.substr(4096)), 13);
    Receive(Chunk(11, 2, 1, newer.substr(4096)), 13);
    // A frame sent twice is delivered once.
    SendFrame(12, twice, false);
    SendFrame(12, twice, false);
    // A chunk length beyond the bytes that follow, or beyond 4096, breaks nothing and delivers nothing.
    std::string cut = CWireBytes().U32(113).U32(13).U8(1).U8(0).U32(500).Raw(std::string(100, 'c'));
    Receive(cut, 14);
    std::string big = CWireBytes().U32(113).U32(14).U8(1).U8(0).U32(5000).Raw(std::string(5000, 'b'));
    Receive(big, 14);
    Receive(Chunk(15, 1, 0, "last"), 14);
    ASSERT_TRUE(WaitForFrames(3));
    Settle();
    EXPECT_EQ((std::vector<std::string>{newer, twice, "last"}), m_sink.Frames());
}

// Late chunks of a frame given up for a newer one, or of a frame already delivered, are dropped
// and leave the frame being assembled alone. Two-chunk frames; each row has sequences of its own.
TEST_F(ASBrowserTest, LateChunksLeaveTheNewerFrameWhole) {
    struct CPiece {
        uint32_t m_frame;
        unsigned m_index;
    };
    struct {
        char const* m_name;
        std::vector<CPiece> m_order;
        std::vector<uint32_t> m_delivered;
    } const rows[] = {
        {"older_frame_sent_again_after_the_newer", {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {0, 1}}, {1}},
        {"late_chunk_after_the_newer_completed", {{0, 0}, {1, 0}, {1, 1}, {2, 0}, {0, 1}, {2, 1}}, {1, 2}},
        {"delivered_frame_chunk_inside_the_next", {{0, 0}, {0, 1}, {1, 0}, {0, 1}, {1, 1}}, {0, 1}},
    };
    Subscribe();
    Receive(Head(640, 480), 2);
    // A key frame opens the codec front; the rows' frames are no key frames, which would empty the
    // queue of those not yet handed over.
    SendFrame(1, kStart + "\x65" + "key", true);
    ASSERT_TRUE(WaitForFrames(1));
    auto frame = [](uint32_t aFrame) { return kStart + "\x41" + std::string(8, static_cast<char>('a' + aFrame)); };
    uint32_t base = 100;
    for (auto const& row : rows) {
        SCOPED_TRACE(row.m_name);
        m_sink.Clear();
        for (CPiece const& piece : row.m_order) {
            std::string bytes = frame(piece.m_frame).substr(piece.m_index * 7, 7);
            Receive(Chunk(base + piece.m_frame, 2, piece.m_index, bytes), 14);
        }
        std::vector<std::string> expected;
        for (uint32_t delivered : row.m_delivered) expected.push_back(frame(delivered));
        ASSERT_TRUE(WaitForFrames(expected.size()));
        Settle();
        EXPECT_EQ(expected, m_sink.Frames());
        base += 100;
    }
}

TEST_F(ASBrowserTest, ChunksWhileNotSubscribedAreDropped) {
    Receive(Head(640, 480), 2);
    SendFrame(1, kStart + "\x65" + "key", true);
    EXPECT_EQ(0, CRtCodecQueue::Instance()->GetNodeNum());
    Subscribe();
    Settle();
    EXPECT_EQ(0u, m_sink.FrameCount());
    m_browser.OnNotifyBrowserState(AS_STATE_UNSUBSCRIBED);
    EXPECT_FALSE(m_browser.HasThread());
    SendFrame(2, kStart + "\x65" + "key", true);
    EXPECT_EQ(0, CRtCodecQueue::Instance()->GetNodeNum());
}

TEST_F(ASBrowserTest, EndOfTheShareStopsTheThreadAfterItsEvent) {
    Subscribe();
    EXPECT_TRUE(m_browser.HasThread());
    m_browser.OnNotifyBrowserState(AS_STATE_VIEW_ENDED);
    EXPECT_FALSE(m_browser.HasThread());
    EXPECT_EQ((std::vector<std::string>{"StartDeskTop", "StopDeskTop"}), m_sink.Events());
}

TEST_F(ASBrowserTest, SoftwareDecodeIsReportedOnceOnTheFirstFrame) {
    m_browser.SetHardDecodeSuport(false);
    Subscribe();
    Receive(Head(640, 480), 2);
    SendFrame(1, kStart + "\x65" + "one", true);
    SendFrame(2, kStart + "\x41" + "two", false);
    ASSERT_TRUE(WaitForFrames(2));
    EXPECT_EQ((std::vector<std::string>{"StartDeskTop", "Initialize 640 480", "DecodeMethod software", "Data 2 0 0",
                                        "Data 2 0 0"}),
              m_sink.Events());
}

TEST_F(ASBrowserTest, AdmissionReachesTheApplication) {
    Receive(CWireBytes().U32(116).U32(1).Sid(kA, VirtualIP(kA)), 2);
    Receive(CWireBytes().U32(116).U32(0), 2);
    EXPECT_EQ(std::vector<std::string>{"Admission 1"}, m_sink.Events());
}

// Heads with new sizes re-initialise the codec front on this thread while the viewer thread hands
// frames over: the frames it delivers stay whole (ASan watches the buffers).
TEST_F(ASBrowserTest, NewSizesWhileTheThreadDelivers) {
    Subscribe();
    std::string frame = kStart + "\x65" + std::string(20000, 'f');
    for (uint32_t sequence = 1; sequence <= 200; ++sequence) {
        Receive(sequence % 2 ? Head(2560, 1440) : Head(640, 480), 2);
        SendFrame(sequence, frame, true);
        if (sequence % 20 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    ASSERT_TRUE(WaitForFrames(1));
    Settle();
    for (std::string const& delivered : m_sink.Frames()) EXPECT_EQ(frame, delivered);
}

}  // namespace
