/*
 * Drives a CSDCliGroup through idle, joining and joined by calling its ping, authentication and
 * disconnect handlers directly, and checks the status, ping, server link, addresses and reported
 * results that follow. An attempt runs in a fixed order: JoinNow starts it, PingAnswers hands over
 * the server address, and OnServerAuthentic settles it. Calls into the group go through OnUser,
 * and the small helpers copy what they read into locals so that the assertions can run outside it.
 * Results pile up in m_sink for the length of a test, so each expected list is the whole history.
 * The last test stands apart and compares the encoded bytes of a group description.
 */
#include "sdcligroup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AllocationHook.h"
#include "ConnectorListener.h"
#include "SDClientRig.h"
#include "sdping.h"

namespace {

using namespace rttest;

// The group's join road driven through its entry points, with a ping and a server link that never
// answer (a silent controller, a silent server), so that each event comes only from the test.
class SDCliGroupStateTest : public CSDClientFixture {
protected:
    void SetUp() override {
        CSDClientFixture::SetUp();
        m_controller = &NewController();
        m_server = &NewServer();
        m_group = MakeGroup();
    }

    int State() {
        int state = -1;
        OnUser([&] { state = m_group->GetStatus(); });
        return state;
    }
    int JoinNow() { return Join(m_group, {m_controller->Text()}); }
    // Calls the group's handler itself, so the answer arrives at a moment the test picks, without
    // a controller reply. The count is taken from the vector, and an empty list goes in as count 0
    // with a null pointer.
    void PingAnswers(int aResult, std::vector<TransportAddress> const& aServers) {
        OnUser([&] {
            m_group->OnPingResult(aResult, 9, static_cast<unsigned short>(aServers.size()),
                                  aServers.empty() ? nullptr : aServers.data(), TransportAddress());
        });
    }
    std::vector<CRtString> Addresses() {
        std::vector<CRtString> out;
        OnUser([&] { m_group->GetServerAddresses(out); });
        return out;
    }
    bool HasLink() {
        bool has = false;
        OnUser([&] { has = m_group->GetServerLink() != nullptr; });
        return has;
    }
    bool HasPing() {
        bool has = false;
        OnUser([&] { has = m_group->HasPing(); });
        return has;
    }

    CFakeController* m_controller = nullptr;
    CFakeSDServer* m_server = nullptr;
    CSDCliGroup* m_group = nullptr;
};

// The second join also returns 0 but starts nothing: the group stays in the joining state and the
// controller still sees one link. No result is reported, because nothing has answered yet.
TEST_F(SDCliGroupStateTest, AJoinPingsOnceAndASecondJoinWaitsForIt) {
    EXPECT_EQ(CSDCliGroup::SDGroup_Status_Idle, State());
    EXPECT_EQ(0, JoinNow());
    EXPECT_EQ(CSDCliGroup::SDGroup_Status_Joinning, State());
    EXPECT_TRUE(HasPing());
    EXPECT_EQ(0, JoinNow());
    EXPECT_EQ(CSDCliGroup::SDGroup_Status_Joinning, State());
    // The first ping has to arrive before the links are counted; otherwise a count of one could
    // not show that the second join added none.
    EXPECT_TRUE(m_controller->WaitRequests(1));
    Kick();
    EXPECT_EQ(1u, m_controller->LinkCount());
    EXPECT_TRUE(m_sink.Results().empty());
}

TEST_F(SDCliGroupStateTest, AJoinWhoseControllersCannotBePingedStaysIdle) {
    std::vector<CRtString> none;
    OnUser([&] {
        // A controller count of 0 makes the call fail at once. The caller learns this from the
        // return value alone, so the sink stays empty and no ping is left behind.
        EXPECT_EQ(RT_ERROR_FAILURE, m_group->JoinGroup(Info(), User(), 0, none.data(), 0));
        EXPECT_EQ(CSDCliGroup::SDGroup_Status_Idle, m_group->GetStatus());
        EXPECT_FALSE(m_group->HasPing());
    });
    EXPECT_TRUE(m_sink.Results().empty());
}

TEST_F(SDCliGroupStateTest, APingAnswerConnectsTheLinkAndAJoinAnswerEndsTheAttempt) {
    JoinNow();
    PingAnswers(0, {m_server->Address()});
    EXPECT_EQ(CSDCliGroup::SDGroup_Status_Joinning, State());
    EXPECT_TRUE(HasLink());
    EXPECT_EQ(std::vector<CRtString>{"tcp://127.0.0.1:" + std::to_string(m_server->Port())}, Addresses());
    // The join request has reached the server, which does not reply, so the outcome can come only
    // from the direct OnServerAuthentic call below.
    EXPECT_TRUE(m_server->WaitRequests(1));

    OnUser([&] { m_group->OnServerAuthentic(0); });
    EXPECT_EQ(CSDCliGroup::SDGroup_Status_Joined, State());
    EXPECT_EQ(std::vector<int>{0}, m_sink.Results());

    // Joined: a join is answered before it returns.
    OnUser([&] {
        // The sink is read in the same OnUser call as the join. This proves that the second 0 was
        // delivered before JoinGroup returned and not by a later event.
        std::vector<CRtString> controllers(1, m_controller->Text());
        EXPECT_EQ(0, m_group->JoinGroup(Info(), User(), 1, controllers.data(), 0));
        EXPECT_EQ((std::vector<int>{0, 0}), m_sink.Results());
    });
    EXPECT_EQ(CSDCliGroup::SDGroup_Status_Joined, State());
}

TEST_F(SDCliGroupStateTest, FailuresOnTheWayEndTheAttemptIdleWithTheirResult) {
    // m_event carries a join that has just begun to its end, and m_result is the one result the
    // group must report for it.
    struct Case {
        char const* m_name;
        std::function<void()> m_event;
        int m_result;
    };
    // The reported result is not always the one fed in: a ping answer of 0 without servers ends as
    // RT_ERROR_FAILURE, because there is nothing to connect to. The 40100 and 51005 cases pass
    // through unchanged.
    Case const cases[] = {
        {"ping failure", [this] { PingAnswers(40100, {}); }, 40100},
        {"ping answer without servers", [this] { PingAnswers(0, {}); }, RT_ERROR_FAILURE},
        {"refused join answer",
         [this] {
             PingAnswers(0, {m_server->Address()});
             OnUser([&] { m_group->OnServerAuthentic(51005); });
         },
         51005},
        // The link is made; the provider has no memory for its connect.
        {"connect the provider refuses",
         [this] {
             TransportAddress const server = m_server->Address();
             // The number given to WithNothrowObjectFailing is how many such allocations succeed
             // first. With 1 the link object is made and the connect after it fails; with 0, as in
             // the lost link test below, the very first one fails.
             OnUser([&] {
                 WithNothrowObjectFailing(
                     1, [&] { m_group->OnPingResult(0, 9, 1, &server, TransportAddress()); });
             });
             EXPECT_TRUE(Logged("CSDCliGroup::OnPingResult, connect server failed, ret=10007"));
         },
         RT_ERROR_OUT_OF_MEMORY},
    };
    // All cases share one group, so each must leave it fit for the next join. A ping or link left
    // over from one case would make the following JoinNow fail its assertion.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.m_name);
        // Results are not cleared between cases. The fourth case starts with three of them, so the
        // check is for exactly one more and reads the newest.
        size_t const before = m_sink.Results().size();
        ASSERT_EQ(0, JoinNow());
        c.m_event();
        EXPECT_EQ(CSDCliGroup::SDGroup_Status_Idle, State());
        EXPECT_FALSE(HasPing());
        EXPECT_FALSE(HasLink());
        EXPECT_TRUE(Addresses().empty());
        std::vector<int> const results = m_sink.Results();
        ASSERT_EQ(before + 1, results.size());
        EXPECT_EQ(c.m_result, results.back());
    }
}

TEST_F(SDCliGroupStateTest, AServerLinkThatCannotConnectEndsTheAttemptOnceWith10001) {
    JoinNow();
    // Only the port is replaced, so the address stays well formed and the failure comes from the
    // connection being refused.
    TransportAddress refusing = m_server->Address();
    refusing.port = RefusingTcpPort();
    PingAnswers(0, {refusing});
    // The candidates are tried one a second.
    ElapseSteps(8);
    // Several connection tries fail here, yet the list holds one entry: the group reports the end
    // of the attempt and not each failed candidate.
    EXPECT_EQ(std::vector<int>{RT_ERROR_FAILURE}, m_sink.Results());
    EXPECT_EQ(CSDCliGroup::SDGroup_Status_Idle, State());
    EXPECT_FALSE(HasLink());
}

TEST_F(SDCliGroupStateTest, ALostLinkPingsAgainAndLeavingKeepsThePing) {
    JoinNow();
    ASSERT_TRUE(m_controller->WaitRequests(1));
    PingAnswers(0, {m_server->Address()});
    OnUser([&] { m_group->OnServerAuthentic(0); });
    // Losing the link puts a joined group back into the joining state. The link object and its
    // address are kept while a new ping goes out, which shows as the controller's second request.
    OnUser([&] { m_group->OnServerDisconect(); });
    EXPECT_EQ(CSDCliGroup::SDGroup_Status_Joinning, State());
    EXPECT_TRUE(HasLink());
    EXPECT_EQ(1u, Addresses().size());
    EXPECT_TRUE(ElapseUntil([&] { return m_controller->RequestCount() == 2; }, 5));

    // Leaving drops the link and the status but keeps the ping. The 40501 passed in is not
    // reported as a result: the list at the end still holds just the 0 of the join.
    OnUser([&] { EXPECT_EQ(0, m_group->LeaveGroup(40501)); });
    EXPECT_EQ(CSDCliGroup::SDGroup_Status_Idle, State());
    EXPECT_TRUE(HasPing());
    EXPECT_FALSE(HasLink());
    // The conference makes a new group for its next join.
    EXPECT_EQ(RT_ERROR_INVALID_STATE, JoinNow());
    EXPECT_TRUE(Logged("!m_sd2server && !m_sdPing"));
    // The kept ping's late answer connects nothing for a group that was left.
    PingAnswers(0, {m_server->Address()});
    EXPECT_FALSE(HasLink());
    EXPECT_EQ(std::vector<int>{0}, m_sink.Results());
}

TEST_F(SDCliGroupStateTest, ALostLinkWhosePingCannotStartAgainEndsTheAttempt) {
    JoinNow();
    ASSERT_TRUE(m_controller->WaitRequests(1));
    PingAnswers(0, {m_server->Address()});
    OnUser([&] { m_group->OnServerAuthentic(0); });
    // The ping has no memory to connect to its controller again.
    OnUser([&] { WithNothrowObjectFailing(0, [&] { m_group->OnServerDisconect(); }); });
    EXPECT_EQ(CSDCliGroup::SDGroup_Status_Idle, State());
    EXPECT_FALSE(HasPing());
    EXPECT_FALSE(HasLink());
    EXPECT_TRUE(Addresses().empty());
    EXPECT_EQ((std::vector<int>{0, RT_ERROR_OUT_OF_MEMORY}), m_sink.Results());
    // Ten more seconds must bring neither another ping nor another result, so the failed restart
    // is final and is not retried on a timer.
    Elapse(10);
    EXPECT_EQ(1u, m_controller->RequestCount());
    EXPECT_EQ(2u, m_sink.Results().size());
}

TEST_F(SDCliGroupStateTest, AnEventOutsideAJoinChangesNothing) {
    // The answer is dropped because the group is not joining: neither the status nor the sink
    // changes, and the failed condition shows up in the log.
    OnUser([&] { m_group->OnServerAuthentic(0); });
    EXPECT_EQ(CSDCliGroup::SDGroup_Status_Idle, State());
    EXPECT_TRUE(m_sink.Results().empty());
    EXPECT_TRUE(Logged("SDGroup_Status_Joinning == m_status"));
}

TEST(SDPingGroupBlockTest, TheBlockCarriesTheDescriptionWithAShortType) {
    CSDGroupInfo info("conf-42");
    // The type is wider than its field on the wire, so the upper half is cut off: 0x10001 is
    // written as the two bytes of 0x0001.
    info.type = 0x10001;
    info.name = "weekly";
    info.p2p = 1;
    info.area = "north";
    info.reserved1 = "kept";
    CRtMessageBlock* block = nullptr;
    ASSERT_EQ(RT_OK, CSDPing::EncodeGroupBlock(info, block));
    // The bytes are copied out before the block is deleted. EncodeGroupBlock hands the block over
    // through its reference argument, and the caller has to free it.
    std::string const bytes = block->FlattenChained();
    delete block;
    EXPECT_EQ(CWireBytes().Str("conf-42").U16(0x0001).Str("weekly").U32(1).Str("north").Str("").Get(), bytes);
}

}  // namespace
