// The sharer's frame path on the fake session: chunk counts and sizes at the 4096-byte and 255-chunk
// limits, the frame sequence, the data flags, and the stream head with its SVC notifies.
#include "AsScreenDataMgr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AsMgrData.h"
#include "AsTestKit.h"
#include "PduWire.h"

using namespace astest;
using rttest::CWireBytes;

namespace {

// Feeds frames and screen descriptions to one manager and compares what lands in the fake session
// with hand-built bytes. The inherited side supplies the session m_a and the shared m_data; as a
// base it is built before m_mgr and destroyed after it, so the pointer the manager receives stays
// valid. Frame tests need no set-up, while the stream head goes out only after Initialize.
class AsScreenDataMgrTest : public ::testing::Test, protected CAttachedSide {
protected:
    AsScreenDataMgr m_mgr{SHARE_MODE_DESKTOP, &m_data};
};

TEST_F(AsScreenDataMgrTest, FramesAreCutIntoChunksOfAtMost4096Bytes) {
    struct {
        size_t m_length;
        std::vector<unsigned> m_chunks;  // lengths; empty: not sent
    } const cases[] = {
        {1, {1}},
        {4096, {4096}},
        {8192, {4096, 4096}},
        {8193, {4096, 4096, 1}},
        {255 * 4096, std::vector<unsigned>(255, 4096)},
        {255 * 4096 + 1, {}},
    };
    // Read once and then counted by hand. The increment below stands outside the branch, so the
    // refused frame of 255 * 4096 + 1 bytes must use up a number too.
    uint32_t sequence = m_mgr.GetFrameSequence();
    for (auto const& c : cases) {
        m_a->ClearSent();
        std::string unit(c.m_length, '\0');
        // The pattern repeats after 256 bytes, so full 4096-byte chunks hold equal bytes; the
        // order of chunks is checked through their indexes, not their contents.
        for (size_t i = 0; i < unit.size(); ++i) unit[i] = static_cast<char>(i * 7 + c.m_length);
        // Even lengths go out as key frames and expect flag 13; the odd lengths 1 and 8193 expect
        // 14.
        bool key = c.m_length % 2 == 0;
        EXPECT_EQ(!c.m_chunks.empty(), m_mgr.SendFrame(Bytes(unit), unit.size(), key));
        std::vector<rttest::CSentData> sent = m_a->Sent();
        std::vector<CChunkedFrame> frames = ChunkedFrames(sent);
        if (c.m_chunks.empty()) {
            EXPECT_TRUE(sent.empty());
        } else {
            ASSERT_EQ(1u, frames.size()) << c.m_length;
            CChunkedFrame const& frame = frames[0];
            EXPECT_EQ(sequence, frame.m_sequence);
            EXPECT_EQ(c.m_chunks.size(), frame.m_count);
            EXPECT_EQ(c.m_chunks, frame.m_lengths);
            for (unsigned i = 0; i < frame.m_indexes.size(); ++i) EXPECT_EQ(i, frame.m_indexes[i]);
            EXPECT_EQ(std::vector<unsigned>(c.m_chunks.size(), key ? 13u : 14u), frame.m_flags);
            EXPECT_EQ(unit, frame.m_bytes);
            for (auto const& one : sent) {
                EXPECT_EQ(kAsChannel, one.m_dest.GetBuffer());
                EXPECT_EQ(1u, static_cast<unsigned>(one.m_priority));
            }
        }
        ++sequence;
        EXPECT_EQ(sequence, m_mgr.GetFrameSequence());
    }
}

TEST_F(AsScreenDataMgrTest, ChunkMessageHasTheWrittenLayout) {
    std::string unit("\x00\x00\x00\x01\x65", 5);
    ASSERT_TRUE(m_mgr.SendFrame(Bytes(unit), unit.size(), true));
    std::vector<rttest::CSentData> sent = m_a->Sent();
    ASSERT_EQ(1u, sent.size());
    // SendFrame has already advanced the sequence, hence the minus one. Behind it come count 1,
    // index 0 and length 5, so the message is 14 header bytes plus the unit.
    EXPECT_EQ(std::string(CWireBytes().U32(113).U32(m_mgr.GetFrameSequence() - 1).U8(1).U8(0).U32(5).Raw(unit)),
              sent[0].m_bytes);
}

TEST_F(AsScreenDataMgrTest, ScreenInfoSendsTheSvcNotifiesThenTheHead) {
    m_mgr.SetShareParam(15, 50);
    m_mgr.Initialize(1);
    _SCREEN_INFO_TAG info = {12, 320, 240, 12};
    // 320 * 240 pixels at 12 bits are 115200 bytes.
    m_mgr.OnScreenInfo(&info, 320 * 240 * 12 / 8);
    std::vector<rttest::CSentData> sent = m_a->Sent();
    ASSERT_EQ(3u, sent.size());
    EXPECT_EQ((std::vector<uint32_t>{119, 119, 114}), SentTypes(sent));
    EXPECT_EQ(kAllChannel, sent[0].m_dest.GetBuffer());
    EXPECT_EQ(kAsChannel, sent[1].m_dest.GetBuffer());
    EXPECT_EQ(kAsChannel, sent[2].m_dest.GetBuffer());
    EXPECT_EQ(2u, sent[2].m_flag);
    EXPECT_EQ(1u, static_cast<unsigned>(sent[2].m_priority));
    // Quality 50 is out of range: 30 is used.
    EXPECT_EQ(std::string(CWireBytes().U32(114).I32(1).I32(12).I32(320).I32(240).I32(30).Str("")), sent[2].m_bytes);
    IRecorderVideoSource::Destroy(0);
}

TEST_F(AsScreenDataMgrTest, ScreenInfoBeforeTheCodecFrontSendsNothing) {
    _SCREEN_INFO_TAG info = {12, 320, 240, 12};
    // The same description as in the test above; what differs is that Initialize was not called.
    m_mgr.OnScreenInfo(&info, 320 * 240 * 12 / 8);
    EXPECT_TRUE(m_a->Sent().empty());
}

}  // namespace
