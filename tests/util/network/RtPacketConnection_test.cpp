/*
 * Exercises a connection that cuts a byte stream into packets, each led by a four-byte
 * little-endian length, and frames outgoing payloads the same way. Most tests place it over a fake
 * transport, feed it reads cut at chosen points, and compare what reaches the upper sink with what
 * reaches the transport below. A connect indication goes to the maker's sink, which opens the
 * connection with a recording sink, and packets then arrive there as events. Work on the
 * connections goes mainly through OnNetwork, and teardown waits for deferred deletions. The last
 * tests run both ends over loopback TCP.
 */
#include "RtPacketConnection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AcceptorPeers.h"
#include "AllocationHook.h"
#include "ConnectorListener.h"
#include "ConnectorRecorder.h"
#include "FakeTransport.h"
#include "RtAcceptorTcp.h"
#include "RtConditionVariable.h"
#include "RtConnAcceptor.h"
#include "RtConnConnector.h"
#include "RtConnectorWrapper.h"
#include "RtInetAddr.h"
#include "RtMessageBlock.h"
#include "RtThreadManager.h"
#include "TestEvents.h"
#include "TestSupport.h"

namespace {

using rttest::CFakeTransport;
using rttest::CFakeTransportSink;
typedef CFakeTransportSink::CEvent CEvent;

constexpr unsigned kLengthPacketType = 0x10000;

// Callers capture locals by reference and read the results on the next line, so they rely on RunOn
// coming back only after the call has run.
void OnNetwork(std::function<void()> aCall) {
    rttest::RunOn(CRtThreadManager::Instance()->GetThreadEventQueue(CRtThreadManager::TT_NETWORK),
                  std::move(aCall));
}

// Returns once the deletions already deferred to the network thread's timer queue have run: a
// zero-delay timer scheduled after them fires in a later pass. Three rounds, since a deleted object
// defers the deletion of what it releases.
void DrainDeferredDeletes() {
    for (int round = 0; round < 3; ++round) {
        struct CTick : CRtTimerWrapperSink {
            void OnTimer(CRtTimerWrapper*) override { m_Fired.Signal(); }
            CRtEventThread m_Fired;
            CRtTimerWrapper m_Timer;
        } tick;
        OnNetwork([&] { ASSERT_EQ(RT_OK, tick.m_Timer.Schedule(&tick, CRtTimeValue(0, 0), 1)); });
        // The tick is a local of this round and the timer holds a pointer to it, so the timer has
        // to fire before the round ends.
        CRtTimeValue timeout(10, 0);
        ASSERT_EQ(RT_OK, tick.m_Fired.Wait(&timeout));
    }
}

std::string Le32(uint32_t aValue) {
    std::string bytes;
    // The lowest byte goes first: 258 is 0x102 and becomes 02 01 00 00.
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((aValue >> (8 * i)) & 0xFF);
    return bytes;
}

std::string Frame(std::string const& aPayload) {
    // The length counts the payload alone, not its own four bytes, so an empty payload gives a
    // frame of four zero bytes.
    return Le32(static_cast<uint32_t>(aPayload.size())) + aPayload;
}

std::string Pattern(size_t aSize) {
    std::string data(aSize, '\0');
    // The i / 251 term shifts the letters by one every 251 bytes, so that the data does not simply
    // repeat every 26 bytes and a lost or doubled stretch is more likely to show. Byte 0 is 'a',
    // byte 1 is 'h', and byte 251 is 'q' where the plain sequence would give 'p'.
    for (size_t i = 0; i < aSize; ++i) data[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return data;
}

// Long packets compare by length and hash, so that a failure stays readable.
std::string Shown(std::string const& aPacket) {
    if (aPacket.size() <= 64) return aPacket;
    return "<" + std::to_string(aPacket.size()) + " bytes, hash " +
           std::to_string(std::hash<std::string>()(aPacket)) + ">";
}

std::vector<std::string> Shown(std::vector<std::string> const& aPackets) {
    std::vector<std::string> shown;
    for (std::string const& packet : aPackets) shown.push_back(Shown(packet));
    return shown;
}

std::vector<std::string> Received(CFakeTransportSink& aSink, IRtTransport* aFrom) {
    std::vector<std::string> packets;
    for (CEvent const& event : aSink.Events()) {
        if (event.m_Kind != CEvent::RECEIVE) continue;
        // Packets must name the connection as their source, not the transport below it.
        EXPECT_EQ(aFrom, event.m_pTransport);
        packets.push_back(Shown(event.m_Data));
    }
    return packets;
}

// A heap chain of DUPLICATED segments, as a caller that hands its data over builds it.
CRtMessageBlock* HeapChain(std::string const& aData, size_t aSegmentSize) {
    // Empty data never enters the loop and gives null, which callers have to handle; Feed passes
    // an empty block instead.
    CRtMessageBlock* head = nullptr;
    for (size_t pos = 0; pos < aData.size(); pos += aSegmentSize) {
        // The last segment takes what is left: 258 bytes in segments of 100 give 100, 100 and 58.
        unsigned len = static_cast<unsigned>(std::min(aSegmentSize, aData.size() - pos));
        CRtMessageBlock wrap(len, aData.data() + pos, 0, len);
        CRtMessageBlock* copy = wrap.DuplicateChained();
        if (head)
            head->Append(copy);
        else
            head = copy;
    }
    return head;
}

// Stands in for the listener that made a connection over a fake transport: an identity and the
// upper sink the connection's result goes to.
class CFakeListener : public IRtAcceptor, public CRtReferenceControlT<CRtMutexNullSingleThread> {
public:
    explicit CFakeListener(IRtAcceptorConnectorSink* aSink) : m_pUpper(aSink) {}
    IRtAcceptorConnectorSink* GetSink() const { return m_pUpper; }

    // Both reference calls go to the counting base, so that pointers to the interface and to this
    // class share one count.
    unsigned AddReference() override { return CRtReferenceControlT::AddReference(); }
    unsigned ReleaseReference() override { return CRtReferenceControlT::ReleaseReference(); }
    int IsConnector() override { return 0; }
    int StartListen(IRtAcceptorConnectorSink*, CRtInetAddr const&) override { return RT_OK; }
    int StopListen(int) override { return RT_OK; }

private:
    IRtAcceptorConnectorSink* m_pUpper;
};

// An upper sink that takes each connection it is given and records that connection's events.
struct CUpperEnd {
    CUpperEnd() {
        // The callback holds this object's address, so the object must not be moved or copied once
        // built. The fixtures keep it behind a unique_ptr or as a direct member. A failed
        // indication brings no connection to open, hence the check of the reason.
        m_Maker.m_OnIndication = [this](int aReason, IRtTransport* aTrpt, IRtAcceptorConnectorId*) {
            if (aReason == RT_OK) aTrpt->OpenWithSink(&m_Events);
        };
    }
    rttest::CConnectorRecorder m_Maker;
    CFakeTransportSink m_Events;
};

// A connection accepted over a fake transport, its upper sink set; all on the network thread.
class LenPkgConnTest : public ::testing::Test {
public:
    void SetUp() override {
        // Made before the network part, since the listener is given a pointer to its maker.
        m_pUpper.reset(new CUpperEnd());
        OnNetwork([&] {
            m_Fake = new CFakeTransport();
            m_Acceptor = new CFakeListener(&m_pUpper->m_Maker);
            // Called from SetUp rather than from a constructor, so that a derived fixture's
            // override is the one that runs.
            m_Conn = MakeConn();
            // The listener has to be set before the indication arrives. A connection that knows no
            // maker never opens the transport and refuses to send, as SendIsRefusedUnlessConnected
            // shows.
            m_Conn->SetConnAcceptor(m_Acceptor.Get());
            m_Conn->OnConnectIndication(RT_OK, m_Fake.Get(), m_Acceptor.Get());
        });
    }
    void TearDown() override {
        // The references are dropped on the network thread, and the drain then lets the deletions
        // run while the upper sinks still exist. Table tests call TearDown and SetUp themselves
        // for each row, so the pair must work any number of times within one test.
        OnNetwork([&] {
            m_pUpper->m_Maker.DropTransport();
            m_Conn = nullptr;
            m_Fake = nullptr;
            m_Acceptor = nullptr;
        });
        DrainDeferredDeletes();
    }

    virtual CLenPkgConn* MakeConn() { return new CLenPkgConn(kLengthPacketType); }

    // Each read reaches the connection as a chain of segments of at most aSegment bytes.
    void Feed(std::string const& aRead, size_t aSegment = 0) {
        // Without a segment size the limit is one more than the read's length, so the read becomes
        // a single segment.
        CRtMessageBlock* chain = HeapChain(aRead, aSegment ? aSegment : aRead.size() + 1);
        CRtMessageBlock empty(0u);
        // The chain is freed as soon as this call is over, so the connection has to keep its own
        // copy of bytes that don't yet make up a packet.
        m_Conn->OnReceive(chain ? *chain : empty, m_Fake.Get());
        if (chain) chain->DestroyChained();
    }

    int Send(std::string const& aPayload) {
        CRtMessageBlock block(static_cast<unsigned>(aPayload.size()), aPayload.data(), 0,
                              static_cast<unsigned>(aPayload.size()));
        // The take argument is left out and the block ends with this function, so whatever could
        // not be sent at once has to live on in the connection.
        return m_Conn->SendData(block);
    }

    CFakeTransportSink& Events() { return m_pUpper->m_Events; }
    rttest::CConnectorRecorder& Maker() { return m_pUpper->m_Maker; }

    std::unique_ptr<CUpperEnd> m_pUpper;
    CRtAutoPtr<CFakeTransport> m_Fake;
    CRtAutoPtr<CFakeListener> m_Acceptor;
    CRtAutoPtr<CLenPkgConn> m_Conn;
};

struct CReceiveCase {
    char const* m_szName;
    std::vector<std::string> m_Reads;
    std::vector<std::string> m_Packets;
    // Packets delivered once each read is in; empty: not checked.
    std::vector<size_t> m_DeliveredAfter;
    size_t m_nSegment = 0;
};

std::vector<std::string> Bytes(std::string const& aData) {
    std::vector<std::string> reads;
    for (char c : aData) reads.emplace_back(1, c);
    return reads;
}

TEST_F(LenPkgConnTest, ReassemblesPacketsHoweverTheStreamIsCut) {
    std::string const big = Pattern(100000);
    std::string const bigFrame = Frame(big);
    std::string const split = Frame("0123456789");
    std::vector<std::string> bigReads;
    // The frame has 100004 bytes, which makes 14 reads of 7000 and a last one of 2004.
    for (size_t pos = 0; pos < bigFrame.size(); pos += 7000) bigReads.push_back(bigFrame.substr(pos, 7000));

    // Nothing is delivered until the last byte of a packet is in: the 14-byte frame of
    // "0123456789", cut into 2, 2, 3, 3 and 4, counts 0 four times and then 1. In the next row the
    // first read ends after the header and one byte of "defgh", so only "abc" is out. Empty
    // packets are consumed without an event, which is why "one", "" and "two" count 2.
    std::vector<CReceiveCase> const cases = {
        {"one byte at a time", Bytes(Frame("hello") + Frame("x")), {"hello", "x"}, {}},
        {"two packets in one read", {Frame("first") + Frame("second")}, {"first", "second"}, {2}},
        {"header 2 + 2, payload in three reads",
         {split.substr(0, 2), split.substr(2, 2), split.substr(4, 3), split.substr(7, 3), split.substr(10)},
         {"0123456789"},
         {0, 0, 0, 0, 1}},
        {"a packet and a half, then the rest",
         {Frame("abc") + Frame("defgh").substr(0, 5), Frame("defgh").substr(5)},
         {"abc", "defgh"},
         {1, 2}},
        {"an empty packet between two others",
         {Frame("one") + Frame("") + Frame("two")},
         {"one", "two"},
         {2}},
        {"empty packets one byte at a time",
         Bytes(Frame("") + Frame("") + Frame("z") + Frame("")),
         {"z"},
         {}},
        {"a large packet over many reads", bigReads, {big}, {}},
        {"reads made of three-byte segments",
         {Frame("segmented") + Frame("chain")},
         {"segmented", "chain"},
         {2},
         3},
    };
    for (CReceiveCase const& c : cases) {
        SCOPED_TRACE(c.m_szName);
        // Each row gets a new connection, so bytes left over from one row can't join the next
        // one's stream.
        TearDown();
        SetUp();
        OnNetwork([&] {
            for (size_t i = 0; i < c.m_Reads.size(); ++i) {
                Feed(c.m_Reads[i], c.m_nSegment);
                if (i < c.m_DeliveredAfter.size()) {
                    EXPECT_EQ(c.m_DeliveredAfter[i], Events().Count(CEvent::RECEIVE));
                }
            }
        });
        EXPECT_EQ(Shown(c.m_Packets), Received(Events(), m_Conn.Get()));
        EXPECT_EQ(0u, Events().Count(CEvent::DISCONNECT));
    }
}

TEST_F(LenPkgConnTest, LengthBeyondTheMaximumEndsTheConnectionWithoutBufferingForIt) {
    struct {
        uint32_t m_dwLength;
        bool m_bEnds;
    } const cases[] = {
        {RT_PACKET_MAX_LENGTH, false},
        {RT_PACKET_MAX_LENGTH + 1, true},
        {0xFFFFFFFC, true},  // header plus payload wraps to 0 in 32 bits
        {0xFFFFFFFF, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.m_dwLength);
        TearDown();
        SetUp();
        OnNetwork([&] {
            // Reset right before the feed, so that the peak covers what is allocated while the
            // read is handled. A large length in the header must not cause a large buffer by
            // itself, and that holds for the allowed maximum too.
            rttest::g_largestAllocation = 0;
            Feed(Le32(c.m_dwLength) + "some payload" + Frame("next"));
            EXPECT_LT(rttest::g_largestAllocation.load(), size_t(64 * 1024));
        });
        EXPECT_TRUE(Received(Events(), m_Conn.Get()).empty());
        std::vector<CEvent> events = Events().Events();
        // At exactly the maximum the packet is merely incomplete: the bytes that follow, the
        // "next" frame among them, count as its payload, so there is neither an event nor a
        // disconnect.
        if (!c.m_bEnds) {
            EXPECT_TRUE(events.empty());
            EXPECT_TRUE(m_Fake->Disconnects().empty());
            continue;
        }
        // One length too large ends both sides: the sink hears of it once, and the transport below
        // is disconnected with the same reason.
        ASSERT_EQ(1u, events.size());
        EXPECT_EQ(CEvent::DISCONNECT, events[0].m_Kind);
        EXPECT_EQ(RT_ERROR_NETWORK_CONNECT_ERROR, events[0].m_nReason);
        EXPECT_EQ(static_cast<IRtTransport*>(m_Conn.Get()), events[0].m_pTransport);
        EXPECT_EQ(std::vector<int>{RT_ERROR_NETWORK_CONNECT_ERROR}, m_Fake->Disconnects());
        OnNetwork([&] {
            // After the end a send is refused and a complete frame from below is ignored.
            EXPECT_EQ(RT_ERROR_NOT_AVAILABLE, Send("late"));
            Feed(Frame("after the end"));
        });
        EXPECT_TRUE(Received(Events(), m_Conn.Get()).empty());
    }
}

TEST_F(LenPkgConnTest, MemoryRunningOutWhileBufferingEndsTheConnection) {
    OnNetwork([&] {
        Feed(Frame("whole") + Frame("cut").substr(0, 3));
        // Raised over stack memory: only the connection allocates.
        rttest::g_failNothrowObjects = true;
        m_Fake->RaiseReceive(std::string(5000, 'x'));
        // Switched off before the next Feed, which builds its own chain on the heap.
        rttest::g_failNothrowObjects = false;
        Feed(Frame("after"));
    });
    // The packet completed before the failure stays delivered, and the one fed after it does not
    // arrive.
    EXPECT_EQ(std::vector<std::string>{"whole"}, Received(Events(), m_Conn.Get()));
    EXPECT_EQ(1u, Events().Count(CEvent::DISCONNECT));
    EXPECT_EQ(std::vector<int>{RT_ERROR_NETWORK_CONNECT_ERROR}, m_Fake->Disconnects());
}

TEST_F(LenPkgConnTest, SendFramesEachPayloadWithItsLittleEndianLength) {
    // The header is the payload's length over all its segments: 258 is 0x102 and gives 02 01 00
    // 00, 70000 is 0x11170 and gives 70 11 01 00. The 258-byte row spans three segments but still
    // goes down as one send.
    struct {
        size_t m_nSize;
        size_t m_nSegment;
        int m_nTake;
        char const* m_szHeader;
    } const cases[] = {
        {10, 10, 0, "\x0A\x00\x00\x00"},
        {258, 100, 0, "\x02\x01\x00\x00"},
        {70000, 70000, 1, "\x70\x11\x01\x00"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.m_nSize);
        TearDown();
        SetUp();
        std::string const payload = Pattern(c.m_nSize);
        OnNetwork([&] {
            CRtMessageBlock* chain = HeapChain(payload, c.m_nSegment);
            EXPECT_EQ(RT_OK, m_Conn->SendData(*chain, 0, c.m_nTake, IRtTransport::DP_HIGHEST, 0));
            // Handed over with take set; ours to free otherwise.
            if (!c.m_nTake) chain->DestroyChained();
        });
        std::vector<rttest::CFakeSend> sends = m_Fake->Sends();
        ASSERT_EQ(1u, sends.size());
        // The length 4 is given because the header holds zero bytes, at which a plain C string
        // would end.
        EXPECT_EQ(std::string(c.m_szHeader, 4) + payload, sends[0].m_Data);
        // What the caller asked for is not passed down: the highest priority and the final 0 given
        // to SendData arrive below as medium priority and an acknowledgement flag of 1, and take
        // stays 0 even in the row that sets it.
        EXPECT_EQ(1, sends[0].m_nFlush);
        EXPECT_EQ(0, sends[0].m_nTake);
        EXPECT_EQ(IRtTransport::DP_MEDIUM, sends[0].m_nPriority);
        EXPECT_EQ(1, sends[0].m_nNeedAck);
    }
}

TEST_F(LenPkgConnTest, EmptyChainSendsNothing) {
    OnNetwork([&] {
        CRtMessageBlock empty(0u);
        EXPECT_EQ(RT_OK, m_Conn->SendData(empty));
        // Handed over and answered 0: freed by the connection.
        CRtMessageBlock wrap(0u, "", 0, 0);
        EXPECT_EQ(RT_OK, m_Conn->SendData(*wrap.DuplicateChained(), 0, 1));
    });
    EXPECT_TRUE(m_Fake->Sends().empty());
}

TEST_F(LenPkgConnTest, WouldBlockKeepsOnePacketAndTheNextOnSendSendsItFirst) {
    std::string const first = Pattern(10);
    std::string const second = "second";
    CRtMessageBlock* secondChain = HeapChain(second, second.size());
    OnNetwork([&] {
        m_Fake->Limit(6);
        // The answer is RT_OK although only part of the 14-byte frame got through, because the
        // connection now looks after the rest.
        EXPECT_EQ(RT_OK, Send(first));
        // Refused whole while the first is pending: the chain stays ours, take or not.
        EXPECT_EQ(RT_ERROR_PARTIAL_DATA, m_Conn->SendData(*secondChain, 0, 1));
        EXPECT_EQ(1u, m_Fake->Sends().size());

        m_Fake->Limit(3);
        // The limits of 6 and then 3 leave part of the 14 bytes unsent, so the second packet is
        // refused again. Only once the limit is gone can a raised send finish the first packet and
        // make room.
        m_Fake->RaiseSend();
        EXPECT_EQ(RT_ERROR_PARTIAL_DATA, m_Conn->SendData(*secondChain, 0, 1));
        m_Fake->Unlimit();
        m_Fake->RaiseSend();
        // This is the one call that accepts the chain, and with take set the connection now owns
        // it, so nothing is freed here.
        EXPECT_EQ(RT_OK, m_Conn->SendData(*secondChain, 0, 1));
    });
    EXPECT_EQ(Frame(first) + Frame(second), m_Fake->Taken());
    // Two SEND events match the two raised sends, even though the first of them left the packet
    // unfinished.
    EXPECT_EQ(2u, Events().Count(CEvent::SEND));
    for (CEvent const& event : Events().Events())
        EXPECT_EQ(static_cast<IRtTransport*>(m_Conn.Get()), event.m_pTransport);
}

TEST_F(LenPkgConnTest, FailedLowerSendKeepsThePacketPendingAndReportsNothing) {
    OnNetwork([&] {
        m_Fake->FailWith(RT_ERROR_NETWORK_SOCKET_ERROR);
        // The caller gets RT_OK even though the transport failed, because the packet is kept and
        // goes out with the next raised send. The refused "next" is not kept, so only the first
        // frame arrives below.
        EXPECT_EQ(RT_OK, Send("lost?"));
        EXPECT_EQ(RT_ERROR_PARTIAL_DATA, Send("next"));
        m_Fake->FailWith(RT_OK);
        m_Fake->RaiseSend();
    });
    EXPECT_EQ(Frame("lost?"), m_Fake->Taken());
    EXPECT_EQ(0u, Events().Count(CEvent::DISCONNECT));
}

TEST_F(LenPkgConnTest, SendIsRefusedUnlessConnected) {
    struct {
        char const* m_szName;
        // Runs on the network thread and brings the connection into the state to test. The two
        // members after it hold the reasons the lower transport should have been disconnected with
        // and the number of events the upper sink should have seen.
        std::function<void(LenPkgConnTest&)> m_Prepare;
        std::vector<int> m_LowerDisconnects;
        size_t m_nEvents;
    } const cases[] = {
        {"made by no connector or acceptor",
         [](LenPkgConnTest& t) {
             // Replaces the transport and connection that SetUp made, so the checks after the
             // preparation look at these new ones.
             t.m_Fake = new CFakeTransport();
             t.m_Conn = new CLenPkgConn(kLengthPacketType);
             t.m_Conn->OnConnectIndication(RT_OK, t.m_Fake.Get(), nullptr);
             EXPECT_EQ(nullptr, t.m_Fake->GetSink());
         },
         {},
         0},
        // It raises no event.
        {"after the user's Disconnect", [](LenPkgConnTest& t) { t.m_Conn->Disconnect(7); }, {7}, 0},
        {"after the end from below",
         [](LenPkgConnTest& t) { t.m_Fake->RaiseDisconnect(RT_ERROR_NETWORK_SOCKET_ERROR); },
         {RT_ERROR_NETWORK_CONNECT_ERROR},
         1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.m_szName);
        TearDown();
        SetUp();
        OnNetwork([&] {
            c.m_Prepare(*this);
            EXPECT_EQ(RT_ERROR_NOT_AVAILABLE, Send("payload"));
            EXPECT_EQ(RT_ERROR_NOT_AVAILABLE, m_Conn->SetOption(RT_OPT_TRANSPORT_TCP_KEEPALIVE, nullptr));
        });
        EXPECT_TRUE(m_Fake->Sends().empty());
        EXPECT_EQ(c.m_LowerDisconnects, m_Fake->Disconnects());
        EXPECT_EQ(c.m_nEvents, Events().Events().size());
    }
}

TEST_F(LenPkgConnTest, EndFromBelowReachesTheSinkOnceAndDropsWhatIsBuffered) {
    // Has to exist before the disconnect, because the time stamp checked at the end is derived
    // from the clock's time.
    rttest::CFakeClock clock(CRtTimeValue(1700000000, 0));
    OnNetwork([&] {
        Feed(Frame("complete") + Frame("buffered").substr(0, 6));
        m_Fake->RaiseDisconnect(RT_ERROR_NETWORK_SOCKET_ERROR);
        // The rest of the half-received packet comes too late: its first bytes are gone, so it is
        // never delivered. The second disconnect below must not reach the sink either.
        Feed(Frame("buffered").substr(6));
        m_Conn->OnDisconnect(RT_ERROR_NETWORK_SOCKET_ERROR, m_Fake.Get());
    });
    EXPECT_EQ(std::vector<std::string>{"complete"}, Received(Events(), m_Conn.Get()));
    std::vector<CEvent> events = Events().Events();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(CEvent::DISCONNECT, events[1].m_Kind);
    // The sink gets the reason raised from below, whereas the transport is disconnected with
    // RT_ERROR_NETWORK_CONNECT_ERROR.
    EXPECT_EQ(RT_ERROR_NETWORK_SOCKET_ERROR, events[1].m_nReason);
    EXPECT_EQ(static_cast<IRtTransport*>(m_Conn.Get()), events[1].m_pTransport);
    EXPECT_EQ(std::vector<int>{RT_ERROR_NETWORK_CONNECT_ERROR}, m_Fake->Disconnects());
    // The stamp reads 1699999910, which is 90 seconds before the fake clock's time.
    EXPECT_EQ(1700000000 - 90, m_Conn->GetDisconnTimestamp().GetSec());
}

TEST_F(LenPkgConnTest, OptionsGoToTheLowerTransportFromAnyThread) {
    OnNetwork([&] {
        unsigned seconds = 30;
        EXPECT_EQ(RT_OK, m_Conn->SetOption(RT_OPT_TRANSPORT_TCP_KEEPALIVE, &seconds));
    });
    std::thread user([&] {
        // The end from below releases the transport under the lock these calls take.
        unsigned type = 0;
        // The loop ends only when the disconnect below makes the option unavailable; if calls kept
        // succeeding, the join would never return.
        while (m_Conn->GetOption(RT_OPT_TRANSPORT_TRAN_TYPE, &type) == RT_OK) {
        }
    });
    OnNetwork([&] { m_Fake->RaiseDisconnect(RT_ERROR_NETWORK_SOCKET_ERROR); });
    user.join();
    unsigned type = 0;
    EXPECT_EQ(RT_ERROR_NOT_AVAILABLE, m_Conn->GetOption(RT_OPT_TRANSPORT_TRAN_TYPE, &type));
    std::vector<unsigned> options = m_Fake->Options();
    ASSERT_FALSE(options.empty());
    // The keepalive option was set before the second thread started, so it comes first however
    // many type queries follow.
    EXPECT_EQ(unsigned(RT_OPT_TRANSPORT_TCP_KEEPALIVE), options[0]);
}

// Deletion waits for a timer tick, so that a sink may drop its last reference from inside an event.
class CWatchedConn : public CLenPkgConn {
public:
    explicit CWatchedConn(CRtEventThread* aDeleted) : CLenPkgConn(kLengthPacketType), m_pDeleted(aDeleted) {}
    ~CWatchedConn() override { m_pDeleted->Signal(); }

private:
    // Not owned. The event must outlive the connection, which may be deleted some time after its
    // last release.
    CRtEventThread* m_pDeleted;
};

class LenPkgConnDeletionTest : public LenPkgConnTest {
protected:
    CLenPkgConn* MakeConn() override { return new CWatchedConn(&m_Deleted); }
    CRtEventThread m_Deleted{1};
};

TEST_F(LenPkgConnDeletionTest, LastReleaseInsideOnReceiveDeletesAfterTheReadIsParsed) {
    struct CReleasingSink : CFakeTransportSink {
        void OnReceive(CRtMessageBlock& aData, IRtTransport* aTrpt, CRtTransportParameter* aParam) override {
            CFakeTransportSink::OnReceive(aData, aTrpt, aParam);
            // The first packet drops the reference while the connection is still parsing the read.
            // The second packet of that read has to arrive all the same, hence the count of 2
            // below.
            if (m_pHeld) m_pHeld = nullptr;
        }
        CRtAutoPtr<CLenPkgConn> m_pHeld;
    } sink;
    OnNetwork([&] {
        // The order matters: the sink takes its reference first, then the recorder and the fixture
        // give up theirs. That leaves the sink's pointer as the one keeping the connection alive
        // when the read comes in.
        sink.m_pHeld = m_Conn;
        Maker().DropTransport();
        m_Conn->OpenWithSink(&sink);
        m_Conn = nullptr;
        m_Fake->RaiseReceive(Frame("one") + Frame("two"));
        EXPECT_EQ(2u, sink.Count(CEvent::RECEIVE));
    });
    CRtTimeValue timeout(10, 0);
    EXPECT_EQ(RT_OK, m_Deleted.Wait(&timeout));
    // Gone with its transport.
    ASSERT_TRUE(m_Fake->WaitDisconnects(1));
    // Deleting the connection disconnects its transport, here with reason 0.
    EXPECT_EQ(std::vector<int>{0}, m_Fake->Disconnects());
}

// Both ends over real loopback TCP, made by the connection manager's packet connector and listener.
class LenPkgConnTcpTest : public ::testing::Test {
protected:
    void TearDown() override {
        OnNetwork([&] {
            m_Client.m_Maker.DropTransport();
            m_Server.m_Maker.DropTransport();
            if (m_Acceptor) m_Acceptor->StopListen(0);
            m_Acceptor = nullptr;
            m_Connector = nullptr;
        });
        DrainDeferredDeletes();
    }

    void Connect(unsigned short aPort) {
        OnNetwork([&] {
            CRtConnectorWrapper* pBase = new CRtConnectorWrapper();
            ASSERT_EQ(RT_OK, pBase->Init(CRtConnectorWrapper::TYPE_TCP));
            m_Connector = new CConnConnectorT<CLenPkgConn>(pBase, kLengthPacketType, 0);
            // RT_OK means only that the attempt has begun; its outcome comes through the recorder,
            // which is why the wait follows outside the network thread.
            EXPECT_EQ(RT_OK, m_Connector->AsycConnect(&m_Client.m_Maker, CRtInetAddr("127.0.0.1", aPort)));
        });
        ASSERT_TRUE(m_Client.m_Maker.Wait());
    }

    void ListenAndConnect() {
        unsigned short port = 0;
        OnNetwork([&] {
            CRtAcceptorTcp* pBase = new CRtAcceptorTcp();
            m_Acceptor = new CConnAcceptorT<CLenPkgConn>(new CConnAcceptorSinkT<CLenPkgConn>(1),
                                                         kLengthPacketType, pBase);
            // Port 0 lets the system choose a free port, which is read back from the listening
            // handle once the listen has succeeded.
            ASSERT_EQ(RT_OK, m_Acceptor->StartListen(&m_Server.m_Maker, CRtInetAddr("127.0.0.1", 0)));
            port = rttest::BoundPort(pBase->GetHandle());
        });
        // A failed ASSERT inside the lambda leaves only the lambda, so this check stops the
        // function when no port was obtained.
        ASSERT_NE(0, port);
        Connect(port);
        ASSERT_TRUE(m_Server.m_Maker.Wait());
        ASSERT_EQ(RT_OK, m_Client.m_Maker.Reason());
        ASSERT_EQ(RT_OK, m_Server.m_Maker.Reason());
    }

    static int Send(IRtTransport* aConn, std::string const& aPayload) {
        CRtMessageBlock block(static_cast<unsigned>(aPayload.size()), aPayload.data(), 0,
                              static_cast<unsigned>(aPayload.size()));
        return aConn->SendData(block);
    }

    CUpperEnd m_Client;
    CUpperEnd m_Server;
    CRtAutoPtr<CConnAcceptorT<CLenPkgConn> > m_Acceptor;
    CRtAutoPtr<CConnConnectorT<CLenPkgConn> > m_Connector;
};

TEST_F(LenPkgConnTcpTest, PacketsKeepTheirBoundariesBothWays) {
    ListenAndConnect();
    IRtTransport* client = m_Client.m_Maker.Transport();
    IRtTransport* server = m_Server.m_Maker.Transport();
    ASSERT_NE(nullptr, client);
    ASSERT_NE(nullptr, server);
    EXPECT_EQ(static_cast<IRtAcceptorConnectorId*>(m_Connector.Get()), m_Client.m_Maker.Id());
    EXPECT_EQ(static_cast<IRtAcceptorConnectorId*>(m_Acceptor.Get()), m_Server.m_Maker.Id());

    std::string const big = Pattern(200000);
    OnNetwork([&] {
        EXPECT_EQ(RT_OK, Send(client, "a"));
        EXPECT_EQ(RT_OK, Send(client, "xyz"));
        // The large packet goes last on the client: if part of it stays pending, a further send
        // would be refused with RT_ERROR_PARTIAL_DATA.
        EXPECT_EQ(RT_OK, Send(client, big));
        EXPECT_EQ(RT_OK, Send(server, "pong"));
        unsigned type = 0;
        EXPECT_EQ(RT_OK, client->GetOption(RT_OPT_TRANSPORT_TRAN_TYPE, &type));
        // The value holds the 0x10000 that both ends were built with, and 1 besides it.
        EXPECT_EQ(0x10001u, type);
    });
    ASSERT_TRUE(m_Server.m_Events.WaitCount(CEvent::RECEIVE, 3));
    ASSERT_TRUE(m_Client.m_Events.WaitCount(CEvent::RECEIVE, 1));
    EXPECT_EQ(Shown({"a", "xyz", big}), Received(m_Server.m_Events, server));
    EXPECT_EQ(std::vector<std::string>{"pong"}, Received(m_Client.m_Events, client));

    // The side that closes gets no DISCONNECT event of its own; the peer sees the end as a socket
    // error.
    OnNetwork([&] { server->Disconnect(0); });
    ASSERT_TRUE(m_Client.m_Events.WaitCount(CEvent::DISCONNECT, 1));
    std::vector<CEvent> events = m_Client.m_Events.Events();
    EXPECT_EQ(RT_ERROR_NETWORK_SOCKET_ERROR, events.back().m_nReason);
    EXPECT_EQ(0u, m_Server.m_Events.Count(CEvent::DISCONNECT));
}

// A refused connect still comes through the same indication, exactly once and without a transport.
// Its id is the packet connector, not the TCP connector it was built on.
TEST_F(LenPkgConnTcpTest, FailedConnectReachesTheConnectorsSinkWithoutAConnection) {
    Connect(rttest::RefusingTcpPort());
    EXPECT_NE(RT_OK, m_Client.m_Maker.Reason());
    EXPECT_EQ(nullptr, m_Client.m_Maker.Transport());
    EXPECT_EQ(static_cast<IRtAcceptorConnectorId*>(m_Connector.Get()), m_Client.m_Maker.Id());
    EXPECT_EQ(1, m_Client.m_Maker.Count());
}

}  // namespace
