/*
 * Drives the proxy connector through SOCKS4, SOCKS5 and HTTP CONNECT on loopback, against real
 * proxy programs and against a scripted one that sends chosen bytes. A test makes a proxy current
 * with UseProxy, then a CProxyConnect starts the connect, awaits its single indication and
 * exchanges bytes through the resulting tunnel. The choice of proxy lives in a shared manager, so
 * it must be made before Start, and a failed connect may remove it, which CurrentProxy reveals.
 * Connector and tunnel are touched on the network thread only; the test thread waits on recorders.
 */
#include "RtConnectorProxy.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ConnectorListener.h"
#include "ConnectorRecorder.h"
#include "FakeTransport.h"
#include "LogCapture.h"
#include "MediaTools.h"
#include "ProxyPeers.h"
#include "RtHttpProxyInfoGetter.h"
#include "RtHttpProxyManager.h"
#include "RtInetAddr.h"
#include "RtMessageBlock.h"
#include "RtThreadManager.h"
#include "TestEvents.h"

namespace {

using rttest::CFakeTransportSink;
using rttest::CScriptedProxy;

typedef CRtHttpProxyInfo::PROXY_TYPE Type;

// Start, PeerAddr and Send return locals that the posted call fills in, so this relies on RunOn
// returning only after the call has run.
void RunOnNet(std::function<void()> aCall) {
    rttest::RunOn(CRtThreadManager::Instance()->GetThreadEventQueue(CRtThreadManager::TT_NETWORK),
                  std::move(aCall));
}

IRtReactor* NetReactor() {
    return CRtThreadManager::Instance()->GetThreadReactor(CRtThreadManager::TT_NETWORK);
}

// Makes a proxy current in the manager, as a getter would.
void UseProxy(unsigned short aPort, Type aType) {
    CRtHttpProxyInfo* pInfo = nullptr;
    ASSERT_EQ(1, CRtHttpProxyManager::Instance()->CreateProxyInfo("127.0.0.1:" + std::to_string(aPort), aType, pInfo));
    // Gives back the caller's reference only. The record stays reachable through the manager,
    // which CurrentProxy and the connector depend on.
    pInfo->ReleaseReference();
}

// The result is borrowed: its reference is released before returning, so it may be used only while
// the manager keeps the record. Null means that the manager has no proxy to offer.
CRtHttpProxyInfo* CurrentProxy() {
    CRtHttpProxyInfo* pInfo = nullptr;
    CRtHttpProxyManager::Instance()->GetProxyInfo("127.0.0.1", 1, pInfo);
    if (pInfo) pInfo->ReleaseReference();
    return pInfo;
}

// Takes ints so that zeros and values above 127 can be listed plainly. Appending one char at a
// time keeps embedded zeros, at which a string made from a C literal would end.
std::string Bytes(std::initializer_list<int> aBytes) {
    std::string out;
    for (int b : aBytes) out += static_cast<char>(b);
    return out;
}

// High byte first, as SOCKS sends ports: 8080 is 0x1F90 and gives the bytes 0x1F, 0x90.
std::string PortBytes(unsigned short aPort) {
    return Bytes({aPort >> 8, aPort & 0xFF});
}

std::string const kLoopbackBytes = Bytes({127, 0, 0, 1});

// The upper object of the connector under test: records its one indication.
class CUpper {
public:
    void OnConnectIndication(int aReason, IRtTransport* aTrpt, IRtConnectorInternal* aId) {
        // The connector identifies itself as an IRtConnectorInternal, so that pointer is kept here
        // for Await to compare, and the recorder gets null for its own id.
        m_pId = aId;
        m_Recorder.OnConnectIndication(aReason, aTrpt, nullptr);
    }
    rttest::CConnectorRecorder m_Recorder;
    IRtConnectorInternal* m_pId = nullptr;
};

// One proxied connect on the network thread, and the tunnel it yields opened with a recording sink.
class CProxyConnect {
public:
    // The connector is built on the thread whose reactor it uses. It keeps working with the
    // address of m_Upper, which is why this object can be neither copied nor moved.
    CProxyConnect() {
        RunOnNet([&] { m_pConnector = new CRtConnectorProxyT<CUpper>(NetReactor(), &m_Upper); });
    }
    // The connector is deleted first, so that it cannot report to m_Upper during the rest of the
    // teardown. Next the tunnel is disconnected and both holders let go of it. The empty call at
    // the end lets work queued meanwhile run while m_Sink and m_Upper still exist.
    ~CProxyConnect() {
        RunOnNet([&] {
            delete m_pConnector;
            if (m_pTunnel) m_pTunnel->Disconnect(RT_OK);
            m_pTunnel = nullptr;
            m_Upper.m_Recorder.DropTransport();
        });
        RunOnNet([] {});
    }
    CProxyConnect(CProxyConnect const&) = delete;
    CProxyConnect& operator=(CProxyConnect const&) = delete;

    // Returns the result of Connect: 0 when an attempt is under way and an indication will follow,
    // -1 when there is no proxy to start with.
    int Start(unsigned short aDestPort) {
        int rv = 0;
        RunOnNet([&] {
            rv = m_pConnector->Connect(CRtInetAddr("127.0.0.1", aDestPort));
            // This call still occupies the network thread, so a count above zero could only come
            // from within Connect. A caller must be able to rely on the indication arriving after
            // Connect has returned.
            EXPECT_EQ(0, m_Upper.m_Recorder.Count()) << "reported from inside Connect";
        });
        return rv;
    }

    // The one indication: its reason; on success the tunnel is opened with m_Sink.
    int Await() {
        // EXPECT is used because a fatal ASSERT can only stand in a function that returns void,
        // and this one returns the reason.
        EXPECT_TRUE(m_Upper.m_Recorder.Wait(20)) << "no indication";
        int reason = m_Upper.m_Recorder.Reason();
        RunOnNet([&] {
            EXPECT_EQ(static_cast<IRtConnectorInternal*>(m_pConnector), m_Upper.m_pId);
            m_pTunnel = m_Upper.m_Recorder.Transport();
            // Reason and transport have to agree: success comes with a tunnel and failure with
            // null. The tunnel is opened in this same call, so its first bytes find a sink.
            if (reason == RT_OK) {
                EXPECT_NE(nullptr, m_pTunnel.Get());
            } else {
                EXPECT_EQ(nullptr, m_pTunnel.Get());
            }
            if (m_pTunnel) {
                EXPECT_EQ(RT_OK, m_pTunnel->OpenWithSink(&m_Sink));
            }
        });
        return reason;
    }

    // Needs a successful Await, since m_pTunnel is used unchecked. The address expected from the
    // tunnel is the destination's, not that of the proxy the socket is connected to.
    CRtInetAddr PeerAddr() {
        CRtInetAddr addr;
        RunOnNet([&] { EXPECT_EQ(RT_OK, m_pTunnel->GetOption(RT_OPT_TRANSPORT_PEER_ADDR, &addr)); });
        return addr;
    }

    int Send(std::string const& aData) {
        int rv = -1;
        RunOnNet([&] {
            CRtMessageBlock block(static_cast<unsigned>(aData.size()), aData.data(),
                                  CRtMessageBlock::WRAPS_CALLER_DATA, static_cast<unsigned>(aData.size()));
            rv = m_pTunnel->SendData(block);
        });
        return rv;
    }

    // What the tunnel delivered, once at least aCount bytes have come.
    std::string Received(size_t aCount) {
        // The number of events is unknown, as TCP may split or join the bytes, so each round waits
        // for one more RECEIVE event and rebuilds the text from the first one. For 12 bytes that
        // come as 8 and 4, round one yields 8 and round two 12. If the wait fails, the shorter
        // text is returned and the caller's comparison shows what is absent.
        std::string all;
        for (size_t events = 1; all.size() < aCount; ++events) {
            if (!m_Sink.WaitCount(CFakeTransportSink::CEvent::RECEIVE, events)) break;
            all.clear();
            for (auto const& event : m_Sink.Events())
                if (event.m_Kind == CFakeTransportSink::CEvent::RECEIVE) all += event.m_Data;
        }
        return all;
    }

    // The tunnel carries the destination's greeting first, then our bytes both ways.
    void ExpectTunnel(unsigned short aDestPort, std::string const& aGreeting) {
        CRtInetAddr peer = PeerAddr();
        EXPECT_EQ("127.0.0.1", peer.GetIpDisplayName());
        EXPECT_EQ(aDestPort, peer.GetPort());
        ASSERT_EQ(RT_OK, Send("ping"));
        // The result starts at the tunnel's first byte, so the greeting comes before the echo: for
        // "hello" that is 5 + 4 = 9 bytes.
        EXPECT_EQ(aGreeting + "ping", Received(aGreeting.size() + 4));
    }

    // Owned by this object, but created and deleted on the network thread, hence a raw pointer
    // with an explicit delete in the destructor.
    CRtConnectorProxyT<CUpper>* m_pConnector = nullptr;
    CUpper m_Upper;
    CRtAutoPtr<IRtTransport> m_pTunnel;
    CFakeTransportSink m_Sink;
};

void RequireProgram(char const* aName) {
    // The package is a declared dependency of the tests: missing, it fails loudly.
    ASSERT_TRUE(rttest::HaveTool(aName)) << aName << " is not installed";
}

// A connect through the proxy at aProxyPort to an echo server that greets with "hello".
void ExpectTunnelThrough(unsigned short aProxyPort, Type aType, unsigned short aEchoPort,
                         std::function<std::string()> aProxyLog) {
    UseProxy(aProxyPort, aType);
    CProxyConnect connect;
    ASSERT_EQ(0, connect.Start(aEchoPort));
    // The log is passed as a function because a streamed message is evaluated only when the
    // assertion fails. It is then read at that moment, with the failed attempt in it.
    ASSERT_EQ(RT_OK, connect.Await()) << aProxyLog();
    connect.ExpectTunnel(aEchoPort, "hello");
}

TEST(ConnectorProxyTest, WithoutAProxyTheConnectCannotStart) {
    rttest::CLogCapture log;
    {
        CProxyConnect connect;
        // This block needs a manager without a current proxy. The failure is the return value, so
        // no indication is awaited, and the destination port 9 is looked for in the log below.
        EXPECT_EQ(-1, connect.Start(9));
    }
    // The manager's answer "direct" is no proxy either.
    CRtHttpProxyInfo* pNone = nullptr;
    ASSERT_EQ(1, CRtHttpProxyManager::Instance()->CreateProxyInfo("", CRtHttpProxyInfo::HTTP_PROXY, pNone));
    {
        CProxyConnect connect;
        EXPECT_EQ(-1, connect.Start(9));
    }
    // An awaited answer that turns out negative.
    {
        CProxyConnect connect;
        // Calls the observer entry directly with null data, without a preceding Start. Unlike the
        // blocks above, the negative answer is reported through the indication.
        RunOnNet([&] { connect.m_pConnector->OnObserve(CRtHttpProxyManager::s_pszObserverTopic, nullptr); });
        EXPECT_EQ(RT_ERROR_NETWORK_NO_PROXY, connect.Await());
    }
    std::string text = log.Text();
    EXPECT_NE(std::string::npos, text.find("CRtConnectorProxyT::Connect, GetProxyInfo() none. addr=127.0.0.1 port=9"));
    EXPECT_NE(std::string::npos, text.find("we don't support \"DIRECT\"!"));
}

// microsocks speaks SOCKS5, dante SOCKS4 and SOCKS5.
TEST(ConnectorProxyTest, SocksThroughMicrosocksAndDante) {
    struct Case {
        rttest::CSocksPeer::Kind m_Kind;
        char const* m_pProgram;
        std::vector<Type> m_Types;
    };
    std::vector<Case> const cases = {
        {rttest::CSocksPeer::MICROSOCKS, "microsocks", {CRtHttpProxyInfo::SOCKS5_PROXY}},
        {rttest::CSocksPeer::DANTE, "danted", {CRtHttpProxyInfo::SOCKS4_PROXY, CRtHttpProxyInfo::SOCKS5_PROXY}},
    };
    rttest::CEchoServer echo;
    ASSERT_TRUE(echo.Start("hello"));
    for (Case const& c : cases) {
        RequireProgram(c.m_pProgram);
        // One proxy process per program serves all types of its row, while the echo server is
        // shared by the whole test.
        rttest::CSocksPeer socks;
        ASSERT_TRUE(socks.Start(c.m_Kind)) << socks.Log();
        for (Type type : c.m_Types) {
            SCOPED_TRACE(std::string(c.m_pProgram) + " type " + std::to_string(type));
            ExpectTunnelThrough(socks.Port(), type, echo.Port(), [&] { return socks.Log(); });
        }
    }
}

// Replies written one byte per write are collected; the bytes behind the reply reach the tunnel.
TEST(ConnectorProxyTest, SocksRepliesSplitOverReadsAndTheBytesBehindThem) {
    unsigned short const dest = 8080;
    // SOCKS4 puts the port before the address and ends with the user id and a zero: 2 + 2 + 4 + 3
    // + 1 = 12 bytes. SOCKS5 below puts the address first: 4 + 4 + 2 = 10 bytes, sent after a
    // greeting of 3.
    std::string const socks4Request = Bytes({4, 1}) + PortBytes(dest) + kLoopbackBytes + "rtc" + Bytes({0});
    std::string const greeting = Bytes({5, 1, 0});
    std::string const socks5Request = Bytes({5, 1, 0, 1}) + kLoopbackBytes + PortBytes(dest);
    struct Case {
        char const* m_pName;
        Type m_Type;
        std::vector<CScriptedProxy::CStep> m_Steps;
        std::vector<std::string> m_Requests;
    };
    // Each step names the number of request bytes to read and then the reply. The SOCKS5 replies
    // differ in length by address type: 10 bytes for IPv4, 4 + 1 + 4 + 2 = 11 for the name "host",
    // and 4 + 16 + 2 = 22 for IPv6. A connector that misjudged the length would lose tunnel bytes
    // or pass on reply bytes.
    std::vector<Case> const cases = {
        {"socks4", CRtHttpProxyInfo::SOCKS4_PROXY,
         {{socks4Request.size(), Bytes({0, 90, 0x1F, 0x90, 127, 0, 0, 1})}}, {socks4Request}},
        {"socks5 ipv4", CRtHttpProxyInfo::SOCKS5_PROXY,
         {{greeting.size(), Bytes({5, 0})}, {socks5Request.size(), Bytes({5, 0, 0, 1, 10, 0, 0, 9, 0x1F, 0x90})}},
         {greeting, socks5Request}},
        {"socks5 domain", CRtHttpProxyInfo::SOCKS5_PROXY,
         {{greeting.size(), Bytes({5, 0})}, {socks5Request.size(), Bytes({5, 0, 0, 3, 4}) + "host" + PortBytes(dest)}},
         {greeting, socks5Request}},
        {"socks5 ipv6", CRtHttpProxyInfo::SOCKS5_PROXY,
         {{greeting.size(), Bytes({5, 0})},
          {socks5Request.size(), Bytes({5, 0, 0, 4}) + std::string(16, '\x01') + PortBytes(dest)}},
         {greeting, socks5Request}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.m_pName);
        CScriptedProxy proxy;
        // The tunnel's first bytes look like a reply: they must not be taken for one.
        ASSERT_TRUE(proxy.Start(c.m_Steps, Bytes({5, 0, 0, 1}) + "tail"));
        UseProxy(proxy.Port(), c.m_Type);
        CProxyConnect connect;
        ASSERT_EQ(0, connect.Start(dest));
        ASSERT_EQ(RT_OK, connect.Await());
        // Early bytes first, then what the socket brings.
        EXPECT_EQ(Bytes({5, 0, 0, 1}) + "tail", connect.Received(8));
        // The scripted proxy echoes what follows its tail, so Received, which counts from the
        // start again, now gives 4 + 4 + 4 = 12 bytes.
        ASSERT_EQ(RT_OK, connect.Send("ping"));
        EXPECT_EQ(Bytes({5, 0, 0, 1}) + "tailping", connect.Received(12));
        // Compares the requests byte for byte, so a changed field order or user id shows up here.
        EXPECT_EQ(c.m_Requests, proxy.Requests());
        EXPECT_EQ(dest, connect.PeerAddr().GetPort());
    }
}

TEST(ConnectorProxyTest, RefusedSocksNegotiationsReport20001AndForgetTheProxy) {
    std::string const greeting = Bytes({5, 1, 0});
    struct Case {
        char const* m_pName;
        Type m_Type;
        std::vector<CScriptedProxy::CStep> m_Steps;
        bool m_bCloseAfter;
    };
    // The counts 12, 3 and 10 are the lengths of the SOCKS4 request, the SOCKS5 greeting and the
    // SOCKS5 connect request. Where the proxy does not close afterwards, the connector has to
    // decide from the bytes alone: the refusal {5, 5, 0, 1} carries no address, so waiting for a
    // full reply of 10 bytes would never end.
    std::vector<Case> const cases = {
        {"socks4 rejected", CRtHttpProxyInfo::SOCKS4_PROXY, {{12, Bytes({0, 91, 0, 0, 0, 0, 0, 0})}}, false},
        {"socks4 wrong version", CRtHttpProxyInfo::SOCKS4_PROXY, {{12, Bytes({4, 90, 0, 0, 0, 0, 0, 0})}}, false},
        {"socks5 no acceptable method", CRtHttpProxyInfo::SOCKS5_PROXY, {{3, Bytes({5, 0xFF})}}, false},
        {"socks5 connect refused", CRtHttpProxyInfo::SOCKS5_PROXY, {{3, Bytes({5, 0})}, {10, Bytes({5, 5, 0, 1})}},
         false},
        {"socks5 unknown address type", CRtHttpProxyInfo::SOCKS5_PROXY,
         {{3, Bytes({5, 0})}, {10, Bytes({5, 0, 0, 9, 0, 0})}}, false},
        // The proxy ends the connection inside its reply.
        {"socks5 reply cut short", CRtHttpProxyInfo::SOCKS5_PROXY, {{3, Bytes({5, 0})}, {10, Bytes({5, 0, 0, 1, 1})}},
         true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.m_pName);
        CScriptedProxy proxy;
        ASSERT_TRUE(proxy.Start(c.m_Steps, std::string(), c.m_bCloseAfter));
        UseProxy(proxy.Port(), c.m_Type);
        CProxyConnect connect;
        // The start itself succeeds, as the proxy accepts the TCP connection; the refusal comes
        // later, through the indication.
        ASSERT_EQ(0, connect.Start(8080));
        EXPECT_EQ(RT_ERROR_NETWORK_SOCKET_ERROR, connect.Await());
        // The failed proxy is no longer the manager's choice.
        EXPECT_EQ(nullptr, CurrentProxy());
    }
}

TEST(ConnectorProxyTest, ASocksProxyThatIsNotListeningReports20001) {
    unsigned short refused = rttest::RefusingTcpPort();
    ASSERT_NE(0, refused);
    UseProxy(refused, CRtHttpProxyInfo::SOCKS5_PROXY);
    CProxyConnect connect;
    // Connect still returns 0, because the refusal of a loopback port is reported by the
    // indication and not by the call.
    ASSERT_EQ(0, connect.Start(8080));
    EXPECT_EQ(RT_ERROR_NETWORK_SOCKET_ERROR, connect.Await());
}

// A proxy refused at once gives way to the next one the manager has.
TEST(ConnectorProxyTest, AnImmediatelyRefusedProxyGivesWayToTheNext) {
    rttest::CEchoServer echo;
    ASSERT_TRUE(echo.Start("hello"));
    CScriptedProxy proxy;
    ASSERT_TRUE(proxy.Start({{CScriptedProxy::kHttpHead, "HTTP/1.1 200 Connection established\r\n\r\n"}}, "hi"));
    // This HTTP proxy is the one to fall back on. The SOCKS5 record is created after it, so that
    // the connect tries the unusable address first.
    CRtHttpProxyInfoGetterByUpperLayer::Instance()->SetServerHttp("127.0.0.1:" + std::to_string(proxy.Port()));
    // No socket can connect to the broadcast address: the SOCKS connect fails inside Connect.
    CRtHttpProxyInfo* pInfo = nullptr;
    ASSERT_EQ(1, CRtHttpProxyManager::Instance()->CreateProxyInfo("255.255.255.255:1080",
                                                                  CRtHttpProxyInfo::SOCKS5_PROXY, pInfo));
    pInfo->ReleaseReference();

    CProxyConnect connect;
    ASSERT_EQ(0, connect.Start(echo.Port()));
    ASSERT_EQ(RT_OK, connect.Await());
    // "hi" is the scripted proxy's own tail. The echo server would have greeted with "hello", so
    // this shows which peer answered.
    EXPECT_EQ("hi", connect.Received(2));
    EXPECT_EQ(CRtHttpProxyInfo::HTTP_PROXY, CurrentProxy()->GetProxyType());
}

TEST(ConnectorProxyTest, ConnectUrlNamesTheDestination) {
    // Port 443 selects https and is left out of the URL. Other ports are written out after http,
    // even 80, the default for that scheme.
    EXPECT_EQ("https://10.1.2.3", RtHttpProxyConnectUrl(CRtInetAddr("10.1.2.3", 443)));
    EXPECT_EQ("http://10.1.2.3:8080", RtHttpProxyConnectUrl(CRtInetAddr("10.1.2.3", 8080)));
    EXPECT_EQ("http://10.1.2.3:80", RtHttpProxyConnectUrl(CRtInetAddr("10.1.2.3", 80)));
}

// Without authentication, and with a Basic challenge answered from the proxy record.
TEST(ConnectorProxyTest, HttpConnectThroughTinyproxy) {
    RequireProgram("tinyproxy");
    rttest::CEchoServer echo;
    ASSERT_TRUE(echo.Start("hello"));
    for (char const* user : {"", "user"}) {
        SCOPED_TRACE(user);
        rttest::CTinyproxyPeer proxy;
        ASSERT_TRUE(proxy.Start(user, "secret")) << proxy.Log();
        UseProxy(proxy.Port(), CRtHttpProxyInfo::HTTP_PROXY);
        // ExpectTunnelThrough calls UseProxy again with the same address and type. The login can
        // succeed only if that leaves the credentials set here in place.
        CurrentProxy()->SetUserName(user);
        CurrentProxy()->SetPassword("secret");
        ExpectTunnelThrough(proxy.Port(), CRtHttpProxyInfo::HTTP_PROXY, echo.Port(), [&] { return proxy.Log(); });
    }
}

TEST(ConnectorProxyTest, HttpConnectRefusalsEndTheConnect) {
    RequireProgram("tinyproxy");
    rttest::CEchoServer echo;
    ASSERT_TRUE(echo.Start("hello"));
    struct Case {
        char const* m_pName;
        char const* m_pUser;        // tinyproxy's user, whose password is "secret"
        char const* m_pRecordUser;  // what the proxy record carries
        char const* m_pRecordPassword;
        // The port given to tinyproxy for CONNECT. The 403 case sets 443 while the connect goes to
        // the echo server's port, which is then refused.
        unsigned short m_wConnectPort;
        int m_nReason;
        bool m_bKept;  // the proxy stays the manager's choice
    };
    std::vector<Case> const cases = {
        // CONNECT to this port is not allowed: 403.
        {"403", "", "", "", 443, RT_ERROR_FAILURE, false},
        // Credentials needed and none to be had: 407 ends with 20008.
        {"407 without credentials", "user", "", "", 0, 20008, true},
        // tinyproxy refuses wrong credentials with a 401 that carries no challenge: 10011.
        {"407 with wrong credentials", "user", "user", "wrong", 0, RT_ERROR_NOT_FOUND, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.m_pName);
        rttest::CTinyproxyPeer proxy;
        ASSERT_TRUE(proxy.Start(c.m_pUser, "secret", c.m_wConnectPort)) << proxy.Log();
        UseProxy(proxy.Port(), CRtHttpProxyInfo::HTTP_PROXY);
        // Taken before the connect, while the manager still has the record. After a failure the
        // record may be gone, so below the pointer is only compared and not followed.
        CRtHttpProxyInfo* pUsed = CurrentProxy();
        pUsed->SetUserName(c.m_pRecordUser);
        pUsed->SetPassword(c.m_pRecordPassword);
        CProxyConnect connect;
        ASSERT_EQ(0, connect.Start(echo.Port()));
        EXPECT_EQ(c.m_nReason, connect.Await()) << proxy.Log();
        EXPECT_EQ(c.m_bKept ? pUsed : nullptr, CurrentProxy());
    }
}

TEST(ConnectorProxyTest, HttpConnectReplySplitOverReadsKeepsTheTunnelBytes) {
    // The bytes behind the reply look like a second HTTP response. The connector must stop at the
    // first blank line and hand all 23 following bytes to the tunnel.
    CScriptedProxy proxy;
    ASSERT_TRUE(proxy.Start({{CScriptedProxy::kHttpHead, "HTTP/1.1 200 Connection established\r\n\r\n"}},
                            "HTTP/1.1 200 OK\r\n\r\ntail"));
    UseProxy(proxy.Port(), CRtHttpProxyInfo::HTTP_PROXY);
    CProxyConnect connect;
    ASSERT_EQ(0, connect.Start(8080));
    ASSERT_EQ(RT_OK, connect.Await());
    std::string const early = "HTTP/1.1 200 OK\r\n\r\ntail";
    EXPECT_EQ(early, connect.Received(early.size()));
    ASSERT_EQ(1u, proxy.Requests().size());
    // Position 0 means that the request begins with this line; the headers after it are left open.
    EXPECT_EQ(0u, proxy.Requests()[0].find("CONNECT 127.0.0.1:8080 HTTP/1.1\r\n")) << proxy.Requests()[0];
}

TEST(ConnectorProxyTest, HttpConnectServerErrorsReport20008AndKeepTheProxy) {
    struct Case {
        char const* m_pReply;
        int m_nReason;
        bool m_bKept;
    };
    // The 5xx answers end with 20008 and leave the proxy in place, while the 404 ends with a plain
    // failure and removes it. The 502 also has a body of 5 bytes, which must not change the
    // outcome.
    std::vector<Case> const cases = {
        {"HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n", 20008, true},
        {"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 5\r\n\r\nerror", 20008, true},
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", RT_ERROR_FAILURE, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.m_pReply);
        CScriptedProxy proxy;
        ASSERT_TRUE(proxy.Start({{CScriptedProxy::kHttpHead, c.m_pReply}}, std::string()));
        UseProxy(proxy.Port(), CRtHttpProxyInfo::HTTP_PROXY);
        CRtHttpProxyInfo* pUsed = CurrentProxy();
        CProxyConnect connect;
        ASSERT_EQ(0, connect.Start(8080));
        EXPECT_EQ(c.m_nReason, connect.Await());
        // For a kept proxy it has to be the very same record, not merely some proxy; otherwise the
        // manager must have none left to offer.
        EXPECT_EQ(c.m_bKept ? pUsed : nullptr, CurrentProxy());
    }
}

}  // namespace
