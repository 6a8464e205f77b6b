// Reliable UDP between our client and server on loopback, made by the connection manager, directly
// and through a relay that loses, duplicates and reorders datagrams.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ConnectorRecorder.h"
#include "FakeTransport.h"
#include "NetworkLoop.h"
#include "RtConnectionManager.h"
#include "RtMessageBlock.h"
#include "RtRudpConnection.h"
#include "RtThread.h"
#include "RtThreadManager.h"
#include "RtTransportThreadProxy.h"
#include "RudpWire.h"
#include "TestEvents.h"
#include "UdpPeer.h"
#include "UdpRelay.h"

namespace {

using rttest::CConnectorRecorder;
using rttest::CFakeTransportSink;
using Kind = CFakeTransportSink::CEvent;
using rttest::Bytes;
using rttest::RunOnNet;
using rttest::Settle;

// Mixed sizes, most below one datagram, every tenth up to 64 KB; each names its index first.
std::vector<std::string> MakeMessages(size_t aCount, uint32_t aSeed) {
    std::mt19937 random(aSeed);
    std::vector<std::string> out;
    for (size_t i = 0; i < aCount; ++i) {
        size_t const size = i % 10 == 0 ? 8192 + random() % (65536 - 8192 + 1) : 4 + random() % 2000;
        std::string message = std::to_string(i) + ":";
        while (message.size() < size)
            message.push_back(static_cast<char>('a' + (message.size() * 7 + i) % 26));
        message.resize(size);
        out.push_back(message);
    }
    return out;
}

// Offers the messages in order, as many as the transport takes, again on every OnSend.
class CStreamSender {
public:
    explicit CStreamSender(std::vector<std::string> const& aMessages) : m_Messages(aMessages) {}
    void Pump(IRtTransport* aTrpt) {
        while (m_nNext < m_Messages.size()) {
            std::string const& m = m_Messages[m_nNext];
            CRtMessageBlock block(static_cast<unsigned>(m.size()), m.data(),
                                  CRtMessageBlock::WRAPS_CALLER_DATA, static_cast<unsigned>(m.size()));
            int rv = aTrpt->SendData(block);
            if (rv == RT_ERROR_PARTIAL_DATA) return;
            ASSERT_EQ(RT_OK, rv);
            ++m_nNext;
        }
    }

private:
    std::vector<std::string> const& m_Messages;
    size_t m_nNext = 0;
};

void ExpectInOrder(std::vector<std::string> const& aSent, CFakeTransportSink& aSink) {
    std::vector<Kind> const events = aSink.Events();
    std::vector<std::string> received;
    for (Kind const& e : events)
        if (e.m_Kind == Kind::RECEIVE) received.push_back(e.m_Data);
    ASSERT_EQ(aSent.size(), received.size());
    for (size_t i = 0; i < aSent.size(); ++i) ASSERT_EQ(aSent[i], received[i]) << "message " << i;
}

class RudpRelayTest : public ::testing::Test {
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
        // The flow control lets go of closed connections at its next 30 ms tick; then their
        // deferred deletion runs.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Settle();
    }

    void Listen() {
        m_nPort = rttest::FreeUdpPort();
        m_Accepted.m_OnIndication = [&](int aReason, IRtTransport* aTrpt, IRtAcceptorConnectorId*) {
            if (aReason == RT_OK) aTrpt->OpenWithSink(&m_Server);
        };
        RunOnNet([&] {
            ASSERT_EQ(RT_OK, CRtConnectionManager::Instance()->CreateConnectionServer(RT_RUDP_CONN_TYPE,
                                                                                      m_pAcceptor));
            ASSERT_EQ(RT_OK, m_pAcceptor->StartListen(&m_Accepted, CRtInetAddr("127.0.0.1", m_nPort)));
        });
    }

    // A connected pair on the network thread, the client reaching the server through aPort.
    void Pair(unsigned short aPort) {
        m_Connected.m_OnIndication = [&](int aReason, IRtTransport* aTrpt, IRtAcceptorConnectorId*) {
            if (aReason == RT_OK) aTrpt->OpenWithSink(&m_Client);
        };
        RunOnNet([&] {
            ASSERT_EQ(RT_OK, CRtConnectionManager::Instance()->CreateConnectionClient(RT_RUDP_CONN_TYPE,
                                                                                      m_pConnector));
            CRtTimeValue timeout(10, 0);
            ASSERT_EQ(RT_OK,
                      m_pConnector->AsycConnect(&m_Connected, CRtInetAddr("127.0.0.1", aPort), &timeout));
        });
        ASSERT_TRUE(m_Connected.Wait(15));
        ASSERT_EQ(RT_OK, m_Connected.Reason());
        ASSERT_TRUE(m_Accepted.Wait(15));
        RunOnNet([&] {
            ASSERT_NE(nullptr, dynamic_cast<CRtRudpConnClient*>(m_Connected.Transport()));
            ASSERT_NE(nullptr, dynamic_cast<CRtRudpConnServer*>(m_Accepted.Transport()));
        });
    }

    unsigned short m_nPort = 0;
    CConnectorRecorder m_Connected;
    CConnectorRecorder m_Accepted;
    CFakeTransportSink m_Client;
    CFakeTransportSink m_Server;
    IRtConnector* m_pConnector = nullptr;
    IRtAcceptor* m_pAcceptor = nullptr;
};

// 1,000 reliable ordered messages of mixed sizes, split where they must be, cross a link that loses,
// duplicates and reorders datagrams, and arrive complete, once each and in order.
TEST_F(RudpRelayTest, ThousandMessagesCrossALossyLinkInOrder) {
    Listen();
    rttest::CLinkFaults faults;
    faults.m_dLoss = 0.05;
    faults.m_dDuplicate = 0.03;
    faults.m_dReorder = 0.05;
    faults.m_DelayUs = 2000;
    faults.m_ReorderDelayUs = 20000;
    faults.m_dwSeed = 7;
    rttest::CUdpRelay relay(m_nPort, faults);
    ASSERT_TRUE(relay.IsOk());
    Pair(relay.Port());

    std::vector<std::string> const messages = MakeMessages(1000, 11);
    CStreamSender sender(messages);
    m_Client.m_OnSend = [&](IRtTransport* aTrpt) { sender.Pump(aTrpt); };
    RunOnNet([&] {
        uint32_t window = 256 * 1024;
        ASSERT_EQ(RT_OK, m_Connected.Transport()->SetOption(RT_OPT_RUDP_MAX_SEND_BUFFER, &window));
        sender.Pump(m_Connected.Transport());
    });
    for (int wait = 0; wait < 6 && m_Server.Count(Kind::RECEIVE) < messages.size(); ++wait)
        m_Server.WaitCount(Kind::RECEIVE, messages.size());
    Settle();
    ExpectInOrder(messages, m_Server);
    EXPECT_GT(relay.Lost(), 0u);
    EXPECT_GT(m_Client.Count(Kind::SEND), 0u);
    EXPECT_EQ(0u, m_Server.Count(Kind::DISCONNECT));
}

// The client's Disconnect puts a shutdown on the wire: the server reports 20022.
TEST_F(RudpRelayTest, DisconnectEndsThePeerWithShutdown) {
    Listen();
    Pair(m_nPort);
    RunOnNet([&] {
        unsigned type = 0;
        EXPECT_EQ(RT_OK, m_Connected.Transport()->GetOption(RT_OPT_TRANSPORT_TRAN_TYPE, &type));
        EXPECT_EQ(RT_RUDP_CONN_TYPE, type);
        EXPECT_EQ(RT_OK, m_Connected.Transport()->Disconnect(RT_OK));
    });
    ASSERT_TRUE(m_Server.WaitCount(Kind::DISCONNECT, 1));
    EXPECT_EQ(RT_RUDP_REASON_SHUTDOWN, m_Server.Events().back().m_nReason);
    EXPECT_EQ(0u, m_Client.Count(Kind::DISCONNECT));
}

// The manager's listener takes a new sender only with its SYNC, and refuses a request with a wrong
// handshake constant, bit for bit, without a word to its sink.
TEST_F(RudpRelayTest, ListenerAgainstARawPeer) {
    Listen();
    rttest::CUdpPeer raw;
    ASSERT_TRUE(raw.IsOk());
    std::string answer;
    ASSERT_TRUE(raw.SendTo(m_nPort, Bytes({0x01, 0x02})));
    EXPECT_FALSE(raw.Recv(answer, nullptr, 300));
    ASSERT_TRUE(raw.SendTo(m_nPort, rttest::RudpSync()));
    ASSERT_TRUE(raw.Recv(answer));
    EXPECT_EQ(rttest::RudpSync(), answer);
    ASSERT_TRUE(raw.SendTo(m_nPort, rttest::RudpConnectRequest(0x44332211, {127, 0, 0, 1}, raw.Port())));
    ASSERT_TRUE(raw.Recv(answer));
    EXPECT_EQ(rttest::RudpRefusalAckingPacket0(), answer);
    Settle();
    EXPECT_EQ(0, m_Accepted.Count());
}

// A user on its own thread gets the connection behind a thread proxy; its sends travel to the
// network thread and arrive in order, and its events come on its own thread.
TEST_F(RudpRelayTest, UserThreadSendsThroughTheProxy) {
    Listen();
    CRtThread* pUser = nullptr;
    ASSERT_EQ(RT_OK, CRtThreadManager::Instance()->CreateUserTaskThread(pUser));
    auto onUser = [&](std::function<void()> aCall) {
        rttest::RunOn(pUser->GetEventQueue(), std::move(aCall));
    };

    std::vector<std::string> const messages = MakeMessages(200, 5);
    CStreamSender sender(messages);
    m_Client.m_OnSend = [&](IRtTransport* aTrpt) { sender.Pump(aTrpt); };
    m_Connected.m_OnIndication = [&](int aReason, IRtTransport* aTrpt, IRtAcceptorConnectorId*) {
        if (aReason == RT_OK) aTrpt->OpenWithSink(&m_Client);
    };
    onUser([&] {
        ASSERT_EQ(RT_OK,
                  CRtConnectionManager::Instance()->CreateConnectionClient(RT_RUDP_CONN_TYPE, m_pConnector));
        CRtTimeValue timeout(10, 0);
        ASSERT_EQ(RT_OK,
                  m_pConnector->AsycConnect(&m_Connected, CRtInetAddr("127.0.0.1", m_nPort), &timeout));
    });
    ASSERT_TRUE(m_Connected.Wait(15));
    ASSERT_EQ(RT_OK, m_Connected.Reason());
    EXPECT_TRUE(CRtThreadManager::IsThreadEqual(m_Connected.Thread(), pUser->GetThreadId()));
    onUser([&] {
        ASSERT_NE(nullptr, dynamic_cast<CRtTransportThreadProxy*>(m_Connected.Transport()));
        sender.Pump(m_Connected.Transport());
    });
    m_Server.WaitCount(Kind::RECEIVE, messages.size());
    Settle();
    ExpectInOrder(messages, m_Server);
    for (Kind const& e : m_Client.Events())
        EXPECT_TRUE(CRtThreadManager::IsThreadEqual(e.m_Thread, pUser->GetThreadId()));
    onUser([&] {
        m_Connected.Transport()->Disconnect(RT_OK);
        m_Connected.DropTransport();
        m_pConnector->ReleaseReference();
        m_pConnector = nullptr;
    });
    Settle();
    pUser->Stop();
    pUser->Join();
    pUser->Destory(RT_OK);
}

}  // namespace
