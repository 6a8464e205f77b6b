// The sharer's frame queue: the wait for a key frame, the flush at 500 frames and at the byte
// budget, and the source handing frames one at a time to its sink.
#include "VirtualVideoSource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The queue and the source take non-const bytes. The pointer holds only while the string is alive
// and not resized.
unsigned char* Bytes(std::string& aText) { return reinterpret_cast<unsigned char*>(&aText[0]); }

TEST(ScreenDataQueue, FramesWaitForAKeyFrame) {
    CScreenDataQueue queue;
    std::string frame(100, 'f');
    queue.InsertPacket(Bytes(frame), 100, 1, 0);
    queue.InsertPacket(Bytes(frame), 100, 1, 0);
    EXPECT_EQ(0u, queue.Count());
    // Null data and zero length are refused even with the key flag set, so neither ends the wait.
    queue.InsertPacket(nullptr, 100, 1, 1);
    queue.InsertPacket(Bytes(frame), 0, 1, 1);
    EXPECT_EQ(0u, queue.Count());
    EXPECT_TRUE(queue.IsWaitingForKeyFrame());
    queue.InsertPacket(Bytes(frame), 100, 1, 1);
    queue.InsertPacket(Bytes(frame), 60, 0, 0);
    EXPECT_EQ(2u, queue.Count());
    EXPECT_EQ(160u, queue.Bytes());
    CScreenData first;
    ASSERT_TRUE(queue.TakeFirst(first));
    EXPECT_EQ(100u, first.m_nLength);
    EXPECT_EQ(1u, first.m_nEncoded);
    EXPECT_EQ(1u, first.m_nKeyFrame);
    EXPECT_EQ(frame, std::string(reinterpret_cast<char*>(first.m_pData), first.m_nLength));
    // The taken frame's buffer is the caller's to release. Free is static and sees only this
    // frame, so the fall from 160 to 60 bytes is the work of TakeFirst.
    CScreenDataQueue::Free(first);
    EXPECT_EQ(60u, queue.Bytes());
}

TEST(ScreenDataQueue, TheFrameAfterFiveHundredFlushesAndMustBeAKeyFrame) {
    for (int key : {0, 1}) {
        CScreenDataQueue queue;
        std::string frame(10, 'f');
        for (int i = 0; i < 500; ++i) queue.InsertPacket(Bytes(frame), 10, 1, i == 0);
        ASSERT_EQ(500u, queue.Count());
        // This frame empties the full queue and is then judged alone. With key 0 it is dropped,
        // leaving 0 frames and a wait; with key 1 it is kept, leaving 1 and no wait, so key
        // doubles as the expected count.
        queue.InsertPacket(Bytes(frame), 10, 1, key);
        EXPECT_EQ(static_cast<size_t>(key), queue.Count());
        EXPECT_EQ(key == 0, queue.IsWaitingForKeyFrame());
    }
}

// 500 raw 1080p frames are about 1.5 GB: the byte budget flushes long before.
TEST(ScreenDataQueue, BurstOfRawFullHdFramesStaysUnderTheBudget) {
    CScreenDataQueue queue;
    std::string frame(1920 * 1080 * 3 / 2, 'y');
    size_t most = 0;
    for (int i = 0; i < 500; ++i) {
        // Each frame is a key frame, so the one that sets off a flush is itself kept.
        queue.InsertPacket(Bytes(frame), static_cast<int>(frame.size()), 0, 1);
        most = std::max(most, queue.Bytes());
        ASSERT_LE(queue.Bytes(), CScreenDataQueue::MAX_QUEUE_BYTES);
    }
    // The peak must come within one frame (3110400 bytes) of the budget, or the queue is flushing
    // too early.
    EXPECT_GT(most, CScreenDataQueue::MAX_QUEUE_BYTES - frame.size());
    EXPECT_GE(queue.Count(), 1u);
}

class CRecordingSourceSink : public IRecorderVideoSourceSink {
public:
    void OnFailure(int, unsigned char*) override {}
    void OnScreenInfo(_SCREEN_INFO_TAG*, unsigned int) override {}
    void OnGetData(unsigned char**) override {}
    void OnGetDataEx(unsigned char** aFrame, int aLength, int aEncoded, int aKeyFrame) override {
        m_frames.push_back(std::string(reinterpret_cast<char*>(*aFrame), aLength));
        // Both flags in one number: 11 is an encoded key frame, 0 a raw frame that is not a key
        // frame.
        m_flags.push_back(aEncoded * 10 + aKeyFrame);
    }
    std::vector<std::string> m_frames;
    std::vector<int> m_flags;
};

TEST(VirtualVideoSource, OneFramePerGetDataAndEndRecordEmptiesTheQueue) {
    CRecordingSourceSink sink;
    IRecorderVideoSource* source = IRecorderVideoSource::Create(0, 0, 1);
    EXPECT_EQ(source, IRecorderVideoSource::Create(0, 0, 1));
    ASSERT_EQ(0, source->Initialize(&sink, 24));
    std::string one = "first", two = "second";
    source->PushScreenData(Bytes(one), 5, 1, 1);
    source->PushScreenData(Bytes(two), 6, 0, 0);
    source->GetData();
    EXPECT_EQ(std::vector<std::string>{"first"}, sink.m_frames);
    source->GetData();
    // The queue is empty by now, so this call must not reach the sink.
    source->GetData();
    EXPECT_EQ((std::vector<std::string>{"first", "second"}), sink.m_frames);
    EXPECT_EQ((std::vector<int>{11, 0}), sink.m_flags);

    source->PushScreenData(Bytes(one), 5, 1, 1);
    source->EndRecord();
    // The key frame queued before EndRecord is gone and this one is not a key frame, so GetData
    // has nothing to deliver.
    source->PushScreenData(Bytes(two), 6, 0, 0);
    source->GetData();
    EXPECT_EQ(2u, sink.m_frames.size());
    IRecorderVideoSource::Destroy(0);
}

}  // namespace
