/*
 * Drives the RUDP engine without sockets or a real clock and checks what it sends, hands up,
 * counts and logs. CSide is the engine's sink: it feeds datagrams and messages in and records
 * whatever the engine gives back. Helper functions write and read the wire format bit by bit, so
 * one side can be tested against hand-made input, or two sides joined by a simulated lossy link.
 * Receiving takes no time argument, so a test that depends on time first moves the clock with
 * UpdateSending or RunSendCycle. Packets come from a pool, and an engine has to be released before
 * that pool is checked for outstanding packets.
 */
#include "RtRudpEngine.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "LossyLink.h"
#include "RtMessageBlock.h"

namespace {

// Engine times are in microseconds, so one millisecond is 1000 units; the round-trip getters
// ending in Ms are the exception.
constexpr uint64_t kMs = 1000;
constexpr uint64_t kSec = 1000 * kMs;
constexpr uint64_t kStart = 1000 * kSec;
// The usual distance between two send cycles. Timers are looked at only when a cycle runs, so
// resend times come out as multiples of 30 ms.
constexpr uint64_t kCycle = 30 * kMs;

// The length is passed explicitly because payloads and datagrams may hold zero bytes, at which a
// plain C string would end.
std::string Text(CRtMessageBlock const& aBlock) {
    CRtString flat = aBlock.FlattenChained();
    return std::string(flat.c_str(), aBlock.GetChainedLength());
}

// A copy of the fields a test compares, so that a record stays valid whatever becomes of the
// packet after the callback.
struct Delivered {
    unsigned type;
    unsigned reliability;
    unsigned channel;
    unsigned orderingIndex;
    std::string payload;
};

// One connection's side of the engine: records what it sends and what it is handed.
class CSide : public IRtRudpEngineSink {
public:
    explicit CSide(RtRudpPacketPool& aPool) : m_Engine(this, aPool) {}

    unsigned short GetRudpState() const override { return m_wState; }
    // A failing result is returned before anything is recorded, so m_Sent holds only datagrams
    // that were accepted. The time comes from the engine's own clock, and m_SentAt[i] belongs to
    // m_Sent[i].
    int SendRudpDatagram(CRtMessageBlock& aDatagram) override {
        if (m_nSendResult != 0) return m_nSendResult;
        m_Sent.push_back(Text(aDatagram));
        m_SentAt.push_back(m_Engine.GetLastCycleTime());
        if (m_pLink) m_pLink->Send(m_nSide, m_Sent.back(), m_Engine.GetLastCycleTime());
        return 0;
    }
    void HandleReceivedPacket(RtRudpPacket& aPacket) override {
        m_Received.push_back(Delivered{aPacket.m_cType, static_cast<unsigned>(aPacket.m_Reliability),
                                       aPacket.m_cChannel, aPacket.m_wOrderingIndex,
                                       aPacket.m_pPayload ? Text(*aPacket.m_pPayload) : std::string()});
        // The hook runs after the packet is recorded, so a handler that releases the engine still
        // leaves its packet in m_Received.
        if (m_OnPacket) m_OnPacket(aPacket);
    }
    void OnRudpSendReady() override { ++m_nSendReady; }

    // Wraps the bytes in a single block, since the engine reads only datagrams that lie in one
    // segment.
    void Receive(std::string const& aDatagram) {
        CRtMessageBlock block(static_cast<unsigned>(aDatagram.size()), aDatagram.data(), 0,
                              static_cast<unsigned>(aDatagram.size()));
        m_Engine.OnReceive_i(block);
    }
    // The block lives on this stack frame, so the last argument is false: the engine must not take
    // it over or free it. Priority 2 and a budget of -1 are the values used where a test does not
    // care.
    int Send(std::string const& aData, unsigned aReliability, unsigned aChannel = 0, unsigned aPriority = 2,
             int aBudget = -1) {
        CRtMessageBlock block(static_cast<unsigned>(aData.size()), aData.data(), 0,
                              static_cast<unsigned>(aData.size()));
        return m_Engine.SendBuffered(RT_RUDP_PDU_DATA, block, aReliability, aPriority, aChannel, aBudget,
                                     false);
    }
    std::vector<std::string> Payloads() const {
        std::vector<std::string> out;
        for (Delivered const& d : m_Received) out.push_back(d.payload);
        return out;
    }

    // Tests change the state directly, as the engine asks for it through GetRudpState.
    unsigned short m_wState = RT_RUDP_STATE_CONNECTED;
    // Any value other than 0 makes each send fail with that value until it is set back.
    int m_nSendResult = 0;
    int m_nSide = 0;
    // Null means that datagrams are recorded and go nowhere; the test then carries them across by
    // hand.
    rttest::CLossyLink* m_pLink = nullptr;
    std::vector<std::string> m_Sent;
    std::vector<uint64_t> m_SentAt;
    std::vector<Delivered> m_Received;
    std::function<void(RtRudpPacket&)> m_OnPacket;
    int m_nSendReady = 0;
    // Declared last, so the fields its callbacks use are constructed before the engine and
    // destroyed after it.
    CRtRudpEngine m_Engine;
};

// A datagram as our reader sees it.
struct Parsed {
    std::vector<RtRudpAckRange> acks;
    std::vector<Delivered> packets;
    // The number and split vectors run parallel to packets: entry i of each describes packets[i].
    std::vector<unsigned> numbers;
    std::vector<unsigned> splitIndex, splitCount;
};

// Follows the wire order: one bit telling whether acknowledgements are present, the range list if
// so, then packets until the end. EXPECT is used since ASSERT cannot stand in a function that
// returns a value.
Parsed Parse(std::string const& aDatagram) {
    Parsed parsed;
    CRtBitStream in(reinterpret_cast<uint8_t const*>(aDatagram.data()), aDatagram.size());
    bool hasAcks = false;
    EXPECT_TRUE(in.ReadBit(hasAcks));
    if (hasAcks) {
        EXPECT_TRUE(CRtRudpAckList::Read(in, parsed.acks));
    }
    // Fewer than 8 bits left can only be the padding of the last byte, so no packet starts there.
    while (in.GetNumberOfUnreadBits() >= 8) {
        RtRudpPacket p;
        EXPECT_EQ(p.Read(in, nullptr), RtRudpPacket::READ_OK);
        parsed.packets.push_back(Delivered{p.m_cType, static_cast<unsigned>(p.m_Reliability), p.m_cChannel,
                                           p.m_wOrderingIndex, p.m_pPayload ? Text(*p.m_pPayload) : ""});
        parsed.numbers.push_back(p.m_wPacketNo);
        parsed.splitIndex.push_back(p.m_wSplitIndex);
        parsed.splitCount.push_back(p.m_wSplitCount);
        p.Recycle();
    }
    return parsed;
}

// Both ends of a range count as acknowledged: the range 0 to 3 covers 0, 1, 2 and 3.
bool Acknowledges(Parsed const& aParsed, unsigned aNumber) {
    for (RtRudpAckRange const& r : aParsed.acks)
        if (r.m_wMin <= aNumber && aNumber <= r.m_wMax) return true;
    return false;
}

// A packet to put on the wire by hand.
struct PacketFields {
    // Tests fill this by position, so the order of the fields matters to them. A split count of 0
    // marks a packet that is not a fragment.
    RtRudpReliability reliability = RTRUDP_RELIABLE;
    unsigned number = 0;
    unsigned channel = 0;
    unsigned orderingIndex = 0;
    std::string payload;
    unsigned splitId = 0, splitIndex = 0, splitCount = 0;
};

// Writes a datagram without acknowledgements, hence the leading false bit. Fields are narrowed to
// their wire width, so a packet number of 65536 would go out as 0.
std::string Datagram(std::vector<PacketFields> const& aPackets) {
    CRtBitStream out;
    out.WriteBit(false);
    for (PacketFields const& s : aPackets) {
        RtRudpPacket p;
        p.m_cType = RT_RUDP_PDU_DATA;
        p.m_Reliability = s.reliability;
        p.m_wPacketNo = static_cast<uint16_t>(s.number);
        p.m_cChannel = static_cast<uint8_t>(s.channel);
        p.m_wOrderingIndex = static_cast<uint16_t>(s.orderingIndex);
        p.m_wSplitId = static_cast<uint16_t>(s.splitId);
        p.m_wSplitIndex = static_cast<uint16_t>(s.splitIndex);
        p.m_wSplitCount = static_cast<uint16_t>(s.splitCount);
        // An empty payload leaves the packet with none attached. Otherwise it gets a duplicate of
        // the chain, because the local block is gone before Write runs.
        if (!s.payload.empty()) {
            CRtMessageBlock block(static_cast<unsigned>(s.payload.size()), s.payload.data(), 0,
                                  static_cast<unsigned>(s.payload.size()));
            p.SetPayload(block.DuplicateChained());
        }
        p.Write(out);
        p.Recycle();
    }
    return std::string(reinterpret_cast<char const*>(out.GetData()), out.GetNumberOfBytesUsed());
}

// The packet number and the ordering index are separate: the first serves acknowledgement and
// duplicate checks, the second the order within a channel.
std::string Ordered(unsigned aNumber, unsigned aIndex, std::string const& aPayload, unsigned aChannel = 0) {
    PacketFields s;
    s.reliability = RTRUDP_RELIABLE_ORDERED;
    s.number = aNumber;
    s.orderingIndex = aIndex;
    s.channel = aChannel;
    s.payload = aPayload;
    return Datagram({s});
}

// A range whose ends are equal is marked by a true bit and carries one number, 17 bits in all; {0,
// 3} carries a false bit and both numbers, 33 bits. The number of ranges comes first.
std::string AckDatagram(std::vector<std::pair<unsigned, unsigned>> const& aRanges) {
    CRtBitStream out;
    out.WriteBit(true);
    out.WriteCompressedUInt16(static_cast<uint16_t>(aRanges.size()));
    for (auto const& r : aRanges) {
        out.WriteBit(r.first == r.second);
        out.WriteUInt16(static_cast<uint16_t>(r.first));
        if (r.first != r.second) out.WriteUInt16(static_cast<uint16_t>(r.second));
    }
    return std::string(reinterpret_cast<char const*>(out.GetData()), out.GetNumberOfBytesUsed());
}

class RtRudpEngineTest : public ::testing::Test {
protected:
    // Release has to come first, since an engine may still hold packets that wait for an
    // acknowledgement, a missing predecessor or further fragments. Tests that have already
    // released an engine come through here too.
    void TearDown() override {
        m_A.m_Engine.Release();
        m_B.m_Engine.Release();
        // Every packet made or received went back to the pool.
        EXPECT_EQ(m_Pool.GetOutstanding(), 0);
    }

    // Declared before the sides, so it outlives the engines that refer to it.
    RtRudpPacketPool m_Pool{"RudpPackPool"};
    CSide m_A{m_Pool};
    CSide m_B{m_Pool};
    uint64_t m_Now = kStart;
};

// ---- the wire as the sender writes it ----

TEST_F(RtRudpEngineTest, KeepAliveWithPacketNumberFiveIsTheGoldenDatagram) {
    // These five take packet numbers 0 to 4 and leave in one datagram, so the sixth one gets
    // number 5.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(m_A.m_Engine.SendPdu(RT_RUDP_PDU_KEEPALIVE, nullptr, RTRUDP_RELIABLE, 3, 0, -1, false), 0);
    ASSERT_EQ(m_A.m_Engine.UpdateSending(m_Now, true), 0);
    ASSERT_EQ(m_A.m_Sent.size(), 1u);
    ASSERT_EQ(m_A.m_Engine.SendPdu(RT_RUDP_PDU_KEEPALIVE, nullptr, RTRUDP_RELIABLE, 3, 0, -1, false), 0);
    // Only 1 ms has passed, far below the resend interval, so the second datagram holds the new
    // packet alone and not the five unacknowledged ones.
    ASSERT_EQ(m_A.m_Engine.UpdateSending(m_Now + kMs, true), 0);
    ASSERT_EQ(m_A.m_Sent.size(), 2u);
    // The length is given because the expected bytes end in a zero that a plain literal conversion
    // would lose.
    EXPECT_EQ(m_A.m_Sent[1], std::string("\x02\x20\x50\x06\x00", 5));
}

// With the MTU at 1200, less 28 bytes for the IP and UDP headers, a datagram has 1172 bytes. An
// ordered message of 1163 still goes whole; one byte more is cut into 1157 and 7, as a fragment
// also has to carry its split fields.
TEST_F(RtRudpEngineTest, MessagesAbove1163BytesTravelInFragmentsOf1157) {
    std::string whole(1163, 'w');
    std::string split(1164, 's');
    // The two letters mark the last byte of the first fragment and the first byte of the second,
    // so a cut moved by one byte would show.
    split[1156] = 'L';
    split[1157] = 'F';
    ASSERT_EQ(m_A.Send(whole, RTRUDP_RELIABLE_ORDERED), 0);
    ASSERT_EQ(m_A.m_Engine.RunSendCycle(m_Now), 0);
    ASSERT_EQ(m_A.m_Sent.size(), 1u);
    Parsed one = Parse(m_A.m_Sent[0]);
    ASSERT_EQ(one.packets.size(), 1u);
    EXPECT_EQ(one.packets[0].payload, whole);
    EXPECT_EQ(one.splitCount[0], 0u);

    ASSERT_EQ(m_A.Send(split, RTRUDP_RELIABLE_ORDERED), 0);
    // The first message is unacknowledged but not yet due again after 30 ms, so this cycle adds
    // just the two fragments, each in a datagram of its own.
    ASSERT_EQ(m_A.m_Engine.RunSendCycle(m_Now + kCycle), 0);
    ASSERT_EQ(m_A.m_Sent.size(), 3u);
    Parsed first = Parse(m_A.m_Sent[1]);
    Parsed second = Parse(m_A.m_Sent[2]);
    ASSERT_EQ(first.packets.size(), 1u);
    ASSERT_EQ(second.packets.size(), 1u);
    EXPECT_EQ(first.packets[0].payload, split.substr(0, 1157));
    EXPECT_EQ(second.packets[0].payload, split.substr(1157));
    EXPECT_EQ(first.splitIndex[0], 0u);
    EXPECT_EQ(second.splitIndex[0], 1u);
    EXPECT_EQ(first.splitCount[0], 2u);
    EXPECT_EQ(second.splitCount[0], 2u);
    // Each fragment has a packet number of its own, and both share the ordering index.
    EXPECT_EQ(first.numbers[0] + 1, second.numbers[0]);
    EXPECT_EQ(first.packets[0].orderingIndex, 1u);
    EXPECT_EQ(second.packets[0].orderingIndex, 1u);
    EXPECT_LE(m_A.m_Sent[1].size(), 1200u - 28);

    // Joined again whatever the order they come in.
    m_B.Receive(m_A.m_Sent[2]);
    // A lone second fragment gives no message. The first datagram then delivers ordering index 0,
    // and the missing fragment completes index 1.
    EXPECT_TRUE(m_B.m_Received.empty());
    m_B.Receive(m_A.m_Sent[0]);
    m_B.Receive(m_A.m_Sent[1]);
    EXPECT_EQ(m_B.Payloads(), (std::vector<std::string>{whole, split}));
}

// The MTU option stays where every payload it lets whole is below the receiver's 1500 bytes, and
// where a fragment still carries something.
TEST_F(RtRudpEngineTest, MtuIsCappedSoThatEveryDatagramStaysReadable) {
    m_A.m_Engine.SetMtu(65535);
    EXPECT_EQ(m_A.m_Engine.GetMtu(), 1500u);
    // An unreliable message goes whole at 32 bytes below the MTU, while the ordered one in the
    // test above needs 37 (1200 - 1163). The datagram may then reach 1472 bytes, which is 1500
    // less the 28 header bytes.
    std::string largest(1500 - 32, 'u');
    ASSERT_EQ(m_A.Send(largest, RTRUDP_UNRELIABLE), 0);
    ASSERT_EQ(m_A.m_Engine.RunSendCycle(m_Now), 0);
    ASSERT_EQ(m_A.m_Sent.size(), 1u);
    EXPECT_LE(m_A.m_Sent[0].size(), 1472u);
    m_B.Receive(m_A.m_Sent[0]);
    EXPECT_EQ(m_B.Payloads(), std::vector<std::string>({largest}));

    m_A.m_Engine.SetMtu(10);
    EXPECT_EQ(m_A.m_Engine.GetMtu(), 576u);
    ASSERT_EQ(m_A.Send(std::string(1200, 'f'), RTRUDP_RELIABLE_ORDERED), 0);
    ASSERT_EQ(m_A.m_Engine.RunSendCycle(m_Now + kCycle), 0);
    ASSERT_EQ(m_A.m_Sent.size(), 4u);
    // A fragment again leaves 43 bytes of the MTU free: 576 - 43 = 533, just as 1200 - 43 = 1157.
    // The 1200 bytes therefore travel as 533, 533 and 134.
    EXPECT_EQ(Parse(m_A.m_Sent[1]).packets[0].payload.size(), 533u);
    EXPECT_EQ(Parse(m_A.m_Sent[3]).packets[0].payload.size(), 1200u - 2 * 533);
    EXPECT_EQ(Parse(m_A.m_Sent[3]).splitCount[0], 3u);
}

TEST_F(RtRudpEngineTest, SendArgumentsOutOfRangeAreMappedAndPriorityOrdersTheDatagram) {
    ASSERT_EQ(m_A.Send("low", RTRUDP_RELIABLE, 0, 3), 0);
    // Reliability 9, channel 40 and priority 7 are all out of range. The message is still taken,
    // as reliable ordered on channel 0 at priority 2, instead of being refused.
    ASSERT_EQ(m_A.Send("odd", 9, 40, 7), 0);
    ASSERT_EQ(m_A.Send("top", RTRUDP_UNRELIABLE, 0, 0), 0);
    ASSERT_EQ(m_A.m_Engine.RunSendCycle(m_Now), 0);
    ASSERT_EQ(m_A.m_Sent.size(), 1u);
    Parsed parsed = Parse(m_A.m_Sent[0]);
    ASSERT_EQ(parsed.packets.size(), 3u);
    // Sent as low, odd, top, the messages are written by rising priority value: 0, then 2, then 3.
    EXPECT_EQ(parsed.packets[0].payload, "top");
    EXPECT_EQ(parsed.packets[1].payload, "odd");  // priority 7 is taken as 2
    EXPECT_EQ(parsed.packets[1].reliability, unsigned(RTRUDP_RELIABLE_ORDERED));
    EXPECT_EQ(parsed.packets[1].channel, 0u);
    EXPECT_EQ(parsed.packets[2].payload, "low");
}

TEST_F(RtRudpEngineTest, SendBufferedRefusesWhatItCannotTake) {
    rttest::CLogCapture log;
    m_A.m_wState = RT_RUDP_STATE_CONNECTING;
    EXPECT_EQ(m_A.Send("x", RTRUDP_RELIABLE), RT_ERROR_NOT_AVAILABLE);
    m_A.m_wState = RT_RUDP_STATE_CONNECTED;
    // An empty message counts as success and queues nothing; the log line checked at the end is
    // its only trace.
    EXPECT_EQ(m_A.Send("", RTRUDP_RELIABLE), 0);
    // An empty chain handed over is freed all the same (the leak check at exit would tell).
    CRtMessageBlock empty(0u);
    EXPECT_EQ(m_A.m_Engine.SendBuffered(RT_RUDP_PDU_DATA, *empty.DuplicateChained(), RTRUDP_RELIABLE, 2, 0,
                                        -1, true),
              0);
    EXPECT_EQ(m_A.Send(std::string(RT_RUDP_MAX_MESSAGE_LENGTH + 1, 'x'), RTRUDP_RELIABLE),
              RT_ERROR_INVALID_ARG);
    // This cycle shows that none of the calls above, refused or empty, left anything behind to
    // send or to count as buffered.
    ASSERT_EQ(m_A.m_Engine.RunSendCycle(m_Now), 0);
    EXPECT_TRUE(m_A.m_Sent.empty());
    EXPECT_EQ(m_A.m_Engine.GetBufferedBytes(), 0u);
    m_A.m_wState = RT_RUDP_STATE_CLOSED;
    EXPECT_EQ(m_A.m_Engine.SendPdu(RT_RUDP_PDU_KEEPALIVE, nullptr, RTRUDP_RELIABLE, 3, 0, -1, false),
              RT_RUDP_ERROR_CLOSED);
    EXPECT_NE(log.Text().find("[RUDP] CRtRudpConn::SendBuffered, dataLen should not be 0!"),
              std::string::npos);
}

// ---- acknowledgement, resends and the round-trip time ----

TEST_F(RtRudpEngineTest, FullBufferAnswers10013UntilAcknowledgementsMakeRoom) {
    // An accepted message counts against the buffer until it is acknowledged, not just until it is
    // sent. The second message is refused while these 8192 bytes are held.
    ASSERT_EQ(m_A.Send(std::string(8192, 'a'), RTRUDP_RELIABLE_ORDERED), 0);
    EXPECT_EQ(m_A.Send(std::string(9000, 'b'), RTRUDP_RELIABLE_ORDERED), RT_ERROR_PARTIAL_DATA);
    ASSERT_EQ(m_A.m_Engine.RunSendCycle(m_Now), 0);
    size_t const fragments = m_A.m_Engine.GetAwaitingAckCount();
    EXPECT_EQ(fragments, 8u);  // 8192 bytes in fragments of 1157

    // Half acknowledged: room, so the upper layer hears once and may send again.
    m_A.m_Engine.UpdateSending(m_Now + 20 * kMs, false);
    // Acknowledging four full fragments frees 4 * 1157 = 4628 bytes and leaves 3564. That is the
    // moment the upper layer is told; the second acknowledgement frees the rest without another
    // call.
    m_A.Receive(AckDatagram({{0, 3}}));
    EXPECT_EQ(m_A.m_nSendReady, 1);
    EXPECT_EQ(m_A.m_Engine.GetBufferedBytes(), 8192u - 4 * 1157);
    m_A.Receive(AckDatagram({{4, 7}}));
    EXPECT_EQ(m_A.m_nSendReady, 1);
    EXPECT_EQ(m_A.m_Engine.GetBufferedBytes(), 0u);
    // These 9000 bytes are more than the 8192 held before and are now accepted, so the earlier
    // refusal came from what was already buffered and not from the size of the message.
    EXPECT_EQ(m_A.Send(std::string(9000, 'b'), RTRUDP_RELIABLE_ORDERED), 0);
}

// With the starting round-trip time of 100 ms the resend interval is 240 ms. The cycle at exactly
// 240 ms does not resend yet, as the interval has to be exceeded, so the packet goes out at 0, 270
// and 540 ms.
TEST_F(RtRudpEngineTest, LostPacketIsResentInTheFirstCycleAfterTheResendInterval) {
    ASSERT_EQ(m_A.Send("lost", RTRUDP_RELIABLE), 0);
    for (uint64_t t = m_Now; t <= m_Now + 600 * kMs; t += kCycle) ASSERT_EQ(m_A.m_Engine.RunSendCycle(t), 0);
    ASSERT_EQ(m_A.m_SentAt.size(), 3u);
    EXPECT_EQ(m_A.m_SentAt[1] - m_A.m_SentAt[0], 270 * kMs);
    EXPECT_EQ(m_A.m_SentAt[2] - m_A.m_SentAt[1], 270 * kMs);
    // A resend keeps its packet number. The receiver relies on that to recognise a second copy.
    for (std::string const& d : m_A.m_Sent) EXPECT_EQ(Parse(d).numbers, std::vector<unsigned>({0}));
}

struct RttCase {
    char const* name;
    std::vector<uint64_t> samplesMs;  // one packet per sample, acknowledged together
    // The starting value of 100 ms counts as one sample: {40} gives (100 + 40) / 2 = 70 and {250,
    // 250} gives 600 / 3 = 200. Ten samples of 1 ms give 110 / 11 = 10, which is raised to 30.
    int64_t rttMs;
    // The interval is not one fixed multiple of the round-trip time: 30, 40 and 70 ms are tripled,
    // 200 ms is doubled, and 100 ms gives 240.
    int64_t resendMs;
};

TEST_F(RtRudpEngineTest, RoundTripTimeAveragesSamplesAndSetsTheResendInterval) {
    std::vector<RttCase> const cases = {
        {"one 40 ms sample", {40}, 70, 210},
        {"two 10 ms samples give 40", {10, 10}, 40, 120},
        {"two 250 ms samples give 200", {250, 250}, 200, 400},
        {"100 stays 100", {100}, 100, 240},
        {"average of 10 is clamped to 30", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 30, 90},
        {"300 ms or more is ignored at 100", {300}, 100, 240},
        {"0 ms is ignored", {0}, 100, 240},
    };
    for (RttCase const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new engine, since the average carries earlier samples along and packet
        // numbers have to start at 0.
        RtRudpPacketPool pool("RudpPackPool");
        CSide side(pool);
        // All packets are acknowledged at this one moment, and each is sent its sample's length
        // before it. A packet sent at acked - 40 ms therefore yields a 40 ms sample.
        uint64_t const acked = kStart + 1000 * kMs;
        for (size_t i = 0; i < c.samplesMs.size(); ++i) {
            ASSERT_EQ(side.m_Engine.SendPdu(RT_RUDP_PDU_KEEPALIVE, nullptr, RTRUDP_RELIABLE, 3, 0, -1, false),
                      0);
            ASSERT_EQ(side.m_Engine.UpdateSending(acked - c.samplesMs[i] * kMs, false), 0);
        }
        // Moves the engine's clock to the moment of acknowledgement; without this call the samples
        // would be measured against the last send time.
        ASSERT_EQ(side.m_Engine.UpdateSending(acked, false), 0);
        side.Receive(AckDatagram({{0, static_cast<unsigned>(c.samplesMs.size() - 1)}}));
        EXPECT_EQ(side.m_Engine.GetAwaitingAckCount(), 0u);
        EXPECT_EQ(side.m_Engine.GetRttMs(), c.rttMs);
        EXPECT_EQ(side.m_Engine.GetResendIntervalUs(), c.resendMs * int64_t(kMs));
        side.m_Engine.Release();
        EXPECT_EQ(pool.GetOutstanding(), 0);
    }
}

// The start of the silence is what the connection-lost check measures from. An acknowledgement
// shows that the peer is alive even when it names no packet still waiting, but it must not add a
// round-trip sample.
TEST_F(RtRudpEngineTest, RepeatedOrUnknownAcknowledgementsMoveOnlyTheNoAckStart) {
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(m_A.m_Engine.SendPdu(RT_RUDP_PDU_KEEPALIVE, nullptr, RTRUDP_RELIABLE, 3, 0, -1, false), 0);
    ASSERT_EQ(m_A.m_Engine.UpdateSending(m_Now, false), 0);
    EXPECT_EQ(m_A.m_Engine.GetNoAckStart(), m_Now);
    ASSERT_EQ(m_A.m_Engine.UpdateSending(m_Now + 40 * kMs, false), 0);
    m_A.Receive(AckDatagram({{0, 0}}));
    EXPECT_EQ(m_A.m_Engine.GetRttMs(), 70);
    EXPECT_EQ(m_A.m_Engine.GetNoAckStart(), m_Now + 40 * kMs);
    // 0 has been acknowledged already and 77 was never sent. The two rounds take place 140 and 240
    // ms after the first send, so a sample taken by mistake would shift the average of 70.
    for (unsigned number : {0u, 77u}) {
        m_Now += 100 * kMs;
        ASSERT_EQ(m_A.m_Engine.UpdateSending(m_Now, false), 0);
        m_A.Receive(AckDatagram({{number, number}}));
        EXPECT_EQ(m_A.m_Engine.GetRttMs(), 70);
        EXPECT_EQ(m_A.m_Engine.GetResendIntervalUs(), 210 * int64_t(kMs));
        EXPECT_EQ(m_A.m_Engine.GetAwaitingAckCount(), 1u);
        EXPECT_EQ(m_A.m_Engine.GetNoAckStart(), m_Now);
    }
}

// A packet is sent once, then resent as often as its budget and the engine's extra count allow
// together: 1 + 2 + 0 = 3 and 1 + 1 + 1 = 3.
struct BudgetCase {
    int budget;
    uint16_t extra;
    size_t transmissions;
};

TEST_F(RtRudpEngineTest, ResendBudgetLimitsTransmissionsAndCountsTheDrop) {
    for (BudgetCase c : {BudgetCase{0, 0, 1}, BudgetCase{2, 0, 3}, BudgetCase{1, 1, 3}}) {
        SCOPED_TRACE(c.budget * 10 + c.extra);
        RtRudpPacketPool pool("RudpPackPool");
        CSide side(pool);
        side.m_Engine.SetExtraResendCount(c.extra);
        ASSERT_EQ(side.Send("once", RTRUDP_RELIABLE, 0, 2, c.budget), 0);
        // Three seconds leave time for the last resend and for the interval after it. Only when
        // that has passed is the packet given up and counted.
        for (uint64_t t = kStart; t <= kStart + 3 * kSec; t += kCycle)
            ASSERT_EQ(side.m_Engine.RunSendCycle(t), 0);
        EXPECT_EQ(side.m_Sent.size(), c.transmissions);
        EXPECT_EQ(side.m_Engine.TakeSendDrops(), 1);
        EXPECT_EQ(side.m_Engine.GetAwaitingAckCount(), 0u);
        // Giving up a packet also returns its bytes to the buffer; otherwise dropped packets would
        // block later sends for good.
        EXPECT_EQ(side.m_Engine.GetBufferedBytes(), 0u);
        side.m_Engine.Release();
        EXPECT_EQ(pool.GetOutstanding(), 0);
    }
}

// The resend interval grows with the silence, 5 s after 5 s, but stands at 10 s after 60 s. The
// loss check is strict as well: exactly 180 s of silence still passes, and the next cycle reports
// the lost connection.
TEST_F(RtRudpEngineTest, LongSilenceStretchesTheResendIntervalThenLosesTheConnection) {
    rttest::CLogCapture log;
    ASSERT_EQ(m_A.Send("unanswered", RTRUDP_RELIABLE), 0);
    ASSERT_EQ(m_A.m_Engine.RunSendCycle(m_Now), 0);
    ASSERT_EQ(m_A.m_Engine.RunSendCycle(m_Now + 5 * kSec), 0);
    EXPECT_EQ(m_A.m_Engine.GetResendIntervalUs(), int64_t(5 * kSec));
    ASSERT_EQ(m_A.m_Engine.RunSendCycle(m_Now + 60 * kSec), 0);
    EXPECT_EQ(m_A.m_Engine.GetResendIntervalUs(), int64_t(10 * kSec));
    EXPECT_EQ(m_A.m_Engine.RunSendCycle(m_Now + 180 * kSec), 0);
    EXPECT_EQ(m_A.m_Engine.RunSendCycle(m_Now + 180 * kSec + kCycle), RT_RUDP_REASON_CONNECTION_LOST);
    EXPECT_NE(log.Text().find("[RUDP] CRtRudpConn::RunSendCycle, connection lost! Long time no ack!"),
              std::string::npos);
}

// Even an unreliable packet survives a failed send, because the datagram already built is tried
// again as it is. The later message is not merged into it, so two datagrams leave in the second
// cycle.
TEST_F(RtRudpEngineTest, FailedSendKeepsTheDatagramForTheNextCycle) {
    ASSERT_EQ(m_A.Send("kept", RTRUDP_UNRELIABLE), 0);
    m_A.m_nSendResult = RT_ERROR_PARTIAL_DATA;
    EXPECT_EQ(m_A.m_Engine.RunSendCycle(m_Now), RT_ERROR_PARTIAL_DATA);
    ASSERT_EQ(m_A.Send("next", RTRUDP_UNRELIABLE), 0);
    m_A.m_nSendResult = 0;
    ASSERT_EQ(m_A.m_Engine.RunSendCycle(m_Now + kCycle), 0);
    ASSERT_EQ(m_A.m_Sent.size(), 2u);
    EXPECT_EQ(Parse(m_A.m_Sent[0]).packets[0].payload, "kept");
    EXPECT_EQ(Parse(m_A.m_Sent[1]).packets[0].payload, "next");
}

// With nothing of its own outstanding a side acknowledges on every other datagram only.
TEST_F(RtRudpEngineTest, IdleReceiverAcknowledgesOnEveryOtherChance) {
    // Starts the clock while there is nothing to acknowledge. It uses up no turn, as the next
    // call, with a packet received, acknowledges at once.
    m_B.m_Engine.UpdateSending(m_Now, true);
    m_B.Receive(Datagram({PacketFields{RTRUDP_RELIABLE, 0, 0, 0, "a"}}));
    ASSERT_EQ(m_B.m_Engine.UpdateSending(m_Now + kCycle, true), 0);
    ASSERT_EQ(m_B.m_Sent.size(), 1u);
    EXPECT_TRUE(Acknowledges(Parse(m_B.m_Sent[0]), 0));
    m_B.Receive(Datagram({PacketFields{RTRUDP_RELIABLE, 1, 0, 0, "b"}}));
    ASSERT_EQ(m_B.m_Engine.UpdateSending(m_Now + 2 * kCycle, true), 0);
    // This is the turn passed over: the packet is known, but its acknowledgement waits for the
    // following call.
    EXPECT_EQ(m_B.m_Sent.size(), 1u);
    ASSERT_EQ(m_B.m_Engine.UpdateSending(m_Now + 3 * kCycle, true), 0);
    ASSERT_EQ(m_B.m_Sent.size(), 2u);
    EXPECT_TRUE(Acknowledges(Parse(m_B.m_Sent[1]), 1));
}

// ---- receiving ----

TEST_F(RtRudpEngineTest, OrderedPacketsWaitForTheMissingOne) {
    m_B.Receive(Ordered(2, 2, "two"));
    m_B.Receive(Ordered(1, 1, "one"));
    EXPECT_TRUE(m_B.m_Received.empty());
    // Both wait although 1 and 2 are consecutive, as delivery depends on index 0. Its arrival then
    // releases the whole run in one go.
    EXPECT_EQ(m_B.m_Engine.GetHeldOrderedCount(0), 2u);
    m_B.Receive(Ordered(0, 0, "zero"));
    EXPECT_EQ(m_B.Payloads(), (std::vector<std::string>{"zero", "one", "two"}));
    EXPECT_EQ(m_B.m_Engine.GetHeldOrderedCount(0), 0u);
    // Channels keep their own order.
    m_B.Receive(Ordered(3, 0, "other", 5));
    // Channel 5 expects its own index 0 while channel 0 has moved on to 3, so the packet is handed
    // up at once.
    EXPECT_EQ(m_B.m_Received.back().payload, "other");
    EXPECT_EQ(m_B.m_Received.back().channel, 5u);
}

// Unlike an ordered channel, a sequenced one never waits: the first packet may start at 7, and the
// step from 8 to 20 is accepted. An index equal to or below the last one handled is dropped.
TEST_F(RtRudpEngineTest, SequencedChannelDropsWhatIsOlderThanTheLastHandled) {
    for (RtRudpReliability reliability : {RTRUDP_UNRELIABLE_SEQUENCED, RTRUDP_RELIABLE_SEQUENCED}) {
        SCOPED_TRACE(reliability);
        RtRudpPacketPool pool("RudpPackPool");
        CSide side(pool);
        // Each packet gets a new number, so the drops come from the ordering index and not from
        // the check for duplicates.
        unsigned number = 0;
        auto packet = [&](unsigned aIndex) {
            return Datagram({PacketFields{reliability, number++, 2, aIndex, std::to_string(aIndex)}});
        };
        for (unsigned index : {7u, 5u, 7u, 8u, 20u, 19u}) side.Receive(packet(index));
        EXPECT_EQ(side.Payloads(), (std::vector<std::string>{"7", "8", "20"}));
        side.m_Engine.Release();
        EXPECT_EQ(pool.GetOutstanding(), 0);
    }
}

TEST_F(RtRudpEngineTest, DuplicateIsAcknowledgedAgainButHandedUpOnce) {
    std::string const packet = Datagram({PacketFields{RTRUDP_RELIABLE, 3, 0, 0, "dup"}});
    m_B.Receive(packet);
    ASSERT_EQ(m_B.m_Engine.UpdateSending(m_Now, true), 0);
    // A second copy can mean that the acknowledgement was lost. If the receiver kept silent about
    // it, the sender would go on resending. The next call is the turn passed over and the one
    // after it acknowledges again.
    m_B.Receive(packet);
    m_B.m_Engine.UpdateSending(m_Now + kCycle, true);
    ASSERT_EQ(m_B.m_Engine.UpdateSending(m_Now + 2 * kCycle, true), 0);
    ASSERT_EQ(m_B.m_Sent.size(), 2u);
    EXPECT_TRUE(Acknowledges(Parse(m_B.m_Sent[0]), 3));
    EXPECT_TRUE(Acknowledges(Parse(m_B.m_Sent[1]), 3));
    EXPECT_EQ(m_B.Payloads(), std::vector<std::string>({"dup"}));
}

// A packet whose slot was given up (a later one came more than 10 s before) still counts once.
TEST_F(RtRudpEngineTest, PacketArrivingAfterItsSlotExpiredIsDeliveredOnce) {
    m_B.m_Engine.UpdateSending(m_Now, true);
    m_B.Receive(Ordered(0, 0, "a"));
    // Leaves a gap at packet number 1. The packet itself is held, since ordering index 1 is
    // missing too.
    m_B.Receive(Ordered(2, 2, "c"));
    m_B.m_Engine.UpdateSending(m_Now + 11 * kSec, true);
    m_B.Receive(Ordered(3, 3, "d"));
    // The arrival of number 3 after more than 10 s gives up the slot of number 1, and that is the
    // one drop counted. It does not move the ordered channel on: "c" and "d" still wait.
    EXPECT_EQ(m_B.m_Engine.TakeReceiveDrops(), 1);
    EXPECT_EQ(m_B.Payloads(), std::vector<std::string>({"a"}));
    m_B.Receive(Ordered(1, 1, "b"));
    EXPECT_EQ(m_B.Payloads(), (std::vector<std::string>{"a", "b", "c", "d"}));
    // The late packet has been handled by now, so its copy is a duplicate again and must not be
    // handed up twice.
    m_B.Receive(Ordered(1, 1, "b"));
    EXPECT_EQ(m_B.m_Received.size(), 4u);
}

TEST_F(RtRudpEngineTest, FragmentsInAnyOrderAreHandedUpOnceAsOneMessage) {
    std::vector<unsigned> order = {2, 0, 3, 1};
    do {
        RtRudpPacketPool pool("RudpPackPool");
        CSide side(pool);
        for (unsigned index : order) {
            // The payload letter follows the split index, so "pqrs" comes out only when the
            // fragments are joined by index and not by arrival.
            PacketFields s{RTRUDP_RELIABLE, index, 0, 0, std::string(1, char('p' + index)), 9, index, 4};
            side.Receive(Datagram({s}));
        }
        ASSERT_EQ(side.Payloads(), std::vector<std::string>({"pqrs"}));
        side.m_Engine.Release();
        ASSERT_EQ(pool.GetOutstanding(), 0);
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(RtRudpEngineTest, FragmentsThatDisagreeOnTheCountAreDropped) {
    auto fragment = [](unsigned aNumber, unsigned aIndex, unsigned aCount, std::string const& aPayload) {
        return Datagram({PacketFields{RTRUDP_RELIABLE, aNumber, 0, 0, aPayload, 5, aIndex, aCount}});
    };
    // The first fragment settles that message 5 has three parts. The one claiming two parts is
    // dropped and does not take place 1, so "y" can still fill it. "AGAIN" has a new packet
    // number, which gets it past the duplicate check, but the place is already taken.
    m_B.Receive(fragment(0, 0, 3, "x"));
    m_B.Receive(fragment(1, 1, 2, "BAD"));
    m_B.Receive(fragment(2, 1, 3, "y"));
    m_B.Receive(fragment(3, 1, 3, "AGAIN"));
    m_B.Receive(fragment(4, 2, 3, "z"));
    EXPECT_EQ(m_B.Payloads(), std::vector<std::string>({"xyz"}));
}

TEST_F(RtRudpEngineTest, UnreliableSplitMessageMissingAFragmentIsGivenUpAfterTenSeconds) {
    for (RtRudpReliability reliability : {RTRUDP_UNRELIABLE, RTRUDP_RELIABLE}) {
        SCOPED_TRACE(reliability);
        RtRudpPacketPool pool("RudpPackPool");
        CSide side(pool);
        // Sets the time at which the head arrives, so that its age at the sweep is 11 s.
        side.m_Engine.UpdateSending(kStart, true);
        side.Receive(Datagram({PacketFields{reliability, 0, 0, 0, "head", 1, 0, 2}}));
        side.m_Engine.UpdateSending(kStart + 11 * kSec, true);
        // The next split fragment sweeps the stale channel away.
        side.Receive(Datagram({PacketFields{reliability, 1, 0, 0, "other", 2, 0, 2}}));
        side.Receive(Datagram({PacketFields{reliability, 2, 0, 0, "tail", 1, 1, 2}}));
        // A reliable head must be kept however old it is: once it has been acknowledged the sender
        // will not repeat it, so dropping it would lose the whole message. An unreliable one
        // carries no such promise.
        if (reliability == RTRUDP_UNRELIABLE)
            EXPECT_TRUE(side.m_Received.empty());
        else
            EXPECT_EQ(side.Payloads(), std::vector<std::string>({"headtail"}));
        side.m_Engine.Release();
        EXPECT_EQ(pool.GetOutstanding(), 0);
    }
}

TEST_F(RtRudpEngineTest, IncompleteSplitMessagesAreBoundedInNumber) {
    unsigned number = 0;
    // The loop includes MAX_CHANNELS itself, so it opens one message more than may be incomplete
    // at a time.
    for (unsigned id = 0; id <= CRtRudpSplitList::MAX_CHANNELS; ++id)
        m_B.Receive(Datagram({PacketFields{RTRUDP_RELIABLE, number++, 0, 0, "h" + std::to_string(id), id, 0, 2}}));
    // The one beyond the bound was not kept; the first ones still complete.
    m_B.Receive(Datagram({PacketFields{RTRUDP_RELIABLE, number++, 0, 0, "t", CRtRudpSplitList::MAX_CHANNELS, 1, 2}}));
    // The tail for the last id finds no head, as that one was turned away, so nothing is
    // completed.
    EXPECT_TRUE(m_B.m_Received.empty());
    m_B.Receive(Datagram({PacketFields{RTRUDP_RELIABLE, number++, 0, 0, "t", 0, 1, 2}}));
    EXPECT_EQ(m_B.Payloads(), std::vector<std::string>({"h0t"}));
}

TEST_F(RtRudpEngineTest, ChannelHoldingTooManyOrderedPacketsIsReset) {
    rttest::CLogCapture log;
    // Index 0 never comes; one more than the bound waits behind it.
    unsigned const bound = CRtRudpEngine::MAX_HELD_ORDERED;
    for (unsigned index = 1; index <= bound; ++index) m_B.Receive(Ordered(index, index, "held"));
    EXPECT_EQ(m_B.m_Engine.GetHeldOrderedCount(0), size_t(bound));
    m_B.Receive(Ordered(bound + 1, bound + 1, "overflow"));
    // The reset throws away the held packets together with the one that overflowed the channel;
    // none of them is handed up.
    EXPECT_EQ(m_B.m_Engine.GetHeldOrderedCount(0), 0u);
    EXPECT_TRUE(m_B.m_Received.empty());
    // The channel goes on after the packet that overflowed it; the one it waited for is too late.
    m_B.Receive(Ordered(bound + 2, bound + 2, "after"));
    m_B.Receive(Ordered(0, 0, "late"));
    EXPECT_EQ(m_B.Payloads(), std::vector<std::string>({"after"}));
    std::string text = log.Text();
    EXPECT_NE(
        text.find("ERROR: [RUDP] CRtRudpConn::OnReceive_i, too many out-of-ordered packets, channel reset!"),
        std::string::npos);
    // The bound is 8192: the overflow has index 8193, "after" has 8194, and the channel then waits
    // for 8195. The number is written out here, so this text has to change along with
    // MAX_HELD_ORDERED.
    EXPECT_NE(text.find("CRtRudpConn::OnReceive_i, waitingOrderId 8195 while getting 0 waitingPacketId "),
              std::string::npos);
}

TEST_F(RtRudpEngineTest, UnreadableDatagramsAreDroppedAsTheRulesSay) {
    rttest::CLogCapture log;
    // Packet 0 now waits for an acknowledgement, which makes it visible whether the first range of
    // the spoiled list was applied.
    ASSERT_EQ(m_A.m_Engine.SendPdu(RT_RUDP_PDU_KEEPALIVE, nullptr, RTRUDP_RELIABLE, 3, 0, -1, false), 0);
    ASSERT_EQ(m_A.m_Engine.UpdateSending(m_Now, true), 0);

    // An inverted range spoils the whole datagram: neither the valid range nor the packet is used.
    CRtBitStream out;
    out.WriteBit(true);
    out.WriteCompressedUInt16(2);
    out.WriteBit(true);
    out.WriteUInt16(0);
    out.WriteBit(false);
    out.WriteUInt16(9);
    out.WriteUInt16(7);
    std::string inverted(reinterpret_cast<char const*>(out.GetData()), out.GetNumberOfBytesUsed());
    inverted += Datagram({PacketFields{RTRUDP_RELIABLE, 0, 0, 0, "never"}}).substr(1);
    m_A.Receive(inverted);
    // The range for 0 comes before the inverted one and is valid, yet packet 0 still waits: the
    // list has to be read completely before any of it takes effect.
    EXPECT_EQ(m_A.m_Engine.GetAwaitingAckCount(), 1u);
    EXPECT_TRUE(m_A.m_Received.empty());

    // A packet cut short loses itself and what follows, not what came before.
    std::string two =
        Datagram({PacketFields{RTRUDP_RELIABLE, 0, 0, 0, "first"}, PacketFields{RTRUDP_RELIABLE, 1, 0, 0, "second"}});
    // Two bytes are missing from the end of the second payload. The first packet is complete and
    // is handed up before the reader gets to the damage.
    m_B.Receive(two.substr(0, two.size() - 2));
    EXPECT_EQ(m_B.Payloads(), std::vector<std::string>({"first"}));

    // A datagram in two segments is not read at all.
    std::string one = Datagram({PacketFields{RTRUDP_RELIABLE, 5, 0, 0, "split"}});
    // The two blocks together hold a well-formed datagram, so the segmentation is the only reason
    // for dropping it.
    CRtMessageBlock head(2, one.data(), 0, 2);
    CRtMessageBlock tail(static_cast<unsigned>(one.size() - 2), one.data() + 2, 0,
                         static_cast<unsigned>(one.size() - 2));
    head.Append(&tail);
    m_B.m_Engine.OnReceive_i(head);
    EXPECT_EQ(m_B.m_Received.size(), 1u);
    std::string text = log.Text();
    EXPECT_NE(text.find("read data failed!"), std::string::npos);
    EXPECT_NE(text.find("ERROR: [RUDP] CRtRudpConn::OnReceive_i, unexpected! chainlen=" +
                        std::to_string(one.size()) + " topLen=2"),
              std::string::npos);
}

// The connection may end itself from a packet's handler; nothing is touched after that.
TEST_F(RtRudpEngineTest, ReleaseFromAHandlerStopsTheDatagram) {
    // The handler runs while the engine is still inside OnReceive_i, so the engine has to notice
    // the release each time a handler returns.
    m_B.m_OnPacket = [this](RtRudpPacket&) { m_B.m_Engine.Release(); };
    m_B.Receive(Ordered(1, 1, "held"));
    m_B.Receive(
        Datagram({PacketFields{RTRUDP_RELIABLE_ORDERED, 0, 0, 0, "zero"}, PacketFields{RTRUDP_RELIABLE, 2, 0, 0, "more"}}));
    // Two packets must stay behind: the held index 1, which "zero" would otherwise let through,
    // and "more", which follows in the same datagram.
    EXPECT_EQ(m_B.Payloads(), std::vector<std::string>({"zero"}));
    m_B.Receive(Datagram({PacketFields{RTRUDP_RELIABLE, 3, 0, 0, "ignored"}}));
    EXPECT_EQ(m_B.m_Received.size(), 1u);
    // A released engine answers 0 and does nothing, so a timer that fires once more does no harm.
    EXPECT_EQ(m_B.m_Engine.RunSendCycle(m_Now), 0);
    EXPECT_TRUE(m_B.m_Sent.empty());
}

// Releasing a connection's state gives the shared pool back its spare packets beyond 128.
TEST_F(RtRudpEngineTest, ReleaseTrimsTheSharedPool) {
    m_Pool.Preallocate(300);
    m_A.m_Engine.Release();
    EXPECT_EQ(m_Pool.GetFreeCount(), RT_RUDP_POOL_MAX_FREE);
    m_Pool.Preallocate(10);
    m_A.m_Engine.Release();
    // The ten spare packets added after the first Release stay, which shows that the second one
    // did not trim again.
    EXPECT_EQ(m_Pool.GetFreeCount(), RT_RUDP_POOL_MAX_FREE + 10) << "a second Release does nothing";
}

// ---- end to end over a lossy link ----

struct LinkCase {
    char const* name;
    // Chances between 0 and 1 for each kind of fault.
    double loss;
    double duplicate;
    double reorder;
};

std::vector<LinkCase> const kLinks = {
    {"clean", 0, 0, 0},
    {"10% loss, reordering, duplicates", 0.10, 0.05, 0.2},
    {"30% loss, reordering, duplicates", 0.30, 0.05, 0.2},
};

// Message i: its number, then filler; sizes up to 3000 bytes, so that many are split.
std::string Message(unsigned aId, std::mt19937& aRandom) {
    // The colon ends the number, and the filler after it holds letters only, so the id can be read
    // back with certainty.
    std::string text = std::to_string(aId) + ":";
    text.resize(text.size() + std::uniform_int_distribution<unsigned>(0, 3000)(aRandom),
                char('a' + aId % 26));
    return text;
}

// Works only on text built by Message, which always puts a colon after the number.
unsigned IdOf(std::string const& aMessage) {
    return static_cast<unsigned>(std::stoul(aMessage.substr(0, aMessage.find(':'))));
}

TEST_F(RtRudpEngineTest, EveryReliabilityKeepsItsPromiseOverALossyLink) {
    unsigned const kMessages = 200;
    // Message i goes to channel i % 3, and the order checks below depend on that rule.
    unsigned const kChannels = 3;
    for (LinkCase const& link : kLinks) {
        for (unsigned reliability = 0; reliability <= 4; ++reliability) {
            SCOPED_TRACE(std::string(link.name) + ", reliability " + std::to_string(reliability));
            RtRudpPacketPool pool("RudpPackPool");
            CSide a(pool);
            CSide b(pool);
            b.m_nSide = 1;
            rttest::CLinkFaults faults;
            faults.m_dLoss = link.loss;
            faults.m_dDuplicate = link.duplicate;
            faults.m_dReorder = link.reorder;
            // Fixed seeds repeat the same faults on each run, with a different pattern for each
            // reliability.
            faults.m_dwSeed = 7 + reliability;
            rttest::CLossyLink wire(faults);
            a.m_pLink = &wire;
            b.m_pLink = &wire;
            std::mt19937 random(reliability);
            std::vector<std::string> sent;
            bool const reliable = RtRudpIsReliable(reliability);
            uint64_t now = kStart;
            // Steps are 10 ms apart, so the limit is 1000 s of simulated time. It ends the test
            // when an engine stalls.
            for (unsigned step = 0; step < 100000; ++step) {
                now += 10 * kMs;
                while (sent.size() < kMessages) {
                    std::string message = Message(static_cast<unsigned>(sent.size()), random);
                    int rv = a.Send(message, reliability, static_cast<unsigned>(sent.size() % kChannels));
                    // A full buffer ends the filling for this step. The refused message is thrown
                    // away and the same id is drawn again later, perhaps with another length, so
                    // only accepted texts enter sent.
                    if (rv == RT_ERROR_PARTIAL_DATA) break;
                    ASSERT_EQ(rv, 0);
                    sent.push_back(message);
                }
                // Engines run every 30 ms while the link is emptied every 10 ms, so datagrams also
                // arrive between cycles.
                if (step % 3 == 0) {
                    ASSERT_EQ(a.m_Engine.RunSendCycle(now), 0);
                    ASSERT_EQ(b.m_Engine.RunSendCycle(now), 0);
                }
                for (rttest::CLinkDatagram const& d : wire.TakeDue(now))
                    (d.m_nTo == 0 ? a : b).Receive(d.m_Data);
                // Everything sent, acknowledged where it is reliable, and nothing left in flight.
                if (sent.size() == kMessages && a.m_Engine.GetBufferedBytes() == 0 && wire.IsEmpty()) break;
            }
            ASSERT_EQ(sent.size(), kMessages);
            // Guards the test itself: a run in which no fault occurred would prove nothing about
            // recovery.
            if (link.loss > 0) {
                EXPECT_GT(wire.Lost(), 0u);
                EXPECT_GT(wire.Duplicated(), 0u);
                EXPECT_GT(wire.Reordered(), 0u);
            }

            std::map<unsigned, unsigned> copies;
            // -1 stands for no message yet and lies below id 0, so the first message passes the
            // comparison.
            std::vector<int> lastOnChannel(kChannels, -1);
            for (Delivered const& d : b.m_Received) {
                unsigned id = IdOf(d.payload);
                ASSERT_LT(id, kMessages);
                EXPECT_EQ(d.payload, sent[id]);
                ++copies[id];
                if (RtRudpHasOrdering(reliability)) {
                    // Sequenced channels never go backwards; ordered ones go one by one.
                    EXPECT_GT(int(id), lastOnChannel[id % kChannels]);
                    int const last = lastOnChannel[id % kChannels];
                    // Ordered delivery has no gaps: the first id on a channel equals the channel
                    // number and each next one is 3 higher, such as 1, 4, 7 on channel 1.
                    if (reliability == RTRUDP_RELIABLE_ORDERED) {
                        EXPECT_EQ(int(id), last < 0 ? int(id % kChannels) : last + int(kChannels));
                    }
                    lastOnChannel[id % kChannels] = int(id);
                }
            }
            // Reliable sequenced is left out, because an older message that arrives late is
            // dropped on purpose even though it was acknowledged.
            if (reliability == RTRUDP_RELIABLE || reliability == RTRUDP_RELIABLE_ORDERED) {
                EXPECT_EQ(copies.size(), kMessages);
            }
            if (reliable) {
                for (auto const& entry : copies) EXPECT_EQ(entry.second, 1u) << entry.first;
            }
            // The expected id is the highest one below 200 that belongs to the channel: 198 for
            // channel 0, 199 for channel 1 and 197 for channel 2.
            if (reliability == RTRUDP_RELIABLE_SEQUENCED) {
                // The newest message of each channel always gets through.
                for (unsigned channel = 0; channel < kChannels; ++channel)
                    EXPECT_EQ(lastOnChannel[channel],
                              int(kMessages - 1 - (kMessages - 1 - channel) % kChannels));
            }
            if (link.loss == 0) {
                EXPECT_EQ(copies.size(), kMessages);
            } else if (!reliable) {
                // At these loss rates some of the 200 messages must be missing, since nothing
                // resends them.
                EXPECT_LT(copies.size(), kMessages);
            }
            a.m_Engine.Release();
            b.m_Engine.Release();
            EXPECT_EQ(pool.GetOutstanding(), 0);
        }
    }
}

// Packet numbers, ordering indices and the receive base all wrap at 65536.
TEST_F(RtRudpEngineTest, SeventyThousandOrderedMessagesCrossTheWrapInOrder) {
    // 70000 passes the 16-bit limit by 4464 messages, enough for traffic to go on well after the
    // wrap.
    unsigned const kMessages = 70000;
    rttest::CLossyLink wire;
    m_A.m_pLink = &wire;
    m_B.m_pLink = &wire;
    m_B.m_nSide = 1;
    unsigned sent = 0;
    for (unsigned step = 0; step < 100000 && m_B.m_Received.size() < kMessages; ++step) {
        m_Now += 10 * kMs;
        while (sent < kMessages && m_A.Send(std::string(1, char(sent)), RTRUDP_RELIABLE_ORDERED) == 0) ++sent;
        if (step % 3 == 0) {
            ASSERT_EQ(m_A.m_Engine.RunSendCycle(m_Now), 0);
            ASSERT_EQ(m_B.m_Engine.RunSendCycle(m_Now), 0);
        }
        for (rttest::CLinkDatagram const& d : wire.TakeDue(m_Now))
            (d.m_nTo == 0 ? m_A : m_B).Receive(d.m_Data);
    }
    ASSERT_EQ(m_B.m_Received.size(), size_t(kMessages));
    for (unsigned i = 0; i < kMessages; ++i) {
        ASSERT_EQ(m_B.m_Received[i].payload, std::string(1, char(i))) << i;
        // Message 65535 has index 65535 and message 65536 has index 0 again, so the receiver must
        // treat 0 as the successor and not as something old.
        ASSERT_EQ(m_B.m_Received[i].orderingIndex, i % 65536) << i;
    }
}

}  // namespace
