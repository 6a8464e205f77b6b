#include "RtConnectorThreadProxy.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "ConnectorListener.h"
#include "ConnectorRecorder.h"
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
#include "TestSupport.h"
#include "UdpPeer.h"

namespace {

using rttest::CConnectorRecorder;
using rttest::CFakeTransportSink;
using Kind = CFakeTransportSink::CEvent;

CRtThread* NetworkThread() {
    return CRtThreadManager::Instance()->GetThread(CRtThreadManager::TT_NETWORK);
}

void RunOn(CRtThread* aThread, std::function<void()> aCall) {
    rttest::RunOn(aThread->GetEventQueue(), std::move(aCall));
}

// Two passes of the network loop: whatever was due there by now has been done.
void SettleNetwork() {
    RunOn(NetworkThread(), [] {});
    RunOn(NetworkThread(), [] {});
}

bool IsThread(pthread_t aThread, CRtThread* aExpected) {
    return ::pthread_equal(aThread, aExpected->GetThreadId()) != 0;
}

bool WaitSignal(CRtEventThread& aEvent) {
    CRtTimeValue limit(20, 0);
    return aEvent.Wait(&limit) == RT_OK;
}

int Send(IRtTransport* aTransport, std::string const& aData) {
    CRtMessageBlock block(static_cast<unsigned>(aData.size()), aData.data(),
                          CRtMessageBlock::WRAPS_CALLER_DATA, static_cast<unsigned>(aData.size()));
    return aTransport->SendData(block);
}

class ConnectorThreadProxyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(nullptr, NetworkThread());
        ASSERT_EQ(RT_OK, CRtThreadManager::Instance()->CreateUserTaskThread(m_pUser));
    }

    void TearDown() override {
        Settle();
        m_pUser->Stop();
        m_pUser->Join();
        m_pUser->Destory(RT_OK);
    }

    void OnUser(std::function<void()> aCall) { RunOn(m_pUser, std::move(aCall)); }
    // Whatever the network thread had due by now has also run on the user thread.
    void Settle() {
        SettleNetwork();
        OnUser([] {});
    }

    // A connect made on the user thread through the connection manager, and the sink hearing of it.
    class CConnect {
    public:
        CConnect(ConnectorThreadProxyTest& aTest, unsigned aType) : m_Test(aTest) {
            m_Test.OnUser([&] {
                ASSERT_EQ(RT_OK,
                          CRtConnectionManager::Instance()->CreateConnectionClient(aType, m_pConnector));
            });
        }
        ~CConnect() {
            m_Test.OnUser([&] {
                if (m_Sink.Transport()) m_Sink.Transport()->Disconnect(RT_OK);
                m_Sink.DropTransport();
                if (m_pConnector) m_pConnector->ReleaseReference();
            });
            m_Test.Settle();
        }

        // User thread only. The time-out lives on the caller's stack for the call only.
        int Start(unsigned short aPort, bool aWithTimeout = false) {
            CRtTimeValue timeout(3, 0);
            int rv = m_pConnector->AsycConnect(&m_Sink, CRtInetAddr("127.0.0.1", aPort),
                                               aWithTimeout ? &timeout : nullptr);
            // Never from inside the call.
            EXPECT_EQ(0, m_Sink.Count());
            return rv;
        }
        int StartOnUser(unsigned short aPort, bool aWithTimeout = false) {
            int rv = -1;
            m_Test.OnUser([&] { rv = Start(aPort, aWithTimeout); });
            return rv;
        }

        // Exactly one indication, on the user thread, naming the proxy.
        void ExpectIndication(int aReason) {
            ASSERT_TRUE(m_Sink.Wait()) << "no indication";
            m_Test.Settle();
            EXPECT_EQ(1, m_Sink.Count());
            EXPECT_EQ(aReason, m_Sink.Reason());
            EXPECT_EQ(static_cast<IRtAcceptorConnectorId*>(m_pConnector), m_Sink.Id());
            EXPECT_TRUE(IsThread(m_Sink.Thread(), m_Test.m_pUser));
            if (aReason == RT_OK) {
                EXPECT_NE(nullptr, dynamic_cast<CRtTransportThreadProxy*>(m_Sink.Transport()));
            } else {
                EXPECT_EQ(nullptr, m_Sink.Transport());
            }
        }

        ConnectorThreadProxyTest& m_Test;
        IRtConnector* m_pConnector = nullptr;
        CConnectorRecorder m_Sink;
    };

    // Before the first log line of the test.
    rttest::CLogCapture m_Log;
    CRtThread* m_pUser = nullptr;
};

// The transport comes to the user thread behind a transport thread proxy that sends and receives
// there, plain TCP as well as a packet protocol above it.
TEST_F(ConnectorThreadProxyTest, ConnectDeliversAWorkingTransportOnTheUserThread) {
    struct Case {
        char const* m_pName;
        unsigned m_dwType;
        // What "ping" and "pong" look like on the wire.
        std::string m_Ping;
        std::string m_Pong;
    };
    std::vector<Case> const cases = {
        {"tcp", CRtConnectionManager::CTYPE_TCP, "ping", "pong"},
        {"length packets", CRtConnectionManager::CTYPE_LENGTH_PACKET | CRtConnectionManager::CTYPE_TCP,
         std::string("\x04\0\0\0ping", 8), std::string("\x04\0\0\0pong", 8)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.m_pName);
        rttest::CConnectorListener listener;
        ASSERT_TRUE(listener.IsOk());
        CConnect connect(*this, c.m_dwType);
        ASSERT_EQ(RT_OK, connect.StartOnUser(listener.Port()));
        connect.ExpectIndication(RT_OK);
        int peer = listener.Accept();
        ASSERT_NE(-1, peer);

        CFakeTransportSink data;
        IRtTransport* pTransport = connect.m_Sink.Transport();
        OnUser([&] {
            EXPECT_EQ(RT_OK, pTransport->OpenWithSink(&data));
            EXPECT_EQ(RT_OK, Send(pTransport, "ping"));
        });
        EXPECT_EQ(c.m_Ping, rttest::ReadExactly(peer, c.m_Ping.size()));

        ASSERT_TRUE(rttest::WriteAll(peer, c.m_Pong));
        ASSERT_TRUE(data.WaitCount(Kind::RECEIVE, 1));
        ::close(peer);
        ASSERT_TRUE(data.WaitCount(Kind::DISCONNECT, 1));
        std::vector<Kind> const events = data.Events();
        ASSERT_EQ(2u, events.size());
        EXPECT_EQ("pong", events[0].m_Data);
        EXPECT_EQ(RT_ERROR_NETWORK_SOCKET_ERROR, events[1].m_nReason);
        for (Kind const& event : events) {
            EXPECT_TRUE(IsThread(event.m_Thread, m_pUser));
            EXPECT_EQ(pTransport, event.m_pTransport);
        }
    }
}

// Every connect that fails, also one whose real connector cannot be made on the network thread,
// reaches the caller once, on its own thread, without a transport.
TEST_F(ConnectorThreadProxyTest, FailuresReachTheUserThreadOnce) {
    unsigned short const refused = rttest::RefusingTcpPort();
    ASSERT_NE(0, refused);
    struct Case {
        char const* m_pName;
        unsigned m_dwType;
        int m_nReason;
    };
    std::vector<Case> const cases = {
        {"refused port", CRtConnectionManager::CTYPE_TCP, RT_ERROR_NETWORK_SOCKET_ERROR},
        {"no proxy", CRtConnectionManager::CTYPE_TCP_PROXY, RT_ERROR_NETWORK_CONNECT_ERROR},
        {"unknown type", 5, RT_ERROR_INVALID_ARG},
        {"no packet protocol", 0x60002, RT_ERROR_FAILURE},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.m_pName);
        CConnect connect(*this, c.m_dwType);
        ASSERT_EQ(RT_OK, connect.StartOnUser(refused));
        connect.ExpectIndication(c.m_nReason);
    }
    std::string const text = m_Log.Text();
    for (int rv : {RT_ERROR_INVALID_ARG, RT_ERROR_FAILURE}) {
        std::string const line =
            "CEventAsycConnect::OnEventFire, can't create connector in the network thread. rv=" +
            std::to_string(rv);
        EXPECT_NE(std::string::npos, text.find(line)) << line;
    }
}

// The time-out, given on the caller's stack, still limits the connect on the network thread.
TEST_F(ConnectorThreadProxyTest, TimeOutIsCarriedToTheNetworkThread) {
    rttest::CConnectorListener full(0);
    ASSERT_TRUE(full.IsOk());
    ASSERT_TRUE(full.FillBacklog());
    rttest::CFakeClock clock;
    CConnect connect(*this, CRtConnectionManager::CTYPE_TCP);
    ASSERT_EQ(RT_OK, connect.StartOnUser(full.Port(), true));
    // The time-out counts from the start on the network thread.
    Settle();
    clock.Advance(CRtTimeValue(2, 900000));
    Settle();
    EXPECT_EQ(0, connect.m_Sink.Count());
    clock.Advance(CRtTimeValue(0, 200000));
    Settle();
    connect.ExpectIndication(RT_ERROR_NETWORK_CONNECT_TIMEOUT);
}

// After CancelConnect nothing reaches the sink: neither a connect still under way nor a result the
// network thread had already sent to the user thread.
TEST_F(ConnectorThreadProxyTest, CancelBeforeTheResultSilencesTheConnect) {
    rttest::CConnectorListener full(0);
    ASSERT_TRUE(full.IsOk());
    ASSERT_TRUE(full.FillBacklog());
    rttest::CUdpPeer udpPeer;
    ASSERT_TRUE(udpPeer.IsOk());

    {
        SCOPED_TRACE("connect under way");
        CConnect connect(*this, CRtConnectionManager::CTYPE_TCP);
        OnUser([&] {
            ASSERT_EQ(RT_OK, connect.Start(full.Port()));
            // One connect at a time.
            EXPECT_EQ(RT_ERROR_ALREADY_INITIALIZED, connect.Start(full.Port()));
        });
        Settle();
        OnUser([&] {
            EXPECT_EQ(RT_OK, connect.m_pConnector->CancelConnect());
            EXPECT_EQ(RT_OK, connect.m_pConnector->CancelConnect());
        });
        Settle();
        EXPECT_EQ(0, connect.m_Sink.Count());
    }
    {
        SCOPED_TRACE("result already queued for the user thread");
        CConnect connect(*this, CRtConnectionManager::CTYPE_UDP);
        OnUser([&] {
            ASSERT_EQ(RT_OK, connect.Start(udpPeer.Port()));
            SettleNetwork();
            ASSERT_LT(0u, m_pUser->GetEventQueue()->GetPendingEventsCount());
            EXPECT_EQ(RT_OK, connect.m_pConnector->CancelConnect());
        });
        Settle();
        EXPECT_EQ(0, connect.m_Sink.Count());
    }
    EXPECT_NE(
        std::string::npos,
        m_Log.Text().find("CRtAcceptorConnectorSinkThreadProxyT::CEventOnConnectIndication::OnEventFire, "
                          "stopped. m_pOwnerThreadProxy="));
}

// A connect started again right after a cancel hears its own result, never the cancelled one that
// was already on its way.
TEST_F(ConnectorThreadProxyTest, ConnectAgainAfterCancelGetsItsOwnResult) {
    rttest::CUdpPeer first;
    rttest::CUdpPeer second;
    ASSERT_TRUE(first.IsOk() && second.IsOk());
    CConnect connect(*this, CRtConnectionManager::CTYPE_UDP);
    OnUser([&] {
        ASSERT_EQ(RT_OK, connect.Start(first.Port()));
        SettleNetwork();
        ASSERT_LT(0u, m_pUser->GetEventQueue()->GetPendingEventsCount());
        EXPECT_EQ(RT_OK, connect.m_pConnector->CancelConnect());
        EXPECT_EQ(RT_OK, connect.Start(second.Port()));
    });
    connect.ExpectIndication(RT_OK);

    unsigned short port = 0;
    RunOn(NetworkThread(), [&] {
        IRtTransport* pInner = nullptr;
        ASSERT_EQ(RT_OK, connect.m_Sink.Transport()->GetOption(RT_OPT_LOWER_TRANSPORT, &pInner));
        CRtInetAddr peer;
        ASSERT_EQ(RT_OK, pInner->GetOption(RT_OPT_TRANSPORT_PEER_ADDR, &peer));
        port = peer.GetPort();
    });
    EXPECT_EQ(second.Port(), port);
}

// Records where and when the proxy was deleted; as the first base it is destroyed last.
class CDeletionSignal {
public:
    CDeletionSignal(CRtEventThread* aDone, pthread_t* aThread) : m_pDone(aDone), m_pThread(aThread) {}
    ~CDeletionSignal() {
        *m_pThread = ::pthread_self();
        m_pDone->Signal();
    }

private:
    CRtEventThread* m_pDone;
    pthread_t* m_pThread;
};

class CWatchedConnector : private CDeletionSignal, public CRtConnectorThreadProxy {
public:
    CWatchedConnector(CRtEventThread* aDone, pthread_t* aThread)
        : CDeletionSignal(aDone, aThread), CRtConnectorThreadProxy(CRtConnectionManager::CTYPE_UDP) {}
};

// Wherever the last reference goes, the proxy and its real connector die on the network thread,
// after the release has returned.
TEST_F(ConnectorThreadProxyTest, LastReleaseDeletesOnTheNetworkThread) {
    rttest::CUdpPeer peer;
    ASSERT_TRUE(peer.IsOk());
    for (CRtThread* pReleaser : {m_pUser, NetworkThread()}) {
        SCOPED_TRACE(pReleaser == m_pUser ? "released on the user thread" : "released on the network thread");
        CRtEventThread done;
        pthread_t deletedOn = pthread_t();
        CConnectorRecorder sink;
        CWatchedConnector* pConnector = nullptr;
        OnUser([&] {
            pConnector = new CWatchedConnector(&done, &deletedOn);
            pConnector->AddReference();
            EXPECT_EQ(RT_OK, pConnector->AsycConnect(&sink, CRtInetAddr("127.0.0.1", peer.Port())));
        });
        ASSERT_TRUE(sink.Wait());
        OnUser([&] {
            sink.Transport()->Disconnect(RT_OK);
            sink.DropTransport();
        });
        RunOn(pReleaser, [&] {
            pConnector->ReleaseReference();
            CRtTimeValue now(0, 0);
            EXPECT_NE(RT_OK, done.Wait(&now)) << "deleted inside the release";
        });
        ASSERT_TRUE(WaitSignal(done));
        EXPECT_TRUE(IsThread(deletedOn, NetworkThread()));
    }
}

}  // namespace
