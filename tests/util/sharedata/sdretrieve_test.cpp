// Fetching blocks through the client group from a fake share-data server on loopback: the requests,
// the per-file limits, time-outs and retries on the fake clock, and the confirmations to sessions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SDClientRig.h"

namespace {

using namespace rttest;

class SDRetrieveTest : public CSDClientFixture {
protected:
    enum : uint32_t { kSession = 0x05000700, kOtherSession = 0x05000800, kFile = kServerNode | 5 };

    void TearDown() override {
        OnUser([this] {
            for (auto& group : m_groups) group->Unregister();
        });
        CSDClientFixture::TearDown();
    }

    // The group knows the server's file of blocks 1 .. 16 and sends its confirmations to m_files.
    CSDCliGroup* JoinedWithFile(CFakeSDServer& aServer) {
        CSDCliGroup* group = Joined(aServer);
        tagFileInfo file;
        file.fileHandle = kFile;
        file.fileID = GUID{0x0BADF00D, 0x1234, 0x5678, {9, 8, 7, 6, 5, 4, 3, 2}};
        file.fileName = "deck";
        file.blockBeg = 1;
        file.num = 16;
        OnUser([&] {
            group->Register(&m_files);
            group->OnUpdateFileInfo({file});
        });
        return group;
    }
    void Retrieve(CSDCliGroup* aGroup, unsigned aBlock, SDDataPriority aPriority = SDDATA_PRIORITY_NORMAL,
                  uint32_t aSession = kSession, unsigned aFile = kFile) {
        OnUser([&] { EXPECT_EQ(RT_OK, aGroup->RetrieveBlock(COrvoSID(aSession), aFile, aBlock, aPriority)); });
    }
    void Tick(CSDCliGroup* aGroup) {
        OnUser([&] { aGroup->OnTimer(100); });
    }
    static std::string PullRequest(unsigned aBlock, unsigned aPriority, unsigned aFile = kFile) {
        return SDHead(404, kServerNode, kLocalNode).U32(aFile).U32(aBlock).U8(aPriority);
    }
    static std::string Chunk(unsigned aBlock, unsigned aTotal, unsigned aPos, std::string const& aBytes) {
        return SDHead(405, kLocalNode, kServerNode, 5).U32(kFile).U32(aBlock).U32(aTotal).U32(aPos).Raw(aBytes);
    }
    static std::string PullFail(unsigned aBlock, int aResult) {
        return SDHead(406, kLocalNode, kServerNode).Sid(kLocalNode).U32(kFile).U32(aBlock).I32(aResult);
    }
    std::vector<CSDFileSinkRecorder::CRetrieve> Confirms() {
        std::vector<CSDFileSinkRecorder::CRetrieve> out;
        OnUser([&] { out = m_files.m_retrieves; });
        return out;
    }
    bool WaitPulls(CFakeSDServer& aServer, size_t aCount) {
        return WaitUntil([&] { return aServer.RequestsOf(404).size() >= aCount; });
    }
    // The block's item: status, priority, retries; -1s when there is none. On the user thread.
    static std::vector<int> ItemOn(CSDCliGroup* aGroup, unsigned aBlock) {
        IFMBlock* block = aGroup->GetFMBlock(kFile, aBlock, 0);
        CClientRetrieveItem* item = block ? aGroup->GetRetrieve(block) : nullptr;
        if (!item) return {-1, -1, -1};
        return {item->GetStatus(), item->GetPriority(), item->GetRetry()};
    }
    std::vector<int> ItemOf(CSDCliGroup* aGroup, unsigned aBlock) {
        std::vector<int> out;
        OnUser([&] { out = ItemOn(aGroup, aBlock); });
        return out;
    }

    CSDFileSinkRecorder m_files;
};

TEST_F(SDRetrieveTest, ABlockAskedOfTheServerIsConfirmedToEachSessionWithItsBytes) {
    CFakeSDServer& server = NewServer();
    CSDCliGroup* group = JoinedWithFile(server);
    Retrieve(group, 2, SDDATA_PRIORITY_NORMAL, kSession);
    Retrieve(group, 2, SDDATA_PRIORITY_NORMAL, kOtherSession);
    // The latest request counts: kSession now waits behind kOtherSession.
    Retrieve(group, 2, SDDATA_PRIORITY_NORMAL, kSession);
    Tick(group);
    ASSERT_TRUE(WaitPulls(server, 1));
    EXPECT_EQ(PullRequest(2, 2), server.RequestsOf(404)[0]);
    std::string bytes(6000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13);
    server.SendToAll(Chunk(2, 6000, 0, bytes.substr(0, 4096)));
    server.SendToAll(Chunk(2, 6000, 4096, bytes.substr(4096)));
    ASSERT_TRUE(WaitUntil([&] { return ItemOn(group, 2)[0] == BLOCK_STATUS_COMPLETE; }));
    EXPECT_TRUE(Confirms().empty());
    Tick(group);
    std::vector<CSDFileSinkRecorder::CRetrieve> const confirms = Confirms();
    ASSERT_EQ(2u, confirms.size());
    EXPECT_EQ(kOtherSession, confirms[0].session);
    EXPECT_EQ(kSession, confirms[1].session);
    for (auto const& confirm : confirms) {
        EXPECT_EQ(kFile, confirm.fileHandle);
        EXPECT_EQ(2u, confirm.blockID);
        EXPECT_EQ(bytes, confirm.data);
    }
    EXPECT_EQ(-1, ItemOf(group, 2)[0]);
    OnUser([&] { EXPECT_EQ(6000u, group->GetFlows().svrRecvBytes); });
    // A block from the server: nothing to announce; asked once.
    Tick(group);
    Kick();
    EXPECT_TRUE(server.RequestsOf(409).empty());
    EXPECT_EQ(1u, server.RequestsOf(404).size());
}

TEST_F(SDRetrieveTest, DataNobodyAskedForAndDataForACompleteBlockAreNotWritten) {
    CFakeSDServer& server = NewServer();
    CSDCliGroup* group = JoinedWithFile(server);
    server.SendToAll(Chunk(3, 10, 0, "unasked..."));
    Retrieve(group, 4);
    Tick(group);
    ASSERT_TRUE(WaitPulls(server, 1));
    server.SendToAll(Chunk(4, 4, 0, "good"));
    ASSERT_TRUE(WaitUntil([&] { return ItemOn(group, 4)[0] == BLOCK_STATUS_COMPLETE; }));
    server.SendToAll(Chunk(4, 4, 0, "evil"));
    Kick();
    Tick(group);
    ASSERT_EQ(1u, Confirms().size());
    EXPECT_EQ("good", Confirms()[0].data);
    OnUser([&] {
        IFMBlock* unasked = group->GetFMBlock(kFile, 3, 0);
        EXPECT_TRUE(!unasked || !unasked->IsComplete());
    });
}

TEST_F(SDRetrieveTest, EarlyAnswersAndRefusedRequestsAreConfirmedEmpty) {
    CFakeSDServer& server = NewServer();
    CSDCliGroup* group = JoinedWithFile(server);
    // Block 0: at once, nothing made.
    Retrieve(group, 0);
    ASSERT_EQ(1u, Confirms().size());
    EXPECT_FALSE(Confirms()[0].withData);
    OnUser([&] { EXPECT_EQ(0u, group->GetRetrieveCount()); });
    // The server has no such block: both sessions hear it, empty.
    Retrieve(group, 5, SDDATA_PRIORITY_NORMAL, kSession);
    Retrieve(group, 5, SDDATA_PRIORITY_NORMAL, kOtherSession);
    Tick(group);
    ASSERT_TRUE(WaitPulls(server, 1));
    server.SendToAll(PullFail(5, RT_ERROR_NOT_FOUND));
    ASSERT_TRUE(WaitUntil([&] { return m_files.m_retrieves.size() == 3; }));
    std::vector<CSDFileSinkRecorder::CRetrieve> const confirms = Confirms();
    EXPECT_EQ(kSession, confirms[1].session);
    EXPECT_EQ(kOtherSession, confirms[2].session);
    EXPECT_FALSE(confirms[1].withData || confirms[2].withData);
    OnUser([&] {
        EXPECT_EQ(0u, group->GetRetrieveCount());
        EXPECT_EQ(0, group->GetServerCounts(kFile)->o);
    });
}

TEST_F(SDRetrieveTest, RetrievesOfUnknownFilesWaitForTheirDescriptionOnePerFile) {
    CFakeSDServer& server = NewServer();
    CSDCliGroup* group = JoinedWithFile(server);
    unsigned const fileA = kServerNode | 6, fileB = kServerNode | 7;
    Retrieve(group, 3, SDDATA_PRIORITY_NORMAL, kSession, fileA);
    // A higher block of the same file is not kept; another file waits beside it.
    Retrieve(group, 5, SDDATA_PRIORITY_NORMAL, kSession, fileA);
    Retrieve(group, 2, SDDATA_PRIORITY_NORMAL, kOtherSession, fileB);
    OnUser([&] {
        EXPECT_EQ(2u, group->GetPendingRetrieves().size());
        EXPECT_EQ(3u, group->GetPendingRetrieves().at(fileA).blockID);
        tagFileInfo a;
        a.fileHandle = fileA;
        a.fileID = GUID{6, 6, 6, {6}};
        a.blockBeg = 1;
        a.num = 8;
        tagFileInfo b = a;
        b.fileHandle = fileB;
        b.fileID = GUID{7, 7, 7, {7}};
        group->OnUpdateFileInfo({a, b});
        group->OnTimer(100);
    });
    ASSERT_TRUE(WaitPulls(server, 2));
    std::vector<std::string> const pulls = server.RequestsOf(404);
    EXPECT_NE(pulls.end(), std::find(pulls.begin(), pulls.end(), PullRequest(3, 2, fileA)));
    EXPECT_NE(pulls.end(), std::find(pulls.begin(), pulls.end(), PullRequest(2, 2, fileB)));
}

TEST_F(SDRetrieveTest, TheServerIsAskedForTwoBlocksOfAFilePerClassAndSilenceIsRetried) {
    CFakeSDServer& server = NewServer();
    CSDCliGroup* group = JoinedWithFile(server);
    for (unsigned block : {1u, 2u, 3u}) Retrieve(group, block);
    Retrieve(group, 4, SDDATA_PRIORITY_HIGHEST);
    Tick(group);
    ASSERT_TRUE(WaitPulls(server, 3));
    Kick();
    EXPECT_EQ(3u, server.RequestsOf(404).size());
    OnUser([&] {
        EXPECT_EQ(1, group->GetServerCounts(kFile)->u);
        EXPECT_EQ(2, group->GetServerCounts(kFile)->o);
    });
    int waiting = 0;
    for (unsigned block : {1u, 2u, 3u}) waiting += ItemOf(group, block)[0] == BLOCK_STATUS_WAITING ? 1 : 0;
    EXPECT_EQ(1, waiting);
    EXPECT_EQ(BLOCK_STATUS_ASKED, ItemOf(group, 4)[0]);

    // The service's own tick runs too as the fake clock moves: a timed-out request is cancelled
    // (407) and asked again by the time the row is checked.
    struct Row {
        long seconds;  // fake seconds before the tick
        int urgentRetry;
        size_t aborts;
    } const rows[] = {
        {32, 1, 0},  // 32000 ms: not yet
        {1, 2, 1},   // 33000 ms: the urgent one again
        {66, 3, 4},  // 99000 ms: the urgent one once more, and the first two priority-2 ones
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.seconds);
        m_clock.Advance(CRtTimeValue(row.seconds, 0));
        Tick(group);
        std::vector<int> const urgent = ItemOf(group, 4);
        EXPECT_EQ(BLOCK_STATUS_ASKED, urgent[0]);
        EXPECT_EQ(row.urgentRetry, urgent[2]);
        OnUser([&] { EXPECT_EQ(2, group->GetServerCounts(kFile)->o); });
        ASSERT_TRUE(WaitUntil([&] { return server.RequestsOf(407).size() >= row.aborts; }));
        EXPECT_EQ(row.aborts, server.RequestsOf(407).size());
    }
}

TEST_F(SDRetrieveTest, ABlockAskedOfTheServerAFourthTimeBecomesUrgent) {
    CFakeSDServer& server = NewServer();
    CSDCliGroup* group = JoinedWithFile(server);
    Retrieve(group, 6);
    for (int ask = 1; ask <= 4; ++ask) {
        SCOPED_TRACE(ask);
        Tick(group);
        std::vector<int> const item = ItemOf(group, 6);
        EXPECT_EQ(BLOCK_STATUS_ASKED, item[0]);
        EXPECT_EQ(ask, item[2]);
        EXPECT_EQ(ask < 4 ? SDDATA_PRIORITY_NORMAL : SDDATA_PRIORITY_URGENT, item[1]);
        m_clock.Advance(CRtTimeValue(99, 0));
        Tick(group);
    }
    EXPECT_TRUE(Logged("CRetrieveItem::SetStatus, upgrade retrieve priority to urgent, blockID=6"));
    // The fourth request went before the upgrade; the fifth carries it.
    Tick(group);
    ASSERT_TRUE(WaitPulls(server, 5));
    EXPECT_EQ(PullRequest(6, 2), server.RequestsOf(404)[3]);
    EXPECT_EQ(PullRequest(6, 1), server.RequestsOf(404)[4]);
}

TEST_F(SDRetrieveTest, CancellingARetrieveDropsItWithoutAConfirm) {
    CFakeSDServer& server = NewServer();
    CSDCliGroup* group = JoinedWithFile(server);
    Retrieve(group, 7);
    Retrieve(group, 8);
    Tick(group);
    ASSERT_TRUE(WaitPulls(server, 2));
    OnUser([&] { group->CancelRetrieve(COrvoSID(kSession), kFile, 7, 0); });
    EXPECT_EQ(-1, ItemOf(group, 7)[0]);
    std::string const one = SDHead(407, kServerNode, kLocalNode).U32(kFile).U32(7).I32(0);
    ASSERT_TRUE(WaitUntil([&] { return !server.RequestsOf(407).empty(); }));
    EXPECT_EQ(one, server.RequestsOf(407)[0]);
    // The whole file: one abort for the file, the counters gone, the file kept.
    OnUser([&] {
        group->CancelRetrieve(COrvoSID(kSession), kFile, 0);
        EXPECT_EQ(0u, group->GetRetrieveCount());
        EXPECT_EQ(nullptr, group->GetServerCounts(kFile));
        EXPECT_NE(nullptr, group->GetFMFile(kFile));
    });
    std::string const whole = SDHead(407, kServerNode, kLocalNode).U32(kFile).U32(0).I32(1);
    ASSERT_TRUE(WaitUntil([&] { return server.RequestsOf(407).size() == 2; }));
    EXPECT_EQ(whole, server.RequestsOf(407)[1]);
    Tick(group);
    EXPECT_TRUE(Confirms().empty());
}

}  // namespace
