#include "cmimconn.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "AcceptorPeers.h"
#include "ChildProcess.h"
#include "ConnectorListener.h"
#include "CryptoHex.h"
#include "NetNamespace.h"
#include "PduWire.h"
#include "RtMessageBlock.h"
#include "RtThread.h"
#include "RtThreadManager.h"
#include "TcpPeer.h"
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

    // True once aCount accepted connections wait for their hand unit.
    bool WaitWaiting(size_t aCount) {
        for (int pass = 0; pass < 1000; ++pass) {
            size_t waiting = 0;
            RunOnNet([] {});
            OnUser([&] { waiting = CRtIMConnProvider::Instance()->GetWaitingCount(); });
            if (waiting == aCount) return true;
        }
        return false;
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
    ASSERT_TRUE(WaitWaiting(1));
    size_t waiting = 0;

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

// Reliable TCP units as the wire carries them, written from the unit layouts.
std::string ConnReq(unsigned aConnTypeHigh) {
    return rttest::CWireBytes().U8('A').U16(aConnTypeHigh).U16(0).U16(0).U32(0);
}
std::string ConnResp(unsigned aChannel) {
    return rttest::CWireBytes().U8('B').I32(0).U16(aChannel).U16(0).U32(0x5EC0);
}
// "E" without an ack field, "F" and "G" with ack 0.
std::string DataUnit(char aType, std::string const& aPayload) {
    rttest::CWireBytes unit;
    unit.U8(static_cast<unsigned char>(aType));
    if (aType != 'E') unit.U16(0);
    return unit.U32(static_cast<uint32_t>(aPayload.size())).Raw(aPayload);
}
std::string HandUnit(unsigned char aKind) {
    return std::string("\xFF\xFE\xFD", 3) + static_cast<char>(aKind);
}

struct OutgoingCase {
    char const* m_pName;
    bool m_bData;  // ConnectData rather than Connect
    int m_nKind;
    unsigned m_nConnTypeHigh;  // of the request the provider's connection sends
    char m_cHandType;          // the hand unit goes acknowledged
    char m_cUserType;          // the user's data: the thread proxy sends it with need-ack
    bool m_bHandUnit;
};

// Names the case in test listings.
void PrintTo(OutgoingCase const& aCase, std::ostream* aOut) {
    *aOut << aCase.m_pName;
}

class ConnProviderOutgoingTest : public ConnProviderTest,
                                 public ::testing::WithParamInterface<OutgoingCase> {};

// Against a scripted server: the request names the framing the provider chose, the hand unit
// FF FE FD k is the first message (none for kind 0), and the user's data follows it.
TEST_P(ConnProviderOutgoingTest, HandUnitLeadsTheStream) {
    OutgoingCase const& c = GetParam();
    rttest::CConnectorListener listener;
    ASSERT_TRUE(listener.IsOk());
    TransportAddress addr;
    addr.ip = "127.0.0.1";
    addr.port = listener.Port();
    addr.protocol = NET_PROTOCOL_TCP;
    OnUser([&] {
        IConnProvider* p = IConnProvider::Instance();
        if (c.m_bData)
            p->ConnectData(&m_client, 1, &addr, c.m_nKind);
        else
            p->Connect(&m_client, 1, &addr, c.m_nKind, nullptr, 1);
    });
    int fd = listener.Accept();
    ASSERT_NE(-1, fd);
    EXPECT_EQ(rttest::ToHex(ConnReq(c.m_nConnTypeHigh)), rttest::ToHex(rttest::ReadExactly(fd, 11)));
    ASSERT_TRUE(rttest::WriteAll(fd, ConnResp(1)));
    ASSERT_TRUE(m_client.WaitReady());
    ASSERT_EQ(0, m_client.m_result);
    int rv = -1;
    OnUser([&] { rv = Send(m_client.m_connection, "x"); });
    EXPECT_EQ(0, rv);
    std::string expected = DataUnit(c.m_cUserType, "x");
    if (c.m_bHandUnit)
        expected = DataUnit(c.m_cHandType, HandUnit(static_cast<unsigned char>(c.m_nKind))) + expected;
    EXPECT_EQ(rttest::ToHex(expected), rttest::ToHex(rttest::ReadExactly(fd, expected.size())));
    ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ConnProviderOutgoingTest,
                         ::testing::Values(OutgoingCase{"ConnectKind2", false, 2, 0x1E, 'G', 'G', true},
                                           OutgoingCase{"ConnectKind0", false, 0, 0x1E, 'G', 'G', false},
                                           OutgoingCase{"ConnectDataKind3", true, 3, 0x06, 'E', 'E', true},
                                           OutgoingCase{"ConnectDataKind2", true, 2, 0x06, 'E', 'E', true}),
                         [](::testing::TestParamInfo<OutgoingCase> const& aInfo) {
                             return aInfo.param.m_pName;
                         });

struct AcceptedCase {
    char const* m_pName;
    std::vector<std::string> m_Messages;  // the first ones the peer sends
    int m_nKind3Ready;                    // times the kind-3 sink got the connection
};

// Names the case in test listings.
void PrintTo(AcceptedCase const& aCase, std::ostream* aOut) {
    *aOut << aCase.m_pName;
}

class ConnProviderAcceptedTest : public ConnProviderTest,
                                 public ::testing::WithParamInterface<AcceptedCase> {};

// A plain peer on the provider's listener: FF FE FD 03 hands the connection to the kind-3 sink, a
// kind nobody serves drops it at once, and a first message that is no hand unit leaves it waiting.
TEST_P(ConnProviderAcceptedTest, HandUnitRoutesTheConnection) {
    AcceptedCase const& c = GetParam();
    TransportAddress addr = StartListener();
    CRecorder kind3;
    OnUser([&] { IConnProvider::Instance()->Register(3, &kind3); });
    int fd = rttest::ConnectTcp(addr.port);
    ASSERT_NE(-1, fd);
    ASSERT_TRUE(rttest::WriteAll(fd, ConnReq(0x1E)));
    EXPECT_EQ(13u, rttest::ReadExactly(fd, 13).size());
    ASSERT_TRUE(WaitWaiting(1));
    for (std::string const& message : c.m_Messages) ASSERT_TRUE(rttest::WriteAll(fd, DataUnit('G', message)));
    if (c.m_nKind3Ready) {
        ASSERT_TRUE(kind3.WaitReady());
    }
    EXPECT_TRUE(WaitWaiting(0));
    OnUser([&] {
        EXPECT_EQ(c.m_nKind3Ready, kind3.m_ready);
        EXPECT_EQ(0, m_server.m_ready);
        kind3.Drop();
        IConnProvider::Instance()->Register(3, nullptr);
    });
    ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(
    Units, ConnProviderAcceptedTest,
    ::testing::Values(AcceptedCase{"Kind3", {HandUnit(3)}, 1}, AcceptedCase{"UnservedKind", {HandUnit(7)}, 0},
                      AcceptedCase{"NoHandUnitFirst", {HandUnit(3) + '\0', HandUnit(3)}, 1}),
    [](::testing::TestParamInfo<AcceptedCase> const& aInfo) { return aInfo.param.m_pName; });

// ---- the listen-port walk, inside a user and network namespace of its own

// A plain listener holding 127.0.0.1:aPort.
class CPortTaker {
public:
    explicit CPortTaker(unsigned short aPort) : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in addr = sockaddr_in();
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(aPort);
        m_bOk = m_fd != -1 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
                ::listen(m_fd, 1) == 0;
    }
    ~CPortTaker() {
        if (m_fd != -1) ::close(m_fd);
    }
    bool IsOk() const { return m_bOk; }

private:
    int m_fd;
    bool m_bOk = false;
};

class ConnProviderListenWalkTest : public ConnProviderTest {
protected:
    // Listen without an address on the learned local IP: the result, and the port listened on.
    int ListenAuto(unsigned short& aPort) {
        int rv = -1;
        OnUser([&] {
            CRtIMConnProvider* p = CRtIMConnProvider::Instance();
            p->SetLocalIp("127.0.0.1");
            rv = p->Listen(TransportAddress());
            TransportAddress listened;
            p->GetListenAddress(1, listened);
            aPort = listened.port;
            p->StopListen();
        });
        // The listeners close on the network thread.
        RunOnNet([] {});
        return rv;
    }
};

// With the local IP known, a listen without an address takes port 443; with 443 taken, 80; with
// both taken, p + 17, p + 34, ... from a random p in 1024..1154, giving up after the first port
// above 1499. Runs itself again in a namespace of its own, where 443 and 80 can be had.
TEST_F(ConnProviderListenWalkTest, TakesTheFirstFreeOf443And80ThenSteps) {
    RT_TEST_IN_NET_NAMESPACE();
    unsigned short port = 0;
    EXPECT_EQ(0, ListenAuto(port));
    EXPECT_EQ(443, port);

    CPortTaker taken443(443);
    ASSERT_TRUE(taken443.IsOk());
    EXPECT_EQ(0, ListenAuto(port));
    EXPECT_EQ(80, port);

    CPortTaker taken80(80);
    ASSERT_TRUE(taken80.IsOk());
    // The walk's start, drawn as the provider draws it from a generator seeded alike.
    long const seed = 20260101;
    ::srand48(seed);
    unsigned const start = (static_cast<unsigned>(::lrand48()) & 0xFFFF) % 131 + 1024;
    std::vector<std::unique_ptr<CPortTaker> > steps;
    for (unsigned p = start + 17; p < start + 51; p += 17) steps.emplace_back(new CPortTaker(p));
    ::srand48(seed);
    EXPECT_EQ(0, ListenAuto(port));
    EXPECT_EQ(start + 51, port);

    // Every step up to the first port above 1499 taken: the walk gives up.
    for (unsigned p = start + 51; p <= 1499 + 17; p += 17) {
        steps.emplace_back(new CPortTaker(p));
        if (p > 1499) break;
    }
    ::srand48(seed);
    EXPECT_NE(0, ListenAuto(port));
}

}  // namespace
