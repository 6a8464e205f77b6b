// The conference's share-data group end to end: the conference on a fake controller (answering the
// conference ping and the group ping by type) and the fake conference server, its group on the fake
// share-data server, all on loopback with the hand-written bytes of ConfWire.h and FakeSDPeers.h,
// timers on the fake clock.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "AllocationHook.h"
#include "ConfJoinTest.h"
#include "SDClientRig.h"
#include "confsession.h"
#include "filemanager.h"
#include "sdservice.h"

namespace conftest {
namespace {

using rttest::CFakeSDServer;
using rttest::CSDGroupWire;
using rttest::CSDJoinAnswer;
using rttest::SDAuthRequest;
using rttest::SDGroupPingReply;

// The node IDs the fake share-data server hands out.
unsigned const kSDServerNode = 0x01000100;
unsigned const kSDLocalNode = 0x02000300;
// A group ping answer that fails the join.
int const kPingRefused = 40204;
unsigned const kHost = 0x80000000u;
unsigned const kPresenter = 0x40000000u;
unsigned const kAssistant = 0x20000000u;

// A share-data session of the tests: it waits for the group before it enrols and records the
// confirmations routed to it (file handle, block, result or length, data given).
class CSharedataTestSession : public CConfSession {
public:
    using CConfSession::CConfSession;
    int NeedSharedata() override { return 1; }
    void OnSendShareDataConfirm(unsigned aFileHandle, unsigned aBlockHandle, int aResult) override {
        m_shares.push_back({aFileHandle, aBlockHandle, static_cast<unsigned>(aResult)});
        if (m_onShare) m_onShare();
    }
    void OnRetrieveShareDataConfirm(unsigned aFileHandle, unsigned aBlockHandle, unsigned aLength,
                                    unsigned char* aData) override {
        m_retrieves.push_back({aFileHandle, aBlockHandle, aLength, aData ? 1u : 0u});
    }

    std::vector<std::vector<unsigned> > m_shares;
    std::vector<std::vector<unsigned> > m_retrieves;
    // Runs inside each share confirmation, after it was recorded.
    std::function<void()> m_onShare;
};

COrvoRosterInfo SelfAs(unsigned aRole) {
    COrvoRosterInfo self = Self();
    self.SetRole(aRole);
    return self;
}

class ConferenceSharedataTest : public ConferenceJoinTest {
protected:
    // The share-data service keeps the timer queue of the thread it first ticked on.
    ConferenceSharedataTest() { m_bProgramWorker = true; }

    void SetUp() override {
        // The store keeps the first root it was given.
        static rttest::CTempDir s_root;
        CFileManager::SetDefaultDataRoot(s_root.Path().c_str());
        ConferenceJoinTest::SetUp();
        ASSERT_TRUE(m_controllers.IsListening());
        ASSERT_TRUE(m_sdServer.IsListening());
    }

    void TearDown() override {
        OnConf([&] {
            m_sessions.clear();
            if (m_conf) IConference::DestoryInstance(m_conf);
            m_conf = nullptr;
            CSDService::Instance()->StopService();
        });
        ConferenceJoinTest::TearDown();
    }

    CConference* Conf() { return static_cast<CConference*>(m_conf); }

    // The controller answers the conference ping with the conference server and each group ping with
    // the next of aPings (the last for every later one); both servers accept.
    void Script(std::vector<int> const& aPings = {0}) {
        m_controllers.On(10111, CServerAction::Reply({ConfPingAnswer(0, {m_server.Address()}, 42)}));
        for (int result : aPings)
            m_controllers.On(10113, result ? SDGroupPingReply(result) : SDGroupPingReply(0, {m_sdServer.Address()}));
        m_server.On(101, CServerAction::Reply({JoinAnswer(0, MainRowAddresses())}));
        m_server.On(106, CServerAction::Reply({EnrollAnswer(0)}));
        m_server.On(103, CServerAction::Reply({LeaveAnswer()}));
        m_sdServer.On(413, CServerAction::Reply({CSDJoinAnswer::Accepting(kSDServerNode, kSDLocalNode).Bytes()}));
    }

    // Joins the conference as aRole and waits for its aConfirm-th join confirm.
    void JoinAs(unsigned aRole = kRole, bool aWithGroup = false, size_t aConfirm = 1) {
        int on = aWithGroup ? 1 : 0;
        OnConf([&] { m_conf->SetOption(CConference::OPT_JOIN_SDGROUP, &on); });
        ASSERT_EQ(0, Join({m_controllers.Text()}, CJoinInfo(), SelfAs(aRole)));
        ASSERT_TRUE(m_sink.WaitCount(CConfEvent::JOIN_CONFIRM, aConfirm));
        Kick();
        ASSERT_EQ(CONF_STATUS_ENROLL_SUCCESS, Status());
    }

    // Joined as kRole, the group joined at the first session's enrol and serving peers.
    void JoinServingPeers() {
        Script();
        JoinAs();
        OnConf([&] { NewSession(1); });
        ASSERT_TRUE(WaitGroupJoined());
        ASSERT_EQ(1, Listening());
    }

    // A test session of the key id, opened; with aEnroll it enrols, asking for the group.
    CSharedataTestSession* NewSession(unsigned short aId, bool aEnroll = true) {
        CSharedataTestSession* session = new CSharedataTestSession(*Conf(), CSessionKey(RT_SESS_TYPE_PD, aId));
        m_sessions.push_back(CRtAutoPtr<CSharedataTestSession>(session));
        session->OpenWith(&m_sessSink);
        if (aEnroll) EXPECT_EQ(0, session->Enroll(0, nullptr, CSessRosterInfo(COrvoSID(), 7, "me"), 0));
        return session;
    }

    bool WaitGroupJoined() {
        return WaitOnWorker([&] { return Conf()->GetSharedataStatus() == CConference::SDGROUP_JOINED; });
    }
    // The join attempt under way (if any) has ended.
    bool WaitNotJoining() {
        return WaitOnWorker([&] { return Conf()->GetSharedataStatus() != CConference::SDGROUP_JOINING; });
    }

    size_t JoinAttempts() {
        std::string const text = m_log.Text();
        std::string const line = "CConference::CreateSharedataGroup, Join Group gID=";
        size_t count = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
        return count;
    }
    // Fake seconds until the next join attempt (at most aLimit), that attempt then run to its end.
    long SecondsToNextAttempt(long aLimit = 120) {
        size_t const before = JoinAttempts();
        long waited = 0;
        while (JoinAttempts() == before && waited < aLimit) {
            Elapse(1);
            ++waited;
        }
        EXPECT_TRUE(WaitNotJoining());
        return waited;
    }

    int Listening() {
        int listening = -1;
        OnConf([&] { listening = CSDService::Instance()->IsSupportP2P(); });
        return listening;
    }
    int GroupFound(CRtString const& aGroupID) {
        int rv = -1;
        OnConf([&] {
            CRtAutoPtr<CSDCliGroup> group;
            rv = CSDService::Instance()->FindGroup(aGroupID, group, 0);
        });
        return rv;
    }

    // 10113 of the main row's group: cluster, group ID, the user, an empty string, the user's area,
    // the group's area, then the group block: ID, type 0, name, P2P flag, area, reserved.
    static std::string GroupPing(unsigned aP2P) {
        return CWireBytes()
            .U16(10113)
            .Str("")
            .Str("1001")
            .U32(kSiteId)
            .U32(kUserId)
            .Str("")
            .Str("east")
            .Str("north")
            .Str("1001")
            .U16(0)
            .Str("weekly")
            .U32(aP2P)
            .Str("north")
            .Str("");
    }
    // 413 of the main row's group with the listen address given (empty while not listening).
    static std::string GroupJoin(unsigned aP2P, std::string const& aIp = "", unsigned aPort = 0) {
        CSDGroupWire group;
        group.m_id = "1001";
        group.m_name = "weekly";
        group.m_p2p = aP2P;
        return SDAuthRequest(413, 0, 0, group, aIp, aPort, aIp.empty() ? 0 : 2);
    }

    // A controller that tells the two pings apart by type.
    CFakeConfServer m_controllers;
    CFakeSDServer m_sdServer;
    CRecordingSessionSink m_sessSink;
    // Made and released on the conference's thread.
    std::vector<CRtAutoPtr<CSharedataTestSession> > m_sessions;
};

TEST_F(ConferenceSharedataTest, Option4104JoinsTheGroupWithTheConference) {
    Script();
    JoinAs(kRole, true);
    ASSERT_TRUE(WaitGroupJoined());
    // Made with the ping, before the command connection: no address to serve peers on yet.
    EXPECT_EQ(std::vector<std::string>{GroupPing(1)}, m_controllers.RequestsOf(10113));
    EXPECT_EQ(std::vector<std::string>{GroupJoin(1)}, m_sdServer.RequestsOf(413));
    EXPECT_EQ(0, Listening());
    // A session asking now is told at once and starts no second join.
    OnConf([&] {
        EXPECT_NE(nullptr, Conf()->GetFileService());
        CSharedataTestSession* session = NewSession(1);
        EXPECT_EQ(SESSION_STATUS_ENROLLING, session->GetStatus());
        EXPECT_EQ(0, Conf()->CreateSharedataGroup(nullptr));
    });
    Kick();
    EXPECT_EQ(1u, JoinAttempts());
    EXPECT_EQ(1u, m_controllers.RequestsOf(10113).size());
    EXPECT_TRUE(m_server.WaitRequests(3));
    EXPECT_EQ(1u, m_server.RequestsOf(201).size());
}

TEST_F(ConferenceSharedataTest, SessionsWaitingForTheGroupShareOneJoinAndEnrolInTurn) {
    Script();
    JoinAs();
    OnConf([&] {
        NewSession(1);
        NewSession(2);
        EXPECT_EQ(SESSION_STATUS_SDGP_CONNECTING, m_sessions[0]->GetStatus());
        EXPECT_EQ(SESSION_STATUS_SDGP_CONNECTING, m_sessions[1]->GetStatus());
        EXPECT_EQ(nullptr, Conf()->GetFileService());
    });
    ASSERT_TRUE(WaitGroupJoined());
    EXPECT_EQ(1u, JoinAttempts());
    EXPECT_EQ(1u, m_controllers.RequestsOf(10113).size());
    EXPECT_EQ(1u, m_sdServer.RequestsOf(413).size());
    OnConf([&] {
        EXPECT_EQ(SESSION_STATUS_ENROLLING, m_sessions[0]->GetStatus());
        EXPECT_EQ(SESSION_STATUS_ENROLLING, m_sessions[1]->GetStatus());
    });
    // The enrol requests go out in the order the sessions asked: the key id follows the header's
    // 32 bytes.
    ASSERT_TRUE(m_server.WaitRequests(4));
    std::vector<std::string> const enrols = m_server.RequestsOf(201);
    ASSERT_EQ(2u, enrols.size());
    EXPECT_EQ(1, CFakeConfServer::TypeOf(enrols[0], 32));
    EXPECT_EQ(2, CFakeConfServer::TypeOf(enrols[1], 32));
}

// A role at the join decides whether the group serves peers on the command connection's address.
struct CRoleRow {
    unsigned m_role;
    unsigned m_p2p;
};

class ConferenceSharedataRoleTest : public ConferenceSharedataTest,
                                    public ::testing::WithParamInterface<CRoleRow> {};

TEST_P(ConferenceSharedataRoleTest, ARoleAtTheJoinDecidesP2PAndTheListener) {
    CRoleRow const row = GetParam();
    Script();
    JoinAs(row.m_role);
    OnConf([&] { NewSession(1); });
    ASSERT_TRUE(WaitGroupJoined());
    EXPECT_EQ(std::vector<std::string>{GroupPing(row.m_p2p)}, m_controllers.RequestsOf(10113));
    EXPECT_EQ(static_cast<int>(row.m_p2p), Listening());
    TransportAddress listen;
    OnConf([&] {
        EXPECT_EQ(row.m_p2p, Conf()->GetOptionFlags() & CConference::OPTION_P2P);
        listen = CSDService::Instance()->GetLocalAddress();
    });
    if (row.m_p2p) {
        EXPECT_EQ("127.0.0.1", listen.ip);
        EXPECT_NE(0, listen.port);
        EXPECT_EQ(std::vector<std::string>{GroupJoin(1, "127.0.0.1", listen.port)}, m_sdServer.RequestsOf(413));
    } else {
        EXPECT_EQ(std::vector<std::string>{GroupJoin(0)}, m_sdServer.RequestsOf(413));
    }
}

INSTANTIATE_TEST_SUITE_P(Roles, ConferenceSharedataRoleTest,
                         ::testing::Values(CRoleRow{kRole, 1}, CRoleRow{0x10000000u, 1}, CRoleRow{kHost | 0x80, 0},
                                           CRoleRow{kPresenter, 0}, CRoleRow{kAssistant, 0}));

TEST_F(ConferenceSharedataTest, OnlyTheOwnRoleBecomingHostStopsServingPeers) {
    JoinServingPeers();
    ASSERT_FALSE(HasFatalFailure());
    auto p2p = [&] {
        unsigned bit = 0;
        OnConf([&] { bit = Conf()->GetOptionFlags() & CConference::OPTION_P2P; });
        return bit;
    };
    Deliver(Conf(), FromTop(112).Sid(kNodeId + 1).U32(kRole).U32(kHost));
    Deliver(Conf(), FromTop(112).Sid(kNodeId).U32(kRole).U32(0x10000000u));
    EXPECT_EQ(1, Listening());
    EXPECT_EQ(1u, p2p());
    Deliver(Conf(), FromTop(112).Sid(kNodeId).U32(0x10000000u).U32(kAssistant));
    EXPECT_EQ(0, Listening());
    EXPECT_EQ(0u, p2p());
    EXPECT_TRUE(Logged("CConference::ChangeRoleService, update p2p support as role change: 536870912"));
    // Only the option turns it on again; the listener stays off.
    int on = 1;
    OnConf([&] { EXPECT_EQ(0, m_conf->SetOption(CConference::OPT_P2P, &on)); });
    EXPECT_EQ(1u, p2p());
    EXPECT_EQ(0, Listening());
}

TEST_F(ConferenceSharedataTest, FailedJoinsBackOffFromOneSecondToAMinuteAndSuccessResetsIt) {
    // Three refusals, a success, then refusals for ever.
    Script({kPingRefused, kPingRefused, kPingRefused, 0, kPingRefused});
    JoinAs(kRole, true);
    ASSERT_TRUE(WaitNotJoining());
    EXPECT_EQ(1u, JoinAttempts());
    EXPECT_TRUE(Logged("CConference::OnJoinSDGroup, group can't connect!  retry... gID=1001,aResult=40204"));
    EXPECT_EQ(1, SecondsToNextAttempt());
    EXPECT_EQ(2, SecondsToNextAttempt());
    EXPECT_EQ(4, SecondsToNextAttempt());
    ASSERT_TRUE(WaitGroupJoined());
    // The server link drops; the group's own new ping is refused: the back-off starts over.
    m_sdServer.CloseLinks();
    ASSERT_TRUE(WaitOnWorker([&] { return Conf()->GetSharedataStatus() == CConference::SDGROUP_IDLE; }));
    std::vector<long> gaps;
    for (int i = 0; i < 8; ++i) gaps.push_back(SecondsToNextAttempt());
    EXPECT_EQ((std::vector<long>{1, 2, 4, 8, 16, 32, 60, 60}), gaps);
    EXPECT_EQ(12u, JoinAttempts());
    // The teardown cancels the pending retry.
    OnConf([&] { EXPECT_EQ(0, m_conf->ResetConference(0)); });
    Elapse(120);
    EXPECT_EQ(12u, JoinAttempts());
}

// A group the service cannot make is a failed join like a refused one: retried after the back-off.
TEST_F(ConferenceSharedataTest, AGroupThatCannotBeMadeIsRetriedAfterTheBackOff) {
    Script();
    JoinAs();
    OnConf([&] {
        // The store runs again (the last teardown stopped it) before memory runs out for the group.
        ISDGroup* warm = nullptr;
        ASSERT_EQ(0, ISDService::Instance()->CreateGroup("2002", CCmUserID(kSiteId, 9), nullptr, warm));
        ISDService::Instance()->DestoryGroup(warm);
        warm->ReleaseReference();
        rttest::WithNothrowObjectFailing(0, [&] { EXPECT_EQ(0, Conf()->CreateSharedataGroup(nullptr)); });
        EXPECT_EQ(CConference::SDGROUP_IDLE, Conf()->GetSharedataStatus());
    });
    EXPECT_TRUE(Logged("CConference::CreateSharedataGroup, no group for gID=1001"));
    EXPECT_EQ(0u, JoinAttempts());
    EXPECT_EQ(1, SecondsToNextAttempt());
    ASSERT_TRUE(WaitGroupJoined());
    EXPECT_EQ(1u, JoinAttempts());
    EXPECT_EQ(1u, m_sdServer.RequestsOf(413).size());
    EXPECT_EQ(0, GroupFound("1001"));
}

TEST_F(ConferenceSharedataTest, TheTeardownDestroysTheGroup) {
    Script();
    JoinAs(kRole, true);
    ASSERT_TRUE(WaitGroupJoined());
    ASSERT_EQ(0, GroupFound("1001"));
    OnConf([&] { EXPECT_EQ(0, m_conf->ResetConference(0)); });
    EXPECT_EQ(RT_ERROR_NOT_FOUND, GroupFound("1001"));
    EXPECT_TRUE(m_sdServer.WaitDisconnects(1));
    OnConf([&] {
        EXPECT_EQ(nullptr, Conf()->GetFileService());
        EXPECT_EQ(CConference::SDGROUP_IDLE, Conf()->GetSharedataStatus());
    });
    // The same object joins again with a new group.
    JoinAs(kRole, true, 2);
    ASSERT_TRUE(WaitGroupJoined());
    EXPECT_EQ(0, GroupFound("1001"));
    EXPECT_EQ(2u, m_sdServer.RequestsOf(413).size());
}

TEST_F(ConferenceSharedataTest, ADestroyingLeaveStopsTheShareDataOfEveryConference) {
    JoinServingPeers();
    ASSERT_FALSE(HasFatalFailure());
    // Another conference's group in the same process.
    rttest::CSDGroupSinkRecorder otherSink;
    ISDGroup* other = nullptr;
    OnConf([&] { EXPECT_EQ(0, ISDService::Instance()->CreateGroup("2002", CCmUserID(kSiteId, 9), &otherSink, other)); });
    ASSERT_EQ(0, Leave(ConfSysErrCode_User_Leave_Destroy));
    EXPECT_EQ(CONF_STATUS_IDLE, Status());
    EXPECT_EQ(0, Listening());
    EXPECT_EQ(RT_ERROR_NOT_FOUND, GroupFound("1001"));
    EXPECT_EQ(RT_ERROR_NOT_FOUND, GroupFound("2002"));
    EXPECT_TRUE(m_server.WaitRequests(4));
    EXPECT_EQ(1u, m_server.RequestsOf(103).size());
    Kick();
    EXPECT_EQ(0u, m_sink.Of(CConfEvent::LEAVE_CONFIRM).size());
    OnConf([&] { other->ReleaseReference(); });
}

// Maps the session's user id as the server's channel update maps it.
void MapUserID(CConference& aConference, CConfSession* aSession, unsigned aUserID) {
    CUpdateChannel map(COrvoChannel(COrvoSID(aUserID), COrvoSID(kNodeId), 1, "sd", 0), COrvoSID(),
                       CConference::UPDATE_CHANNEL_SUB);
    aConference.UpdateSessionChannel(aSession, 1, &map, 1, 0);
}

TEST_F(ConferenceSharedataTest, ConfirmationsReachTheSessionOfTheirUserID) {
    Script();
    JoinAs(kRole, true);
    ASSERT_TRUE(WaitGroupJoined());
    unsigned const first = kNodeId | 0x11;
    unsigned const second = kNodeId | 0x12;
    OnConf([&] {
        for (unsigned id : {first, second}) MapUserID(*Conf(), NewSession(static_cast<unsigned short>(id & 0xFF), false), id);
        ISDFileService* service = Conf()->GetFileService();
        ASSERT_NE(nullptr, service);
        unsigned const file = service->GetNewFileID("doc", 1, 4);
        ASSERT_NE(0u, file);
        unsigned char bytes[5] = {1, 2, 3, 4, 5};
        // Kept locally: confirmed before the call returns.
        EXPECT_EQ(0, service->ShareBlock(COrvoSID(second), file, 2, 5, bytes, SDDATA_PRIORITY_NORMAL, 0));
        EXPECT_EQ(0, service->ShareBlock(COrvoSID(first), file, 1, 5, bytes, SDDATA_PRIORITY_NORMAL, 0));
        EXPECT_EQ(0, service->ShareBlock(COrvoSID(kNodeId | 0x13), file, 3, 5, bytes, SDDATA_PRIORITY_NORMAL, 0));
        // Block 0 does not exist: confirmed empty at once.
        service->RetrieveBlock(COrvoSID(second), file, 0, SDDATA_PRIORITY_NORMAL);
        EXPECT_EQ((std::vector<std::vector<unsigned> >{{file, 1, 0}}), m_sessions[0]->m_shares);
        EXPECT_EQ((std::vector<std::vector<unsigned> >{{file, 2, 0}}), m_sessions[1]->m_shares);
        EXPECT_TRUE(m_sessions[0]->m_retrieves.empty());
        EXPECT_EQ((std::vector<std::vector<unsigned> >{{file, 0, 0, 0}}), m_sessions[1]->m_retrieves);
    });
}

TEST_F(ConferenceSharedataTest, ASessionTearingTheConferenceDownInsideAConfirmationLeavesTheGroupWhole) {
    Script();
    JoinAs(kRole, true);
    ASSERT_TRUE(WaitGroupJoined());
    OnConf([&] {
        CSharedataTestSession* session = NewSession(0x11, false);
        MapUserID(*Conf(), session, kNodeId | 0x11);
        session->m_onShare = [&] { m_conf->ResetConference(0); };
        ISDFileService* service = Conf()->GetFileService();
        ASSERT_NE(nullptr, service);
        unsigned const file = service->GetNewFileID("doc", 1, 4);
        unsigned char bytes[3] = {1, 2, 3};
        service->ShareBlock(COrvoSID(kNodeId | 0x11), file, 1, 3, bytes, SDDATA_PRIORITY_NORMAL, 0);
        EXPECT_EQ(1u, session->m_shares.size());
        EXPECT_EQ(nullptr, Conf()->GetFileService());
    });
    EXPECT_EQ(CONF_STATUS_IDLE, Status());
    EXPECT_EQ(RT_ERROR_NOT_FOUND, GroupFound("1001"));
}

}  // namespace
}  // namespace conftest
