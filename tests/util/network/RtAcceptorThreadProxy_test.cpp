#include "RtAcceptorThreadProxy.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "AcceptorPeers.h"
#include "AcceptorRecorder.h"
#include "DeletionWatch.h"
#include "FakeTransport.h"
#include "LogCapture.h"
#include "RtConditionVariable.h"
#include "RtConnectionManager.h"
#include "RtInetAddr.h"
#include "RtMessageBlock.h"
#include "RtThread.h"
#include "RtThreadManager.h"
#include "RtTransportThreadProxy.h"
#include "TcpPeer.h"
#include "TestEvents.h"

namespace {

using rttest::CAcceptRecorder;
using rttest::CCallEvent;
using rttest::CFakeTransport;

constexpr unsigned kTypeTcp = 1;

bool WaitSignal(CRtEventThread& aEvent) {
    CRtTimeValue limit(20, 0);
    return aEvent.Wait(&limit) == RT_OK;
}

bool IsThread(pthread_t aThread, CRtThread* aExpected) {
    return ::pthread_equal(aThread, aExpected->GetThreadId()) != 0;
}

CRtInetAddr Loopback(unsigned short aPort) {
    return CRtInetAddr("127.0.0.1", aPort);
}

using rttest::CDeletion;
using rttest::CDeletionSignal;

class CWatchedProxy : private CDeletionSignal, public CRtAcceptorThreadProxy {
public:
    CWatchedProxy(unsigned aType, CDeletion* aDeletion)
        : CDeletionSignal(aDeletion), CRtAcceptorThreadProxy(aType) {}
};

// Holds a thread inside one event until opened; aThen runs in that event once it is opened.
class CGate {
public:
    void Close(CRtThread* aThread, std::function<void()> aThen = nullptr) {
        CRtEventThread entered;
        aThread->GetEventQueue()->PostEvent(new CCallEvent([&entered, this, aThen] {
            entered.Signal();
            WaitSignal(m_Open);
            if (aThen) aThen();
        }));
        WaitSignal(entered);
    }
    void Open() { m_Open.Signal(); }

private:
    CRtEventThread m_Open;
};

// A listener on a user task thread, the real acceptor on the network thread, plain clients here.
class AcceptorThreadProxyTest : public ::testing::Test {
protected:
    void SetUp() override {
        CRtThreadManager* pManager = CRtThreadManager::Instance();
        ASSERT_NE(nullptr, pManager);
        m_pNetwork = pManager->GetThread(CRtThreadManager::TT_NETWORK);
        ASSERT_NE(nullptr, m_pNetwork);
        ASSERT_EQ(RT_OK, pManager->CreateUserTaskThread(m_pUser));
        m_nPort = rttest::FreeTcpPort();
        ASSERT_NE(0, m_nPort);
    }

    void TearDown() override {
        if (m_pProxy) Release(m_pProxy, true);
        OnUser([&] { m_Sink.Release(); });
        // A released transport proxy deletes itself from a zero-delay timer on the user thread,
        // which hands the deletion to the network thread; the transport it releases there goes
        // from a zero-delay timer of that thread.
        rttest::FlushTimersOn(m_pUser->GetEventQueue());
        OnNetwork([] {});
        rttest::FlushTimersOn(m_pNetwork->GetEventQueue());
        m_pUser->Stop();
        m_pUser->Join();
        m_pUser->Destory(RT_OK);
        for (int fd : m_Clients) ::close(fd);
    }

    void OnNetwork(std::function<void()> aCall) {
        rttest::RunOn(m_pNetwork->GetEventQueue(), std::move(aCall));
    }
    void OnUser(std::function<void()> aCall) { rttest::RunOn(m_pUser->GetEventQueue(), std::move(aCall)); }

    // As a listener gets it: from the connection manager, on its own thread, with one reference.
    void MakeProxy(unsigned aType = kTypeTcp) {
        OnUser([&] {
            IRtAcceptor* pAcceptor = nullptr;
            ASSERT_EQ(RT_OK, CRtConnectionManager::Instance()->CreateConnectionServer(aType, pAcceptor));
            m_pProxy = dynamic_cast<CRtAcceptorThreadProxy*>(pAcceptor);
            ASSERT_NE(nullptr, m_pProxy);
        });
    }
    // With a deletion watch; the caller holds one reference.
    CRtAcceptorThreadProxy* MakeWatchedProxy(CDeletion& aDeletion) {
        CRtAcceptorThreadProxy* pProxy = nullptr;
        OnUser([&] {
            pProxy = new CWatchedProxy(kTypeTcp, &aDeletion);
            pProxy->AddReference();
        });
        return pProxy;
    }
    void Release(CRtAcceptorThreadProxy*& aProxy, bool aStop) {
        OnUser([&] {
            if (aStop) aProxy->StopListen(0);
            aProxy->ReleaseReference();
        });
        aProxy = nullptr;
    }

    int StartListen(CRtAcceptorThreadProxy* aProxy, IRtAcceptorConnectorSink* aSink, unsigned short aPort) {
        int rv = -1;
        OnUser([&] { rv = aProxy->StartListen(aSink, Loopback(aPort)); });
        return rv;
    }
    int StopListen(CRtAcceptorThreadProxy* aProxy) {
        int rv = -1;
        OnUser([&] { rv = aProxy->StopListen(0); });
        // The stop is posted on: once the network thread is through its queue, the port is closed.
        OnNetwork([] {});
        return rv;
    }
    int Connect() {
        int fd = rttest::ConnectTcp(m_nPort);
        if (fd != -1) m_Clients.push_back(fd);
        return fd;
    }

    rttest::CLogCapture m_Log;
    CRtThread* m_pNetwork = nullptr;
    CRtThread* m_pUser = nullptr;
    unsigned short m_nPort = 0;
    CAcceptRecorder m_Sink;
    CRtAcceptorThreadProxy* m_pProxy = nullptr;
    std::vector<int> m_Clients;
};

TEST_F(AcceptorThreadProxyTest, PeersReachTheListenerThreadAsTransportProxiesUsedFromThere) {
    MakeProxy();
    // Listening once StartListen has returned.
    ASSERT_EQ(RT_OK, StartListen(m_pProxy, &m_Sink, m_nPort));
    int client = Connect();
    ASSERT_NE(-1, client);
    ASSERT_TRUE(m_Sink.WaitPeers(1));

    CAcceptRecorder::CPeer peer = m_Sink.Peer(0);
    EXPECT_EQ(RT_OK, peer.m_nReason);
    EXPECT_TRUE(IsThread(peer.m_Thread, m_pUser));
    EXPECT_EQ(static_cast<IRtAcceptorConnectorId*>(m_pProxy), peer.m_pId);
    ASSERT_NE(nullptr, dynamic_cast<CRtTransportThreadProxy*>(peer.m_pTransport));

    ASSERT_TRUE(rttest::WriteAll(client, "ping"));
    ASSERT_TRUE(m_Sink.WaitReceived(0, 4));
    EXPECT_EQ("ping", m_Sink.Peer(0).m_Received);
    EXPECT_TRUE(IsThread(m_Sink.Peer(0).m_ReceiveThread, m_pUser));

    int rv = -1;
    OnUser([&] {
        CRtMessageBlock block(4, "pong", 0, 4);
        rv = peer.m_pTransport->SendData(block);
    });
    EXPECT_EQ(RT_OK, rv);
    EXPECT_EQ("pong", rttest::ReadExactly(client, 4));

    EXPECT_EQ(RT_OK, StopListen(m_pProxy));
    EXPECT_EQ(-1, Connect());
    EXPECT_EQ(ECONNREFUSED, errno);
    // Stopping ends accepting only: the accepted peer lives on.
    ASSERT_TRUE(rttest::WriteAll(client, "more"));
    ASSERT_TRUE(m_Sink.WaitReceived(0, 8));
    // And the proxy can listen again.
    ASSERT_EQ(RT_OK, StartListen(m_pProxy, &m_Sink, m_nPort));
    ASSERT_NE(-1, Connect());
    EXPECT_TRUE(m_Sink.WaitPeers(2));
}

TEST_F(AcceptorThreadProxyTest, TransportProxyTheListenerDoesNotKeepIsClosed) {
    MakeProxy();
    CAcceptRecorder leaves(false);
    ASSERT_EQ(RT_OK, StartListen(m_pProxy, &leaves, m_nPort));
    int client = Connect();
    ASSERT_NE(-1, client);
    ASSERT_TRUE(leaves.WaitPeers(1));
    EXPECT_TRUE(rttest::WaitTcpEnd(client));
}

TEST_F(AcceptorThreadProxyTest, RefusedStartsReturnTheCodeOfTheNetworkThreadAndLeaveTheProxyStopped) {
    int busy = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(-1, busy);
    sockaddr_in addr = sockaddr_in();
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, ::bind(busy, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)));
    ASSERT_EQ(0, ::listen(busy, 1));
    unsigned short busyPort = rttest::BoundPort(busy);

    struct {
        unsigned m_dwType;
        bool m_bSink;
        unsigned short m_nPort;
        int m_nExpected;
        char const* m_szName;
    } const cases[] = {
        {kTypeTcp, false, m_nPort, RT_ERROR_INVALID_ARG, "no sink"},
        {kTypeTcp, true, busyPort, RT_ERROR_NETWORK_SOCKET_ERROR, "port in use"},
        {5, true, m_nPort, RT_ERROR_INVALID_ARG, "unknown type"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.m_szName);
        MakeProxy(c.m_dwType);
        EXPECT_EQ(c.m_nExpected, StartListen(m_pProxy, c.m_bSink ? &m_Sink : nullptr, c.m_nPort));
        // Still stopped: nothing to stop.
        int rv = -1;
        OnUser([&] { rv = m_pProxy->StopListen(0); });
        EXPECT_EQ(RT_OK, rv);
        if (c.m_dwType == kTypeTcp) {
            EXPECT_EQ(RT_OK, StartListen(m_pProxy, &m_Sink, m_nPort));
        }
        Release(m_pProxy, true);
    }
    ::close(busy);

    MakeProxy();
    ASSERT_EQ(RT_OK, StartListen(m_pProxy, &m_Sink, m_nPort));
    EXPECT_EQ(RT_ERROR_ALREADY_INITIALIZED, StartListen(m_pProxy, &m_Sink, m_nPort));
    ASSERT_NE(-1, Connect());
    EXPECT_TRUE(m_Sink.WaitPeers(1));

    std::string text = m_Log.Text();
    EXPECT_NE(std::string::npos, text.find("CRtAcceptorThreadProxy::StartListen, SendEvent() failed."));
    EXPECT_NE(
        std::string::npos,
        text.find("CEventStartListen::OnEventFire, can't create acceptor in the network thread. rv=10008"));
}

// The network thread wraps and posts a peer; the listener stops before the post is served.
TEST_F(AcceptorThreadProxyTest, PeerReachingTheUserThreadAfterStopListenIsDisconnectedUnseen) {
    MakeProxy();
    ASSERT_EQ(RT_OK, StartListen(m_pProxy, &m_Sink, m_nPort));
    CRtEventThread fakeDeleted;
    CFakeTransport* pFake = nullptr;
    OnNetwork([&] {
        pFake = new CFakeTransport([&] { fakeDeleted.Signal(); });
        pFake->AddReference();
    });

    CGate gate;
    gate.Close(m_pUser, [&] { EXPECT_EQ(RT_OK, m_pProxy->StopListen(0)); });
    OnNetwork([&] {
        static_cast<IRtAcceptorConnectorSink*>(m_pProxy)->OnConnectIndication(RT_OK, pFake, nullptr);
    });
    gate.Open();

    ASSERT_TRUE(pFake->WaitDisconnects(1));
    // The proxy's own destruction, which may already have run, disconnects once more with 0.
    EXPECT_EQ(RT_ERROR_NOT_INITIALIZED, pFake->Disconnects().front());
    OnUser([] {});
    EXPECT_EQ(0u, m_Sink.Count());

    OnNetwork([&] { pFake->ReleaseReference(); });
    EXPECT_TRUE(WaitSignal(fakeDeleted));
    EXPECT_NE(
        std::string::npos,
        m_Log.Text().find("CRtAcceptorConnectorSinkThreadProxyT::CEventOnConnectIndication::OnEventFire, "
                          "stopped. m_pOwnerThreadProxy="));
}

// With or without StopListen first, the last release on the user thread deletes the proxy on the
// network thread, and the port is closed.
TEST_F(AcceptorThreadProxyTest, LastReleaseOnTheUserThreadDeletesTheProxyOnTheNetworkThread) {
    for (bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stopped first" : "still listening");
        CDeletion deletion;
        CRtAcceptorThreadProxy* pProxy = MakeWatchedProxy(deletion);
        ASSERT_EQ(RT_OK, StartListen(pProxy, &m_Sink, m_nPort));
        Release(pProxy, stop);
        ASSERT_TRUE(WaitSignal(deletion.m_Done));
        EXPECT_TRUE(IsThread(deletion.m_Thread, m_pNetwork));
        EXPECT_EQ(-1, Connect());
    }
}

// A peer that the real acceptor reports after the user let the proxy go, before the deletion ran,
// must not bring the proxy back: it is dropped there and then.
TEST_F(AcceptorThreadProxyTest, PeerArrivingWhileTheReleasedProxyAwaitsDeletionIsDropped) {
    CDeletion deletion;
    CRtAcceptorThreadProxy* pProxy = MakeWatchedProxy(deletion);
    ASSERT_EQ(RT_OK, StartListen(pProxy, &m_Sink, m_nPort));
    CRtEventThread fakeDeleted;
    CFakeTransport* pFake = nullptr;
    OnNetwork([&] {
        pFake = new CFakeTransport([&] { fakeDeleted.Signal(); });
        pFake->AddReference();
    });

    CGate gate;
    IRtAcceptorConnectorSink* pSinkFace = pProxy;
    gate.Close(m_pNetwork, [&] { pSinkFace->OnConnectIndication(RT_OK, pFake, nullptr); });
    Release(pProxy, false);
    gate.Open();

    ASSERT_TRUE(WaitSignal(deletion.m_Done));
    EXPECT_EQ(std::vector<int>{RT_OK}, pFake->Disconnects());
    OnUser([] {});
    EXPECT_EQ(0u, m_Sink.Count());
    OnNetwork([&] { pFake->ReleaseReference(); });
    EXPECT_TRUE(WaitSignal(fakeDeleted));
}

}  // namespace
