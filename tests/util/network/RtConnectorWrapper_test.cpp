/*
 * Drives CRtConnectorWrapper through connects of its TCP, UDP and proxy types, mostly against
 * loopback peers, and checks what reaches the sink, how often and on which thread. CConnect holds
 * one connector and its recording sink; COpenTransport then opens the transport that a successful
 * connect left in that sink. Work on connectors and transports is posted to the network thread,
 * while the test thread waits for results and makes the checks between the posts. Settle comes
 * before most checks that something did not happen, since an unwanted report could still be
 * queued. Tests about time-outs put a fake clock in place first and move it by hand, so no test
 * waits out real seconds.
 */
#include "RtConnectorWrapper.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "ConnectorListener.h"
#include "ConnectorRecorder.h"
#include "FakeTransport.h"
#include "RtInetAddr.h"
#include "RtMessageBlock.h"
#include "RtThread.h"
#include "RtThreadManager.h"
#include "TcpPeer.h"
#include "TestEvents.h"
#include "TestSupport.h"
#include "UdpPeer.h"

namespace {

using rttest::CConnectorListener;
using rttest::CConnectorRecorder;
using rttest::CFakeTransportSink;

constexpr unsigned kTcp = CRtConnectorWrapper::TYPE_TCP;
constexpr unsigned kUdp = CRtConnectorWrapper::TYPE_UDP;
constexpr unsigned kProxy = CRtConnectorWrapper::TYPE_TCP_PROXY;
// Not a local address of this host (TEST-NET-1): binding to it fails.
char const* const kForeignIp = "192.0.2.1";

// Callers rely on this returning only after aCall has run: their lambdas capture locals by
// reference and the results are read straight afterwards. An ASSERT that fails inside such a
// lambda leaves only the lambda, and the test goes on.
void RunOnNet(std::function<void()> aCall) {
    rttest::RunOn(CRtThreadManager::Instance()->GetThreadEventQueue(CRtThreadManager::TT_NETWORK),
                  std::move(aCall));
}

// Two passes of the network loop: whatever was due by now has been delivered.
void Settle() {
    // The empty call is only a marker: its return shows that the loop has got that far.
    RunOnNet([] {});
    RunOnNet([] {});
}

pthread_t NetworkThreadId() {
    return CRtThreadManager::Instance()->GetThread(CRtThreadManager::TT_NETWORK)->GetThreadId();
}

// Only on the network thread: the address may name a host to be looked up there.
CRtInetAddr Addr(char const* aHost, unsigned short aPort) {
    return CRtInetAddr(aHost, aPort);
}

int Send(IRtTransport* aTransport, std::string const& aData) {
    // The block is given a pointer to aData's own bytes, so the string has to stay alive until
    // SendData has returned.
    CRtMessageBlock block(static_cast<unsigned>(aData.size()), const_cast<char*>(aData.data()),
                          CRtMessageBlock::WRAPS_CALLER_DATA, static_cast<unsigned>(aData.size()));
    return aTransport->SendData(block);
}

// One connect as a user makes it: a wrapper of one type and the sink that hears of it.
class CConnect {
public:
    // The result of Init is kept instead of asserted, because one test passes types that must be
    // refused. The reference taken here belongs to this object until the destructor, or until a
    // sink releases it and sets m_pConnector to null.
    explicit CConnect(unsigned aType) {
        RunOnNet([&] {
            m_pConnector = new CRtConnectorWrapper();
            m_pConnector->AddReference();
            m_nInit = m_pConnector->Init(aType);
        });
    }
    ~CConnect() {
        RunOnNet([&] {
            // Null when the sink has already released the connector inside its indication; a
            // second release would be one too many.
            if (m_pConnector) m_pConnector->ReleaseReference();
            // As a user ends a connection: a UDP endpoint holds its transports until then.
            if (m_Sink.Transport()) m_Sink.Transport()->Disconnect(RT_OK);
            // Has to follow Disconnect, which still needs the pointer held by the sink.
            m_Sink.DropTransport();
        });
        // The members are destroyed after this body, so work that the release or the disconnect
        // left in the loop runs while m_Sink still exists.
        Settle();
    }
    // A copy would release the same reference a second time, and the connector reports to the
    // address of this object's own m_Sink.
    CConnect(CConnect const&) = delete;
    CConnect& operator=(CConnect const&) = delete;

    // aMakePeer runs on the network thread. Nothing may be reported from inside AsycConnect.
    // aCancel: cancelled on the same pass of the loop, before anything can have completed.
    int Start(std::function<CRtInetAddr()> aMakePeer, CRtTimeValue* aTimeout = nullptr,
              std::function<CRtInetAddr()> aMakeLocal = nullptr, bool aCancel = false) {
        int rv = -1;
        RunOnNet([&] {
            CRtInetAddr peer = aMakePeer();
            CRtInetAddr local;
            if (aMakeLocal) local = aMakeLocal();
            // The peer and local addresses live only until this lambda ends, and the time-out
            // belongs to the caller. Without aMakeLocal the connector gets a null local address,
            // not an empty one. The count check below expects a sink that has heard nothing yet,
            // so Start fits only before the first indication.
            rv = m_pConnector->AsycConnect(&m_Sink, peer, aTimeout, aMakeLocal ? &local : nullptr);
            EXPECT_EQ(0, m_Sink.Count()) << "reported from inside AsycConnect";
            if (aCancel) {
                EXPECT_EQ(RT_OK, m_pConnector->CancelConnect());
            }
        });
        return rv;
    }
    int Cancel() {
        int rv = -1;
        RunOnNet([&] { rv = m_pConnector->CancelConnect(); });
        return rv;
    }
    // Awaits the one indication and checks where it came from.
    void ExpectIndication(int aReason) {
        // Also succeeds when the indication came earlier, as in the time-out test, which settles
        // first. A failure here returns from this method only, not from the test that called it.
        ASSERT_TRUE(m_Sink.Wait()) << "no indication";
        EXPECT_EQ(aReason, m_Sink.Reason());
        // The sink keeps the id as a pointer to this base, so the connector is converted to it
        // before the two are compared.
        EXPECT_EQ(static_cast<IRtAcceptorConnectorId*>(m_pConnector), m_Sink.Id());
        EXPECT_TRUE(::pthread_equal(NetworkThreadId(), m_Sink.Thread()));
        if (aReason == RT_OK)
            EXPECT_NE(nullptr, m_Sink.Transport());
        else
            EXPECT_EQ(nullptr, m_Sink.Transport());
    }

    CRtConnectorWrapper* m_pConnector = nullptr;
    int m_nInit = -1;
    CConnectorRecorder m_Sink;
};

// A transport handed over by a connector, opened with a recording sink.
class COpenTransport {
public:
    // Does not own the transport, which has to come from a successful connect. Declare it after
    // the CConnect: it is then destroyed first, while that object's sink still has the transport.
    explicit COpenTransport(IRtTransport* aTransport) : m_pTransport(aTransport) {
        RunOnNet([&] { m_nOpen = m_pTransport->OpenWithSink(&m_Sink); });
    }
    ~COpenTransport() {
        // The transport was opened with m_Sink, so it is disconnected before that member goes
        // away.
        RunOnNet([&] { m_pTransport->Disconnect(RT_OK); });
    }
    COpenTransport(COpenTransport const&) = delete;
    COpenTransport& operator=(COpenTransport const&) = delete;

    int Send(std::string const& aData) {
        int rv = -1;
        // The leading :: selects the free function; a plain Send would find this member, which
        // takes only the data.
        RunOnNet([&] { rv = ::Send(m_pTransport, aData); });
        return rv;
    }
    // Joins the data of the RECEIVE events in order and skips other kinds, because a TCP stream
    // may deliver one message in several pieces.
    std::string Received() {
        std::string all;
        for (auto const& event : m_Sink.Events())
            if (event.m_Kind == CFakeTransportSink::CEvent::RECEIVE) all += event.m_Data;
        return all;
    }

    IRtTransport* m_pTransport;
    int m_nOpen = -1;
    CFakeTransportSink m_Sink;
};

// Seen from the accepted side, the peer's port is the local port of the connector. The address
// starts zeroed, so a failing getpeername yields 0, which matches no bound port.
unsigned short PeerPortOf(int aFd) {
    sockaddr_in addr = sockaddr_in();
    socklen_t len = sizeof(addr);
    ::getpeername(aFd, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
}

TEST(ConnectorWrapperTest, InitAcceptsOnlyBaseTypesAndOnlyOnce) {
    struct Case {
        unsigned m_nType;
        int m_nResult;
    };
    std::vector<Case> const cases = {{kTcp, RT_OK},
                                     {kUdp, RT_OK},
                                     {kProxy, RT_OK},
                                     {4, RT_ERROR_INVALID_ARG},
                                     {8, RT_ERROR_INVALID_ARG},
                                     {12, RT_ERROR_INVALID_ARG},
                                     {0, RT_ERROR_INVALID_ARG},
                                     {0x8001, RT_ERROR_INVALID_ARG}};
    for (Case const& c : cases) {
        CConnect connect(c.m_nType);
        EXPECT_EQ(c.m_nResult, connect.m_nInit) << "type " << c.m_nType;
    }

    CConnect connect(kTcp);
    RunOnNet([&] {
        // kUdp was accepted in the table above, so this refusal comes from the earlier Init and
        // not from the type.
        EXPECT_EQ(RT_ERROR_ALREADY_INITIALIZED, connect.m_pConnector->Init(kUdp));
        EXPECT_EQ(1, connect.m_pConnector->IsConnector());
    });
}

TEST(ConnectorWrapperTest, NullSinkIsRefusedAndTheConnectorStaysUsable) {
    // The proxy type suits this test because its outcome is known without a peer: the connect at
    // the end has to report RT_ERROR_NETWORK_CONNECT_ERROR.
    CConnect connect(kProxy);
    RunOnNet([&] {
        EXPECT_EQ(RT_ERROR_INVALID_ARG, connect.m_pConnector->AsycConnect(nullptr, Addr("127.0.0.1", 9)));
    });
    Settle();
    // Starting now shows that the refused call did not leave the connector marked as busy with a
    // connect.
    EXPECT_EQ(RT_OK, connect.Start([] { return Addr("127.0.0.1", 9); }));
    connect.ExpectIndication(RT_ERROR_NETWORK_CONNECT_ERROR);
}

// Every failure reaches the sink once, from the loop, and the time-out given with it never follows.
TEST(ConnectorWrapperTest, FailuresAreReportedOnceWithTheirReason) {
    unsigned short refused = rttest::RefusingTcpPort();
    ASSERT_NE(0, refused);
    struct Case {
        char const* m_pName;
        unsigned m_nType;
        char const* m_pHost;
        unsigned short m_nPort;
        char const* m_pLocal;  // bound to this address when given
        int m_nReason;
    };
    // Names under .invalid are reserved never to resolve, so the lookups fail on any network. The
    // cases that bind locally use port 0, which leaves the address as the only reason for the bind
    // to fail.
    std::vector<Case> const cases = {
        {"tcp refused", kTcp, "127.0.0.1", refused, nullptr, RT_ERROR_NETWORK_SOCKET_ERROR},
        {"tcp unknown host", kTcp, "nothing.invalid", 80, nullptr, RT_ERROR_NETWORK_DNS_FAILURE},
        {"udp unknown host", kUdp, "nothing.invalid", 80, nullptr, RT_ERROR_NETWORK_DNS_FAILURE},
        {"tcp local not bindable", kTcp, "127.0.0.1", refused, kForeignIp, RT_ERROR_NETWORK_CONNECT_ERROR},
        {"udp local not bindable", kUdp, "127.0.0.1", 9, kForeignIp, RT_ERROR_NETWORK_CONNECT_ERROR},
        {"through a proxy", kProxy, "127.0.0.1", 80, nullptr, RT_ERROR_NETWORK_CONNECT_ERROR},
    };
    rttest::CFakeClock clock;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.m_pName);
        CConnect connect(c.m_nType);
        CRtTimeValue timeout(3, 0);
        // Stays empty for cases without a local address; Start tests for that and then passes
        // null.
        std::function<CRtInetAddr()> local;
        if (c.m_pLocal) local = [&] { return Addr(c.m_pLocal, 0); };
        ASSERT_EQ(RT_OK, connect.Start([&] { return Addr(c.m_pHost, c.m_nPort); }, &timeout, local));
        connect.ExpectIndication(c.m_nReason);

        // Ten seconds lie well past the three given. A timer still armed after the failure would
        // fire here and raise the count to 2.
        clock.Advance(CRtTimeValue(10, 0));
        Settle();
        EXPECT_EQ(1, connect.m_Sink.Count());
    }
}

TEST(ConnectorWrapperTest, PendingConnectTimesOutThroughTheClock) {
    rttest::CFakeClock clock;
    // With the backlog full, the kernel neither completes nor refuses a further connect, so it
    // stays pending and only the time-out can end it.
    CConnectorListener listener(0);
    ASSERT_TRUE(listener.IsOk());
    ASSERT_TRUE(listener.FillBacklog());

    CConnect connect(kTcp);
    CRtTimeValue timeout(3, 0);
    ASSERT_EQ(RT_OK, connect.Start([&] { return Addr("127.0.0.1", listener.Port()); }, &timeout));

    // 2.9 s of the 3 s have passed, so nothing may be reported yet. The next step of 0.2 s brings
    // the total to 3.1 s and the time-out becomes due.
    clock.Advance(CRtTimeValue(2, 900000));
    Settle();
    EXPECT_EQ(0, connect.m_Sink.Count());

    clock.Advance(CRtTimeValue(0, 200000));
    Settle();
    connect.ExpectIndication(RT_ERROR_NETWORK_CONNECT_TIMEOUT);
    // One more round would bring out a second report, either from the timer or from the abandoned
    // connect.
    Settle();
    EXPECT_EQ(1, connect.m_Sink.Count());
}

// After CancelConnect nothing is reported, whatever the connect was waiting for.
TEST(ConnectorWrapperTest, CancelBeforeCompletionSilencesTheConnect) {
    rttest::CFakeClock clock;
    CRtTimeValue timeout(3, 0);

    CConnectorListener full(0);
    ASSERT_TRUE(full.IsOk());
    ASSERT_TRUE(full.FillBacklog());
    CConnectorListener open;
    ASSERT_TRUE(open.IsOk());
    unsigned short refused = rttest::RefusingTcpPort();

    struct Case {
        char const* m_pName;
        unsigned m_nType;
        unsigned short m_nPort;
    };
    // Each row is cancelled in a different state: waiting on a full backlog, about to succeed,
    // about to be refused, and the two types that need no TCP peer.
    std::vector<Case> const cases = {{"pending tcp", kTcp, full.Port()},
                                     {"tcp about to connect", kTcp, open.Port()},
                                     {"tcp about to be refused", kTcp, refused},
                                     {"udp", kUdp, 9},
                                     {"through a proxy", kProxy, 80}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.m_pName);
        CConnect connect(c.m_nType);
        ASSERT_EQ(RT_OK,
                  connect.Start([&] { return Addr("127.0.0.1", c.m_nPort); }, &timeout, nullptr, true));
        // Passes the 3 s time-out as well, so a timer that survived the cancel would show up in
        // the count.
        clock.Advance(CRtTimeValue(10, 0));
        Settle();
        EXPECT_EQ(0, connect.m_Sink.Count());
    }
    // The kernel may have completed the handshake before the cancel closed the socket, so a
    // connection may or may not be waiting here. Both outcomes are fine; one that is there only
    // needs closing.
    int accepted = open.Accept(0);
    if (accepted != -1) ::close(accepted);
}

TEST(ConnectorWrapperTest, CancelDuringHostLookupSilencesTheConnect) {
    CConnect cancelled(kTcp);
    // No time-out is given, so the lookup's answer is the only thing that could still reach this
    // sink.
    ASSERT_EQ(RT_OK, cancelled.Start([] { return Addr("cancelled.invalid", 80); }, nullptr, nullptr, true));

    // The same name's answer reaches every waiting observer at once: once this one has it, the
    // cancelled one would have had it too.
    CConnect witness(kTcp);
    ASSERT_EQ(RT_OK, witness.Start([] { return Addr("cancelled.invalid", 80); }));
    witness.ExpectIndication(RT_ERROR_NETWORK_DNS_FAILURE);
    Settle();
    EXPECT_EQ(0, cancelled.m_Sink.Count());
}

// The connector is deleted later, not inside its own callback (ASan reports a use after free).
TEST(ConnectorWrapperTest, SinkMayReleaseTheConnectorInsideTheIndication) {
    CConnectorListener listener;
    ASSERT_TRUE(listener.IsOk());
    struct Case {
        char const* m_pName;
        unsigned m_nType;
        unsigned short m_nPort;
        int m_nReason;
    };
    // UDP has no handshake, so that row reports RT_OK without anyone listening on the port.
    std::vector<Case> const cases = {
        {"tcp connected", kTcp, listener.Port(), RT_OK},
        {"tcp refused", kTcp, rttest::RefusingTcpPort(), RT_ERROR_NETWORK_SOCKET_ERROR},
        {"udp", kUdp, 9, RT_OK},
        {"timer", kProxy, 80, RT_ERROR_NETWORK_CONNECT_ERROR}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.m_pName);
        CConnect connect(c.m_nType);
        // Gives up the one reference that CConnect holds, while the connector is still calling the
        // sink. Setting the pointer to null keeps the destructor from releasing it again.
        connect.m_Sink.m_OnIndication = [&](int, IRtTransport*, IRtAcceptorConnectorId*) {
            connect.m_pConnector->ReleaseReference();
            connect.m_pConnector = nullptr;
        };
        ASSERT_EQ(RT_OK, connect.Start([&] { return Addr("127.0.0.1", c.m_nPort); }));
        // ExpectIndication cannot be used here: it compares the reported id with m_pConnector,
        // which the callback has just set to null.
        ASSERT_TRUE(connect.m_Sink.Wait());
        EXPECT_EQ(c.m_nReason, connect.m_Sink.Reason());
        // Gives the postponed deletion its pass of the loop while connect and its sink are still
        // there.
        Settle();
    }
    int accepted = listener.Accept(0);
    if (accepted != -1) ::close(accepted);
}

// The transport is opened only after the indication, on a later pass of the loop, as a thread
// proxy does it.
TEST(ConnectorTcpTest, ConnectHandsOverAWorkingTransport) {
    rttest::CFakeClock clock;
    CConnectorListener listener;
    ASSERT_TRUE(listener.IsOk());
    CConnect connect(kTcp);
    CRtTimeValue timeout(3, 0);
    // The time-out is given so that the second half of the test can prove it was dropped once the
    // connect succeeded.
    ASSERT_EQ(RT_OK, connect.Start([&] { return Addr("127.0.0.1", listener.Port()); }, &timeout));
    connect.ExpectIndication(RT_OK);
    int peer = listener.Accept();
    ASSERT_NE(-1, peer);
    Settle();

    COpenTransport transport(connect.m_Sink.Transport());
    ASSERT_EQ(RT_OK, transport.m_nOpen);
    RunOnNet([&] {
        CRtInetAddr addr;
        ASSERT_EQ(RT_OK, transport.m_pTransport->GetOption(RT_OPT_TRANSPORT_PEER_ADDR, &addr));
        EXPECT_EQ(listener.Port(), addr.GetPort());
    });
    EXPECT_EQ(RT_OK, transport.Send("hello"));
    EXPECT_EQ("hello", rttest::ReadExactly(peer, 5));
    ASSERT_TRUE(rttest::WriteAll(peer, "world"));
    ASSERT_TRUE(transport.m_Sink.WaitCount(CFakeTransportSink::CEvent::RECEIVE, 1));
    EXPECT_EQ("world", transport.Received());

    // Neither the time-out nor a late cancel touches the connection handed over.
    clock.Advance(CRtTimeValue(10, 0));
    EXPECT_EQ(RT_OK, connect.Cancel());
    Settle();
    EXPECT_EQ(1, connect.m_Sink.Count());
    // Data still passing, with no DISCONNECT recorded, shows that the cancel ended only the
    // connector's part and left the connection open.
    EXPECT_EQ(RT_OK, transport.Send("again"));
    EXPECT_EQ("again", rttest::ReadExactly(peer, 5));
    EXPECT_EQ(0u, transport.m_Sink.Count(CFakeTransportSink::CEvent::DISCONNECT));
    ::close(peer);
}

TEST(ConnectorTcpTest, ConnectBindsTheLocalAddressGiven) {
    CConnectorListener listener;
    ASSERT_TRUE(listener.IsOk());
    // A port that refuses connects has no listener on it, so the connector can bind it as its own
    // local port.
    unsigned short localPort = rttest::RefusingTcpPort();
    CConnect connect(kTcp);
    ASSERT_EQ(RT_OK, connect.Start([&] { return Addr("127.0.0.1", listener.Port()); }, nullptr,
                                   [&] { return Addr("127.0.0.1", localPort); }));
    connect.ExpectIndication(RT_OK);
    int peer = listener.Accept();
    ASSERT_NE(-1, peer);
    EXPECT_EQ(localPort, PeerPortOf(peer));
    ::close(peer);
}

// The first connect waits for the lookup; the second finds the name in the resolver's cache.
TEST(ConnectorTcpTest, HostNameIsResolvedBeforeConnecting) {
    CConnectorListener listener;
    ASSERT_TRUE(listener.IsOk());
    for (char const* pass : {"looked up", "cached"}) {
        SCOPED_TRACE(pass);
        CConnect connect(kTcp);
        ASSERT_EQ(RT_OK, connect.Start([&] { return Addr("localhost", listener.Port()); }));
        connect.ExpectIndication(RT_OK);
        // Each pass takes its own connection off the listener; one left behind would be accepted
        // by the next pass in place of its own.
        int peer = listener.Accept();
        ASSERT_NE(-1, peer);
        Settle();
        EXPECT_EQ(1, connect.m_Sink.Count());
        ::close(peer);
    }
}

TEST(ConnectorUdpTest, ConnectYieldsATransportExchangingDatagrams) {
    rttest::CFakeClock clock;
    rttest::CUdpPeer peer;
    ASSERT_TRUE(peer.IsOk());
    CConnect connect(kUdp);
    CRtTimeValue timeout(3, 0);
    ASSERT_EQ(RT_OK, connect.Start([&] { return Addr("127.0.0.1", peer.Port()); }, &timeout));
    connect.ExpectIndication(RT_OK);

    COpenTransport transport(connect.m_Sink.Transport());
    ASSERT_EQ(RT_OK, transport.m_nOpen);
    EXPECT_EQ(RT_OK, transport.Send("ping"));
    std::string data;
    unsigned short from = 0;
    // No local address was given, so the system chose the transport's port. It is learned from the
    // datagram received and used as the target of the reply.
    ASSERT_TRUE(peer.Recv(data, &from));
    EXPECT_EQ("ping", data);
    ASSERT_TRUE(peer.SendTo(from, "pong"));
    ASSERT_TRUE(transport.m_Sink.WaitCount(CFakeTransportSink::CEvent::RECEIVE, 1));
    EXPECT_EQ("pong", transport.Received());

    clock.Advance(CRtTimeValue(10, 0));
    Settle();
    EXPECT_EQ(1, connect.m_Sink.Count());
}

// A cancelled connect gives its transport back: the same local and peer address can be used again.
TEST(ConnectorUdpTest, CancelledConnectReleasesItsTransport) {
    rttest::CUdpPeer peer;
    ASSERT_TRUE(peer.IsOk());
    // Both connects use this one local port and the same peer, so the second would collide with a
    // transport that the first still held.
    unsigned short localPort = rttest::FreeUdpPort();
    auto makePeer = [&] { return Addr("127.0.0.1", peer.Port()); };
    auto makeLocal = [&] { return Addr("127.0.0.1", localPort); };

    // Stays alive until the end of the test, so it must be the cancel that frees the address and
    // not the destructor.
    CConnect cancelled(kUdp);
    ASSERT_EQ(RT_OK, cancelled.Start(makePeer, nullptr, makeLocal, true));

    CConnect again(kUdp);
    ASSERT_EQ(RT_OK, again.Start(makePeer, nullptr, makeLocal));
    again.ExpectIndication(RT_OK);
    Settle();
    // The second connect's success must not reach the first sink either, although both used the
    // same pair of addresses.
    EXPECT_EQ(0, cancelled.m_Sink.Count());
}

}  // namespace
