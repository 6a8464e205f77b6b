/*
 * Drives a TCP transport over a real connected socket pair and checks what reaches its sink, its
 * caller and the peer end. Make puts the near descriptor into a transport on the network thread;
 * Send, GetOption and SetOption run each call there and wait for its result, while the test body
 * plays the peer with plain socket calls. The sink records on the network thread and signals the
 * events a test waits for. TearDown disconnects, drops the reference and waits for the deletion,
 * because the transport uses the sink and the event that belong to the fixture.
 */
#include "RtTransportTcp.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "RtConditionVariable.h"
#include "RtMessageBlock.h"
#include "RtThreadManager.h"
#include "TcpPeer.h"
#include "TestEvents.h"
#include "TestSupport.h"

namespace {

IRtEventQueue* NetworkQueue() {
    return CRtThreadManager::Instance()->GetThreadEventQueue(CRtThreadManager::TT_NETWORK);
}

IRtReactor* NetworkReactor() {
    return CRtThreadManager::Instance()->GetThreadReactor(CRtThreadManager::TT_NETWORK);
}

// Returns after aCall has run, so callers may capture locals by reference and read the results
// straight away.
void RunOnNet(std::function<void()> aCall) {
    rttest::RunOn(NetworkQueue(), std::move(aCall));
}

// Two round trips through the network thread: every socket event pending before the first has
// been served by the end of the second.
void DrainNetworkThread() {
    RunOnNet([] {});
    RunOnNet([] {});
}

// The i / 251 term shifts the letters by one every 251 bytes, so the 26-letter cycle does not
// repeat evenly and a lost or swapped stretch shows. Byte 0 is 'a', byte 1 is 'h', and byte 251 is
// (1757 + 1) % 26 = 16, a 'q'.
std::string Pattern(size_t aSize) {
    std::string data(aSize, '\0');
    for (size_t i = 0; i < aSize; ++i) data[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return data;
}

// A heap chain of DUPLICATED segments holding aData cut into aSegments pieces, as a caller that
// hands its data over (take set) would build it.
CRtMessageBlock* MakeChain(std::string const& aData, size_t aSegments) {
    // Rounded up, so that at most aSegments pieces come out: 24000 bytes in 3000 pieces give 8
    // each, but 10 bytes in 6 pieces give five of 2. aData must not be empty, since the return
    // below needs a first piece.
    size_t piece = (aData.size() + aSegments - 1) / aSegments;
    std::vector<std::unique_ptr<CRtMessageBlock>> wraps;
    for (size_t pos = 0; pos < aData.size(); pos += piece) {
        unsigned len = static_cast<unsigned>(std::min(piece, aData.size() - pos));
        wraps.emplace_back(new CRtMessageBlock(len, aData.data() + pos, 0, len));
        // Each piece is hung onto the one before it, which keeps the chain in the order of the
        // data.
        if (wraps.size() > 1) wraps[wraps.size() - 2]->Append(wraps.back().get());
    }
    // The wrapping blocks die with the vector, so the caller gets a duplicate of the chain and has
    // to hand it over or destroy it.
    return wraps.front()->DuplicateChained();
}

size_t CountSegments(CRtMessageBlock const* aChain) {
    size_t n = 0;
    for (; aChain; aChain = aChain->GetNext()) ++n;
    return n;
}

// Records what the transport reports. The callbacks run on the network thread, so the plain fields
// are read there or after waiting for one of the events; m_nOnSend is atomic because a test also
// reads it directly.
class CRecordingSink : public IRtTransportSink {
public:
    void OnReceive(CRtMessageBlock& aData, IRtTransport* aTransport, CRtTransportParameter* aParam) override {
        EXPECT_EQ(nullptr, aParam);
        m_pLastTransport = aTransport;
        m_Sizes.push_back(aData.GetChainedLength());
        m_strReceived += aData.FlattenChained();
        // The total counts from the start. A test that waits a second time first raises
        // m_nWantBytes, for example from 6000 to 7000 for another 1000 bytes.
        if (m_strReceived.size() >= m_nWantBytes) m_Received.Signal();
    }
    void OnSend(IRtTransport* aTransport, CRtTransportParameter* aParam) override {
        EXPECT_EQ(nullptr, aParam);
        m_pLastTransport = aTransport;
        ++m_nOnSend;
        // The hook runs before the signal, so its effects are complete when the waiting test wakes
        // up. It may call SendData again.
        if (m_OnSend) m_OnSend();
        m_Sent.Signal();
    }
    void OnDisconnect(int aReason, IRtTransport* aTransport) override {
        m_pLastTransport = aTransport;
        m_Reasons.push_back(aReason);
        // The hook may drop the last reference to the transport; what follows touches the sink
        // alone.
        if (m_OnDisconnect) m_OnDisconnect();
        m_Disconnected.Signal();
    }

    // Signals m_Received once this many bytes arrived in all.
    size_t m_nWantBytes = 1;
    std::string m_strReceived;
    std::vector<unsigned> m_Sizes;
    std::atomic<int> m_nOnSend{0};
    std::vector<int> m_Reasons;
    IRtTransport* m_pLastTransport = nullptr;
    std::function<void()> m_OnSend;
    std::function<void()> m_OnDisconnect;
    CRtEventThread m_Received;
    CRtEventThread m_Sent;
    CRtEventThread m_Disconnected;
};

// Tells when the deferred deletion has happened.
class CTestTransportTcp : public CRtTransportTcp {
public:
    CTestTransportTcp(IRtReactor* aReactor, CRtEventThread* aDeleted)
        : CRtTransportTcp(aReactor), m_pDeleted(aDeleted) {}
    ~CTestTransportTcp() override { m_pDeleted->Signal(); }

private:
    CRtEventThread* m_pDeleted;
};

// Holds the socket pair, the transport on its near end and the sink. A test that gives up the
// transport's reference itself must set m_pTransport to null, or TearDown would release it a
// second time.
class TcpTransportTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (!m_pTransport) return;
        RunOnNet([this] {
            // Some tests have disconnected already, so this relies on a repeated Disconnect being
            // harmless.
            m_pTransport->Disconnect(0);
            m_pTransport->ReleaseReference();
        });
        // Releasing need not delete at once, and the members of the fixture must not go before the
        // transport.
        m_Deleted.Wait();
    }

    // A transport on the near end of a fresh pair, holding one reference; opened with m_Sink
    // (registered with the reactor) unless told otherwise.
    void Make(rttest::CTcpPairOptions const& aOptions = rttest::CTcpPairOptions(), bool aOpen = true) {
        m_pPair.reset(new rttest::CTcpPair(aOptions));
        ASSERT_TRUE(m_pPair->IsOk());
        // The pair gives the descriptor away here and the transport's Disconnect closes it. m_nFd
        // stays as a plain copy for calls made past the transport.
        m_nFd = m_pPair->TakeNear();
        RunOnNet([&] {
            m_pTransport = new CTestTransportTcp(NetworkReactor(), &m_Deleted);
            m_pTransport->AddReference();
            // The handle has to be in place before OpenWithSink, which sets socket options on it
            // and registers it with the reactor.
            m_pTransport->GetPeer().SetHandle(m_nFd);
            // Without opening, nothing watches the socket: the peer can close or data can wait
            // without the transport reacting before the test does.
            if (aOpen) {
                EXPECT_EQ(RT_OK, m_pTransport->OpenWithSink(&m_Sink));
            }
        });
    }

    int Peer() const { return m_pPair->Peer(); }

    // With aTake 1 the chain is gone after RT_OK, but stays the caller's after a partial write or
    // a socket error.
    int Send(CRtMessageBlock& aChain, int aTake) {
        int rv = -1;
        RunOnNet([&] { rv = m_pTransport->SendData(aChain, 0, aTake); });
        return rv;
    }

    int GetOption(unsigned aCommand, void* aArg) {
        int rv = -1;
        RunOnNet([&] { rv = m_pTransport->GetOption(aCommand, aArg); });
        return rv;
    }

    int SetOption(unsigned aCommand, void* aArg) {
        int rv = -1;
        RunOnNet([&] { rv = m_pTransport->SetOption(aCommand, aArg); });
        return rv;
    }

    // Asks the kernel rather than the transport, so that what the transport sets is checked on the
    // real socket. Fits options of int size.
    int SockOpt(int aLevel, int aName) {
        int value = -1;
        socklen_t len = sizeof(value);
        EXPECT_EQ(0, ::getsockopt(m_nFd, aLevel, aName, &value, &len));
        return value;
    }

    std::unique_ptr<rttest::CTcpPair> m_pPair;
    int m_nFd = -1;
    CRecordingSink m_Sink;
    CRtTransportTcp* m_pTransport = nullptr;
    CRtEventThread m_Deleted;
};

// 400000 bytes against at most 131072 for one read: at least four calls have to join up to the
// same data.
TEST_F(TcpTransportTest, DeliversReceivedBytesIntactOneReadAtATime) {
    std::string data = Pattern(400000);
    // Set before Make, as reading can begin as soon as the sink is open.
    m_Sink.m_nWantBytes = data.size();
    Make();
    ASSERT_TRUE(rttest::WriteAll(Peer(), data));
    m_Sink.m_Received.Wait();

    RunOnNet([&] {
        EXPECT_EQ(data, m_Sink.m_strReceived);
        EXPECT_EQ(m_pTransport, m_Sink.m_pLastTransport);
        // One recv of at most the shared buffer per readiness.
        for (unsigned size : m_Sink.m_Sizes) EXPECT_LE(size, 131072u);
    });
}

// Takes one large send through its stages: partly written, refused while blocked, a single OnSend,
// then repeated offers until the rest is gone. Small buffers at both ends keep the 2 MB from
// fitting in one go.
TEST_F(TcpTransportTest, PartialWriteKeepsRestForCallerAndRaisesOneOnSend) {
    rttest::CTcpPairOptions options;
    options.m_nPeerRcvBuf = 4096;
    Make(options);
    int small = 4096;
    ASSERT_EQ(RT_OK, SetOption(RT_OPT_TRANSPORT_SND_BUF_LEN, &small));

    std::string data = Pattern(2 * 1024 * 1024);
    CRtMessageBlock* chain = MakeChain(data, 32);
    ASSERT_EQ(RT_ERROR_PARTIAL_DATA, Send(*chain, 1));
    // Not destroyed despite take: the read position moved past what went out.
    size_t remaining = chain->GetChainedLength();
    ASSERT_GT(remaining, 0u);
    ASSERT_LT(remaining, data.size());
    // The chain shrank by exactly what was written, which gives the split between head and tail
    // for the comparisons below.
    size_t sent = data.size() - remaining;

    // Blocked: refused at once, nothing written, even once the socket could take data again.
    RunOnNet([&] {
        // All of these steps run inside one event on the network thread, so no writable event can
        // be served in between and lift the block.
        EXPECT_EQ(RT_ERROR_PARTIAL_DATA, m_pTransport->SendData(*chain, 0, 1));
        std::string head;
        std::thread reader([&] { head = rttest::ReadExactly(Peer(), sent); });
        reader.join();
        EXPECT_EQ(data.substr(0, sent), head);
        // The socket has room from here on. The refusal that follows therefore comes from the
        // transport's own blocked state, which lasts until the reactor reports writable.
        EXPECT_TRUE(rttest::WaitWritable(m_nFd, 10000));
        EXPECT_EQ(RT_ERROR_PARTIAL_DATA, m_pTransport->SendData(*chain, 0, 1));
        EXPECT_EQ(remaining, chain->GetChainedLength());
    });

    m_Sink.m_Sent.Wait();
    // Lets a second OnSend show up, in case the transport went on listening for writable events.
    DrainNetworkThread();
    EXPECT_EQ(1, m_Sink.m_nOnSend.load());

    // The caller offers the rest after each OnSend until the transport takes it.
    CRtEventThread taken;
    // Runs on the network thread, first through RunOnNet and later from OnSend. A partial result
    // has moved the read position, so the next offer goes on from there. After RT_OK the chain
    // belongs to the transport, hence the null.
    auto offer = [&] {
        int rv = m_pTransport->SendData(*chain, 0, 1);
        if (rv == RT_ERROR_PARTIAL_DATA) return;
        EXPECT_EQ(RT_OK, rv);
        chain = nullptr;
        taken.Signal();
    };
    m_Sink.m_OnSend = offer;
    std::string tail;
    // The peer has to read while the offers go on; otherwise its small buffer fills up and no
    // further OnSend comes.
    std::thread reader([&] { tail = rttest::ReadExactly(Peer(), remaining); });
    // The single OnSend of the first stage is used up, so the first offer has to come from the
    // test.
    RunOnNet(offer);
    taken.Wait();
    reader.join();
    EXPECT_EQ(data.substr(sent), tail);
}

// 1024 is the Linux limit of pieces for one gather write, so 3000 segments of 8 bytes need at
// least three.
TEST_F(TcpTransportTest, SendsMoreThan1024SegmentsInOneCall) {
    Make();
    std::string data = Pattern(3000 * 8);
    CRtMessageBlock* chain = MakeChain(data, 3000);
    // Guards the test itself: with fewer segments it could pass without crossing the limit.
    ASSERT_EQ(3000u, CountSegments(chain));
    // Fits the socket buffers, so one SendData must take all of it in several gather writes.
    EXPECT_EQ(RT_OK, Send(*chain, 1));
    EXPECT_EQ(data, rttest::ReadExactly(Peer(), data.size()));
}

TEST_F(TcpTransportTest, SendWithoutTakeLeavesChainToCaller) {
    Make();
    std::string data = Pattern(1000);
    CRtMessageBlock block(static_cast<unsigned>(data.size()), data.data(), 0,
                          static_cast<unsigned>(data.size()));
    EXPECT_EQ(RT_OK, Send(block, 0));
    EXPECT_EQ(data, rttest::ReadExactly(Peer(), data.size()));
    // Unlike with aTake 1, the read position has not moved although all the bytes went out.
    EXPECT_EQ(data.size(), block.GetChainedLength());
}

TEST_F(TcpTransportTest, FailedWriteGives20001AndLeavesChain) {
    // Left unopened, because a watching reactor would notice the reset and end the connection
    // before the write.
    Make(rttest::CTcpPairOptions(), false);
    // A reset, not a plain close: the next write fails (and must not raise SIGPIPE).
    linger hard = {1, 0};
    // Lingering switched on with zero seconds makes close send a reset instead of an orderly end.
    ASSERT_EQ(0, ::setsockopt(Peer(), SOL_SOCKET, SO_LINGER, &hard, sizeof(hard)));
    m_pPair->ClosePeer();
    pollfd pfd = {m_nFd, POLLIN, 0};
    // A reset makes the descriptor readable. Without waiting for it, the first write could still
    // succeed.
    ASSERT_EQ(1, ::poll(&pfd, 1, 10000));

    std::string data = Pattern(1000);
    CRtMessageBlock* chain = MakeChain(data, 4);
    // The first write reports the reset, the next one a broken pipe.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(RT_ERROR_NETWORK_SOCKET_ERROR, Send(*chain, 1));
    // Nothing went out, so the chain has its full length and is still the caller's to destroy.
    EXPECT_EQ(data.size(), chain->GetChainedLength());
    chain->DestroyChained();
}

TEST_F(TcpTransportTest, SendWithoutSocketGives10009) {
    Make();
    RunOnNet([&] { m_pTransport->Disconnect(0); });
    CRtMessageBlock block(4, "abcd", 0, 4);
    EXPECT_EQ(RT_ERROR_NOT_AVAILABLE, Send(block, 0));
}

TEST_F(TcpTransportTest, PeerCloseGivesExactlyOneOnDisconnect) {
    // The usual user: drops its reference from inside the callback.
    m_Sink.m_OnDisconnect = [&] {
        // This is the test's reference. GetSink still works after it is dropped, so the deletion
        // has to wait until the callback has returned. The sink is already detached by then, and
        // the null keeps TearDown from releasing again.
        m_pTransport->ReleaseReference();
        EXPECT_EQ(nullptr, m_pTransport->GetSink());
        m_pTransport = nullptr;
    };
    m_Sink.m_nWantBytes = 10;
    Make();
    ASSERT_TRUE(rttest::WriteAll(Peer(), "last words"));
    // Closing only after the ten bytes have arrived keeps the data and the end of the stream
    // apart.
    m_Sink.m_Received.Wait();
    m_pPair->ClosePeer();
    m_Sink.m_Disconnected.Wait();
    m_Deleted.Wait();
    // Gives a second OnDisconnect the chance to arrive before they are counted.
    DrainNetworkThread();
    RunOnNet([&] {
        ASSERT_EQ(1u, m_Sink.m_Reasons.size());
        EXPECT_EQ(RT_ERROR_NETWORK_SOCKET_ERROR, m_Sink.m_Reasons[0]);
    });
}

TEST_F(TcpTransportTest, UserDisconnectRaisesNothingAndClosesSocket) {
    Make();
    RunOnNet([&] {
        EXPECT_EQ(RT_OK, m_pTransport->Disconnect(0));
        EXPECT_EQ(nullptr, m_pTransport->GetSink());
    });
    // The peer sees the end of the stream.
    EXPECT_EQ("", rttest::ReadExactly(Peer(), 1));
    // A callback wrongly raised by the user's own Disconnect would have run by the end of this.
    DrainNetworkThread();
    RunOnNet([&] { EXPECT_TRUE(m_Sink.m_Reasons.empty()); });
}

TEST_F(TcpTransportTest, OpenWithSinkAgainOnlySwapsSink) {
    Make();
    CRecordingSink second;
    second.m_nWantBytes = 4;
    RunOnNet([&] {
        EXPECT_EQ(RT_ERROR_INVALID_ARG, m_pTransport->OpenWithSink(nullptr));
        EXPECT_EQ(RT_OK, m_pTransport->OpenWithSink(&second));
        EXPECT_EQ(&second, m_pTransport->GetSink());
    });
    ASSERT_TRUE(rttest::WriteAll(Peer(), "ping"));
    second.m_Received.Wait();
    RunOnNet([&] {
        EXPECT_EQ("ping", second.m_strReceived);
        EXPECT_TRUE(m_Sink.m_strReceived.empty());
        // The second sink is a local and dies before TearDown runs, so the transport has to let go
        // of it here.
        m_pTransport->Disconnect(0);
    });
}

TEST_F(TcpTransportTest, ForgettingHandleLeavesSocketOpenForAnotherOwner) {
    Make();
    int other = 5;
    // Another handle is refused; the option serves to give up the present one, which
    // RT_INVALID_HANDLE does below.
    EXPECT_EQ(RT_ERROR_INVALID_ARG, SetOption(RT_OPT_TRANSPORT_FD, &other));
    int fd = -1;
    EXPECT_EQ(RT_OK, GetOption(RT_OPT_TRANSPORT_FD, &fd));
    EXPECT_EQ(m_nFd, fd);

    int none = RT_INVALID_HANDLE;
    EXPECT_EQ(RT_OK, SetOption(RT_OPT_TRANSPORT_FD, &none));
    EXPECT_EQ(RT_OK, GetOption(RT_OPT_TRANSPORT_FD, &fd));
    EXPECT_EQ(RT_INVALID_HANDLE, fd);
    // The transport has no handle left to close, so the socket has to survive this.
    RunOnNet([&] { m_pTransport->Disconnect(0); });

    // Still open, and free in the reactor for its new owner.
    ASSERT_TRUE(rttest::WriteAll(m_nFd, "still"));
    EXPECT_EQ("still", rttest::ReadExactly(Peer(), 5));
    struct COwner : IRtEventHandler {
        int m_nFd;
        int GetHandle() const override { return m_nFd; }
    } owner;
    owner.m_nFd = m_nFd;
    RunOnNet([&] {
        EXPECT_EQ(RT_OK, NetworkReactor()->RegisterHandler(&owner, IRtEventHandler::READ_MASK));
        // The handler is a local and must leave the reactor before the test returns.
        NetworkReactor()->RemoveHandler(&owner, IRtEventHandler::ALL_EVENTS_MASK);
    });
    ::close(m_nFd);
}

TEST_F(TcpTransportTest, AliveProbeFollowsPeer) {
    Make(rttest::CTcpPairOptions(), false);
    int alive = -1;
    EXPECT_EQ(RT_OK, GetOption(RT_OPT_TRANSPORT_SOCK_ALIVE, &alive));
    EXPECT_EQ(1, alive);

    m_pPair->ClosePeer();
    pollfd pfd = {m_nFd, POLLIN, 0};
    // The close makes the descriptor readable; waiting for that ensures the probe finds the end of
    // the stream.
    ASSERT_EQ(1, ::poll(&pfd, 1, 10000));
    EXPECT_EQ(RT_OK, GetOption(RT_OPT_TRANSPORT_SOCK_ALIVE, &alive));
    EXPECT_EQ(0, alive);

    RunOnNet([&] { m_pTransport->Disconnect(0); });
    // Reset to show that the failing call below writes 0 as well.
    alive = -1;
    EXPECT_EQ(RT_ERROR_NOT_INITIALIZED, GetOption(RT_OPT_TRANSPORT_SOCK_ALIVE, &alive));
    EXPECT_EQ(0, alive);
}

TEST_F(TcpTransportTest, OpenSetsNoDelayAndBuffers) {
    Make();
    EXPECT_EQ(1, SockOpt(IPPROTO_TCP, TCP_NODELAY));
    int rcv = 0, snd = 0;
    EXPECT_EQ(RT_OK, GetOption(RT_OPT_TRANSPORT_RCV_BUF_LEN, &rcv));
    EXPECT_EQ(RT_OK, GetOption(RT_OPT_TRANSPORT_SND_BUF_LEN, &snd));
    // The system doubles what it is given.
    EXPECT_EQ(2 * 65535, rcv);
    EXPECT_EQ(2 * 65535, snd);
}

TEST_F(TcpTransportTest, AnswersAddressTypeAndReadableCount) {
    Make(rttest::CTcpPairOptions(), false);
    sockaddr_in peer = {}, local = {};
    socklen_t len = sizeof(peer);
    ASSERT_EQ(0, ::getsockname(Peer(), reinterpret_cast<sockaddr*>(&peer), &len));
    // getsockname overwrites the length, so it is set anew for the second call.
    len = sizeof(local);
    ASSERT_EQ(0, ::getsockname(m_nFd, reinterpret_cast<sockaddr*>(&local), &len));

    CRtInetAddr addr;
    EXPECT_EQ(RT_OK, GetOption(RT_OPT_TRANSPORT_LOCAL_ADDR, &addr));
    EXPECT_EQ(ntohs(local.sin_port), addr.GetPort());
    EXPECT_EQ(RT_OK, GetOption(RT_OPT_TRANSPORT_PEER_ADDR, &addr));
    EXPECT_EQ(ntohs(peer.sin_port), addr.GetPort());
    EXPECT_EQ("127.0.0.1", addr.GetIpDisplayName());

    CRtInetAddr proxy("10.0.0.5", 8080);
    // An address set by hand takes the place of the one from the socket in later answers.
    EXPECT_EQ(RT_OK, SetOption(RT_OPT_TRANSPORT_PEER_ADDR, &proxy));
    EXPECT_EQ(RT_OK, GetOption(RT_OPT_TRANSPORT_PEER_ADDR, &addr));
    EXPECT_EQ(proxy, addr);

    unsigned type = 0;
    EXPECT_EQ(RT_OK, GetOption(RT_OPT_TRANSPORT_TRAN_TYPE, &type));
    EXPECT_EQ(1u, type);

    ASSERT_TRUE(rttest::WriteAll(Peer(), "0123456789"));
    pollfd pfd = {m_nFd, POLLIN, 0};
    // The unopened transport does not read the bytes away, so once they have arrived all ten are
    // still counted.
    ASSERT_EQ(1, ::poll(&pfd, 1, 10000));
    unsigned readable = 0;
    EXPECT_EQ(RT_OK, GetOption(RT_OPT_TRANSPORT_FIO_NREAD, &readable));
    EXPECT_EQ(10u, readable);
}

TEST_F(TcpTransportTest, SetsSocketOptions) {
    Make(rttest::CTcpPairOptions(), false);
    int tos = 0x10;
    EXPECT_EQ(RT_OK, SetOption(RT_OPT_TRANSPORT_TOS, &tos));
    EXPECT_EQ(0x10, SockOpt(IPPROTO_IP, IP_TOS));

    unsigned keepAlive = 30;
    // The number is the idle time in seconds: 30 also switches keepalive on, and 0 below switches
    // it off.
    EXPECT_EQ(RT_OK, SetOption(RT_OPT_TRANSPORT_TCP_KEEPALIVE, &keepAlive));
    EXPECT_EQ(1, SockOpt(SOL_SOCKET, SO_KEEPALIVE));
    EXPECT_EQ(30, SockOpt(IPPROTO_TCP, TCP_KEEPIDLE));
    keepAlive = 0;
    EXPECT_EQ(RT_OK, SetOption(RT_OPT_TRANSPORT_TCP_KEEPALIVE, &keepAlive));
    EXPECT_EQ(0, SockOpt(SOL_SOCKET, SO_KEEPALIVE));

    int size = 32768;
    EXPECT_EQ(RT_OK, SetOption(RT_OPT_TRANSPORT_RCV_BUF_LEN, &size));
    EXPECT_EQ(2 * size, SockOpt(SOL_SOCKET, SO_RCVBUF));
}

TEST_F(TcpTransportTest, RefusesUnknownOptionsAndNullArguments) {
    Make(rttest::CTcpPairOptions(), false);
    int value = 1;
    // One row for each refusal; m_bSet chooses between SetOption and GetOption.
    struct Case {
        bool m_bSet;
        unsigned m_nCommand;
        void* m_pArg;
    } cases[] = {
        {true, 999, &value},
        {false, 999, &value},
        {true, RT_OPT_TRANSPORT_FIO_NREAD, &value},  // read-only
        {true, RT_OPT_TRANSPORT_TOS, nullptr},
        {false, RT_OPT_TRANSPORT_SOCK_ALIVE, nullptr},
        {false, RT_OPT_TRANSPORT_RECV_RATE, nullptr},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "set=" << c.m_bSet << " command=" << c.m_nCommand);
        EXPECT_EQ(RT_ERROR_INVALID_ARG,
                  c.m_bSet ? SetOption(c.m_nCommand, c.m_pArg) : GetOption(c.m_nCommand, c.m_pArg));
    }
}

// These options need a socket and fail with the socket error; the alive probe, tested above,
// answers RT_ERROR_NOT_INITIALIZED instead.
TEST_F(TcpTransportTest, OptionsOnClosedSocketGive20001) {
    Make(rttest::CTcpPairOptions(), false);
    RunOnNet([&] { m_pTransport->Disconnect(0); });
    int value = 0;
    CRtInetAddr addr;
    EXPECT_EQ(RT_ERROR_NETWORK_SOCKET_ERROR, GetOption(RT_OPT_TRANSPORT_FIO_NREAD, &value));
    EXPECT_EQ(RT_ERROR_NETWORK_SOCKET_ERROR, GetOption(RT_OPT_TRANSPORT_LOCAL_ADDR, &addr));
    EXPECT_EQ(RT_ERROR_NETWORK_SOCKET_ERROR, GetOption(RT_OPT_TRANSPORT_PEER_ADDR, &addr));
    EXPECT_EQ(RT_ERROR_NETWORK_SOCKET_ERROR, GetOption(RT_OPT_TRANSPORT_SND_BUF_LEN, &value));
    EXPECT_EQ(RT_ERROR_NETWORK_SOCKET_ERROR, SetOption(RT_OPT_TRANSPORT_TOS, &value));
    EXPECT_EQ(RT_ERROR_NETWORK_SOCKET_ERROR, SetOption(RT_OPT_TRANSPORT_SND_BUF_LEN, &value));
}

TEST_F(TcpTransportTest, RatesAreSampledAtMostOncePerSecondAndSmoothed) {
    // Replaced before Make, because the first period is measured from the transport's
    // construction.
    rttest::CFakeClock clock;
    std::string data = Pattern(6000);
    m_Sink.m_nWantBytes = data.size();
    Make();
    ASSERT_TRUE(rttest::WriteAll(Peer(), data));
    m_Sink.m_Received.Wait();
    CRtMessageBlock out(2000, data.data(), 0, 2000);
    ASSERT_EQ(RT_OK, Send(out, 0));

    // They start at 1 so that an answer of 0 is seen to have been written.
    unsigned recvRate = 1, sendRate = 1;
    // Within the first second: nothing measured yet.
    clock.Advance(CRtTimeValue(0, 999000));
    EXPECT_EQ(RT_OK, GetOption(RT_OPT_TRANSPORT_RECV_RATE, &recvRate));
    EXPECT_EQ(0u, recvRate);

    clock.Advance(CRtTimeValue(1, 1000));  // 2 s after construction
    EXPECT_EQ(RT_OK, GetOption(RT_OPT_TRANSPORT_RECV_RATE, &recvRate));
    EXPECT_EQ(RT_OK, GetOption(RT_OPT_TRANSPORT_SEND_RATE, &sendRate));
    // The early question did not begin a new period, so the bytes are divided by the full 2 s:
    // 6000 / 2 received and 2000 / 2 sent. The first rate has no earlier one to be smoothed
    // against.
    EXPECT_EQ(3000u, recvRate);
    EXPECT_EQ(1000u, sendRate);
    // Asked again within a second: 0, not the previous rate.
    EXPECT_EQ(RT_OK, GetOption(RT_OPT_TRANSPORT_RECV_RATE, &recvRate));
    EXPECT_EQ(0u, recvRate);

    // Smoothed against the previous raw rate: (3000 + 9 * 1000) / 10.
    RunOnNet([&] { m_Sink.m_nWantBytes = data.size() + 1000; });
    ASSERT_TRUE(rttest::WriteAll(Peer(), data.substr(0, 1000)));
    m_Sink.m_Received.Wait();
    clock.Advance(CRtTimeValue(1, 0));
    EXPECT_EQ(RT_OK, GetOption(RT_OPT_TRANSPORT_RECV_RATE, &recvRate));
    EXPECT_EQ(1200u, recvRate);
}

// 8388608 bytes times 1000 would be about 8.4 billion, past 32 bits, so scaling before the
// division needs a wider type.
TEST_F(TcpTransportTest, RateOfManyMegabytesDoesNotOverflow) {
    rttest::CFakeClock clock;
    Make();
    std::string data = Pattern(8 * 1024 * 1024);
    std::thread reader([&] { EXPECT_EQ(data.size(), rttest::ReadExactly(Peer(), data.size()).size()); });
    CRtEventThread taken;
    CRtMessageBlock* chain = MakeChain(data, 128);
    auto offer = [&] {
        // A partial result needs no action here: the chain has moved on, and the next OnSend
        // offers the rest.
        if (m_pTransport->SendData(*chain, 0, 1) == RT_OK) taken.Signal();
    };
    m_Sink.m_OnSend = offer;
    RunOnNet(offer);
    taken.Wait();
    reader.join();

    // The fake clock stood still during the transfer, so exactly 2 s have passed however long the
    // sending took.
    clock.Advance(CRtTimeValue(2, 0));
    unsigned rate = 0;
    EXPECT_EQ(RT_OK, GetOption(RT_OPT_TRANSPORT_SEND_RATE, &rate));
    EXPECT_EQ(data.size() / 2, rate);
}

}  // namespace
