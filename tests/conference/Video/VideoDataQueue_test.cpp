// The packet queue of the video threads: copies in arrival order, the backlog cut by a key packet,
// packets of another channel refused.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "VideoDataQueue.h"

namespace {

const unsigned char kBytes[] = {1, 2, 3, 4};

// The popped record belongs to the caller, and the unique_ptr deletes it on return. On an empty
// queue the result is "none" and the priority is left untouched.
std::string Take(CVideoDataQueue& aQueue, uint32_t* aPriority = nullptr) {
    std::unique_ptr<CVideoData> front(aQueue.PopFrontPacket());
    if (!front) return "none";
    if (aPriority) *aPriority = front->GetPriority();
    return std::string(reinterpret_cast<const char*>(front->GetData()), front->GetLength());
}

TEST(VideoDataQueue, KeyPacketCutsABacklogOfFiftyOrMore) {
    // The limit is tested from both sides: with 50 waiting a key packet leaves itself alone in the
    // queue, with 49 it is added as the 50th. An ordinary packet cuts nothing, so 60 become 61.
    struct {
        uint32_t waiting;
        bool key;
        uint32_t after;
    } const cases[] = {{60, true, 1}, {60, false, 61}, {50, true, 1}, {49, true, 50}, {0, true, 1}};
    for (auto const& c : cases) {
        CVideoDataQueue queue(7);
        for (uint32_t k = 0; k < c.waiting; ++k) queue.InsertPacket(7, kBytes, 1, false);
        // Differs from the one-byte packets before it, so Take can show that the packet left after
        // a cut is the new one.
        queue.InsertPacket(7, kBytes + 1, 3, c.key);
        EXPECT_EQ(queue.Size(), c.after) << c.waiting << " key " << c.key;
        if (c.after == 1) {
            EXPECT_EQ(Take(queue), std::string("\x02\x03\x04"));
        }
    }
}

TEST(VideoDataQueue, ReceivedPacketsOfAnotherChannelAreRefused) {
    CVideoDataQueue queue(0x1200);
    queue.InsertPacket(0x1201, kBytes, 4, false);
    // Being a key packet doesn't get it past the channel check.
    queue.InsertPacket(0x1300, kBytes, 4, true);
    EXPECT_EQ(queue.Size(), 0u);
    queue.InsertPacket(0x1200, kBytes, 4, false);
    EXPECT_EQ(queue.Size(), 1u);
}

TEST(VideoDataQueue, PacketsToSendKeepOrderAndPriorityAsCopies) {
    CVideoDataQueue queue(0);
    unsigned char bytes[] = {9, 8, 7};
    // The first argument, 55, isn't the queue's own 0, yet the packet is filed: this way in
    // doesn't refuse other channels as InsertPacket does.
    queue.InsertRtpPacket(55, bytes, 3, 5);
    queue.InsertRtpPacket(0, bytes, 1, 2);
    // Changing the source after both inserts shows that the queue kept copies; both must still
    // begin with 9.
    bytes[0] = 0;
    uint32_t priority = 0;
    EXPECT_EQ(Take(queue, &priority), std::string("\x09\x08\x07"));
    EXPECT_EQ(priority, 5u);
    EXPECT_EQ(Take(queue, &priority), std::string("\x09"));
    EXPECT_EQ(priority, 2u);
    EXPECT_EQ(Take(queue), "none");
}

TEST(VideoDataQueue, NoBytesOrNoLengthGiveAnEmptyRecord) {
    // Either lack is enough: a null pointer with length 4 and real bytes with length 0 both give
    // length 0 and null data.
    CVideoData none(nullptr, 4, 1), zero(kBytes, 0, 1);
    EXPECT_EQ(none.GetLength(), 0u);
    EXPECT_EQ(none.GetData(), nullptr);
    EXPECT_EQ(zero.GetLength(), 0u);
    EXPECT_EQ(zero.GetData(), nullptr);
}

TEST(VideoDataQueue, ClearDropsEverything) {
    CVideoDataQueue queue(3);
    for (int k = 0; k < 5; ++k) queue.InsertPacket(3, kBytes, 4, false);
    queue.ClearAllPacket();
    EXPECT_EQ(queue.Size(), 0u);
    EXPECT_EQ(queue.PopFrontPacket(), nullptr);
}

}  // namespace
