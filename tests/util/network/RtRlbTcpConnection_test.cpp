#include "RtRlbTcpConnection.h"

#include <gtest/gtest.h>
#include <openssl/crypto.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "AcceptorPeers.h"
#include "ConnectorListener.h"
#include "ConnectorRecorder.h"
#include "FakeTransport.h"
#include "RtConnectionManager.h"
#include "RtMessageBlock.h"
#include "RtThreadManager.h"
#include "TestEvents.h"
#include "TcpPeer.h"
#include "TestSupport.h"

namespace {

using rttest::CConnectorRecorder;
using rttest::ConnectTcp;
using rttest::ReadExactly;
using rttest::WriteAll;
using rttest::CFakeTransportSink;
using Kind = CFakeTransportSink::CEvent;

unsigned const kReliable = RT_RLBTCP_CONNTYPE_RELIABLE;

void RunOnNet(std::function<void()> aCall) {
    rttest::RunOn(CRtThreadManager::Instance()->GetThreadEventQueue(CRtThreadManager::TT_NETWORK),
                  std::move(aCall));
}

// Passes of the network loop: what was due or readable by now has been handled.
void Settle(int aPasses = 4) {
    for (int i = 0; i < aPasses; ++i) RunOnNet([] {});
}

// Acknowledged data ("G" where the type word has the acknowledgement bit).
int Send(IRtTransport* aTransport, std::string const& aData, int aFlush = 0) {
    CRtMessageBlock block(static_cast<unsigned>(aData.size()), aData.data(),
                          CRtMessageBlock::WRAPS_CALLER_DATA, static_cast<unsigned>(aData.size()));
    return aTransport->SendData(block, aFlush, 0, IRtTransport::DP_MEDIUM, 1);
}

template <class Pdu>
std::string Wire(Pdu const& aPdu) {
    CRtMessageBlock block(64);
    EXPECT_EQ(RT_OK, aPdu.Encode(block));
    return block.FlattenChained();
}

// A reliable TCP client and server made by the connection manager, on loopback.
class RlbTcpPairTest : public ::testing::Test {
protected:
    void TearDown() override {
        RunOnNet([&] {
            for (CConnectorRecorder* pRec : {&m_Connected, &m_Accepted}) {
                if (pRec->Transport()) pRec->Transport()->Disconnect(RT_OK);
                pRec->DropTransport();
            }
            if (m_pConnector) m_pConnector->ReleaseReference();
            if (m_pAcceptor) {
                m_pAcceptor->StopListen(RT_OK);
                m_pAcceptor->ReleaseReference();
            }
        });
        Settle();
        // The ticket's random source keeps state per thread; the network thread outlives the test.
        RunOnNet([] { OPENSSL_thread_stop(); });
    }

    void Listen(unsigned aType) {
        m_nPort = rttest::FreeTcpPort();
        RunOnNet([&] {
            ASSERT_EQ(RT_OK, CRtConnectionManager::Instance()->CreateConnectionServer(aType, m_pAcceptor));
            ASSERT_EQ(RT_OK, m_pAcceptor->StartListen(&m_Accepted, CRtInetAddr("127.0.0.1", m_nPort)));
        });
    }

    void ConnectTo(unsigned aType, unsigned short aPort) {
        RunOnNet([&] {
            ASSERT_EQ(RT_OK, CRtConnectionManager::Instance()->CreateConnectionClient(aType, m_pConnector));
            ASSERT_EQ(RT_OK, m_pConnector->AsycConnect(&m_Connected, CRtInetAddr("127.0.0.1", aPort)));
        });
    }

    // Both sides up, each with its recording sink.
    void Pair(unsigned aType) {
        Listen(aType);
        ConnectTo(aType, m_nPort);
        ASSERT_TRUE(m_Connected.Wait());
        ASSERT_TRUE(m_Accepted.Wait());
        ASSERT_EQ(RT_OK, m_Connected.Reason());
        ASSERT_EQ(RT_OK, m_Accepted.Reason());
        RunOnNet([&] {
            ASSERT_NE(nullptr, dynamic_cast<CRtConnRlbTcpClient*>(m_Connected.Transport()));
            ASSERT_NE(nullptr, dynamic_cast<CRtConnRlbTcpServer*>(m_Accepted.Transport()));
            Client()->OpenWithSink(&m_Client);
            Server()->OpenWithSink(&m_Server);
        });
    }

    IRtTransport* Client() { return m_Connected.Transport(); }
    IRtTransport* Server() { return m_Accepted.Transport(); }

    // Moves the fake clock on by aTicks keep-alive intervals, one at a time.
    void Tick(int aTicks) {
        for (int i = 0; i < aTicks; ++i) {
            m_Clock.Advance(CRtTimeValue(CRtConnRlbTcp::DEFAULT_KEEPALIVE_INTERVAL, 0));
            Settle();
        }
    }

    rttest::CFakeClock m_Clock;
    unsigned short m_nPort = 0;
    CConnectorRecorder m_Connected;
    CConnectorRecorder m_Accepted;
    CFakeTransportSink m_Client;
    CFakeTransportSink m_Server;
    IRtConnector* m_pConnector = nullptr;
    IRtAcceptor* m_pAcceptor = nullptr;
};

class RlbTcpTypesTest : public RlbTcpPairTest, public ::testing::WithParamInterface<unsigned> {};

// Every payload arrives whole and alone, in order, both ways; an empty send puts nothing on the wire.
TEST_P(RlbTcpTypesTest, HandshakeAndDataBothWays) {
    unsigned const type = GetParam();
    Pair(type);
    std::string const big(20000, 'x');
    RunOnNet([&] {
        unsigned word = 0;
        EXPECT_EQ(RT_OK, Server()->GetOption(RT_OPT_TRANSPORT_TRAN_TYPE, &word));
        EXPECT_EQ(type, word);
        EXPECT_EQ(RT_OK, Send(Client(), "one"));
        EXPECT_EQ(RT_OK, Send(Client(), ""));
        EXPECT_EQ(RT_OK, Send(Client(), "two", 1));
        EXPECT_EQ(RT_OK, Send(Server(), big, 1));
    });
    ASSERT_TRUE(m_Server.WaitCount(Kind::RECEIVE, 2));
    ASSERT_TRUE(m_Client.WaitCount(Kind::RECEIVE, 1));
    Settle();
    std::vector<Kind> const server = m_Server.Events();
    ASSERT_EQ(2u, server.size());
    EXPECT_EQ("one", server[0].m_Data);
    EXPECT_EQ("two", server[1].m_Data);
    ASSERT_EQ(1u, m_Client.Events().size());
    EXPECT_EQ(big, m_Client.Events()[0].m_Data);
}

// Every feature, and keep-alive only (no acknowledgement, no reconnect).
INSTANTIATE_TEST_SUITE_P(Types, RlbTcpTypesTest,
                         ::testing::Values(kReliable, unsigned(RT_RLBTCP_CONNTYPE_PACKAGE)));

// Keep-alive units keep a quiet pair up far beyond the idle limit; "C" ends the peer with 20003.
TEST_F(RlbTcpPairTest, KeepAliveHoldsAndDisconnectUnitEndsThePeer) {
    Pair(kReliable);
    Tick(12);
    EXPECT_EQ(0u, m_Client.Count(Kind::DISCONNECT));
    EXPECT_EQ(0u, m_Server.Count(Kind::DISCONNECT));
    RunOnNet([&] {
        unsigned rtt = 1;
        EXPECT_EQ(RT_OK, Client()->GetOption(RT_OPT_RLBTCP_RTT, &rtt));
        EXPECT_EQ(0u, rtt);  // fewer than 15 samples
        EXPECT_EQ(RT_OK, Server()->Disconnect(RT_OK));
    });
    ASSERT_TRUE(m_Client.WaitCount(Kind::DISCONNECT, 1));
    EXPECT_EQ(RT_ERROR_NETWORK_SOCKET_CLOSE, m_Client.Events().back().m_nReason);
    RunOnNet([&] { EXPECT_EQ(RT_ERROR_NOT_AVAILABLE, Send(Client(), "late")); });
    Settle();
    EXPECT_EQ(0u, m_Server.Count(Kind::DISCONNECT));
}

// A cut link is resumed 3 s later on the same server: unconfirmed and newer data arrive once each,
// in order, and neither side sees an event for the loss.
TEST_F(RlbTcpPairTest, ResumesAfterACutLink) {
    Pair(kReliable);
    RunOnNet([&] { EXPECT_EQ(RT_OK, Send(Client(), "before", 1)); });
    ASSERT_TRUE(m_Server.WaitCount(Kind::RECEIVE, 1));
    RunOnNet([&] {
        int fd = -1;
        ASSERT_EQ(RT_OK, Client()->GetOption(RT_OPT_TRANSPORT_FD, &fd));
        ASSERT_EQ(0, ::shutdown(fd, SHUT_RDWR));
    });
    Settle();
    RunOnNet([&] { EXPECT_EQ(RT_OK, Send(Client(), "during", 1)); });
    m_Clock.Advance(CRtTimeValue(3, 0));
    Settle();
    ASSERT_TRUE(m_Server.WaitCount(Kind::RECEIVE, 2));
    RunOnNet([&] { EXPECT_EQ(RT_OK, Send(Server(), "after", 1)); });
    ASSERT_TRUE(m_Client.WaitCount(Kind::RECEIVE, 1));
    Settle();
    std::vector<Kind> const server = m_Server.Events();
    ASSERT_EQ(2u, server.size());
    EXPECT_EQ("before", server[0].m_Data);
    EXPECT_EQ("during", server[1].m_Data);
    EXPECT_EQ(1u, m_Client.Events().size());
    EXPECT_EQ(1, m_Accepted.Count());
}

// With the peer gone for good, the client gives up 30 s after the loss with 20006.
TEST_F(RlbTcpPairTest, ReconnectWindowEnds) {
    Pair(kReliable);
    RunOnNet([&] {
        m_pAcceptor->StopListen(RT_OK);
        int fd = -1;
        ASSERT_EQ(RT_OK, Client()->GetOption(RT_OPT_TRANSPORT_FD, &fd));
        ASSERT_EQ(0, ::shutdown(fd, SHUT_RDWR));
    });
    Settle();
    for (int second = 0; second < 29; ++second) {
        m_Clock.Advance(CRtTimeValue(1, 0));
        Settle();
    }
    EXPECT_EQ(0u, m_Client.Count(Kind::DISCONNECT));
    m_Clock.Advance(CRtTimeValue(1, 0));
    ASSERT_TRUE(m_Client.WaitCount(Kind::DISCONNECT, 1));
    EXPECT_EQ(RT_ERROR_NETWORK_CONNECT_TIMEOUT, m_Client.Events().back().m_nReason);
}

// "A" that a server must refuse: "B" carries the reason, and nothing reaches the listener's sink.
TEST_F(RlbTcpPairTest, RefusedConnectRequests) {
    Pair(kReliable);  // holds channel 1
    struct Case {
        char const* m_pName;
        CRtConnRlbTcpPduConnReq m_Req;
        int m_nResult;
    };
    Case const cases[] = {
        {"wrong ticket", CRtConnRlbTcpPduConnReq(kReliable >> 16, 1, 0, 0), 20027},
        {"unknown channel", CRtConnRlbTcpPduConnReq(kReliable >> 16, 9, 0, 0), 20002},
        {"feature not offered", CRtConnRlbTcpPduConnReq(0x20, 0, 0, 0), 20021},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.m_pName);
        int fd = ConnectTcp(m_nPort);
        ASSERT_NE(-1, fd);
        ASSERT_TRUE(WriteAll(fd, Wire(c.m_Req)));
        std::string const wire = ReadExactly(fd, 13);
        ASSERT_EQ(13u, wire.size());
        CRtMessageBlock block(static_cast<unsigned>(wire.size()), wire.data(),
                              CRtMessageBlock::WRAPS_CALLER_DATA, static_cast<unsigned>(wire.size()));
        EXPECT_EQ(RT_OK, block.AdvanceChainedReadPtr(1));
        CRtConnRlbTcpPduConnResp resp;
        ASSERT_EQ(RT_OK, resp.Decode(block));
        EXPECT_EQ(c.m_nResult, resp.m_nResult);
        // The server ends the link after its answer.
        char byte;
        EXPECT_EQ(0, ::recv(fd, &byte, 1, 0));
        ::close(fd);
    }
    EXPECT_EQ(1, m_Accepted.Count());
}

// A client that connected and fell silent after "A": the server ends it with 20006 on the tenth
// silent tick, not before.
TEST_F(RlbTcpPairTest, ServerIdleTimeout) {
    Listen(kReliable);
    int fd = ConnectTcp(m_nPort);
    ASSERT_NE(-1, fd);
    ASSERT_TRUE(WriteAll(fd, Wire(CRtConnRlbTcpPduConnReq(kReliable >> 16, 0, 0, 0))));
    ASSERT_TRUE(m_Accepted.Wait());
    ASSERT_EQ(RT_OK, m_Accepted.Reason());
    RunOnNet([&] { Server()->OpenWithSink(&m_Server); });
    EXPECT_EQ(13u, ReadExactly(fd, 13).size());  // "B"
    // The first tick still sees "A".
    Tick(10);
    EXPECT_EQ(0u, m_Server.Count(Kind::DISCONNECT));
    Tick(1);
    ASSERT_TRUE(m_Server.WaitCount(Kind::DISCONNECT, 1));
    EXPECT_EQ(RT_ERROR_NETWORK_CONNECT_TIMEOUT, m_Server.Events().back().m_nReason);
    ::close(fd);
}

// A client that goes away in the middle of "A" after the listener stopped: its server ends with the
// link, unreported, and lets go of the listener (no leak at exit).
TEST_F(RlbTcpPairTest, HalfAcceptedServerEndsWithItsLink) {
    Listen(kReliable);
    int fd = ConnectTcp(m_nPort);
    ASSERT_NE(-1, fd);
    ASSERT_TRUE(WriteAll(fd, Wire(CRtConnRlbTcpPduConnReq(kReliable >> 16, 0, 0, 0)).substr(0, 3)));
    Settle();
    RunOnNet([&] {
        m_pAcceptor->StopListen(RT_OK);
        m_pAcceptor->ReleaseReference();
        m_pAcceptor = nullptr;
    });
    ::close(fd);
    Settle();
    EXPECT_EQ(0, m_Accepted.Count());
}

// A client that never sends "A": 30 s after the accept its server ends the link, unreported, also
// when the listener stopped meanwhile.
TEST_F(RlbTcpPairTest, SilentClientIsDroppedAfterTheHandshakeTimeOut) {
    Listen(kReliable);
    int fd = ConnectTcp(m_nPort);
    ASSERT_NE(-1, fd);
    Settle();
    RunOnNet([&] {
        m_pAcceptor->StopListen(RT_OK);
        m_pAcceptor->ReleaseReference();
        m_pAcceptor = nullptr;
    });
    m_Clock.Advance(CRtTimeValue(29, 0));
    Settle();
    pollfd p = {fd, POLLIN, 0};
    EXPECT_EQ(0, ::poll(&p, 1, 0));
    m_Clock.Advance(CRtTimeValue(1, 0));
    Settle();
    EXPECT_TRUE(rttest::WaitTcpEnd(fd));
    EXPECT_EQ(0, m_Accepted.Count());
    ::close(fd);
}

// A client against a scripted server that never acknowledges.
class RlbTcpScriptedServerTest : public RlbTcpPairTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_Listener.IsOk());
        ConnectTo(kReliable, m_Listener.Port());
        m_nFd = m_Listener.Accept();
        ASSERT_NE(-1, m_nFd);
        EXPECT_EQ(Wire(CRtConnRlbTcpPduConnReq(kReliable >> 16, 0, 0, 0)), ReadExactly(m_nFd, 11));
        ASSERT_TRUE(WriteAll(m_nFd, Wire(CRtConnRlbTcpPduConnResp(0, 7, 0, 0x1234))));
        ASSERT_TRUE(m_Connected.Wait());
        ASSERT_EQ(RT_OK, m_Connected.Reason());
        RunOnNet([&] { Client()->OpenWithSink(&m_Client); });
    }
    void TearDown() override {
        RlbTcpPairTest::TearDown();
        if (m_nFd != -1) ::close(m_nFd);
    }

    rttest::CConnectorListener m_Listener;
    int m_nFd = -1;
};

// 8192 unacknowledged bytes fill the buffer; an ack that frees them raises exactly one OnSend.
TEST_F(RlbTcpScriptedServerTest, FullBufferBlocksUntilAcked) {
    std::string const block(8192, 'b');
    RunOnNet([&] {
        EXPECT_EQ(RT_OK, Send(Client(), block, 1));
        EXPECT_EQ(RT_ERROR_PARTIAL_DATA, Send(Client(), "more"));
        EXPECT_EQ(RT_ERROR_PARTIAL_DATA, Send(Client(), "more"));
    });
    // "G" header: type, ack u16, length u32.
    EXPECT_EQ(7u + block.size(), ReadExactly(m_nFd, 7 + block.size()).size());
    Settle();
    EXPECT_EQ(0u, m_Client.Count(Kind::SEND));
    ASSERT_TRUE(WriteAll(m_nFd, Wire(CRtConnRlbTcpPduKeepalive(1))));
    ASSERT_TRUE(m_Client.WaitCount(Kind::SEND, 1));
    RunOnNet([&] { EXPECT_EQ(RT_OK, Send(Client(), "more", 1)); });
    Settle();
    EXPECT_EQ(1u, m_Client.Count(Kind::SEND));
}

// A server that goes silent: the client ends with 20006 on the tenth silent tick.
TEST_F(RlbTcpScriptedServerTest, ClientIdleTimeout) {
    // The first tick still sees "B".
    Tick(10);
    EXPECT_EQ(0u, m_Client.Count(Kind::DISCONNECT));
    Tick(1);
    ASSERT_TRUE(m_Client.WaitCount(Kind::DISCONNECT, 1));
    EXPECT_EQ(RT_ERROR_NETWORK_CONNECT_TIMEOUT, m_Client.Events().back().m_nReason);
}

// A byte that is no unit type ends the connection with 20025.
TEST_F(RlbTcpScriptedServerTest, InvalidUnitEndsTheConnection) {
    ASSERT_TRUE(WriteAll(m_nFd, std::string("Z")));
    ASSERT_TRUE(m_Client.WaitCount(Kind::DISCONNECT, 1));
    EXPECT_EQ(RT_ERROR_NETWORK_RLBTCP_INVALID_PDU, m_Client.Events().back().m_nReason);
}

TEST(RlbTcpRttBagTest, AveragesWithTheNewestWeightedThreeTimes) {
    CRtConnRlbTcpClient::RttBag bag;
    for (unsigned i = 0; i < 14; ++i) bag.put(10);
    EXPECT_EQ(0u, bag.get());
    bag.put(10);
    EXPECT_EQ((12u * 10 + 3 * 3 * 10) / 22, bag.get());
    // An outlier is capped at twice the newest plus 2.
    bag.put(1000);
    EXPECT_EQ((12u * 10 + 3 * (10 + 10 + 22)) / 22, bag.get());
}

}  // namespace
