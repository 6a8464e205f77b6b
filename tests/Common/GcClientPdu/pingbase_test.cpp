#include "pingbase.h"

#include <gtest/gtest.h>
#include <openssl/crypto.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ConnectorListener.h"
#include "FakeController.h"
#include "LogCapture.h"
#include "PduWire.h"
#include "RtThread.h"
#include "RtThreadManager.h"
#include "TestEvents.h"
#include "TestSupport.h"

namespace {

using rttest::CControllerAction;
using rttest::CFakeController;
using rttest::CWireBytes;

TransportAddress Address(char const* aIp, unsigned short aPort) {
    TransportAddress address;
    address.ip = aIp;
    address.port = aPort;
    address.protocol = NET_PROTOCOL_TCP;
    return address;
}

// The hand unit of connection kind 2, and the client public address request (10115, the type alone).
std::string const kHandUnit("\xFF\xFE\xFD\x02", 4);
std::string const kPublicAddressRequest("\x83\x27", 2);

// 10112: two strings, the source servers, the top server (all with protocol), the result, the server id.
std::string ConfPingAnswer(int aResult, std::vector<TransportAddress> const& aSrc = {}) {
    CWireBytes wire;
    wire.U16(10112).Str("").Str("").U32(static_cast<uint32_t>(aSrc.size()));
    for (TransportAddress const& address : aSrc) wire.U16(address.port).Str(address.ip).U32(address.protocol);
    return wire.U16(0).Str("").U32(0).I32(aResult).U32(7);
}

// 10116: the client's public address as a string.
std::string PublicAddressAnswer(std::string const& aAddress) {
    return CWireBytes().U16(10116).Str(aAddress);
}

CControllerAction Answer(int aResult, std::vector<TransportAddress> const& aSrc = {}) {
    return CControllerAction::Reply({ConfPingAnswer(aResult, aSrc)});
}

// Seconds of fake time since the test's start.
long g_startSec = 0;
long Now() {
    return CRtTimeValue::GetTimeOfDay().GetSec() - g_startSec;
}

// What the engine handed its subclass, with the fake time of the connect results and time-outs.
class CPingRecord {
public:
    struct CAnswer {
        unsigned short m_type;
        int m_result;
    };

    void Connect(int aResult) {
        Change([&] { m_connects.push_back({aResult, Now()}); });
    }
    void Answer(unsigned short aType, int aResult) {
        Change([&] { m_answers.push_back({aType, aResult}); });
    }
    void Timeout() {
        Change([&] { m_timeouts.push_back(Now()); });
    }

    bool WaitConnects(size_t aCount) {
        return Wait([&] { return m_connects.size() >= aCount; });
    }
    bool WaitAnswers(size_t aCount) {
        return Wait([&] { return m_answers.size() >= aCount; });
    }

    // Result and fake second of each connect result.
    std::vector<std::pair<int, long> > Connects() { return Read(m_connects); }
    std::vector<CAnswer> Answers() { return Read(m_answers); }
    std::vector<long> Timeouts() { return Read(m_timeouts); }

private:
    template <class ChangeT>
    void Change(ChangeT aChange) {
        std::lock_guard<std::mutex> guard(m_mutex);
        aChange();
        m_cv.notify_all();
    }
    template <class Pred>
    bool Wait(Pred aPred) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(10), aPred);
    }
    template <class T>
    T Read(T const& aValue) {
        std::lock_guard<std::mutex> guard(m_mutex);
        return aValue;
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::pair<int, long> > m_connects;
    std::vector<CAnswer> m_answers;
    std::vector<long> m_timeouts;
};

std::vector<CRtString> Texts(std::vector<std::string> const& aControllers) {
    return std::vector<CRtString>(aControllers.begin(), aControllers.end());
}

// A subclass that sends the public address request and acts on conference-ping answers as the
// conference core does: 40101 follows the first source server, 40208 pings again, any other result
// is the outcome.
template <class Base>
class CTestPingT : public Base {
public:
    // The texts live until the engine has built its list from them.
    CTestPingT(std::vector<std::string> const& aControllers, CPingRecord* aRecord, int aUseControllerIp = 0)
        : Base("cluster-1", static_cast<unsigned short>(aControllers.size()), Texts(aControllers).data(),
               aUseControllerIp),
          m_pRecord(aRecord) {}

    using Base::OnReceiveData;

    void OnConnectionReady(int aResult, IConnection* aConnection, CRtInetAddr const* aPeer) override {
        if (m_pRecord) m_pRecord->Connect(aResult);
        Base::OnConnectionReady(aResult, aConnection, aPeer);
    }

    int Status() const { return this->m_PingStatus; }
    int Result() const { return this->m_rtPing; }
    bool RetryPending() const { return this->m_retryTimer.IsScheduled(); }
    bool ResponsePending() const { return this->m_responseTimer.IsScheduled(); }
    bool Connected() const { return static_cast<bool>(this->m_connection); }
    std::vector<TransportAddress> const& List() const { return this->m_serverlists; }
    unsigned short Index() const { return this->m_wIndex; }
    // As if the controller at aPosition were being tried.
    void TryingPosition(unsigned short aPosition) {
        this->m_currentServer = this->m_serverlists[aPosition];
        this->m_wIndex = static_cast<unsigned short>(aPosition + 1);
    }
    void SetCurrent(TransportAddress const& aCurrent) { this->m_currentServer = aCurrent; }

    int m_sendResult = -1;

protected:
    void PingRequest() override {
        CGcClientPduGetClientPublicAddressRqst request;
        CRtMessageBlock block(static_cast<unsigned>(request.GetLength()));
        request.Encode(block);
        m_sendResult = this->m_connection->SendData(block, 1, RTRUDP_RELIABLE_ORDERED, 0, -1);
    }

    void PingTimeOut() override {
        if (m_pRecord) m_pRecord->Timeout();
    }

    void OnReceiveData(CGcPduBase* aPdu) override {
        CGcClientPduConfPingRspn* answer = dynamic_cast<CGcClientPduConfPingRspn*>(aPdu);
        if (m_pRecord) m_pRecord->Answer(aPdu->GetType(), answer ? answer->m_result : 0);
        if (!answer) return;
        switch (answer->m_result) {
            case CGcClientPduConfPingRspn::RESULT_REDIRECT:
                Redirect(answer->m_srcServers);
                this->Ping();
                break;
            case CGcClientPduConfPingRspn::RESULT_SERVER_UNAVAILABLE:
                this->Ping();
                break;
            default:
                this->m_rtPing = answer->m_result;
        }
    }

private:
    void Redirect(std::vector<TransportAddress> const& aServers) {
        std::unique_ptr<TransportAddress[]> prepared(this->PrepareServerAddress(aServers));
        if (prepared)
            this->InsertRedirectAddress(std::vector<TransportAddress>(prepared.get(), prepared.get() + 1));
    }

    CPingRecord* m_pRecord;
};

typedef CTestPingT<CPingBase> CTestPing;

// ---- without a network: the list, addresses and redirects

TEST(PingBaseListTest, ControllerTextsBecomeTcpEntriesInGivenOrder) {
    CTestPing ping({"tcp://10.0.0.1:8080", "", "10.0.0.2:8080", "localhost:80", "10.0.0.2:8080"}, nullptr);
    std::vector<TransportAddress> const expected = {Address("10.0.0.1", 8080), Address("10.0.0.2", 8080),
                                                    Address("localhost", 80), Address("10.0.0.2", 8080)};
    EXPECT_EQ(expected, ping.List());
    EXPECT_EQ(CPingBase::PING_STATUS_IDLE, ping.Status());
    EXPECT_EQ(CPingBase::PING_RESULT_INITIAL, ping.Result());
}

TEST(PingBaseListTest, EmptyListDoesNotStart) {
    CTestPing none({}, nullptr);
    CTestPing blanks({"", ""}, nullptr);
    for (CTestPing* ping : {&none, &blanks}) {
        EXPECT_TRUE(ping->List().empty());
        EXPECT_EQ(RT_ERROR_FAILURE, ping->StartPing());
        EXPECT_EQ(CPingBase::PING_STATUS_IDLE, ping->Status());
        EXPECT_FALSE(ping->RetryPending());
    }
}

TEST(PingBaseListTest, AddServerSkipsListedAddresses) {
    CTestPing ping({"10.0.0.1:80"}, nullptr);
    ping.AddServer(Address("10.0.0.1", 80));
    TransportAddress udp = Address("10.0.0.1", 80);
    udp.protocol = NET_PROTOCOL_UDP;
    ping.AddServer(udp);
    ping.AddServer(Address("10.0.0.1", 81));
    ping.AddServer(Address("10.0.0.1", 81));
    std::vector<TransportAddress> const expected = {Address("10.0.0.1", 80), udp, Address("10.0.0.1", 81)};
    EXPECT_EQ(expected, ping.List());
}

TEST(PingBaseListTest, PrepareServerAddressTakesTheControllerIp) {
    struct Case {
        int m_useControllerIp;
        char const* m_in;
        char const* m_out;
    };
    Case const cases[] = {
        {0, "0.0.0.0", "10.0.0.1"},  {0, "10.1.1.1", "10.1.1.1"},
        {0, "0.0.0.00", "0.0.0.00"},  // only the exact text counts
        {1, "0.0.0.0", "10.0.0.1"},  {1, "10.1.1.1", "10.0.0.1"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.m_in) + " flag " + std::to_string(c.m_useControllerIp));
        CTestPing ping({"10.0.0.1:8080"}, nullptr, c.m_useControllerIp);
        ping.TryingPosition(0);
        TransportAddress in = Address(c.m_in, 443);
        in.protocol = NET_PROTOCOL_SSL;
        TransportAddress out;
        ping.PrepareServerAddress(in, out);
        TransportAddress expected = Address(c.m_out, 443);
        expected.protocol = NET_PROTOCOL_SSL;
        EXPECT_EQ(expected, out);

        std::unique_ptr<TransportAddress[]> array(
            ping.PrepareServerAddress(std::vector<TransportAddress>{in, in}));
        ASSERT_NE(nullptr, array);
        EXPECT_EQ(expected, array[0]);
        EXPECT_EQ(expected, array[1]);
    }
    CTestPing ping({"10.0.0.1:8080"}, nullptr);
    EXPECT_EQ(nullptr, ping.PrepareServerAddress(std::vector<TransportAddress>()));
}

TEST(PingBaseListTest, RedirectBecomesTheNextControllerTried) {
    struct Case {
        char const* m_name;
        int m_tryingPosition;  // -1: the current controller is not listed
        TransportAddress m_target;
        std::vector<TransportAddress> m_list;
        unsigned short m_index;
    };
    TransportAddress const a = Address("10.0.0.1", 80), b = Address("10.0.0.2", 80),
                           c = Address("10.0.0.3", 80);
    TransportAddress const x = Address("10.0.0.9", 80);
    Case const cases[] = {
        {"listed at 0 while 2 is tried", 2, a, {a, b, c}, 0},
        {"listed after the current one", 0, c, {a, b, c}, 2},
        {"unlisted, current at 1", 1, x, {a, b, x, c}, 2},
        {"unlisted, current last", 2, x, {a, b, c, x}, 3},
        {"unlisted, current not listed", -1, x, {a, b, c, x}, 3},
        {"same IP, other port", 0, Address("10.0.0.1", 81), {a, Address("10.0.0.1", 81), b, c}, 1},
    };
    for (Case const& k : cases) {
        SCOPED_TRACE(k.m_name);
        CTestPing ping({"10.0.0.1:80", "10.0.0.2:80", "10.0.0.3:80"}, nullptr);
        if (k.m_tryingPosition >= 0)
            ping.TryingPosition(static_cast<unsigned short>(k.m_tryingPosition));
        else
            ping.SetCurrent(Address("10.9.9.9", 80));
        EXPECT_EQ(0, ping.InsertRedirectAddress({k.m_target, b}));
        EXPECT_EQ(k.m_list, ping.List());
        EXPECT_EQ(k.m_index, ping.Index());
    }
}

TEST(PingBaseListTest, EmptyRedirectAndTheOneAfterTheBoundChangeNothing) {
    CTestPing ping({"10.0.0.1:80", "10.0.0.2:80"}, nullptr);
    ping.TryingPosition(0);
    EXPECT_EQ(RT_ERROR_INVALID_ARG, ping.InsertRedirectAddress({}));
    EXPECT_EQ(1, ping.Index());
    // Back and forth between the two, as a loop of redirecting controllers would ask.
    for (int i = 0; i < CPingBase::MAX_REDIRECTS_PER_PASS; ++i) {
        unsigned short target = static_cast<unsigned short>(i % 2);
        ASSERT_EQ(0, ping.InsertRedirectAddress({ping.List()[target]}));
        ASSERT_EQ(target, ping.Index());
    }
    EXPECT_EQ(RT_ERROR_FAILURE, ping.InsertRedirectAddress({Address("10.0.0.9", 80)}));
    EXPECT_EQ(1, ping.Index());
    EXPECT_EQ(2u, ping.List().size());
}

// ---- against fake controllers on loopback

// The engine lives on a user thread with a timer queue, as on the main worker thread; the fake clock
// moves every timer, the engine's and the network's.
class PingBaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_startSec = m_clock.Now().GetSec();
        ASSERT_EQ(RT_OK, CRtThreadManager::Instance()->CreateUserTaskThread(m_pUser));
    }

    void TearDown() override {
        OnUser([this] {
            m_ping = nullptr;
            m_pingEx = nullptr;
            CRtIMConnProvider::Instance()->UnInitialize();
        });
        m_controllers.clear();
        // Deletions hop between the two threads; let them finish before the user thread stops.
        for (int i = 0; i < 3; ++i) Kick();
        rttest::RunOnNet([] { OPENSSL_thread_stop(); });
        m_pUser->Stop();
        m_pUser->Join();
        m_pUser->Destory(RT_OK);
    }

    void OnUser(std::function<void()> aCall) { rttest::RunOn(m_pUser->GetEventQueue(), std::move(aCall)); }

    CFakeController& NewController() {
        m_controllers.emplace_back(new CFakeController());
        EXPECT_TRUE(m_controllers.back()->IsListening());
        return *m_controllers.back();
    }

    // Made on the engine's thread, which holds it in m_ping.
    void Make(std::vector<std::string> const& aControllers) {
        OnUser([&] { m_ping = new CTestPing(aControllers, &m_record); });
    }

    int Start() {
        int rv = -1;
        OnUser([&] { rv = m_ping->StartPing(); });
        return rv;
    }

    // The one controller answers 40208, then 0; returns once the first answer was handled.
    void PingUnavailableThenAnswering(CFakeController& aController) {
        aController.Then(Answer(CGcClientPduConfPingRspn::RESULT_SERVER_UNAVAILABLE));
        aController.Then(Answer(0));
        Make({aController.Text()});
        ASSERT_EQ(0, Start());
        ASSERT_TRUE(m_record.WaitAnswers(1));
        Kick();
    }

    // Both threads have run what was due by now.
    void Kick() {
        for (int i = 0; i < 2; ++i) {
            OnUser([] {});
            rttest::RunOnNet([] {});
        }
    }

    void Elapse(long aSeconds) {
        m_clock.Advance(CRtTimeValue(aSeconds, 0));
        Kick();
    }

    // The engine's state, read on its thread.
    struct CView {
        int m_status;
        bool m_retry;
        bool m_response;
        bool m_connected;
    };
    template <class Ping>
    CView ViewOf(Ping& aPing) {
        CView view = {};
        OnUser([&] {
            view = {aPing->Status(), aPing->RetryPending(), aPing->ResponsePending(), aPing->Connected()};
        });
        return view;
    }
    CView View() { return ViewOf(m_ping); }

    bool Logged(std::string const& aLine) { return m_log.Text().find(aLine) != std::string::npos; }

    // First: it must see the first log line.
    rttest::CLogCapture m_log;
    rttest::CFakeClock m_clock;
    CRtThread* m_pUser = nullptr;
    std::vector<std::unique_ptr<CFakeController> > m_controllers;
    CPingRecord m_record;
    CRtAutoPtr<CTestPing> m_ping;
    CRtAutoPtr<CTestPingT<CPingBaseEx> > m_pingEx;
};

TEST_F(PingBaseTest, AnswerReachesTheSubclassAndTheConnectionIsDropped) {
    CFakeController& controller = NewController();
    controller.Then(Answer(0));
    Make({"tcp://" + controller.Text()});
    ASSERT_EQ(0, Start());
    ASSERT_TRUE(m_record.WaitAnswers(1));
    Kick();

    // The hand unit of kind 2 came first, then the subclass's request as one message.
    EXPECT_EQ(std::vector<std::string>{kHandUnit}, controller.HandUnits());
    EXPECT_EQ(std::vector<std::string>{kPublicAddressRequest}, controller.Requests());
    EXPECT_TRUE(controller.WaitDisconnects(1));
    std::vector<CPingRecord::CAnswer> const answers = m_record.Answers();
    ASSERT_EQ(1u, answers.size());
    EXPECT_EQ(CGcClientPduConfPingRspn::PDU_TYPE, answers[0].m_type);
    EXPECT_EQ(0, answers[0].m_result);
    int sent = -1, result = -1;
    OnUser([&] {
        sent = m_ping->m_sendResult;
        result = m_ping->Result();
    });
    EXPECT_EQ(0, sent);
    EXPECT_EQ(0, result);
    CView view = View();
    EXPECT_EQ(CPingBase::PING_STATUS_REQUESTING, view.m_status);
    EXPECT_FALSE(view.m_retry);
    EXPECT_FALSE(view.m_response);
    EXPECT_FALSE(view.m_connected);

    // Nothing is left running: no further attempt and no time-out.
    for (int i = 0; i < 4; ++i) Elapse(10);
    EXPECT_EQ(1u, controller.RequestCount());
    EXPECT_TRUE(m_record.Timeouts().empty());

    // A new start forgets the recorded result.
    OnUser([&] {
        sent = m_ping->StartPing();
        result = m_ping->Result();
    });
    EXPECT_EQ(0, sent);
    EXPECT_EQ(CPingBase::PING_RESULT_INITIAL, result);
    EXPECT_TRUE(controller.WaitRequests(2));
}

TEST_F(PingBaseTest, RedirectLeadsToTheSecondControllerAtTheControllerIp) {
    CFakeController& first = NewController();
    CFakeController& second = NewController();
    // 0.0.0.0 stands for the controller's own IP.
    first.Then(Answer(CGcClientPduConfPingRspn::RESULT_REDIRECT, {Address("0.0.0.0", second.Port())}));
    second.Then(Answer(40100 + 5));
    Make({first.Text()});
    ASSERT_EQ(0, Start());
    ASSERT_TRUE(m_record.WaitAnswers(2));
    Kick();

    EXPECT_EQ(1u, first.RequestCount());
    EXPECT_EQ(std::vector<std::string>{kPublicAddressRequest}, second.Requests());
    std::vector<CPingRecord::CAnswer> const answers = m_record.Answers();
    EXPECT_EQ(CGcClientPduConfPingRspn::RESULT_REDIRECT, answers[0].m_result);
    EXPECT_EQ(40105, answers[1].m_result);
    std::vector<TransportAddress> list;
    OnUser([&] { list = m_ping->List(); });
    EXPECT_EQ((std::vector<TransportAddress>{first.Address(), second.Address()}), list);
    EXPECT_TRUE(first.WaitDisconnects(1));
    EXPECT_TRUE(second.WaitDisconnects(1));
}

TEST_F(PingBaseTest, UnavailableServerIsPingedAgainAfterThePassPause) {
    CFakeController& controller = NewController();
    ASSERT_NO_FATAL_FAILURE(PingUnavailableThenAnswering(controller));
    // The one controller was the whole pass: the next one starts 3 s later.
    CView view = View();
    EXPECT_EQ(CPingBase::PING_STATUS_IDLE, view.m_status);
    EXPECT_TRUE(view.m_retry);
    Elapse(2);
    EXPECT_EQ(CPingBase::PING_STATUS_IDLE, View().m_status);
    Elapse(1);
    ASSERT_TRUE(m_record.WaitAnswers(2));
    EXPECT_EQ(2u, controller.RequestCount());
    EXPECT_EQ(0, m_record.Answers()[1].m_result);
}

// A start during the pause of a run replaces that run: the old pause no longer acts.
TEST_F(PingBaseTest, StartDuringARunReplacesIt) {
    CFakeController& controller = NewController();
    ASSERT_NO_FATAL_FAILURE(PingUnavailableThenAnswering(controller));
    ASSERT_TRUE(View().m_retry);
    ASSERT_EQ(0, Start());
    ASSERT_TRUE(m_record.WaitAnswers(2));
    Kick();
    Elapse(3);
    CView view = View();
    EXPECT_EQ(CPingBase::PING_STATUS_REQUESTING, view.m_status);
    EXPECT_FALSE(view.m_retry);
    EXPECT_EQ(2u, controller.RequestCount());
}

TEST_F(PingBaseTest, SilentControllerIsLeftAfterEightSeconds) {
    CFakeController& silent = NewController();
    CFakeController& next = NewController();
    next.Then(Answer(0));
    Make({silent.Text(), next.Text()});
    ASSERT_EQ(0, Start());
    ASSERT_TRUE(silent.WaitRequests(1));
    Kick();
    Elapse(7);
    CView view = View();
    EXPECT_EQ(CPingBase::PING_STATUS_REQUESTING, view.m_status);
    EXPECT_TRUE(view.m_response);
    Elapse(1);
    EXPECT_TRUE(silent.WaitDisconnects(1));
    ASSERT_TRUE(m_record.WaitAnswers(1));
    EXPECT_EQ(1u, next.RequestCount());
    EXPECT_EQ(0, m_record.Answers()[0].m_result);
    EXPECT_TRUE(Logged(" WARN: CPingBase::OnTimer, ping requst no response timeout! reping... this="));
}

// A controller that drops the connection or answers something undecodable is left at once, without
// waiting for the response time-out.
struct CBadController {
    char const* m_name;
    CControllerAction m_action;
};

void PrintTo(CBadController const& aCase, std::ostream* aOut) {
    *aOut << aCase.m_name;
}

class PingBaseBadControllerTest : public PingBaseTest,
                                  public ::testing::WithParamInterface<CBadController> {};

TEST_P(PingBaseBadControllerTest, NextControllerIsTriedAtOnce) {
    CFakeController& bad = NewController();
    CFakeController& next = NewController();
    bad.Then(GetParam().m_action);
    next.Then(Answer(0));
    Make({bad.Text(), next.Text()});
    ASSERT_EQ(0, Start());
    ASSERT_TRUE(next.WaitRequests(1));
    ASSERT_TRUE(m_record.WaitAnswers(1));
    Kick();
    EXPECT_EQ(1u, m_record.Answers().size());
    EXPECT_EQ(1u, bad.RequestCount());
    // The client lets go of a controller that answered wrongly.
    if (GetParam().m_action.m_kind != CControllerAction::CLOSE) {
        EXPECT_TRUE(bad.WaitDisconnects(1));
        EXPECT_TRUE(Logged(" ERROR: Common/GcClientPdu/pingbase.cpp:"));
        EXPECT_TRUE(Logged(" Assert failed: RT_SUCCEEDED(ret)\n"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, PingBaseBadControllerTest,
    ::testing::Values(CBadController{"Closes", CControllerAction::Close()},
                      CBadController{"UnknownType", CControllerAction::Reply({std::string("\x73\x27", 2)})},
                      // an IM ping request without its body
                      CBadController{"BodyMissing", CControllerAction::Reply({std::string("\x77\x27", 2)})},
                      CBadController{"CutInsideResult",
                                     CControllerAction::Reply({ConfPingAnswer(0).substr(0, 20)})}),
    [](::testing::TestParamInfo<CBadController> const& aInfo) { return std::string(aInfo.param.m_name); });

// One controller that never takes a connect: fail (next at once, which ends the pass), 3 s pause, fail
// (second in a row: 10 s pause), end of the second pass, 3 s pause, time-out. Each connect fails one
// second after it starts, when the second (proxy) candidate has had its turn.
TEST_F(PingBaseTest, UnreachableControllerTimesOutAfterTwoPasses) {
    Make({"127.0.0.1:" + std::to_string(rttest::RefusingTcpPort())});
    ASSERT_EQ(0, Start());
    Elapse(1);
    ASSERT_TRUE(m_record.WaitConnects(1));
    Kick();
    EXPECT_TRUE(View().m_retry);
    Elapse(3);
    EXPECT_EQ(CPingBase::PING_STATUS_CONNECTING, View().m_status);
    Elapse(1);
    ASSERT_TRUE(m_record.WaitConnects(2));
    Kick();
    for (int i = 0; i < 9; ++i) Elapse(1);
    CView view = View();
    EXPECT_EQ(CPingBase::PING_STATUS_IDLE, view.m_status);
    EXPECT_TRUE(view.m_retry);
    Elapse(1);  // 15 s: the pass ends at once
    EXPECT_TRUE(View().m_retry);
    Elapse(2);
    EXPECT_TRUE(m_record.Timeouts().empty());
    Elapse(1);
    EXPECT_EQ((std::vector<long>{18}), m_record.Timeouts());
    std::vector<std::pair<int, long> > const connects = m_record.Connects();
    ASSERT_EQ(2u, connects.size());
    EXPECT_NE(0, connects[0].first);
    EXPECT_EQ(1, connects[0].second);
    EXPECT_NE(0, connects[1].first);
    EXPECT_EQ(5, connects[1].second);
    view = View();
    EXPECT_EQ(CPingBase::PING_STATUS_STOPPED, view.m_status);
    EXPECT_FALSE(view.m_retry);
    EXPECT_TRUE(Logged(" info: CPingBase::OnConnectionReady, Start To Ping this="));
    EXPECT_TRUE(Logged(" info: CPingBase::OnConnectionReady, Set Timer reping this="));
    EXPECT_TRUE(Logged(" WARN: CPingBase::OnTimer, retry ping controller 3 time, stop ping.\n"));

    // A new start runs two fresh passes from the first controller.
    CFakeController& controller = NewController();
    controller.Then(Answer(0));
    int rv = -1;
    OnUser([&] {
        m_ping->AddServer(controller.Address());
        rv = m_ping->StartPing();
    });
    ASSERT_EQ(0, rv);
    EXPECT_EQ(CPingBase::PING_STATUS_CONNECTING, View().m_status);
    Elapse(1);
    ASSERT_TRUE(m_record.WaitAnswers(1));
    std::vector<std::pair<int, long> > const again = m_record.Connects();
    ASSERT_EQ(4u, again.size());
    EXPECT_NE(0, again[2].first);
    EXPECT_EQ(0, again[3].first);
    EXPECT_EQ(1u, controller.RequestCount());
}

// Two controllers that send the client to each other: eight redirects are followed in a pass, the
// ninth and tenth are refused, so each pass ends after ten requests and the ping times out.
TEST_F(PingBaseTest, RedirectLoopEndsEachPass) {
    CFakeController& a = NewController();
    CFakeController& b = NewController();
    a.Then(Answer(CGcClientPduConfPingRspn::RESULT_REDIRECT, {Address("0.0.0.0", b.Port())}));
    b.Then(Answer(CGcClientPduConfPingRspn::RESULT_REDIRECT, {a.Address()}));
    Make({a.Text()});
    ASSERT_EQ(0, Start());
    for (size_t pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_TRUE(m_record.WaitAnswers(10 * pass));
        Kick();
        CView view = View();
        EXPECT_EQ(CPingBase::PING_STATUS_IDLE, view.m_status);
        EXPECT_TRUE(view.m_retry);
        EXPECT_EQ(5 * pass, a.RequestCount());
        EXPECT_EQ(5 * pass, b.RequestCount());
        EXPECT_TRUE(m_record.Timeouts().empty());
        Elapse(3);
    }
    EXPECT_EQ(1u, m_record.Timeouts().size());
    EXPECT_EQ(20u, m_record.Answers().size());
}

// The variant keeps the connection: several answers arrive on it, also after the subclass moved the
// state on, until the owner disconnects.
class CTestPingEx : public CTestPingT<CPingBaseEx> {
public:
    using CTestPingT<CPingBaseEx>::CTestPingT;
    using CTestPingT<CPingBaseEx>::OnReceiveData;

protected:
    void OnReceiveData(CGcPduBase* aPdu) override {
        CTestPingT<CPingBaseEx>::OnReceiveData(aPdu);
        m_PingStatus = 3;
    }
};

TEST_F(PingBaseTest, ExtendedPingTakesSeveralAnswersOnOneConnection) {
    CFakeController& controller = NewController();
    controller.Then(CControllerAction::Reply({PublicAddressAnswer("192.0.2.7:5000"), ConfPingAnswer(0)}));
    OnUser([&] { m_pingEx = new CTestPingEx({controller.Text()}, &m_record); });
    int rv = -1;
    OnUser([&] { rv = m_pingEx->StartPing(); });
    ASSERT_EQ(0, rv);
    ASSERT_TRUE(m_record.WaitAnswers(2));
    Kick();
    std::vector<CPingRecord::CAnswer> const answers = m_record.Answers();
    EXPECT_EQ(CGcClientPduGetClientPublicAddressRspn::PDU_TYPE, answers[0].m_type);
    EXPECT_EQ(CGcClientPduConfPingRspn::PDU_TYPE, answers[1].m_type);
    CView view = ViewOf(m_pingEx);
    EXPECT_EQ(3, view.m_status);
    EXPECT_TRUE(view.m_connected);
    // Answers leave the response timer to the subclass, which cancels it once it is complete.
    EXPECT_TRUE(view.m_response);
    EXPECT_EQ(0u, controller.DisconnectCount());

    OnUser([&] { m_pingEx->Disconnect(); });
    EXPECT_TRUE(controller.WaitDisconnects(1));
    EXPECT_FALSE(ViewOf(m_pingEx).m_connected);
}

// Released by its owner while connecting or while awaiting an answer, the engine leaves nothing
// behind that could call it back.
TEST_F(PingBaseTest, ReleasedWhileConnectingHearsNothingMore) {
    CPingRecord record;
    OnUser([&] {
        m_ping = new CTestPing({"127.0.0.1:" + std::to_string(rttest::RefusingTcpPort())}, &record);
        EXPECT_EQ(0, m_ping->StartPing());
        m_ping = nullptr;
    });
    for (int i = 0; i < 3; ++i) Elapse(1);
    EXPECT_TRUE(record.Connects().empty());
}

TEST_F(PingBaseTest, ReleasedWhileRequestingDropsTheConnection) {
    CFakeController& silent = NewController();
    Make({silent.Text()});
    ASSERT_EQ(0, Start());
    ASSERT_TRUE(silent.WaitRequests(1));
    Kick();
    OnUser([&] { m_ping = nullptr; });
    EXPECT_TRUE(silent.WaitDisconnects(1));
    for (int i = 0; i < 3; ++i) Elapse(5);
    EXPECT_EQ(1u, silent.RequestCount());
}

}  // namespace
