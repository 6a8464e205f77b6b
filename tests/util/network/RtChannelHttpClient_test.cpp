/*
 * Drives the HTTP client channel against four kinds of peer: a scripted plain socket that compares
 * request bytes, a fake transport that exercises the send queue and the response parser, and real
 * nginx, Python and Apache servers. The test body runs on its own thread and posts its channel
 * calls to a user thread, then blocks until a recording sink has seen the expected connect,
 * receive, send or disconnect events. A test usually creates the channel, then opens it with a
 * callback that sends the first request once connected, and reads the results in order of arrival.
 * Set-up starts the user thread before a channel exists, and tear-down drops the channel on that
 * thread before stopping it.
 */
#include "RtChannelHttpClient.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "AcceptorPeers.h"
#include "ApachePeer.h"
#include "ChannelSinkRecorder.h"
#include "ConnectorListener.h"
#include "FakeTransport.h"
#include "LogCapture.h"
#include "NginxPeer.h"
#include "PyHttpPeer.h"
#include "RawHttpPeer.h"
#include "RtAutoPtr.h"
#include "RtChannelManager.h"
#include "RtHttpAuthInfoGetter.h"
#include "RtHttpProxyInfo.h"
#include "RtHttpUrl.h"
#include "RtThread.h"
#include "RtThreadManager.h"
#include "TcpPeer.h"
#include "TestEvents.h"

namespace {

using rttest::CChannelSinkRecorder;
using Kind = CChannelSinkRecorder::CEvent;

CRtThread* NetworkThread() {
    return CRtThreadManager::Instance()->GetThread(CRtThreadManager::TT_NETWORK);
}

// A whole header line with its line end, so that expected requests can be built by joining
// strings. They are compared byte for byte, so the order of the headers counts as well as their
// text.
std::string const kUserAgent = "User-Agent: quillon httpclient\r\n";

// Owns the user thread, one reference to the main channel and the sink that records its events.
// Tests that need several channels make them with OpenExtra and have to release those themselves.
class ChannelHttpClientTest : public ::testing::Test {
protected:
    // Derived fixtures call this before their own steps, because Create and OnUser need the user
    // thread's event queue.
    void SetUp() override {
        ASSERT_NE(nullptr, NetworkThread());
        ASSERT_EQ(RT_OK, CRtThreadManager::Instance()->CreateUserTaskThread(m_pUser));
    }

    // The order matters: the channel is disconnected and released on the user thread, Settle then
    // runs both loops while they are still alive, and after that the thread is stopped and joined.
    // m_pChannel is null in tests that make no main channel.
    void TearDown() override {
        OnUser([this] {
            if (m_pChannel) {
                m_pChannel->Disconnect(RT_OK);
                m_pChannel->ReleaseReference();
                m_pChannel = nullptr;
            }
        });
        Settle();
        m_pUser->Stop();
        m_pUser->Join();
        m_pUser->Destory(RT_OK);
    }

    // Callers capture locals by reference and read the results right afterwards, so the call has
    // to be finished when this returns. An ASSERT inside aCall leaves just the lambda: the failure
    // is recorded, but the test body goes on.
    void OnUser(std::function<void()> aCall) { rttest::RunOn(m_pUser->GetEventQueue(), std::move(aCall)); }
    // Deletions are deferred to zero-delay timers and hop between the two threads (channel,
    // connector proxy, connector): a few passes of each loop leave none pending at exit.
    void Settle() {
        // Each pass waits for one empty call on the user thread and two on the network thread, so
        // nine calls in all go through the loops.
        for (int i = 0; i < 3; ++i) {
            OnUser([] {});
            rttest::RunOn(NetworkThread()->GetEventQueue(), [] {});
            rttest::RunOn(NetworkThread()->GetEventQueue(), [] {});
        }
    }

    // Makes the channel on the user thread; aProxy: through that proxy.
    void Create(std::string const& aUrl, unsigned aFlags = 0, CRtHttpProxyInfo* aProxy = nullptr) {
        OnUser([&] {
            // The auto pointer gives up the test's reference to the URL when the lambda ends,
            // while the channel goes on being used after that.
            CRtAutoPtr<CRtHttpUrl> url;
            ASSERT_EQ(RT_OK, CRtChannelManager::Instance()->CreateUrl(*url.ParaOut(), aUrl));
            CRtChannelManager* pManager = CRtChannelManager::Instance();
            // aFlags has no effect when a proxy is given, as the proxy call takes no flags.
            ASSERT_EQ(RT_OK, aProxy
                                 ? pManager->CreateChannelHttpClientWithProxy(m_pChannel, url.Get(), aProxy)
                                 : pManager->CreateChannelHttpClient(m_pChannel, url.Get(), aFlags));
        });
    }
    // Opens it and sends aBody once connected (empty: a request without body).
    void OpenAndSend(std::string const& aBody = std::string()) {
        // Set before AsyncOpen, so that the connect result cannot come in ahead of the callback.
        // aBody is captured by value because the callback may run after this function has
        // returned. If the connect fails nothing is sent, and the test sees the failure through
        // the sink.
        m_Sink.m_OnConnect = [this, aBody](int aReason) {
            if (RT_SUCCEEDED(aReason)) {
                EXPECT_EQ(RT_OK, Send(aBody));
            }
        };
        OnUser([this] { ASSERT_EQ(RT_OK, m_pChannel->AsyncOpen(&m_Sink)); });
    }
    // User thread only.
    int Send(std::string const& aBody) {
        // An empty aBody makes an empty block, which normally stands for a request without a body.
        // The result is RT_OK also when the transport took just a part and the rest was queued; a
        // full queue gives RT_ERROR_PARTIAL_DATA.
        CRtMessageBlock block(static_cast<unsigned>(aBody.size()), aBody.data(), 0,
                              static_cast<unsigned>(aBody.size()));
        return m_pChannel->SendData(block, 1, 0, IRtTransport::DP_MEDIUM, 1);
    }
    // The return code is dropped. With no response yet the channel fails the call and writes -1,
    // so that is what comes back then.
    int Status() {
        int status = 0;
        OnUser([&] { m_pChannel->GetResponseStatus(status); });
        return status;
    }
    // The return code is ignored, so a header that is absent reads as an empty string. Names match
    // without regard to case: "location" finds a "Location" header.
    std::string ResponseHeader(char const* aName) {
        CRtString value;
        OnUser([&] { m_pChannel->GetResponseHeader(aName, value); });
        return value;
    }
    // The body of the aIndex-th response delivered.
    std::string Received(size_t aIndex = 0) {
        // Counts from the first response of the test, so Received(1) waits until two have been
        // delivered, and asking again for an earlier index does not wait. A response with an empty
        // body counts too. The bounds check below keeps a timed-out wait from reading past the end
        // of the list.
        EXPECT_TRUE(m_Sink.WaitCount(Kind::RECEIVE, aIndex + 1)) << "no response";
        auto const received = m_Sink.Of(Kind::RECEIVE);
        return aIndex < received.size() ? received[aIndex].m_Data : std::string();
    }
    // Another channel of the site client's kind (flag 2) that sends a GET once connected.
    IRtChannelHttpClient* OpenExtra(std::string const& aUrl, CChannelSinkRecorder& aSink) {
        // Stays null when the channel cannot be created, so callers check the result. They own the
        // reference returned, and have to disconnect and release it on the user thread while aSink
        // still exists.
        IRtChannelHttpClient* pChannel = nullptr;
        OnUser([&] {
            CRtAutoPtr<CRtHttpUrl> url;
            ASSERT_EQ(RT_OK, CRtChannelManager::Instance()->CreateUrl(*url.ParaOut(), aUrl));
            ASSERT_EQ(RT_OK, CRtChannelManager::Instance()->CreateChannelHttpClient(pChannel, url.Get(), 2));
            // The pointer is captured by value, since the local variable is gone by the time the
            // connect result arrives.
            aSink.m_OnConnect = [pChannel](int aReason) {
                CRtMessageBlock empty(0U);
                if (RT_SUCCEEDED(aReason)) pChannel->SendData(empty);
            };
            ASSERT_EQ(RT_OK, pChannel->AsyncOpen(&aSink));
        });
        return pChannel;
    }
    int DisconnectReason() {
        // A missing disconnect fails the test here and gives -1; otherwise the reason of the first
        // one is returned.
        EXPECT_TRUE(m_Sink.WaitCount(Kind::DISCONNECT)) << "no disconnect";
        auto const ends = m_Sink.Of(Kind::DISCONNECT);
        return ends.empty() ? -1 : ends[0].m_nResult;
    }

    // Before the first log line of the test.
    rttest::CLogCapture m_Log;
    CRtThread* m_pUser = nullptr;
    IRtChannelHttpClient* m_pChannel = nullptr;
    // Filled by callbacks on the user thread and read from the test's thread through the waiting
    // and copying calls.
    CChannelSinkRecorder m_Sink;
};

// A scripted server on a plain socket: what the channel writes, byte for byte.
class ChannelHttpClientWireTest : public ChannelHttpClientTest {
protected:
    void SetUp() override {
        ChannelHttpClientTest::SetUp();
        ASSERT_TRUE(m_Listener.IsOk());
    }
    void TearDown() override {
        // -1 means that no connection was accepted, or that the test has closed the peer's end
        // already.
        if (m_nPeer != -1) ::close(m_nPeer);
        ChannelHttpClientTest::TearDown();
    }
    std::string Url(std::string const& aPath) {
        return "http://127.0.0.1:" + std::to_string(m_Listener.Port()) + aPath;
    }
    // The port is part of the line because it is not the default one for http; for a default port
    // the channel leaves it out, as the CONNECT test shows.
    std::string HostLine() { return "Host: 127.0.0.1:" + std::to_string(m_Listener.Port()) + "\r\n"; }
    // The next request, accepting the connection first when there is none.
    std::string NextRequest() {
        // The accepted socket is kept for later calls. A second request is therefore read from the
        // first connection, and a client that opened a new one instead would not get its request
        // read here.
        if (m_nPeer == -1) m_nPeer = m_Listener.Accept();
        EXPECT_NE(-1, m_nPeer) << "no connection";
        return m_nPeer == -1 ? std::string() : rttest::ReadHttpMessage(m_nPeer);
    }
    void Reply(std::string const& aBytes) { ASSERT_TRUE(rttest::WriteAll(m_nPeer, aBytes)); }

    rttest::CConnectorListener m_Listener;
    int m_nPeer = -1;
};

TEST_F(ChannelHttpClientWireTest, GetRequestBytesAndRedirectDelivered) {
    // The query belongs in the request line, while "#frag" must stay out of it.
    Create(Url("/p/q?x=1#frag"));
    OpenAndSend();
    EXPECT_EQ("GET /p/q?x=1 HTTP/1.1\r\n" + HostLine() + "Accept: */*\r\n" + kUserAgent +
                  "Connection: keep-alive\r\n\r\n",
              NextRequest());
    // A redirect is not followed: it reaches the sink as a normal response, with its three-byte
    // body and its Location header readable.
    Reply("HTTP/1.1 302 Found\r\nLocation: http://elsewhere/new\r\nContent-Length: 3\r\n\r\nabc");
    EXPECT_EQ("abc", Received());
    EXPECT_EQ(302, Status());
    EXPECT_EQ("http://elsewhere/new", ResponseHeader("location"));
    auto const connects = m_Sink.Of(Kind::CONNECT);
    ASSERT_EQ(1u, connects.size());
    EXPECT_EQ(RT_OK, connects[0].m_nResult);
    // The sink has to be called on the thread that opened the channel, not on the network thread
    // that does the socket work.
    EXPECT_TRUE(::pthread_equal(connects[0].m_Thread, m_pUser->GetThreadId()));
}

TEST_F(ChannelHttpClientWireTest, PostBodiesAndKeepAlive) {
    Create(Url("/form"));
    OnUser([this] {
        // Given in lower case, sent in upper case.
        EXPECT_EQ(RT_OK, m_pChannel->SetRequestMethod("post"));
        // The caller's header goes behind the channel's default ones and ahead of Connection and
        // Content-Length, which is the order expected below.
        EXPECT_EQ(RT_OK, m_pChannel->SetOrAddRequestHeader("Content-Type", "text/xml"));
    });
    OpenAndSend("<a/>");
    EXPECT_EQ("POST /form HTTP/1.1\r\n" + HostLine() + "Accept: */*\r\n" + kUserAgent +
                  "Content-Type: text/xml\r\nConnection: keep-alive\r\nContent-Length: 4\r\n\r\n<a/>",
              NextRequest());
    Reply("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    EXPECT_EQ("ok", Received());

    // The same connection carries the next request; a body of a chunked reply is decoded.
    OnUser([this] { EXPECT_EQ(RT_OK, Send("second")); });
    std::string const second = NextRequest();
    EXPECT_NE(std::string::npos, second.find("Content-Length: 6\r\n\r\nsecond")) << second;
    // One chunk of 4 bytes, "next", and the zero chunk that ends the body. The sink gets the four
    // bytes without the chunk framing.
    Reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nnext\r\n0\r\n\r\n");
    EXPECT_EQ("next", Received(1));
}

TEST_F(ChannelHttpClientWireTest, LengthByCallerAndSingleHead) {
    Create(Url("/raw"));
    OnUser([this] {
        // Both options and the length are set before the open, because the first send already
        // writes the head. The caller's 7 covers both pieces: 3 bytes of "abc" and 4 of "defg".
        // The channel must not add a length of its own, which would be 3.
        int on = 1;
        EXPECT_EQ(RT_OK, m_pChannel->SetOption(RT_OPT_CHANNEL_HTTP_LENGTH_BY_CALLER, &on));
        EXPECT_EQ(RT_OK, m_pChannel->SetOption(RT_OPT_CHANNEL_HTTP_SINGLE_HEAD, &on));
        EXPECT_EQ(RT_OK, m_pChannel->SetOrAddRequestHeader("Content-Length", "7"));
    });
    OpenAndSend("abc");
    // "abc" is sent from the connect callback on the user thread, so a call posted after the
    // connect has been seen runs behind it and the pieces keep their order.
    ASSERT_TRUE(m_Sink.WaitCount(Kind::CONNECT));
    OnUser([this] { EXPECT_EQ(RT_OK, Send("defg")); });
    // One head, the caller's length, then raw bytes.
    EXPECT_EQ("GET /raw HTTP/1.1\r\n" + HostLine() + "Accept: */*\r\n" + kUserAgent +
                  "Content-Length: 7\r\nConnection: keep-alive\r\n\r\nabcdefg",
              NextRequest());
    OnUser([this] {
        // With the head already out, an empty block leaves nothing to write and is refused.
        // Without the single-head option it would be a new request without a body.
        CRtMessageBlock empty(0U);
        EXPECT_EQ(RT_ERROR_INVALID_ARG, m_pChannel->SendData(empty));
    });
}

TEST_F(ChannelHttpClientWireTest, ProxyAbsoluteFormAndProxyChallengeAnswered) {
    CRtAutoPtr<CRtHttpProxyInfo> proxy(new CRtHttpProxyInfo());
    ASSERT_EQ(RT_OK, proxy->Init("127.0.0.1", m_Listener.Port(), CRtHttpProxyInfo::HTTP_PROXY));
    proxy->SetUserName("puser");
    proxy->SetPassword("ppass");
    Create("http://origin.example:8080/a?b=c#f", 0, proxy.Get());
    OpenAndSend();
    // Through a proxy the request line carries the whole URL, still without the fragment, and
    // Proxy-Connection takes the place of Connection. The same head is expected twice, the second
    // time with one more line.
    std::string const head =
        "GET http://origin.example:8080/a?b=c HTTP/1.1\r\nHost: origin.example:8080\r\n"
        "Accept: */*\r\n" +
        kUserAgent + "Proxy-Connection: keep-alive\r\n";
    EXPECT_EQ(head + "\r\n", NextRequest());
    Reply(
        "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"p\"\r\n"
        "Content-Length: 4\r\n\r\ndeny");
    // Answered once on the same connection, with the record's credentials ("puser:ppass").
    EXPECT_EQ(head + "Proxy-Authorization: Basic cHVzZXI6cHBhc3M=\r\n\r\n", NextRequest());
    Reply("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nfine");
    EXPECT_EQ("fine", Received());
    // The challenge is settled without the sink's knowledge: there is one connect, and the first
    // body delivered is "fine", not the "deny" of the 407.
    EXPECT_EQ(1u, m_Sink.Of(Kind::CONNECT).size());
    // The scheme that was used is written back to the proxy record, which the test shares with the
    // channel.
    EXPECT_EQ("Basic", proxy->GetAuthScheme());
}

TEST_F(ChannelHttpClientWireTest, ConnectThroughProxyHandsTheTunnelOver) {
    CRtAutoPtr<CRtHttpProxyInfo> proxy(new CRtHttpProxyInfo());
    ASSERT_EQ(RT_OK, proxy->Init("127.0.0.1", m_Listener.Port(), CRtHttpProxyInfo::HTTP_PROXY));
    Create("https://secure.example", 0, proxy.Get());
    OnUser([this] { EXPECT_EQ(RT_OK, m_pChannel->SetRequestMethod("Connect")); });
    OpenAndSend();
    // CONNECT names host and port instead of a URL. The URL gives no port, so the https default
    // 443 is filled in here, while the Host line goes without it.
    EXPECT_EQ("CONNECT secure.example:443 HTTP/1.1\r\nHost: secure.example\r\nAccept: */*\r\n" + kUserAgent +
                  "Proxy-Connection: keep-alive\r\n\r\n",
              NextRequest());
    // Tunnel bytes right behind the reply are passed on, not taken as a body.
    Reply("HTTP/1.1 200 Connection established\r\n\r\nTUNNEL");
    // The reply itself is the first delivery, with an empty body, and the bytes behind it are the
    // second. For other methods a 200 without a length would have its body collected until the
    // connection closes.
    EXPECT_EQ("", Received(0));
    EXPECT_EQ("TUNNEL", Received(1));
    EXPECT_EQ(200, Status());
    OnUser([this] {
        IRtTransport* pTransport = nullptr;
        // The caller takes over the transport along with the duty to disconnect and release it.
        // The channel is disconnected first, to show that this no longer touches the socket.
        ASSERT_EQ(RT_OK, static_cast<CRtChannelHttpClient*>(m_pChannel)->TransferTransport(pTransport));
        ASSERT_NE(nullptr, pTransport);
        m_pChannel->Disconnect(RT_OK);
        // The channel let go of it: the transport still works for its new owner.
        int alive = 0;
        EXPECT_EQ(RT_OK, pTransport->GetOption(RT_OPT_TRANSPORT_SOCK_ALIVE, &alive));
        EXPECT_EQ(1, alive);
        pTransport->Disconnect(RT_OK);
        pTransport->ReleaseReference();
    });
}

TEST_F(ChannelHttpClientWireTest, RejectedCredentialsAfterA503FailAtOnce) {
    CRtAutoPtr<CRtHttpProxyInfo> proxy(new CRtHttpProxyInfo());
    ASSERT_EQ(RT_OK, proxy->Init("127.0.0.1", m_Listener.Port(), CRtHttpProxyInfo::HTTP_PROXY));
    proxy->SetUserName("puser");
    proxy->SetPassword("ppass");
    Create("http://origin.example/a", 0, proxy.Get());
    OpenAndSend();
    std::string const challenge =
        "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"p\"\r\n"
        "Content-Length: 0\r\n\r\n";
    // The first request carries no credentials. The 407 makes the channel repeat it with them, and
    // the 503 that follows is handed to the sink like any final response.
    NextRequest();
    Reply(challenge);
    EXPECT_NE(std::string::npos, NextRequest().find("Proxy-Authorization: Basic "));
    Reply("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 4\r\n\r\nbusy");
    EXPECT_EQ("busy", Received());
    // The credentials sent are now taken as rejected, and no tries are left.
    OnUser([this] { EXPECT_EQ(RT_OK, Send(std::string())); });
    NextRequest();
    Reply(challenge);
    EXPECT_EQ(RT_ERROR_FAILURE, DisconnectReason());
    // Rejected credentials are wiped from the shared record, so a later request cannot pick them
    // up again.
    EXPECT_TRUE(proxy->GetUserName().empty());
    EXPECT_TRUE(proxy->GetPassword().empty());
}

TEST_F(ChannelHttpClientWireTest, MalformedResponseClosesWith10001) {
    Create(Url("/bad"));
    OpenAndSend();
    NextRequest();
    // "not-hex" stands where a chunk size in hex digits is due, so the body cannot be framed.
    Reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nnot-hex\r\n");
    EXPECT_EQ(RT_ERROR_FAILURE, DisconnectReason());
    // The channel must close the socket itself, as the server's side is still open at this point.
    EXPECT_TRUE(rttest::WaitTcpEnd(m_nPeer));
    EXPECT_TRUE(m_Sink.Of(Kind::RECEIVE).empty());
    // The heads stay readable.
    EXPECT_EQ(200, Status());
}

TEST_F(ChannelHttpClientWireTest, ChallengeWithUnknownSchemeEndsWith10011) {
    Create(Url("/auth"));
    OpenAndSend();
    NextRequest();
    // The channel has no handler for this scheme, so it ends with RT_ERROR_NOT_FOUND. A known
    // scheme without credentials ends with 20008 instead.
    Reply("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Negotiate\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(RT_ERROR_NOT_FOUND, DisconnectReason());
}

TEST_F(ChannelHttpClientWireTest, QueryStringNeverReachesTheLog) {
    Create(Url("/login?token=SECRET123"));
    OpenAndSend();
    NextRequest();
    Reply("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\nContent-Length: 0\r\n\r\n");
    // Waits for the end of the exchange, so that the log lines written on closing are captured
    // too. The reason itself does not matter here.
    DisconnectReason();
    std::string const text = m_Log.Text();
    // Shows that the URL was logged at all, cut off before the "?"; without this the next check
    // would also pass on an empty log.
    EXPECT_NE(std::string::npos, text.find("aURL=" + Url("/login") + " "));
    EXPECT_EQ(std::string::npos, text.find("SECRET123"));
}

TEST_F(ChannelHttpClientWireTest, PeerCloseMidBodyIsReportedNotDelivered) {
    Create(Url("/cut"));
    OpenAndSend();
    NextRequest();
    // Three of the ten announced bytes. A body with a stated length is not delivered short, unlike
    // one that is framed by the close of the connection.
    Reply("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
    ::close(m_nPeer);
    // Keeps TearDown from closing the same descriptor number a second time.
    m_nPeer = -1;
    EXPECT_NE(RT_OK, DisconnectReason());
    EXPECT_TRUE(m_Sink.Of(Kind::RECEIVE).empty());
}

TEST_F(ChannelHttpClientTest, RequestSettersAndGetters) {
    Create("http://h.example/base");
    OnUser([this] {
        int status = 0;
        // Nothing has been received, so the call fails, yet it still sets status to a defined
        // value.
        EXPECT_EQ(RT_ERROR_FAILURE, m_pChannel->GetResponseStatus(status));
        EXPECT_EQ(-1, status);
        CRtString method;
        EXPECT_EQ(RT_OK, m_pChannel->GetRequestMethod(method));
        EXPECT_EQ("GET", method);
        EXPECT_EQ(RT_OK, m_pChannel->SetRequestMethod("Connect"));
        EXPECT_EQ(RT_OK, m_pChannel->GetRequestMethod(method));
        EXPECT_EQ("CONNECT", method);
        // An unknown word and a header name are both refused as methods, but with different codes.
        EXPECT_EQ(RT_ERROR_NOT_FOUND, m_pChannel->SetRequestMethod("FETCH"));
        EXPECT_EQ(RT_ERROR_FAILURE, m_pChannel->SetRequestMethod("Host"));
        EXPECT_EQ(RT_ERROR_NOT_FOUND, m_pChannel->SetPath(""));
        // A line break would let a caller's text start a header of its own.
        EXPECT_EQ(RT_ERROR_INVALID_ARG, m_pChannel->SetPath("/a\r\nX-Injected: 1"));
        EXPECT_EQ(RT_ERROR_INVALID_ARG, m_pChannel->SetOrAddRequestHeader("Cookie", "a=1\r\nX-Injected: 1"));
        EXPECT_EQ(RT_ERROR_INVALID_ARG, m_pChannel->SetOrAddRequestHeader("X-A\nB", "v"));
        EXPECT_EQ(RT_ERROR_NOT_FOUND, m_pChannel->SetOrAddRequestHeader("", "v"));
        CRtString value;
        EXPECT_EQ(RT_ERROR_NOT_FOUND, m_pChannel->GetResponseHeader("", value));
        EXPECT_EQ(RT_ERROR_FAILURE, m_pChannel->GetResponseHeader("Location", value));

        CRtMessageBlock body(0U);
        // The channel is not open yet. This call and the two below must be turned down without
        // opening it.
        EXPECT_EQ(RT_ERROR_NOT_INITIALIZED, m_pChannel->SendData(body));
        EXPECT_EQ(RT_ERROR_UNEXPECTED, m_pChannel->OpenWithSink(&m_Sink));
        EXPECT_EQ(RT_ERROR_INVALID_ARG, m_pChannel->AsyncOpen(nullptr));
        unsigned type = 0;
        EXPECT_EQ(RT_OK, m_pChannel->GetOption(RT_OPT_TRANSPORT_TRAN_TYPE, &type));
        // The type follows the scheme of the URL and is known before the open: 0x30 for http here,
        // 0xC0 for https in HttpsCannotBeOpened.
        EXPECT_EQ(0x30u, type);
        EXPECT_EQ(RT_ERROR_INVALID_ARG, m_pChannel->GetOption(RT_OPT_CHANNEL_HTTP_NO_BODY, nullptr));
        // There is no transport to pass this option to before the channel is opened.
        EXPECT_EQ(RT_ERROR_NULL_POINTER, m_pChannel->GetOption(RT_OPT_TRANSPORT_SOCK_ALIVE, &type));
        CRtHttpUrl* pUrl = nullptr;
        // GetUrl hands out a reference, which is released below.
        ASSERT_EQ(RT_OK, m_pChannel->GetUrl(pUrl));
        EXPECT_EQ("http://h.example/base", pUrl->GetAsciiSpec());
        pUrl->ReleaseReference();
    });
}

TEST_F(ChannelHttpClientTest, ManagerRefusals) {
    OnUser([] {
        CRtChannelManager* pManager = CRtChannelManager::Instance();
        CRtHttpUrl* pUrl = nullptr;
        EXPECT_EQ(RT_ERROR_FAILURE, pManager->CreateUrl(pUrl, "gopher://h/"));
        EXPECT_EQ(nullptr, pUrl);
        IRtChannelHttpClient* pClient = nullptr;
        EXPECT_EQ(RT_ERROR_INVALID_ARG, pManager->CreateChannelHttpClient(pClient, nullptr, 0));
        // CreateUrl accepts this text, so creating the channel is the step that has to refuse it.
        ASSERT_EQ(RT_OK, pManager->CreateUrl(pUrl, "http://h/a\r\nX-Injected: 1"));
        EXPECT_EQ(RT_ERROR_INVALID_ARG, pManager->CreateChannelHttpClient(pClient, pUrl, 0));
        pUrl->ReleaseReference();
    });
}

TEST_F(ChannelHttpClientTest, HttpsCannotBeOpened) {
    Create("https://127.0.0.1:" + std::to_string(rttest::RefusingTcpPort()) + "/");
    OnUser([this] {
        unsigned type = 0;
        EXPECT_EQ(RT_OK, m_pChannel->GetOption(RT_OPT_TRANSPORT_TRAN_TYPE, &type));
        EXPECT_EQ(0xC0u, type);
        int const rv = m_pChannel->AsyncOpen(&m_Sink);
        // The refusal may come from AsyncOpen at once or later through the sink. An immediate
        // error is passed to the sink by hand, so that one wait below covers both.
        if (RT_SUCCEEDED(rv)) return;
        m_Sink.OnConnect(rv, m_pChannel);
    });
    ASSERT_TRUE(m_Sink.WaitCount(Kind::CONNECT));
    EXPECT_NE(RT_OK, m_Sink.Of(Kind::CONNECT)[0].m_nResult);
}

TEST_F(ChannelHttpClientTest, BrowserProxyChannelWithoutProxyReports10001) {
    Create("http://127.0.0.1:" + std::to_string(rttest::RefusingTcpPort()) + "/",
           CRtChannelHttpClient::FLAG_BROWSER_PROXY);
    // The open is accepted although no proxy can be found. The failure comes through OnConnect,
    // with RT_ERROR_FAILURE rather than the code of a refused connection.
    OnUser([this] { ASSERT_EQ(RT_OK, m_pChannel->AsyncOpen(&m_Sink)); });
    ASSERT_TRUE(m_Sink.WaitCount(Kind::CONNECT));
    EXPECT_EQ(RT_ERROR_FAILURE, m_Sink.Of(Kind::CONNECT)[0].m_nResult);
}

TEST_F(ChannelHttpClientTest, ConnectFailureReachesTheSink) {
    Create("http://127.0.0.1:" + std::to_string(rttest::RefusingTcpPort()) + "/");
    OnUser([this] { ASSERT_EQ(RT_OK, m_pChannel->AsyncOpen(&m_Sink)); });
    ASSERT_TRUE(m_Sink.WaitCount(Kind::CONNECT));
    EXPECT_NE(RT_OK, m_Sink.Of(Kind::CONNECT)[0].m_nResult);
}

// The send queue of the channel base, over a transport that takes nothing until told.
class ChannelHttpClientQueueTest : public ChannelHttpClientTest {
protected:
    void SetUp() override {
        ChannelHttpClientTest::SetUp();
        // Nothing answers there: the fake below is the channel's transport.
        Create("http://127.0.0.1:" + std::to_string(rttest::RefusingTcpPort()) + "/q");
        OnUser([this] {
            m_pFake = new rttest::CFakeTransport();
            // The test's own reference keeps the fake readable after the channel has dropped it,
            // as in ChallengeOnAClosedTransportReopens.
            m_pFake->AddReference();
            // The open and the fake's connect result run within one call on the user thread, so no
            // other task of that thread can come between them.
            ASSERT_EQ(RT_OK, m_pChannel->AsyncOpen(&m_Sink));
            // The connect is answered by the fake instead of the network.
            static_cast<CRtChannelHttpClient*>(m_pChannel)->OnConnectIndication(RT_OK, m_pFake, nullptr);
            int single = 1;
            // With a single head, sends after the first put raw bytes on the transport, which
            // keeps the byte counts in the tests simple.
            m_pChannel->SetOption(RT_OPT_CHANNEL_HTTP_SINGLE_HEAD, &single);
        });
    }
    void TearDown() override {
        OnUser([this] { m_pFake->ReleaseReference(); });
        ChannelHttpClientTest::TearDown();
    }
    rttest::CFakeTransport* m_pFake = nullptr;
};

TEST_F(ChannelHttpClientQueueTest, RefusedBytesQueueUntilTheLimit) {
    // Four chunks of 262144 bytes make 1048576, which is exactly the limit of 0x100000.
    std::string const chunk(256 * 1024, 'q');
    OnUser([&] {
        unsigned limit = 0;
        EXPECT_EQ(RT_OK, m_pChannel->GetOption(RT_OPT_CHANNEL_SEND_QUEUE_LIMIT, &limit));
        EXPECT_EQ(0x100000u, limit);
        // The head is longer than 10 bytes, so part of it stays queued along with the whole first
        // chunk. After four sends the waiting bytes are past the limit, yet the fourth is
        // accepted, because the queue was still below the limit when it came. From then on even
        // one byte is refused.
        m_pFake->Limit(10);
        // The first send goes out in part; its rest and three more chunks fill the queue.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(RT_OK, Send(chunk)) << i;
        EXPECT_EQ(RT_ERROR_PARTIAL_DATA, Send(chunk));
        EXPECT_EQ(RT_ERROR_PARTIAL_DATA, Send("x"));
    });
    EXPECT_EQ(10u, m_pFake->Taken().size());
    OnUser([&] {
        m_pFake->Unlimit();
        // Tells the channel that the transport can take data again, which makes it write out what
        // it has queued.
        m_pFake->RaiseSend();
    });
    ASSERT_TRUE(m_Sink.WaitCount(Kind::SEND));
    std::string const taken = m_pFake->Taken();
    // The chunks hold nothing but 'q', so the first blank line is the end of the head. Exactly
    // four chunks follow it: the refused sends have left nothing behind.
    size_t const head = taken.find("\r\n\r\n") + 4;
    EXPECT_EQ(4 * chunk.size(), taken.size() - head);
    // One event for the whole queue, not one for each send that was held back.
    EXPECT_EQ(1u, m_Sink.Of(Kind::SEND).size());
    OnUser([&] { EXPECT_EQ(RT_OK, Send("after")); });
    // The queue is empty again, so the bytes go straight to the transport, and without a second
    // head.
    EXPECT_EQ("after", m_pFake->Taken().substr(taken.size()));
}

TEST_F(ChannelHttpClientQueueTest, TransportFailureIsReportedNotQueued) {
    OnUser([&] {
        m_pFake->FailWith(RT_ERROR_NOT_INITIALIZED);
        // The transport's own code comes back and nothing is kept for later. The failed send must
        // not count as the one head either: the next send still has to put it before "body".
        EXPECT_EQ(RT_ERROR_NOT_INITIALIZED, Send("body"));
        m_pFake->FailWith(RT_OK);
        EXPECT_EQ(RT_OK, Send("body"));
    });
    EXPECT_NE(std::string::npos, m_pFake->Taken().find("\r\n\r\nbody"));
}

TEST_F(ChannelHttpClientQueueTest, ResponseFramingThroughTheChannel) {
    OnUser([&] {
        // Split at every byte of a chunked reply, then a length reply on the same connection.
        std::string const reply = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\na\r\n1A\r\n" +
                                  std::string(26, 'b') + "\r\n0\r\n\r\n";
        // The parser has to keep its state between single bytes, even inside a line end or a chunk
        // size. "1A" is hexadecimal for 26, the number of 'b' characters, and reading it in
        // decimal would break the framing.
        for (char c : reply) m_pFake->RaiseReceive(std::string(1, c));
        // Nothing of the chunked state may remain for this reply. A length of 0 completes it with
        // the head, so an empty body is delivered.
        m_pFake->RaiseReceive("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    });
    EXPECT_EQ("a" + std::string(26, 'b'), Received(0));
    EXPECT_EQ("", Received(1));
    EXPECT_EQ(404, Status());
}

TEST_F(ChannelHttpClientQueueTest, BodyWithoutLengthEndsWithTheConnection) {
    OnUser([&] {
        m_pFake->RaiseReceive("HTTP/1.1 200 OK\r\n\r\nfirst ");
        m_pFake->RaiseReceive("second");
        // With neither a length nor chunks the end of the body is not known yet, so nothing may be
        // delivered before the transport closes.
        EXPECT_TRUE(m_Sink.Of(Kind::RECEIVE).empty());
        m_pFake->RaiseDisconnect(20001);
    });
    EXPECT_EQ("first second", Received());
    EXPECT_EQ(20001, DisconnectReason());
    // Delivered before the end is told.
    std::vector<Kind::EKind> order;
    // The connect event comes from SetUp and is left out of the comparison.
    for (auto const& event : m_Sink.Events()) {
        if (event.m_Kind != Kind::CONNECT) order.push_back(event.m_Kind);
    }
    EXPECT_EQ((std::vector<Kind::EKind>{Kind::RECEIVE, Kind::DISCONNECT}), order);
}

TEST_F(ChannelHttpClientQueueTest, ChallengeOnAClosedTransportReopens) {
    // The challenge can be answered only when credentials are stored; without them it would end
    // the channel and no new connect would follow.
    CRtHttpAuthInfoGetterByUpperLayer::Instance()->SetUserNameAndPassword("user", "pass");
    OnUser([&] {
        m_pFake->RaiseReceive(
            "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\n"
            "Content-Length: 0\r\n\r\n");
    });
    // The fake does not say it is alive: it is dropped and the channel connects anew, which
    // ends, as every open, in OnConnect.
    ASSERT_TRUE(m_pFake->WaitDisconnects(1));
    EXPECT_EQ(RT_OK, m_pFake->Disconnects()[0]);
    // The first OnConnect was the fake's.
    ASSERT_TRUE(m_Sink.WaitCount(Kind::CONNECT, 2));
    // Lets both loops run on, so that a stray disconnect or receive event would be recorded before
    // the checks for none.
    Settle();
    EXPECT_TRUE(m_Sink.Of(Kind::DISCONNECT).empty());
    EXPECT_TRUE(m_Sink.Of(Kind::RECEIVE).empty());
    // The new connect goes to the real address, where the port refuses it.
    EXPECT_NE(RT_OK, m_Sink.Of(Kind::CONNECT).back().m_nResult);
    EXPECT_NE(std::string::npos, m_Log.Text().find("CRtEventHttpClientAsyncOpen::OnEventFire, httpClient="));
}

// Real peers.

class ChannelHttpClientNginxTest : public ChannelHttpClientTest {
protected:
    void SetUp() override {
        ChannelHttpClientTest::SetUp();
        ASSERT_TRUE(rttest::CNginxPeer::IsInstalled())
            << "nginx is not installed (Debian package nginx-light)";
        m_Nginx.AddFile("hello.txt", "hello from nginx\n");
        // The filter replaces 9 bytes with 8, so nginx cannot announce the file's length and sends
        // the page chunked. The filter's type is widened to "*" below because by default it works
        // on HTML and this is a .txt file.
        m_Nginx.AddFile("chunked/page.txt", std::string(3000, 'x') + "REPLACEME" + std::string(3000, 'y'));
        // $connection is nginx's serial number for the connection, so equal bodies from /conn mean
        // that the requests shared one.
        ASSERT_TRUE(m_Nginx.Start(
            "    location /conn { return 200 \"$connection\"; }\n"
            "    location /old { return 301 /hello.txt; }\n"
            "    location /temp { return 302 http://127.0.0.1/hello.txt; }\n"
            "    location /chunked/ { sub_filter 'REPLACEME' 'replaced'; sub_filter_types *; }\n"))
            << m_Nginx.ErrorLog();
    }
    std::string Url(std::string const& aPath) {
        return "http://127.0.0.1:" + std::to_string(m_Nginx.Port()) + aPath;
    }

    rttest::CNginxPeer m_Nginx;
};

TEST_F(ChannelHttpClientNginxTest, GetFile) {
    Create(Url("/hello.txt"));
    OpenAndSend();
    EXPECT_EQ("hello from nginx\n", Received());
    EXPECT_EQ(200, Status());
    // "hello from nginx" is 16 characters, and the line feed makes 17.
    EXPECT_EQ("17", ResponseHeader("Content-Length"));
}

TEST_F(ChannelHttpClientNginxTest, KeepAliveReusesTheConnection) {
    Create(Url("/conn"));
    OpenAndSend();
    std::string const first = Received(0);
    ASSERT_FALSE(first.empty());
    // Three more requests after the first. Each response is awaited before the next request is
    // sent, so they do not overlap.
    for (size_t i = 1; i < 4; ++i) {
        OnUser([this] { EXPECT_EQ(RT_OK, Send(std::string())); });
        EXPECT_EQ(first, Received(i)) << "request " << i << " came on another connection";
    }
    EXPECT_EQ(1u, m_Sink.Of(Kind::CONNECT).size());
    EXPECT_TRUE(m_Sink.Of(Kind::DISCONNECT).empty());
}

TEST_F(ChannelHttpClientNginxTest, ChunkedResponse) {
    Create(Url("/chunked/page.txt"));
    OpenAndSend();
    EXPECT_EQ(std::string(3000, 'x') + "replaced" + std::string(3000, 'y'), Received());
    EXPECT_EQ("chunked", ResponseHeader("Transfer-Encoding"));
}

TEST_F(ChannelHttpClientNginxTest, RedirectsAndNotFoundAreDelivered) {
    struct {
        char const* m_pszPath;
        int m_nStatus;
        std::string m_Location;
    } const cases[] = {
        {"/old", 301, Url("/hello.txt")},
        {"/temp", 302, "http://127.0.0.1/hello.txt"},
        {"/missing.txt", 404, ""},
    };
    for (auto const& c : cases) {
        // A new sink for each case, so the first receive event belongs to this path. The channel
        // is released before the sink goes out of scope.
        CChannelSinkRecorder sink;
        IRtChannelHttpClient* pChannel = OpenExtra(Url(c.m_pszPath), sink);
        ASSERT_NE(nullptr, pChannel);
        ASSERT_TRUE(sink.WaitCount(Kind::RECEIVE)) << c.m_pszPath;
        OnUser([&] {
            int status = 0;
            EXPECT_EQ(RT_OK, pChannel->GetResponseStatus(status));
            EXPECT_EQ(c.m_nStatus, status) << c.m_pszPath;
            CRtString location;
            pChannel->GetResponseHeader("Location", location);
            EXPECT_EQ(c.m_Location, location) << c.m_pszPath;
            pChannel->Disconnect(RT_OK);
            pChannel->ReleaseReference();
        });
        EXPECT_FALSE(sink.Of(Kind::RECEIVE)[0].m_Data.empty()) << c.m_pszPath;
    }
}

class ChannelHttpClientPyTest : public ChannelHttpClientTest {
protected:
    void SetUp() override {
        ChannelHttpClientTest::SetUp();
        ASSERT_TRUE(rttest::CPyHttpPeer::IsInstalled()) << "python3 is not installed";
        ASSERT_TRUE(m_Peer.Start()) << m_Peer.Log();
    }
    std::string Url(std::string const& aPath) {
        return "http://127.0.0.1:" + std::to_string(m_Peer.Port()) + aPath;
    }

    rttest::CPyHttpPeer m_Peer;
};

TEST_F(ChannelHttpClientPyTest, CloseFramedBodyIsDeliveredWhole) {
    Create(Url("/close"));
    OpenAndSend();
    // Builds "piece 00;" to "piece 19;", 20 pieces of 9 bytes, so 180 in all.
    std::string expected;
    for (int i = 0; i < 20; ++i)
        expected += "piece " + std::string(i < 10 ? "0" : "") + std::to_string(i) + ";";
    EXPECT_EQ(expected, Received());
    // Waiting for the end first means that a second, partial delivery would already be recorded
    // when the events are counted.
    EXPECT_TRUE(m_Sink.WaitCount(Kind::DISCONNECT));
    EXPECT_EQ(1u, m_Sink.Of(Kind::RECEIVE).size());
}

TEST_F(ChannelHttpClientPyTest, ResponsesSplitAtEveryByte) {
    Create(Url("/split"));
    OpenAndSend();
    EXPECT_EQ("split bytes", Received());
    EXPECT_EQ("yes", ResponseHeader("X-Split"));

    // A new path applies to the next request; the channel is neither made anew nor reopened by the
    // test.
    OnUser([this] { EXPECT_EQ(RT_OK, m_pChannel->SetPath("/split-chunked")); });
    OnUser([this] { EXPECT_EQ(RT_OK, Send(std::string())); });
    EXPECT_EQ("split chunks", Received(1));
}

TEST_F(ChannelHttpClientPyTest, OriginChallengeWithoutCredentialsEndsWith20008) {
    Create(Url("/basic"));
    OpenAndSend();
    // The scheme is known but there is nothing to answer with. The channel ends with this reason,
    // and the 401 is not delivered.
    EXPECT_EQ(20008, DisconnectReason());
    EXPECT_TRUE(m_Sink.Of(Kind::RECEIVE).empty());
}

TEST_F(ChannelHttpClientPyTest, OriginChallengesAnsweredWithStoredCredentials) {
    CRtHttpAuthInfoGetterByUpperLayer::Instance()->SetUserNameAndPassword(rttest::CPyHttpPeer::s_pszUser,
                                                                          rttest::CPyHttpPeer::s_pszPassword);
    struct {
        char const* m_pszPath;
        char const* m_pszBody;
    } const cases[] = {{"/basic", "welcome basic"}, {"/digest", "welcome digest"}};
    for (auto const& c : cases) {
        CChannelSinkRecorder sink;
        IRtChannelHttpClient* pChannel = OpenExtra(Url(c.m_pszPath), sink);
        ASSERT_NE(nullptr, pChannel);
        // Two events are awaited, the connect and the outcome. If the channel ends with a
        // disconnect instead of a response, the check below fails with the server's log.
        ASSERT_TRUE(sink.WaitAny(2)) << c.m_pszPath;
        auto const received = sink.Of(Kind::RECEIVE);
        ASSERT_EQ(1u, received.size()) << c.m_pszPath << "\n" << m_Peer.Log();
        EXPECT_EQ(c.m_pszBody, received[0].m_Data);
        OnUser([&] {
            pChannel->Disconnect(RT_OK);
            pChannel->ReleaseReference();
        });
    }
}

TEST_F(ChannelHttpClientTest, ApacheDigestChallengeAnswered) {
    ASSERT_TRUE(rttest::CApachePeer::IsInstalled()) << "apache2 is not installed (Debian package apache2)";
    rttest::CApachePeer apache;
    apache.AddFile("private/secret.txt", "behind digest\n");
    // The password contains a space, which must go into the digest unchanged on both sides.
    ASSERT_TRUE(apache.Start("alice", "wonder land")) << apache.ErrorLog();
    CRtHttpAuthInfoGetterByUpperLayer::Instance()->SetUserNameAndPassword("alice", "wonder land");
    Create("http://127.0.0.1:" + std::to_string(apache.Port()) + "/private/secret.txt", 2);
    OpenAndSend();
    ASSERT_TRUE(m_Sink.WaitAny(2)) << apache.ErrorLog();
    EXPECT_EQ("behind digest\n", Received()) << apache.ErrorLog();
    EXPECT_EQ(200, Status());
    // The 401 was answered inside the channel: the sink got the file as its first body and saw no
    // disconnect.
    EXPECT_TRUE(m_Sink.Of(Kind::DISCONNECT).empty());
}

TEST_F(ChannelHttpClientWireTest, CredentialsWithLineBreaksAreRefused) {
    CRtAutoPtr<CRtHttpProxyInfo> proxy(new CRtHttpProxyInfo());
    ASSERT_EQ(RT_OK, proxy->Init("127.0.0.1", m_Listener.Port(), CRtHttpProxyInfo::HTTP_PROXY));
    // Digest writes the user name as plain text into the header, whereas Basic would encode it, so
    // the challenge below is a Digest one. The channel has to end with a failure instead of
    // answering.
    proxy->SetUserName("evil\r\nX-Injected: 1");
    proxy->SetPassword("p");
    Create("http://origin.example/a", 0, proxy.Get());
    OpenAndSend();
    NextRequest();
    Reply(
        "HTTP/1.1 407 Proxy Authentication Required\r\n"
        "Proxy-Authenticate: Digest realm=\"r\", nonce=\"n\", qop=\"auth\"\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(RT_ERROR_FAILURE, DisconnectReason());
}

}  // namespace
