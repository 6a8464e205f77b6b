/*
 * Drives the UDP endpoint manager and its transports over real loopback sockets, checking which
 * transport gets which datagram, when a socket is shared or closed, and what the calls return.
 * Test bodies run on the test thread; the fixture's helpers carry calls to the manager and the
 * transports over to the network thread and bring the results back. CRecordingSinks collects
 * callbacks under a mutex, and a test waits there for a count before it compares contents.
 * References to the transports are kept until TearDown, so the raw pointers the tests use stay
 * valid even after a disconnect.
 */
#include "RtUdpEndpoint.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "RtConditionVariable.h"
#include "RtMessageBlock.h"
#include "RtThreadManager.h"
#include "TestEvents.h"
#include "TestSupport.h"
#include "UdpPeer.h"

namespace {

using Strings = std::vector<std::string>;

// The length is given because the first byte is zero: built from the literal alone, the string
// would end there and be empty.
std::string const kSync("\x00\xFF", 2);

// Callers capture stack variables by reference and read them on the next line, so this relies on
// RunOn returning only after the call has run.
void RunOnNet(std::function<void()> aCall) {
    rttest::RunOn(CRtThreadManager::Instance()->GetThreadEventQueue(CRtThreadManager::TT_NETWORK),
                  std::move(aCall));
}

CRtUdpEndpointManager* Manager() {
    return CRtUdpEndpointManager::Instance();
}

CRtInetAddr Loopback(unsigned short aPort) {
    return CRtInetAddr("127.0.0.1", aPort);
}

std::string Pattern(size_t aSize) {
    std::string data(aSize, '\0');
    // The step of 7 alone would repeat every 26 bytes; i / 251 shifts the sequence by one letter
    // after each 251 bytes. Index 1 gives 'h', and index 251 gives (1757 + 1) % 26 = 16, 'q',
    // where the plain step would give 'p'. A byte depends on its index only, so a shorter pattern
    // is a prefix of a longer one.
    for (size_t i = 0; i < aSize; ++i) data[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return data;
}

// Stands for the listener's identity only.
class CTestAcceptor : public IRtAcceptor {
public:
    // The count is constant because the object lives in the fixture or on a test's stack;
    // releasing it must not delete it.
    unsigned AddReference() override { return 1; }
    unsigned ReleaseReference() override { return 1; }
    int IsConnector() override { return 0; }
    int StartListen(IRtAcceptorConnectorSink*, CRtInetAddr const&) override { return RT_OK; }
    int StopListen(int) override { return RT_OK; }
};

// Records what transports and the listener report (network thread) for the test thread to await.
// As a listener does, it takes a reference on each accepted transport and opens it at once.
class CRecordingSinks : public IRtTransportSink, public IRtAcceptorConnectorSink {
public:
    // The pointers are not owned. An accepted transport stays alive through m_Accepted, which is
    // why a test may still use it after the indication.
    struct CIndication {
        int m_nReason;
        IRtTransport* m_pTransport;
        IRtAcceptorConnectorId* m_pId;
    };

    // Runs inside OnReceive after the datagram was recorded.
    std::function<void(IRtTransport*, std::string const&)> m_OnReceive;

    void OnReceive(CRtMessageBlock& aData, IRtTransport* aTransport, CRtTransportParameter* aParam) override {
        EXPECT_EQ(nullptr, aParam);
        std::string data = aData.FlattenChained();
        Record([&] { m_Received[aTransport].push_back(data); });
        // Called with the mutex released, so the callback may use the locking methods of this
        // class. A waiting test can already wake up while the callback is still running.
        if (m_OnReceive) m_OnReceive(aTransport, data);
    }
    void OnSend(IRtTransport*, CRtTransportParameter*) override { ADD_FAILURE() << "UDP raises no OnSend"; }
    void OnDisconnect(int aReason, IRtTransport* aTransport) override {
        Record([&] { m_Disconnects[aTransport].push_back(aReason); });
    }
    void OnConnectIndication(int aReason, IRtTransport* aTrpt, IRtAcceptorConnectorId* aRequestId) override {
        if (aReason == RT_OK && aTrpt) {
            // The reference is taken and the sink set before the indication is recorded, so a test
            // woken by WaitIndications finds a transport that is already held and open.
            m_Accepted.emplace_back(aTrpt);
            EXPECT_EQ(RT_OK, aTrpt->OpenWithSink(this));
        }
        Record([&] { m_Indications.push_back({aReason, aTrpt, aRequestId}); });
    }

    // Test thread.
    bool WaitReceived(IRtTransport* aTransport, size_t aCount) {
        // The count is a minimum. Tests compare the whole list afterwards, which also reveals a
        // datagram too many.
        return WaitFor([&] { return m_Received[aTransport].size() >= aCount; });
    }
    bool WaitIndications(size_t aCount) {
        return WaitFor([&] { return m_Indications.size() >= aCount; });
    }
    Strings ReceivedBy(IRtTransport* aTransport) {
        std::lock_guard<std::mutex> guard(m_Mutex);
        // The lookup inserts an empty list for a transport that has received nothing, so asking
        // about it is valid, but it changes the map and needs the lock.
        return m_Received[aTransport];
    }
    size_t ReceiveCount() {
        std::lock_guard<std::mutex> guard(m_Mutex);
        // Sums over all transports, so it also catches a delivery to one the test does not know
        // about.
        size_t count = 0;
        for (auto const& entry : m_Received) count += entry.second.size();
        return count;
    }
    std::vector<int> DisconnectsOf(IRtTransport* aTransport) {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_Disconnects[aTransport];
    }
    std::vector<CIndication> Indications() {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_Indications;
    }

    // Network thread.
    void DisconnectAccepted() {
        // Disconnects while the references are still held, then drops them. In TearDown the
        // listeners have been stopped before, so this can be a second disconnect for the same
        // transport.
        for (auto const& transport : m_Accepted) transport->Disconnect(0);
        m_Accepted.clear();
    }

private:
    template <class Change>
    void Record(Change aChange) {
        {
            std::lock_guard<std::mutex> guard(m_Mutex);
            aChange();
        }
        // Signalled after the lock is released, so that the woken thread does not run straight
        // into a mutex that is still held.
        m_Changed.Signal();
    }

    // Gives up after a generous limit so that a broken test fails instead of hanging.
    bool WaitFor(std::function<bool()> aPred) {
        for (;;) {
            {
                std::lock_guard<std::mutex> guard(m_Mutex);
                // The predicate runs under the mutex, which is not recursive: it must read the
                // members directly and not call ReceivedBy or the other locking getters.
                if (aPred()) return true;
            }
            // The limit is 20 seconds for each wait, not for the whole loop: every signal that
            // does not yet satisfy the predicate starts a new one.
            CRtTimeValue limit(20);
            if (RT_FAILED(m_Changed.Wait(&limit))) {
                std::lock_guard<std::mutex> guard(m_Mutex);
                // One last look after the failed wait, so a change that came in just at the limit
                // still counts.
                return aPred();
            }
        }
    }

    // Guards m_Received, m_Disconnects and m_Indications. m_Accepted is left out because only the
    // network thread touches it.
    std::mutex m_Mutex;
    CRtEventThread m_Changed;
    // Keyed by address, so records stay apart only while the transports are kept alive; a freed
    // address could be used again by a later transport.
    std::map<IRtTransport*, Strings> m_Received;
    std::map<IRtTransport*, std::vector<int>> m_Disconnects;
    std::vector<CIndication> m_Indications;
    std::vector<CRtAutoPtr<IRtTransport>> m_Accepted;
};

class UdpEndpointTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Everything is taken down on the network thread while m_Sinks still exists, since the
        // transports hold a pointer to it. An address that a test has stopped itself is stopped
        // here once more.
        RunOnNet([this] {
            for (CRtInetAddr const& local : m_Listening) Manager()->StopListen(local);
            m_Sinks.DisconnectAccepted();
            for (auto const& transport : m_Connected) transport->Disconnect(0);
            m_Connected.clear();
        });
        // The deferred deletions run before the test ends.
        RunOnNet([] {});
    }

    // The manager's result; on success the transport is held by the test and opened with m_Sinks.
    int ConnectResult(unsigned short aPeerPort, CRtInetAddr const* aLocal, CRtTransportUdp** aOut = nullptr) {
        int rv = -1;
        RunOnNet([&] {
            CRtTransportUdp* pTransport = nullptr;
            rv = Manager()->Connect(Loopback(aPeerPort), aLocal, pTransport);
            // On failure nothing is stored and aOut keeps its value, which is null for Connect, so
            // the callers' ASSERT_TRUE ends the test.
            if (RT_FAILED(rv)) return;
            m_Connected.emplace_back(pTransport);
            // Opened in the same network-thread call as the connect, so no datagram can be read in
            // between for a transport that has no sink yet.
            EXPECT_EQ(RT_OK, pTransport->OpenWithSink(&m_Sinks));
            if (aOut) *aOut = pTransport;
        });
        return rv;
    }

    CRtTransportUdp* Connect(unsigned short aPeerPort, CRtInetAddr const* aLocal) {
        CRtTransportUdp* pTransport = nullptr;
        EXPECT_EQ(RT_OK, ConnectResult(aPeerPort, aLocal, &pTransport));
        return pTransport;
    }

    int StartListen(CRtInetAddr const& aLocal, int aSyncOnly = 0, IRtAcceptor* aAcceptor = nullptr) {
        int rv = -1;
        RunOnNet([&] {
            rv = Manager()->StartListen(aAcceptor ? aAcceptor : &m_Acceptor, &m_Sinks, aLocal, aSyncOnly);
        });
        // Only a successful start is remembered for TearDown; a refused one, as with a second
        // acceptor on the same address, leaves nothing to stop.
        if (RT_SUCCEEDED(rv)) m_Listening.push_back(aLocal);
        return rv;
    }

    void StopListen(CRtInetAddr const& aLocal) {
        RunOnNet([&] { Manager()->StopListen(aLocal); });
    }

    // With aTake at 0 the caller keeps the chain. With 1 a successful send hands it to the
    // transport, so the block must then come from the heap.
    int Send(IRtTransport* aTransport, CRtMessageBlock& aData, int aTake = 0) {
        int rv = -1;
        RunOnNet([&] { rv = aTransport->SendData(aData, 0, aTake); });
        return rv;
    }

    int Send(IRtTransport* aTransport, std::string const& aData) {
        unsigned size = static_cast<unsigned>(aData.size());
        // Wraps the string's bytes without copying them, which works because the send has finished
        // before this function returns. The size is passed twice, as the capacity and as the
        // length already filled.
        CRtMessageBlock block(size, aData.data(), CRtMessageBlock::WRAPS_CALLER_DATA, size);
        return Send(aTransport, block);
    }

    int GetOption(IRtTransport* aTransport, unsigned aCommand, void* aArg) {
        int rv = -1;
        RunOnNet([&] { rv = aTransport->GetOption(aCommand, aArg); });
        return rv;
    }

    int SetOption(IRtTransport* aTransport, unsigned aCommand, void* aArg) {
        int rv = -1;
        RunOnNet([&] { rv = aTransport->SetOption(aCommand, aArg); });
        return rv;
    }

    CRtInetAddr LocalAddrOf(IRtTransport* aTransport) {
        CRtInetAddr local;
        EXPECT_EQ(RT_OK, GetOption(aTransport, RT_OPT_TRANSPORT_LOCAL_ADDR, &local));
        return local;
    }

    unsigned short PeerPortOf(IRtTransport* aTransport) {
        CRtInetAddr peer;
        EXPECT_EQ(RT_OK, GetOption(aTransport, RT_OPT_TRANSPORT_PEER_ADDR, &peer));
        return peer.GetPort();
    }

    int FdOf(IRtTransport* aTransport) {
        int fd = -1;
        EXPECT_EQ(RT_OK, GetOption(aTransport, RT_OPT_TRANSPORT_FD, &fd));
        return fd;
    }

    // Not attached to an endpoint any more.
    bool HasLeft(IRtTransport* aTransport) {
        // The type query serves as a probe because it needs nothing but an attached endpoint. The
        // transport must still be referenced, as this calls into it.
        unsigned type = 0;
        return GetOption(aTransport, RT_OPT_TRANSPORT_TRAN_TYPE, &type) == RT_ERROR_NETWORK_SOCKET_CLOSE;
    }

    // Declared first and therefore destroyed last, after the members that hold references to
    // transports reporting to it.
    CRecordingSinks m_Sinks;
    CTestAcceptor m_Acceptor;
    // Port 0 lets the system choose a free port; tests read the real one back with LocalAddrOf
    // before they send to it.
    CRtInetAddr const m_AnyLoopbackPort = Loopback(0);
    // Keeps each connected transport alive after its Disconnect, so that tests can check what a
    // detached one answers.
    std::vector<CRtAutoPtr<CRtTransportUdp>> m_Connected;
    std::vector<CRtInetAddr> m_Listening;
};

TEST_F(UdpEndpointTest, PeersOfOneLocalAddressShareOneSocketAndGetOnlyTheirOwnDatagrams) {
    rttest::CUdpPeer a, b;
    CRtTransportUdp* ta = Connect(a.Port(), &m_AnyLoopbackPort);
    ASSERT_TRUE(ta);
    CRtInetAddr local = LocalAddrOf(ta);
    unsigned short port = local.GetPort();
    ASSERT_NE(0, port);
    // The first transport asked for port 0, the second names the port that was chosen. Sharing the
    // descriptor therefore shows that the endpoint is found by its bound address, not by the
    // requested one.
    CRtTransportUdp* tb = Connect(b.Port(), &local);
    ASSERT_TRUE(tb);
    EXPECT_EQ(FdOf(ta), FdOf(tb));
    // Local address and peer together decide who gets a datagram, so a second transport for the
    // same pair has to be refused.
    EXPECT_EQ(RT_ERROR_FOUND, ConnectResult(a.Port(), &local));
    EXPECT_EQ(a.Port(), PeerPortOf(ta));
    EXPECT_EQ(b.Port(), PeerPortOf(tb));

    ASSERT_TRUE(a.SendTo(port, "a1"));
    ASSERT_TRUE(b.SendTo(port, "b1"));
    ASSERT_TRUE(a.SendTo(port, "a2"));
    ASSERT_TRUE(m_Sinks.WaitReceived(ta, 2));
    ASSERT_TRUE(m_Sinks.WaitReceived(tb, 1));
    EXPECT_EQ((Strings{"a1", "a2"}), m_Sinks.ReceivedBy(ta));
    EXPECT_EQ((Strings{"b1"}), m_Sinks.ReceivedBy(tb));

    // Replies leave from the shared port, each to its own peer.
    EXPECT_EQ(RT_OK, Send(ta, "to-a"));
    EXPECT_EQ(RT_OK, Send(tb, "to-b"));
    std::string got;
    unsigned short from = 0;
    ASSERT_TRUE(a.Recv(got, &from));
    EXPECT_EQ("to-a", got);
    EXPECT_EQ(port, from);
    ASSERT_TRUE(b.Recv(got, &from));
    EXPECT_EQ("to-b", got);
    EXPECT_EQ(port, from);

    // A buffer size set through one peer is the shared socket's.
    int before = 0, size = 50000, seen = 0;
    ASSERT_EQ(RT_OK, GetOption(tb, RT_OPT_TRANSPORT_RCV_BUF_LEN, &before));
    ASSERT_EQ(RT_OK, SetOption(ta, RT_OPT_TRANSPORT_RCV_BUF_LEN, &size));
    ASSERT_EQ(RT_OK, GetOption(tb, RT_OPT_TRANSPORT_RCV_BUF_LEN, &seen));
    // Compared with the earlier value and not with 50000, because the kernel may adjust the size
    // it is asked for; Linux, for example, doubles it.
    EXPECT_NE(before, seen);
}

TEST_F(UdpEndpointTest, ConnectWithoutLocalAddressOpensSocketOfItsOwn) {
    rttest::CUdpPeer a;
    CRtTransportUdp* t1 = Connect(a.Port(), nullptr);
    // The same peer twice is fine here: with a socket each, the local ports differ and the pairs
    // stay distinct.
    CRtTransportUdp* t2 = Connect(a.Port(), nullptr);
    ASSERT_TRUE(t1 && t2);
    EXPECT_NE(FdOf(t1), FdOf(t2));
    EXPECT_NE(LocalAddrOf(t1).GetPort(), LocalAddrOf(t2).GetPort());
}

TEST_F(UdpEndpointTest, LastTransportLeavingClosesSocketAndNextUseOpensNewOne) {
    rttest::CUdpPeer a;
    CRtTransportUdp* first = Connect(a.Port(), &m_AnyLoopbackPort);
    ASSERT_TRUE(first);
    CRtInetAddr local = LocalAddrOf(first);
    RunOnNet([&] { first->Disconnect(0); });

    EXPECT_TRUE(HasLeft(first));
    int size = 50000;
    EXPECT_EQ(RT_ERROR_NETWORK_SOCKET_CLOSE, SetOption(first, RT_OPT_TRANSPORT_RCV_BUF_LEN, &size));
    // Sending and option calls report the detached state with different codes, and both are pinned
    // here.
    EXPECT_EQ(RT_ERROR_NOT_INITIALIZED, Send(first, "late"));

    // Binding the same port again works only because the old socket is closed.
    CRtTransportUdp* second = Connect(a.Port(), &local);
    ASSERT_TRUE(second);
    EXPECT_EQ(local.GetPort(), LocalAddrOf(second).GetPort());
    ASSERT_TRUE(a.SendTo(local.GetPort(), "hello"));
    ASSERT_TRUE(m_Sinks.WaitReceived(second, 1));
    EXPECT_EQ((Strings{"hello"}), m_Sinks.ReceivedBy(second));
    EXPECT_TRUE(m_Sinks.ReceivedBy(first).empty());
    // The user's own Disconnect raises nothing.
    EXPECT_TRUE(m_Sinks.DisconnectsOf(first).empty());
}

TEST_F(UdpEndpointTest, ListenerMakesOneTransportPerUnknownSender) {
    unsigned short port = rttest::FreeUdpPort();
    ASSERT_EQ(RT_OK, StartListen(Loopback(port)));
    CTestAcceptor other;
    // The address already has a listener, so a different acceptor is turned away and the first one
    // stays in charge.
    EXPECT_EQ(RT_ERROR_ALREADY_INITIALIZED, StartListen(Loopback(port), 0, &other));

    rttest::CUdpPeer a, b;
    ASSERT_TRUE(a.SendTo(port, "a1"));
    // Waiting here before the second peer sends fixes the order: indications[0] belongs to a and
    // indications[1] to b.
    ASSERT_TRUE(m_Sinks.WaitIndications(1));
    ASSERT_TRUE(b.SendTo(port, "b1"));
    ASSERT_TRUE(a.SendTo(port, "a2"));
    ASSERT_TRUE(m_Sinks.WaitIndications(2));

    std::vector<CRecordingSinks::CIndication> indications = m_Sinks.Indications();
    ASSERT_EQ(2u, indications.size());
    IRtTransport* ta = indications[0].m_pTransport;
    IRtTransport* tb = indications[1].m_pTransport;
    for (auto const& indication : indications) {
        EXPECT_EQ(RT_OK, indication.m_nReason);
        EXPECT_EQ(&m_Acceptor, indication.m_pId);
    }
    ASSERT_TRUE(m_Sinks.WaitReceived(ta, 2));
    ASSERT_TRUE(m_Sinks.WaitReceived(tb, 1));
    EXPECT_EQ((Strings{"a1", "a2"}), m_Sinks.ReceivedBy(ta));
    EXPECT_EQ((Strings{"b1"}), m_Sinks.ReceivedBy(tb));
    EXPECT_EQ(a.Port(), PeerPortOf(ta));
    EXPECT_EQ(b.Port(), PeerPortOf(tb));
    // Three datagrams came from two senders: "a2" went to the transport made for "a1" and raised
    // no further indication.
    EXPECT_EQ(2u, m_Sinks.Indications().size());

    EXPECT_EQ(RT_OK, Send(tb, "to-b"));
    std::string got;
    ASSERT_TRUE(b.Recv(got));
    EXPECT_EQ("to-b", got);
}

TEST_F(UdpEndpointTest, SyncOnlyListenerAcceptsAnUnknownSenderOnlyWithTheSyncDatagram) {
    unsigned short port = rttest::FreeUdpPort();
    ASSERT_EQ(RT_OK, StartListen(Loopback(port), 1));
    // Near misses of the sync datagram: other text, its first byte alone, the two bytes swapped,
    // one byte too many, and a wrong second byte. Accepting any of them would mean that length or
    // content is not fully compared.
    std::string const notSync[] = {"ab", std::string(1, '\0'), std::string("\xFF\x00", 2),
                                   std::string("\x00\xFF\x00", 3), std::string("\x00\xFE", 2)};
    size_t accepted = 0;
    for (std::string const& first : notSync) {
        SCOPED_TRACE(testing::PrintToString(first));
        rttest::CUdpPeer peer;
        ASSERT_TRUE(peer.SendTo(port, first));
        // Sent from the same socket after the wrong datagram. The peer is accepted now, so the
        // earlier drop has not barred it, and its transport holds the sync datagram alone.
        ASSERT_TRUE(peer.SendTo(port, kSync));
        // Round n waits for n indications, so back() is the transport of this round's peer.
        ASSERT_TRUE(m_Sinks.WaitIndications(++accepted));
        IRtTransport* transport = m_Sinks.Indications().back().m_pTransport;
        ASSERT_TRUE(m_Sinks.WaitReceived(transport, 1));
        EXPECT_EQ((Strings{kSync}), m_Sinks.ReceivedBy(transport));
        EXPECT_EQ(peer.Port(), PeerPortOf(transport));
    }
    EXPECT_EQ(accepted, m_Sinks.Indications().size());
}

TEST_F(UdpEndpointTest, EndpointThatDoesNotListenDropsUnknownSenders) {
    rttest::CUdpPeer known, stranger;
    CRtTransportUdp* transport = Connect(known.Port(), &m_AnyLoopbackPort);
    ASSERT_TRUE(transport);
    unsigned short port = LocalAddrOf(transport).GetPort();

    // One socket read in order: the stranger's datagram was handled before the known one arrives.
    ASSERT_TRUE(stranger.SendTo(port, "stranger"));
    ASSERT_TRUE(known.SendTo(port, "known"));
    ASSERT_TRUE(m_Sinks.WaitReceived(transport, 1));
    EXPECT_EQ((Strings{"known"}), m_Sinks.ReceivedBy(transport));
    // The total over all transports shows that the stranger's datagram was not handed to any other
    // transport either.
    EXPECT_EQ(1u, m_Sinks.ReceiveCount());
    EXPECT_TRUE(m_Sinks.Indications().empty());
}

TEST_F(UdpEndpointTest, StopListenDisconnectsAcceptedTransportsAndKeepsConnectedOnes) {
    rttest::CUdpPeer connectedPeer, acceptedPeer;
    CRtTransportUdp* connected = Connect(connectedPeer.Port(), &m_AnyLoopbackPort);
    ASSERT_TRUE(connected);
    CRtInetAddr local = LocalAddrOf(connected);
    // Listening starts on an address that already has a connected transport; it joins that socket,
    // as the equal descriptors below confirm.
    ASSERT_EQ(RT_OK, StartListen(local));

    ASSERT_TRUE(acceptedPeer.SendTo(local.GetPort(), "hello"));
    ASSERT_TRUE(m_Sinks.WaitIndications(1));
    IRtTransport* accepted = m_Sinks.Indications().front().m_pTransport;
    ASSERT_TRUE(m_Sinks.WaitReceived(accepted, 1));
    EXPECT_EQ(FdOf(connected), FdOf(accepted));

    StopListen(local);
    EXPECT_TRUE(HasLeft(accepted));
    // Stopping detaches the accepted transport without an OnDisconnect, just as the user's own
    // Disconnect does.
    EXPECT_TRUE(m_Sinks.DisconnectsOf(accepted).empty());
    EXPECT_FALSE(HasLeft(connected));

    // No longer listening: the accepted peer is now a stranger.
    ASSERT_TRUE(acceptedPeer.SendTo(local.GetPort(), "late"));
    // Sent after "late" to the same socket, so once this one has arrived the stranger's datagram
    // has been dealt with and the checks below are conclusive.
    ASSERT_TRUE(connectedPeer.SendTo(local.GetPort(), "still here"));
    ASSERT_TRUE(m_Sinks.WaitReceived(connected, 1));
    EXPECT_EQ((Strings{"still here"}), m_Sinks.ReceivedBy(connected));
    EXPECT_EQ((Strings{"hello"}), m_Sinks.ReceivedBy(accepted));
    EXPECT_EQ(1u, m_Sinks.Indications().size());
    EXPECT_EQ(RT_OK, Send(connected, "out"));
    std::string got;
    ASSERT_TRUE(connectedPeer.Recv(got));
    EXPECT_EQ("out", got);
}

TEST_F(UdpEndpointTest, ListeningAgainRightAfterStopSucceeds) {
    // In one network-thread call, before any deferred deletion: a fixed port must have been released
    // by the stop, and port 0 must have left the manager under the key it was registered under.
    for (unsigned short port : {rttest::FreeUdpPort(), static_cast<unsigned short>(0)}) {
        SCOPED_TRACE(port);
        CRtInetAddr local = Loopback(port);
        // Calls the manager directly, because each fixture helper is a network-thread call of its
        // own and deferred deletions could run between them. Nothing enters m_Listening this way,
        // so both starts are stopped here.
        RunOnNet([&] {
            ASSERT_EQ(RT_OK, Manager()->StartListen(&m_Acceptor, &m_Sinks, local, 0));
            Manager()->StopListen(local);
            EXPECT_EQ(RT_OK, Manager()->StartListen(&m_Acceptor, &m_Sinks, local, 0));
            Manager()->StopListen(local);
        });
    }
}

TEST_F(UdpEndpointTest, EmptyChainSendsNothingAndSucceeds) {
    rttest::CUdpPeer peer;
    CRtTransportUdp* transport = Connect(peer.Port(), &m_AnyLoopbackPort);
    ASSERT_TRUE(transport);
    CRtMessageBlock empty(0u);
    EXPECT_EQ(RT_OK, Send(transport, empty));
    // Handed over with the 0 result: freed by the transport (the leak checker watches).
    CRtMessageBlock* pTaken = empty.DuplicateChained();
    ASSERT_TRUE(pTaken);
    EXPECT_EQ(RT_OK, Send(transport, *pTaken, 1));

    // UDP can carry a datagram of length zero, and the peer would have received it first. Reading
    // "x" as the first datagram shows that the two empty sends put nothing on the wire.
    EXPECT_EQ(RT_OK, Send(transport, "x"));
    std::string got;
    ASSERT_TRUE(peer.Recv(got));
    EXPECT_EQ("x", got);
}

TEST_F(UdpEndpointTest, ChainGoesOutAsOneDatagramOfAtMost1024Segments) {
    // The last case offers 1030 segments, 10300 bytes. The first 1024 segments go out, 10240
    // bytes, and the remaining 60 bytes are dropped although the send still returns RT_OK.
    struct {
        size_t m_nSegments;
        size_t m_nSentBytes;
    } const cases[] = {{3, 3 * 10}, {1024, 1024 * 10}, {1030, 1024 * 10}};
    rttest::CUdpPeer peer;
    CRtTransportUdp* transport = Connect(peer.Port(), &m_AnyLoopbackPort);
    ASSERT_TRUE(transport);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.m_nSegments);
        std::string data = Pattern(c.m_nSegments * 10);
        std::vector<std::unique_ptr<CRtMessageBlock>> segments;
        for (size_t i = 0; i < c.m_nSegments; ++i) {
            segments.emplace_back(new CRtMessageBlock(10, data.data() + i * 10, 0, 10));
            if (i > 0) segments[i - 1]->Append(segments[i].get());
        }
        // aTake stays 0 since the unique_ptrs own the segments; handing the chain over would free
        // them twice.
        EXPECT_EQ(RT_OK, Send(transport, *segments.front()));
        std::string got;
        ASSERT_TRUE(peer.Recv(got));
        EXPECT_EQ(data.substr(0, c.m_nSentBytes), got);
    }
}

TEST_F(UdpEndpointTest, DatagramLongerThanReceiveBufferIsCut) {
    rttest::CUdpPeer peer;
    CRtTransportUdp* transport = Connect(peer.Port(), &m_AnyLoopbackPort);
    ASSERT_TRUE(transport);
    unsigned short port = LocalAddrOf(transport).GetPort();
    // 16384 bytes just fit. Of the 20000 bytes the first 16384 are delivered, and the other 3616
    // are lost instead of arriving as a second piece.
    for (size_t size : {size_t(16384), size_t(20000)}) {
        ASSERT_TRUE(peer.SendTo(port, Pattern(size)));
    }
    ASSERT_TRUE(m_Sinks.WaitReceived(transport, 2));
    EXPECT_EQ((Strings{Pattern(16384), Pattern(16384)}), m_Sinks.ReceivedBy(transport));
}

TEST_F(UdpEndpointTest, OptionsAnswerForTheSharedSocket) {
    rttest::CUdpPeer peer;
    CRtTransportUdp* transport = Connect(peer.Port(), &m_AnyLoopbackPort);
    ASSERT_TRUE(transport);
    unsigned type = 0;
    int alive = 0, tos = 0x10, value = 1;
    EXPECT_EQ(RT_OK, GetOption(transport, RT_OPT_TRANSPORT_TRAN_TYPE, &type));
    EXPECT_EQ(static_cast<unsigned>(RT_TRANSPORT_TYPE_UDP), type);
    EXPECT_EQ(RT_OK, GetOption(transport, RT_OPT_TRANSPORT_SOCK_ALIVE, &alive));
    EXPECT_EQ(1, alive);
    EXPECT_EQ(RT_OK, SetOption(transport, RT_OPT_TRANSPORT_TOS, &tos));
    // Two kinds of refusal share one result: commands that this transport does not support in that
    // direction, and supported commands with a null argument.
    struct {
        bool m_bSet;
        unsigned m_nCommand;
        void* m_pArg;
    } const refused[] = {{true, RT_OPT_TRANSPORT_TCP_KEEPALIVE, &value},
                         {false, RT_OPT_LOWER_TRANSPORT, &value},
                         {true, RT_OPT_TRANSPORT_RCV_BUF_LEN, nullptr},
                         {false, RT_OPT_TRANSPORT_FD, nullptr}};
    for (auto const& c : refused) {
        SCOPED_TRACE(c.m_nCommand);
        int rv = c.m_bSet ? SetOption(transport, c.m_nCommand, c.m_pArg)
                          : GetOption(transport, c.m_nCommand, c.m_pArg);
        EXPECT_EQ(RT_ERROR_INVALID_ARG, rv);
    }
}

TEST_F(UdpEndpointTest, RatesCountEveryByteDeliveredAndSent) {
    rttest::CFakeClock clock;
    rttest::CUdpPeer peer;
    CRtTransportUdp* transport = Connect(peer.Port(), &m_AnyLoopbackPort);
    ASSERT_TRUE(transport);
    unsigned short port = LocalAddrOf(transport).GetPort();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(peer.SendTo(port, Pattern(100)));
    // All three datagrams must be counted before the clock moves, or the received rate below would
    // miss some of their bytes.
    ASSERT_TRUE(m_Sinks.WaitReceived(transport, 3));
    for (int i = 0; i < 2; ++i) ASSERT_EQ(RT_OK, Send(transport, Pattern(50)));

    clock.Advance(CRtTimeValue(2));
    unsigned received = 0, sent = 0;
    EXPECT_EQ(RT_OK, GetOption(transport, RT_OPT_TRANSPORT_RECV_RATE, &received));
    EXPECT_EQ(RT_OK, GetOption(transport, RT_OPT_TRANSPORT_SEND_RATE, &sent));
    // Rates are bytes per second worked out from milliseconds: 3 * 100 bytes over 2000 ms give
    // 150, and 2 * 50 bytes sent give 50.
    EXPECT_EQ(300u * 1000 / 2000, received);
    EXPECT_EQ(100u * 1000 / 2000, sent);
}

TEST_F(UdpEndpointTest, ReceiveErrorNeverDisconnectsThePeerOfAnEarlierDatagram) {
    rttest::CUdpPeer live;
    unsigned short closedPort = rttest::FreeUdpPort();
    // A fixed port: it stays bound when the test connects the socket below.
    CRtInetAddr local = Loopback(rttest::FreeUdpPort());
    CRtTransportUdp* toLive = Connect(live.Port(), &local);
    CRtTransportUdp* toClosed = Connect(closedPort, &local);
    ASSERT_TRUE(toLive && toClosed);
    int fd = FdOf(toLive);

    // While the live peer's datagram is being delivered, a send to the closed port is refused; the
    // socket, connected to that port for the test, reports the refusal to its next receive.
    bool errorPending = false;
    m_Sinks.m_OnReceive = [&](IRtTransport* aTransport, std::string const&) {
        // Runs once, and only for the live peer's datagram, while that delivery is still on the
        // stack.
        if (aTransport != toLive || errorPending) return;
        sockaddr_in closed = sockaddr_in();
        closed.sin_family = AF_INET;
        closed.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        closed.sin_port = htons(closedPort);
        // An unconnected UDP socket on Linux does not normally report a refused send; connecting
        // it to the closed port makes the kernel raise the error on this descriptor. A failed
        // ASSERT in here leaves only the lambda, and errorPending then stays false.
        ASSERT_EQ(0, ::connect(fd, reinterpret_cast<sockaddr*>(&closed), sizeof(closed)));
        CRtMessageBlock probe(5, "probe", CRtMessageBlock::WRAPS_CALLER_DATA, 5);
        // Already on the network thread, so the transport is called directly and not through the
        // Send helper.
        ASSERT_EQ(RT_OK, toClosed->SendData(probe));
        // No events are requested because poll reports POLLERR regardless. Waiting up to 5 seconds
        // makes sure the error is pending before this delivery returns and the endpoint reads
        // again.
        pollfd pfd = {fd, 0, 0};
        errorPending = ::poll(&pfd, 1, 5000) == 1 && (pfd.revents & POLLERR);
    };
    ASSERT_TRUE(live.SendTo(local.GetPort(), "hello"));
    ASSERT_TRUE(m_Sinks.WaitReceived(toLive, 1));
    // WaitReceived can return while the callback is still running, as the datagram is recorded
    // first. This empty call queues behind the delivery, so errorPending is final when it is read
    // below.
    RunOnNet([] {});

    ASSERT_TRUE(errorPending);
    EXPECT_TRUE(m_Sinks.DisconnectsOf(toLive).empty());
    EXPECT_FALSE(HasLeft(toLive));
    // This system names no peer with the error, so none is disconnected.
    EXPECT_TRUE(m_Sinks.DisconnectsOf(toClosed).empty());
}

}  // namespace
