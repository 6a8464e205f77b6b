// Peer links both ways against fake peers on loopback, in a group joined through the fake server.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AllocationHook.h"
#include "ConnectorListener.h"
#include "SDClientRig.h"

namespace {

using namespace rttest;

// P and Q connect to this client, while kOwner is reached by a link going out. kOther is an ID
// that no peer holds at first, so it serves as a free name or a false one.
enum : uint32_t { kPeerP = 0x03000100, kPeerQ = 0x03000200, kOwner = 0x03000500, kOther = 0x03000900 };
// A node ID of type 1 without its virtual IP.
enum : uint32_t { kInvalidNode = 0x00100100 };
unsigned const kFile = CSDClientFixture::kLocalNode | 1;

class SDPeerTest : public CSDClientFixture {
protected:
    // Every test starts joined, so the server already holds one request, the 413. A test that
    // expects one further message therefore waits for two requests.
    void SetUp() override {
        CSDClientFixture::SetUp();
        m_server = &NewServer();
        m_group = Joined(*m_server);
    }

    unsigned short Listen() {
        unsigned short const port = FreeTcpPort();
        TransportAddress address;
        address.ip = "127.0.0.1";
        address.port = port;
        OnUser([&] { ASSERT_EQ(RT_OK, CSDService::Instance()->StartP2P(address)); });
        return port;
    }

    static CSDGroupWire Group(std::string const& aID = kGroupID) {
        CSDGroupWire group;
        group.m_id = aID;
        group.m_name = "weekly";
        return group;
    }

    // A peer that connected to our listener and sent its 416.
    std::unique_ptr<CFakePeerClient> Knock(unsigned short aPort, uint32_t aNode, std::string const& aGroupID,
                                           std::string const& aIp) {
        // Returns without waiting for the outcome, so the same helper serves peers that are
        // admitted and peers that are turned away. The caller owns the client.
        std::unique_ptr<CFakePeerClient> peer(new CFakePeerClient());
        EXPECT_TRUE(peer->Connect(aPort));
        // The hand unit is routed before the request arrives.
        Kick();
        peer->Send(SDAuthRequest(416, kLocalNode, aNode, Group(aGroupID), aIp, 7000));
        return peer;
    }
    // A peer admitted into the group: its 417 has arrived.
    std::unique_ptr<CFakePeerClient> Admitted(unsigned short aPort, uint32_t aNode, std::string const& aIp) {
        // Waits for one received message but does not look at it; tests that care about the answer
        // compare it themselves.
        std::unique_ptr<CFakePeerClient> peer = Knock(aPort, aNode, kGroupID, aIp);
        EXPECT_TRUE(peer->WaitReceived(1));
        Kick();
        return peer;
    }

    // The result is null when no member has the ID. It leaves OnUser as a bare pointer, so callers
    // compare it as it is and go back into OnUser to read through it.
    CSDUser* Member(uint32_t aNode) {
        CSDUser* user = nullptr;
        OnUser([&] { user = m_group->FindSDUser(COrvoSID(aNode)); });
        return user;
    }
    // The server link is still the group's member for the server.
    bool ServerLinkIntact() {
        bool intact = false;
        OnUser([&] {
            // The last condition catches a peer that has been filed under the server's node ID
            // while the link itself is still up. The order matters, since the link is tested for
            // null before it is used.
            intact = m_group->GetServerLink() && m_group->GetServerLink()->IsAuthorized() &&
                     m_group->FindSDUser(COrvoSID(kServerNode)) == m_group->GetServerLink();
        });
        return intact;
    }
    // Counts connections that the service holds before they belong to a group. It must be back at
    // 0 once a peer has been admitted or turned away.
    size_t TmpUsers() {
        size_t count = 0;
        OnUser([&] { count = CSDService::Instance()->GetTmpUserCount(); });
        return count;
    }

    // A block of a known file that the server may redirect.
    void KnowBlock(unsigned aBlock) {
        // The file has to be known before a block of it can be made, and the block must exist
        // before the server's redirect names it.
        OnUser([&] {
            tagFileInfo file;
            file.fileHandle = kFile;
            CoCreateFMFileID(file.fileID);
            file.fileName = "doc";
            file.flag = tagFileInfo::FILE_FLAG_TEMPORARY;
            file.blockBeg = 1;
            file.num = 8;
            m_group->OnUpdateFileInfo({file});
            ASSERT_NE(nullptr, m_group->GetFMBlock(kFile, aBlock, 1));
        });
    }
    bool HasOwner(unsigned aBlock) {
        bool has = false;
        // Passes 0 where KnowBlock passes 1 and uses the result at once, so the block must already
        // have been made by KnowBlock.
        OnUser([&] { has = m_group->GetFMBlock(kFile, aBlock, 0)->HasOwner(); });
        return has;
    }
    // The server redirects block 1 to the given owners.
    void Redirect(std::vector<CSDOwnerWire> const& aOwners) {
        KnowBlock(1);
        // The notification is addressed to this client and comes from the server, which is the
        // sender the redirect is expected from.
        m_server->SendToAll(SDDataInfoNotify(kLocalNode, kServerNode, kFile, 1, aOwners));
        Kick();
    }

    CFakeSDServer* m_server = nullptr;
    CSDCliGroup* m_group = nullptr;
};

TEST_F(SDPeerTest, APeerNamingTheGroupIsAdmittedAndAnswered) {
    unsigned short const port = Listen();
    std::unique_ptr<CFakePeerClient> peer = Admitted(port, kPeerP, "10.0.0.5");
    EXPECT_EQ(std::vector<std::string>{SDAuthAnswer(kPeerP, kLocalNode, kGroupID, 0)}, peer->Received());
    EXPECT_EQ(0u, TmpUsers());
    CSDUser* member = Member(kPeerP);
    ASSERT_NE(nullptr, member);
    OnUser([&] {
        EXPECT_TRUE(member->IsAuthorized());
        EXPECT_TRUE(member->IsSupportP2P());
        EXPECT_EQ("10.0.0.5", member->GetAddress().ip);
        unsigned ip = 0;
        CRtInetAddr::IpAddrStringTo4Bytes("10.0.0.5", ip);
        EXPECT_EQ(member, m_group->GetP2PUser(ip));
    });
}

// The group ID is all a peer proves; it may not pose as nobody, this client or its server, nor
// enter a group that takes no peers. Each leaves the server link and the admitted peer as they were.
TEST_F(SDPeerTest, HostileAuthRequestsGetNoAnswerAndEndTheirLink) {
    // This second group is set up with P2P off, so a request can name a group that exists and
    // still be turned away.
    MakeGroup("closed");
    OnUser([&] {
        CRtAutoPtr<CSDCliGroup> closed;
        CSDService::Instance()->FindGroup("closed", closed, 0);
        closed->InitGroup(Info("closed", 0));
    });
    unsigned short const port = Listen();
    // An admitted peer is in place before the first case, so each case can show that a refused
    // request disturbs neither it nor the server link.
    std::unique_ptr<CFakePeerClient> admitted = Admitted(port, kPeerP, "10.0.0.5");
    struct Case {
        char const* m_name;
        uint32_t m_source;
        char const* m_group;
    };
    // Each case spoils one thing. The cases about the group use the free ID kPeerQ, and the cases
    // about the source name the real group, so a refusal can be traced to a single check.
    Case const cases[] = {
        {"unknown group", kPeerQ, "nope"},        {"empty source", 0, kGroupID},
        {"invalid source", kInvalidNode, kGroupID}, {"our node ID", kLocalNode, kGroupID},
        {"the server's node ID", kServerNode, kGroupID}, {"group without P2P", kPeerQ, "closed"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.m_name);
        std::unique_ptr<CFakePeerClient> peer = Knock(port, c.m_source, c.m_group, "10.0.0.6");
        EXPECT_TRUE(peer->WaitClosed());
        Kick();
        EXPECT_TRUE(peer->Received().empty());
        // Gone at once, not after its idle time.
        EXPECT_EQ(0u, TmpUsers());
        EXPECT_TRUE(ServerLinkIntact());
        EXPECT_NE(nullptr, Member(kPeerP));
        EXPECT_EQ(nullptr, Member(kPeerQ));
    }
    EXPECT_FALSE(admitted->IsClosed());
}

TEST_F(SDPeerTest, BeforeAuthenticationAnythingElseEndsTheLink) {
    unsigned short const port = Listen();
    CFakePeerClient peer;
    ASSERT_TRUE(peer.Connect(port));
    Kick();
    // A request of another type arrives before any 416. The link is closed and its temporary entry
    // goes with it, without waiting for a timeout.
    peer.Send(SDHead(404, kLocalNode, kPeerP).U32(kFile).U32(1).U8(2));
    EXPECT_TRUE(peer.WaitClosed());
    Kick();
    EXPECT_EQ(0u, TmpUsers());
}

TEST_F(SDPeerTest, AnAdmittedPeerSpeaksOnlyUnderItsNodeID) {
    unsigned short const port = Listen();
    std::unique_ptr<CFakePeerClient> peer = Admitted(port, kPeerP, "10.0.0.5");
    // A second 416 under another name is not from the peer.
    peer->Send(SDAuthRequest(416, kLocalNode, kOther, Group(), "10.0.0.5", 7000));
    Kick();
    EXPECT_FALSE(peer->IsClosed());
    EXPECT_EQ(nullptr, Member(kOther));
    EXPECT_NE(nullptr, Member(kPeerP));
}

TEST_F(SDPeerTest, APeerReKeysOnlyItselfOntoAFreeNodeID) {
    unsigned short const port = Listen();
    std::unique_ptr<CFakePeerClient> peer = Admitted(port, kPeerP, "10.0.0.5");
    struct Case {
        char const* m_name;
        uint32_t m_source;
        uint32_t m_updateID;
    };
    // In a node update the source field carries the new ID and the update ID the old one. Source
    // kOther with update ID kPeerP asks to turn P into kOther, which is allowed; the first case
    // fails because it speaks about Q while coming from P.
    Case const refused[] = {
        {"about another node", kOther, kPeerQ},
        {"onto our node ID", kLocalNode, kPeerP},
        {"onto the server's node ID", kServerNode, kPeerP},
        {"onto no node ID", 0, kPeerP},
    };
    for (Case const& c : refused) {
        SCOPED_TRACE(c.m_name);
        peer->Send(SDNodeUpdate(kLocalNode, c.m_source, c.m_updateID, 2));
        Kick();
        EXPECT_NE(nullptr, Member(kPeerP));
        EXPECT_TRUE(ServerLinkIntact());
    }
    EXPECT_FALSE(peer->IsClosed());

    // Sent over the same link after four refusals, so those left it usable. The old ID no longer
    // finds anyone and the new one leads to the member.
    peer->Send(SDNodeUpdate(kLocalNode, kOther, kPeerP, 2));
    Kick();
    EXPECT_EQ(nullptr, Member(kPeerP));
    CSDUser* moved = Member(kOther);
    ASSERT_NE(nullptr, moved);
    OnUser([&] { EXPECT_EQ(COrvoSID(kOther), moved->GetNodeID()); });
}

TEST_F(SDPeerTest, AReKeyOntoAnotherPeersIDReplacesThatPeer) {
    unsigned short const port = Listen();
    std::unique_ptr<CFakePeerClient> p = Admitted(port, kPeerP, "10.0.0.5");
    std::unique_ptr<CFakePeerClient> q = Admitted(port, kPeerQ, "10.0.0.6");
    // Kept to compare identity: after the update, Q's ID must lead to P's own link object and not
    // to a new one. Q's former link is closed, because one ID can belong to one member.
    CSDUser* linkP = Member(kPeerP);
    p->Send(SDNodeUpdate(kLocalNode, kPeerQ, kPeerP, 2));
    EXPECT_TRUE(q->WaitClosed());
    Kick();
    EXPECT_FALSE(p->IsClosed());
    EXPECT_EQ(linkP, Member(kPeerQ));
    EXPECT_EQ(nullptr, Member(kPeerP));
    EXPECT_TRUE(ServerLinkIntact());
}

// The group ID is all a peer proves: a second peer naming an admitted one's node ID takes its place.
TEST_F(SDPeerTest, AnAuthRequestUnderAnAdmittedPeersIDReplacesThatPeer) {
    unsigned short const port = Listen();
    std::unique_ptr<CFakePeerClient> first = Admitted(port, kPeerP, "10.0.0.5");
    // The same node ID with a different announced IP shows whether both lookups are updated. The
    // old address must find nobody, the new one must find the new member, and the count must stay
    // at one.
    std::unique_ptr<CFakePeerClient> second = Admitted(port, kPeerP, "10.0.0.6");
    EXPECT_TRUE(first->WaitClosed());
    Kick();
    EXPECT_FALSE(second->IsClosed());
    EXPECT_EQ(std::vector<std::string>{SDAuthAnswer(kPeerP, kLocalNode, kGroupID, 0)}, second->Received());
    CSDUser* member = Member(kPeerP);
    ASSERT_NE(nullptr, member);
    OnUser([&] {
        EXPECT_EQ("10.0.0.6", member->GetAddress().ip);
        unsigned oldIp = 0;
        unsigned newIp = 0;
        CRtInetAddr::IpAddrStringTo4Bytes("10.0.0.5", oldIp);
        CRtInetAddr::IpAddrStringTo4Bytes("10.0.0.6", newIp);
        EXPECT_EQ(nullptr, m_group->GetP2PUser(oldIp));
        EXPECT_EQ(member, m_group->GetP2PUser(newIp));
        EXPECT_EQ(1u, m_group->GetP2PUserCount());
    });
    EXPECT_TRUE(ServerLinkIntact());
}

TEST_F(SDPeerTest, StoppingP2PTellsTheServerAndKeepsItsLink) {
    unsigned short const port = Listen();
    std::unique_ptr<CFakePeerClient> peer = Admitted(port, kPeerP, "10.0.0.5");
    OnUser([&] { CSDService::Instance()->StoppP2P(); });
    EXPECT_TRUE(peer->WaitClosed());
    // The join was the first request, so the second is the report that P2P has stopped. It travels
    // under type 411, as the flow report does, and gives this client's own ID with 10009.
    ASSERT_TRUE(m_server->WaitRequests(2));
    EXPECT_EQ(std::vector<std::string>{SDNodeUpdate(kServerNode, kLocalNode, kLocalNode, 0, 10009)},
              m_server->RequestsOf(411));
    EXPECT_EQ(nullptr, Member(kPeerP));
    EXPECT_TRUE(ServerLinkIntact());
    OnUser([&] { EXPECT_EQ(0u, m_group->GetP2PUserCount()); });
}

TEST_F(SDPeerTest, ASilentPeerLeavesTheGroupAfterFourMinutes) {
    unsigned short const port = Listen();
    std::unique_ptr<CFakePeerClient> peer = Admitted(port, kPeerP, "10.0.0.5");
    // After 200 seconds the peer is still a member. Another 41 bring the total to 241, just past
    // the 240 of four minutes, and its silence then ends the link.
    Elapse(200);
    EXPECT_NE(nullptr, Member(kPeerP));
    Elapse(41);
    EXPECT_TRUE(peer->WaitClosed());
    EXPECT_EQ(nullptr, Member(kPeerP));
    EXPECT_TRUE(ServerLinkIntact());
}

TEST_F(SDPeerTest, ANewLocalNodeIDIsToldToEveryPeer) {
    // SetUp has already joined under kLocalNode, so this answer applies to the rejoin alone and
    // gives the client a different ID.
    CSDJoinAnswer again;
    again.m_server = kServerNode;
    again.m_local = kNewLocalNode;
    m_server->On(413, CServerAction::Reply({again.Bytes()}));
    unsigned short const port = Listen();
    std::unique_ptr<CFakePeerClient> p = Admitted(port, kPeerP, "10.0.0.5");
    std::unique_ptr<CFakePeerClient> q = Admitted(port, kPeerQ, "10.0.0.6");
    m_server->CloseLinks();
    ASSERT_TRUE(m_sink.WaitResults(2));
    // The first message each peer received was the answer to its 416, so the second is the update.
    // It comes from the new ID and names the old one, by which the peer still knows this client.
    ASSERT_TRUE(p->WaitReceived(2));
    ASSERT_TRUE(q->WaitReceived(2));
    Kick();
    EXPECT_EQ(SDNodeUpdate(kPeerP, kNewLocalNode, kLocalNode, 2), p->Received().back());
    EXPECT_EQ(SDNodeUpdate(kPeerQ, kNewLocalNode, kLocalNode, 2), q->Received().back());
    // A total of two means that each peer is told once and is not asked to authenticate again.
    EXPECT_EQ(2u, p->Received().size());
    EXPECT_EQ(2u, q->Received().size());
}

// ---- outgoing links to the owners a redirect names

TEST_F(SDPeerTest, AnOwnerTheServerNamesIsConnectedAndAuthenticated) {
    // A listening fake plays the owner, because on this road the client connects outward and sends
    // the 416 itself.
    CFakeSDServer& owner = NewServer();
    owner.On(416, CServerAction::Reply({SDAuthAnswer(kLocalNode, kOwner, kGroupID, 0, "198.51.100.7")}));
    Redirect({{kOwner, "127.0.0.1", owner.Port()}});
    ASSERT_TRUE(owner.WaitRequests(1));
    // The greeting on a peer link is the peer hand unit and not the one used towards the server.
    EXPECT_EQ(std::vector<std::string>{SDPeerHandUnit()}, owner.HandUnits());
    // Not listening: no address of ours to give.
    EXPECT_EQ(SDAuthRequest(416, kOwner, kLocalNode, Group(), "", 0, 0), owner.Requests()[0]);
    CSDUser* link = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        link = m_group->FindSDUser(COrvoSID(kOwner));
        return link && link->IsAuthorized();
    }));
    OnUser([&] {
        // inet_pton gives the address in network byte order, which is the form the link keeps. The
        // value comes from the owner's answer and differs from the loopback address used to
        // connect.
        in_addr expected = in_addr();
        inet_pton(AF_INET, "198.51.100.7", &expected);
        EXPECT_EQ(expected.s_addr, link->GetExternalIP());
        EXPECT_EQ(1u, m_group->GetP2PUserCount());
    });
    EXPECT_TRUE(HasOwner(1));
}

// Before its answer an outgoing link takes nothing else, not even a request of the accepted direction.
TEST_F(SDPeerTest, AnOwnersAnswerThatFailsEndsItsLink) {
    // m_answer is what the owner sends back for the 416, and m_line is the log text that tells
    // which check ended the link, since the visible outcome is the same in all cases.
    struct Case {
        char const* m_name;
        std::string m_answer;
        char const* m_line;
    };
    Case const cases[] = {
        {"refusal", SDAuthAnswer(kLocalNode, kOwner, kGroupID, 10015), ",result=10015"},
        {"another node", SDAuthAnswer(kLocalNode, kOther, kGroupID, 0),
         "HandleNodeAuthRspn, not the named node"},
        {"a pull request first", SDHead(404, kLocalNode, kOwner).U32(kFile).U32(1).U8(2),
         "CSDCliUser::OnReceiveData, receive wrong pdu, type=404"},
        {"an authentication request", SDAuthRequest(416, kLocalNode, kOwner, Group(), "127.0.0.1", 7000),
         "CSDCliUser::OnReceiveData, receive wrong pdu, type=416"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.m_name);
        // Each case gets a fresh owner on its own port but keeps the node ID kOwner. This works
        // only if the failed link of the previous case has been removed from the group.
        CFakeSDServer& owner = NewServer();
        owner.On(416, CServerAction::Reply({c.m_answer}));
        Redirect({{kOwner, "127.0.0.1", owner.Port()}});
        ASSERT_TRUE(owner.WaitRequests(1));
        EXPECT_TRUE(owner.WaitDisconnects(1));
        Kick();
        EXPECT_TRUE(Logged(c.m_line));
        EXPECT_EQ(nullptr, Member(kOwner));
        EXPECT_EQ(nullptr, Member(kOther));
        EXPECT_TRUE(ServerLinkIntact());
        OnUser([&] { EXPECT_EQ(0u, m_group->GetP2PUserCount()); });
    }
}

TEST_F(SDPeerTest, AnOwnerThatCannotBeReachedIsReportedOnce) {
    Redirect({{kOwner, "127.0.0.1", RefusingTcpPort()}});
    ElapseSteps(8);
    ASSERT_TRUE(m_server->WaitRequests(2));
    // The report has arrived by now. Five more seconds would reveal a second one, and the
    // comparison of the whole list allows just one.
    Elapse(5);
    EXPECT_EQ(std::vector<std::string>{SDNodeUpdate(kServerNode, kLocalNode, kOwner, 0, 20005)},
              m_server->RequestsOf(411));
    EXPECT_EQ(nullptr, Member(kOwner));
    EXPECT_TRUE(ServerLinkIntact());
}

TEST_F(SDPeerTest, AnOwnerWhoseConnectCannotStartIsReportedAtOnce) {
    // The owner is passed straight to GetP2PUserByAddr, so that the failing allocation falls
    // within this one call and not somewhere in the handling of a redirect.
    SDDataAddressItem owner;
    owner.nodeID = COrvoSID(kOwner);
    owner.address.ip = "127.0.0.1";
    owner.address.port = 7000;
    owner.address.protocol = NET_PROTOCOL_TCP;
    CSDCliUser* link = nullptr;
    // The link is made; the provider has no memory for its connect.
    OnUser([&] { WithNothrowObjectFailing(1, [&] { m_group->GetP2PUserByAddr(owner, link); }); });
    EXPECT_EQ(nullptr, link);
    // No time is advanced before this wait: a connect that fails to start is reported straight
    // away, with the same 20005 as an owner that refused every try.
    ASSERT_TRUE(m_server->WaitRequests(2));
    EXPECT_EQ(std::vector<std::string>{SDNodeUpdate(kServerNode, kLocalNode, kOwner, 0, 20005)},
              m_server->RequestsOf(411));
    EXPECT_EQ(nullptr, Member(kOwner));
    OnUser([&] { EXPECT_EQ(0u, m_group->GetP2PUserCount()); });
    EXPECT_TRUE(ServerLinkIntact());
}

TEST_F(SDPeerTest, ARedirectToOurOwnListenIPAddsNoOwner) {
    Listen();
    Redirect({{kOwner, "127.0.0.1", 7000}, {kOther, "", 7000}});
    EXPECT_EQ(nullptr, Member(kOwner));
    // The block is known but gains no owner, so a redirect that leads back to this client leaves
    // neither a link nor a source to pull from.
    EXPECT_FALSE(HasOwner(1));
    OnUser([&] { EXPECT_EQ(0u, m_group->GetP2PUserCount()); });
}

}  // namespace
