// Sharing blocks through the client group: the push queue to a fake share-data server on loopback,
// owner notices, cancels, file handles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SDClientRig.h"
#include "SDDataPdu.h"

namespace {

using namespace rttest;

// Tests share blocks through a group and check both ends: the requests the fake server received,
// and the confirms that m_files recorded for the owner.
class SDShareTest : public CSDClientFixture {
protected:
    // Two sessions, so a test can tell whether a confirm names the session that shared the block.
    enum : uint32_t { kSession = 0x05000700, kOtherSession = 0x05000800 };

    // The groups were given the address of m_files, which is destroyed before the base fixture.
    // They are therefore unregistered first, so that nothing the base TearDown sets off reaches
    // the recorder. Unregister also runs on groups that never registered a sink.
    void TearDown() override {
        OnUser([this] {
            for (auto& group : m_groups) group->Unregister();
        });
        CSDClientFixture::TearDown();
    }

    unsigned NewFile(CSDCliGroup* aGroup, unsigned aBlocks = 8) {
        unsigned handle = 0;
        OnUser([&] {
            // Registered before the file exists, so that no confirm for its blocks can be missed.
            aGroup->Register(&m_files);
            handle = aGroup->GetNewFileID("doc", 1, aBlocks);
        });
        return handle;
    }
    // Because 7 is odd, any 256 neighbouring bytes all differ; seed 1 gives 1, 8, 15 and so on.
    // Tests use the block ID as seed, which gives blocks different contents.
    static std::string Pattern(unsigned aLength, unsigned aSeed) {
        std::string bytes(aLength, '\0');
        for (unsigned i = 0; i < aLength; ++i) bytes[i] = static_cast<char>((i * 7 + aSeed) & 0xFF);
        return bytes;
    }
    // Takes the data by value because ShareBlock wants a pointer to writable bytes. That copy dies
    // when this call ends, so the group must have its own by then. With aToServer 1 the block is
    // queued for a push to the server; with 0 it stays local and is only announced.
    int Share(CSDCliGroup* aGroup, unsigned aHandle, unsigned aBlock, std::string aData, int aToServer,
              uint32_t aSession = kSession) {
        int rv = -1;
        OnUser([&] {
            rv = aGroup->ShareBlock(COrvoSID(aSession), aHandle, aBlock, static_cast<unsigned>(aData.size()),
                                    reinterpret_cast<unsigned char*>(&aData[0]), SDDATA_PRIORITY_NORMAL, aToServer);
        });
        return rv;
    }
    std::vector<CSDFileSinkRecorder::CShare> Shares() {
        std::vector<CSDFileSinkRecorder::CShare> out;
        // Copied inside OnUser, so the caller compares a snapshot that later confirms cannot
        // change.
        OnUser([&] { out = m_files.m_shares; });
        return out;
    }
    // The 401s of one block, in order.
    static std::vector<std::string> PushesOf(CFakeSDServer& aServer, unsigned aBlock) {
        std::vector<std::string> out;
        for (std::string const& push : aServer.RequestsOf(401)) {
            // The block ID is compared in its wire form, as the four bytes at offset 36 of the
            // push.
            std::string const id = CWireBytes().U32(aBlock);
            if (push.compare(36, 4, id) == 0) out.push_back(push);
        }
        return out;
    }
    // Waits for aCount 401s of the block.
    bool WaitPushes(CFakeSDServer& aServer, unsigned aBlock, size_t aCount) {
        // More pushes than asked for also end the wait, so a test that needs an exact number must
        // count again afterwards.
        return WaitUntil([&] { return PushesOf(aServer, aBlock).size() >= aCount; });
    }

    // Blocks 1 .. aCount of the file shared to the server (block 1 of aFirstLength bytes, the others
    // of 100), block 1's push under way.
    void QueueBlocks(CFakeSDServer& aServer, CSDCliGroup* aGroup, unsigned aHandle, unsigned aCount,
                     unsigned aFirstLength = 100) {
        // A failed ASSERT in here leaves only this helper, not the test that called it. Waiting
        // for block 1's push at the end means that a later confirm, pull or cancel meets one block
        // under way and the others still queued.
        for (unsigned block = 1; block <= aCount; ++block)
            ASSERT_EQ(RT_OK, Share(aGroup, aHandle, block, Pattern(block == 1 ? aFirstLength : 100, block), 1));
        ASSERT_TRUE(WaitPushes(aServer, 1, 1));
    }

    CSDFileSinkRecorder m_files;
};

TEST_F(SDShareTest, ABlockIsPushedInChunksOfTheSizesTheLengthGives) {
    CFakeSDServer& server = NewServer();
    CSDCliGroup* group = Joined(server);
    unsigned const handle = NewFile(group, 8);
    // While more than 6144 bytes remain, a chunk of 4096 goes out; the remainder then goes whole.
    // So 6145 gives 4096 + 2049, and 10000 gives 4096 and then 5904, which already fits. For
    // 20000, three chunks leave 7712, still too much, so a fourth goes out and leaves 3616.
    struct Row {
        unsigned length;
        std::vector<unsigned> chunks;
    } const rows[] = {
        {1, {1}},
        {6144, {6144}},
        {6145, {4096, 2049}},
        {10000, {4096, 5904}},
        {20000, {4096, 4096, 4096, 4096, 3616}},
    };
    // Rises by one per row, so that PushesOf sees this row's chunks alone; it also equals the
    // number of confirms expected so far.
    unsigned block = 1;
    for (Row const& row : rows) {
        SCOPED_TRACE(row.length);
        std::string const data = Pattern(row.length, block);
        ASSERT_EQ(RT_OK, Share(group, handle, block, data, 1));
        ASSERT_TRUE(WaitPushes(server, block, row.chunks.size()));
        Kick();
        std::vector<std::string> const pushes = PushesOf(server, block);
        ASSERT_EQ(row.chunks.size(), pushes.size());
        unsigned pos = 0;
        for (size_t i = 0; i < pushes.size(); ++i) {
            EXPECT_EQ(SDPush(handle, block, row.length, pos, data.substr(pos, row.chunks[i])), pushes[i]);
            pos += row.chunks[i];
        }
        // Needed before the next row: the following block is not pushed until this one is
        // confirmed.
        server.SendToAll(SDPushConfirm(handle, block, 0));
        ASSERT_TRUE(WaitUntil([&] { return m_files.m_shares.size() == block; }));
        EXPECT_EQ((CSDFileSinkRecorder::CShare{kSession, handle, block, 0}), Shares().back());
        ++block;
    }
}

TEST_F(SDShareTest, TheNextBlockGoesOnlyAfterThePreviousOnesConfirm) {
    CFakeSDServer& server = NewServer();
    CSDCliGroup* group = Joined(server);
    unsigned const handle = NewFile(group);
    ASSERT_EQ(RT_OK, Share(group, handle, 1, Pattern(100, 1), 1, kSession));
    ASSERT_EQ(RT_OK, Share(group, handle, 2, Pattern(200, 2), 1, kOtherSession));
    ASSERT_TRUE(WaitPushes(server, 1, 1));
    Kick();
    EXPECT_TRUE(PushesOf(server, 2).empty());
    EXPECT_TRUE(Shares().empty());
    // A confirm for a block that is not being pushed changes nothing.
    server.SendToAll(SDPushConfirm(handle, 2, 0));
    Kick();
    EXPECT_TRUE(Shares().empty());
    EXPECT_TRUE(PushesOf(server, 2).empty());

    // A confirm with an error ends the push just as a good one does: 10009 reaches the owner
    // unchanged and block 2 follows. Block 1 is not tried again, as the last check shows.
    server.SendToAll(SDPushConfirm(handle, 1, 10009));
    ASSERT_TRUE(WaitPushes(server, 2, 1));
    EXPECT_EQ(SDPush(handle, 2, 200, 0, Pattern(200, 2)), PushesOf(server, 2)[0]);
    server.SendToAll(SDPushConfirm(handle, 2, 0));
    ASSERT_TRUE(WaitUntil([&] { return m_files.m_shares.size() == 2; }));
    std::vector<CSDFileSinkRecorder::CShare> const expected = {{kSession, handle, 1, 10009},
                                                               {kOtherSession, handle, 2, 0}};
    EXPECT_EQ(expected, Shares());
    EXPECT_EQ(1u, PushesOf(server, 1).size());
}

TEST_F(SDShareTest, ABlockKeptLocallyIsAnnouncedAndConfirmedBeforeTheCallReturns) {
    CFakeSDServer& server = NewServer();
    CSDCliGroup* group = Joined(server);
    unsigned const handle = NewFile(group);
    size_t confirmsAtReturn = 0;
    std::string data = Pattern(300, 3);
    OnUser([&] {
        EXPECT_EQ(RT_OK, group->ShareBlock(COrvoSID(kSession), handle, 3, 300,
                                           reinterpret_cast<unsigned char*>(&data[0]), SDDATA_PRIORITY_NORMAL, 0));
        // Counted inside the same lambda, right after the call, so a confirm delivered later would
        // leave this at 0.
        confirmsAtReturn = m_files.m_shares.size();
        IFMBlock* block = group->GetFMBlock(handle, 3, 0);
        ASSERT_NE(nullptr, block);
        EXPECT_TRUE(block->IsComplete());
    });
    EXPECT_EQ(1u, confirmsAtReturn);
    EXPECT_EQ((CSDFileSinkRecorder::CShare{kSession, handle, 3, 0}), Shares()[0]);
    std::string const owned = SDHead(409, kServerNode, kLocalNode).U32(handle).I32(1).I32(0).U32(1).U32(3);
    ASSERT_TRUE(WaitUntil([&] { return !server.RequestsOf(409).empty(); }));
    EXPECT_EQ(std::vector<std::string>{owned}, server.RequestsOf(409));
    // The server learns who has the block but gets none of its bytes.
    EXPECT_TRUE(server.RequestsOf(401).empty());
}

TEST_F(SDShareTest, ABlockOfTheBoundLengthIsRefusedAndOneByteLessIsTaken) {
    CSDCliGroup* group = MakeGroup();
    unsigned const handle = NewFile(group);
    // One byte shorter than the length refused below, so the length check has to come before any
    // byte is read.
    std::string big(0x1FFFFFF, 'b');
    OnUser([&] {
        unsigned char* bytes = reinterpret_cast<unsigned char*>(&big[0]);
        EXPECT_EQ(RT_ERROR_INVALID_ARG,
                  group->ShareBlock(COrvoSID(kSession), handle, 1, 0x2000000, bytes, SDDATA_PRIORITY_NORMAL, 0));
        // A refused block must leave no empty entry in the cache.
        EXPECT_EQ(nullptr, group->GetFMBlock(handle, 1, 0));
        EXPECT_EQ(RT_OK,
                  group->ShareBlock(COrvoSID(kSession), handle, 2, 0x1FFFFFF, bytes, SDDATA_PRIORITY_NORMAL, 0));
        IFMBlock* block = group->GetFMBlock(handle, 2, 0);
        ASSERT_NE(nullptr, block);
        EXPECT_EQ(0x1FFFFFFu, block->GetBlockLen());
    });
    EXPECT_TRUE(Logged("len < cmax_block_data_len"));
}

TEST_F(SDShareTest, AQueuedBlockGoneFromTheCacheIsConfirmedFailedAfterTheCall) {
    CFakeSDServer& server = NewServer();
    CSDCliGroup* group = Joined(server);
    unsigned const handle = NewFile(group);
    ASSERT_EQ(RT_OK, Share(group, handle, 1, Pattern(100, 1), 1));
    ASSERT_EQ(RT_OK, Share(group, handle, 2, Pattern(100, 2), 1, kOtherSession));
    ASSERT_EQ(RT_OK, Share(group, handle, 3, Pattern(100, 3), 1));
    ASSERT_TRUE(WaitPushes(server, 1, 1));
    OnUser([&] {
        IFMBlock* removed = nullptr;
        ASSERT_EQ(RT_OK, group->GetFMFile(handle)->RemoveBlock(2, removed));
        // RemoveBlock hands the block out with a reference that the caller must release.
        if (removed) removed->ReleaseReference();
        // The failure of block 2 is not confirmed from inside the confirm of block 1.
        group->OnDataPushResult(handle, 1, 0);
        EXPECT_EQ(1u, m_files.m_shares.size());
    });
    ASSERT_TRUE(WaitUntil([&] { return m_files.m_shares.size() == 2; }));
    EXPECT_EQ((CSDFileSinkRecorder::CShare{kOtherSession, handle, 2, RT_ERROR_FAILURE}), Shares()[1]);
    EXPECT_TRUE(Logged("push sdsvr failed. fileHandle=" + std::to_string(handle) + ",blockId=2,ret=10011"));
    // The queue moved on.
    ASSERT_TRUE(WaitPushes(server, 3, 1));
    EXPECT_TRUE(PushesOf(server, 2).empty());
}

TEST_F(SDShareTest, TheServersPullOfAQueuedBlockTakesItOutOfTheQueue) {
    CFakeSDServer& server = NewServer();
    CSDCliGroup* group = Joined(server);
    unsigned const handle = NewFile(group);
    QueueBlocks(server, group, handle, 2);
    // Asks for block 2 while block 1 is still unconfirmed; the answer, a 405, does not wait for
    // that confirm.
    server.SendToAll(SDHead(404, kLocalNode, kServerNode).U32(handle).U32(2).U8(2));
    // The server is served the block it asked for.
    ASSERT_TRUE(WaitUntil([&] { return !server.RequestsOf(405).empty(); }));
    server.SendToAll(SDPushConfirm(handle, 1, 0));
    ASSERT_TRUE(WaitUntil([&] { return m_files.m_shares.size() == 1; }));
    Kick();
    // Block 1's confirm would normally start block 2's push. Having been pulled, block 2 is
    // neither pushed nor confirmed to its owner.
    EXPECT_TRUE(PushesOf(server, 2).empty());
    OnUser([&] { EXPECT_EQ(" [p2p user=0] [share=0] [retrieve=0] ", std::string(group->GetStatisticsTraceInfo())); });
}

TEST_F(SDShareTest, CancellingTheBlockBeingPushedTellsTheServerAndMovesOn) {
    CFakeSDServer& server = NewServer();
    CSDCliGroup* group = Joined(server);
    unsigned const handle = NewFile(group);
    QueueBlocks(server, group, handle, 3);
    OnUser([&] {
        // A queued block leaves the queue quietly and the cache.
        group->CancelShare(handle, 2);
        EXPECT_EQ(nullptr, group->GetFMBlock(handle, 2, 0));
        group->CancelShare(handle, 1);
    });
    // Cancelling one block sends its ID and a final 0; cancelling the whole file, further down,
    // sends block 0 and a final 1.
    std::string const abort = SDHead(403, kServerNode, kLocalNode).U32(handle).U32(1).I32(0);
    // No confirm was sent for block 1, so block 3 can only go out because the cancel itself
    // released the queue.
    ASSERT_TRUE(WaitPushes(server, 3, 1));
    // A single abort for two cancels: block 2 was still waiting and the server had not heard of
    // it.
    EXPECT_EQ(std::vector<std::string>{abort}, server.RequestsOf(403));
    EXPECT_TRUE(PushesOf(server, 2).empty());
    EXPECT_TRUE(Shares().empty());

    // The whole file: one abort, the queue emptied, the file gone.
    ASSERT_EQ(RT_OK, Share(group, handle, 4, Pattern(100, 4), 1));
    OnUser([&] { group->CancelShare(handle); });
    std::string const whole = SDHead(403, kServerNode, kLocalNode).U32(handle).U32(0).I32(1);
    ASSERT_TRUE(WaitUntil([&] { return server.RequestsOf(403).size() == 2; }));
    EXPECT_EQ(whole, server.RequestsOf(403)[1]);
    // Block 3 was being pushed: its late confirm no longer confirms anything.
    server.SendToAll(SDPushConfirm(handle, 3, 0));
    // Waiting for this log line proves that the late confirm has been handled; without it the
    // checks for absence could pass too early.
    ASSERT_TRUE(WaitUntil([&] { return Logged("blockID=3, aResult=0 not in share status."); }));
    EXPECT_TRUE(Shares().empty());
    EXPECT_TRUE(PushesOf(server, 4).empty());
    OnUser([&] {
        EXPECT_EQ(nullptr, group->GetFMFile(handle));
        EXPECT_EQ(nullptr, group->GetFileInfo(handle));
    });
}

TEST_F(SDShareTest, AnUnconfirmedPushGoesAgainFirstAfterAReconnection) {
    CFakeSDServer& server = NewServer();
    CSDCliGroup* group = Joined(server);
    unsigned const handle = NewFile(group);
    // 5000 bytes fit in one chunk, so two 401s for block 1 mean one for each connection, not two
    // parts of one push.
    QueueBlocks(server, group, handle, 2, 5000);
    server.CloseLinks();
    ASSERT_TRUE(m_sink.WaitResults(2));
    ASSERT_TRUE(WaitPushes(server, 1, 2));
    Kick();
    std::vector<std::string> const pushes = PushesOf(server, 1);
    // The block is pushed again whole and byte for byte the same, ahead of block 2, which still
    // waits for the confirm.
    EXPECT_EQ(pushes[0], pushes[1]);
    EXPECT_TRUE(PushesOf(server, 2).empty());
    server.SendToAll(SDPushConfirm(handle, 1, 0));
    ASSERT_TRUE(WaitPushes(server, 2, 1));
    // Two pushes of the block still give its owner one confirm.
    EXPECT_EQ(1u, Shares().size());
}

TEST_F(SDShareTest, HandlesRunThroughTheLowByteAndStopWhenEveryOneIsTaken) {
    // Not joined: the local node ID is 0, so a handle is its low byte alone.
    CSDCliGroup* group = MakeGroup();
    std::vector<unsigned> handles;
    // Starts at 1 so that the 0 expected below must come from the call.
    unsigned extra = 1;
    OnUser([&] {
        for (int i = 0; i < 255; ++i) handles.push_back(group->GetNewFileID("f", 1, 1));
        extra = group->GetNewFileID("f", 1, 1);
        // Handle 0 is both the last one given out and the answer when none is left, so the file
        // count tells them apart: the 255th call adds a file, the 256th does not.
        EXPECT_EQ(255u, group->GetFileCount());
    });
    ASSERT_EQ(255u, handles.size());
    // The first 254 calls give 1 to 254, then the counter wraps and the 255th gives 0; the value
    // 255 is not handed out.
    for (unsigned i = 0; i < 254; ++i) EXPECT_EQ(i + 1, handles[i]);
    EXPECT_EQ(0u, handles[254]);
    EXPECT_EQ(0u, extra);
    EXPECT_TRUE(Logged("CSDCliGroup::GetNewFileHandle, reach max, set zero again."));
    EXPECT_TRUE(Logged("every file handle is taken"));
    // A freed handle is found again.
    OnUser([&] {
        // With every other handle taken, the search has to run on until it meets the one free
        // value.
        group->RemoveFile(77);
        EXPECT_EQ(77u, group->GetNewFileID("f", 1, 1));
    });
}

}  // namespace
