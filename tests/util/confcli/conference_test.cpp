// The join road and the teardown end to end: a conference on its own thread joins through a fake
// controller and a fake conference server on loopback, with the wire pinned by hand-written bytes,
// and every way of ending reports exactly one event.
#include "conference.h"

#include <algorithm>
#include <memory>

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

std::string const kHandUnit("\xFF\xFE\xFD\x02", 4);
unsigned const kJoinFlag = 0x11;

// Data addresses of the main row's join answer: a pair twice and one address on another IP.
std::vector<CAnswerAddress> MainRowAddresses() {
    return {{"127.0.0.1", 9000, 2}, {"127.0.0.1", 9000, 2}, {"10.9.9.9", 9001, 1}};
}

class ConferenceJoinTest : public CConfThreadTest {
protected:
    void SetUp() override {
        CConfThreadTest::SetUp();
        ASSERT_TRUE(m_controller.IsListening());
        ASSERT_TRUE(m_server.IsListening());
        OnConf([&] {
            m_createResult = IConference::CreateInstance("1001", CCmUserID(kSiteId, kUserId), 0, &m_sink, m_conf);
        });
        ASSERT_EQ(0, m_createResult);
    }

    void TearDown() override {
        OnConf([&] {
            if (m_conf) IConference::DestoryInstance(m_conf);
            m_conf = nullptr;
        });
        CConfThreadTest::TearDown();
    }

    // The controller names aServer; the server answers the join, the enrol and the leave.
    void ScriptSuccess(rttest::CFakeRlbServer& aServer) {
        m_controller.Then(CServerAction::Reply({ConfPingAnswer(0, {aServer.Address()}, 42)}));
        m_server.On(101, CServerAction::Reply({JoinAnswer(0, MainRowAddresses())}));
        m_server.On(106, CServerAction::Reply({EnrollAnswer(0)}));
        m_server.On(103, CServerAction::Reply({LeaveAnswer()}));
    }

    int Join(std::vector<std::string> const& aControllers, CJoinInfo const& aInfo = CJoinInfo()) {
        int rv = -1;
        OnConf([&] {
            std::vector<CRtString> texts(aControllers.begin(), aControllers.end());
            rv = m_conf ? m_conf->JoinConference(Detail(), Self(), static_cast<unsigned short>(texts.size()),
                                                 texts.data(), 0, kJoinFlag, 0, aInfo)
                        : -1;
        });
        return rv;
    }
    int Join() { return Join({m_controller.Text()}); }

    int Status() {
        int status = -1;
        OnConf([&] { status = m_conf ? static_cast<CConference*>(m_conf)->GetStatus() : -1; });
        return status;
    }

    // Joins on the scripted fakes and waits for the confirm.
    void JoinToEnd() {
        ScriptSuccess(m_server);
        ASSERT_EQ(0, Join());
        ASSERT_TRUE(m_sink.WaitCount(CConfEvent::JOIN_CONFIRM));
        Kick();
        ASSERT_EQ(CONF_STATUS_ENROLL_SUCCESS, Status());
    }

    int Leave(unsigned aReason, int aConfClose = 0) {
        int rv = -1;
        OnConf([&] { rv = m_conf->LeaveConference(aReason, aConfClose); });
        return rv;
    }

    bool Logged(std::string const& aText) { return m_log.Text().find(aText) != std::string::npos; }

    // First: it must see the first log line.
    rttest::CLogCapture m_log;
    CFakeController m_controller;
    CFakeController m_other;
    CFakeConfServer m_server;
    CRecordingConfSink m_sink;
    IConference* m_conf = nullptr;
    int m_createResult = -1;
};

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
    ASSERT_EQ(0, Join());
    ASSERT_TRUE(m_sink.WaitCount(CConfEvent::JOIN_CONFIRM, 2));
    Kick();
    EXPECT_EQ(CONF_STATUS_ENROLL_SUCCESS, Status());
    EXPECT_EQ(3u, m_sink.Events().size());
    EXPECT_FALSE(Logged("pw"));
}

TEST_F(ConferenceJoinTest, JoinOutsideIdleAndOtherModesStartNothing) {
    m_controller.Then(CServerAction::Silent());
    CJoinInfo orient;
    orient.m_mode = CJoinInfo::JOIN_MODE_ORIENT;
    EXPECT_EQ(RT_ERROR_NOT_IMPLEMENTED, Join({m_controller.Text()}, orient));
    CJoinInfo bad;
    bad.m_mode = 2;
    EXPECT_EQ(RT_ERROR_INVALID_ARG, Join({m_controller.Text()}, bad));
    EXPECT_EQ(CONF_STATUS_IDLE, Status());
    // Without a controller the ping cannot start and the object stays free.
    EXPECT_EQ(RT_ERROR_FAILURE, Join({}));
    EXPECT_EQ(CONF_STATUS_IDLE, Status());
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
    char const* m_name;
    std::function<void(ConferenceJoinTest&)> m_script;
    // Moves fake time after the join started, waiting for the peers where they must act first.
    std::function<void(ConferenceJoinTest&)> m_drive;
    int m_result;
    int m_joinError;  // what the error info says inside the confirm: 0 none (10015), 1, 2
};

class ConferenceFailureTest : public ConferenceJoinTest,
                              public ::testing::WithParamInterface<std::tuple<FailureRow, bool> > {
public:
    void Run(long aSeconds) { Elapse(aSeconds); }
    CFakeController& Controller() { return m_controller; }
    CFakeController& Other() { return m_other; }
    CFakeConfServer& Server() { return m_server; }
    CRecordingConfSink& Sink() { return m_sink; }
};

void PrintTo(FailureRow const& aRow, std::ostream* aOut) {
    *aOut << aRow.m_name;
}

void kShortly(ConferenceJoinTest& aTest) {
    static_cast<ConferenceFailureTest&>(aTest).Run(2);
}

CServerAction ControllerAnswer(int aResult, std::vector<TransportAddress> const& aServers = {}) {
    return CServerAction::Reply({ConfPingAnswer(aResult, aServers, 42)});
}

FailureRow const kFailureRows[] = {
    {"Unavailable40208BothPasses",
     [](ConferenceJoinTest& t) { static_cast<ConferenceFailureTest&>(t).Controller().Then(ControllerAnswer(40208)); },
     [](ConferenceJoinTest& t) {
         auto& f = static_cast<ConferenceFailureTest&>(t);
         // The engine drops the link once it has the answer; the pass pause starts then.
         for (size_t pass = 1; pass <= 2; ++pass) {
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
             ASSERT_TRUE(f.Controller().WaitRequests(pass));
             f.Run(8 + 4);
         }
     },
     40100, 1},
    {"RefusedConnect",
     [](ConferenceJoinTest& t) {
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
         f.Server().On(101, CServerAction::Reply({JoinAnswer(40203)}));
     },
     kShortly, 40203, 0},
    {"NoJoinAnswer",
     [](ConferenceJoinTest& t) {
         auto& f = static_cast<ConferenceFailureTest&>(t);
         f.Controller().Then(ControllerAnswer(0, {f.Server().Address()}));
     },
     [](ConferenceJoinTest& t) {
         auto& f = static_cast<ConferenceFailureTest&>(t);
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
         f.Server().On(106, CServerAction::Reply({EnrollAnswer(40300)}));
     },
     kShortly, 40300, 0},
    {"DropBeforeEnrolAnswer",
     [](ConferenceJoinTest& t) {
         auto& f = static_cast<ConferenceFailureTest&>(t);
         f.Controller().Then(ControllerAnswer(0, {f.Server().Address()}));
         f.Server().On(101, CServerAction::Reply({JoinAnswer(0)}));
         f.Server().On(106, CServerAction::Close());
     },
     kShortly, 40100, 0},
    {"RedirectThenAnswerRefuses",
     [](ConferenceJoinTest& t) {
         auto& f = static_cast<ConferenceFailureTest&>(t);
         f.Controller().Then(ControllerAnswer(40101, {f.Other().Address()}));
         f.Other().Then(ControllerAnswer(17));
     },
     kShortly, 51003, 0},
};

TEST_P(ConferenceFailureTest, EndsInOneConfirm) {
    FailureRow const& row = std::get<0>(GetParam());
    bool const destroyInConfirm = std::get<1>(GetParam());
    row.m_script(*this);
    int infoResult = -1;
    bool unreachable = false;
    TransportAddressList addresses;
    m_sink.m_OnEvent = [&](CConfEvent const&) {
        infoResult = m_conf->GetJoinConferenceErrorInfo(unreachable, addresses);
        if (!destroyInConfirm) return;
        IConference::DestoryInstance(m_conf);
        m_conf = nullptr;
    };
    ASSERT_EQ(0, Join());
    row.m_drive(*this);
    ASSERT_TRUE(m_sink.WaitCount(CConfEvent::JOIN_CONFIRM));
    Elapse(12);
    std::vector<CConfEvent> const events = m_sink.Events();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(row.m_result, events[0].m_nResult);
    EXPECT_EQ(0u, events[0].m_node);
    if (row.m_joinError == 0) {
        EXPECT_EQ(RT_ERROR_INVALID_STATE, infoResult);
    } else {
        EXPECT_EQ(0, infoResult);
        EXPECT_EQ(row.m_joinError == 1, unreachable);
        ASSERT_EQ(row.m_name == std::string("ServerListEmpty") ? 0u : 1u, addresses.size());
        if (row.m_joinError == 1) {
            EXPECT_EQ(m_controller.Address(), addresses.front());
        }
    }
    if (destroyInConfirm) return;
    EXPECT_EQ(CONF_STATUS_IDLE, Status());
    OnConf([&] { infoResult = m_conf->GetJoinConferenceErrorInfo(unreachable, addresses); });
    EXPECT_EQ(RT_ERROR_INVALID_STATE, infoResult);
}

INSTANTIATE_TEST_SUITE_P(Rows, ConferenceFailureTest,
                         ::testing::Combine(::testing::ValuesIn(kFailureRows), ::testing::Bool()),
                         [](::testing::TestParamInfo<std::tuple<FailureRow, bool> > const& aInfo) {
                             return std::string(std::get<0>(aInfo.param).m_name) +
                                    (std::get<1>(aInfo.param) ? "_DestroyedInConfirm" : "");
                         });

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
    m_server.On(106, CServerAction::Reply({EnrollAnswer(0), JoinAnswer(40203)}));
    ASSERT_EQ(0, Join());
    ASSERT_TRUE(m_sink.WaitCount(CConfEvent::JOIN_CONFIRM));
    Elapse(3);
    EXPECT_EQ(1u, m_sink.Events().size());
    EXPECT_EQ(CONF_STATUS_ENROLL_SUCCESS, Status());
    EXPECT_EQ(2u, m_server.RequestCount());
    EXPECT_TRUE(Logged("CConference::HandleJoinConfRspn, dropped in m_conf_status=8"));
}

// A connect result that finds the conference in another state is not taken for a command connection.
TEST_F(ConferenceJoinTest, ConnectResultOutsideConnectingIsReleased) {
    CRtAutoPtr<rttest::CFakeConnection> stray(new rttest::CFakeConnection());
    OnConf([&] { static_cast<CConference*>(m_conf)->OnConnectionReady(0, stray.Get(), nullptr); });
    EXPECT_EQ(std::vector<int>({0}), stray->Disconnects());
    EXPECT_EQ(nullptr, stray->GetSink());
    EXPECT_EQ(CONF_STATUS_IDLE, Status());
    EXPECT_TRUE(m_sink.Events().empty());
    EXPECT_TRUE(Logged("CConference::OnConnectionReady, ignored in m_conf_status=0"));
}

TEST_F(ConferenceJoinTest, LeaveBeforeTheCommandConnectionDoesNothing) {
    ASSERT_EQ(0, Join());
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

class ConferenceTeardownTest : public ConferenceJoinTest,
                               public ::testing::WithParamInterface<std::tuple<TeardownRow, bool> > {
protected:
    // Brings the conference to the row's state; the listener holds connects in state 4.
    void Reach(int aStatus) {
        if (aStatus == CONF_STATUS_CONNECTING) {
            ASSERT_TRUE(m_hold.IsOk());
            m_controller.Then(ControllerAnswer(0, {Tcp("127.0.0.1", m_hold.Port())}));
        } else if (aStatus > CONF_STATUS_CONNECTING) {
            m_controller.Then(ControllerAnswer(0, {m_server.Address()}));
        }
        if (aStatus > CONF_STATUS_JOIN_REQUEST) m_server.On(101, CServerAction::Reply({JoinAnswer(0)}));
        if (aStatus > CONF_STATUS_ENROLL_REQUEST) m_server.On(106, CServerAction::Reply({EnrollAnswer(0)}));
        ASSERT_EQ(0, Join());
        // The controller's link is whole before the teardown drops it.
        if (aStatus == CONF_STATUS_PING) {
            ASSERT_TRUE(m_controller.WaitRequests(1));
        }
        for (int i = 0; i < 200 && Status() != aStatus; ++i) Kick();
        ASSERT_EQ(aStatus, Status());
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
    size_t const before = m_sink.Events().size();
    int rv = -1;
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
    if (row.m_status >= CONF_STATUS_JOIN_REQUEST) {
        EXPECT_TRUE(m_server.WaitDisconnects(1));
    }
    // Every timer of the join would have fired by now: nothing more is reported.
    Elapse(310);
    EXPECT_EQ(before, m_sink.Events().size());
    if (destroy) return;
    EXPECT_EQ(CONF_STATUS_IDLE, Status());
    OnConf([&] { rv = m_conf->ResetConference(40100); });
    EXPECT_EQ(RT_ERROR_INVALID_STATE, rv);
    // And the object joins again.
    ScriptSuccess(m_server);
    ASSERT_EQ(0, Join());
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
    size_t m_bytes;
};

class ConferenceCutTest : public ConferenceJoinTest, public ::testing::WithParamInterface<CutRow> {};

void PrintTo(CutRow const& aRow, std::ostream* aOut) {
    *aOut << aRow.m_name;
}

CutRow const kCutRows[] = {
    // Through the hand unit and the 101, then 10 bytes into the 106.
    {"InsideTheEnrolRequest", rttest::CTcpRelay::TO_TARGET,
     kConnRequest + kUnitHeader + 4 + kUnitHeader + JoinRequest(Detail()).size() + 10},
    // The server's prologue answer, then 20 bytes into the 102.
    {"InsideTheJoinAnswer", rttest::CTcpRelay::FROM_TARGET, 20},
};

TEST_P(ConferenceCutTest, ResumedConnectionLosesNothing) {
    CutRow const& row = GetParam();
    rttest::CTcpRelay relay(m_server.Port());
    ASSERT_TRUE(relay.IsOk());
    m_controller.Then(ControllerAnswer(0, {Tcp("127.0.0.1", relay.Port())}));
    m_server.On(101, CServerAction::Reply({JoinAnswer(0, MainRowAddresses())}));
    m_server.On(106, CServerAction::Reply({EnrollAnswer(0)}));
    relay.CutAfter(row.m_direction, row.m_bytes);
    ASSERT_EQ(0, Join());
    ASSERT_TRUE(relay.WaitCuts(1));
    // The link resumes 3 s after the loss is seen.
    ASSERT_TRUE(ElapseUntil(10, [&] { return m_sink.Count(CConfEvent::JOIN_CONFIRM) > 0; }));
    Elapse(3);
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
    std::pair<int, int> const rows[] = {
        {3, 51002},         {17, 51003},        {0x1000001, 51004}, {0x1000002, 51005}, {0x1001003, 51006},
        {0x1001005, 51008}, {0x1001008, 51011}, {0x1001009, 0x1001009}, {0x1001090, 51012},
        {0x1001091, 51013}, {0x9999999, 51001}, {40300, 40300},     {4, 4},
    };
    for (auto const& row : rows) EXPECT_EQ(row.second, CConference::TranslateBillingCode(row.first)) << row.first;
}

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
        EXPECT_EQ(row.m_out, CConference::MakeDataCandidates(command, static_cast<unsigned short>(row.m_in.size()),
                                                             row.m_in.data(), used, unused));
        EXPECT_EQ(row.m_used, used);
        EXPECT_EQ(row.m_unused, unused);
    }
}

}  // namespace
