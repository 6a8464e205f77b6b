// The join road against a fake controller and a fake share-data server on loopback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConnectorListener.h"
#include "SDClientRig.h"

namespace {

using namespace rttest;

// Here events come from scripted fakes and not from direct handler calls: Then queues a
// controller's answers and On sets a server's reply to a request type. Both have to be in place
// before the join or reconnection that uses them, since the answer follows without further help
// from the test.
class SDJoinTest : public CSDClientFixture {
protected:
    int State(CSDCliGroup* aGroup) {
        int state = -1;
        OnUser([&] { state = aGroup->GetStatus(); });
        return state;
    }
    std::vector<CRtString> Addresses(CSDCliGroup* aGroup) {
        std::vector<CRtString> out;
        OnUser([&] { aGroup->GetServerAddresses(out); });
        return out;
    }
    // The answer names kServerNode as the server and, unless told otherwise, kLocalNode as this
    // client. The tests later look for the link and the local ID under these two values.
    static CSDJoinAnswer Accepting(uint32_t aLocal = kLocalNode) {
        return CSDJoinAnswer::Accepting(kServerNode, aLocal);
    }
    // Drives the clock until the group has reported aCount outcomes, at most aSeconds.
    bool RunUntilResults(size_t aCount, long aSeconds = 60) {
        // The clock moves one second at a time and stops as soon as enough results are in, so
        // little time passes beyond the awaited event. Surplus results also count as success,
        // which is why callers compare the whole list afterwards.
        for (long i = 0; i < aSeconds && m_sink.Results().size() < aCount; ++i) Elapse(1);
        return m_sink.Results().size() >= aCount;
    }
};

TEST_F(SDJoinTest, AJoinPingsThenJoinsTheNamedServerAndReportsOnce) {
    CFakeSDServer& server = NewServer();
    server.On(413, CServerAction::Reply({Accepting().Bytes()}));
    CFakeController& controller = NewController();
    controller.Then(SDGroupPingReply(0, {server.Address()}));
    CSDCliGroup* group = MakeGroup();
    CSDGroupInfo info = Info();
    // A type with a bit above the low 16 shows the cut on both roads: the ping carries 0x0001 and
    // the server's request 0x01.
    info.type = 0x10001;
    ASSERT_EQ(0, Join(group, {controller.Text()}, info));
    ASSERT_TRUE(m_sink.WaitResults(1));
    // One more second gives a second report the chance to appear before the list is required to
    // hold a single 0.
    Elapse(1);
    EXPECT_EQ(std::vector<int>{0}, m_sink.Results());
    EXPECT_EQ(CSDCliGroup::SDGroup_Status_Joined, State(group));
    EXPECT_EQ(std::vector<CRtString>{"tcp://127.0.0.1:" + std::to_string(server.Port())}, Addresses(group));

    // 10113: cluster, group ID, the user, an empty string, the user's area, the group's area, then
    // the group block with the low half of the type.
    std::string const ping = CWireBytes()
                                 .U16(10113)
                                 .Str("")
                                 .Str(kGroupID)
                                 .U32(7)
                                 .U32(1001)
                                 .Str("")
                                 .Str("area-7")
                                 .Str("north")
                                 .Str(kGroupID)
                                 .U16(0x0001)
                                 .Str("weekly")
                                 .U32(1)
                                 .Str("north")
                                 .Str("");
    // Comparing the whole list checks two things at once: the content of the ping and that exactly
    // one was sent.
    EXPECT_EQ(std::vector<std::string>{ping}, controller.Requests());

    // The server hears kind 2, then 413 with both header node IDs 0: the group, no listen address
    // (P2P is off), capability 100.
    EXPECT_EQ(std::vector<std::string>{SDServerHandUnit()}, server.HandUnits());
    CSDGroupWire wire;
    wire.m_id = kGroupID;
    wire.m_type = 0x01;
    wire.m_name = "weekly";
    std::vector<std::string> const joins = server.RequestsOf(413);
    ASSERT_EQ(1u, joins.size());
    EXPECT_EQ(SDAuthRequest(413, 0, 0, wire, "", 0, 0), joins[0]);
    // Both node IDs were unknown to the client before the answer, as the zeros in its request
    // show. The link is also filed as a member, so a lookup by the server's ID must return the
    // same object.
    OnUser([&] {
        EXPECT_EQ(COrvoSID(kLocalNode), group->GetLocalNodeID());
        ASSERT_NE(nullptr, group->GetServerLink());
        EXPECT_EQ(COrvoSID(kServerNode), group->GetServerLink()->GetNodeID());
        EXPECT_TRUE(group->GetServerLink()->IsAuthorized());
        EXPECT_EQ(group->GetServerLink(), group->FindSDUser(COrvoSID(kServerNode)));
    });
}

TEST_F(SDJoinTest, ARedirectIsFollowedBeforeTheRemainingControllers) {
    CFakeSDServer& server = NewServer();
    server.On(413, CServerAction::Reply({Accepting().Bytes()}));
    CFakeController& target = NewController();
    target.Then(SDGroupPingReply(0, {server.Address()}));
    // Listed first, it answers 40101 with the address of a controller that the join was never
    // given. The ping must go there next and put off the rest of its own list.
    CFakeController& redirecting = NewController();
    redirecting.Then(SDGroupPingReply(40101, {target.Address()}));
    // This controller would also lead to a successful join. A wrong order would therefore not show
    // in the result, only in the request counts.
    CFakeController& remaining = NewController();
    remaining.Then(SDGroupPingReply(0, {server.Address()}));
    ASSERT_EQ(0, Join(MakeGroup(), {redirecting.Text(), remaining.Text()}));
    ASSERT_TRUE(m_sink.WaitResults(1));
    EXPECT_EQ(std::vector<int>{0}, m_sink.Results());
    EXPECT_EQ(1u, target.RequestCount());
    EXPECT_EQ(0u, remaining.RequestCount());
}

TEST_F(SDJoinTest, AnUnavailableAnswerMovesOnWithoutTellingTheGroup) {
    CFakeSDServer& server = NewServer();
    server.On(413, CServerAction::Reply({Accepting().Bytes()}));
    CFakeController& busy = NewController();
    // The answer 40208 brings no addresses and sends the ping on to the next controller. The
    // single 0 at the end shows that the group never reported it.
    busy.Then(SDGroupPingReply(40208));
    CFakeController& answering = NewController();
    answering.Then(SDGroupPingReply(0, {server.Address()}));
    ASSERT_EQ(0, Join(MakeGroup(), {busy.Text(), answering.Text()}));
    ASSERT_TRUE(m_sink.WaitResults(1));
    EXPECT_EQ(std::vector<int>{0}, m_sink.Results());
}

TEST_F(SDJoinTest, SilentControllersEndTheJoinWith40100AndNoAddresses) {
    // No answer is queued, so nothing but elapsed time can end the ping. That is why the test
    // drives the clock with RunUntilResults instead of waiting on the sink.
    CFakeController& silent = NewController();
    CSDCliGroup* group = MakeGroup();
    ASSERT_EQ(0, Join(group, {silent.Text()}));
    ASSERT_TRUE(RunUntilResults(1));
    EXPECT_EQ(std::vector<int>{40100}, m_sink.Results());
    EXPECT_EQ(CSDCliGroup::SDGroup_Status_Idle, State(group));
    EXPECT_TRUE(Addresses(group).empty());
    // The ping must be gone as well as the link, because a group that still holds a ping refuses a
    // new join.
    OnUser([&] {
        EXPECT_FALSE(group->HasPing());
        EXPECT_EQ(nullptr, group->GetServerLink());
    });
}

TEST_F(SDJoinTest, ARefusedJoinEndsIdleWithTheServersResultOnce) {
    CFakeSDServer& server = NewServer();
    // The answer starts as an accepting one with valid node IDs and only its result is changed.
    // The refusal must follow from that result alone, without the IDs being taken over.
    CSDJoinAnswer refusal = Accepting();
    refusal.m_result = 51005;
    server.On(413, CServerAction::Reply({refusal.Bytes()}));
    CFakeController& controller = NewController();
    controller.Then(SDGroupPingReply(0, {server.Address()}));
    CSDCliGroup* group = MakeGroup();
    ASSERT_EQ(0, Join(group, {controller.Text()}));
    ASSERT_TRUE(m_sink.WaitResults(1));
    Elapse(1);
    EXPECT_EQ(std::vector<int>{51005}, m_sink.Results());
    EXPECT_EQ(CSDCliGroup::SDGroup_Status_Idle, State(group));
    OnUser([&] {
        EXPECT_EQ(nullptr, group->GetServerLink());
        EXPECT_FALSE(group->HasPing());
        EXPECT_EQ(0u, group->GetUserCount());
    });
    // The client closes its side too: the server sees the link end and is not left with an idle
    // connection.
    EXPECT_TRUE(server.WaitDisconnects(1));
}

TEST_F(SDJoinTest, ALostServerIsFoundAgainAndTheJoinReportedASecondTime) {
    CFakeSDServer& server = NewServer();
    // Joined has already brought in the first 0, so the wait for two results below is a wait for
    // one new report.
    CSDCliGroup* group = Joined(server);
    std::vector<CRtString> const addresses = Addresses(group);
    server.CloseLinks();
    ASSERT_TRUE(m_sink.WaitResults(2));
    Elapse(1);
    EXPECT_EQ((std::vector<int>{0, 0}), m_sink.Results());
    // One ping for the first join and one for the reconnection. The server is likewise asked to
    // admit the client twice, since a new link starts without authorization.
    EXPECT_EQ(2u, m_controllers.back()->RequestCount());
    EXPECT_EQ(2u, server.RequestsOf(413).size());
    EXPECT_EQ(addresses, Addresses(group));
    // The new link must replace the old member entry and not sit beside it, even though both carry
    // the same node ID.
    OnUser([&] {
        // One member for the server, under its node ID.
        EXPECT_EQ(1u, group->GetUserCount());
        EXPECT_EQ(group->GetServerLink(), group->FindSDUser(COrvoSID(kServerNode)));
    });
}

// After a rejoin the server hears of every known file (410) and of the blocks held complete (409).
TEST_F(SDJoinTest, ARejoinTellsTheServerTheFilesAndTheCompleteBlocks) {
    CFakeSDServer& server = NewServer();
    CSDCliGroup* group = Joined(server);
    tagFileInfo file;
    file.fileHandle = kLocalNode | 1;
    file.fileID = GUID{0xA1B2C3D4, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
    file.fileName = "doc";
    file.flag = tagFileInfo::FILE_FLAG_TEMPORARY;
    file.blockBeg = 1;
    file.num = 4;
    // Declared outside the lambda, so the bytes outlive the message block that is built over them.
    std::string const data(100, 'd');
    OnUser([&] {
        group->OnUpdateFileInfo({file});
        // Of the file's blocks 1 to 4, two are made but just block 3 receives data. This separates
        // a block that exists from one that is held, and only the latter may be announced.
        for (unsigned id : {1u, 3u}) {
            IFMBlock* block = group->GetFMBlock(file.fileHandle, id, 1);
            ASSERT_NE(nullptr, block);
            if (id == 1) continue;  // made, never written: not held
            CRtMessageBlock bytes(static_cast<unsigned>(data.size()), data.data(), CRtMessageBlock::WRAPS_CALLER_DATA,
                                  static_cast<unsigned>(data.size()));
            ASSERT_EQ(RT_OK, block->WriteData(static_cast<unsigned>(data.size()), 0, bytes));
        }
    });
    server.CloseLinks();
    ASSERT_TRUE(m_sink.WaitResults(2));
    Kick();
    std::string const files = SDHead(410, kServerNode, kLocalNode)
                                  .U32(1)
                                  .U32(file.fileHandle)
                                  .U32(0xA1B2C3D4)
                                  .U16(0x1111)
                                  .U16(0x2222)
                                  .Raw(std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8))
                                  .Str("doc")
                                  .U32(1)
                                  .U32(1)
                                  .U32(4);
    // Block 3 is named as held. Block 1 is left out because it was made without being written.
    std::string const owned = SDHead(409, kServerNode, kLocalNode).U32(file.fileHandle).I32(1).I32(0).U32(1).U32(3);
    // The four requests are the 413 of the first join, the 413 of the rejoin, then 410 and 409.
    // The files come before the blocks that refer to them by handle, so the new messages sit at
    // index 2 and 3.
    ASSERT_TRUE(server.WaitRequests(4));
    Kick();
    std::vector<std::string> const requests = server.Requests();
    ASSERT_EQ(4u, requests.size());
    EXPECT_EQ(files, requests[2]);
    EXPECT_EQ(owned, requests[3]);
}

TEST_F(SDJoinTest, AReconnectionThatCannotConnectEndsOnceWith10001) {
    CFakeSDServer& server = NewServer();
    server.On(413, CServerAction::Reply({Accepting().Bytes()}));
    TransportAddress refusing = server.Address();
    refusing.port = RefusingTcpPort();
    CFakeController& controller = NewController();
    // The queued answers are used in order: the first ping leads to the working server, and the
    // ping after the loss leads to a port that refuses.
    controller.Then(SDGroupPingReply(0, {server.Address()}));
    controller.Then(SDGroupPingReply(0, {refusing}));
    CSDCliGroup* group = MakeGroup();
    ASSERT_EQ(0, Join(group, {controller.Text()}));
    ASSERT_TRUE(m_sink.WaitResults(1));
    server.CloseLinks();
    ASSERT_TRUE(controller.WaitRequests(2));
    ASSERT_TRUE(RunUntilResults(2, 20));
    // The failure ends the attempt for good. Ten further seconds must not add a third result
    // through another retry.
    Elapse(10);
    EXPECT_EQ((std::vector<int>{0, RT_ERROR_FAILURE}), m_sink.Results());
    EXPECT_EQ(CSDCliGroup::SDGroup_Status_Idle, State(group));
    OnUser([&] { EXPECT_EQ(nullptr, group->GetServerLink()); });
}

TEST_F(SDJoinTest, TheFlowReportGoesEveryThousandTicksWithItsFortyBytes) {
    CFakeSDServer& server = NewServer();
    CSDCliGroup* group = Joined(server);
    CFlowsStatistics flows;
    OnUser([&] {
        // The tick that completes the count does not send: after FLOW_REPORT_TICKS calls there is
        // still no 411, and it takes one more call to bring it.
        for (int i = 0; i < CSDCliGroup::FLOW_REPORT_TICKS; ++i) group->OnTimer(100);
        // The counters are copied before the tick that sends, because the report is compared with
        // their values at that moment.
        flows = group->GetFlows();
    });
    Kick();
    EXPECT_TRUE(server.RequestsOf(411).empty());
    OnUser([&] { group->OnTimer(100); });
    ASSERT_TRUE(server.WaitRequests(2));
    // The record: p2p sent, server sent, p2p received, server received (u64), then the command and
    // data message counts (u32), as they stood.
    std::string const record = CWireBytes()
                                   .U64(flows.p2pSendBytes)
                                   .U64(flows.svrSendBytes)
                                   .U64(flows.p2pRecvBytes)
                                   .U64(flows.svrRecvBytes)
                                   .U32(flows.cmdPackets)
                                   .U32(flows.dataPackets);
    // Four 64-bit counters and two 32-bit ones give 4 * 8 + 2 * 4 = 40 bytes.
    ASSERT_EQ(40u, record.size());
    EXPECT_EQ(1u, flows.cmdPackets);
    std::string const expected = SDHead(411, kServerNode, kLocalNode).Sid(kLocalNode).U8(1).Str(record);
    EXPECT_EQ(std::vector<std::string>{expected}, server.RequestsOf(411));
}

}  // namespace
