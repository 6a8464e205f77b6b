/*
 * Checks what the connection manager builds for a type word: refusals compare the result, the
 * cleared out-pointer and captured log lines, while built objects make real connections on
 * loopback. A test body runs on its own thread and posts manager and transport calls to the
 * network thread with RunOnNet, because the manager hands out thread proxies elsewhere, as the
 * last test shows. Recorders collect the indications, and the test waits on them before touching a
 * transport. Teardown goes back to the network thread, and Settle then lets queued work run while
 * the sinks on the test's stack still exist.
 */
#include "RtConnectionManager.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "ConnectorListener.h"
#include "ConnectorRecorder.h"
#include "FakeTransport.h"
#include "LogCapture.h"
#include "RtAcceptorTcp.h"
#include "RtAcceptorThreadProxy.h"
#include "RtAcceptorUdp.h"
#include "RtConnAcceptor.h"
#include "RtConnConnector.h"
#include "RtConnectorThreadProxy.h"
#include "RtConnectorWrapper.h"
#include "RtDetectionConnector.h"
#include "RtInetAddr.h"
#include "RtMessageBlock.h"
#include "RtPacketConnection.h"
#include "RtThread.h"
#include "RtThreadManager.h"
#include "RtTransportTcp.h"
#include "RtTransportUdp.h"
#include "TcpPeer.h"
#include "TestEvents.h"
#include "TestSupport.h"
#include "UdpPeer.h"

namespace {

using rttest::CConnectorRecorder;
using rttest::CFakeTransportSink;
using Kind = CFakeTransportSink::CEvent;

CRtConnectionManager* Manager() {
    return CRtConnectionManager::Instance();
}

// Callers capture locals by reference and read them on the next line, so this relies on RunOn
// returning only after the call has run on the network thread.
void RunOnNet(std::function<void()> aCall) {
    rttest::RunOn(CRtThreadManager::Instance()->GetThreadEventQueue(CRtThreadManager::TT_NETWORK),
                  std::move(aCall));
}

// Two passes of the network loop: whatever was due by now has been delivered.
void Settle() {
    // An empty call comes back once the loop has reached it, so what was queued earlier has run.
    // The second one covers work that was posted during that first pass.
    RunOnNet([] {});
    RunOnNet([] {});
}

// A plain blocking TCP connect to 127.0.0.1:aPort; -1 on failure.
int ConnectTcp(unsigned short aPort) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = sockaddr_in();
    addr.sin_family = AF_INET;
    addr.sin_port = htons(aPort);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On success the descriptor belongs to the caller, who has to close it; a failed connect
    // closes it below, so -1 leaves nothing to clean up.
    if (fd != -1 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) return fd;
    if (fd != -1) ::close(fd);
    return -1;
}

// The block wraps the bytes of aData instead of owning them, so the string has to stay alive until
// SendData has returned.
int Send(IRtTransport* aTransport, std::string const& aData) {
    CRtMessageBlock block(static_cast<unsigned>(aData.size()), aData.data(),
                          CRtMessageBlock::WRAPS_CALLER_DATA, static_cast<unsigned>(aData.size()));
    return aTransport->SendData(block);
}

// Not a connector or acceptor: a refusal must overwrite it.
template <class T>
T* Stale() {
    // The address is non-null but holds no T, so the pointer may be compared and overwritten but
    // not dereferenced or released.
    static char s_Byte;
    return reinterpret_cast<T*>(&s_Byte);
}

// What the manager answers for a type word no class is built for. The connector wrapper refuses
// 4, 8 and 12 itself; every other unknown base is the manager's "wrong type"; a word that names no
// packet protocol is refused as unknown.
struct CRefusal {
    // The low 16 bits are what the log shows as the base type: 0x1E0005 is refused as type 5,
    // 0x120003 as type 3 and 0x10000 as type 0.
    unsigned m_dwType;
    int m_nResult;
    // Most texts end in a newline so that the number has to match in full; without it "wrong
    // type=5" would also be found in a line about type 50.
    char const* m_pLog;  // a line that must have been written, or null
};

TEST(ConnectionManagerTest, UnbuiltClientTypesAreRefused) {
    rttest::CLogCapture log;
    std::vector<CRefusal> const cases = {
        {4, RT_ERROR_INVALID_ARG, "CRtConnectorWrapper::Init, error type=4"},
        {8, RT_ERROR_INVALID_ARG, "CRtConnectorWrapper::Init, error type=8"},
        {12, RT_ERROR_INVALID_ARG, "CRtConnectorWrapper::Init, error type=12"},
        {0, RT_ERROR_INVALID_ARG, "CRtConnectionManager::CreateConnectionClient_i, wrong type=0\n"},
        {5, RT_ERROR_INVALID_ARG, "CRtConnectionManager::CreateConnectionClient_i, wrong type=5\n"},
        {0xFFFF, RT_ERROR_INVALID_ARG, "CRtConnectionManager::CreateConnectionClient_i, wrong type=65535\n"},
        // Reliable TCP over an unknown base: the base's refusal.
        {0x1E0005, RT_ERROR_INVALID_ARG, "CRtConnectionManager::CreateConnectionClient_i, wrong type=5\n"},
        // Reliable UDP over an unknown base: the base's refusal.
        {0x120003, RT_ERROR_INVALID_ARG, "CRtConnectionManager::CreateConnectionClient_i, wrong type=3\n"},
        // Length packets over an unknown base: the base's refusal.
        {0x10000, RT_ERROR_INVALID_ARG, "CRtConnectionManager::CreateConnectionClient_i, wrong type=0\n"},
        {0x10005, RT_ERROR_INVALID_ARG, "CRtConnectionManager::CreateConnectionClient_i, wrong type=5\n"},
        // No packet protocol at all.
        {0x60002, RT_ERROR_FAILURE, nullptr},
        {0x10000001, RT_ERROR_FAILURE, nullptr},
    };
    // The loop has to run on the network thread. Elsewhere CreateConnectionClient answers RT_OK
    // with a thread proxy even for type 5, and no refusal would be seen.
    RunOnNet([&] {
        for (CRefusal const& c : cases) {
            SCOPED_TRACE(c.m_dwType);
            IRtConnector* pConnector = Stale<IRtConnector>();
            EXPECT_EQ(c.m_nResult, Manager()->CreateConnectionClient(c.m_dwType, pConnector));
            EXPECT_EQ(nullptr, pConnector);
        }
    });
    // The log is read once, after the whole table has run. Cases that share a text, such as 5,
    // 0x1E0005 and 0x10005, look for the same line; their results were compared one by one in the
    // loop.
    std::string const text = log.Text();
    for (CRefusal const& c : cases) {
        if (!c.m_pLog) continue;
        EXPECT_NE(std::string::npos, text.find(c.m_pLog)) << c.m_pLog;
    }
}

// The same words can be refused at another place than for clients: 4 gets the manager's own
// message here, not the connector wrapper's. The log prints the type in decimal, so 0x8000 appears
// as 32768. With 0x60002 the base 2 could be built, so the failure comes from the upper half.
TEST(ConnectionManagerTest, UnbuiltServerTypesAreRefused) {
    rttest::CLogCapture log;
    std::vector<CRefusal> const cases = {
        // Listeners have neither proxy nor detection, nor the wrapper's pass-through types.
        {0x8000, RT_ERROR_INVALID_ARG, "CRtConnectionManager::CreateConnectionServer, wrong type=32768\n"},
        {0x8001, RT_ERROR_INVALID_ARG, "CRtConnectionManager::CreateConnectionServer, wrong type=32769\n"},
        {4, RT_ERROR_INVALID_ARG, "CRtConnectionManager::CreateConnectionServer, wrong type=4\n"},
        {0, RT_ERROR_INVALID_ARG, "CRtConnectionManager::CreateConnectionServer, wrong type=0\n"},
        {0x10000, RT_ERROR_INVALID_ARG, "CRtConnectionManager::CreateConnectionServer, wrong type=0\n"},
        {0x120003, RT_ERROR_INVALID_ARG, "CRtConnectionManager::CreateConnectionServer, wrong type=3\n"},
        {0x68000, RT_ERROR_FAILURE, nullptr},
        {0x60002, RT_ERROR_FAILURE, nullptr},
        {0x10000001, RT_ERROR_FAILURE, nullptr},
    };
    RunOnNet([&] {
        for (CRefusal const& c : cases) {
            SCOPED_TRACE(c.m_dwType);
            IRtAcceptor* pAcceptor = Stale<IRtAcceptor>();
            EXPECT_EQ(c.m_nResult, Manager()->CreateConnectionServer(c.m_dwType, pAcceptor));
            EXPECT_EQ(nullptr, pAcceptor);
        }
    });
    std::string const text = log.Text();
    for (CRefusal const& c : cases) {
        if (!c.m_pLog) continue;
        EXPECT_NE(std::string::npos, text.find(c.m_pLog)) << c.m_pLog;
    }
}

// Turns a type check into a value that a table row can hold. A null transport answers false,
// because dynamic_cast of a null pointer is null, so a passing check also proves that a transport
// was handed over.
template <class T>
std::function<bool(IRtTransport*)> IsA() {
    return [](IRtTransport* aTrpt) { return dynamic_cast<T*>(aTrpt) != nullptr; };
}

// The counterpart of IsA for connectors and acceptors, which share IRtAcceptorConnectorId as their
// base and so fit one column type.
template <class T>
std::function<bool(IRtAcceptorConnectorId*)> IsIdA() {
    return [](IRtAcceptorConnectorId* aId) { return dynamic_cast<T*>(aId) != nullptr; };
}

using CLenPkgConnector = CConnConnectorT<CLenPkgConn>;
using CLenPkgAcceptor = CConnAcceptorT<CLenPkgConn>;

// The type words with a class build connectors that really connect on loopback.
TEST(ConnectionManagerTest, BuiltClientTypesConnect) {
    // The fake clock is moved by hand below, so the detection race gets its one-second delay
    // without the test sleeping for it.
    rttest::CFakeClock clock;
    rttest::CConnectorListener listener;
    ASSERT_TRUE(listener.IsOk());
    rttest::CUdpPeer udpPeer;
    ASSERT_TRUE(udpPeer.IsOk());

    struct Case {
        char const* m_pName;
        unsigned m_dwType;
        std::function<bool(IRtAcceptorConnectorId*)> m_IsConnector;
        unsigned short m_nPort;
        // This is the reason given in the indication, not the result of AsycConnect: the proxy
        // case starts with RT_OK and reports its connect error afterwards.
        int m_nReason;
        // The transport handed over on success.
        std::function<bool(IRtTransport*)> m_IsTransport;
    };
    std::vector<Case> const cases = {
        {"tcp", 1, IsIdA<CRtConnectorWrapper>(), listener.Port(), RT_OK, IsA<CRtTransportTcp>()},
        {"udp", 2, IsIdA<CRtConnectorWrapper>(), udpPeer.Port(), RT_OK, IsA<CRtTransportUdp>()},
        // No proxy is known: the connect cannot be started.
        {"tcp through a proxy", 0x8000, IsIdA<CRtConnectorWrapper>(), listener.Port(),
         RT_ERROR_NETWORK_CONNECT_ERROR, nullptr},
        // The proxy fails at once, direct TCP starts a second later and wins.
        {"detection race", 0x8001, IsIdA<CRtDetectionConnector>(), listener.Port(), RT_OK,
         IsA<CRtTransportTcp>()},
        {"length packets over tcp", 0x10001, IsIdA<CLenPkgConnector>(), listener.Port(), RT_OK,
         IsA<CLenPkgConn>()},
        {"length packets over udp", 0x10002, IsIdA<CLenPkgConnector>(), udpPeer.Port(), RT_OK,
         IsA<CLenPkgConn>()},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.m_pName);
        CConnectorRecorder sink;
        IRtConnector* pConnector = nullptr;
        RunOnNet([&] {
            ASSERT_EQ(RT_OK, Manager()->CreateConnectionClient(c.m_dwType, pConnector));
            EXPECT_TRUE(c.m_IsConnector(pConnector));
            EXPECT_EQ(1, pConnector->IsConnector());
            EXPECT_EQ(RT_OK, pConnector->AsycConnect(&sink, CRtInetAddr("127.0.0.1", c.m_nPort)));
        });
        // Attempts that finish or fail at once are handled before the clock moves. The step of one
        // second then makes the delayed direct TCP attempt of the detection race due, and the
        // second Settle lets the loop act on it.
        Settle();
        clock.Advance(CRtTimeValue(1, 0));
        Settle();
        ASSERT_TRUE(sink.Wait());
        EXPECT_EQ(c.m_nReason, sink.Reason());
        EXPECT_EQ(static_cast<IRtAcceptorConnectorId*>(pConnector), sink.Id());
        // An empty std::function converts to false and marks the row whose connect must fail,
        // where the recorder must hold no transport.
        if (c.m_IsTransport) {
            EXPECT_TRUE(c.m_IsTransport(sink.Transport()));
        } else {
            EXPECT_EQ(nullptr, sink.Transport());
        }
        // The transport is disconnected while the recorder still refers to it, then that reference
        // is dropped and the connector released. The recorder is a local of this loop round, so
        // Settle runs before it goes out of scope.
        RunOnNet([&] {
            if (sink.Transport()) sink.Transport()->Disconnect(RT_OK);
            sink.DropTransport();
            pConnector->ReleaseReference();
        });
        Settle();
        // Checked after teardown, so a second indication, for instance from the losing side of the
        // detection race or from the disconnect, would be counted too.
        EXPECT_EQ(1, sink.Count());
    }
    // The TCP connects above completed in the listener's backlog without being accepted. They are
    // taken out and closed here until Accept finds no more and gives -1.
    for (int accepted = listener.Accept(0); accepted != -1; accepted = listener.Accept(0)) ::close(accepted);
}

// The listener type words with a class build acceptors that hand over real peers.
TEST(ConnectionManagerTest, BuiltServerTypesAccept) {
    // Client descriptors are kept open until the end, so that no accepted transport sees its peer
    // close while it is being checked.
    std::vector<int> tcpPeers;
    rttest::CUdpPeer udpPeer;
    ASSERT_TRUE(udpPeer.IsOk());
    auto const reachTcp = [&](unsigned short aPort) { tcpPeers.push_back(ConnectTcp(aPort)); };
    // UDP has no handshake, so the acceptor has a peer to hand over only once a datagram has
    // arrived.
    auto const reachUdp = [&](unsigned short aPort) { EXPECT_TRUE(udpPeer.SendTo(aPort, "hello")); };

    struct Case {
        char const* m_pName;
        unsigned m_dwType;
        std::function<bool(IRtAcceptorConnectorId*)> m_IsAcceptor;
        std::function<bool(IRtTransport*)> m_IsTransport;
        bool m_bTcp;
    };
    std::vector<Case> const cases = {
        {"tcp", 1, IsIdA<CRtAcceptorTcp>(), IsA<CRtTransportTcp>(), true},
        {"udp", 2, IsIdA<CRtAcceptorUdp>(), IsA<CRtTransportUdp>(), false},
        {"length packets over tcp", 0x10001, IsIdA<CLenPkgAcceptor>(), IsA<CLenPkgConn>(), true},
        {"length packets over udp", 0x10002, IsIdA<CLenPkgAcceptor>(), IsA<CLenPkgConn>(), false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.m_pName);
        // A TCP port that refuses now is free for the acceptor, and it gives the final check its
        // meaning: the same port has to refuse again after the stop.
        unsigned short port = c.m_bTcp ? rttest::RefusingTcpPort() : rttest::FreeUdpPort();
        ASSERT_NE(0, port);
        CConnectorRecorder sink;
        IRtAcceptor* pAcceptor = nullptr;
        RunOnNet([&] {
            ASSERT_EQ(RT_OK, Manager()->CreateConnectionServer(c.m_dwType, pAcceptor));
            EXPECT_TRUE(c.m_IsAcceptor(pAcceptor));
            EXPECT_EQ(0, pAcceptor->IsConnector());
            EXPECT_EQ(RT_OK, pAcceptor->StartListen(&sink, CRtInetAddr("127.0.0.1", port)));
        });
        if (c.m_bTcp) {
            reachTcp(port);
        } else {
            reachUdp(port);
        }
        ASSERT_TRUE(sink.Wait());
        EXPECT_EQ(RT_OK, sink.Reason());
        EXPECT_TRUE(c.m_IsTransport(sink.Transport()));
        EXPECT_EQ(static_cast<IRtAcceptorConnectorId*>(pAcceptor), sink.Id());
        // The accepted transport ends first, then the listener stops, and only then is its
        // reference given up, since StopListen still needs the object.
        RunOnNet([&] {
            sink.Transport()->Disconnect(RT_OK);
            sink.DropTransport();
            EXPECT_EQ(RT_OK, pAcceptor->StopListen(RT_OK));
            pAcceptor->ReleaseReference();
        });
        Settle();
        // Stopped and released, the listener is gone with its socket: the port refuses again.
        if (c.m_bTcp) {
            // Only TCP can be probed this way, because a UDP port does not refuse a connect. A
            // descriptor that got through against expectation is closed so that it does not leak.
            int late = ConnectTcp(port);
            EXPECT_EQ(-1, late);
            if (late != -1) ::close(late);
        }
    }
    // A failed ConnectTcp was stored as -1, which must not be passed to close.
    for (int fd : tcpPeers) {
        if (fd != -1) ::close(fd);
    }
}

// A length-packet connector and listener of the manager carry whole messages both ways. A listener
// whose start failed listens again; one stopped and released is gone.
TEST(ConnectionManagerTest, LengthPacketsFlowBetweenConnectorAndListener) {
    // Its port is already taken, so the first StartListen below fails. The second call on the same
    // acceptor object then shows that a failed start leaves it usable.
    rttest::CConnectorListener busy;
    ASSERT_TRUE(busy.IsOk());
    unsigned short const port = rttest::RefusingTcpPort();
    ASSERT_NE(0, port);
    CConnectorRecorder accepted;
    CConnectorRecorder connected;
    IRtAcceptor* pAcceptor = nullptr;
    IRtConnector* pConnector = nullptr;
    RunOnNet([&] {
        ASSERT_EQ(RT_OK, Manager()->CreateConnectionServer(0x10001, pAcceptor));
        EXPECT_EQ(RT_ERROR_NETWORK_SOCKET_ERROR,
                  pAcceptor->StartListen(&accepted, CRtInetAddr("127.0.0.1", busy.Port())));
        ASSERT_EQ(RT_OK, pAcceptor->StartListen(&accepted, CRtInetAddr("127.0.0.1", port)));
        // The connect starts in the same network pass as the listen but after it. The socket is
        // listening by then, so the kernel can complete the handshake before the loop gets to
        // accept.
        ASSERT_EQ(RT_OK, Manager()->CreateConnectionClient(0x10001, pConnector));
        EXPECT_EQ(RT_OK, pConnector->AsycConnect(&connected, CRtInetAddr("127.0.0.1", port)));
    });
    // The two ends report separately and in no fixed order, so both are awaited before either
    // transport is used.
    ASSERT_TRUE(connected.Wait());
    ASSERT_TRUE(accepted.Wait());
    ASSERT_EQ(RT_OK, connected.Reason());
    ASSERT_EQ(RT_OK, accepted.Reason());
    EXPECT_EQ(static_cast<IRtAcceptorConnectorId*>(pConnector), connected.Id());
    EXPECT_EQ(static_cast<IRtAcceptorConnectorId*>(pAcceptor), accepted.Id());

    CFakeTransportSink client;
    CFakeTransportSink server;
    RunOnNet([&] {
        IRtTransport* pClient = connected.Transport();
        IRtTransport* pServer = accepted.Transport();
        unsigned type = 0;
        EXPECT_EQ(RT_OK, pClient->GetOption(RT_OPT_TRANSPORT_TRAN_TYPE, &type));
        // The option gives the whole type word, packet protocol included, and not just the base
        // type 1.
        EXPECT_EQ(0x10001u, type);
        EXPECT_EQ(RT_OK, pClient->OpenWithSink(&client));
        EXPECT_EQ(RT_OK, pServer->OpenWithSink(&server));
        // Both transports got their sinks earlier in this call, which occupies the network thread,
        // so no message can be delivered before its receiver is ready.
        EXPECT_EQ(RT_OK, Send(pClient, "first"));
        EXPECT_EQ(RT_OK, Send(pServer, "answer"));
    });
    ASSERT_TRUE(server.WaitCount(Kind::RECEIVE, 1));
    ASSERT_TRUE(client.WaitCount(Kind::RECEIVE, 1));
    // TCP keeps no message borders, so finding exactly "first" in event 0 shows that the length
    // packets restored them and that no other event came before.
    EXPECT_EQ("first", server.Events()[0].m_Data);
    EXPECT_EQ("answer", client.Events()[0].m_Data);

    // Both ends are disconnected within one call, so the loop cannot deliver one end's close to
    // the other in between. The sinks are locals and must not be reached after this teardown.
    RunOnNet([&] {
        connected.Transport()->Disconnect(RT_OK);
        accepted.Transport()->Disconnect(RT_OK);
        connected.DropTransport();
        accepted.DropTransport();
        pConnector->ReleaseReference();
        EXPECT_EQ(RT_OK, pAcceptor->StopListen(RT_OK));
        pAcceptor->ReleaseReference();
    });
    Settle();
    int late = ConnectTcp(port);
    EXPECT_EQ(-1, late);
    if (late != -1) ::close(late);
}

// A packet connect cancelled while its base connect is under way reports nothing.
TEST(ConnectionManagerTest, CancelledPacketConnectIsSilent) {
    rttest::CConnectorListener full(0);
    ASSERT_TRUE(full.IsOk());
    // With the backlog full the kernel leaves a further connect pending, neither completed nor
    // refused. That keeps the base connect under way until CancelConnect is called.
    ASSERT_TRUE(full.FillBacklog());
    CConnectorRecorder sink;
    IRtConnector* pConnector = nullptr;
    RunOnNet([&] {
        ASSERT_EQ(RT_OK, Manager()->CreateConnectionClient(0x10001, pConnector));
        EXPECT_EQ(RT_OK, pConnector->AsycConnect(&sink, CRtInetAddr("127.0.0.1", full.Port())));
    });
    Settle();
    RunOnNet([&] {
        EXPECT_EQ(RT_OK, pConnector->CancelConnect());
        pConnector->ReleaseReference();
    });
    // Gives a late indication the chance to reach the recorder before the count is read; without
    // it a zero could merely mean too early.
    Settle();
    EXPECT_EQ(0, sink.Count());
}

// Off the network thread the manager hands out thread proxies at once, whatever the type: the
// real object is built on the network thread when it is used.
TEST(ConnectionManagerTest, OffTheNetworkThreadItGivesThreadProxies) {
    // A separate thread with its own event queue is needed, as the manager chooses between a real
    // object and a proxy by the calling thread.
    CRtThread* pUser = nullptr;
    ASSERT_EQ(RT_OK, CRtThreadManager::Instance()->CreateUserTaskThread(pUser));
    rttest::RunOn(pUser->GetEventQueue(), [&] {
        // Type 5 is refused on the network thread but gets RT_OK here, since the type is not
        // examined until the proxy is used. The proxies are released unused, so that refusal does
        // not come up.
        for (unsigned type : {1u, 5u, 0x1E0001u}) {
            SCOPED_TRACE(type);
            IRtConnector* pConnector = nullptr;
            ASSERT_EQ(RT_OK, Manager()->CreateConnectionClient(type, pConnector));
            EXPECT_NE(nullptr, dynamic_cast<CRtConnectorThreadProxy*>(pConnector));
            pConnector->ReleaseReference();

            IRtAcceptor* pAcceptor = nullptr;
            ASSERT_EQ(RT_OK, Manager()->CreateConnectionServer(type, pAcceptor));
            EXPECT_NE(nullptr, dynamic_cast<CRtAcceptorThreadProxy*>(pAcceptor));
            pAcceptor->ReleaseReference();
        }
        // A detection connector lives on the thread that asks for it.
        IRtDetectionConnector* pDetection = nullptr;
        // The cast is to the real class and not to a thread proxy, unlike the two checks in the
        // loop.
        ASSERT_EQ(RT_OK, Manager()->CreateDetectionConnectionClient(pDetection));
        EXPECT_NE(nullptr, dynamic_cast<CRtDetectionConnector*>(pDetection));
        pDetection->ReleaseReference();
    });
    // Lets the network loop work off whatever the releases may have posted to it before the user
    // thread is taken down.
    Settle();
    // The order matters: the loop is told to stop, Join waits until the thread has ended, and only
    // then is the object given up. pUser must not be used afterwards.
    pUser->Stop();
    pUser->Join();
    pUser->Destory(RT_OK);
}

}  // namespace
