// Fetching blocks through the client group from a fake share-data server on loopback: the requests,
// the per-file limits, time-outs and retries on the fake clock, and the confirmations to sessions;
// blocks the server redirects to an owner, fetched from a fake peer; reconnections and departures.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ConnectorListener.h"
#include "SDClientRig.h"
#include "fmfile.h"

namespace {

using namespace rttest;

// Each test walks the same path: JoinedWithFile joins a group and describes a file, Retrieve
// queues a request, Tick runs a pass that sends it, WaitPulls waits until the fake server has seen
// the 404, and the test then sends an answer by hand. A further Tick delivers completed blocks to
// m_files, which Confirms copies out. Group state belongs to the user thread, so test bodies reach
// it through OnUser; ItemOn is called bare only inside OnUser or a WaitUntil predicate, while
// ItemOf does the hop itself.
class SDRetrieveTest : public CSDClientFixture {
protected:
    // Handles of the server's files are the server's node combined with a small number; other
    // tests here use 6, 7 and 9 in the same way.
    enum : uint32_t { kSession = 0x05000700, kOtherSession = 0x05000800, kFile = kServerNode | 5 };
    enum : uint32_t { kOwner = 0x03000500, kOther = 0x03000900 };

    // The groups hold a pointer to m_files, and a member of this class is destroyed before the
    // members of its base. Unregistering first, on the user thread, keeps a group from confirming
    // into a recorder that is gone.
    void TearDown() override {
        OnUser([this] {
            for (auto& group : m_groups) group->Unregister();
        });
        CSDClientFixture::TearDown();
    }

    // The group knows the server's file of blocks 1 .. aBlocks (under its own identifier) and sends its
    // confirmations to m_files.
    CSDCliGroup* JoinedWithFile(CFakeSDServer& aServer, unsigned aFile = kFile, unsigned aBlocks = 16) {
        CSDCliGroup* group = Joined(aServer);
        tagFileInfo file;
        file.fileHandle = aFile;
        file.fileID = GUID{0x0BADF00D, 0x1234, 0x5678, {9, 8, 7, 6, 5, 4, 3, 2}};
        file.fileName = "deck";
        file.blockBeg = 1;
        file.num = aBlocks;
        // Sink and description are set in one user-thread step, so a Retrieve that follows finds
        // both in place.
        OnUser([&] {
            group->Register(&m_files);
            group->OnUpdateFileInfo({file});
        });
        return group;
    }
    // RT_OK says only that the request was taken. A request for block 0 or for a block beyond the
    // table returns it too, and its outcome shows as an empty confirmation in m_files.
    void Retrieve(CSDCliGroup* aGroup, unsigned aBlock, SDDataPriority aPriority = SDDATA_PRIORITY_NORMAL,
                  uint32_t aSession = kSession, unsigned aFile = kFile) {
        OnUser([&] { EXPECT_EQ(RT_OK, aGroup->RetrieveBlock(COrvoSID(aSession), aFile, aBlock, aPriority)); });
    }
    // One pass sends requests for waiting items within the limits, cancels timed-out ones and
    // confirms complete ones. Item states are settled when it returns, but what it sent is still
    // on its way, so tests wait before they look at a server's requests.
    void Tick(CSDCliGroup* aGroup) {
        OnUser([&] { aGroup->OnTimer(100); });
    }
    // The expected 404, addressed to the server unless aTo names an owner. In these tests
    // aPriority is 2 for a normal request, 1 for an urgent one and 0 for the highest.
    static std::string PullRequest(unsigned aBlock, unsigned aPriority, unsigned aFile = kFile,
                                   uint32_t aTo = kServerNode) {
        return SDPullRequest(aFile, aBlock, aPriority, aTo);
    }
    // aTotal is the size of the whole block and aPos the offset of this piece: a block of 6000
    // bytes goes as 4096 bytes at 0 and 1904 at 4096. aFrom is the node the message claims to come
    // from, which may differ from the link that carries it.
    static std::string Chunk(unsigned aBlock, unsigned aTotal, unsigned aPos, std::string const& aBytes,
                             uint32_t aFrom = kServerNode) {
        return SDPullChunk(kFile, aBlock, aTotal, aPos, aBytes, aFrom);
    }
    // A refusal of one block. It ends the item with empty confirmations when the server sends it,
    // but only sends the item back to waiting when the asked owner does.
    static std::string PullFail(unsigned aBlock, int aResult, uint32_t aFrom = kServerNode) {
        return SDHead(406, kLocalNode, aFrom).Sid(kLocalNode).U32(kFile).U32(aBlock).I32(aResult);
    }
    // The 407 for a single block ends in 0; the one for a whole file has block 0 and ends in 1, as
    // the cancelling test spells out.
    static std::string PullAbort(unsigned aBlock, uint32_t aTo) {
        return SDHead(407, aTo, kLocalNode).U32(kFile).U32(aBlock).I32(0);
    }
    // The server tells it has the block now.
    static std::string Owned(unsigned aBlock) {
        // Expected after a block arrived from an owner, and not after it arrived from the server,
        // which has it already.
        return SDHead(409, kServerNode, kLocalNode).U32(kFile).I32(1).I32(0).U32(1).U32(aBlock);
    }
    // The cast keeps the low byte, so the values repeat every 256 bytes; with seed 7 they start 7,
    // 20, 33.
    static std::string Pattern(size_t aLength, unsigned aSeed) {
        std::string bytes(aLength, '\0');
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + aSeed);
        return bytes;
    }

    // An owner peer that admits us and answers each 404 with aAnswers (nothing when empty).
    CFakeSDServer& NewOwner(std::vector<std::string> const& aAnswers = {}) {
        CFakeSDServer& owner = NewServer();
        owner.On(416, CServerAction::Reply({SDAuthAnswer(kLocalNode, kOwner, kGroupID, 0)}));
        // With no answers the 404 is merely recorded, so the item stays asked of the owner until
        // the test sends something itself.
        if (!aAnswers.empty()) owner.On(404, CServerAction::Reply(aAnswers));
        return owner;
    }
    // Joined with the file; the server, asked for the block, names aOwner, and the next pass asks
    // the owner, which has admitted us and been asked once the call returns.
    CSDCliGroup* AskedOfOwner(CFakeSDServer& aServer, CFakeSDServer& aOwner, unsigned aBlock) {
        CSDCliGroup* group = JoinedWithFile(aServer);
        Retrieve(group, aBlock);
        Tick(group);
        // The checks in this helper are EXPECTs because ASSERT macros return without a value and
        // cannot be used in a function that returns a pointer.
        EXPECT_TRUE(WaitPulls(aServer, 1));
        aServer.SendToAll(SDDataInfoNotify(kLocalNode, kServerNode, kFile, aBlock, {{kOwner, "127.0.0.1", aOwner.Port()}}));
        // The redirect takes the item from asked back to waiting. Without this wait the next pass
        // could run while the item still counts as asked of the server, and the owner would not be
        // asked.
        EXPECT_TRUE(WaitUntil([&] { return ItemOn(group, aBlock)[0] == BLOCK_STATUS_WAITING; }));
        Tick(group);
        EXPECT_TRUE(WaitUntil([&] { return !aOwner.RequestsOf(404).empty(); }));
        return group;
    }
    // The block must already exist in the group's file, for instance through an earlier Retrieve:
    // its pointer is used unchecked.
    bool HasOwner(CSDCliGroup* aGroup, unsigned aBlock) {
        bool has = false;
        OnUser([&] { has = aGroup->GetFMBlock(kFile, aBlock, 0)->HasOwner(); });
        return has;
    }
    // The copy is made on the user thread, so the test can go through it while the group may still
    // be adding confirmations.
    std::vector<CSDFileSinkRecorder::CRetrieve> Confirms() {
        std::vector<CSDFileSinkRecorder::CRetrieve> out;
        OnUser([&] { out = m_files.m_retrieves; });
        return out;
    }
    // Counts are totals since the server was made, and more than aCount also passes. Tests that
    // need an exact number compare the size again afterwards.
    bool WaitPulls(CFakeSDServer& aServer, size_t aCount) {
        return WaitUntil([&] { return aServer.RequestsOf(404).size() >= aCount; });
    }
    // The block's item: status, priority, retries; -1s when there is none. On the user thread.
    static std::vector<int> ItemOn(CSDCliGroup* aGroup, unsigned aBlock) {
        IFMBlock* block = aGroup->GetFMBlock(kFile, aBlock, 0);
        CClientRetrieveItem* item = block ? aGroup->GetRetrieve(block) : nullptr;
        if (!item) return {-1, -1, -1};
        return {item->GetStatus(), static_cast<int>(item->GetPriority()), item->GetRetry()};
    }
    std::vector<int> ItemOf(CSDCliGroup* aGroup, unsigned aBlock) {
        std::vector<int> out;
        OnUser([&] { out = ItemOn(aGroup, aBlock); });
        return out;
    }

    // Shared by all groups a test registers it with; pushed blocks are recorded in m_shares and
    // retrieved ones in m_retrieves, so a pusher and a fetcher do not mix.
    CSDFileSinkRecorder m_files;
};

// Three requests for one block make one item and a single 404, and the two sessions share its
// bytes.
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
    // The last chunk completes the item but confirms nothing; the sessions hear of it in the next
    // pass.
    EXPECT_TRUE(Confirms().empty());
    Tick(group);
    std::vector<CSDFileSinkRecorder::CRetrieve> const confirms = Confirms();
    ASSERT_EQ(2u, confirms.size());
    // The order is that of each session's latest request: kSession asked first, but its repeat
    // moved it to the end.
    EXPECT_EQ(kOtherSession, confirms[0].session);
    EXPECT_EQ(kSession, confirms[1].session);
    for (auto const& confirm : confirms) {
        EXPECT_EQ(kFile, confirm.fileHandle);
        EXPECT_EQ(2u, confirm.blockID);
        EXPECT_EQ(bytes, confirm.data);
    }
    // Once confirmed, the item is dropped from the group.
    EXPECT_EQ(-1, ItemOf(group, 2)[0]);
    // The flow count covers block bytes alone, 4096 + 1904, without the message heads.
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
    // This goes out on the link ahead of block 4's data, so it has been handled by the time block
    // 4 completes.
    server.SendToAll(Chunk(3, 10, 0, "unasked..."));
    Retrieve(group, 4);
    Tick(group);
    ASSERT_TRUE(WaitPulls(server, 1));
    server.SendToAll(Chunk(4, 4, 0, "good"));
    ASSERT_TRUE(WaitUntil([&] { return ItemOn(group, 4)[0] == BLOCK_STATUS_COMPLETE; }));
    // The block is complete but not yet confirmed, so bytes written now would show up in the
    // confirmation. The length is the same, so only the content can tell the two apart.
    server.SendToAll(Chunk(4, 4, 0, "evil"));
    Kick();
    Tick(group);
    ASSERT_EQ(1u, Confirms().size());
    EXPECT_EQ("good", Confirms()[0].data);
    OnUser([&] {
        IFMBlock* unasked = group->GetFMBlock(kFile, 3, 0);
        // Either outcome is accepted: no block was made for the data, or one exists that is not
        // complete.
        EXPECT_TRUE(!unasked || !unasked->IsComplete());
    });
}

TEST_F(SDRetrieveTest, EarlyAnswersAndRefusedRequestsAreConfirmedEmpty) {
    CFakeSDServer& server = NewServer();
    CSDCliGroup* group = JoinedWithFile(server);
    // Block 0: at once, nothing made.
    Retrieve(group, 0);
    // There was no Tick: the confirmation came from within RetrieveBlock.
    ASSERT_EQ(1u, Confirms().size());
    EXPECT_FALSE(Confirms()[0].withData);
    OnUser([&] { EXPECT_EQ(0u, group->GetRetrieveCount()); });
    // The server has no such block: both sessions hear it, empty.
    Retrieve(group, 5, SDDATA_PRIORITY_NORMAL, kSession);
    Retrieve(group, 5, SDDATA_PRIORITY_NORMAL, kOtherSession);
    Tick(group);
    ASSERT_TRUE(WaitPulls(server, 1));
    server.SendToAll(PullFail(5, RT_ERROR_NOT_FOUND));
    // Three is one confirmation for block 0 plus one for each session of block 5. No pass is
    // needed here either, as the refusal itself confirms and drops the item.
    ASSERT_TRUE(WaitUntil([&] { return m_files.m_retrieves.size() == 3; }));
    std::vector<CSDFileSinkRecorder::CRetrieve> const confirms = Confirms();
    EXPECT_EQ(kSession, confirms[1].session);
    EXPECT_EQ(kOtherSession, confirms[2].session);
    EXPECT_FALSE(confirms[1].withData || confirms[2].withData);
    OnUser([&] {
        EXPECT_EQ(0u, group->GetRetrieveCount());
        // The refusal also gives back the file's place in the server's limit; a count left at 1
        // would hold back later blocks.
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
    // Files without a description are kept apart from the items, in a table keyed by file handle.
    // Three requests leave two entries, and the one for fileA still names block 3.
    OnUser([&] {
        EXPECT_EQ(2u, group->GetPendingRetrieves().size());
        EXPECT_EQ(3u, group->GetPendingRetrieves().at(fileA).blockID);
        tagFileInfo a;
        a.fileHandle = fileA;
        a.fileID = GUID{6, 6, 6, {6}};
        a.blockBeg = 1;
        a.num = 8;
        // b keeps a's block range of 1 to 8 and differs only in handle and identifier.
        tagFileInfo b = a;
        b.fileHandle = fileB;
        b.fileID = GUID{7, 7, 7, {7}};
        // The descriptions turn the waiting entries into items, which the pass right after can ask
        // for.
        group->OnUpdateFileInfo({a, b});
        group->OnTimer(100);
    });
    ASSERT_TRUE(WaitPulls(server, 2));
    std::vector<std::string> const pulls = server.RequestsOf(404);
    // The two files may be asked in either order, so each request is searched for rather than
    // indexed.
    EXPECT_NE(pulls.end(), std::find(pulls.begin(), pulls.end(), PullRequest(3, 2, fileA)));
    EXPECT_NE(pulls.end(), std::find(pulls.begin(), pulls.end(), PullRequest(2, 2, fileB)));
}

// Two counters per file hold the limits: u for priority-0 requests and o for the rest. Four items
// give three requests: block 4 under u, and two of blocks 1 to 3 under o.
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
    // The test fixes how many normal blocks are left waiting, not which one.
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
        // Normal requests that time out free their places, and waiting blocks fill them again, so
        // the count is back at two after each row.
        OnUser([&] { EXPECT_EQ(2, group->GetServerCounts(kFile)->o); });
        // The wait is for at least this many aborts; the check after it rules out more.
        ASSERT_TRUE(WaitUntil([&] { return server.RequestsOf(407).size() >= row.aborts; }));
        EXPECT_EQ(row.aborts, server.RequestsOf(407).size());
    }
}

TEST_F(SDRetrieveTest, ABlockAskedOfTheServerAFourthTimeBecomesUrgent) {
    CFakeSDServer& server = NewServer();
    CSDCliGroup* group = JoinedWithFile(server);
    Retrieve(group, 6);
    // Each round checks the item while its request is out and then lets 99 seconds pass, the
    // time-out of a normal request. Two passes lie between one check and the next, enough to
    // cancel the old request and to send the new one.
    for (int ask = 1; ask <= 4; ++ask) {
        SCOPED_TRACE(ask);
        Tick(group);
        std::vector<int> const item = ItemOf(group, 6);
        EXPECT_EQ(BLOCK_STATUS_ASKED, item[0]);
        EXPECT_EQ(ask, item[2]);
        // The upgrade comes with the item becoming asked for the fourth time, so the item already
        // shows it here while the request just sent still carried the old priority.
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
    // The item goes at once, and the 407 tells the server to stop; no confirmation follows, as the
    // caller itself gave the block up.
    OnUser([&] { group->CancelRetrieve(COrvoSID(kSession), kFile, 7, 0); });
    EXPECT_EQ(-1, ItemOf(group, 7)[0]);
    std::string const one = SDHead(407, kServerNode, kLocalNode).U32(kFile).U32(7).I32(0);
    ASSERT_TRUE(WaitUntil([&] { return !server.RequestsOf(407).empty(); }));
    EXPECT_EQ(one, server.RequestsOf(407)[0]);
    // The whole file: one abort for the file, the counters gone, the file kept.
    OnUser([&] {
        // Block 0 stands for the whole file here. Block 8 is the only item left, yet the abort
        // names the file and not the block.
        group->CancelRetrieve(COrvoSID(kSession), kFile, 0);
        EXPECT_EQ(0u, group->GetRetrieveCount());
        // The counters are removed rather than set to zero, so code that reads them after such a
        // cancel must expect null.
        EXPECT_EQ(nullptr, group->GetServerCounts(kFile));
        EXPECT_NE(nullptr, group->GetFMFile(kFile));
    });
    std::string const whole = SDHead(407, kServerNode, kLocalNode).U32(kFile).U32(0).I32(1);
    ASSERT_TRUE(WaitUntil([&] { return server.RequestsOf(407).size() == 2; }));
    EXPECT_EQ(whole, server.RequestsOf(407)[1]);
    Tick(group);
    EXPECT_TRUE(Confirms().empty());
}

// ---- through a peer the server names

TEST_F(SDRetrieveTest, ABlockTheServerRedirectsIsFetchedFromItsOwnerAndAnnounced) {
    CFakeSDServer& server = NewServer();
    std::string const bytes = Pattern(6000, 1);
    // Both chunks answer the one 404, and both claim kOwner, the node that was asked.
    CFakeSDServer& owner =
        NewOwner({Chunk(2, 6000, 0, bytes.substr(0, 4096), kOwner), Chunk(2, 6000, 4096, bytes.substr(4096), kOwner)});
    CSDCliGroup* group = AskedOfOwner(server, owner, 2);
    // The request waited for the owner's admission: hand unit, 416, then the 404.
    EXPECT_EQ(std::vector<std::string>{SDPeerHandUnit()}, owner.HandUnits());
    ASSERT_EQ(2u, owner.Requests().size());
    EXPECT_EQ(SDAuthRequest(416, kOwner, kLocalNode, {kGroupID, 0, "weekly", 1}, "", 0, 0), owner.Requests()[0]);
    EXPECT_EQ(PullRequest(2, 2, kFile, kOwner), owner.Requests()[1]);
    // The redirect gave back the place in the server's limit, and a request to an owner does not
    // take one.
    OnUser([&] { EXPECT_EQ(0, group->GetServerCounts(kFile)->o); });
    ASSERT_TRUE(WaitUntil([&] { return ItemOn(group, 2)[0] == BLOCK_STATUS_COMPLETE; }));
    // The announcement is sent on completion, before the pass that confirms the block to the
    // session.
    ASSERT_TRUE(WaitUntil([&] { return !server.RequestsOf(409).empty(); }));
    EXPECT_EQ(std::vector<std::string>{Owned(2)}, server.RequestsOf(409));
    OnUser([&] {
        // Bytes are counted by where they came from: all 6000 under the peers, none under the
        // server.
        EXPECT_EQ(6000u, group->GetFlows().p2pRecvBytes);
        EXPECT_EQ(0u, group->GetFlows().svrRecvBytes);
    });
    Tick(group);
    std::vector<CSDFileSinkRecorder::CRetrieve> const confirms = Confirms();
    ASSERT_EQ(1u, confirms.size());
    EXPECT_EQ(bytes, confirms[0].data);
    EXPECT_EQ(1u, server.RequestsOf(404).size());
    // Answered, the block is no longer held for the owner: admitting us again asks it nothing.
    owner.SendToAll(SDAuthAnswer(kLocalNode, kOwner, kGroupID, 0));
    Kick();
    EXPECT_EQ(1u, owner.RequestsOf(404).size());
    OnUser([&] {
        unsigned ip = 0;
        CRtInetAddr::IpAddrStringTo4Bytes("127.0.0.1", ip);
        // Peers are looked up by IPv4 address, not by node.
        ASSERT_NE(nullptr, group->GetP2PUser(ip));
        EXPECT_EQ(0u, group->GetP2PUser(ip)->GetHeldCount());
    });
}

TEST_F(SDRetrieveTest, AnOwnerThatFailsLosesItsMarkAndTheServerIsAskedAgain) {
    CFakeSDServer& server = NewServer();
    CFakeSDServer& owner = NewOwner({PullFail(2, RT_ERROR_FAILURE, kOwner)});
    CSDCliGroup* group = AskedOfOwner(server, owner, 2);
    // Unlike a refusal by the server, an owner's failure confirms nothing. The item returns to
    // waiting without its owner mark, which is what makes the next pass choose the server.
    ASSERT_TRUE(WaitUntil([&] { return ItemOn(group, 2)[0] == BLOCK_STATUS_WAITING; }));
    EXPECT_FALSE(HasOwner(group, 2));
    Tick(group);
    ASSERT_TRUE(WaitPulls(server, 2));
    EXPECT_EQ(PullRequest(2, 2), server.RequestsOf(404)[1]);
    EXPECT_EQ(BLOCK_STATUS_ASKED, ItemOf(group, 2)[0]);
    EXPECT_EQ(1u, owner.RequestsOf(404).size());
    // The owner's link ends later: the request now out at the server stands.
    owner.CloseLinks();
    ASSERT_TRUE(WaitUntil([&] { return group->GetP2PUserCount() == 0; }));
    std::vector<int> const item = ItemOf(group, 2);
    EXPECT_EQ(BLOCK_STATUS_ASKED, item[0]);
    // The retry count is 2 although three requests went out: two to the server and one to the
    // owner.
    EXPECT_EQ(2, item[2]);
    OnUser([&] { EXPECT_EQ(1, group->GetServerCounts(kFile)->o); });
    Tick(group);
    Kick();
    EXPECT_EQ(2u, server.RequestsOf(404).size());
}

// An owner whose answer to our 416 fails the authentication lets go of the items held for it: each
// loses its owner mark and goes back to the server, and the owner is never asked.
TEST_F(SDRetrieveTest, AnOwnerThatFailsTheAuthenticationGivesItsHeldItemsBackToTheServer) {
    CFakeSDServer& server = NewServer();
    CSDCliGroup* group = JoinedWithFile(server);
    struct Case {
        char const* m_name;
        uint32_t m_source;
        int m_result;
    };
    // The first case answers from the right node with an error, the second with success but from a
    // node other than the one the server named; both must end the link.
    Case const cases[] = {{"refusal", kOwner, RT_ERROR_INVALID_STATE}, {"another node", kOther, 0}};
    unsigned block = 2;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.m_name);
        // Silent until told: the item is asked of the owner while its link waits for the answer.
        CFakeSDServer& owner = NewServer();
        // The server's requests add up over the cases: the first goes from 0 to 2, the second from
        // 2 to 4. Each case also takes a fresh block and a fresh owner.
        size_t const pulls = server.RequestsOf(404).size();
        Retrieve(group, block);
        Tick(group);
        ASSERT_TRUE(WaitPulls(server, pulls + 1));
        server.SendToAll(
            SDDataInfoNotify(kLocalNode, kServerNode, kFile, block, {{kOwner, "127.0.0.1", owner.Port()}}));
        ASSERT_TRUE(owner.WaitRequests(1));
        ASSERT_TRUE(WaitUntil([&] { return ItemOn(group, block)[0] == BLOCK_STATUS_WAITING; }));
        Tick(group);
        // The item counts as asked of the owner although no 404 has gone out; it is held until the
        // owner admits us.
        ASSERT_EQ(BLOCK_STATUS_P2P_ASKED, ItemOf(group, block)[0]);
        OnUser([&] {
            unsigned ip = 0;
            CRtInetAddr::IpAddrStringTo4Bytes("127.0.0.1", ip);
            ASSERT_NE(nullptr, group->GetP2PUser(ip));
            EXPECT_EQ(1u, group->GetP2PUser(ip)->GetHeldCount());
        });

        owner.SendToAll(SDAuthAnswer(kLocalNode, c.m_source, kGroupID, c.m_result));
        EXPECT_TRUE(owner.WaitDisconnects(1));
        // Giving the items back is part of the peer's removal, so once it is gone the item must
        // already be waiting.
        ASSERT_TRUE(WaitUntil([&] { return group->GetP2PUserCount() == 0; }));
        EXPECT_EQ(BLOCK_STATUS_WAITING, ItemOf(group, block)[0]);
        EXPECT_FALSE(HasOwner(group, block));
        Tick(group);
        ASSERT_TRUE(WaitPulls(server, pulls + 2));
        EXPECT_EQ(PullRequest(block, 2), server.RequestsOf(404).back());
        EXPECT_EQ(BLOCK_STATUS_ASKED, ItemOf(group, block)[0]);
        EXPECT_TRUE(owner.RequestsOf(404).empty());
        EXPECT_TRUE(Confirms().empty());
        ++block;
    }
}

// Block 2 is asked of the owner and block 3 of the server: an answer from anyone else, or data for
// a block already complete, changes nothing.
TEST_F(SDRetrieveTest, AnswersFromASourceNotAskedChangeNothing) {
    CFakeSDServer& server = NewServer();
    CFakeSDServer& owner = NewOwner();
    CSDCliGroup* group = AskedOfOwner(server, owner, 2);
    // No owner is known for block 3, so it goes to the server, whose second request this is; the
    // first was for block 2.
    Retrieve(group, 3);
    Tick(group);
    ASSERT_TRUE(WaitPulls(server, 2));
    ASSERT_EQ(BLOCK_STATUS_P2P_ASKED, ItemOf(group, 2)[0]);
    ASSERT_EQ(BLOCK_STATUS_ASKED, ItemOf(group, 3)[0]);
    struct Case {
        char const* m_name;
        bool m_fromOwner;
        std::string m_bytes;
    } const cases[] = {
        {"the owner's data for a block asked of the server", true, Chunk(3, 5, 0, "wrong", kOwner)},
        {"the owner's data posing as the server", true, Chunk(3, 5, 0, "wrong", kServerNode)},
        {"the server's data for a block asked of the owner", false, Chunk(2, 5, 0, "wrong", kServerNode)},
        {"the server's data posing as the owner", false, Chunk(2, 5, 0, "wrong", kOwner)},
        {"the owner refusing a block asked of the server", true, PullFail(3, RT_ERROR_NOT_FOUND, kOwner)},
        {"the server refusing a block asked of the owner", false, PullFail(2, RT_ERROR_NOT_FOUND, kServerNode)},
        {"the server refusing posing as the owner", false, PullFail(2, RT_ERROR_NOT_FOUND, kOwner)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.m_name);
        (c.m_fromOwner ? owner : server).SendToAll(c.m_bytes);
        Kick();
        EXPECT_EQ(BLOCK_STATUS_P2P_ASKED, ItemOf(group, 2)[0]);
        EXPECT_EQ(BLOCK_STATUS_ASKED, ItemOf(group, 3)[0]);
        EXPECT_TRUE(HasOwner(group, 2));
        EXPECT_TRUE(Confirms().empty());
    }
    // The real answer still has to be accepted after all the false ones.
    owner.SendToAll(Chunk(2, 5, 0, "right", kOwner));
    ASSERT_TRUE(WaitUntil([&] { return ItemOn(group, 2)[0] == BLOCK_STATUS_COMPLETE; }));
    // Same length again, and sent before the confirming pass, so an overwrite would show in the
    // confirmed bytes.
    owner.SendToAll(Chunk(2, 5, 0, "again", kOwner));
    Kick();
    Tick(group);
    ASSERT_EQ(1u, Confirms().size());
    EXPECT_EQ("right", Confirms()[0].data);
}

TEST_F(SDRetrieveTest, AnItemMadeUrgentIsTakenFromItsOwnerToTheServer) {
    CFakeSDServer& server = NewServer();
    CFakeSDServer& owner = NewOwner();
    CSDCliGroup* group = AskedOfOwner(server, owner, 2);
    // A second session's request raises the priority of the shared item. Moving it takes two
    // passes: the first aborts at the owner and sets it waiting, the second asks the server.
    Retrieve(group, 2, SDDATA_PRIORITY_HIGHEST, kOtherSession);
    Tick(group);
    ASSERT_TRUE(WaitUntil([&] { return !owner.RequestsOf(407).empty(); }));
    EXPECT_EQ(std::vector<std::string>{PullAbort(2, kOwner)}, owner.RequestsOf(407));
    EXPECT_EQ(BLOCK_STATUS_WAITING, ItemOf(group, 2)[0]);
    // The owner still has it, but a priority-0 item goes to the server only.
    EXPECT_TRUE(HasOwner(group, 2));
    Tick(group);
    ASSERT_TRUE(WaitPulls(server, 2));
    EXPECT_EQ(PullRequest(2, 0), server.RequestsOf(404)[1]);
    // At priority 0 the item counts under u, apart from the normal requests.
    OnUser([&] { EXPECT_EQ(1, group->GetServerCounts(kFile)->u); });
    EXPECT_EQ(1u, owner.RequestsOf(404).size());
}

TEST_F(SDRetrieveTest, AnOwnerThatLeavesWhileAskedGivesTheBlockBackToTheServer) {
    CFakeSDServer& server = NewServer();
    CFakeSDServer& owner = NewOwner();
    CSDCliGroup* group = AskedOfOwner(server, owner, 2);
    owner.CloseLinks();
    // No pass is run before the checks: the departure itself resets the item.
    ASSERT_TRUE(WaitUntil([&] { return group->GetP2PUserCount() == 0; }));
    EXPECT_EQ(BLOCK_STATUS_WAITING, ItemOf(group, 2)[0]);
    EXPECT_FALSE(HasOwner(group, 2));
    Tick(group);
    ASSERT_TRUE(WaitPulls(server, 2));
    EXPECT_EQ(BLOCK_STATUS_ASKED, ItemOf(group, 2)[0]);
}

// An owner that stays linked but never answers is given up after its time-out like one that
// failed: the block is fetched from the server, not asked of the silent owner for ever.
TEST_F(SDRetrieveTest, AnOwnerThatNeverAnswersIsGivenUpAfterItsTimeOut) {
    CFakeSDServer& server = NewServer();
    CFakeSDServer& owner = NewOwner();
    CSDCliGroup* group = AskedOfOwner(server, owner, 2);
    // The clock has not moved since the owner was asked, so 98 seconds is one short of the
    // time-out and the next step reaches it exactly.
    m_clock.Advance(CRtTimeValue(98, 0));
    Tick(group);
    EXPECT_EQ(BLOCK_STATUS_P2P_ASKED, ItemOf(group, 2)[0]);
    m_clock.Advance(CRtTimeValue(1, 0));
    Tick(group);
    ASSERT_TRUE(WaitUntil([&] { return !owner.RequestsOf(407).empty(); }));
    EXPECT_EQ(PullAbort(2, kOwner), owner.RequestsOf(407)[0]);
    // The mark must go with the time-out, or the next pass would choose the same owner again.
    EXPECT_FALSE(HasOwner(group, 2));
    Tick(group);
    ASSERT_TRUE(WaitPulls(server, 2));
    EXPECT_EQ(BLOCK_STATUS_ASKED, ItemOf(group, 2)[0]);
    EXPECT_EQ(1u, owner.RequestsOf(404).size());
}

// ---- reconnections, departures and local blocks

TEST_F(SDRetrieveTest, AfterAReconnectionTheServerIsAskedAgainAndAnOwnerIsNot) {
    CFakeSDServer& server = NewServer();
    CFakeSDServer& owner = NewOwner();
    CSDCliGroup* group = AskedOfOwner(server, owner, 4);
    for (unsigned block : {1u, 2u, 3u}) Retrieve(group, block);
    Tick(group);
    // One request for block 4 before its redirect, and two of the three blocks queued now; the
    // limit keeps the third waiting.
    ASSERT_TRUE(WaitPulls(server, 3));
    server.CloseLinks();
    // The first result belongs to the join, the second to the reconnection.
    ASSERT_TRUE(m_sink.WaitResults(2));
    Kick();
    // The requests the lost link carried are void; the owner's stands.
    OnUser([&] {
        EXPECT_EQ(0, group->GetServerCounts(kFile)->o);
        for (unsigned block : {1u, 2u, 3u}) EXPECT_EQ(BLOCK_STATUS_WAITING, ItemOn(group, block)[0]);
        EXPECT_EQ(BLOCK_STATUS_P2P_ASKED, ItemOn(group, 4)[0]);
    });
    Tick(group);
    ASSERT_TRUE(WaitPulls(server, 5));
    Kick();
    // Three requests before the loss and two after it: the limit of two holds on the new link as
    // well.
    EXPECT_EQ(5u, server.RequestsOf(404).size());
    OnUser([&] { EXPECT_EQ(2, group->GetServerCounts(kFile)->o); });
    EXPECT_EQ(1u, owner.RequestsOf(404).size());
}

// The server link leaves the group when a reconnection cannot connect: what it was asked goes
// back to waiting, and the file's counters with it.
TEST_F(SDRetrieveTest, TheServerLinksDepartureSendsItsRequestsBackToWaiting) {
    CFakeSDServer& server = NewServer();
    CSDCliGroup* group = JoinedWithFile(server);
    TransportAddress refusing = server.Address();
    refusing.port = RefusingTcpPort();
    // The ping of the reconnection names a server that refuses.
    m_controllers.back()->Then(SDGroupPingReply(0, {refusing}));
    Retrieve(group, 1);
    // One block of each class, so that the test covers both counters.
    Retrieve(group, 2, SDDATA_PRIORITY_HIGHEST);
    Tick(group);
    ASSERT_TRUE(WaitPulls(server, 2));
    server.CloseLinks();
    ASSERT_TRUE(ElapseUntil([&] { return m_sink.Results().size() == 2; }, 20));
    EXPECT_EQ(RT_ERROR_FAILURE, m_sink.Results()[1]);
    OnUser([&] {
        for (unsigned block : {1u, 2u}) EXPECT_EQ(BLOCK_STATUS_WAITING, ItemOn(group, block)[0]);
        EXPECT_EQ(0, group->GetServerCounts(kFile)->u);
        EXPECT_EQ(0, group->GetServerCounts(kFile)->o);
    });
}

TEST_F(SDRetrieveTest, ABlockSharedLocallyCompletesItsRetrieve) {
    CFakeSDServer& server = NewServer();
    CSDCliGroup* group = JoinedWithFile(server);
    Retrieve(group, 3);
    Tick(group);
    ASSERT_TRUE(WaitPulls(server, 1));
    std::string shared = Pattern(300, 7);
    OnUser([&] {
        // Sharing completes the item within the call, gives back its place in the server's limit
        // and calls off the request that is out.
        EXPECT_EQ(RT_OK, group->ShareBlock(COrvoSID(kOtherSession), kFile, 3, 300,
                                           reinterpret_cast<unsigned char*>(&shared[0]), SDDATA_PRIORITY_NORMAL, 0));
        EXPECT_EQ(BLOCK_STATUS_COMPLETE, ItemOn(group, 3)[0]);
        EXPECT_EQ(0, group->GetServerCounts(kFile)->o);
    });
    ASSERT_TRUE(WaitUntil([&] { return !server.RequestsOf(407).empty(); }));
    EXPECT_EQ(std::vector<std::string>{PullAbort(3, kServerNode)}, server.RequestsOf(407));
    // The server's late answer does not overwrite the shared bytes.
    server.SendToAll(Chunk(3, 5, 0, "stale"));
    Kick();
    Tick(group);
    std::vector<CSDFileSinkRecorder::CRetrieve> const confirms = Confirms();
    // Only the session that asked for the block is confirmed, not the one that shared it.
    ASSERT_EQ(1u, confirms.size());
    EXPECT_EQ(kSession, confirms[0].session);
    EXPECT_EQ(shared, confirms[0].data);
    EXPECT_EQ(-1, ItemOf(group, 3)[0]);
}

TEST_F(SDRetrieveTest, RequestsNothingCanServeAreConfirmedEmptyAtOnce) {
    CFakeSDServer& server = NewServer();
    CSDCliGroup* group = JoinedWithFile(server);
    unsigned const laterFile = kServerNode | 9;
    OnUser([&] {
        tagFileInfo later;
        later.fileHandle = laterFile;
        later.fileID = GUID{9, 9, 9, {9}};
        later.blockBeg = 5;
        later.num = 4;
        group->OnUpdateFileInfo({later});
        // Files not described yet, up to the bound of those that may wait.
        for (unsigned i = 0; i < CSDGroup::MAX_PENDING_RETRIEVE_FILES; ++i)
            EXPECT_EQ(RT_OK, group->RetrieveBlock(COrvoSID(kSession), 0x07000000 + i, 1, SDDATA_PRIORITY_NORMAL));
    });
    EXPECT_TRUE(Confirms().empty());
    struct Case {
        char const* m_name;
        unsigned m_file;
        unsigned m_block;
    } const cases[] = {
        {"before the file's first block", laterFile, 4},
        {"beyond the file's block table", kFile, 1 + CFMFile::cmax_check_blocks},
        {"a file beyond the bound of waiting files", 0x07100000, 1},
    };
    size_t confirmed = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.m_name);
        Retrieve(group, c.m_block, SDDATA_PRIORITY_NORMAL, kOtherSession, c.m_file);
        std::vector<CSDFileSinkRecorder::CRetrieve> const confirms = Confirms();
        // Each case adds exactly one confirmation, and does so without a Tick.
        ASSERT_EQ(++confirmed, confirms.size());
        EXPECT_EQ(kOtherSession, confirms.back().session);
        EXPECT_EQ(c.m_file, confirms.back().fileHandle);
        EXPECT_EQ(c.m_block, confirms.back().blockID);
        EXPECT_FALSE(confirms.back().withData);
    }
    // Neither the refused requests nor the files still waiting for a description count as
    // retrieves.
    OnUser([&] { EXPECT_EQ(0u, group->GetRetrieveCount()); });
}

TEST_F(SDRetrieveTest, BlocksPushedByOneClientComeBackWholeToAnotherThroughTheServer) {
    CFakeSDBlockServer& server = NewBlockServer();
    CSDCliGroup* pusher = Joined(server, Info("conf-push"));
    // Around the chunk bounds, and a block of several chunks; the last block is never pushed.
    std::vector<unsigned> const lengths = {1, 6144, 6145, 65536, 100003};
    // Five blocks are pushed and the file is declared with six, so block 6 exists in the
    // description but has no data.
    unsigned const blocks = static_cast<unsigned>(lengths.size()) + 1;
    std::vector<std::string> contents;
    for (unsigned length : lengths) {
        std::string bytes(length, '\0');
        for (unsigned i = 0; i < length; ++i) bytes[i] = static_cast<char>((i * 31 + length) & 0xFF);
        contents.push_back(bytes);
    }
    unsigned handle = 0;
    OnUser([&] {
        pusher->Register(&m_files);
        handle = pusher->GetNewFileID("deck", 1, blocks);
        for (unsigned block = 1; block < blocks; ++block) {
            // A non-const reference, because ShareBlock takes a pointer to mutable bytes.
            std::string& bytes = contents[block - 1];
            EXPECT_EQ(RT_OK, pusher->ShareBlock(COrvoSID(kSession), handle, block, static_cast<unsigned>(bytes.size()),
                                                reinterpret_cast<unsigned char*>(&bytes[0]), SDDATA_PRIORITY_NORMAL,
                                                1));
        }
    });
    // The server's copies are compared only after all five shares were confirmed.
    ASSERT_TRUE(WaitUntil([&] { return m_files.m_shares.size() == lengths.size(); }));
    for (unsigned block = 1; block < blocks; ++block) EXPECT_EQ(contents[block - 1], server.Block(handle, block));

    CSDCliGroup* fetcher = JoinedWithFile(server, handle, blocks);
    for (unsigned block = 1; block <= blocks; ++block) Retrieve(fetcher, block, SDDATA_PRIORITY_NORMAL, kSession, handle);
    ASSERT_TRUE(WaitUntil([&] {
        // The predicate runs the passes itself: with two requests per file at a time, six blocks
        // need several rounds of asking and confirming.
        fetcher->OnTimer(100);
        return m_files.m_retrieves.size() == blocks;
    }));
    std::vector<CSDFileSinkRecorder::CRetrieve> confirms = Confirms();
    // Confirmations come as blocks complete, so they are sorted before being matched to contents
    // by position.
    std::sort(confirms.begin(), confirms.end(), [](auto const& a, auto const& b) { return a.blockID < b.blockID; });
    for (unsigned block = 1; block < blocks; ++block) {
        SCOPED_TRACE(block);
        EXPECT_TRUE(confirms[block - 1].withData);
        EXPECT_EQ(contents[block - 1], confirms[block - 1].data);
    }
    // Block 6 has the highest number and so sorts last; the server has no data for it, and its
    // confirmation is empty.
    EXPECT_FALSE(confirms.back().withData);
    EXPECT_EQ(blocks, confirms.back().blockID);
}

}  // namespace
