/*
 * Checks the send queue between a reliable TCP connection and its transport, byte for byte against
 * units built by hand. Payloads enter through AddData, become wire units stamped with the
 * connection's receive count when SendBuffer runs, and stay pending for SendEncodedData if the
 * transport blocks. "G" units are then kept until OnRecvAck confirms them or OnReconnect resends
 * them, while "E" and "F" units are let go once written. The units come from one process-wide
 * pool, so the fixture measures its use against a baseline, and the last tests turn to that pool
 * itself.
 */
#include "RtRlbTcpSendBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CryptoHex.h"
#include "FakeTransport.h"
#include "LogCapture.h"
#include "PduWire.h"
#include "RtMessageBlock.h"

namespace {

using rttest::CFakeTransport;
using rttest::COwnedBlock;
using rttest::CWireBytes;
using rttest::ToHex;

// The connection as the send buffer sees it.
class CFakeConnection : public IRtConnRlbTcpSendBufferOwner {
public:
    unsigned GetConnType() const override { return m_dwConnType; }
    unsigned short GetRecvGCount() const override { return m_wRecvGCount; }
    IRtTransport* GetTcpTransport() const override { return m_pTransport; }
    void ResetBytesSinceAck() override { m_dwBytesSinceAck = 0; }

    unsigned m_dwConnType = RT_RLBTCP_CONNTYPE_RELIABLE;
    // Goes out as the ack of "D", "F" and "G" units. Tests change it between AddData and the send
    // to show which moment's value is used.
    unsigned short m_wRecvGCount = 0;
    IRtTransport* m_pTransport = nullptr;
    unsigned m_dwBytesSinceAck = 0;
};

// A heap payload chain as the connection hands it over, in two segments when it can be.
CRtMessageBlock* MakePayload(std::string const& aBytes) {
    // "abc" splits into "a" and "bc"; a single byte gives an empty head and a one-byte tail. The
    // duplicate is what leaves this function, because head and tail end with it.
    size_t half = aBytes.size() / 2;
    COwnedBlock head(aBytes.substr(0, half));
    COwnedBlock tail(aBytes.substr(half));
    head.Get().Append(&tail.Get());
    return head.Get().DuplicateChained();
}

// Golden units, field by field.
std::string EUnit(std::string const& aPayload) {
    return CWireBytes().U8(0x45).U32(static_cast<unsigned>(aPayload.size())).Raw(aPayload);
}
std::string AckedUnit(unsigned char aType, unsigned aAck, std::string const& aPayload) {
    // Both numbers are little-endian: type 0x47, ack 7 and "abc" give 47 0700 03000000 616263, a
    // 7-byte header before the payload.
    return CWireBytes().U8(aType).U16(aAck).U32(static_cast<unsigned>(aPayload.size())).Raw(aPayload);
}
std::string FUnit(unsigned aAck, std::string const& aPayload) {
    return AckedUnit(0x46, aAck, aPayload);
}
std::string GUnit(unsigned aAck, std::string const& aPayload) {
    return AckedUnit(0x47, aAck, aPayload);
}

class RlbTcpSendBufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_Conn.m_pTransport = &m_Transport;
        // The pool is shared by the whole process, so Held() counts from this baseline instead of
        // assuming that it starts at zero.
        m_nOutstanding = RtRlbTcpPduDataPool().GetOutstanding();
    }

    void Add(std::string const& aData, int aNeedAck,
             IRtTransport::DataPriority aPriority = IRtTransport::DP_MEDIUM) {
        ASSERT_EQ(RT_OK, m_Buffer.AddData(MakePayload(aData), static_cast<unsigned>(aData.size()), aPriority,
                                          aNeedAck));
    }
    void SendG(std::vector<std::string> const& aPayloads) {
        // On the fixture's reliable connection a need-ack of 1 makes each payload a "G", so the
        // sent count rises by one per payload.
        for (std::string const& payload : aPayloads) Add(payload, 1);
        ASSERT_EQ(RT_OK, m_Buffer.SendBuffer());
    }
    // Units of the pool held by this test.
    int Held() const { return RtRlbTcpPduDataPool().GetOutstanding() - m_nOutstanding; }

    // Counted transports are only ever lent to the buffer here, so they can live on the stack.
    CFakeTransport m_Transport;
    CFakeConnection m_Conn;
    // Declared after the connection it points to, and so destroyed before it.
    CRtConnRlbTcpSendBuffer m_Buffer{&m_Conn};
    int m_nOutstanding = 0;
};

struct CTypeCase {
    unsigned m_dwConnType;
    int m_nNeedAck;
    std::string m_Wire;
    // Payload bytes still counted after the write: 0 when the unit is finished, 3 when "abc" is
    // held for its ack.
    unsigned m_dwStillBuffered;
};

TEST(RlbTcpSendBufferTypeTest, DataUnitFollowsTheConnectionType) {
    std::vector<CTypeCase> const cases = {
        {RT_RLBTCP_CONNTYPE_PACKAGE, 1, EUnit("abc"), 0},
        {RT_RLBTCP_CONNTYPE_RELIABLE, 0, FUnit(7, "abc"), 0},
        {RT_RLBTCP_CONNTYPE_RELIABLE, 1, GUnit(7, "abc"), 3},
    };
    for (CTypeCase const& test : cases) {
        SCOPED_TRACE(ToHex(test.m_Wire));
        CFakeTransport transport;
        CFakeConnection conn;
        conn.m_dwConnType = test.m_dwConnType;
        conn.m_wRecvGCount = 7;
        conn.m_pTransport = &transport;
        // Any value but zero would do; it makes the reset visible. The reset is expected even for
        // the "E" case, whose unit has no ack field.
        conn.m_dwBytesSinceAck = 999;
        CRtConnRlbTcpSendBuffer buffer(&conn);
        ASSERT_EQ(RT_OK, buffer.AddData(MakePayload("abc"), 3, IRtTransport::DP_MEDIUM, test.m_nNeedAck));
        // Only payload counts here, so "abc" is 3 bytes and not the 10 that an acked unit takes on
        // the wire.
        EXPECT_EQ(3u, buffer.GetBufferedBytes());

        ASSERT_EQ(RT_OK, buffer.SendBuffer());
        std::vector<rttest::CFakeSend> sends = transport.Sends();
        ASSERT_EQ(1u, sends.size());
        EXPECT_EQ(ToHex(test.m_Wire), ToHex(sends[0].m_Data));
        EXPECT_EQ(1, sends[0].m_nFlush);
        EXPECT_EQ(0, sends[0].m_nTake);
        EXPECT_EQ(IRtTransport::DP_MEDIUM, sends[0].m_nPriority);
        // The transport is asked for 1 in all three cases, even where the unit itself was added
        // with a need-ack of 0.
        EXPECT_EQ(1, sends[0].m_nNeedAck);
        // "E" and "F" are done once written; "G" waits for its ack.
        EXPECT_EQ(test.m_dwStillBuffered, buffer.GetBufferedBytes());
        EXPECT_EQ(0u, conn.m_dwBytesSinceAck);
        EXPECT_FALSE(buffer.HasEncodedData());
    }
}

TEST_F(RlbTcpSendBufferTest, QueuedUnitsLeaveInOneWriteWithTheAckOfTheirDeparture) {
    // The count is 1 while the units are queued and 4 when they leave. All three must carry 4, so
    // headers cannot be encoded in AddData.
    m_Conn.m_wRecvGCount = 1;
    Add("one", 1, IRtTransport::DP_LOW);
    Add("two", 0, IRtTransport::DP_HIGHEST);
    Add("three", 1);
    EXPECT_TRUE(m_Transport.Sends().empty());
    EXPECT_EQ(11u, m_Buffer.GetBufferedBytes());

    m_Conn.m_wRecvGCount = 4;
    ASSERT_EQ(RT_OK, m_Buffer.SendBuffer());
    ASSERT_EQ(1u, m_Transport.Sends().size());
    // Whatever priority they were given, in the order they were handed over.
    EXPECT_EQ(ToHex(GUnit(4, "one") + FUnit(4, "two") + GUnit(4, "three")), ToHex(m_Transport.Taken()));
    EXPECT_TRUE(m_Buffer.IsQueueEmpty());
    // Only the two "G" units are numbered and kept. The "F" between them does not advance the
    // count, is back in the pool after the write, and takes its 3 bytes off the total: 11 - 3 = 8.
    EXPECT_EQ(2, m_Buffer.GetSentGCount());
    EXPECT_EQ(2u, m_Buffer.GetUnackedCount());
    EXPECT_EQ(8u, m_Buffer.GetBufferedBytes());
    EXPECT_EQ(2, Held());
}

TEST_F(RlbTcpSendBufferTest, AckFreesTheConfirmedUnitsFromTheFront) {
    // The limit does not make AddData refuse: 2 + 3 + 4 = 9 bytes are accepted against a maximum
    // of 5. It shows in OnRecvAck's result, which is false with 9 bytes buffered and true once the
    // ack of 2 has brought them down to 4.
    m_Buffer.SetMaxSize(5);
    SendG({"aa", "bbb", "cccc"});
    ASSERT_EQ(3, m_Buffer.GetSentGCount());
    EXPECT_EQ(9u, m_Buffer.GetBufferedBytes());

    EXPECT_FALSE(m_Buffer.OnRecvAck(0));
    EXPECT_EQ(3u, m_Buffer.GetUnackedCount());

    EXPECT_TRUE(m_Buffer.OnRecvAck(2));
    EXPECT_EQ(1u, m_Buffer.GetUnackedCount());
    EXPECT_EQ(4u, m_Buffer.GetBufferedBytes());
    EXPECT_EQ(1, Held());

    // The same count again confirms nothing new.
    EXPECT_TRUE(m_Buffer.OnRecvAck(2));
    EXPECT_EQ(1u, m_Buffer.GetUnackedCount());

    EXPECT_TRUE(m_Buffer.OnRecvAck(3));
    EXPECT_EQ(0u, m_Buffer.GetUnackedCount());
    EXPECT_EQ(0u, m_Buffer.GetBufferedBytes());
    EXPECT_EQ(0, Held());
}

TEST_F(RlbTcpSendBufferTest, AckCountsAcrossTheWrap) {
    // A resume sets the sent count to the peer's: here just below the wrap.
    ASSERT_EQ(RT_OK, m_Buffer.OnReconnect(65534));
    SendG({"x"});
    ASSERT_EQ(65535, m_Buffer.GetSentGCount());
    m_Buffer.OnRecvAck(65535);
    EXPECT_EQ(0u, m_Buffer.GetUnackedCount());

    // The 16-bit count runs 65535, 0, 1, so "y" is unit 0 and "zz" is unit 1. An ack of 0
    // therefore confirms "y" and leaves one unit of 2 bytes; a plain comparison of 0 with 1 or
    // 65535 would not tell old from new.
    SendG({"y", "zz"});
    ASSERT_EQ(1, m_Buffer.GetSentGCount());
    m_Buffer.OnRecvAck(0);
    EXPECT_EQ(1u, m_Buffer.GetUnackedCount());
    EXPECT_EQ(2u, m_Buffer.GetBufferedBytes());
    m_Buffer.OnRecvAck(1);
    EXPECT_EQ(0u, m_Buffer.GetUnackedCount());
    EXPECT_EQ(0u, m_Buffer.GetBufferedBytes());
}

TEST_F(RlbTcpSendBufferTest, AckBeyondTheOutstandingUnitsIsClamped) {
    SendG({"aa", "bbb"});
    // Two units were sent, so 2 - 7 wraps to 65531 in 16 bits. Taken literally, that would be far
    // more unconfirmed units than exist; instead both units are freed and nothing more.
    EXPECT_TRUE(m_Buffer.OnRecvAck(7));
    EXPECT_EQ(0u, m_Buffer.GetUnackedCount());
    EXPECT_EQ(0u, m_Buffer.GetBufferedBytes());
    EXPECT_EQ(0, Held());

    // Nothing left to underflow: later units are counted as before.
    SendG({"c"});
    EXPECT_EQ(1u, m_Buffer.GetBufferedBytes());
    // The excessive ack did not move the sent count: it was 2, "c" made it 3, and 3 is the ack
    // that confirms it.
    m_Buffer.OnRecvAck(3);
    EXPECT_EQ(0u, m_Buffer.GetUnackedCount());
    EXPECT_EQ(0u, m_Buffer.GetBufferedBytes());
}

TEST_F(RlbTcpSendBufferTest, ResumeSendsTheUnconfirmedUnitsOnceBeforeNewerOnes) {
    SendG({"u1", "u2", "u3"});
    // The last unit was half written when the connection broke.
    m_Transport.Limit(2);
    Add("u4", 1);
    EXPECT_EQ(RT_ERROR_PARTIAL_DATA, m_Buffer.SendBuffer());
    ASSERT_TRUE(m_Buffer.HasEncodedData());
    // A unit is counted when it is encoded, not when it is fully written: "u4" is number 4
    // although only 2 of its bytes were taken.
    EXPECT_EQ(4, m_Buffer.GetSentGCount());

    CFakeTransport second;
    m_Conn.m_pTransport = &second;
    Add("new", 0);
    m_Conn.m_wRecvGCount = 5;
    // The peer has confirmed one unit, so "u1" is dropped and the other three are resent, bringing
    // the count to 1 + 3 = 4 again. Their headers are built anew with the current receive count, 5
    // instead of the earlier 0. The queued "new" follows without a separate SendBuffer call.
    ASSERT_EQ(RT_OK, m_Buffer.OnReconnect(1));
    // Whole units only: the stale bytes of the old connection are gone.
    EXPECT_EQ(ToHex(GUnit(5, "u2") + GUnit(5, "u3") + GUnit(5, "u4") + FUnit(5, "new")),
              ToHex(second.Taken()));
    EXPECT_EQ(4, m_Buffer.GetSentGCount());
    EXPECT_EQ(3u, m_Buffer.GetUnackedCount());
    EXPECT_EQ(6u, m_Buffer.GetBufferedBytes());

    CFakeTransport third;
    m_Conn.m_pTransport = &third;
    // "new" is absent this time: as an "F" it was let go after the second connection took it, so a
    // resume cannot repeat it.
    ASSERT_EQ(RT_OK, m_Buffer.OnReconnect(3));
    EXPECT_EQ(ToHex(GUnit(5, "u4")), ToHex(third.Taken()));
    EXPECT_EQ(4, m_Buffer.GetSentGCount());
    EXPECT_EQ(1, Held());
}

TEST_F(RlbTcpSendBufferTest, WouldBlockKeepsTheRestForTheTransportsOnSend) {
    // Stops inside the 7-byte header; 9 of the unit's 13 bytes remain to be sent.
    m_Transport.Limit(4);
    Add("abcdef", 1);
    EXPECT_EQ(RT_ERROR_PARTIAL_DATA, m_Buffer.SendBuffer());
    EXPECT_EQ(4u, m_Transport.Taken().size());
    EXPECT_TRUE(m_Buffer.HasEncodedData());
    Add("xyz", 0);

    // The connection's OnSend: the rest first, then what was queued meanwhile.
    m_Transport.Unlimit();
    // Those 9 bytes have to precede any later unit, or the peer would read the header of "xyz" as
    // part of "abcdef".
    ASSERT_EQ(RT_OK, m_Buffer.SendEncodedData());
    EXPECT_FALSE(m_Buffer.HasEncodedData());
    ASSERT_EQ(RT_OK, m_Buffer.SendBuffer());
    EXPECT_EQ(ToHex(GUnit(0, "abcdef") + FUnit(0, "xyz")), ToHex(m_Transport.Taken()));

    // What the transport consumed was a copy: the kept unit is whole for a resend.
    CFakeTransport second;
    m_Conn.m_pTransport = &second;
    // An ack of 0 confirms nothing, so the whole "G" goes out again, including the bytes the first
    // transport had already taken.
    ASSERT_EQ(RT_OK, m_Buffer.OnReconnect(0));
    EXPECT_EQ(ToHex(GUnit(0, "abcdef")), ToHex(second.Taken()));
}

TEST_F(RlbTcpSendBufferTest, KeepAliveAndRttGoAtOnceOrBehindWhatIsPending) {
    m_Conn.m_wRecvGCount = 7;
    m_Conn.m_dwBytesSinceAck = 5000;
    ASSERT_EQ(RT_OK, m_Buffer.SendKeepAlive());
    EXPECT_EQ(0u, m_Conn.m_dwBytesSinceAck);
    m_Conn.m_dwBytesSinceAck = 5000;
    ASSERT_EQ(RT_OK, m_Buffer.SendRtt(0x01020304));
    // An "H" carries no ack.
    EXPECT_EQ(5000u, m_Conn.m_dwBytesSinceAck);
    std::vector<rttest::CFakeSend> sends = m_Transport.Sends();
    ASSERT_EQ(2u, sends.size());
    EXPECT_EQ("440700", ToHex(sends[0].m_Data));
    EXPECT_EQ("4804030201", ToHex(sends[1].m_Data));

    // From here the transport accepts nothing, so the 11-byte "G" stays pending in full.
    m_Transport.FailWith(RT_ERROR_PARTIAL_DATA);
    Add("data", 1);
    EXPECT_EQ(RT_ERROR_PARTIAL_DATA, m_Buffer.SendBuffer());
    // With bytes pending, both calls report RT_OK but only append to them. The unchanged number of
    // attempts proves that neither tried the transport.
    size_t attempts = m_Transport.Sends().size();
    EXPECT_EQ(RT_OK, m_Buffer.SendKeepAlive());
    EXPECT_EQ(RT_OK, m_Buffer.SendRtt(9));
    EXPECT_EQ(attempts, m_Transport.Sends().size());

    m_Transport.FailWith(RT_OK);
    // One write then carries everything in order: 11 bytes of data, 3 of keep-alive and 5 of rtt.
    ASSERT_EQ(RT_OK, m_Buffer.SendEncodedData());
    EXPECT_EQ(ToHex(GUnit(7, "data") + CWireBytes().U8(0x44).U16(7).U8(0x48).U32(9).Get()),
              ToHex(m_Transport.Sends().back().m_Data));
}

TEST_F(RlbTcpSendBufferTest, WithoutTransportUnitsStayQueued) {
    m_Conn.m_pTransport = nullptr;
    Add("a", 1);
    EXPECT_EQ(RT_ERROR_NOT_AVAILABLE, m_Buffer.SendBuffer());
    EXPECT_FALSE(m_Buffer.IsQueueEmpty());
    EXPECT_FALSE(m_Buffer.HasEncodedData());
    // The missing transport is noticed before anything is encoded. Had the unit been counted here,
    // the later send would number it twice and acks would no longer match.
    EXPECT_EQ(0, m_Buffer.GetSentGCount());

    m_Conn.m_pTransport = &m_Transport;
    ASSERT_EQ(RT_OK, m_Buffer.SendBuffer());
    EXPECT_EQ(ToHex(GUnit(0, "a")), ToHex(m_Transport.Taken()));
}

TEST_F(RlbTcpSendBufferTest, ReleaseReturnsEveryUnitToThePool) {
    SendG({"q1"});
    m_Transport.FailWith(RT_ERROR_PARTIAL_DATA);
    Add("q2", 1);
    EXPECT_EQ(RT_ERROR_PARTIAL_DATA, m_Buffer.SendBuffer());
    Add("q3", 0);
    ASSERT_EQ(RT_OK, m_Buffer.AddData(nullptr, 0, IRtTransport::DP_MEDIUM, 1));
    // One unit for each state: "q1" written and unconfirmed, "q2" encoded but blocked, "q3"
    // queued, and an empty unit with a null payload, which AddData accepts.
    EXPECT_EQ(4, Held());

    m_Buffer.Release();
    EXPECT_EQ(0, Held());
    EXPECT_EQ(0u, m_Buffer.GetBufferedBytes());
    // Release starts the numbering over as well; "q1" and "q2" had brought the count to 2.
    EXPECT_EQ(0, m_Buffer.GetSentGCount());
    EXPECT_EQ(0u, m_Buffer.GetUnackedCount());
    EXPECT_TRUE(m_Buffer.IsQueueEmpty());
    EXPECT_FALSE(m_Buffer.HasEncodedData());

    // A buffer destroyed with units in it returns them too.
    {
        CRtConnRlbTcpSendBuffer other(&m_Conn);
        ASSERT_EQ(RT_OK, other.AddData(MakePayload("z"), 1, IRtTransport::DP_MEDIUM, 1));
        EXPECT_EQ(1, Held());
    }
    EXPECT_EQ(0, Held());
}

TEST(RlbTcpPduDataPoolTest, ProcessPoolIsPreloaded) {
    RlbTcpPduDataPoolType& pool = RtRlbTcpPduDataPool();
    EXPECT_STREQ("RlbTcpPduDataPool", pool.GetDescription());
    unsigned free = pool.GetFreeCount();
    ASSERT_GE(free, 64u);
    std::vector<CRtConnRlbTcpPduData*> taken;
    for (int i = 0; i < 64; ++i) taken.push_back(pool.Alloc());
    // The free count drops by exactly 64, so all these units came from the free list and none was
    // newly made.
    EXPECT_EQ(free - 64, pool.GetFreeCount());
    for (CRtConnRlbTcpPduData* unit : taken) pool.Free(unit);
    EXPECT_EQ(free, pool.GetFreeCount());
}

TEST(RlbTcpPduDataPoolTest, CountsWhatIsOutAndReportsItAsLeak) {
    rttest::CLogCapture log;
    CRtConnRlbTcpPduData* kept = nullptr;
    std::string pointer;
    {
        RlbTcpPduDataPoolType pool("TestPool");
        pool.Preallocate(2);
        EXPECT_EQ(2u, pool.GetFreeCount());
        CRtConnRlbTcpPduData* first = pool.Alloc();
        kept = pool.Alloc();
        // The two preallocated units are already out, so this one is created on demand. That gives
        // three outstanding and none free.
        CRtConnRlbTcpPduData* made = pool.Alloc();
        ASSERT_NE(nullptr, made);
        EXPECT_EQ(RT_RLBTCP_PDU_DATA, made->m_cType);
        EXPECT_EQ(3, pool.GetOutstanding());
        EXPECT_EQ(0u, pool.GetFreeCount());

        made->SetPayload(MakePayload("payload"), 7);
        pool.Free(made);
        // Reading the unit after Free works because the pool keeps it on its free list instead of
        // deleting it. Its payload and length must be cleared, or the next taker would inherit
        // them.
        EXPECT_EQ(nullptr, made->GetPayload());
        EXPECT_EQ(0u, made->m_dwLength);
        EXPECT_EQ(2, pool.GetOutstanding());
        // The last one returned is the next one taken.
        EXPECT_EQ(made, pool.Alloc());
        pool.Free(made);
        pool.Free(first);

        // The address is written down while the pool exists, so that the log line can be matched
        // to this very pool.
        char text[32];
        snprintf(text, sizeof(text), "%p", static_cast<void*>(&pool));
        pointer = text;
    }
    // "made" and "first" went back and "kept" did not, hence size=2 and leak=1.
    EXPECT_NE(std::string::npos,
              log.Text().find("~CRtMemoryPoolT, size=2 desc=TestPool leak=1 this=" + pointer + "\n"));
    // The destroyed pool only reported this unit and did not free it, so the test has to.
    delete kept;
}

// Still reachable, so that only the pool reports it.
CRtConnRlbTcpPduData* s_pNeverReturned = nullptr;

TEST(RlbTcpPduDataPoolTest, ProcessPoolReportsItsLeakAtExit) {
    rttest::CLogCapture log;
    // The statement runs in a child process. Its exit(0) runs the process's clean-up but does not
    // destroy the local buffer, so the report comes from the pool's own destruction.
    EXPECT_EXIT(
        {
            // A connection's buffer puts the pool on the clean-up list; one unit never comes back.
            CFakeConnection conn;
            CRtConnRlbTcpSendBuffer buffer(&conn);
            s_pNeverReturned = RtRlbTcpPduDataPool().Alloc();
            exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    std::string text = log.Text();
    // With one of the 64 preloaded units out, 63 are left on the free list.
    EXPECT_NE(std::string::npos, text.find("~CRtMemoryPoolT, size=63 desc=RlbTcpPduDataPool leak=1 this="));
}

}  // namespace
