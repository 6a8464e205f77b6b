#include "cmimconn.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "RtMessageBlock.h"
#include "RtThread.h"
#include "RtThreadManager.h"
#include "TestEvents.h"
#include "TestSupport.h"

namespace {

void RunOnNet(std::function<void()> aCall) {
    rttest::RunOn(CRtThreadManager::Instance()->GetThreadEventQueue(CRtThreadManager::TT_NETWORK),
                  std::move(aCall));
}

// A loopback port nobody listens on right now.
unsigned short FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = sockaddr_in();
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t len = sizeof(addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// Records what the provider and the connections report, on whatever thread they call.
class CRecorder : public IConnProviderSink, public IConnectionSink {
public:
    void OnConnectionReady(int aResult, IConnection* aConnection, CRtInetAddr const*) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        ++m_ready;
        m_result = aResult;
        if (aConnection) {
            aConnection->AddReference();
            aConnection->Initialize(this);
            m_connection = aConnection;
        }
        m_cv.notify_all();
    }
    void OnReceiveData(CRtMessageBlock& aData, IConnection*) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        CRtString data = aData.FlattenChained();
        m_received.append(data.data(), data.size());
        m_cv.notify_all();
    }
    void OnDisconnect(int, IConnection*) override {}
    void OnSend(IConnection*) override {}

    bool WaitReady() {
        return Wait([this] { return m_ready > 0; });
    }
    bool WaitReceived(std::string const& aData) {
        return Wait([&] { return m_received == aData; });
    }
    template <class Pred>
    bool Wait(Pred aPred) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(10), aPred);
    }
    // Drops the kept connection (on the provider's thread).
    void Drop() {
        if (m_connection) m_connection->ReleaseReference();
        m_connection = nullptr;
    }

    int m_ready = 0;
    int m_result = -1;
    IConnection* m_connection = nullptr;
    std::string m_received;

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
};

class ConnProviderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(RT_OK, CRtThreadManager::Instance()->CreateUserTaskThread(m_pUser)); }

    void TearDown() override {
        OnUser([this] {
            m_client.Drop();
            m_server.Drop();
            CRtIMConnProvider::Instance()->UnInitialize();
        });
        // Deletions hop between the two threads; let them finish before the user thread stops.
        for (int i = 0; i < 3; ++i) {
            RunOnNet([] {});
            OnUser([] {});
        }
        RunOnNet([] { OPENSSL_thread_stop(); });
        m_pUser->Stop();
        m_pUser->Join();
        m_pUser->Destory(RT_OK);
    }

    void OnUser(std::function<void()> aCall) { rttest::RunOn(m_pUser->GetEventQueue(), std::move(aCall)); }

    // Listens on loopback with m_server registered for kind 2; the address to connect to.
    TransportAddress StartListener() {
        TransportAddress listen;
        listen.ip = "127.0.0.1";
        listen.port = FreePort();
        int rv = -1;
        OnUser([&] {
            IConnProvider* p = IConnProvider::Instance();
            p->Register(2, &m_server);
            rv = p->Listen(listen);
        });
        EXPECT_EQ(0, rv);
        listen.protocol = NET_PROTOCOL_TCP;
        return listen;
    }

    static int Send(IConnection* aConnection, std::string const& aData) {
        CRtMessageBlock block(static_cast<unsigned>(aData.size()), aData.data(), 0,
                              static_cast<unsigned>(aData.size()));
        return aConnection->SendData(block, 1, RTRUDP_RELIABLE_ORDERED, 0, 0);
    }

    CRtThread* m_pUser = nullptr;
    CRecorder m_client;
    CRecorder m_server;
};

TEST_F(ConnProviderTest, ConnectsToOwnListenerRoutedByHandUnitAndCarriesDataBothWays) {
    TransportAddress addr = StartListener();
    int rv = -1;
    OnUser([&] { rv = IConnProvider::Instance()->Connect(&m_client, 1, &addr, 2, nullptr, 1); });
    ASSERT_EQ(0, rv);
    ASSERT_TRUE(m_client.WaitReady());
    ASSERT_EQ(0, m_client.m_result);
    // The accepted side reaches the kind-2 sink only once the hand unit FF FE FD 02 arrived.
    ASSERT_TRUE(m_server.WaitReady());
    ASSERT_NE(nullptr, m_server.m_connection);

    OnUser([&] { rv = Send(m_client.m_connection, "ping"); });
    EXPECT_EQ(0, rv);
    EXPECT_TRUE(m_server.WaitReceived("ping"));
    OnUser([&] { rv = Send(m_server.m_connection, "pong"); });
    EXPECT_EQ(0, rv);
    EXPECT_TRUE(m_client.WaitReceived("pong"));

    TransportAddress listened;
    OnUser([&] { IConnProvider::Instance()->GetListenAddress(1, listened); });
    EXPECT_EQ(addr, listened);
}

TEST_F(ConnProviderTest, AfterDisconnectSendFailsAndNoCallbackFollows) {
    TransportAddress addr = StartListener();
    OnUser([&] { IConnProvider::Instance()->Connect(&m_client, 1, &addr, 2, nullptr, 1); });
    ASSERT_TRUE(m_client.WaitReady());
    ASSERT_NE(nullptr, m_client.m_connection);
    int rv = -1;
    OnUser([&] {
        m_client.m_connection->Disconnect(0);
        rv = Send(m_client.m_connection, "late");
    });
    EXPECT_EQ(RT_ERROR_INVALID_STATE, rv);
}

TEST_F(ConnProviderTest, CancelledConnectNeverCallsBack) {
    // Nobody listens there: every candidate is refused at once, which would be reported.
    TransportAddress addr;
    addr.ip = "127.0.0.1";
    addr.port = FreePort();
    addr.protocol = NET_PROTOCOL_TCP;
    CRecorder other;
    OnUser([&] {
        IConnProvider* p = IConnProvider::Instance();
        p->Connect(&m_client, 1, &addr, 2, nullptr, 1);
        p->Connect(&other, 1, &addr, 2, nullptr, 1);
        p->CancelConnect(&m_client, nullptr, 0);
    });
    // The other sink's connect is kept and fails; by then the cancelled one would have too.
    ASSERT_TRUE(other.WaitReady());
    EXPECT_NE(0, other.m_result);
    OnUser([] {});
    EXPECT_EQ(0, m_client.m_ready);
}

TEST_F(ConnProviderTest, ConnectWithoutCandidateFailsOnce) {
    TransportAddress addr;
    addr.ip = "127.0.0.1";
    addr.port = 9;
    addr.protocol = NET_PROTOCOL_HTTP;
    OnUser([&] { IConnProvider::Instance()->Connect(&m_client, 1, &addr, 2, nullptr, 1); });
    ASSERT_TRUE(m_client.WaitReady());
    EXPECT_NE(0, m_client.m_result);
    EXPECT_EQ(nullptr, m_client.m_connection);
}

TEST_F(ConnProviderTest, AcceptedConnectionWithoutHandUnitIsDroppedAfter30s) {
    rttest::CFakeClock clock;
    TransportAddress addr = StartListener();
    // Kind 0 writes no hand unit: the accepted side waits.
    OnUser([&] { IConnProvider::Instance()->Connect(&m_client, 1, &addr, 0, nullptr, 1); });
    ASSERT_TRUE(m_client.WaitReady());
    ASSERT_EQ(0, m_client.m_result);
    size_t waiting = 0;
    for (int i = 0; i < 1000 && waiting == 0; ++i) {
        RunOnNet([] {});
        OnUser([&] { waiting = CRtIMConnProvider::Instance()->GetWaitingCount(); });
    }
    ASSERT_EQ(1u, waiting);

    clock.Advance(CRtTimeValue(25, 0));
    OnUser([&] { CRtIMConnProvider::Instance()->OnTimer(nullptr); });
    OnUser([&] { waiting = CRtIMConnProvider::Instance()->GetWaitingCount(); });
    EXPECT_EQ(1u, waiting);
    clock.Advance(CRtTimeValue(6, 0));
    OnUser([&] { CRtIMConnProvider::Instance()->OnTimer(nullptr); });
    OnUser([&] { waiting = CRtIMConnProvider::Instance()->GetWaitingCount(); });
    EXPECT_EQ(0u, waiting);
    EXPECT_EQ(0, m_server.m_ready);
}

TEST_F(ConnProviderTest, InvalidArgumentsAreRefused) {
    TransportAddress addr;
    int rv[3] = {};
    OnUser([&] {
        IConnProvider* p = IConnProvider::Instance();
        rv[0] = p->Connect(&m_client, 0, &addr, 2, nullptr, 1);
        rv[1] = p->Connect(&m_client, 1, nullptr, 2, nullptr, 1);
        rv[2] = p->Connect(nullptr, 1, &addr, 2, nullptr, 1);
    });
    for (int r : rv) EXPECT_EQ(RT_ERROR_INVALID_ARG, r);
}

}  // namespace
