// The join road and the teardown end to end: a conference on its own thread joins through a fake
// controller and a fake conference server on loopback, with the wire pinned by hand-written bytes,
// and every way of ending reports exactly one event.
#include "conference.h"

#include <algorithm>
#include <memory>

#include "ConfJoinTest.h"
#include "ConfTestKit.h"
#include "ConnectorListener.h"
#include "FakeConnection.h"
#include "FakeConfServer.h"
#include "FakeController.h"
#include "LogCapture.h"
#include "TcpRelay.h"
#include "confprovider.h"

namespace {

using conftest::CConfEvent;
using conftest::CRecordingConfSink;
using rttest::CFakeConfServer;
using rttest::CFakeController;
using rttest::CServerAction;
using namespace conftest;

// The sink, controller and server counts are cumulative over the whole test. The first join leaves
// one event, one ping and two server requests (join, then enrol). The leave makes it three
// requests, and the second join brings the sink to three events: confirm, leave confirm, confirm.
TEST_F(ConferenceJoinTest, MainRowJoinsLeavesAndJoinsAgain) {
    JoinToEnd();
    std::vector<CConfEvent> events = m_sink.Events();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(0, events[0].m_nResult);
    EXPECT_EQ(kNodeId, events[0].m_node);
    EXPECT_EQ(kSrcServerId, events[0].m_src);
    EXPECT_EQ(kTopServerId, events[0].m_top);
    EXPECT_EQ(0x55u, events[0].m_indication);
    EXPECT_EQ("", events[0].m_pubAddr + events[0].m_userArea + events[0].m_pingSvrAddr);

    std::vector<std::string> const pings = m_controller.Requests();
    ASSERT_EQ(1u, pings.size());
    // The ping is compared as raw bytes, so a change in field order or width fails here even if
    // the fake controller would still answer it.
    EXPECT_EQ(rttest::CWireBytes().Raw(ConfPingRequest(Detail())).Get(), pings[0]);
    ASSERT_EQ(1u, m_server.HandUnits().size());
    EXPECT_EQ(kHandUnit, m_server.HandUnits()[0]);
    std::vector<std::string> const requests = m_server.Requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ(JoinRequest(Detail()), requests[0]);
    EXPECT_EQ(EnrollRequest(kJoinFlag), requests[1]);

    EXPECT_EQ(0, Leave(40501, 1));
    ASSERT_TRUE(m_sink.WaitCount(CConfEvent::LEAVE_CONFIRM));
    Kick();
    ASSERT_EQ(3u, m_server.RequestCount());
    EXPECT_EQ(LeaveRequest(1), m_server.Requests()[2]);
    EXPECT_EQ(CONF_STATUS_IDLE, Status());
    EXPECT_TRUE(m_server.WaitDisconnects(1));

    // The same object joins again.
    m_controller.Then(CServerAction::Reply({ConfPingAnswer(0, {m_server.Address()}, 42)}));
    // This goes through the same conference object after its leave confirm. A timer, address or
    // state kept from the first run would show here as a refused join, a wrong status or an extra
    // event.
    ASSERT_EQ(0, Join());
    // The count to wait for is 2 because the sink still holds the first join's confirm. Waiting
    // for 1 would return at once and the checks below would race the join.
    ASSERT_TRUE(m_sink.WaitCount(CConfEvent::JOIN_CONFIRM, 2));
    Kick();
    EXPECT_EQ(CONF_STATUS_ENROLL_SUCCESS, Status());
    EXPECT_EQ(3u, m_sink.Events().size());
    EXPECT_FALSE(Logged("pw"));
}

TEST_F(ConferenceJoinTest, JoinOutsideIdleAndOtherModesStartNothing) {
    // A silent controller keeps the later valid join in the ping state, which gives the second
    // Join call a busy object to be refused by.
    m_controller.Then(CServerAction::Silent());
    // Mode 1: an area or ping server without the address they belong to, or an address without
    // its area.
    struct {
        char const* m_address;
        char const* m_area;
        char const* m_pingServer;
    } const orientRows[] = {{"", "east", ""}, {"", "", "10.1.1.1:9000"}, {"198.51.100.4", "", "10.1.1.1:9000"}};
    // Every row must be refused before anything starts. The idle check after the loop depends on
    // that, because one accepted row would leave the object in the ping state and turn the later
    // results into invalid-state errors.
    for (auto const& row : orientRows) {
        CJoinInfo orient;
        orient.m_mode = CJoinInfo::JOIN_MODE_ORIENT;
        orient.m_lastPubAddr = row.m_address;
        orient.m_lastUserArea = row.m_area;
        orient.m_lastPingSvrAddr = row.m_pingServer;
        EXPECT_EQ(RT_ERROR_INVALID_ARG, Join({m_controller.Text()}, orient)) << row.m_address << row.m_area;
    }
    CJoinInfo bad;
    bad.m_mode = 2;
    EXPECT_EQ(RT_ERROR_INVALID_ARG, Join({m_controller.Text()}, bad));
    EXPECT_EQ(CONF_STATUS_IDLE, Status());
    // Without a controller the ping cannot start and the object stays free.
    EXPECT_EQ(RT_ERROR_FAILURE, Join({}));
    EXPECT_EQ(CONF_STATUS_IDLE, Status());
    // The five calls before this one were refused, so a plain join must still be accepted. The
    // next Join then hits the running ping and gets the invalid-state error, without disturbing
    // the join in progress.
    EXPECT_EQ(0, Join());
    EXPECT_EQ(CONF_STATUS_PING, Status());
    EXPECT_EQ(RT_ERROR_INVALID_STATE, Join());
    // The link is whole before the teardown drops it.
    ASSERT_TRUE(m_controller.WaitRequests(1));
    Elapse(2);
    EXPECT_TRUE(m_sink.Events().empty());
}

// ---- failures of the join: each ends in exactly one confirm with its code

struct FailureRow {
    // The name becomes part of the generated test name, so it must be unique and use only
    // characters that are allowed there. EndsInOneConfirm also compares it with "ServerListEmpty"
    // to expect an empty address list, so renaming that row means changing the check too.
    char const* m_name;
    // Runs before Join and sets what the fake peers will answer. It takes the base fixture because
    // ConferenceFailureTest is declared after this struct, which is why the rows cast their
    // argument down.
    std::function<void(ConferenceJoinTest&)> m_script;
    // Moves fake time after the join started, waiting for the peers where they must act first.
    std::function<void(ConferenceJoinTest&)> m_drive;
    // The code expected in the confirm event, after any translation. A controller result of 3, for
    // example, arrives at the sink as 51002.
    int m_result;
    int m_joinError;  // what the error info says inside the confirm: 0 none (10015), 1, 2
};

// The parameter pairs a row with a flag that says whether the conference is destroyed inside its
// own confirm. The forwarding methods are public because the row lambdas are not members of the
// fixture.
class ConferenceFailureTest : public ConferenceJoinTest,
                              public ::testing::WithParamInterface<std::tuple<FailureRow, bool> > {
public:
    void Run(long aSeconds) { Elapse(aSeconds); }
    CFakeController& Controller() { return m_controller; }
    CFakeController& Other() { return m_other; }
    CFakeConfServer& Server() { return m_server; }
    CRecordingConfSink& Sink() { return m_sink; }
};

// googletest finds this by argument-dependent lookup and prints the row's name in its messages.
// Without it a row would be shown as a dump of its bytes.
void PrintTo(FailureRow const& aRow, std::ostream* aOut) {
    *aOut << aRow.m_name;
}

// Drives rows whose failure comes from an answer, a refusal or a drop, not from a timer. Two
// seconds is less than the pause and timeout steps used by the other rows. The downcast holds
// because these rows are instantiated for ConferenceFailureTest alone.
void kShortly(ConferenceJoinTest& aTest) {
    static_cast<ConferenceFailureTest&>(aTest).Run(2);
}

// Builds one controller reply with a result code and, for result 0 or a redirect, the addresses to
// go on with. Left out, the address list is empty, which with result 0 gives the case of a
// controller that knows no server.
CServerAction ControllerAnswer(int aResult, std::vector<TransportAddress> const& aServers = {}) {
    return CServerAction::Reply({ConfPingAnswer(aResult, aServers, 42)});
}

// Scripts and drives are stored as functions, so ports and addresses of the fake peers are read
// when a test runs, not when this table is initialised. An ASSERT inside a drive returns from that
// lambda only; the test body then goes on to its own wait.
FailureRow const kFailureRows[] = {
    {"Unavailable40208BothPasses",
     [](ConferenceJoinTest& t) { static_cast<ConferenceFailureTest&>(t).Controller().Then(ControllerAnswer(40208)); },
     [](ConferenceJoinTest& t) {
         auto& f = static_cast<ConferenceFailureTest&>(t);
         // The engine drops the link once it has the answer; the pass pause starts then.
         for (size_t pass = 1; pass <= 2; ++pass) {
             // The disconnect count is cumulative, so pass 2 waits for the second drop. Moving
             // fake time before the drop would spend the four seconds before the pause has begun,
             // and the next pass would not start.
             ASSERT_TRUE(f.Controller().WaitDisconnects(pass));
             f.Run(4);
         }
     },
     40208, 1},
    {"BillingCode3",
     [](ConferenceJoinTest& t) { static_cast<ConferenceFailureTest&>(t).Controller().Then(ControllerAnswer(3)); },
     kShortly, 51002, 0},
    {"SilentController", [](ConferenceJoinTest&) {},
     [](ConferenceJoinTest& t) {
         auto& f = static_cast<ConferenceFailureTest&>(t);
         for (size_t pass = 1; pass <= 2; ++pass) {
             // Each pass needs its request on the wire before time moves. The step then covers 8
             // seconds without an answer plus the same 4 seconds of pause as in the row above, so
             // the two passes use 24 seconds of fake time.
             ASSERT_TRUE(f.Controller().WaitRequests(pass));
             f.Run(8 + 4);
         }
     },
     40100, 1},
    {"RefusedConnect",
     [](ConferenceJoinTest& t) {
         // The controller answers properly here, but the address it gives refuses the connect.
         // That is why the error info is expected as kind 2, with unreachable false and one
         // address, and not as kind 1, which names the controller.
         static_cast<ConferenceFailureTest&>(t).Controller().Then(
             ControllerAnswer(0, {Tcp("127.0.0.1", rttest::RefusingTcpPort())}));
     },
     kShortly, 40100, 2},
    {"ServerListEmpty",
     [](ConferenceJoinTest& t) { static_cast<ConferenceFailureTest&>(t).Controller().Then(ControllerAnswer(0)); },
     kShortly, 40100, 2},
    {"JoinAnswerRefuses",
     [](ConferenceJoinTest& t) {
         auto& f = static_cast<ConferenceFailureTest&>(t);
         f.Controller().Then(ControllerAnswer(0, {f.Server().Address()}));
         // Message 101 is the join request. Its refusal code reaches the confirm unchanged, and no
         // error info goes with it because the server was reached and did answer.
         f.Server().On(101, CServerAction::Reply({JoinAnswer(40203)}));
     },
     kShortly, 40203, 0},
    {"NoJoinAnswer",
     [](ConferenceJoinTest& t) {
         auto& f = static_cast<ConferenceFailureTest&>(t);
         // Nothing is scripted for message 101, so the request arrives and stays unanswered. The
         // conference then has only its own timer to end the join.
         f.Controller().Then(ControllerAnswer(0, {f.Server().Address()}));
     },
     [](ConferenceJoinTest& t) {
         auto& f = static_cast<ConferenceFailureTest&>(t);
         // The request must have arrived before time moves, otherwise the 299 seconds could pass
         // before the answer timer runs. At 299 seconds there must be no event, and one more
         // second makes 300 and ends the join with 40205.
         ASSERT_TRUE(f.Server().WaitRequests(1));
         f.Run(299);
         EXPECT_EQ(0u, f.Sink().Events().size());
         f.Run(1);
     },
     40205, 0},
    {"EnrolAnswerRefuses",
     [](ConferenceJoinTest& t) {
         auto& f = static_cast<ConferenceFailureTest&>(t);
         f.Controller().Then(ControllerAnswer(0, {f.Server().Address()}));
         f.Server().On(101, CServerAction::Reply({JoinAnswer(0)}));
         // The join answer succeeds and the refusal comes one step later, on message 106. The sink
         // must still get a single join confirm, with the enrol code 40300, and no separate
         // success for the first step.
         f.Server().On(106, CServerAction::Reply({EnrollAnswer(40300)}));
     },
     kShortly, 40300, 0},
    {"DropBeforeEnrolAnswer",
     [](ConferenceJoinTest& t) {
         auto& f = static_cast<ConferenceFailureTest&>(t);
         f.Controller().Then(ControllerAnswer(0, {f.Server().Address()}));
         f.Server().On(101, CServerAction::Reply({JoinAnswer(0)}));
         // The server closes instead of answering the enrol request. Until that answer arrives the
         // join is not complete, so the loss is reported as a failed confirm with 40100 and not as
         // a leave.
         f.Server().On(106, CServerAction::Close());
     },
     kShortly, 40100, 0},
    {"RedirectThenAnswerRefuses",
     [](ConferenceJoinTest& t) {
         auto& f = static_cast<ConferenceFailureTest&>(t);
         f.Controller().Then(ControllerAnswer(40101, {f.Other().Address()}));
         // The second controller's code goes through the same translation as the first one's: 17
         // becomes 51003. The redirect itself, 40101, must not reach the sink.
         f.Other().Then(ControllerAnswer(17));
     },
     kShortly, 51003, 0},
};

TEST_P(ConferenceFailureTest, EndsInOneConfirm) {
    FailureRow const& row = std::get<0>(GetParam());
    bool const destroyInConfirm = std::get<1>(GetParam());
    row.m_script(*this);
    // Starts at -1, which is neither success nor the invalid-state error checked below, so a
    // callback that did not run cannot pass as a result.
    int infoResult = -1;
    bool unreachable = false;
    TransportAddressList addresses;
    // The error info is read inside the callback because it is available only there; the end of
    // the test shows that it is gone afterwards. Destroying the conference here makes it return
    // into code of a deleted object unless it touches no member after the event. Clearing m_conf
    // keeps later code away from the dead pointer.
    m_sink.m_OnEvent = [&](CConfEvent const&) {
        infoResult = m_conf->GetJoinConferenceErrorInfo(unreachable, addresses);
        if (!destroyInConfirm) return;
        IConference::DestoryInstance(m_conf);
        m_conf = nullptr;
    };
    ASSERT_EQ(0, Join());
    row.m_drive(*this);
    ASSERT_TRUE(m_sink.WaitCount(CConfEvent::JOIN_CONFIRM));
    // Twelve more seconds give leftover timers and retry passes time to fire, so that a second
    // event would be in the list before the count is checked. This runs in the destroyed case as
    // well, where a timer that outlived the object would show.
    Elapse(12);
    std::vector<CConfEvent> const events = m_sink.Events();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(row.m_result, events[0].m_nResult);
    EXPECT_EQ(0u, events[0].m_node);
    if (row.m_joinError == 0) {
        // With expected kind 0 the call must fail even inside the confirm. With kinds 1 and 2 it
        // must succeed, and the flag tells whether a controller (true) or a conference server
        // (false) could not be used.
        EXPECT_EQ(RT_ERROR_INVALID_STATE, infoResult);
    } else {
        EXPECT_EQ(0, infoResult);
        EXPECT_EQ(row.m_joinError == 1, unreachable);
        // One address is reported for each failure of kind 1 or 2 except the empty server list,
        // where there was no address to try.
        ASSERT_EQ(row.m_name == std::string("ServerListEmpty") ? 0u : 1u, addresses.size());
        if (row.m_joinError == 1) {
            EXPECT_EQ(m_controller.Address(), addresses.front());
        }
    }
    if (destroyInConfirm) return;
    EXPECT_EQ(CONF_STATUS_IDLE, Status());
    // The same query that may have succeeded inside the confirm must now fail in every row,
    // because the info is dropped when the conference returns to idle.
    OnConf([&] { infoResult = m_conf->GetJoinConferenceErrorInfo(unreachable, addresses); });
    EXPECT_EQ(RT_ERROR_INVALID_STATE, infoResult);
}

// Ten rows times two flag values give twenty tests. Both variants of a row share its script and
// drive, for example SilentController and SilentController_DestroyedInConfirm.
INSTANTIATE_TEST_SUITE_P(Rows, ConferenceFailureTest,
                         ::testing::Combine(::testing::ValuesIn(kFailureRows), ::testing::Bool()),
                         [](::testing::TestParamInfo<std::tuple<FailureRow, bool> > const& aInfo) {
                             return std::string(std::get<0>(aInfo.param).m_name) +
                                    (std::get<1>(aInfo.param) ? "_DestroyedInConfirm" : "");
                         });

// The good counterpart of the redirect row above: the second controller is asked once, its server
// list is used, and the sink sees one ordinary success with no trace of the redirect.
TEST_F(ConferenceJoinTest, RedirectToAnotherControllerJoins) {
    m_controller.Then(ControllerAnswer(40101, {m_other.Address()}));
    m_other.Then(ControllerAnswer(0, {m_server.Address()}));
    m_server.On(101, CServerAction::Reply({JoinAnswer(0)}));
    m_server.On(106, CServerAction::Reply({EnrollAnswer(0)}));
    ASSERT_EQ(0, Join());
    ASSERT_TRUE(m_sink.WaitCount(CConfEvent::JOIN_CONFIRM));
    Kick();
    EXPECT_EQ(0, m_sink.Events()[0].m_nResult);
    EXPECT_EQ(1u, m_other.RequestCount());
    EXPECT_EQ(CONF_STATUS_ENROLL_SUCCESS, Status());
}

// ---- after the join

TEST_F(ConferenceJoinTest, DropAfterEnrolAnswerIsALeave) {
    m_controller.Then(ControllerAnswer(0, {m_server.Address()}));
    m_server.On(101, CServerAction::Reply({JoinAnswer(0)}));
    // The close follows the enrol answer at once. The answer must be handled first, so the same
    // loss that fails a join one step earlier is here a successful confirm followed by a leave
    // event with 40100 and node 0.
    m_server.On(106, CServerAction::ReplyThenClose({EnrollAnswer(0)}));
    ASSERT_EQ(0, Join());
    ASSERT_TRUE(m_sink.WaitCount(CConfEvent::LEAVE));
    Elapse(5);
    std::vector<CConfEvent> const events = m_sink.Events();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(CConfEvent::JOIN_CONFIRM, events[0].m_Kind);
    EXPECT_EQ(0, events[0].m_nResult);
    EXPECT_EQ(40100, events[1].m_nResult);
    EXPECT_EQ(0u, events[1].m_node);
    EXPECT_EQ(CONF_STATUS_IDLE, Status());
}

// Message 103 is the leave request. The third server request must be seen before time moves, since
// it shows that the leave has begun. After 9 seconds there is no confirm, after 10 there is one,
// and 12 more seconds add none, which leaves two events with the join confirm.
TEST_F(ConferenceJoinTest, SilentLeaveIsConfirmedByTheLeaveTimer) {
    m_server.On(103, CServerAction::Silent());
    JoinToEnd();
    EXPECT_EQ(0, Leave(40501));
    ASSERT_TRUE(m_server.WaitRequests(3));
    Elapse(9);
    EXPECT_EQ(0u, m_sink.Count(CConfEvent::LEAVE_CONFIRM));
    Elapse(1);
    EXPECT_EQ(1u, m_sink.Count(CConfEvent::LEAVE_CONFIRM));
    EXPECT_EQ(CONF_STATUS_IDLE, Status());
    Elapse(12);
    EXPECT_EQ(2u, m_sink.Events().size());
}

// Reason 40505 takes a different path from 40501: the status is idle as soon as Leave returns,
// with no wait for an answer and no confirm. The single event at the end is the earlier join
// confirm.
TEST_F(ConferenceJoinTest, LeaveOnDestructionTearsDownAtOnceAndConfirmsNothing) {
    JoinToEnd();
    EXPECT_EQ(0, Leave(40505));
    EXPECT_EQ(CONF_STATUS_IDLE, Status());
    // The request went out before the teardown; the 104 that follows finds no conference.
    ASSERT_TRUE(m_server.WaitRequests(3));
    EXPECT_EQ(LeaveRequest(0), m_server.Requests()[2]);
    Elapse(12);
    EXPECT_EQ(1u, m_sink.Events().size());
}

TEST_F(ConferenceJoinTest, StrayJoinAnswerOfAJoinedConferenceIsDropped) {
    m_controller.Then(ControllerAnswer(0, {m_server.Address()}));
    m_server.On(101, CServerAction::Reply({JoinAnswer(0)}));
    // Both answers go out in one reply, so the failing join answer arrives when the conference is
    // already joined. Taken seriously it would report a second confirm or send another enrol
    // request; the event count of 1 and request count of 2 rule out both.
    m_server.On(106, CServerAction::Reply({EnrollAnswer(0), JoinAnswer(40203)}));
    ASSERT_EQ(0, Join());
    ASSERT_TRUE(m_sink.WaitCount(CConfEvent::JOIN_CONFIRM));
    Elapse(3);
    EXPECT_EQ(1u, m_sink.Events().size());
    EXPECT_EQ(CONF_STATUS_ENROLL_SUCCESS, Status());
    EXPECT_EQ(2u, m_server.RequestCount());
    // The log text contains the numeric state, so this line also fails if the value of the joined
    // state changes from 8.
    EXPECT_TRUE(Logged("CConference::HandleJoinConfRspn, dropped in m_conf_status=8"));
}

// A connect result that finds the conference in another state is not taken for a command connection.
TEST_F(ConferenceJoinTest, ConnectResultOutsideConnectingIsReleased) {
    // The smart pointer holds its own reference, so the fake can still be inspected after the
    // conference has let go of it.
    CRtAutoPtr<rttest::CFakeConnection> stray(new rttest::CFakeConnection());
    // Result 0 means the connect succeeded, yet the conference is idle and did not ask for it. It
    // must disconnect the connection once and clear its sink, or the connection could later call
    // back into a conference that does not own it.
    OnConf([&] { static_cast<CConference*>(m_conf)->OnConnectionReady(0, stray.Get(), nullptr); });
    EXPECT_EQ(std::vector<int>({0}), stray->Disconnects());
    EXPECT_EQ(nullptr, stray->GetSink());
    EXPECT_EQ(CONF_STATUS_IDLE, Status());
    EXPECT_TRUE(m_sink.Events().empty());
    EXPECT_TRUE(Logged("CConference::OnConnectionReady, ignored in m_conf_status=0"));
}

TEST_F(ConferenceJoinTest, LeaveBeforeTheCommandConnectionDoesNothing) {
    ASSERT_EQ(0, Join());
    // Leave reports success although there is no command connection to send a request on. The ping
    // goes on untouched, so a caller must not expect a leave confirm after a leave this early.
    EXPECT_EQ(0, Leave(40501));
    EXPECT_EQ(CONF_STATUS_PING, Status());
    ASSERT_TRUE(m_controller.WaitRequests(1));
    Kick();
    EXPECT_TRUE(m_sink.Events().empty());
}

// ---- reset and destroy in every state of the teardown table

struct TeardownRow {
    char const* m_name;
    int m_status;
};

// The flag in the parameter chooses the way of ending: destroying the object or resetting it. Both
// must stop the same work, and only the reset object is then tried again.
class ConferenceTeardownTest : public ConferenceJoinTest,
                               public ::testing::WithParamInterface<std::tuple<TeardownRow, bool> > {
protected:
    // Brings the conference to the row's state; the listener holds connects in state 4.
    void Reach(int aStatus) {
        // The held listener accepts no connection for the conference, so the connect neither
        // succeeds nor fails and the state stays put while the test tears it down.
        if (aStatus == CONF_STATUS_CONNECTING) {
            ASSERT_TRUE(m_hold.IsOk());
            m_controller.Then(ControllerAnswer(0, {Tcp("127.0.0.1", m_hold.Port())}));
        } else if (aStatus > CONF_STATUS_CONNECTING) {
            m_controller.Then(ControllerAnswer(0, {m_server.Address()}));
        }
        // Each answer is scripted only when the wanted state lies beyond the one that waits for
        // it, so the conference stalls exactly there. For the enrol request state, 101 is answered
        // and 106 is not. The comparisons depend on the numeric order of the states.
        if (aStatus > CONF_STATUS_JOIN_REQUEST) m_server.On(101, CServerAction::Reply({JoinAnswer(0)}));
        if (aStatus > CONF_STATUS_ENROLL_REQUEST) m_server.On(106, CServerAction::Reply({EnrollAnswer(0)}));
        ASSERT_EQ(0, Join());
        // The controller's link is whole before the teardown drops it.
        if (aStatus == CONF_STATUS_PING) {
            ASSERT_TRUE(m_controller.WaitRequests(1));
        }
        // State changes depend on real loopback traffic, so the state is polled up to 200 times
        // instead of being read once. The ASSERT after the loop leaves only this helper, not the
        // calling test.
        for (int i = 0; i < 200 && Status() != aStatus; ++i) Kick();
        ASSERT_EQ(aStatus, Status());
        // The status can be seen as joined before the confirm has reached the sink. Waiting for it
        // makes the caller's event count include it, otherwise it would look like a late event
        // after the teardown.
        if (aStatus == CONF_STATUS_ENROLL_SUCCESS) m_sink.WaitCount(CConfEvent::JOIN_CONFIRM);
    }

    rttest::CConnectorListener m_hold;
};

void PrintTo(TeardownRow const& aRow, std::ostream* aOut) {
    *aOut << aRow.m_name;
}

TeardownRow const kTeardownRows[] = {
    {"Ping", CONF_STATUS_PING},
    {"Connecting", CONF_STATUS_CONNECTING},
    {"JoinRequest", CONF_STATUS_JOIN_REQUEST},
    {"EnrolRequest", CONF_STATUS_ENROLL_REQUEST},
    {"Joined", CONF_STATUS_ENROLL_SUCCESS},
};

TEST_P(ConferenceTeardownTest, LeavesNothingRunning) {
    TeardownRow const& row = std::get<0>(GetParam());
    bool const destroy = std::get<1>(GetParam());
    Reach(row.m_status);
    // This is 1 for the joined row and 0 for the others. The later checks are relative to it, so
    // one test body serves every state.
    size_t const before = m_sink.Events().size();
    int rv = -1;
    // Destruction returns nothing, so it sets rv to 0 itself and shares the check below with the
    // reset. The pointer is cleared in the same step, before other code can use it.
    OnConf([&] {
        if (destroy) {
            IConference::DestoryInstance(m_conf);
            m_conf = nullptr;
            rv = 0;
        } else {
            rv = m_conf->ResetConference(40100);
        }
    });
    EXPECT_EQ(0, rv);
    // Only from the join request state on does the fake server have a connection that can be
    // dropped. In the earlier states this wait would run out.
    if (row.m_status >= CONF_STATUS_JOIN_REQUEST) {
        EXPECT_TRUE(m_server.WaitDisconnects(1));
    }
    // Every timer of the join would have fired by now: nothing more is reported.
    Elapse(310);
    EXPECT_EQ(before, m_sink.Events().size());
    if (destroy) return;
    EXPECT_EQ(CONF_STATUS_IDLE, Status());
    // A reset of an idle conference is refused, which shows that the first reset finished the
    // teardown before it returned or at least by now, and that nothing is left to tear down.
    OnConf([&] { rv = m_conf->ResetConference(40100); });
    EXPECT_EQ(RT_ERROR_INVALID_STATE, rv);
    // And the object joins again.
    ScriptSuccess(m_server);
    ASSERT_EQ(0, Join());
    // Waits for one confirm more than before. In the joined row that is the second, since the
    // first is still in the sink.
    ASSERT_TRUE(m_sink.WaitCount(CConfEvent::JOIN_CONFIRM, before + 1));
    for (int i = 0; i < 100 && Status() != CONF_STATUS_ENROLL_SUCCESS; ++i) Kick();
    EXPECT_EQ(CONF_STATUS_ENROLL_SUCCESS, Status());
    EXPECT_EQ(0, m_sink.Events().back().m_nResult);
}

INSTANTIATE_TEST_SUITE_P(States, ConferenceTeardownTest,
                         ::testing::Combine(::testing::ValuesIn(kTeardownRows), ::testing::Bool()),
                         [](::testing::TestParamInfo<std::tuple<TeardownRow, bool> > const& aInfo) {
                             return std::string(std::get<0>(aInfo.param).m_name) +
                                    (std::get<1>(aInfo.param) ? "_DestoryInstance" : "_Reset");
                         });

// ---- the command connection through a relay that cuts it inside a message

// Reliable TCP bytes of the client's first units: the request of the provider prologue, then each
// message in a unit of 7 header bytes.
size_t const kConnRequest = 11;
size_t const kUnitHeader = 7;

struct CutRow {
    char const* m_name;
    rttest::CTcpRelay::Direction m_direction;
    // Counts the bytes passed in the given direction before the relay cuts the link. A value that
    // falls on a message border would not test the resumption of a half-sent message.
    size_t m_bytes;
};

class ConferenceCutTest : public ConferenceJoinTest, public ::testing::WithParamInterface<CutRow> {};

void PrintTo(CutRow const& aRow, std::ostream* aOut) {
    *aOut << aRow.m_name;
}

// In the first row, 11 + 7 + 4 + 7 = 29 bytes come before the body of the join request. The last
// 10 are counted from the end of that body, so they take in the next unit's 7 header bytes and 3
// bytes of the enrol request. A changed prologue or header size moves the cut.
CutRow const kCutRows[] = {
    // Through the hand unit and the 101, then 10 bytes into the 106.
    {"InsideTheEnrolRequest", rttest::CTcpRelay::TO_TARGET,
     kConnRequest + kUnitHeader + 4 + kUnitHeader + JoinRequest(Detail()).size() + 10},
    // The server's prologue answer, then 20 bytes into the 102.
    {"InsideTheJoinAnswer", rttest::CTcpRelay::FROM_TARGET, 20},
};

TEST_P(ConferenceCutTest, ResumedConnectionLosesNothing) {
    CutRow const& row = GetParam();
    // The controller hands out the relay's port instead of the server's, so the command connection
    // and its resumption both pass through the relay. The cut is armed before Join because the
    // first bytes already count.
    rttest::CTcpRelay relay(m_server.Port());
    ASSERT_TRUE(relay.IsOk());
    m_controller.Then(ControllerAnswer(0, {Tcp("127.0.0.1", relay.Port())}));
    m_server.On(101, CServerAction::Reply({JoinAnswer(0, MainRowAddresses())}));
    m_server.On(106, CServerAction::Reply({EnrollAnswer(0)}));
    relay.CutAfter(row.m_direction, row.m_bytes);
    ASSERT_EQ(0, Join());
    // The cut happens in real time on the sockets, while the wait for resumption runs on fake
    // time. Time must not move until the cut has happened.
    ASSERT_TRUE(relay.WaitCuts(1));
    // The link resumes 3 s after the loss is seen.
    ASSERT_TRUE(ElapseUntil(10, [&] { return m_sink.Count(CConfEvent::JOIN_CONFIRM) > 0; }));
    Elapse(3);
    // Exactly one of each request covers both ways to get this wrong: zero would mean that the cut
    // message was lost, two that it was sent again as a new message.
    EXPECT_EQ(1u, m_server.RequestsOf(101).size());
    EXPECT_EQ(1u, m_server.RequestsOf(106).size());
    std::vector<CConfEvent> const events = m_sink.Events();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(0, events[0].m_nResult);
    EXPECT_EQ(CONF_STATUS_ENROLL_SUCCESS, Status());
}

INSTANTIATE_TEST_SUITE_P(Cuts, ConferenceCutTest, ::testing::ValuesIn(kCutRows),
                         [](::testing::TestParamInfo<CutRow> const& aInfo) { return aInfo.param.m_name; });

// ---- unit tables

TEST(ConferenceRulesTest, BillingCodesTranslate) {
    // Codes with no translation of their own fall in two groups. Some pass unchanged, such as 4,
    // 40300 and 0x1001009, although 0x1001008 just below it becomes 51011. Others such as
    // 0x9999999 become the general 51001.
    std::pair<int, int> const rows[] = {
        {3, 51002},         {17, 51003},        {0x1000001, 51004}, {0x1000002, 51005}, {0x1001003, 51006},
        {0x1001005, 51008}, {0x1001008, 51011}, {0x1001009, 0x1001009}, {0x1001090, 51012},
        {0x1001091, 51013}, {0x9999999, 51001}, {40300, 40300},     {4, 4},
    };
    for (auto const& row : rows) EXPECT_EQ(row.second, CConference::TranslateBillingCode(row.first)) << row.first;
}

// The command address comes last in each result, so the data connection has it as a fallback even
// when the server names no address at all.
TEST(ConferenceRulesTest, DataCandidates) {
    TransportAddress const command = Tcp("10.0.0.1", 8000);
    auto Addr = [](char const* aIp, unsigned short aPort, Net_Protocol_Type aProtocol) {
        TransportAddress address = Tcp(aIp, aPort);
        address.protocol = aProtocol;
        return address;
    };
    struct Row {
        char const* m_name;
        std::vector<TransportAddress> m_in;
        std::vector<TransportAddress> m_out;
        std::string m_used;
        std::string m_unused;
    };
    // The second row keeps port 9000 once although it is given twice, and lists the address on
    // another IP as unused. In the last row no address is on the command IP, so UDP 9000 and TCP
    // 9002 are moved there. UDP 9000 came from two hosts, and only the first is listed as unused.
    Row const rows[] = {
        {"none", {}, {command}, "", ""},
        {"same IP, a pair twice, one elsewhere",
         {Addr("10.0.0.1", 9000, NET_PROTOCOL_TCP), Addr("10.0.0.1", 9000, NET_PROTOCOL_TCP),
          Addr("10.0.0.2", 9001, NET_PROTOCOL_UDP)},
         {Addr("10.0.0.1", 9000, NET_PROTOCOL_TCP), command},
         "9000,",
         "10.0.0.2:9001,"},
        {"same port, other protocol counts apart",
         {Addr("10.0.0.1", 9000, NET_PROTOCOL_TCP), Addr("10.0.0.1", 9000, NET_PROTOCOL_UDP)},
         {Addr("10.0.0.1", 9000, NET_PROTOCOL_TCP), Addr("10.0.0.1", 9000, NET_PROTOCOL_UDP), command},
         "9000,9000,",
         ""},
        {"no address on the command IP: its ports on the command IP",
         {Addr("10.0.0.2", 9000, NET_PROTOCOL_UDP), Addr("10.0.0.3", 9000, NET_PROTOCOL_UDP),
          Addr("10.0.0.3", 9002, NET_PROTOCOL_TCP)},
         {Addr("10.0.0.1", 9000, NET_PROTOCOL_UDP), Addr("10.0.0.1", 9002, NET_PROTOCOL_TCP), command},
         "",
         "10.0.0.2:9000,10.0.0.3:9002,"},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.m_name);
        CRtString used;
        CRtString unused;
        // The vectors are compared in order, so this checks the order of preference as well as the
        // set. The empty row passes a count of 0 with a pointer that may be null.
        EXPECT_EQ(row.m_out, CConference::MakeDataCandidates(command, static_cast<unsigned short>(row.m_in.size()),
                                                             row.m_in.data(), used, unused));
        EXPECT_EQ(row.m_used, used);
        EXPECT_EQ(row.m_unused, unused);
    }
}

// ---- the joined conference: server messages, requests and options

unsigned const kPeer = 0x01200200;

// Appends one roster entry without what follows it, because that differs by message: 110 adds an
// action byte and 135 a 32-bit value. It changes the writer it is given and returns it for
// chaining. The writer must be a named variable, since a temporary does not bind to this
// reference.
CWireBytes& RosterBytes(CWireBytes& aWire, unsigned aNode, std::string const& aName, unsigned aSite = 1,
                        unsigned aUser = 2) {
    return aWire.Sid(aNode).U32(aSite).U32(aUser).U32(0x10000080).U32(3).Str(aName).Str("west").Str("").U32(6)
        .U32(0);
}
// Appends one telephone in the field order shared by 509, 510 and 512. Message 510 adds a result
// and another value after it, so those are left to the caller.
CWireBytes& PhoneBytes(CWireBytes& aWire, unsigned aId, std::string const& aNumber) {
    return aWire.Sid(aId).Str(aNumber).Str("desk").U32(8).U32(1).U32(2);
}

struct DispatchRow {
    // Must match the name the recording sink stores, letter for letter, including odd spellings
    // such as UserPriviledge.
    char const* m_event;  // the sink event it raises, by name
    std::function<std::string()> m_bytes;
    bool m_anyState;  // raised outside the joined state as well
};

// The rows are in the order in which the test delivers them, and the expected list of events in
// the idle state is built in that same order.
std::vector<DispatchRow> DispatchRows() {
    return {
        {"RosterUpdate", [] { CWireBytes w = FromTop(110); w.U16(1); return std::string(RosterBytes(w, kPeer, "bo").U8(0)); }, false},
        {"UserPriviledge", [] { return std::string(FromTop(111).U16(1).Sid(kPeer).U32(1).U32(9)); }, false},
        {"UserRole", [] { return std::string(FromTop(112).Sid(kPeer).U32(1).U32(2)); }, false},
        {"ConferenceStatus", [] { return std::string(FromTop(113).U16(3)); }, false},
        {"ReceiveData", [] { return std::string(CWireBytes().U16(115).Sid(kNodeId).Sid(kPeer).U32(5).U16(2).Raw("conf")); }, false},
        {"DelayTime", [] { return std::string(FromTop(116).U32(2).U32(30)); }, false},
        {"InviteH323Response", [] { return std::string(FromTop(119).Str("gw").Str("mcu").Str("term").I32(0)); }, false},
        {"ResourceUpdate", [] { return std::string(FromTop(125).U16(1).U8(8).Str("r").U32(5).U32(0).U32(0).U8(0)); }, false},
        {"ChannelUpdate", [] { return std::string(FromTop(126).U16(1).Sid(kPeer).Sid(kPeer | 5).U8(1).U32(0).Str("c").Sid(kPeer).U8(0)); }, false},
        {"UserStatus", [] { return std::string(FromTop(127).Sid(kPeer).U32(0).U32(4)); }, false},
        {"SubConferenceUpdate", [] { return std::string(FromTop(130).U16(0)); }, false},
        {"UserDisconnected", [] { CWireBytes w = FromTop(135); return std::string(RosterBytes(w, kPeer, "bo").U32(0x80)); }, false},
        {"RecordStartRequest", [] { return std::string(FromTop(155).Str("a").Str("b").Str("c").Str("d").Str("e").U32(1).U32(2).U32(3).U32(4)); }, true},
        {"RecordStopRequest", [] { return std::string(FromTop(156)); }, true},
        {"RecordStateResponse", [] { return std::string(FromTop(157).I32(1).I32(1)); }, true},
        {"InvitePhoneConfirm", [] { CWireBytes w = FromTop(510); return std::string(PhoneBytes(w, 0x08400100, "5551").I32(0).U16(2)); }, true},
        {"ConferencePhone", [] { CWireBytes w = FromTop(512).U8(1).U16(1); return std::string(PhoneBytes(w, 0x08400100, "5551")); }, true},
        {"ReceiveTCSData", [] { return std::string(FromTop(514).Raw("tcs")); }, true},
    };
}

class ConferenceJoinedTest : public ConferenceJoinTest {
protected:
    // The tests need methods that the interface does not offer, such as GetSelfRoster and
    // GetOptionFlags. The pointer is null once a test has destroyed the conference.
    CConference* Conf() { return static_cast<CConference*>(m_conf); }
    // Hands bytes to the conference without the fake server, which allows messages in states where
    // no command connection exists. The qualified name is needed because this overload hides the
    // one in the base.
    void Deliver(std::string const& aBytes) { CConfThreadTest::Deliver(Conf(), aBytes); }
    // The last request of that type the server saw.
    std::string LastOf(unsigned short aType) {
        // Kick lets pending work finish before the requests are read. If the server saw no request
        // of that type the result is an empty string, which makes the comparison fail instead of
        // reading past an empty list.
        Kick();
        std::vector<std::string> requests = m_server.RequestsOf(aType);
        return requests.empty() ? std::string() : requests.back();
    }
    COrvoRosterInfo SelfEntry() {
        COrvoRosterInfo entry;
        // The entry is copied inside OnConf, so the test does not read the roster while the
        // conference thread may be changing it.
        OnConf([&] { entry = Conf()->GetSelfRoster(); });
        return entry;
    }
};

TEST_F(ConferenceJoinedTest, EveryMessageReachesItsEventOnlyInTheJoinedStateButRecordAndPhoneNotices) {
    std::vector<DispatchRow> const rows = DispatchRows();
    // The first round runs with the conference idle. Messages that need the joined state must be
    // dropped here, and the rows marked for any state must still raise their events, in table
    // order.
    for (DispatchRow const& row : rows) Deliver(row.m_bytes());
    Deliver(FromTop(105).Sid(kPeer).I32(40600));
    std::vector<std::string> idle;
    for (DispatchRow const& row : rows)
        if (row.m_anyState) idle.push_back(row.m_event);
    EXPECT_EQ(idle, m_sink.Names());
    EXPECT_EQ(0u, m_sink.Count(CConfEvent::LEAVE));
    // The dropped messages leave the failed condition as text in the log, so renaming the state
    // variable or constant in that check breaks this line.
    EXPECT_NE(std::string::npos, m_log.Text().find("Assert failed: m_conf_status == CONF_STATUS_ENROLL_SUCCESS"));

    JoinToEnd();
    for (DispatchRow const& row : rows) {
        // The count is taken before each message, so the test demands exactly one event per
        // message and not merely that the right one appears somewhere.
        size_t const before = m_sink.Names().size();
        Deliver(row.m_bytes());
        std::vector<std::string> names = m_sink.Names();
        ASSERT_EQ(before + 1, names.size()) << row.m_event;
        EXPECT_EQ(row.m_event, names.back());
    }
    // The same 105 that was ignored while idle now raises a leave event that names the peer. It
    // concerns another user, so the conference itself stays joined.
    Deliver(FromTop(105).Sid(kPeer).I32(40600));
    ASSERT_EQ(1u, m_sink.Count(CConfEvent::LEAVE));
    EXPECT_EQ(40600, m_sink.Of(CConfEvent::LEAVE)[0].m_nResult);
    EXPECT_EQ(kPeer, m_sink.Of(CConfEvent::LEAVE)[0].m_node);
    EXPECT_EQ(CONF_STATUS_ENROLL_SUCCESS, Status());
    // Payloads and arguments as the handlers read them.
    std::vector<CConfEvent> const data = m_sink.Of(CConfEvent::OTHER);
    // Returns the first event with the name. For the record and phone rows that is the one from
    // the idle round, which carries the same bytes as the joined one. An unknown name gives an
    // event with no data, so the comparison fails cleanly.
    auto named = [&](char const* aName) {
        for (CConfEvent const& event : data)
            if (event.m_name == aName) return event;
        return CConfEvent{CConfEvent::OTHER};
    };
    EXPECT_EQ("conf", named("ReceiveData").m_pubAddr);
    // The values come in the order of the callback and not of the wire: receiver, sender, then 2
    // before 5, although the message has 5 first, and finally the payload length of 4 for "conf".
    EXPECT_EQ((std::vector<unsigned>{kNodeId, kPeer, 2, 5, 4}), named("ReceiveData").m_values);
    EXPECT_EQ("tcs", named("ReceiveTCSData").m_pubAddr);
    EXPECT_EQ("5551", named("InvitePhoneConfirm").m_pubAddr);
    // The message carries the strings a to e; the sink keeps the first and the fifth joined
    // together, so a shift by one string would be seen.
    EXPECT_EQ("ae", named("RecordStartRequest").m_pubAddr);
    EXPECT_EQ((std::vector<unsigned>{2, 30}), named("DelayTime").m_values);
}

TEST_F(ConferenceJoinedTest, UndecodableAndUnknownMessagesAreDroppedWithALine) {
    JoinToEnd();
    Deliver(FromTop(112).U8(1));  // cut short
    Deliver(FromTop(999));
    Deliver(FromTop(141).I32(0));  // decodable, but no handler here
    EXPECT_TRUE(m_sink.Names().empty());
    // The two log lines tell the cases apart: a decoding failure logs the return code, while a
    // message that decodes but has no handler logs its type.
    EXPECT_TRUE(Logged("CConference::OnReceiveData, receive wrong pdu, ret="));
    EXPECT_TRUE(Logged("CConference::OnReceiveData, receive wrong pdu, pdu type=141"));
    EXPECT_EQ(CONF_STATUS_ENROLL_SUCCESS, Status());
}

TEST_F(ConferenceJoinedTest, RosterUpdatesKeepTheOwnNodeAndUser) {
    JoinToEnd();
    // Action 2 on the own entry: name, area and role change; node ID and user stay.
    CWireBytes update = FromTop(110);
    update.U16(2);
    // The own entry arrives with site 9 and user 99, which differ from the joined values on
    // purpose. If the handler copied the entry whole, the ID checks below would fail.
    RosterBytes(update, kNodeId, "renamed", 9, 99).U8(2);
    RosterBytes(update, kPeer, "other", 1, 2).U8(7);
    Deliver(update);
    COrvoRosterInfo const self = SelfEntry();
    EXPECT_EQ(kNodeId, static_cast<unsigned>(self.GetNodeId()));
    EXPECT_EQ(kSiteId, self.GetUserID().GetSiteId());
    EXPECT_EQ(kUserId, self.GetUserID().GetUserId());
    EXPECT_EQ("renamed", std::string(self.GetName()));
    EXPECT_EQ("west", std::string(self.GetArea()));
    // An unknown action is still reported.
    std::vector<CConfEvent> events = m_sink.Of(CConfEvent::OTHER);
    ASSERT_EQ(1u, events.size());
    // The first value is the number of entries and the rest are their actions, so {2, 2, 7} means
    // two entries with actions 2 and 7.
    EXPECT_EQ((std::vector<unsigned>{2, 2, 7}), events[0].m_values);
    // Another user's role change leaves the own role alone; the own one takes it.
    Deliver(FromTop(112).Sid(kPeer).U32(1).U32(0x40000000));
    EXPECT_EQ(0x10000080u, SelfEntry().GetRole());
    // The message gives 1 as the first of its two role values, although the own role is
    // 0x10000080. The second value is taken all the same, so the first is not used as a condition.
    Deliver(FromTop(112).Sid(kNodeId).U32(1).U32(0x40000000));
    EXPECT_EQ(0x40000000u, SelfEntry().GetRole());
    // The peer's entry comes first with 5 and the own one second with 9. The result 9 shows that
    // the handler goes through the whole list and picks entries by node.
    Deliver(FromTop(111).U16(2).Sid(kPeer).U32(1).U32(5).Sid(kNodeId).U32(1).U32(9));
    EXPECT_EQ(9u, SelfEntry().GetPrivilege());
    Deliver(FromTop(127).Sid(kNodeId).U32(0).U32(4));
    EXPECT_EQ(4u, SelfEntry().GetStatus());
}

TEST_F(ConferenceJoinedTest, TelephoneUpdatesEnterAndLeaveTheSessionRoster) {
    JoinToEnd();
    auto rosterCount = [&] {
        unsigned count = 0;
        // A count of 0 with a null buffer copies nothing and returns the number of entries, which
        // is how a caller learns the size it needs.
        OnConf([&] { Conf()->GetSessionRosters(1, count, nullptr); });
        return count;
    };
    CWireBytes joined = FromTop(512).U8(1).U16(2);
    PhoneBytes(joined, 0x08400100, "5551");
    PhoneBytes(joined, 0x08400200, "5552");
    Deliver(joined);
    EXPECT_EQ(2u, rosterCount());
    // The leading byte tells joining (1) from leaving (3), and the sink sees them as 0 and 1. The
    // second value in each event is the number of phones, 2 and then 1.
    CWireBytes left = FromTop(512).U8(3).U16(1);
    Deliver(PhoneBytes(left, 0x08400100, "5551"));
    EXPECT_EQ(1u, rosterCount());
    // Reported as phones, never as a conference roster update.
    EXPECT_EQ((std::vector<std::string>{"ConferencePhone", "ConferencePhone"}), m_sink.Names());
    EXPECT_EQ((std::vector<unsigned>{0, 2}), m_sink.Of(CConfEvent::OTHER)[0].m_values);
    EXPECT_EQ((std::vector<unsigned>{1, 1}), m_sink.Of(CConfEvent::OTHER)[1].m_values);
    // A count larger than the map copies the map and says its size, re-addressed to the session.
    std::vector<CUpdateSessRoster> out(5);
    unsigned count = 5;
    OnConf([&] { Conf()->GetSessionRosters(3, count, out.data()); });
    ASSERT_EQ(1u, count);
    // The remaining phone is 0x08400200, and asking for session 3 returns it as 0x08400203: the
    // low part of the node ID is replaced by the session. The count drops from 5 to 1, the number
    // of entries really written.
    EXPECT_EQ(0x08400203u, static_cast<unsigned>(out[0].GetRecord().GetNodeId()));
    EXPECT_EQ(UPDATE_TYPE_ADD, out[0].GetUpdateType());
    EXPECT_EQ(1u, out[0].GetRecord().GetStatus());
}

struct RequestRow {
    char const* m_name;
    // Makes the call on the conference and returns its result. The same table serves two tests:
    // joined, each call must return 0, and idle, each must return the invalid-state error.
    std::function<int(IConference&)> m_call;
    std::function<std::string()> m_bytes;
};

std::vector<RequestRow> RequestRows() {
    return {
        {"UpdateResource",
         [](IConference& c) {
             COrvoResource r;
             r.SetType(static_cast<RESOURCE_TYPE>(8));
             r.SetName("r");
             r.SetValue(5);
             CUpdateResource u(r, 0);
             return c.UpdateResource(1, &u);
         },
         [] { return std::string(ToTop(108).U16(1).U8(8).Str("r").U32(5).U32(0).U32(0).U8(0)); }},
        {"UpdateChannel",
         [](IConference& c) {
             // The update names the peer as its second node, but the expected bytes carry kNodeId
             // in that place. The conference puts its own node there, whatever the caller passes.
             CUpdateChannel u(COrvoChannel(COrvoSID(kPeer | 5), COrvoSID(kPeer), 1, "c", 0), COrvoSID(kPeer), 0);
             return c.UpdateChannel(1, &u);
         },
         [] { return std::string(ToTop(109).U16(1).Sid(kPeer).Sid(kPeer | 5).U8(1).U32(0).Str("c").Sid(kNodeId).U8(0)); }},
        {"SetUserPriviledge",
         [](IConference& c) {
             CUpdatePriviledge p(COrvoSID(kPeer), 1, 9);
             return c.SetUserPriviledge(1, &p);
         },
         [] { return std::string(ToTop(111).U16(1).Sid(kPeer).U32(1).U32(9)); }},
        {"SetUserRole", [](IConference& c) { return c.SetUserRole(1, 2, COrvoSID(kPeer), 0); },
         [] { return std::string(ToTop(112).Sid(kPeer).U32(1).U32(2)); }},
        {"SetConferenceStatus", [](IConference& c) { return c.SetConferenceStatus(static_cast<CONF_STATUS_TYPE>(3)); },
         [] { return std::string(ToTop(113).U16(3)); }},
        {"EjectUser", [](IConference& c) { return c.EjectUser(COrvoSID(kPeer)); },
         [] { return std::string(ToTop(114).Sid(kPeer)); }},
        {"SendData",
         [](IConference& c) {
             // The array holds four bytes with the closing zero, while the call passes a length of
             // 3, so the terminator must not appear in the message. Low priority goes out as 2,
             // after the value 5.
             unsigned char data[] = "hey";
             return c.SendData(COrvoSID(kPeer), DATA_PRIORITY_LOW, 5, 3, data);
         },
         [] { return std::string(CWireBytes().U16(115).Sid(kPeer).Sid(kNodeId).U32(5).U16(2).Raw("hey")); }},
        {"SetUserStatus", [](IConference& c) { return c.SetUserStatus(0, 4, COrvoSID(kPeer)); },
         [] { return std::string(ToTop(127).Sid(kPeer).U32(0).U32(4)); }},
        {"DestorySubConference", [](IConference& c) { return c.DestorySubConference("1001_9"); },
         [] {
             // The caller gives only an ID, so the node and user words go out as 0. The main
             // conference's ID is filled in as 1001, and the closing byte 1 marks this 129 as a
             // removal.
             CWireBytes w = ToTop(129).U16(1).Sid(0).U32(0).U32(0).U32(0).U32(0);
             CConfDetailInfo d;
             d.ID = "1001_9";
             d.mainID = "1001";
             return std::string(DetailBytes(w, d).U8(1));
         }},
        {"InvitePhones",
         [](IConference& c) {
             return c.InvitePhones(CPhoneInfoList(1, CPhoneInfo(COrvoSID(0x08400100), "5551", "desk", 8, 1, 2)));
         },
         [] {
             // Inviting and ejecting share message 509 and differ in the first byte, 1 here and 2
             // below. The own site and node are added by the conference, not passed by the caller.
             CWireBytes w = ToTop(509).U8(1).U32(kSiteId).Sid(kNodeId).U32(0).U16(1);
             return std::string(PhoneBytes(w, 0x08400100, "5551"));
         }},
        {"EjectPhone", [](IConference& c) { return c.EjectPhone(CPhoneInfo(COrvoSID(0x08400100), "5551", "desk", 8, 1, 2)); },
         [] {
             CWireBytes w = ToTop(509).U8(2).U32(kSiteId).Sid(kNodeId).U32(0).U16(1);
             return std::string(PhoneBytes(w, 0x08400100, "5551"));
         }},
        {"CancelInvitePhone", [](IConference& c) { return c.CancelInvitePhone("5551"); },
         [] { return std::string(ToTop(511).Str("5551")); }},
    };
}

TEST_F(ConferenceJoinedTest, EveryRequestLeavesAsItsMessage) {
    std::vector<RequestRow> const rows = RequestRows();
    JoinToEnd();
    for (RequestRow const& row : rows) {
        size_t const before = m_server.RequestCount();
        int rv = -1;
        OnConf([&] { rv = row.m_call(*m_conf); });
        EXPECT_EQ(0, rv) << row.m_name;
        EXPECT_TRUE(m_server.WaitRequests(before + 1)) << row.m_name;
        std::string const expected = row.m_bytes();
        // The type is read from the expected bytes and the newest request of that type is
        // compared. Invite and eject both use 509, so taking the first one would compare the
        // second call with the wrong message.
        EXPECT_EQ(expected, LastOf(CFakeConfServer::TypeOf(expected))) << row.m_name;
    }
}

TEST_F(ConferenceJoinedTest, RequestsOutsideTheJoinedStateSendNothing) {
    std::vector<RequestRow> const rows = RequestRows();
    for (RequestRow const& row : rows) {
        int rv = -1;
        OnConf([&] { rv = row.m_call(*m_conf); });
        EXPECT_EQ(RT_ERROR_INVALID_STATE, rv) << row.m_name;
    }
    JoinToEnd();
    size_t const before = m_server.RequestCount();
    unsigned char data[] = "x";
    OnConf([&] {
        // A zero length is refused even when joined. The TCS call below fails with the
        // invalid-state error although the command connection is up, so being joined is not enough
        // for it.
        EXPECT_EQ(RT_ERROR_INVALID_ARG, m_conf->SendData(COrvoSID(kPeer), DATA_PRIORITY_NORMAL, 1, 0, data));
        EXPECT_EQ(RT_ERROR_INVALID_STATE, m_conf->Send2TCSData(1, data));
    });
    Kick();
    EXPECT_EQ(before, m_server.RequestCount());
}

TEST_F(ConferenceJoinedTest, OwnStateChangesBeforeTheRequestLeaves) {
    JoinToEnd();
    // The checks follow each call inside the same OnConf block, so no server echo can be handled
    // in between. What they see is the change the call itself made to the own entry.
    OnConf([&] {
        m_conf->SetUserRole(0x10000080, 0x40000000, COrvoSID(kPeer), 0);
        EXPECT_EQ(0x10000080u, Conf()->GetSelfRoster().GetRole());
        m_conf->SetUserRole(0x10000080, 0x40000000, COrvoSID(kNodeId), 0);
        EXPECT_EQ(0x40000000u, Conf()->GetSelfRoster().GetRole());
        m_conf->SetUserStatus(0, 5, COrvoSID(kNodeId));
        EXPECT_EQ(5u, Conf()->GetSelfRoster().GetStatus());
        // The peer's entry comes first, so the own privilege of 7 is found only if the whole array
        // is searched by node.
        CUpdatePriviledge privileges[] = {CUpdatePriviledge(COrvoSID(kPeer), 0, 1),
                                          CUpdatePriviledge(COrvoSID(kNodeId), 0, 7)};
        m_conf->SetUserPriviledge(2, privileges);
        EXPECT_EQ(7u, Conf()->GetSelfRoster().GetPrivilege());
        // The entry carries the peer's node and user, yet the own name changes while the own node
        // and user stay. The request still carries the entry as it was passed, as the last check
        // shows.
        COrvoRosterInfo entry(COrvoSID(kPeer), CCmUserID(1, 2), "newname", 0x80, 0, "");
        m_conf->UpdateRoster(entry);
        EXPECT_EQ("newname", std::string(Conf()->GetSelfRoster().GetName()));
        EXPECT_EQ(kNodeId, static_cast<unsigned>(Conf()->GetSelfRoster().GetNodeId()));
        EXPECT_EQ(kUserId, Conf()->GetSelfRoster().GetUserID().GetUserId());
    });
    // Two requests come from the join and five from the calls above: role twice, status, privilege
    // and roster. The calls about the peer are sent too, though they leave the own entry alone.
    ASSERT_TRUE(m_server.WaitRequests(7));
    CWireBytes roster = ToTop(110).U16(1);
    roster.Sid(kPeer).U32(1).U32(2).U32(0x80).U32(0).Str("newname").Str("").Str("").U32(0).U32(0).U8(2);
    EXPECT_EQ(std::string(roster), LastOf(110));
}

// The index after the main conference's ID and the node word.
int SubConferenceIndex(std::string const& aId) {
    // For 1001_123_7 this gives 7. With no underscore rfind returns npos, npos + 1 wraps to 0 and
    // the whole string is read, and text that does not start with a number gives 0.
    return std::atoi(aId.substr(aId.rfind('_') + 1).c_str());
}

TEST_F(ConferenceJoinedTest, SubConferencesGetProcessWideNumbers) {
    JoinToEnd();
    COrvoSubConference first;
    COrvoSubConference second;
    COrvoSubConference named;
    named.GetDetail().ID = "given";
    IConference* out = nullptr;
    size_t const before = m_server.RequestCount();
    OnConf([&] {
        // The ID is written into the caller's object, which is why the test can read it back from
        // first and second after the call.
        EXPECT_EQ(0, m_conf->CreateSubConference(first, CCmUserID(kSiteId, kUserId), nullptr, out));
        EXPECT_EQ(0, m_conf->CreateSubConference(second, CCmUserID(kSiteId, kUserId), nullptr, out));
    });
    ASSERT_TRUE(m_server.WaitRequests(before + 2));
    // The number of 129 messages is taken before the call with a given ID, so the later count of 2
    // shows that this call added none.
    size_t const sent = m_server.RequestsOf(129).size();
    OnConf([&] { EXPECT_EQ(0, m_conf->CreateSubConference(named, CCmUserID(kSiteId, kUserId), &m_sink, out)); });
    Kick();
    std::string const prefix = "1001_" + std::to_string(static_cast<int>(kNodeId)) + "_";
    std::string const id1 = first.GetDetail().ID;
    std::string const id2 = second.GetDetail().ID;
    EXPECT_EQ(prefix, id1.substr(0, prefix.size()));
    // Only the difference is checked, because the counter is shared by the process and other tests
    // may have moved it. Making both calls in one block keeps the two numbers next to each other.
    EXPECT_EQ(SubConferenceIndex(id1) + 1, SubConferenceIndex(id2));
    EXPECT_EQ("1001", std::string(first.GetDetail().mainID));
    EXPECT_EQ(kUserId, first.GetUserID().GetUserId());
    EXPECT_EQ(2u, sent);
    // A given ID sends nothing and only makes the object.
    EXPECT_EQ(2u, m_server.RequestsOf(129).size());
    ASSERT_NE(nullptr, out);
    OnConf([&] {
        // The provider finds the object by its ID, and it must be the same pointer that the call
        // returned. The test then destroys it, as this second conference is not the one the
        // fixture holds in m_conf.
        EXPECT_EQ(out, CConfProvider::Instance()->GetConference("given", CCmUserID(kSiteId, kUserId), 0));
        IConference::DestoryInstance(out);
    });
}

TEST_F(ConferenceJoinedTest, OptionsKeepTheirValuesAndBits) {
    JoinToEnd();
    OnConf([&] {
        unsigned on = 1;
        unsigned two = 2;
        EXPECT_EQ(0, m_conf->SetOption(CConference::OPT_SECURITY, &on));
        // A value other than 0 or 1 is refused, and the read that follows shows that the earlier 1
        // is kept.
        EXPECT_EQ(RT_ERROR_INVALID_ARG, m_conf->SetOption(CConference::OPT_SECURITY, &two));
        int security = -1;
        EXPECT_EQ(0, m_conf->GetOption(CConference::OPT_SECURITY, &security));
        EXPECT_EQ(1, security);
        int one = 1;
        int zero = 0;
        EXPECT_EQ(0, m_conf->SetOption(CConference::OPT_TCP_ONLY, &one));
        EXPECT_EQ(0, m_conf->SetOption(CConference::OPT_TCP_ONLY, &one));
        int tcpOnly = -1;
        EXPECT_EQ(0, m_conf->GetOption(CConference::OPT_TCP_ONLY, &tcpOnly));
        EXPECT_EQ(1, tcpOnly);
        EXPECT_EQ(0, m_conf->SetOption(CConference::OPT_JOIN_SDGROUP, &one));
        // Writing 0 does not clear this bit: the flags below still contain it. The P2P option set
        // to 0 adds no bit either, so the expected value has just two.
        EXPECT_EQ(0, m_conf->SetOption(CConference::OPT_JOIN_SDGROUP, &zero));
        EXPECT_EQ(0, m_conf->SetOption(CConference::OPT_P2P, &zero));
        EXPECT_EQ(CConference::OPTION_TCP_ONLY | CConference::OPTION_JOIN_SDGROUP, Conf()->GetOptionFlags());
        // Starts at 9 so that the 0 checked below must have been written by the call and is not a
        // leftover.
        unsigned char bit25 = 9;
        EXPECT_EQ(0, m_conf->GetOption(CConference::OPT_JOIN_FLAG_BIT25, &bit25));
        EXPECT_EQ(0, bit25);  // the main row's join flag has no bit 25
        TransportAddress address;
        EXPECT_EQ(0, m_conf->GetOption(CConference::OPT_CMD_ADDRESS, &address));
        EXPECT_EQ(m_server.Port(), address.port);
        // The option is known but has no value to give here, hence the invalid-state error. The
        // unknown number 4200 gives not-implemented instead, and in both cases the null pointer
        // must not be written through.
        EXPECT_EQ(RT_ERROR_INVALID_STATE, m_conf->GetOption(CConference::OPT_REFUSED, nullptr));
        EXPECT_EQ(RT_ERROR_NOT_IMPLEMENTED, m_conf->GetOption(4200, nullptr));
        EXPECT_EQ(RT_ERROR_NOT_IMPLEMENTED, m_conf->SetOption(4200, nullptr));
        // The text is set so that the log can be searched for it at the end: setting the option
        // must not write its value there.
        EXPECT_EQ(0, m_conf->SetOption(CConference::OPT_PASSWORD, const_cast<char*>("s3cr3t-key")));
        // The flags survive the teardown; security does not.
        EXPECT_EQ(0, m_conf->ResetConference(40501));
        EXPECT_EQ(CConference::OPTION_TCP_ONLY | CConference::OPTION_JOIN_SDGROUP, Conf()->GetOptionFlags());
        // The variable still holds 1 from the earlier read, so the 0 shows that the reset really
        // put the option back.
        EXPECT_EQ(0, m_conf->GetOption(CConference::OPT_SECURITY, &security));
        EXPECT_EQ(0, security);
        // Connection options without a command connection.
        unsigned rate = 0;
        EXPECT_EQ(RT_ERROR_INVALID_STATE, m_conf->GetOption(CConference::OPT_CONNECTION_4105, &rate));
    });
    EXPECT_FALSE(Logged("s3cr3t-key"));
    EXPECT_TRUE(Logged("CConference::SetOpt, conference support security"));
}

TEST_F(ConferenceJoinedTest, JoinFlagBit25IsReadAsOneByte) {
    ScriptSuccess(m_server);
    int rv = -1;
    OnConf([&] {
        CRtString controller(m_controller.Text());
        // The join is called directly to pass its own join flag with just bit 25 set. As a plain
        // number that is 0x2000000, whose low byte is 0, so the option must return 1 for a set bit
        // and not a cut-off copy of the mask.
        rv = m_conf->JoinConference(Detail(), Self(), 1, &controller, 0, 1u << 25, 0, CJoinInfo());
    });
    ASSERT_EQ(0, rv);
    ASSERT_TRUE(m_sink.WaitCount(CConfEvent::JOIN_CONFIRM));
    unsigned char bit25 = 0;
    OnConf([&] { m_conf->GetOption(CConference::OPT_JOIN_FLAG_BIT25, &bit25); });
    EXPECT_EQ(1, bit25);
}

}  // namespace
