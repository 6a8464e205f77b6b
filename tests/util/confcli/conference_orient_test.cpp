// Joins in mode 1 end to end: the fake controller answers the public-address and ping-server
// requests before the join ping, fake ping servers are timed on the fake clock, and each row
// checks the area the join ping carries and the one confirm that ends the join.
#include <functional>

#include "AllocationHook.h"
#include "ConfJoinTest.h"
#include "MMToolStandIn.h"
#include "PingServerPeer.h"
#include "RtConnectorThreadProxy.h"

namespace {

using namespace conftest;
using rttest::CFakePingServer;

char const kPubAddr[] = "198.51.100.4";
unsigned const kThreshold = 50;

std::string PublicAddressAnswer(std::string const& aAddress) {
    return CWireBytes().U16(10116).Str(aAddress);
}

struct CPingServerEntry {
    std::string m_area;
    std::string m_address;
};

// 10118: the provider's name and its ping servers (area, address), an empty second record, a word.
std::string PingServerAnswer(std::string const& aIsp, std::vector<CPingServerEntry> const& aServers) {
    CWireBytes wire;
    wire.U16(10118).Str(aIsp).U32(static_cast<uint32_t>(aServers.size()));
    for (CPingServerEntry const& entry : aServers) wire.Str(entry.m_area).Str(entry.m_address);
    return wire.Str("").U32(0).U32(1);
}

class ConferenceOrientTest;

// How the ping server of the row behaves.
enum EPingServer { PS_AT_ONCE, PS_SILENT, PS_AT_THRESHOLD };

struct OrientRow {
    char const* m_name;
    bool m_first;
    unsigned m_threshold;
    EPingServer m_pingServer;
    // Later joins: the remembered area; the controller's address (empty: unchanged).
    std::string m_lastArea;
    std::string m_newAddress;
    // First joins: the provider and whether it names the ping servers.
    std::string m_isp;
    bool m_servers;
    bool m_controllerSilent;
    // Expected: the confirm's result, the area of the join ping (none: no join ping), the three
    // strings of the confirm, and whether the ping server was timed.
    int m_result;
    std::string m_pingArea;
    bool m_reported;  // the confirm carries the orientation's address, area and ping server
    bool m_timed;
};

void PrintTo(OrientRow const& aRow, std::ostream* aOut) {
    *aOut << aRow.m_name;
}

class ConferenceOrientTest : public ConferenceJoinTest, public ::testing::WithParamInterface<OrientRow> {
protected:
    void SetUp() override {
        m_threshold = GetParam().m_threshold;
        ConferenceJoinTest::SetUp();
        ASSERT_TRUE(m_fast.Start());
        ASSERT_TRUE(m_silent.Start());
        if (GetParam().m_pingServer == PS_AT_ONCE) m_fast.AnswerAtOnce();
    }

    int JoinMode1(CJoinInfo aInfo) {
        aInfo.m_mode = CJoinInfo::JOIN_MODE_ORIENT;
        int rv = -1;
        OnConf([&] {
            CRtString controller = m_controller.Text();
            rv = m_conf->JoinConference(Detail(), Self(), 1, &controller, 0, kJoinFlag, 1, aInfo);
        });
        return rv;
    }

    // The join pings the controller saw (the orientation's requests left out).
    std::vector<std::string> JoinPings() {
        std::vector<std::string> out;
        for (std::string const& request : m_controller.Requests())
            if (CFakeConfServer::TypeOf(request) == 10111) out.push_back(request);
        return out;
    }

    // One join ping carrying aArea; none when it is empty.
    void ExpectJoinPing(std::string const& aArea) {
        std::vector<std::string> const pings = JoinPings();
        if (aArea.empty()) {
            EXPECT_TRUE(pings.empty());
        } else {
            ASSERT_EQ(1u, pings.size());
            EXPECT_EQ(ConfPingRequest(Detail(), 0, aArea), pings[0]);
        }
    }

    CFakePingServer m_fast;
    CFakePingServer m_silent;
};

TEST_P(ConferenceOrientTest, EndsInOneConfirm) {
    OrientRow const& row = GetParam();
    CFakePingServer& timed = row.m_pingServer == PS_SILENT ? m_silent : m_fast;
    CJoinInfo info;
    if (row.m_controllerSilent) {
        m_controller.Then(CServerAction::Silent());
    } else if (row.m_first) {
        m_controller.Then(CServerAction::Reply({PublicAddressAnswer(kPubAddr)}));
        // The same fast server under two areas, a silent one listed first.
        std::vector<CPingServerEntry> servers = {
            {"north", m_silent.Address()}, {"south", timed.Address()}, {"south2", timed.Address()}};
        m_controller.Then(CServerAction::Reply(
            {PingServerAnswer(row.m_isp, row.m_servers ? servers : std::vector<CPingServerEntry>())}));
    } else {
        info.m_lastPubAddr = kPubAddr;
        info.m_lastUserArea = row.m_lastArea;
        info.m_lastPingSvrAddr = timed.Address();
        m_controller.Then(CServerAction::Reply(
            {PublicAddressAnswer(row.m_newAddress.empty() ? kPubAddr : row.m_newAddress)}));
    }
    m_controller.Then(CServerAction::Reply({ConfPingAnswer(0, {m_server.Address()}, 42)}));
    m_server.On(101, CServerAction::Reply({JoinAnswer(0, MainRowAddresses())}));
    m_server.On(106, CServerAction::Reply({EnrollAnswer(0)}));
    bool unreachable = false;
    size_t addresses = 0;
    m_sink.m_OnEvent = [&](CConfEvent const&) {
        TransportAddressList list;
        if (m_conf->GetJoinConferenceErrorInfo(unreachable, list) == 0) addresses = list.size();
    };

    ASSERT_EQ(0, JoinMode1(info));
    EXPECT_EQ(CONF_STATUS_ORIENTING, Status());
    if (row.m_pingServer == PS_AT_THRESHOLD) {
        // Every pass answered in exactly the threshold time: never fast enough.
        for (size_t pass = 0; pass < 4; ++pass) {
            ASSERT_TRUE(timed.WaitProbes(pass + 1)) << pass;
            m_clock.Advance(CRtTimeValue(0, static_cast<long>(kThreshold) * 1000));
            timed.Release();
            ASSERT_TRUE(timed.WaitAfter(pass, 1));
            // The silent server of the list holds the pass until its timer.
            Elapse(2);
        }
    }
    // The controller's answers travel over real sockets: they are waited for before the fake clock
    // moves, or a loaded machine sees the 8 s response time-out first. A pass holding a silent
    // server needs the clock; a row without one ends on its own.
    if (!row.m_controllerSilent) {
        if (row.m_pingServer == PS_SILENT || (row.m_first && row.m_servers)) {
            ASSERT_TRUE(m_silent.WaitProbes(1));
            // An answer is timed on the fake clock: its speed record shows it was taken.
            if (row.m_pingServer == PS_AT_ONCE) ASSERT_TRUE(timed.WaitAfter(0, 1));
        } else
            m_sink.WaitCount(CConfEvent::JOIN_CONFIRM);
    }
    ASSERT_TRUE(ElapseUntil(60, [&] { return m_sink.Count(CConfEvent::JOIN_CONFIRM) == 1; }));
    Elapse(2);
    std::vector<CConfEvent> const confirms = m_sink.Of(CConfEvent::JOIN_CONFIRM);
    ASSERT_EQ(1u, confirms.size());
    CConfEvent const& confirm = confirms[0];
    EXPECT_EQ(row.m_result, confirm.m_nResult);
    ExpectJoinPing(row.m_pingArea);
    if (row.m_reported) {
        std::string const area = row.m_first ? row.m_pingArea : row.m_lastArea;
        std::string const server = row.m_first && !row.m_servers ? "" : timed.Address();
        EXPECT_EQ(kPubAddr, confirm.m_pubAddr);
        EXPECT_EQ(area, confirm.m_userArea);
        EXPECT_EQ(server, confirm.m_pingSvrAddr);
    } else {
        EXPECT_EQ("", confirm.m_pubAddr + confirm.m_userArea + confirm.m_pingSvrAddr);
    }
    if (row.m_controllerSilent) {
        EXPECT_TRUE(unreachable);
        EXPECT_EQ(1u, addresses);
    }
    // A repeated address is pinged once a pass; a row without a speed ping times nothing.
    if (row.m_timed) {
        EXPECT_GE(timed.Probes(), 1u);
    } else {
        EXPECT_EQ(0u, m_fast.Probes() + m_silent.Probes());
    }
    if (row.m_timed && row.m_first && row.m_pingServer == PS_AT_ONCE && row.m_threshold > 0) {
        EXPECT_EQ(1u, timed.Probes());
    }
    EXPECT_EQ(row.m_result == 0 ? CONF_STATUS_ENROLL_SUCCESS : CONF_STATUS_IDLE, Status());
}

// name, first, threshold, ping server, last area, new address, isp, servers, controller silent,
// result, join ping area, reported, timed
INSTANTIATE_TEST_SUITE_P(
    Rows, ConferenceOrientTest,
    ::testing::Values(OrientRow{"FirstFastestGivesItsArea", true, kThreshold, PS_AT_ONCE, "", "", "isp-a",
                                true, false, 0, "south", true, true},
                      OrientRow{"FirstThresholdZero", true, 0, PS_AT_ONCE, "", "", "isp-a", true, false, 0,
                                "other", false, true},
                      OrientRow{"FirstExactlyThreshold", true, kThreshold, PS_AT_THRESHOLD, "", "", "isp-a",
                                true, false, 0, "other", false, true},
                      OrientRow{"FirstSilentPingServers", true, kThreshold, PS_SILENT, "", "", "isp-a", true,
                                false, 0, "other", false, true},
                      OrientRow{"FirstNoServersProviderOther", true, kThreshold, PS_AT_ONCE, "", "", "other",
                                false, false, 0, "other", true, false},
                      OrientRow{"FirstNoServersOtherProvider", true, kThreshold, PS_AT_ONCE, "", "", "isp-a",
                                false, false, 0, "other", false, false},
                      OrientRow{"FirstControllerSilent", true, kThreshold, PS_AT_ONCE, "", "", "", false,
                                true, 40100, "", false, false},
                      OrientRow{"LaterFastKeepsTheLastValues", false, kThreshold, PS_AT_ONCE, "west", "", "",
                                false, false, 0, "west", true, true},
                      OrientRow{"LaterAreaOtherPingsNothing", false, kThreshold, PS_AT_ONCE, "other", "", "",
                                false, false, 0, "other", true, false},
                      OrientRow{"LaterAddressChanged", false, kThreshold, PS_AT_ONCE, "west", "203.0.113.9",
                                "", false, false, 40102, "", false, false},
                      OrientRow{"LaterThresholdZero", false, 0, PS_AT_ONCE, "west", "", "", false, false,
                                40100, "", false, true},
                      OrientRow{"LaterSilentPingServer", false, kThreshold, PS_SILENT, "west", "", "", false,
                                false, 40100, "", false, true},
                      OrientRow{"LaterControllerSilent", false, kThreshold, PS_AT_ONCE, "west", "", "", false,
                                true, 40100, "", false, false}),
    [](::testing::TestParamInfo<OrientRow> const& aInfo) { return std::string(aInfo.param.m_name); });

// The speed-ping pass cannot start: its last connector cannot be made, after any other ping of the
// pass has started. The orientation reports at once, the fake clock never moving: a first join goes
// on with the area "other" (3), a later one ends (4).
class ConferenceOrientPassTest : public ConferenceOrientTest {};

TEST_P(ConferenceOrientPassTest, ThatCannotStartIsReportedAtOnce) {
    OrientRow const& row = GetParam();
    CJoinInfo info;
    if (row.m_first) {
        m_controller.Then(CServerAction::Reply({PublicAddressAnswer(kPubAddr)}));
    } else {
        info.m_lastPubAddr = kPubAddr;
        info.m_lastUserArea = row.m_lastArea;
        info.m_lastPingSvrAddr = m_fast.Address();
    }
    // The orientation's last answer is sent by hand once the connector is set to fail.
    m_controller.Then(CServerAction::Silent());
    m_controller.Then(CServerAction::Reply({ConfPingAnswer(0, {m_server.Address()}, 42)}));
    m_server.On(101, CServerAction::Reply({JoinAnswer(0, MainRowAddresses())}));
    m_server.On(106, CServerAction::Reply({EnrollAnswer(0)}));

    ASSERT_EQ(0, JoinMode1(info));
    ASSERT_TRUE(m_controller.WaitRequests(row.m_first ? 2 : 1));
    // A first join's pass starts one of its two servers before the other's connector fails; a later
    // join's one ping fails.
    rttest::FailOneNothrowObject(sizeof(CRtConnectorThreadProxy), row.m_first ? 1 : 0);
    m_controller.SendToAll(row.m_first ? PingServerAnswer(row.m_isp, {{"north", m_silent.Address()},
                                                                      {"south", m_fast.Address()}})
                                       : PublicAddressAnswer(kPubAddr));
    ASSERT_TRUE(m_sink.WaitCount(CConfEvent::JOIN_CONFIRM));
    EXPECT_EQ(0u, rttest::g_failNothrowSize.load());
    std::vector<CConfEvent> const confirms = m_sink.Of(CConfEvent::JOIN_CONFIRM);
    ASSERT_EQ(1u, confirms.size());
    EXPECT_EQ(row.m_result, confirms[0].m_nResult);
    EXPECT_TRUE(Logged(row.m_first ? "CConference::OnFirstResult, result=3"
                                   : "CConference::OnNonFirstResult, result=4"));
    ExpectJoinPing(row.m_pingArea);
    // The ping that had started was released with its pass: it never probes.
    EXPECT_EQ(0u, m_fast.Probes() + m_silent.Probes());
}

// name, first, threshold, ping server, last area, new address, isp, servers, controller silent,
// result, join ping area, reported, timed
INSTANTIATE_TEST_SUITE_P(Rows, ConferenceOrientPassTest,
                         ::testing::Values(OrientRow{"FirstGoesOnWithAreaOther", true, kThreshold, PS_AT_ONCE,
                                                     "", "", "isp-a", true, false, 0, "other", false, false},
                                           OrientRow{"LaterEnds", false, kThreshold, PS_AT_ONCE, "west", "",
                                                     "", false, false, 40100, "", false, false}),
                         [](::testing::TestParamInfo<OrientRow> const& aInfo) {
                             return std::string(aInfo.param.m_name);
                         });

// The orientation holds its conference: a mode-1 conference that joined, published, left and was
// deleted is really deleted, and its publisher stopped and destroyed.
TEST_F(ConferenceJoinTest, AModeOneConferenceIsDeletedWithItsPublisher) {
    mmtool::Reset();
    m_controller.Then(CServerAction::Reply({PublicAddressAnswer(kPubAddr)}));
    m_controller.Then(CServerAction::Reply({PingServerAnswer("other", {})}));
    ScriptSuccess(m_server);
    CJoinInfo info;
    info.m_mode = CJoinInfo::JOIN_MODE_ORIENT;
    int rv = -1;
    OnConf([&] {
        CRtString controller = m_controller.Text();
        rv = m_conf->JoinConference(Detail(), Self(), 1, &controller, 0, kJoinFlag, 0, info);
    });
    ASSERT_EQ(0, rv);
    ASSERT_TRUE(ElapseUntil(20, [&] { return m_sink.Count(CConfEvent::JOIN_CONFIRM) == 1; }));
    Kick();
    ASSERT_EQ(CONF_STATUS_ENROLL_SUCCESS, Status());
    OnConf([&] { m_conf->StartRtmpSend("rtmp://127.0.0.1/live", "live", "s1"); });
    EXPECT_EQ(0, Leave(40501));
    ASSERT_TRUE(m_sink.WaitCount(CConfEvent::LEAVE_CONFIRM));
    OnConf([&] {
        IConference::DestoryInstance(m_conf);
        m_conf = nullptr;
    });
    Kick();
    EXPECT_TRUE(Logged("CConference::~CConference, confID=1001"));
    ASSERT_EQ(1u, mmtool::CallsOf("StopPublisher").size());
    ASSERT_EQ(1u, mmtool::CallsOf("DestroyQXNRTMPPublisher").size());
    EXPECT_EQ(mmtool::CallsOf("Init")[0].m_object, mmtool::CallsOf("DestroyQXNRTMPPublisher")[0].m_object);
}

}  // namespace
