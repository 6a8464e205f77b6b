/*
 * Covers a group member: when it counts as public, the messages it builds, the files it is
 * attached to, the blocks it owns or waits for, and what it lets go of when destroyed. The fixture
 * supplies a group whose node is A and whose member is B, and records what B sends, which buffers
 * are cleared and which blocks the group reports lost. Work runs on the user thread through
 * OnUser, and splitting a test into several OnUser calls lets events posted in between run. The
 * last test follows the request counter of a retrieve item.
 */
#include "SDUser.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeConnection.h"
#include "RetrieveItem.h"
#include "SDDataPdu.h"
#include "SDGroupFixture.h"
#include "SDUserRegulator.h"

namespace {

using namespace sdgrouptest;

// Adds nothing to the fixture; it gives these tests a suite name of their own, since a gtest suite
// is tied to one fixture class.
class SDUserTest : public CSDGroupFixture {};

// inet_addr gives the address in network byte order, the form in which the member compares it with
// its host. Pass dotted numbers only: for other text inet_addr returns its error value.
unsigned Ip(char const* aText) {
    return inet_addr(aText);
}

TEST_F(SDUserTest, PublicWhenTheHostIsTheExternalIP) {
    struct Row {
        char const* host;
        unsigned externalIP;
        int isPublic;
    };
    // Equal addresses make the member public, and an address differing in the last number does
    // not. A host name such as peer.example matches an external IP of 0, while a numeric host does
    // not.
    Row const rows[] = {
        {"192.0.2.7", Ip("192.0.2.7"), 1}, {"192.0.2.7", Ip("192.0.2.8"), 0}, {"", 0, 1},
        {"", Ip("192.0.2.7"), 0},          {"peer.example", 0, 1},            {"192.0.2.7", 0, 0},
    };
    OnUser([&] {
        for (Row const& row : rows) {
            SCOPED_TRACE(std::string(row.host) + " " + std::to_string(row.externalIP));
            // A fresh member for each row, so that no address or result carries over from the row
            // before.
            CRtAutoPtr<CFakeSDUser> user(new CFakeSDUser(kC, nullptr));
            TransportAddress address;
            address.ip = row.host;
            address.port = 4000;
            address.protocol = NET_PROTOCOL_TCP;
            user->SetExternalIP(row.externalIP);
            user->SetAddress(address);
            EXPECT_EQ(user->IsPublic(), row.isPublic);
            // Either order of the setters gives the same answer.
            CRtAutoPtr<CFakeSDUser> other(new CFakeSDUser(kC, nullptr));
            other->SetAddress(address);
            other->SetExternalIP(row.externalIP);
            EXPECT_EQ(other->IsPublic(), row.isPublic);
        }
        CRtAutoPtr<CFakeSDUser> user(new CFakeSDUser(kC, nullptr));
        TransportAddress address;
        address.ip = "10.0.0.1";
        address.port = 80;
        user->SetAddress(address);
        user->SetExternalIP(1);
        user->SetSupportP2P(1);
        EXPECT_EQ(user->GetDumpInfo(), " p2p=1, externalIP=1 address=10.0.0.1:80, pub=0] ");
    });
}

// Each sender addresses one message from the group's node (A) to the member (B).
TEST_F(SDUserTest, SendersBuildTheirMessages) {
    OnUser([&] {
        EXPECT_EQ(m_b->BlockPullRqst(kFile, 3, SDDATA_PRIORITY_URGENT), RT_OK);
        EXPECT_EQ(m_b->BlockPullAbort(kFile, 3, 1), RT_OK);
        EXPECT_EQ(m_b->BlockPullRespFail(kFile, 3, RT_ERROR_NOT_FOUND), RT_OK);
        EXPECT_EQ(m_b->BlockPushConfirm(kFile, 3, 0), RT_OK);
        EXPECT_EQ(m_b->UpdateFileInfo2Me({}), RT_OK);
        // From here on the fake member's send returns this code. BlockPullRqst must pass it on,
        // and the message is recorded all the same, which makes six.
        m_b->m_nResult = RT_ERROR_PARTIAL_DATA;
        EXPECT_EQ(m_b->BlockPullRqst(kFile, 4, SDDATA_PRIORITY_NORMAL), RT_ERROR_PARTIAL_DATA);
        ASSERT_EQ(m_b->m_Sent.size(), 6u);
        EXPECT_EQ(m_b->m_Sent[0].m_Bytes, std::string(Head(404).U32(kFile).U32(3).U8(1)));
        EXPECT_EQ(m_b->m_Sent[1].m_Bytes, std::string(Head(407).U32(kFile).U32(3).I32(1)));
        EXPECT_EQ(m_b->m_Sent[2].m_Bytes, Refusal(kFile, 3, RT_ERROR_NOT_FOUND));
        // The body names the destination B once more, ahead of file and block.
        EXPECT_EQ(m_b->m_Sent[3].m_Bytes, std::string(Head(402).Sid(kWordB, kVipB).U32(kFile).U32(3).I32(0)));
        EXPECT_EQ(m_b->m_Sent[4].m_Bytes, std::string(Head(410).U32(0)));
    });
}

TEST_F(SDUserTest, DetachingAFileDropsRequestsAndOwnershipAndReportsLostBlocks) {
    OnUser([&] {
        // Never attached: nothing happens, not even a buffer clear.
        m_b->DetachFile(kFile);
        EXPECT_TRUE(m_b->m_Clears.empty());
        // B owns block 2 (complete) and block 3 (nothing received), and waits for block 4.
        CompleteBlock(2, "two");
        // The last argument 1 lets the group make a block it does not have yet, so block 3 exists
        // without any data.
        IFMBlock* empty = m_group->GetFMBlock(kFile, 3, 1);
        ASSERT_NE(empty, nullptr);
        // AttachFile is not called in this test; becoming an owner is what attaches the member to
        // the file.
        m_b->BlockSetOwner(kFile, 2);
        m_b->BlockSetOwner(kFile, 3);
        EXPECT_TRUE(m_b->IsFileAttached(kFile));
        IFMBlock* wanted = m_group->GetFMBlock(kFile, 4, 1);
        wanted->AddRetrieve(m_b.Get(), SDDATA_PRIORITY_NORMAL);
        m_b->DetachFile(kFile);
        EXPECT_FALSE(m_b->IsFileAttached(kFile));
        ASSERT_EQ(m_b->m_Clears.size(), 1u);
        // Block ID 0 asks the regulator to drop everything queued for the file, and one call does
        // it for all its blocks.
        EXPECT_EQ(m_b->m_Clears[0], std::make_pair(kFile, 0u));
        EXPECT_FALSE(Block(2)->HasOwner());
        EXPECT_FALSE(Block(3)->HasOwner());
        EXPECT_TRUE(Block(4)->GetRetrieves().empty());
        // Only the block left with neither data nor owner is reported.
        ASSERT_EQ(m_group->m_Lost.size(), 1u);
        EXPECT_EQ(m_group->m_Lost[0].first, kFile);
        EXPECT_EQ(m_group->m_Lost[0].second, std::vector<unsigned>{3});
        // A block the group does not have makes nobody an owner.
        m_b->BlockSetOwner(kFile, 9);
        EXPECT_FALSE(m_b->IsFileAttached(kFile));
    });
}

// The member becomes an owner of a block it was sent only after the drain that sent it returned.
TEST_F(SDUserTest, OwnerChangeRunsAfterTheDrain) {
    // Declared outside the lambdas because they have to live through all three calls below.
    CRtAutoPtr<CCountedRegulator> regulator;
    CRtAutoPtr<CFakeConnection> connection(new CFakeConnection());
    OnUser([&] {
        CompleteBlock(2, "two");
        regulator = new CCountedRegulator(*m_b);
        m_b->SetRegulator(regulator.Get());
        EXPECT_EQ(regulator->Initialize(connection.Get()), RT_OK);
        // B asks for block 2 and the group answers through B's regulator at once. The owner change
        // is only posted as an event, so the block still has no owner when this call ends.
        EXPECT_EQ(Receive(404, Request(kB, kFile, 2)), RT_OK);
        EXPECT_EQ(connection->Taken().size(), 1u);
        EXPECT_FALSE(Block(2)->HasOwner());
    });
    OnUser([&] {
        // The event was queued ahead of this call, so it has run by now.
        EXPECT_TRUE(Block(2)->HasOwner());
        EXPECT_EQ(Block(2)->GetOwner(), m_b.Get());
        EXPECT_TRUE(m_b->IsFileAttached(kFile));
        // A member gone by the time the event runs changes nothing.
        EXPECT_EQ(Receive(404, Request(kB, kFile, 2)), RT_OK);
        // The second request has posted another event. ClearUser takes the member away before it
        // can run, and the event has to cope with that.
        regulator->ClearUser();
    });
    OnUser([&] {
        // Runs after that event, and releases the regulator and connection on the thread that used
        // them.
        regulator->Uninitialize();
        regulator = nullptr;
        connection = nullptr;
    });
}

TEST_F(SDUserTest, DestoryLetsGoOfFilesRegulatorAndGroup) {
    OnUser([&] {
        CRtAutoPtr<CCountedRegulator> regulator(new CCountedRegulator(*m_b));
        m_b->SetRegulator(regulator.Get());
        m_b->SetAuthorized(1);
        m_b->AttachFile(kFile);
        m_b->AttachFile(kOtherFile);
        m_b->Destory();
        EXPECT_FALSE(m_b->IsFileAttached(kFile));
        EXPECT_FALSE(m_b->IsFileAttached(kOtherFile));
        EXPECT_EQ(m_b->IsAuthorized(), 0);
        EXPECT_EQ(m_b->GetRegulator(), nullptr);
        // The link is cut on both sides, so the regulator, which lives on here, does not keep
        // pointing at a destroyed member.
        EXPECT_EQ(regulator->GetUser(), nullptr);
        EXPECT_EQ(m_b->GetGroup(), nullptr);
        // One clear for each of the two attached files.
        EXPECT_EQ(m_b->m_Clears.size(), 2u);
    });
}

TEST_F(SDUserTest, RetrieveItemsCountRequestsAndBecomeUrgent) {
    OnUser([&] {
        CompleteBlock(2, "two");
        CRtAutoPtr<CRetrieveItem> done(new CRetrieveItem(Block(2), kFile));
        EXPECT_EQ(done->GetStatus(), BLOCK_STATUS_COMPLETE);
        CRtAutoPtr<CRetrieveItem> item(new CRetrieveItem(m_group->GetFMBlock(kFile, 5, 1), kFile));
        // A second item on the same block, set to the highest priority, shows that repeated
        // requests never lower a priority.
        CRtAutoPtr<CRetrieveItem> highest(new CRetrieveItem(Block(5), kFile));
        highest->SetPriority(SDDATA_PRIORITY_HIGHEST);
        EXPECT_EQ(item->GetStatus(), BLOCK_STATUS_WAITING);
        EXPECT_EQ(item->GetPriority(), SDDATA_PRIORITY_NORMAL);
        for (int request = 1; request <= 4; ++request) {
            SCOPED_TRACE(request);
            // Time moves on by a second before each request, so every send time differs from the
            // last.
            m_clock.Advance(CRtTimeValue(1, 0));
            item->SetCurRetrieve(m_b.Get());
            highest->SetCurRetrieve(m_b.Get());
            EXPECT_EQ(item->GetRetry(), request);
            EXPECT_EQ(item->GetStatus(), BLOCK_STATUS_ASKED);
            EXPECT_EQ(item->GetSendTime(), static_cast<uint64_t>(m_clock.Now().GetTotalInMsec()));
            // The first three requests keep the normal priority; the fourth raises it to urgent.
            EXPECT_EQ(item->GetPriority(), request < 4 ? SDDATA_PRIORITY_NORMAL : SDDATA_PRIORITY_URGENT);
            EXPECT_EQ(highest->GetPriority(), SDDATA_PRIORITY_HIGHEST);
            // Dropping the source sends the item back to waiting.
            item->SetCurRetrieve(nullptr);
            highest->SetCurRetrieve(nullptr);
            EXPECT_EQ(item->GetStatus(), BLOCK_STATUS_WAITING);
            EXPECT_EQ(item->GetSendTime(), 0u);
        }
        // Asked again while asked: not a new request.
        item->SetStatus(BLOCK_STATUS_ASKED);
        item->SetStatus(BLOCK_STATUS_ASKED);
        EXPECT_EQ(item->GetRetry(), 5);
        EXPECT_EQ(item->IsTimeOut(), 0);
        EXPECT_EQ(item->GetDumpInfo(), " FileHandle: 7, BlockID: 5, Status: 1, Priority: 1, Retry: 5");
        // The member's request and withdrawal of an item.
        EXPECT_EQ(m_b->RetrieveaBlock(item.Get()), RT_OK);
        EXPECT_EQ(m_b->CancelRetrieve(item.Get()), RT_OK);
        ASSERT_EQ(m_b->m_Sent.size(), 2u);
        // The item has become urgent by now, so its request carries priority 1.
        EXPECT_EQ(m_b->m_Sent[0].m_Bytes, std::string(Head(404).U32(kFile).U32(5).U8(1)));
        // The last field is 0 here: one block is withdrawn, not the whole file.
        EXPECT_EQ(m_b->m_Sent[1].m_Bytes, std::string(Head(407).U32(kFile).U32(5).I32(0)));
    });
}

}  // namespace
