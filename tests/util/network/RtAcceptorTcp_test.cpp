#include "RtAcceptorTcp.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "AcceptorPeers.h"
#include "AcceptorRecorder.h"
#include "LogCapture.h"
#include "RtMessageBlock.h"
#include "RtThread.h"
#include "RtThreadManager.h"
#include "TcpPeer.h"
#include "TestEvents.h"

namespace {

using rttest::CAcceptRecorder;

CRtInetAddr Loopback(unsigned short aPort) {
    return CRtInetAddr("127.0.0.1", aPort);
}

int SendText(IRtTransport* aTransport, std::string const& aText) {
    CRtMessageBlock block(static_cast<unsigned>(aText.size()), aText.data(), 0,
                          static_cast<unsigned>(aText.size()));
    return aTransport->SendData(block);
}

// The acceptor lives on the network thread; the test drives it there and plays the clients here.
class AcceptorTcpTest : public ::testing::Test {
protected:
    void SetUp() override {
        CRtThreadManager* pManager = CRtThreadManager::Instance();
        ASSERT_NE(nullptr, pManager);
        m_pNetwork = pManager->GetThread(CRtThreadManager::TT_NETWORK);
        ASSERT_NE(nullptr, m_pNetwork);
        OnNetwork([&] {
            m_pAcceptor = new CRtAcceptorTcp();
            m_pAcceptor->AddReference();
        });
    }

    void TearDown() override {
        OnNetwork([&] {
            m_Sink.Release();
            m_pAcceptor->ReleaseReference();
        });
        // Released transports are deleted by a zero-delay timer; the loop's next pass fires it before
        // it serves this event, so none is left pending when the process exits.
        OnNetwork([] {});
        for (int fd : m_Clients) ::close(fd);
    }

    void OnNetwork(std::function<void()> aCall) {
        rttest::RunOn(m_pNetwork->GetEventQueue(), std::move(aCall));
    }

    int StartListen(IRtAcceptorConnectorSink* aSink, unsigned short aPort = 0) {
        int rv = -1;
        OnNetwork([&] { rv = m_pAcceptor->StartListen(aSink, Loopback(aPort)); });
        return rv;
    }
    unsigned short ListenPort() {
        unsigned short port = 0;
        OnNetwork([&] { port = rttest::BoundPort(m_pAcceptor->GetHandle()); });
        return port;
    }
    int Connect(unsigned short aPort) {
        int fd = rttest::ConnectTcp(aPort);
        if (fd != -1) m_Clients.push_back(fd);
        return fd;
    }

    rttest::CLogCapture m_Log;
    CRtThread* m_pNetwork = nullptr;
    CRtAcceptorTcp* m_pAcceptor = nullptr;
    CAcceptRecorder m_Sink;
    std::vector<int> m_Clients;
};

TEST_F(AcceptorTcpTest, EveryClientArrivesAsALiveTransportOnTheNetworkThread) {
    ASSERT_EQ(RT_OK, StartListen(&m_Sink));
    unsigned short port = ListenPort();
    ASSERT_NE(0, port);

    int clients[2] = {Connect(port), Connect(port)};
    ASSERT_NE(-1, clients[0]);
    ASSERT_NE(-1, clients[1]);
    ASSERT_TRUE(m_Sink.WaitPeers(2));

    for (size_t i = 0; i < 2; ++i) {
        CAcceptRecorder::CPeer peer = m_Sink.Peer(i);
        EXPECT_EQ(RT_OK, peer.m_nReason);
        EXPECT_EQ(static_cast<IRtAcceptorConnectorId*>(m_pAcceptor), peer.m_pId);
        EXPECT_TRUE(::pthread_equal(m_pNetwork->GetThreadId(), peer.m_Thread));
        ASSERT_NE(nullptr, peer.m_pTransport);
    }
    ASSERT_NE(m_Sink.Peer(0).m_pTransport, m_Sink.Peer(1).m_pTransport);

    // Each transport is matched to its client by what the client writes.
    ASSERT_TRUE(rttest::WriteAll(clients[0], "client-0"));
    ASSERT_TRUE(rttest::WriteAll(clients[1], "client-1"));
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_TRUE(m_Sink.WaitReceived(i, 8));
        CAcceptRecorder::CPeer peer = m_Sink.Peer(i);
        int client = peer.m_Received == "client-0" ? clients[0] : clients[1];
        std::string reply = "reply to " + peer.m_Received;
        int rv = -1;
        OnNetwork([&] { rv = SendText(peer.m_pTransport, reply); });
        ASSERT_EQ(RT_OK, rv);
        EXPECT_EQ(reply, rttest::ReadExactly(client, reply.size()));
    }
    EXPECT_NE(m_Sink.Peer(0).m_Received, m_Sink.Peer(1).m_Received);
}

// A sink that leaves the transport, or takes it and lets it go in the indication: the acceptor frees
// it, which closes the socket. Under the leak checker a lost transport fails the program.
TEST_F(AcceptorTcpTest, TransportTheSinkDoesNotKeepIsClosedAndFreed) {
    struct CDropAtOnce : IRtAcceptorConnectorSink {
        void OnConnectIndication(int, IRtTransport* aTrpt, IRtAcceptorConnectorId*) override {
            CRtAutoPtr<IRtTransport> held(aTrpt);
        }
    };
    CAcceptRecorder leaves(false);
    CDropAtOnce drops;
    IRtAcceptorConnectorSink* sinks[] = {&leaves, &drops};
    for (IRtAcceptorConnectorSink* pSink : sinks) {
        SCOPED_TRACE(pSink == &leaves ? "leaves it" : "drops it");
        ASSERT_EQ(RT_OK, StartListen(pSink));
        int client = Connect(ListenPort());
        ASSERT_NE(-1, client);
        EXPECT_TRUE(rttest::WaitTcpEnd(client));
        OnNetwork([&] { m_pAcceptor->StopListen(0); });
    }
    EXPECT_EQ(1u, leaves.Count());
}

TEST_F(AcceptorTcpTest, StopListenClosesThePortAndTheAcceptorCanListenAgain) {
    ASSERT_EQ(RT_OK, StartListen(&m_Sink));
    unsigned short port = ListenPort();
    int rv = -1;
    OnNetwork([&] { rv = m_pAcceptor->StopListen(0); });
    EXPECT_EQ(RT_OK, rv);
    EXPECT_EQ(RT_INVALID_HANDLE, m_pAcceptor->GetHandle());

    EXPECT_EQ(-1, Connect(port));
    EXPECT_EQ(ECONNREFUSED, errno);

    // Address reuse lets the same port be bound again at once.
    ASSERT_EQ(RT_OK, StartListen(&m_Sink, port));
    ASSERT_NE(-1, Connect(port));
    EXPECT_TRUE(m_Sink.WaitPeers(1));
}

TEST_F(AcceptorTcpTest, RefusedStartsReportTheirCodeAndLeaveTheAcceptorAsItWas) {
    // A port taken by a plain listener.
    int other = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(-1, other);
    sockaddr_in addr = sockaddr_in();
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, ::bind(other, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)));
    ASSERT_EQ(0, ::listen(other, 1));
    unsigned short busy = rttest::BoundPort(other);

    EXPECT_EQ(RT_ERROR_INVALID_ARG, StartListen(nullptr));
    EXPECT_EQ(RT_ERROR_NETWORK_SOCKET_ERROR, StartListen(&m_Sink, busy));
    EXPECT_EQ(RT_INVALID_HANDLE, m_pAcceptor->GetHandle());
    ::close(other);

    // Still ready for a start; a second one while listening keeps the first socket.
    ASSERT_EQ(RT_OK, StartListen(&m_Sink));
    int handle = m_pAcceptor->GetHandle();
    unsigned short port = ListenPort();
    EXPECT_EQ(RT_ERROR_ALREADY_INITIALIZED, StartListen(&m_Sink));
    EXPECT_EQ(handle, m_pAcceptor->GetHandle());
    ASSERT_NE(-1, Connect(port));
    EXPECT_TRUE(m_Sink.WaitPeers(1));

    std::string text = m_Log.Text();
    EXPECT_NE(std::string::npos,
              text.find("CRtAcceptorTcp::StartListen, bind() failed! addr=127.0.0.1 port=" +
                        std::to_string(busy) + " err=" + std::to_string(EADDRINUSE) + ":"));
    EXPECT_NE(std::string::npos, text.find("Assert failed: m_Socket.GetHandle() == RT_INVALID_HANDLE"));
    EXPECT_NE(std::string::npos, text.find("Assert failed: aSink"));
}

}  // namespace
