// Reliable TCP across cut links: a client reaches its server through a relay that cuts every link
// mid-transfer; the reconnect resumes the channel with nothing lost or repeated, and a reconnect that
// reaches a server without that channel or ticket is refused with its reason.
#include <gtest/gtest.h>
#include <openssl/crypto.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

#include "AcceptorPeers.h"
#include "ConnectorRecorder.h"
#include "RtConnectionManager.h"
#include "RtMessageBlock.h"
#include "RtRlbTcpConnection.h"
#include "RtThreadManager.h"
#include "TcpRelay.h"
#include "TestEvents.h"
#include "TestSupport.h"

namespace {

using rttest::CConnectorRecorder;
using rttest::CTcpRelay;

unsigned const kReliable = RT_RLBTCP_CONNTYPE_RELIABLE;

void RunOnNet(std::function<void()> aCall) {
    rttest::RunOn(CRtThreadManager::Instance()->GetThreadEventQueue(CRtThreadManager::TT_NETWORK),
                  std::move(aCall));
}

// From a few bytes to several units' worth of the send buffer.
size_t const kSizes[] = {4, 9, 300, 1460, 4097, 9000, 30000};

// Message n: its number in 4 little-endian bytes, then bytes that depend on n and the position.
std::string Message(unsigned aNumber) {
    std::string text(kSizes[aNumber % (sizeof(kSizes) / sizeof(kSizes[0]))], '\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = i < 4 ? static_cast<char>(aNumber >> (8 * i)) : static_cast<char>(aNumber * 31 + i);
    return text;
}

// Sends numbered messages as fast as its transport takes them (waiting for OnSend after a 10013)
// and checks that the messages it receives come exactly once, whole and in order. Its transport
// calls run on the network thread; the waits and reads may come from any thread.
class CSequencePeer : public IRtTransportSink {
public:
    // Network thread.
    void Open(IRtTransport* aTransport) {
        m_pTransport = aTransport;
        aTransport->OpenWithSink(this);
    }
    // Network thread: sends up to message aCount - 1 in all.
    void SendUpTo(unsigned aCount) {
        m_nTarget = aCount;
        Pump();
    }

    void OnReceive(CRtMessageBlock& aData, IRtTransport*, CRtTransportParameter*) override {
        std::string const got = aData.FlattenChained();
        std::lock_guard<std::mutex> guard(m_Mutex);
        if (m_Fault.empty() && got != Message(m_nReceived))
            m_Fault =
                "message " + std::to_string(m_nReceived) + " wrong, " + std::to_string(got.size()) + " bytes";
        ++m_nReceived;
        m_Changed.notify_all();
    }
    void OnSend(IRtTransport*, CRtTransportParameter*) override { Pump(); }
    void OnDisconnect(int aReason, IRtTransport*) override {
        std::lock_guard<std::mutex> guard(m_Mutex);
        ++m_nDisconnects;
        m_nReason = aReason;
        m_Changed.notify_all();
    }

    bool WaitReceived(unsigned aCount) {
        return Wait([&] { return m_nReceived >= aCount; });
    }
    bool WaitDisconnect() {
        return Wait([&] { return m_nDisconnects > 0; });
    }
    unsigned Received() {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_nReceived;
    }
    std::string Fault() {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_Fault;
    }
    int Disconnects() {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_nDisconnects;
    }
    int Reason() {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_nReason;
    }

private:
    void Pump() {
        while (m_pTransport && m_nSent < m_nTarget) {
            std::string const text = Message(m_nSent);
            CRtMessageBlock block(static_cast<unsigned>(text.size()), text.data(),
                                  CRtMessageBlock::WRAPS_CALLER_DATA, static_cast<unsigned>(text.size()));
            // Some sends wait to be coalesced, the last one of a batch flushes them.
            int const flush = m_nSent % 3 == 2 || m_nSent + 1 == m_nTarget;
            int const rv = m_pTransport->SendData(block, flush, 0, IRtTransport::DP_MEDIUM, 1);
            if (rv == RT_ERROR_PARTIAL_DATA) return;
            if (rv != RT_OK) {
                std::lock_guard<std::mutex> guard(m_Mutex);
                if (m_Fault.empty())
                    m_Fault = "send " + std::to_string(m_nSent) + " failed: " + std::to_string(rv);
                return;
            }
            ++m_nSent;
        }
    }
    template <class Pred>
    bool Wait(Pred aPred) {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, std::chrono::seconds(20), aPred);
    }

    IRtTransport* m_pTransport = nullptr;  // network thread only
    unsigned m_nSent = 0;
    unsigned m_nTarget = 0;

    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    unsigned m_nReceived = 0;
    std::string m_Fault;
    int m_nDisconnects = 0;
    int m_nReason = 0;
};

// A reliable TCP client reaching its server through a relay.
class RlbTcpResumeTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_pServerAcceptor = Listen(m_Accepted, m_nServerPort);
        m_pRelay.reset(new CTcpRelay(m_nServerPort));
        ASSERT_TRUE(m_pRelay->IsOk());
        m_pConnector = ConnectTo(m_Connected, m_pRelay->Port());
        ASSERT_TRUE(m_Connected.Wait());
        ASSERT_TRUE(m_Accepted.Wait());
        ASSERT_EQ(RT_OK, m_Connected.Reason());
        ASSERT_EQ(RT_OK, m_Accepted.Reason());
        RunOnNet([&] {
            m_Client.Open(m_Connected.Transport());
            m_Server.Open(m_Accepted.Transport());
        });
    }

    void TearDown() override {
        RunOnNet([&] {
            for (CConnectorRecorder* pRec :
                 {&m_Connected, &m_Accepted, &m_OtherConnected, &m_OtherAccepted}) {
                if (pRec->Transport()) pRec->Transport()->Disconnect(RT_OK);
                pRec->DropTransport();
            }
            for (IRtConnector* pConnector : {m_pConnector, m_pOtherConnector}) {
                if (pConnector) pConnector->ReleaseReference();
            }
            for (IRtAcceptor* pAcceptor : {m_pServerAcceptor, m_pOtherAcceptor}) {
                if (!pAcceptor) continue;
                pAcceptor->StopListen(RT_OK);
                pAcceptor->ReleaseReference();
            }
        });
        for (int i = 0; i < 4; ++i) RunOnNet([] {});
        // The ticket's random source keeps state per thread; the network thread outlives the test.
        RunOnNet([] { OPENSSL_thread_stop(); });
    }

    IRtAcceptor* Listen(CConnectorRecorder& aSink, unsigned short& aPort) {
        aPort = rttest::FreeTcpPort();
        IRtAcceptor* pAcceptor = nullptr;
        RunOnNet([&] {
            ASSERT_EQ(RT_OK, CRtConnectionManager::Instance()->CreateConnectionServer(kReliable, pAcceptor));
            ASSERT_EQ(RT_OK, pAcceptor->StartListen(&aSink, CRtInetAddr("127.0.0.1", aPort)));
        });
        return pAcceptor;
    }

    IRtConnector* ConnectTo(CConnectorRecorder& aSink, unsigned short aPort) {
        IRtConnector* pConnector = nullptr;
        RunOnNet([&] {
            ASSERT_EQ(RT_OK, CRtConnectionManager::Instance()->CreateConnectionClient(kReliable, pConnector));
            ASSERT_EQ(RT_OK, pConnector->AsycConnect(&aSink, CRtInetAddr("127.0.0.1", aPort)));
        });
        return pConnector;
    }

    // Moves the fake clock on and lets the network loop see it at once.
    void Advance(long aSeconds) {
        m_Clock.Advance(CRtTimeValue(aSeconds, 0));
        RunOnNet([] {});
    }

    // True once neither side has a TCP transport below it any more.
    bool WaitBothLost() {
        for (int pass = 0; pass < 2000; ++pass) {
            bool lost = true;
            RunOnNet([&] {
                int fd = -1;
                for (IRtTransport* pSide : {m_Connected.Transport(), m_Accepted.Transport()})
                    lost = lost && pSide->GetOption(RT_OPT_TRANSPORT_FD, &fd) == RT_ERROR_NOT_AVAILABLE;
            });
            if (lost) return true;
        }
        return false;
    }

    rttest::CFakeClock m_Clock;
    unsigned short m_nServerPort = 0;
    std::unique_ptr<CTcpRelay> m_pRelay;
    CConnectorRecorder m_Connected;
    CConnectorRecorder m_Accepted;
    CSequencePeer m_Client;
    CSequencePeer m_Server;
    IRtConnector* m_pConnector = nullptr;
    IRtAcceptor* m_pServerAcceptor = nullptr;
    // A second server, for reconnects that reach the wrong one.
    CConnectorRecorder m_OtherConnected;
    CConnectorRecorder m_OtherAccepted;
    IRtConnector* m_pOtherConnector = nullptr;
    IRtAcceptor* m_pOtherAcceptor = nullptr;
};

// The relay cuts inside the stream of each direction in turn while both sides send; more is sent
// while the link is down. After the reconnect every message has arrived once, whole and in order,
// both ways, and neither side saw an event for the loss.
TEST_F(RlbTcpResumeTest, EveryMessageArrivesOnceInOrderAcrossCuts) {
    unsigned total = 0;
    int cuts = 0;
    for (CTcpRelay::Direction direction : {CTcpRelay::TO_TARGET, CTcpRelay::FROM_TARGET}) {
        SCOPED_TRACE(direction == CTcpRelay::TO_TARGET ? "cut client to server" : "cut server to client");
        // Far less than a batch carries, and not on a unit boundary.
        m_pRelay->CutAfter(direction, 40001);
        total += 80;
        RunOnNet([&] {
            m_Client.SendUpTo(total);
            m_Server.SendUpTo(total);
        });
        ASSERT_TRUE(m_pRelay->WaitCuts(++cuts));
        ASSERT_TRUE(WaitBothLost());
        // The cut fell inside the batch that way.
        EXPECT_LT((direction == CTcpRelay::TO_TARGET ? m_Server : m_Client).Received(), total);
        total += 20;
        RunOnNet([&] {
            m_Client.SendUpTo(total);
            m_Server.SendUpTo(total);
        });
        Advance(3);
        ASSERT_TRUE(m_pRelay->WaitLinks(cuts + 1));
        ASSERT_TRUE(m_Server.WaitReceived(total)) << m_Server.Received() << " " << m_Server.Fault();
        ASSERT_TRUE(m_Client.WaitReceived(total)) << m_Client.Received() << " " << m_Client.Fault();
    }
    RunOnNet([] {});
    EXPECT_EQ("", m_Server.Fault());
    EXPECT_EQ("", m_Client.Fault());
    EXPECT_EQ(total, m_Server.Received());
    EXPECT_EQ(total, m_Client.Received());
    EXPECT_EQ(0, m_Server.Disconnects());
    EXPECT_EQ(0, m_Client.Disconnects());
    EXPECT_EQ(1, m_Accepted.Count());
}

struct RefusedCase {
    char const* m_pName;
    bool m_bChannelTaken;  // another client holds channel 1 there
    int m_nReason;
};

// Names the case in test listings.
void PrintTo(RefusedCase const& aCase, std::ostream* aOut) {
    *aOut << aCase.m_pName;
}

class RlbTcpRefusedResumeTest : public RlbTcpResumeTest, public ::testing::WithParamInterface<RefusedCase> {};

// After a cut the relay leads the reconnect to another server: one that holds the same channel for
// another client refuses the ticket, one without the channel refuses it as unknown. The client ends
// with that reason, and the other server reports nothing for it.
TEST_P(RlbTcpRefusedResumeTest, ReconnectToAnotherServerIsRefused) {
    RefusedCase const& c = GetParam();
    unsigned short port = 0;
    m_pOtherAcceptor = Listen(m_OtherAccepted, port);
    if (c.m_bChannelTaken) {
        m_pOtherConnector = ConnectTo(m_OtherConnected, port);
        ASSERT_TRUE(m_OtherAccepted.Wait());
    }
    m_pRelay->SetTarget(port);
    m_pRelay->Cut();
    ASSERT_TRUE(WaitBothLost());
    Advance(3);
    ASSERT_TRUE(m_Client.WaitDisconnect());
    EXPECT_EQ(c.m_nReason, m_Client.Reason());
    EXPECT_EQ(1, m_Client.Disconnects());
    EXPECT_EQ(c.m_bChannelTaken ? 1 : 0, m_OtherAccepted.Count());
}

INSTANTIATE_TEST_SUITE_P(Refusals, RlbTcpRefusedResumeTest,
                         ::testing::Values(RefusedCase{"WrongTicket", true, 20027},
                                           RefusedCase{"UnknownChannel", false, 20002}),
                         [](::testing::TestParamInfo<RefusedCase> const& aInfo) {
                             return aInfo.param.m_pName;
                         });

}  // namespace
