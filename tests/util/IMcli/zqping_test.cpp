// The IM controller ping against fake controllers on loopback: the request of each ping type, the
// final answer with its prepared address, the answers that ping on (no IM server, redirect), a
// redirect loop ending at the engine's bound, silent controllers timing out on the fake clock, and a
// detached ping that reports nothing more.
#include "zqping.h"

#include "IMTestKit.h"

namespace {

using namespace imtest;

struct CPingEvent {
    enum EKind { RESULT, GC_RESULT } m_Kind;
    int m_nResult;
    TransportAddress m_server;
    TransportAddress m_second;
};

class CRecordingPingSink : public IZQPingSink, public rttest::CEventLogT<CPingEvent> {
public:
    void OnPingResult(int aResult, TransportAddress const& aServer, TransportAddress const& aSecond) override {
        Add({CPingEvent::RESULT, aResult, aServer, aSecond});
    }
    void OnPingGCResult(int aResult) override { Add({CPingEvent::GC_RESULT, aResult, {}, {}}); }
};

class ZQPingTest : public CImFixture {
protected:
    void TearDown() override {
        OnWorker([&] { m_ping = nullptr; });
        CImFixture::TearDown();
    }

    void Start(std::vector<rttest::CFakeController*> const& aControllers, int aPingType = CZQPing::PING_TYPE_IM) {
        OnWorker([&] {
            std::vector<CRtString> texts = Texts(aControllers);
            m_ping = new CZQPing(kCluster, static_cast<unsigned short>(texts.size()), texts.data(), &m_pingSink,
                                 CCmUserID(kSite, kUser), static_cast<unsigned char>(aPingType), 0);
            m_ping->StartPing();
        });
    }

    CRecordingPingSink m_pingSink;
    CRtAutoPtr<CZQPing> m_ping;
};

struct RequestRow {
    int m_pingType;
    unsigned m_requestType;
    unsigned m_answerType;
};

class ZQPingRequestTest : public ZQPingTest, public ::testing::WithParamInterface<RequestRow> {};

// Either request carries the cluster id and the user; the answer of either kind is read alike, its
// server address with the controller's IP in place of 0.0.0.0 and the second address as sent.
TEST_P(ZQPingRequestTest, RequestAndFinalAnswer) {
    rttest::CFakeController& controller = NewController();
    controller.Then(CServerAction::Reply(
        {imwire::PingAnswer(0, "0.0.0.0", 9100, "10.9.9.9", 9200, GetParam().m_answerType)}));
    Start({&controller}, GetParam().m_pingType);
    ASSERT_TRUE(m_pingSink.WaitCount(CPingEvent::RESULT));
    EXPECT_EQ(imwire::PingRequest(GetParam().m_requestType, kCluster, kSite, kUser), controller.Requests()[0]);
    CPingEvent const event = m_pingSink.Events()[0];
    EXPECT_EQ(0, event.m_nResult);
    EXPECT_EQ("127.0.0.1", event.m_server.ip);
    EXPECT_EQ(9100, event.m_server.port);
    EXPECT_EQ("10.9.9.9", event.m_second.ip);
    EXPECT_EQ(9200, event.m_second.port);
    EXPECT_EQ(1u, m_pingSink.Events().size());
}

INSTANTIATE_TEST_SUITE_P(PingTypes, ZQPingRequestTest,
                         ::testing::Values(RequestRow{CZQPing::PING_TYPE_IM, 10103, 10104},
                                           RequestRow{CZQPing::PING_TYPE_QY, 10105, 10106}));

TEST_F(ZQPingTest, UnknownPingTypeSendsNothingAndMovesOnAfterTheResponseTime) {
    rttest::CFakeController& first = NewController();
    rttest::CFakeController& second = NewController();
    Start({&first, &second}, 2);
    ASSERT_TRUE(first.WaitDisconnects(0));
    EXPECT_TRUE(ElapseUntil(20, [&] { return second.LinkCount() == 1; }));
    EXPECT_EQ(0u, first.RequestCount());
    EXPECT_TRUE(Logged("CZQPing::PingRequest, Error ping type: 2"));
}

// 8004 reports -1 and pings the next controller, 8006 is final like any other code.
TEST_F(ZQPingTest, UnavailableReportsAndPingsOnInvalidClusterIsFinal) {
    rttest::CFakeController& first = NewController();
    rttest::CFakeController& second = NewController();
    first.Then(CServerAction::Reply({imwire::PingAnswer(8004, "", 0)}));
    second.Then(CServerAction::Reply({imwire::PingAnswer(8006, "10.1.1.1", 9300)}));
    Start({&first, &second});
    ASSERT_TRUE(m_pingSink.WaitCount(CPingEvent::RESULT));
    std::vector<CPingEvent> const events = m_pingSink.Events();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(CPingEvent::GC_RESULT, events[0].m_Kind);
    EXPECT_EQ(-1, events[0].m_nResult);
    EXPECT_EQ(8006, events[1].m_nResult);
    EXPECT_EQ("10.1.1.1", events[1].m_server.ip);
    EXPECT_EQ(1u, second.RequestCount());
}

// The redirect names a controller outside the list (no protocol on the wire): it is tried next, over TCP.
TEST_F(ZQPingTest, RedirectGoesToTheNamedController) {
    rttest::CFakeController& first = NewController();
    rttest::CFakeController& unlisted = NewController();
    rttest::CFakeController& last = NewController();
    first.Then(CServerAction::Reply({imwire::PingAnswer(8005, "127.0.0.1", unlisted.Port())}));
    unlisted.Then(CServerAction::Reply({imwire::PingAnswer(0, "10.2.2.2", 9400)}));
    Start({&first, &last});
    ASSERT_TRUE(m_pingSink.WaitCount(CPingEvent::RESULT));
    EXPECT_EQ(1u, unlisted.RequestCount());
    EXPECT_EQ(0u, last.LinkCount());
    EXPECT_EQ("10.2.2.2", m_pingSink.Events()[0].m_server.ip);
    EXPECT_EQ(1u, m_pingSink.Events().size());
}

// Two controllers sending each other on: each pass follows the engine's bound of redirects and then
// moves past them; after both passes the last answer, 8005, is the result.
TEST_F(ZQPingTest, RedirectLoopEndsAtTheEngineBound) {
    rttest::CFakeController& a = NewController();
    rttest::CFakeController& b = NewController();
    a.Then(CServerAction::Reply({imwire::PingAnswer(8005, "127.0.0.1", b.Port())}));
    b.Then(CServerAction::Reply({imwire::PingAnswer(8005, "127.0.0.1", a.Port())}));
    Start({&a});
    ASSERT_TRUE(ElapseUntil(30, [&] { return m_pingSink.Count(CPingEvent::RESULT) == 1; }));
    EXPECT_EQ(8005, m_pingSink.Events()[0].m_nResult);
    // Per pass: the first request and the followed redirects, then the refused one moves on to the
    // other controller, whose redirect is refused too and ends the pass.
    size_t const perPass = CPingBase::MAX_REDIRECTS_PER_PASS + 2;
    EXPECT_EQ(CPingBase::PING_PASSES * perPass, a.RequestCount() + b.RequestCount());
}

TEST_F(ZQPingTest, SilentControllersTimeOutAfterBothPasses) {
    rttest::CFakeController& a = NewController();
    rttest::CFakeController& b = NewController();
    Start({&a, &b});
    ASSERT_TRUE(ElapseUntil(60, [&] { return m_pingSink.Count(CPingEvent::RESULT) == 1; }));
    CPingEvent const event = m_pingSink.Events()[0];
    EXPECT_EQ(40100, event.m_nResult);
    EXPECT_TRUE(event.m_server.ip.empty());
    EXPECT_TRUE(event.m_second.ip.empty());
    EXPECT_EQ(2u, a.RequestCount());
    EXPECT_EQ(2u, b.RequestCount());
}

TEST_F(ZQPingTest, EmptyListStartsNothing) {
    int rv = 0;
    OnWorker([&] {
        m_ping = new CZQPing(kCluster, 0, nullptr, &m_pingSink, CCmUserID(kSite, kUser), 0, 0);
        rv = m_ping->StartPing();
    });
    EXPECT_EQ(RT_ERROR_FAILURE, rv);
}

// A controller answering a request that has no place in an IM ping (a conference-ping answer type)
// does not end the ping: the next controller is asked.
TEST_F(ZQPingTest, AnswerOfAnotherKindMovesOn) {
    rttest::CFakeController& odd = NewController();
    rttest::CFakeController& good = NewController();
    odd.Then(CServerAction::Reply({rttest::CWireBytes().U16(10116).Str("198.51.100.4")}));
    good.Then(CServerAction::Reply({imwire::PingAnswer(0, "10.3.3.3", 9500)}));
    Start({&odd, &good});
    ASSERT_TRUE(m_pingSink.WaitCount(CPingEvent::RESULT));
    EXPECT_EQ("10.3.3.3", m_pingSink.Events()[0].m_server.ip);
}

// After Detach an unavailable answer neither reports nor starts another attempt.
TEST_F(ZQPingTest, DetachedPingStaysQuiet) {
    rttest::CFakeController& first = NewController();
    rttest::CFakeController& second = NewController();
    first.Then(CServerAction::Reply({imwire::PingAnswer(8004, "", 0)}));
    OnWorker([&] {
        std::vector<CRtString> texts = Texts({&first, &second});
        m_ping = new CZQPing(kCluster, 2, texts.data(), &m_pingSink, CCmUserID(kSite, kUser), 0, 0);
        m_ping->Detach();
        m_ping->StartPing();
    });
    ASSERT_TRUE(first.WaitRequests(1));
    Elapse(3);
    EXPECT_TRUE(m_pingSink.Events().empty());
    EXPECT_EQ(0u, second.LinkCount());
}

}  // namespace
