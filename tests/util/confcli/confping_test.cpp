// The controller pings of a join against fake controllers on loopback: the join ping's walk over the
// controllers and their redirects, the main conference's server ID in a sub-conference's request,
// and the orientation pings, which complete once with their answers in either order and count a
// controller that leaves them half answered as silent.
#include "confping.h"

#include <memory>

#include "ConfTestKit.h"
#include "FakeConfServer.h"
#include "FakeController.h"
#include "LogCapture.h"
#include "conference.h"
#include "confprovider.h"

namespace {

using namespace conftest;
using rttest::CFakeController;
using rttest::CServerAction;

// The address request is the bare 16-bit type with no body, so the whole expected message is two
// bytes.
std::string const kPublicAddressRequest = rttest::CWireBytes().U16(10115);
// Unlike the address request, this one has a body: a 32-bit 1 after the type.
std::string const kPingServerRequest = rttest::CWireBytes().U16(10117).U32(1);

std::string PublicAddressAnswer(std::string const& aAddress) {
    return rttest::CWireBytes().U16(10116).Str(aAddress);
}

// 10118: two provider records (name, count, each area and ping-server address) and a word.
std::string PingServerAnswer() {
    // The first record has two area and address pairs, the second a count of 0 and so no pairs at
    // all, with the closing word right after it. The orientation test expects isp-a with 2 servers
    // from these bytes.
    return rttest::CWireBytes()
        .U16(10118)
        .Str("isp-a")
        .U32(2)
        .Str("east")
        .Str("10.1.1.1:9000")
        .Str("west")
        .Str("10.1.1.2:9000")
        .Str("isp-b")
        .U32(0)
        .U32(3);
}

// One event type serves both pings. A failure leaves the text fields empty, and a success of the
// non-first ping fills in the address alone.
struct COrientEvent {
    enum EKind { SUCCESS, FAILURE } m_Kind;
    std::string m_address;
    std::string m_isp;
    size_t m_servers = 0;
};

// Both sink interfaces meet in one log, so the parameterized test can count outcomes the same way
// whichever ping it started.
class COrientSink : public IConfPingFirstSink,
                    public IConfPingNonFirstSink,
                    public rttest::CEventLogT<COrientEvent> {
public:
    void OnPingFailure() override { Add({COrientEvent::FAILURE, "", "", 0}); }
    // Keeps the provider's name and the number of its servers only, which is enough to show that
    // the second answer was read: isp-a and 2 for PingServerAnswer.
    void OnPingSuccess(CRtString const& aAddress, IspPingServersInfo const& aIsp) override {
        Add({COrientEvent::SUCCESS, aAddress, aIsp.isp, aIsp.servers.size()});
    }
    void OnPingSuccess(CRtString const& aAddress) override { Add({COrientEvent::SUCCESS, aAddress, "", 0}); }
};

class ConfPingTest : public CConfThreadTest {
protected:
    // The base is set up first because MakeConference runs its work through OnConf.
    void SetUp() override {
        CConfThreadTest::SetUp();
        m_conf = MakeConference("1001");
    }
    void TearDown() override {
        // The pings were built with a conference pointer, so they are let go before the
        // conferences are destroyed. Both steps run on the conference thread, where the objects
        // were made.
        OnConf([&] {
            m_first = nullptr;
            m_nonFirst = nullptr;
            for (IConference* conf : m_confs) IConference::DestoryInstance(conf);
        });
        CConfThreadTest::TearDown();
    }

    // The user is the same for all conferences here, so a test must pass a new ID each time: a
    // repeated one would be answered with RT_ERROR_FOUND instead of 0. The object goes into
    // m_confs for TearDown, so a test must not destroy it itself.
    CConference* MakeConference(char const* aId) {
        IConference* conf = nullptr;
        OnConf([&] { EXPECT_EQ(0, IConference::CreateInstance(aId, CCmUserID(kSiteId, kUserId), 0, &m_sink, conf)); });
        m_confs.push_back(conf);
        return static_cast<CConference*>(conf);
    }

    // The controllers are held by pointer, so a reference returned here stays valid when later
    // calls make the vector grow.
    CFakeController& NewController() {
        m_controllers.emplace_back(new CFakeController());
        EXPECT_TRUE(m_controllers.back()->IsListening());
        return *m_controllers.back();
    }

    // Returns only what JoinConference says at once. The outcome of the join comes later as a
    // JOIN_CONFIRM event in m_sink, which is why callers check for 0 first and then wait. The -1
    // remains if the call did not run.
    int Join(CConference* aConf, std::vector<CFakeController*> const& aControllers, CConfDetailInfo const& aDetail) {
        int rv = -1;
        OnConf([&] {
            std::vector<CRtString> texts;
            for (CFakeController* controller : aControllers) texts.push_back(controller->Text());
            rv = aConf->JoinConference(aDetail, Self(), static_cast<unsigned short>(texts.size()), texts.data(), 0, 0,
                                       0, CJoinInfo());
        });
        return rv;
    }

    // Searches everything m_log has captured so far, so it tells that a text was logged, not when
    // or how often.
    bool Logged(std::string const& aText) { return m_log.Text().find(aText) != std::string::npos; }

    rttest::CLogCapture m_log;
    std::vector<std::unique_ptr<CFakeController> > m_controllers;
    CRecordingConfSink m_sink;
    std::vector<IConference*> m_confs;
    CConference* m_conf = nullptr;
    COrientSink m_orient;
    // A ping goes on after StartPing has returned, so it is held by the fixture instead of by the
    // lambda that starts it.
    CRtAutoPtr<CConfPingFirst> m_first;
    CRtAutoPtr<CConfPingNonFirst> m_nonFirst;
};

TEST_F(ConfPingTest, SevenControllersArePingedFiveKept) {
    std::vector<CFakeController*> controllers;
    for (int i = 0; i < 7; ++i) {
        controllers.push_back(&NewController());
        // Each closes on its request but the last, which answers with a billing code.
        controllers.back()->Then(i < 6 ? CServerAction::Close()
                                       : CServerAction::Reply({ConfPingAnswer(3)}));
    }
    std::vector<CRtString> texts;
    for (CFakeController* controller : controllers) texts.push_back(controller->Text());
    OnConf([&] {
        // This ping is built only to look at its lists and is not started. Of seven controllers it
        // keeps five, while its server list has all seven.
        CRtAutoPtr<CConfPing> ping(new CConfPing(7, texts.data(), 0, m_conf));
        EXPECT_EQ(5, ping->GetControllerCount());
        // Index 4 is the last place kept, and it has the fifth text given: the controllers are
        // taken from the front in their order.
        EXPECT_EQ(texts[4], ping->GetControllers()[4]);
        EXPECT_EQ(7u, ping->GetServerList().size());
    });
    ASSERT_EQ(0, Join(m_conf, controllers, Detail()));
    ASSERT_TRUE(m_sink.WaitCount(CConfEvent::JOIN_CONFIRM));
    // The join itself reaches all seven, including the two beyond the five kept, and a closed link
    // moves it on without a second try: 7 requests, one per controller.
    for (CFakeController* controller : controllers) EXPECT_EQ(1u, controller->RequestCount());
    // The code 3 in the ping answer becomes the join result 51002.
    EXPECT_EQ(51002, m_sink.Events()[0].m_nResult);
}

TEST_F(ConfPingTest, RedirectsToAnUnlistedThenAListedController) {
    CFakeController& a = NewController();
    CFakeController& b = NewController();
    // C is left out of the list given to Join, so the redirect from A is the only way to it.
    CFakeController& c = NewController();
    // A sends to C (unlisted: tried right after A), C back to A (listed: its place is taken again).
    a.Then(CServerAction::Reply({ConfPingAnswer(40101, {c.Address()})}));
    // The answer to A's second request. It carries no address, so the walk ends here.
    a.Then(CServerAction::Reply({ConfPingAnswer(17)}));
    c.Then(CServerAction::Reply({ConfPingAnswer(40101, {a.Address()})}));
    b.Then(CServerAction::Reply({ConfPingAnswer(0)}));
    ASSERT_EQ(0, Join(m_conf, {&a, &b}, Detail()));
    ASSERT_TRUE(m_sink.WaitCount(CConfEvent::JOIN_CONFIRM));
    // The walk is A, C, A: A is asked again although it has already answered once, so it counts 2
    // and C counts 1.
    EXPECT_EQ(2u, a.RequestCount());
    EXPECT_EQ(1u, c.RequestCount());
    // B would have answered 0, but the answer 17 from A settles the join as 51003 before B's turn.
    // An answered refusal ends the walk, whereas a closed link passes on to the next controller.
    EXPECT_EQ(0u, b.RequestCount());
    EXPECT_EQ(51003, m_sink.Events()[0].m_nResult);
}

TEST_F(ConfPingTest, SubConferenceRequestCarriesItsMainServerId) {
    CFakeController& mainController = NewController();
    CFakeController& subController = NewController();
    rttest::CFakeConfServer server;
    // The last argument, 42, is the server ID that the sub-conference's request must repeat below.
    mainController.Then(CServerAction::Reply({ConfPingAnswer(0, {server.Address()}, 42)}));
    server.On(101, CServerAction::Reply({JoinAnswer(0)}));
    server.On(106, CServerAction::Reply({EnrollAnswer(0)}));
    ASSERT_EQ(0, Join(m_conf, {&mainController}, Detail()));
    ASSERT_TRUE(m_sink.WaitCount(CConfEvent::JOIN_CONFIRM));
    // The main conference has no main conference of its own, so its request carries 0.
    EXPECT_EQ(ConfPingRequest(Detail(), 0), mainController.Requests()[0]);

    CConference* sub = MakeConference("2001");
    // Only the request matters here, so the sub-conference's join is left without an answer.
    subController.Then(CServerAction::Silent());
    ASSERT_EQ(0, Join(sub, {&subController}, Detail("2001", "1001")));
    ASSERT_TRUE(subController.WaitRequests(1));
    // The second argument of Detail names 1001 as the main conference. That conference is joined
    // by now, so its 42 is found and sent.
    EXPECT_EQ(ConfPingRequest(Detail("2001", "1001"), 42), subController.Requests()[0]);

    // A main conference the provider does not know gives 0.
    CConference* orphan = MakeConference("3001");
    CFakeController& orphanController = NewController();
    ASSERT_EQ(0, Join(orphan, {&orphanController}, Detail("3001", "9999")));
    ASSERT_TRUE(orphanController.WaitRequests(1));
    EXPECT_EQ(ConfPingRequest(Detail("3001", "9999"), 0), orphanController.Requests()[0]);
    // The failed lookup leaves a log line, while the join goes on and its request is still sent.
    EXPECT_TRUE(Logged("CConference::GetMainConference, mainID=9999,userID=77"));
}

// ---- orientation pings

struct OrientRow {
    char const* m_name;
    // Picks the ping under test: CConfPingFirst when true, CConfPingNonFirst when false.
    bool m_first;
    // These all go out together in reply to the first request, in the order listed.
    std::vector<std::string> m_answers;
    bool m_close;  // the controller closes the link after its answers
    bool m_success;
};

// Adds the row parameter to the ping fixture, whose conference, controllers and sinks are used
// unchanged.
class ConfOrientPingTest : public ConfPingTest, public ::testing::WithParamInterface<OrientRow> {};

// GoogleTest finds this overload by the argument's type and prints the row's name in place of its
// raw bytes.
void PrintTo(OrientRow const& aRow, std::ostream* aOut) {
    *aOut << aRow.m_name;
}

// The first ping succeeds only with both answers, in either order, and one answer alone counts as
// silence. The non-first ping needs the address alone. The OtherType rows answer with a message
// the ping is not waiting for, which must not complete it.
OrientRow const kOrientRows[] = {
    {"FirstAddressThenServers", true, {PublicAddressAnswer("198.51.100.4"), PingServerAnswer()}, false, true},
    {"FirstServersThenAddress", true, {PingServerAnswer(), PublicAddressAnswer("198.51.100.4")}, false, true},
    {"FirstAddressOnly", true, {PublicAddressAnswer("198.51.100.4")}, false, false},
    {"FirstAddressThenClosed", true, {PublicAddressAnswer("198.51.100.4")}, true, false},
    {"FirstOtherType", true, {ConfPingAnswer(0)}, false, false},
    {"NonFirstAddress", false, {PublicAddressAnswer("198.51.100.4")}, false, true},
    {"NonFirstOtherType", false, {PingServerAnswer()}, false, false},
};

TEST_P(ConfOrientPingTest, CompletesOnceOrCountsTheControllerSilent) {
    OrientRow const& row = GetParam();
    CFakeController& controller = NewController();
    controller.Then(row.m_close ? CServerAction::ReplyThenClose(row.m_answers) : CServerAction::Reply(row.m_answers));
    // The second request meets silence, so a success can only come from what was sent in reply to
    // the first.
    controller.Then(CServerAction::Silent());
    std::vector<CRtString> const texts = {controller.Text()};
    int rv = -1;
    OnConf([&] {
        if (row.m_first) {
            m_first = new CConfPingFirst(1, texts.data(), 0, m_conf);
            // The sink is set before the start, so an outcome cannot come up with nobody to
            // receive it.
            m_first->SetSink(&m_orient);
            rv = m_first->StartPing();
        } else {
            m_nonFirst = new CConfPingNonFirst(1, texts.data(), 0, m_conf);
            m_nonFirst->SetSink(&m_orient);
            rv = m_nonFirst->StartPing();
        }
    });
    ASSERT_EQ(0, rv);
    // A link closed after its answer may not see the second request.
    std::vector<std::string> expected = {kPublicAddressRequest};
    if (row.m_first && !row.m_close) expected.push_back(kPingServerRequest);
    ASSERT_TRUE(controller.WaitRequests(expected.size()));
    std::vector<std::string> const requests = controller.Requests();
    // Only the leading requests are compared, because a closed link may or may not show the second
    // one.
    EXPECT_EQ(expected, std::vector<std::string>(requests.begin(), requests.begin() + expected.size()));
    Kick();
    if (row.m_success) {
        ASSERT_TRUE(m_orient.WaitCount(COrientEvent::SUCCESS));
        // A ping that had not stopped its timers would report a failure after two rounds of 11 s,
        // that is 22 s. Waiting 30 s shows that the success stays the only event.
        Elapse(30);
        std::vector<COrientEvent> const events = m_orient.Events();
        ASSERT_EQ(1u, events.size());
        EXPECT_EQ("198.51.100.4", events[0].m_address);
        if (row.m_first) {
            EXPECT_EQ("isp-a", events[0].m_isp);
            EXPECT_EQ(2u, events[0].m_servers);
        }
        // A completed ping also closes its link to the controller.
        EXPECT_TRUE(controller.WaitDisconnects(1));
        return;
    }
    // Silent for 8 s, then the pass pause; the second pass the same; then the failure.
    size_t const firstPass = controller.RequestCount();
    Elapse(8 + 3);
    ASSERT_TRUE(controller.WaitRequests(firstPass + 1));
    Kick();
    // The first pass alone must not report the failure: at 11 s the controller has one more pass
    // to go.
    EXPECT_TRUE(m_orient.Events().empty());
    Elapse(8 + 3);
    ASSERT_TRUE(m_orient.WaitCount(COrientEvent::FAILURE));
    // Another 30 s show that no third pass ends in a second failure.
    Elapse(30);
    EXPECT_EQ(1u, m_orient.Events().size());
    EXPECT_EQ(COrientEvent::FAILURE, m_orient.Events()[0].m_Kind);
}

// The row names become part of the test names, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Rows, ConfOrientPingTest, ::testing::ValuesIn(kOrientRows),
                         [](::testing::TestParamInfo<OrientRow> const& aInfo) { return aInfo.param.m_name; });

TEST_F(ConfPingTest, OrientationPingWithoutSinkOnlyLogsItsFailure) {
    OnConf([&] {
        CRtString const none;
        // With nothing but a default-constructed text to ping, the start fails at once through its
        // return value.
        m_nonFirst = new CConfPingNonFirst(1, &none, 0, m_conf);
        EXPECT_EQ(RT_ERROR_FAILURE, m_nonFirst->StartPing());
    });
    CFakeController& controller = NewController();
    std::vector<CRtString> const texts = {controller.Text()};
    OnConf([&] {
        m_first = new CConfPingFirst(1, texts.data(), 0, m_conf);
        EXPECT_EQ(0, m_first->StartPing());
    });
    // Both requests go out without waiting for an answer, so a controller with no script sees two
    // per pass: 2 after the first and 4 after the second.
    ASSERT_TRUE(controller.WaitRequests(2));
    Kick();
    // 11 s are the 8 s of silence and the 3 s pause before the next pass.
    Elapse(11);
    ASSERT_TRUE(controller.WaitRequests(4));
    Kick();
    Elapse(11);
    // The failure after the second pass finds no sink. It must end in this log line and not in a
    // call through a null pointer.
    EXPECT_TRUE(Logged("Assert failed: m_sink"));
}

}  // namespace
