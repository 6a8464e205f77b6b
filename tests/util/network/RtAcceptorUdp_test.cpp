#include "RtAcceptorUdp.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "AcceptorRecorder.h"
#include "RtMessageBlock.h"
#include "RtThread.h"
#include "RtThreadManager.h"
#include "RtTransportInterface.h"
#include "TestEvents.h"
#include "UdpPeer.h"

namespace {

using rttest::CAcceptRecorder;
using rttest::CUdpPeer;

std::string const kSync("\x00\xFF", 2);

// The acceptors live on the network thread; the test drives them there and plays the peers here.
class AcceptorUdpTest : public ::testing::Test {
protected:
    void SetUp() override {
        CRtThreadManager* pManager = CRtThreadManager::Instance();
        ASSERT_NE(nullptr, pManager);
        m_pNetwork = pManager->GetThread(CRtThreadManager::TT_NETWORK);
        ASSERT_NE(nullptr, m_pNetwork);
        m_nPort = rttest::FreeUdpPort();
        ASSERT_NE(0, m_nPort);
        m_pAcceptor = NewAcceptor();
    }

    void TearDown() override {
        OnNetwork([&] {
            m_Sink.Release();
            for (CRtAcceptorUdp* pAcceptor : m_Acceptors) pAcceptor->ReleaseReference();
        });
        // The deferred deletions of the transports and the endpoint run before the test ends.
        OnNetwork([] {});
    }

    void OnNetwork(std::function<void()> aCall) {
        rttest::RunOn(m_pNetwork->GetEventQueue(), std::move(aCall));
    }

    CRtAcceptorUdp* NewAcceptor() {
        CRtAcceptorUdp* pAcceptor = nullptr;
        OnNetwork([&] {
            pAcceptor = new CRtAcceptorUdp();
            pAcceptor->AddReference();
        });
        m_Acceptors.push_back(pAcceptor);
        return pAcceptor;
    }

    int StartListen(CRtAcceptorUdp* aAcceptor, int aSyncOnly = 0) {
        int rv = -1;
        OnNetwork([&] {
            aAcceptor->SetSyncOnly(aSyncOnly);
            rv = aAcceptor->StartListen(&m_Sink, CRtInetAddr("127.0.0.1", m_nPort));
        });
        return rv;
    }
    void StopListen(CRtAcceptorUdp* aAcceptor) {
        int rv = -1;
        OnNetwork([&] { rv = aAcceptor->StopListen(0); });
        EXPECT_EQ(RT_OK, rv);
    }

    int Send(IRtTransport* aTransport, std::string const& aText) {
        unsigned size = static_cast<unsigned>(aText.size());
        CRtMessageBlock block(size, aText.data(), 0, size);
        int rv = -1;
        OnNetwork([&] { rv = aTransport->SendData(block); });
        return rv;
    }
    // Not attached to an endpoint any more.
    bool HasLeft(IRtTransport* aTransport) {
        unsigned type = 0;
        int rv = -1;
        OnNetwork([&] { rv = aTransport->GetOption(RT_OPT_TRANSPORT_TRAN_TYPE, &type); });
        return rv == RT_ERROR_NETWORK_SOCKET_CLOSE;
    }

    CRtThread* m_pNetwork = nullptr;
    unsigned short m_nPort = 0;
    CAcceptRecorder m_Sink;
    std::vector<CRtAcceptorUdp*> m_Acceptors;
    CRtAcceptorUdp* m_pAcceptor = nullptr;
};

TEST_F(AcceptorUdpTest, EveryUnknownSenderArrivesAsATransportOfItsOwn) {
    ASSERT_EQ(RT_OK, StartListen(m_pAcceptor));
    CUdpPeer peers[2];
    ASSERT_TRUE(peers[0].SendTo(m_nPort, "from-0"));
    ASSERT_TRUE(m_Sink.WaitReceived(0, 6));
    ASSERT_TRUE(peers[1].SendTo(m_nPort, "from-1"));
    ASSERT_TRUE(m_Sink.WaitReceived(1, 6));
    // A known sender reaches its own transport.
    ASSERT_TRUE(peers[0].SendTo(m_nPort, "again"));
    ASSERT_TRUE(m_Sink.WaitReceived(0, 11));
    EXPECT_EQ(2u, m_Sink.Count());

    for (size_t i = 0; i < 2; ++i) {
        CAcceptRecorder::CPeer peer = m_Sink.Peer(i);
        EXPECT_EQ(RT_OK, peer.m_nReason);
        EXPECT_EQ(static_cast<IRtAcceptorConnectorId*>(m_pAcceptor), peer.m_pId);
        EXPECT_TRUE(::pthread_equal(m_pNetwork->GetThreadId(), peer.m_Thread));
        EXPECT_EQ(i == 0 ? "from-0again" : "from-1", peer.m_Received);

        ASSERT_EQ(RT_OK, Send(peer.m_pTransport, "reply"));
        std::string data;
        unsigned short from = 0;
        ASSERT_TRUE(peers[i].Recv(data, &from));
        EXPECT_EQ("reply", data);
        EXPECT_EQ(m_nPort, from);
    }
}

TEST_F(AcceptorUdpTest, StopListenDisconnectsTheAcceptedPeersAndEndsAccepting) {
    ASSERT_EQ(RT_OK, StartListen(m_pAcceptor));
    CUdpPeer early, whileStopped, late;
    ASSERT_TRUE(early.SendTo(m_nPort, "early"));
    ASSERT_TRUE(m_Sink.WaitReceived(0, 5));

    StopListen(m_pAcceptor);
    IRtTransport* pAccepted = m_Sink.Peer(0).m_pTransport;
    EXPECT_TRUE(HasLeft(pAccepted));
    // The user's stop raises no event.
    EXPECT_EQ(-1, m_Sink.Peer(0).m_nDisconnect);
    StopListen(m_pAcceptor);

    // Nothing listens on the port while stopped; listening again binds a new socket there.
    ASSERT_TRUE(whileStopped.SendTo(m_nPort, "lost"));
    ASSERT_EQ(RT_OK, StartListen(m_pAcceptor));
    ASSERT_TRUE(late.SendTo(m_nPort, "late"));
    ASSERT_TRUE(m_Sink.WaitReceived(1, 4));
    EXPECT_EQ("late", m_Sink.Peer(1).m_Received);
    EXPECT_EQ(2u, m_Sink.Count());
}

TEST_F(AcceptorUdpTest, ASecondListenerIsRefusedAndTheFirstKeepsListening) {
    ASSERT_EQ(RT_OK, StartListen(m_pAcceptor));
    EXPECT_EQ(RT_ERROR_ALREADY_INITIALIZED, StartListen(m_pAcceptor));
    CRtAcceptorUdp* pOther = NewAcceptor();
    EXPECT_EQ(RT_ERROR_ALREADY_INITIALIZED, StartListen(pOther));
    // The refused one has nothing to stop: the first one's endpoint stays.
    StopListen(pOther);

    CUdpPeer peer;
    ASSERT_TRUE(peer.SendTo(m_nPort, "hello"));
    ASSERT_TRUE(m_Sink.WaitPeers(1));
    EXPECT_EQ(static_cast<IRtAcceptorConnectorId*>(m_pAcceptor), m_Sink.Peer(0).m_pId);
}

TEST_F(AcceptorUdpTest, TheLastReleaseStopsListening) {
    ASSERT_EQ(RT_OK, StartListen(m_pAcceptor));
    OnNetwork([&] { m_pAcceptor->ReleaseReference(); });
    m_Acceptors.erase(m_Acceptors.begin());
    EXPECT_EQ(RT_OK, StartListen(NewAcceptor()));
}

TEST_F(AcceptorUdpTest, ASyncOnlyListenerAcceptsASenderOnlyWithTheSyncDatagram) {
    struct {
        int m_nSyncOnly;
        char const* m_szName;
        std::string m_Expected;
    } const cases[] = {
        {0, "every datagram", "plain" + kSync},
        {1, "SYNC only", kSync},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.m_szName);
        CRtAcceptorUdp* pAcceptor = NewAcceptor();
        size_t index = m_Sink.Count();
        ASSERT_EQ(RT_OK, StartListen(pAcceptor, c.m_nSyncOnly));
        CUdpPeer peer;
        ASSERT_TRUE(peer.SendTo(m_nPort, "plain"));
        ASSERT_TRUE(peer.SendTo(m_nPort, kSync));
        ASSERT_TRUE(m_Sink.WaitReceived(index, c.m_Expected.size()));
        EXPECT_EQ(c.m_Expected, m_Sink.Peer(index).m_Received);
        EXPECT_EQ(index + 1, m_Sink.Count());
        StopListen(pAcceptor);
    }
}

}  // namespace
