/*
 * Runs the HTTP client against a scripted Python server and, in one test, through a local
 * tinyproxy. The fixture's helpers make site calls on the main worker thread: an asynchronous
 * request answers later through the recording sink, while a synchronous one blocks its caller
 * until the answer comes or its wait steps run out. Fake clocks, short wait steps and a gate that
 * holds a thread's queue let the tests choose the order of expiry, cancellation and completion.
 * TearDown closes the site before it destroys the client.
 */
#include "HttpClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "EventLog.h"
#include "LogCapture.h"
#include "MainThread.h"
#include "ProxyPeers.h"
#include "PyHttpPeer.h"
#include "RequestItem.h"
#include "RtConditionVariable.h"
#include "RtThread.h"
#include "SiteClient.h"
#include "TestEvents.h"
#include "TestSupport.h"

namespace {

using rttest::CPyHttpAnswer;
using rttest::RunOnMain;

// One answer as the sink received it. The event log counts entries by kind, so there is a kind
// although only one value exists.
struct CSiteAnswer {
    enum EKind { ANSWER } m_Kind = ANSWER;
    unsigned long m_dwHandle = 0;
    int m_nResult = 0;
    std::string m_strAnswer;
    bool m_bOnMain = false;
};

class CRecordingSiteSink : public ISiteClientSink, public rttest::CEventLogT<CSiteAnswer> {
public:
    void OnRequest(unsigned long aHandle, int aResult, CRtString const& aAnswer) override {
        // Taken on the delivering thread, because answers are expected on the main worker thread.
        bool const onMain = ::pthread_equal(::pthread_self(), rttest::MovedMainThread()->GetThreadId());
        Add({CSiteAnswer::ANSWER, aHandle, aResult, aAnswer, onMain});
    }
};

// Measures real waiting time, which neither a fake clock nor a change of the system time affects.
long long MsSince(std::chrono::steady_clock::time_point aStart) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - aStart).count();
}

// Holds a thread's queue in one event until Open, which then runs aThen on that thread.
class CGate {
public:
    // Returns once the thread is inside the event, so whatever is posted afterwards queues up
    // behind it. Both waits have limits, 10 s here and 20 s on the held thread, so a failed test
    // does not hang. The event uses this gate through its pointer, so the gate must outlive the
    // event.
    void Hold(IRtEventQueue* aQueue, std::function<void()> aThen = [] {}) {
        aQueue->PostEvent(new rttest::CCallEvent([this, aThen] {
            m_Held.Signal();
            CRtTimeValue limit(20, 0);
            m_Open.Wait(&limit);
            // Still part of the held event, so it runs ahead of everything that has queued up
            // meanwhile.
            aThen();
        }));
        CRtTimeValue limit(10, 0);
        m_Held.Wait(&limit);
    }
    // Does not wait for aThen; a test that needs its effect must wait for the sink or call Kick.
    void Open() { m_Open.Signal(); }

private:
    CRtEventThread m_Held;
    CRtEventThread m_Open;
};

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rttest::CPyHttpPeer::IsInstalled()) << "python3 is not installed";
        ASSERT_TRUE(m_Peer.Start()) << m_Peer.Log();
        // A failed assertion in here leaves only the lambda, and those above skip it altogether,
        // so m_pSite can still be null when TearDown runs.
        RunOnMain([this] {
            ASSERT_EQ(0, IHttpClient::Instance()->InitSite(m_Peer.BaseUrl(), m_pSite));
            m_pSite->OpenWith(&m_Sink);
        });
    }
    void TearDown() override {
        RunOnMain([this] {
            if (m_pSite) {
                IHttpClient::Instance()->CloseSite(m_pSite);
                m_pSite->ReleaseReference();
            }
            IHttpClient::Destroy();
        });
        // The sync wait is static and outlives the site, so the defaults go back for the next
        // test.
        CSiteRTTP::SetSyncWait(CSiteRTTP::kSyncWaitStepMs, CSiteRTTP::kSyncWaitCount);
    }

    // RunOnMain returns only after the call has run, which is why the locals can be captured by
    // reference; -1 is left if it never ran.
    int Sync(std::string const& aObject, CRtString& aAnswer, CRtString const& aVerb = "GET",
             CRtString const& aHeader = CRtString()) {
        int rv = -1;
        RunOnMain([&] { rv = m_pSite->RequestSync(aAnswer, aObject, aVerb, aHeader, nullptr, 0); });
        return rv;
    }
    unsigned long Async(std::string const& aObject) {
        unsigned long handle = 0;
        RunOnMain([&] { EXPECT_EQ(0, m_pSite->RequestAsync(handle, aObject, "GET", CRtString(), nullptr, 0)); });
        return handle;
    }
    // Moving a fake clock does not wake the main loop, so a due tick goes unnoticed until the loop
    // turns. The first empty event makes it turn, and the second returns only once that turn is
    // over.
    void Kick() {
        for (int i = 0; i < 2; ++i) RunOnMain([] {});
    }
    // Goes down from the interface to the concrete class in two steps, so that a test can call
    // OnTimer itself.
    CSiteClient* Site() { return static_cast<CSiteClient*>(static_cast<CSiteRTTP*>(m_pSite)); }

    rttest::CLogCapture m_Log;
    rttest::CPyHttpPeer m_Peer;
    CRecordingSiteSink m_Sink;
    // Filled in by InitSite; TearDown releases the reference that comes with it.
    ISiteClient* m_pSite = nullptr;
};

TEST_F(HttpClientTest, KeysCountUpAndTextsAreEncoded) {
    m_Peer.Script("/ok", CPyHttpAnswer::Body("fine"));
    unsigned long const first = Async("ok");
    unsigned long const second = Async("ok");
    EXPECT_EQ(1u, first);
    EXPECT_EQ(2u, second);
    ASSERT_TRUE(m_Sink.WaitCount(CSiteAnswer::ANSWER, 2));
    // The two answers may arrive in either order, so only what they have in common is checked.
    for (CSiteAnswer const& answer : m_Sink.Events()) {
        EXPECT_EQ(0, answer.m_nResult);
        EXPECT_EQ("fine", answer.m_strAnswer);
        EXPECT_TRUE(answer.m_bOnMain);
    }

    struct {
        std::string in, out;
    } const cases[] = {{"a b-c", "a+b%2Dc"}, {"", ""}, {"\x80", "%80"}, {"~._", "%7E%2E%5F"},
                       {"Az09", "Az09"},     {"\t\n", "++"}, {"&=?/", "%26%3D%3F%2F"}};
    // In these rows letters and digits pass unchanged, blank, tab and newline become a plus, and
    // other bytes become a percent sign with two hex digits, the hyphen, dot, underscore and tilde
    // included. The byte 0x80 must give %80, without sign extension.
    for (auto const& c : cases) EXPECT_EQ(c.out, IHttpClient::Instance()->URLEncode(c.in)) << c.in;

    EXPECT_EQ("invalid url", IHttpClient::Instance()->GetErrorMessage(4001));
    EXPECT_EQ("connect url failed", IHttpClient::Instance()->GetErrorMessage(4003));
    EXPECT_EQ("unexpected error!", IHttpClient::Instance()->GetErrorMessage(4004));
    int value = 1;
    // An option number the site does not know is refused, not silently ignored.
    EXPECT_EQ(10004, m_pSite->SetOption(static_cast<SiteOption>(2), &value));
}

TEST_F(HttpClientTest, StatusesBodiesAndFramings) {
    CPyHttpAnswer chunked = CPyHttpAnswer::Body("chunked body arrives whole");
    chunked.m_bChunked = true;
    chunked.m_bOneByte = true;
    CPyHttpAnswer closed = CPyHttpAnswer::Body("ends with the connection");
    closed.m_bCloseFramed = true;
    m_Peer.Script("/moved", CPyHttpAnswer::Redirect("http://elsewhere/b?x=1"));
    m_Peer.Script("/gone", CPyHttpAnswer::Body("not here", 404));
    m_Peer.Script("/broken", CPyHttpAnswer::Body("server trouble", 500));
    m_Peer.Script("/chunked", chunked);
    m_Peer.Script("/closed", closed);
    // A redirect is not followed: it ends with 4004 and the answer holds the target. A 404 gives
    // 4001 and its body is dropped, while a 500 counts as a completed request and its body is
    // returned.
    struct {
        char const* object;
        int result;
        char const* answer;
    } const cases[] = {
        {"moved", 4004, "http://elsewhere/b?x=1"},
        {"gone", 4001, ""},
        {"broken", 0, "server trouble"},
        {"chunked", 0, "chunked body arrives whole"},
        {"closed", 0, "ends with the connection"},
    };
    for (auto const& c : cases) {
        CRtString answer;
        // The verb is in lower case with blanks around it; the request lines checked below show
        // that it goes out as GET.
        EXPECT_EQ(c.result, Sync(c.object, answer, " get ")) << c.object;
        EXPECT_EQ(c.answer, answer) << c.object;
    }
    auto const requests = m_Peer.Requests();
    ASSERT_EQ(5u, requests.size());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    for (auto const& request : requests) EXPECT_EQ(0u, request.m_strLine.rfind("GET /", 0)) << request.m_strLine;
}

TEST_F(HttpClientTest, BodilessPostCarriesItsQueryAsForm) {
    m_Peer.Script("/form", CPyHttpAnswer::Body("posted"));
    CRtString answer;
    EXPECT_EQ(0, Sync("form?a=1&b=2", answer, "post"));
    EXPECT_EQ("posted", answer);
    auto const requests = m_Peer.Requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("POST /form HTTP/1.1", requests[0].m_strLine);
    EXPECT_EQ("application/x-www-form-urlencoded", requests[0].m_strContentType);
    // The query leaves the URL and becomes the body, with a zero byte after it: 7 characters and
    // the terminator make 8. The explicit length keeps that last byte in the expected string.
    EXPECT_EQ(std::string("a=1&b=2\0", 8), requests[0].m_strBody);
}

TEST_F(HttpClientTest, HeaderTextIsTrimmedAndARefusedOneEndsTheRequest) {
    CRtString answer;
    // The blanks around the value and the closing line break are removed before the header is
    // sent.
    EXPECT_EQ(0, Sync("echo", answer, "GET", "X-Test:   value  \r\n"));
    EXPECT_NE(CRtString::npos, answer.find("X-Test: value\n")) << answer;

    answer = "before";
    // A text holding two header lines is refused with 10008, and the answer is emptied. A timeout,
    // by contrast, leaves the answer as it was.
    EXPECT_EQ(10008, Sync("echo", answer, "GET", "X-A: a\r\nX-B: b\r\n"));
    EXPECT_EQ("", answer);
}

// The site test and option 1 go through the proxy with the site's proxy login; TestProxy puts option 1 back.
TEST_F(HttpClientTest, RequestsGoThroughTheSitesProxyWhileAskedTo) {
    char const kProxyPassword[] = "pr0xy-Secret";
    rttest::CTinyproxyPeer proxy;
    ASSERT_TRUE(proxy.Start("agent", kProxyPassword)) << proxy.Log();
    for (char const* path : {"/", "/direct", "/via", "/back"}) m_Peer.Script(path, CPyHttpAnswer::Body(path));
    int on = 1, off = 0;
    RunOnMain([&] {
        EXPECT_EQ(0, m_pSite->SetProxy("agent", kProxyPassword, "127.0.0.1", proxy.Port(), CRtHttpProxyInfo::HTTP_PROXY));
        EXPECT_EQ(0, m_pSite->TestProxy());
    });
    CRtString answer;
    // Setting the proxy does not switch it on: until option 1 is set, requests go straight to the
    // peer.
    EXPECT_EQ(0, Sync("direct", answer));
    RunOnMain([&] { EXPECT_EQ(0, m_pSite->SetOption(SITE_OPTION_USE_PROXY, &on)); });
    EXPECT_EQ(0, Sync("via", answer));
    EXPECT_EQ("/via", answer);
    RunOnMain([&] { EXPECT_EQ(0, m_pSite->SetOption(SITE_OPTION_USE_PROXY, &off)); });
    EXPECT_EQ(0, Sync("back", answer));
    EXPECT_EQ("/back", answer);
    // The proxy test, direct, via and back. Tries that the proxy turns away with 407 never reach
    // the peer.
    ASSERT_EQ(4u, m_Peer.Requests().size());
    std::string const log = proxy.Log();
    std::string const url = "GET " + std::string(m_Peer.BaseUrl());
    std::vector<std::string> proxied;
    // The proxy logs full URLs, so the text between the base URL and the next blank is the path.
    // The proxy test asks for the site's root and leaves an empty one.
    for (size_t at = log.find(url); at != std::string::npos; at = log.find(url, at + 1)) {
        size_t const from = at + url.size();
        proxied.push_back(log.substr(from, log.find(' ', from) - from));
    }
    // The first try of each request meets the proxy's 407 and is sent again with the login.
    proxied.erase(std::unique(proxied.begin(), proxied.end()), proxied.end());
    // Direct and back are absent, which shows that they did not pass through the proxy.
    EXPECT_EQ((std::vector<std::string>{"", "via"}), proxied) << log;
    EXPECT_EQ(std::string::npos, m_Log.Text().find(kProxyPassword));
}

// A proxy the channel cannot describe ends the request with 4002.
TEST_F(HttpClientTest, ARefusedProxyEndsTheRequest) {
    int on = 1;
    CRtString answer;
    RunOnMain([&] {
        // An empty host and port 0 are accepted here; the error appears only when a request tries
        // to use them.
        EXPECT_EQ(0, m_pSite->SetProxy("", "", "", 0, CRtHttpProxyInfo::HTTP_PROXY));
        EXPECT_EQ(0, m_pSite->SetOption(SITE_OPTION_USE_PROXY, &on));
    });
    EXPECT_EQ(4002, Sync("x", answer));
    EXPECT_TRUE(m_Peer.Requests().empty());
}

TEST_F(HttpClientTest, HttpsSitesAreRefused) {
    ISiteClient* pSite = nullptr;
    // The leading blank and the capitals must not hide the scheme. On refusal the pointer stays
    // null, so there is no site to close.
    RunOnMain([&] { EXPECT_EQ(4001, IHttpClient::Instance()->InitSite(" HTTPS://127.0.0.1/", pSite)); });
    EXPECT_EQ(nullptr, pSite);
    std::string const log = m_Log.Text();
    EXPECT_NE(std::string::npos, log.find("ERROR")) << log;
    EXPECT_NE(std::string::npos, log.find("https is not spoken")) << log;
}

TEST_F(HttpClientTest, SyncAnswerDuringTheLastStepIsReturned) {
    CSiteRTTP::SetSyncWait(1000, 3);
    CPyHttpAnswer late = CPyHttpAnswer::Body("late but in time");
    // With three steps of 1 s, 2.4 s falls inside the last step, where an answer must still be
    // taken before the count runs out.
    late.m_dDelaySeconds = 2.4;
    m_Peer.Script("/late", late);
    CRtString answer;
    EXPECT_EQ(0, Sync("late", answer));
    EXPECT_EQ("late but in time", answer);
}

TEST_F(HttpClientTest, SyncWithoutAnswerTimesOutAfterItsStepsLeavingTheAnswer) {
    CSiteRTTP::SetSyncWait(100, 3);
    CPyHttpAnswer never = CPyHttpAnswer::Body("too late");
    never.m_dDelaySeconds = 5;
    m_Peer.Script("/never", never);
    CRtString answer = "unchanged";
    auto const start = std::chrono::steady_clock::now();
    EXPECT_EQ(10014, Sync("never", answer));
    // Three steps of 100 ms make 300; the bound leaves 10 ms for waits that end slightly early.
    EXPECT_GE(MsSince(start), 290);
    EXPECT_EQ("unchanged", answer);
    // The request it gave up on is closed.
    EXPECT_TRUE(m_Peer.WaitClosed(1));
}

TEST_F(HttpClientTest, SyncAnswerAtOnceReturnsWithoutAWholeStep) {
    CSiteRTTP::SetSyncWait(5000, 2);
    m_Peer.Script("/quick", CPyHttpAnswer::Body("quick"));
    CRtString answer;
    auto const start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, Sync("quick", answer));
    // Less than a single step of 5000 ms, so it must have been the answer that ended the wait.
    EXPECT_LT(MsSince(start), 4000);
    EXPECT_EQ("quick", answer);
}

// Request 1 gives up while its work is still queued; that work then completes it at once (its
// URL does not parse). Request 2, already waiting, must go on waiting for its own answer.
TEST_F(HttpClientTest, ALateCompletionNeverEndsAnotherRequestsWait) {
    ISiteClient* pBare = nullptr;
    // The base is only the scheme, so the object has to supply the host. Request 1 passes an empty
    // object, and request 2 passes host, port and path.
    RunOnMain([&] { ASSERT_EQ(0, IHttpClient::Instance()->InitSite("http://", pBare)); });
    m_Peer.Script("/own", CPyHttpAnswer::Body("its own answer"));
    CSiteRTTP::SetSyncWait(100, 2);
    CGate gate;
    // While the worker is held, the work of request 1 stays queued and that of request 2 lines up
    // behind it.
    gate.Hold(CHttpClient::Instance()->GetWorkerQueue());
    CRtString first;
    int firstRv = -1;
    RunOnMain([&] { firstRv = pBare->RequestSync(first, "", "GET", CRtString(), nullptr, 0); });
    EXPECT_EQ(10014, firstRv);

    CSiteRTTP::SetSyncWait(1000, 10);
    CRtString second;
    int secondRv = -1;
    // RequestSync blocks its caller, and the test thread must stay free to open the gate.
    std::thread caller([&] {
        secondRv = pBare->RequestSync(second, "127.0.0.1:" + std::to_string(m_Peer.Port()) + "/own", "GET",
                                      CRtString(), nullptr, 0);
    });
    // Gives request 2 time to start waiting before the work of request 1 runs and completes.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    gate.Open();
    caller.join();
    EXPECT_EQ(0, secondRv);
    EXPECT_EQ("its own answer", second);
    RunOnMain([&] {
        IHttpClient::Instance()->CloseSite(pBare);
        pBare->ReleaseReference();
    });
}

TEST_F(HttpClientTest, SyncOnTheWorkerIsRefused) {
    int rv = -1;
    rttest::RunOn(CHttpClient::Instance()->GetWorkerQueue(), [&] {
        CRtString answer;
        rv = m_pSite->RequestSync(answer, "never", "GET", CRtString(), nullptr, 0);
    });
    // The wait would block the very thread that has to do the request's work, so the call is
    // refused with 10015.
    EXPECT_EQ(10015, rv);
    EXPECT_NE(std::string::npos, m_Log.Text().find("RequestSync, called on the worker thread"));
}

// Once from an ordinary time, once 50 s before the 32-bit millisecond count wraps.
TEST_F(HttpClientTest, ExpiredRequestsAreAnsweredOneATickOldestFirst) {
    CPyHttpAnswer held = CPyHttpAnswer::Body("never in time");
    held.m_dDelaySeconds = 60;
    m_Peer.Script("/held", held);
    // 536870862 s is 536870862000 ms, and 125 times 2^32 is 536870912000, which is 50000 ms later.
    // The count therefore wraps while the requests are ageing.
    for (long const start : {1700000000L, 536870862L}) {
        rttest::CFakeClock clock{CRtTimeValue(start, 0)};
        // The sink and the peer keep the first round's entries, so the second round counts from
        // here.
        size_t const before = m_Sink.Events().size();
        size_t const sent = m_Peer.Requests().size();
        unsigned long const older = Async("held");
        clock.Advance(CRtTimeValue(1, 0));
        unsigned long const newer = Async("held");
        // Both requests must have reached the peer before the clock moves on, so that expiry has
        // open connections to close.
        ASSERT_TRUE(m_Peer.WaitRequests(sent + 2));
        // Ticks at 20 s steps after the first listing; ages must exceed 120 s.
        for (int tick = 1; tick <= 5; ++tick) {
            clock.Advance(CRtTimeValue(20, 0));
            Kick();
        }
        EXPECT_EQ(before, m_Sink.Events().size()) << start;
        // The older request is now 121 s old and the newer exactly 120 s, so only the older has
        // passed the limit.
        clock.Advance(CRtTimeValue(20, 0));
        Kick();
        ASSERT_TRUE(m_Sink.WaitCount(CSiteAnswer::ANSWER, before + 1));
        EXPECT_EQ(before + 1, m_Sink.Events().size()) << start;
        // The newer request is now 140 s old and goes on this tick.
        clock.Advance(CRtTimeValue(20, 0));
        Kick();
        ASSERT_TRUE(m_Sink.WaitCount(CSiteAnswer::ANSWER, before + 2));
        auto const answers = m_Sink.Events();
        ASSERT_EQ(before + 2, answers.size());
        EXPECT_EQ(older, answers[before].m_dwHandle) << start;
        EXPECT_EQ(newer, answers[before + 1].m_dwHandle) << start;
        EXPECT_EQ(10006, answers[before].m_nResult);
        EXPECT_EQ(10006, answers[before + 1].m_nResult);
        // Expiry closes the connections.
        EXPECT_TRUE(m_Peer.WaitClosed(before + 2));
        // The empty list stops the tick.
        clock.Advance(CRtTimeValue(20, 0));
        Kick();
    }
}

TEST_F(HttpClientTest, CancelClosesTheChannelAndNothingAnswers) {
    CPyHttpAnswer held = CPyHttpAnswer::Body("never delivered");
    held.m_dDelaySeconds = 1;
    m_Peer.Script("/held", held);
    m_Peer.Script("/after", CPyHttpAnswer::Body("after"));
    unsigned long const handle = Async("held");
    ASSERT_TRUE(m_Peer.WaitRequests(1));
    RunOnMain([&] { EXPECT_EQ(0, m_pSite->Cancel(handle)); });
    EXPECT_TRUE(m_Peer.WaitClosed(1));
    // Longer than the peer's delay of 1 s, so an answer to the cancelled request would have been
    // sent by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    // A later request shows that answers still get through, so the missing one is not just a
    // stalled sink.
    unsigned long const after = Async("after");
    ASSERT_TRUE(m_Sink.WaitCount(CSiteAnswer::ANSWER, 1));
    Kick();
    auto const answers = m_Sink.Events();
    ASSERT_EQ(1u, answers.size());
    EXPECT_EQ(after, answers[0].m_dwHandle);
}

// The answer's completion waits in the main worker queue behind a held event, which then cancels
// or expires the request first.
class HttpClientQueuedCompletionTest : public HttpClientTest {
protected:
    // aThen(handle) runs on the main worker thread before the completion.
    unsigned long StartAndQueueCompletion(CGate& aGate, std::function<void(unsigned long)> aThen) {
        m_Peer.Script("/ok", CPyHttpAnswer::Body("answered"));
        unsigned long const handle = Async("ok");
        IRtEventQueue* pMain = rttest::MovedMainThread()->GetEventQueue();
        aGate.Hold(pMain, [aThen, handle] { aThen(handle); });
        // Polls for up to 10 s until the completion has queued up. The held event is already
        // running and is not counted, so one pending event means the completion alone.
        for (int waited = 0; waited < 10000 && pMain->GetPendingEventsCount() == 0; waited += 10) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(1u, pMain->GetPendingEventsCount());
        return handle;
    }
};

TEST_F(HttpClientQueuedCompletionTest, ACancelledRequestIsAnsweredOnce) {
    CGate gate;
    StartAndQueueCompletion(gate, [this](unsigned long aHandle) { m_pSite->Cancel(aHandle); });
    gate.Open();
    ASSERT_TRUE(m_Sink.WaitCount(CSiteAnswer::ANSWER, 1));
    Kick();
    auto const answers = m_Sink.Events();
    ASSERT_EQ(1u, answers.size());
    // The cancel runs before the completion but does not withdraw it: the queued answer is still
    // delivered, and only once.
    EXPECT_EQ(0, answers[0].m_nResult);
    EXPECT_EQ("answered", answers[0].m_strAnswer);
}

TEST_F(HttpClientQueuedCompletionTest, AnExpiredRequestIsNotAnsweredAgain) {
    rttest::CFakeClock clock;
    CGate gate;
    unsigned long const handle = StartAndQueueCompletion(gate, [this, &clock](unsigned long) {
        // One second over the 120 s limit, so the direct OnTimer call expires the request and
        // answers it with 10006. The completion behind it then finds nothing left to answer.
        clock.Advance(CRtTimeValue(121, 0));
        Site()->OnTimer(nullptr);
    });
    gate.Open();
    // These events queue up behind the completion, so a second answer would be in the sink by the
    // time this returns.
    Kick();
    auto const answers = m_Sink.Events();
    ASSERT_EQ(1u, answers.size());
    EXPECT_EQ(handle, answers[0].m_dwHandle);
    EXPECT_EQ(10006, answers[0].m_nResult);
}

}  // namespace
