#include "RtRlbTcpPdu.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "AllocationHook.h"
#include "CryptoHex.h"
#include "PduWire.h"
#include "RtMessageBlock.h"

namespace {

using rttest::COwnedBlock;
using rttest::CWireBytes;
using rttest::ToHex;

// A heap payload chain as a connection hands it over, in two segments when it can be.
CRtMessageBlock* MakePayload(std::string const& aBytes) {
    size_t half = aBytes.size() / 2;
    COwnedBlock head(aBytes.substr(0, half));
    COwnedBlock tail(aBytes.substr(half));
    head.Get().Append(&tail.Get());
    return head.Get().DuplicateChained();
}

// Writes down every unit the cutter hands over, one line each.
class CRecordingSink : public IRtRlbTcpStreamSink {
public:
    void OnRecvConnReq(CRtConnRlbTcpPduConnReq const& aPdu) override {
        Add() << "A conn=" << aPdu.m_wConnTypeHigh << " ch=" << aPdu.m_wChannel << " ack=" << aPdu.m_wAck
              << " ticket=" << aPdu.m_dwTicket;
    }
    void OnRecvConnResp(CRtConnRlbTcpPduConnResp const& aPdu) override {
        Add() << "B rv=" << aPdu.m_nResult << " ch=" << aPdu.m_wChannel << " ack=" << aPdu.m_wAck
              << " ticket=" << aPdu.m_dwTicket;
    }
    void OnRecvDisconn() override { Add() << "C"; }
    void OnRecvKeepalive(CRtConnRlbTcpPduKeepalive const& aPdu) override { Add() << "D ack=" << aPdu.m_wAck; }
    void OnRecvRtt(CRtConnRlbTcpPduRtt const& aPdu) override { Add() << "H ts=" << aPdu.m_dwTimeStamp; }
    void OnRecvDataAck(unsigned short aAck) override { Add() << "ack=" << aAck; }
    void OnRecvData(CRtMessageBlock& aPayload, unsigned char aType) override {
        Add() << aType << ":" << aPayload.FlattenChained();
        if (m_OnData) m_OnData();
    }

    std::vector<std::string> Events() const {
        std::vector<std::string> events;
        for (std::ostringstream const& line : m_Lines) events.push_back(line.str());
        return events;
    }

    std::function<void()> m_OnData;

private:
    std::ostringstream& Add() {
        m_Lines.emplace_back();
        return m_Lines.back();
    }

    std::vector<std::ostringstream> m_Lines;
};

// Feeds the bytes in pieces that end at the given offsets, each piece from memory that is freed
// right after its call, as a transport's read buffer is reused.
int FeedInPieces(CRtRlbTcpStreamCutter& aCutter, std::string const& aBytes, std::vector<size_t> aCuts) {
    aCuts.push_back(aBytes.size());
    size_t begin = 0;
    int rv = RT_OK;
    for (size_t end : aCuts) {
        std::string piece = aBytes.substr(begin, end - begin);
        unsigned size = static_cast<unsigned>(piece.size());
        CRtMessageBlock block(size, piece.data(), 0, size);
        rv = aCutter.Feed(block);
        begin = end;
    }
    return rv;
}

std::string Pattern(size_t aSize) {
    std::string data(aSize, '\0');
    for (size_t i = 0; i < aSize; ++i) data[i] = static_cast<char>(i * 37 + 11);
    return data;
}

// Encodes into a block exactly as long as the type's header, payload linked behind; the bytes are
// read while the unit still owns its payload.
template <class Pdu>
std::string Encoded(Pdu const& aPdu) {
    CRtMessageBlock block(RtRlbTcpPduHeaderLength(aPdu.m_cType));
    if (RT_FAILED(aPdu.Encode(block))) return "encode failed";
    if (block.GetTopLevelSpace()) return "header block not filled";
    return block.FlattenChained();
}

struct CUnitCase {
    char const* m_pName;
    std::function<std::string()> m_Encode;
    std::string m_Wire;
    size_t m_nPayload;      // bytes behind the header
    char const* m_pEvents;  // what the cutter reports for m_Wire, joined by '|'
};

std::vector<CUnitCase> UnitCases() {
    std::string const abc = "abc";
    return {
        {"first connect request", [] { return Encoded(CRtConnRlbTcpPduConnReq(0x0006, 0, 0, 0)); },
         CWireBytes().U8(0x41).U16(0x0006).U16(0).U16(0).U32(0), 0, "A conn=6 ch=0 ack=0 ticket=0"},
        {"reconnect request",
         [] { return Encoded(CRtConnRlbTcpPduConnReq(0x001E, 0x0102, 0x0304, 0xA0B0C0D0)); },
         CWireBytes().U8(0x41).U16(0x001E).U16(0x0102).U16(0x0304).U32(0xA0B0C0D0), 0,
         "A conn=30 ch=258 ack=772 ticket=2695938256"},
        {"accepting response", [] { return Encoded(CRtConnRlbTcpPduConnResp(0, 1, 0, 0x11223344)); },
         CWireBytes().U8(0x42).I32(0).U16(1).U16(0).U32(0x11223344), 0, "B rv=0 ch=1 ack=0 ticket=287454020"},
        {"refusing response", [] { return Encoded(CRtConnRlbTcpPduConnResp(20027, 9, 65535, 0)); },
         CWireBytes().U8(0x42).I32(20027).U16(9).U16(65535).U32(0), 0, "B rv=20027 ch=9 ack=65535 ticket=0"},
        {"disconnect", [] { return Encoded(CRtConnRlbTcpPduDisconn()); }, CWireBytes().U8(0x43), 0, "C"},
        {"keep-alive", [] { return Encoded(CRtConnRlbTcpPduKeepalive(0x1234)); },
         CWireBytes().U8(0x44).U16(0x1234), 0, "D ack=4660"},
        {"data without ack", [=] { return Encoded(CRtConnRlbTcpPduData('E', MakePayload(abc), 3)); },
         CWireBytes().U8(0x45).U32(3).Raw(abc), 3, "E:abc"},
        {"data with ack",
         [=] {
             CRtConnRlbTcpPduData unit('F', MakePayload(abc), 3);
             unit.m_wAck = 5;
             return Encoded(unit);
         },
         CWireBytes().U8(0x46).U16(5).U32(3).Raw(abc), 3, "ack=5|F:abc"},
        {"acknowledged data",
         [=] {
             CRtConnRlbTcpPduData unit('G', MakePayload(abc), 3);
             unit.m_wAck = 2;
             return Encoded(unit);
         },
         CWireBytes().U8(0x47).U16(2).U32(3).Raw(abc), 3, "ack=2|G:abc"},
        {"empty acknowledged data", [] { return Encoded(CRtConnRlbTcpPduData('G')); },
         CWireBytes().U8(0x47).U16(0).U32(0), 0, "ack=0|G:"},
        {"rtt", [] { return Encoded(CRtConnRlbTcpPduRtt(0xDEADBEEF)); },
         CWireBytes().U8(0x48).U32(0xDEADBEEF), 0, "H ts=3735928559"},
    };
}

std::string Join(std::vector<std::string> const& aEvents) {
    std::string joined;
    for (std::string const& event : aEvents) joined += (joined.empty() ? "" : "|") + event;
    return joined;
}

TEST(RlbTcpPduTest, EncodesAndCutsEveryUnitAsWritten) {
    for (CUnitCase const& unit : UnitCases()) {
        SCOPED_TRACE(unit.m_pName);
        unsigned char type = static_cast<unsigned char>(unit.m_Wire[0]);
        ASSERT_EQ(unit.m_Wire.size() - unit.m_nPayload, RtRlbTcpPduHeaderLength(type));

        EXPECT_EQ(ToHex(unit.m_Wire), ToHex(unit.m_Encode()));

        CRecordingSink sink;
        CRtRlbTcpStreamCutter cutter(&sink);
        EXPECT_EQ(RT_OK, FeedInPieces(cutter, unit.m_Wire, {}));
        EXPECT_EQ(unit.m_pEvents, Join(sink.Events()));
        EXPECT_EQ(0u, cutter.GetBufferedLength());
    }
}

TEST(RlbTcpPduTest, DataEncodeLinksThePayloadAndOtherLettersWriteTheTypeAlone) {
    CRtConnRlbTcpPduData unit('G', MakePayload("xyz"), 3);
    CRtMessageBlock block(7);
    ASSERT_EQ(RT_OK, unit.Encode(block));
    EXPECT_EQ(unit.GetPayload(), block.GetNext());

    CRtConnRlbTcpPduData other('C', MakePayload("xyz"), 3);
    CRtMessageBlock single(1);
    ASSERT_EQ(RT_OK, other.Encode(single));
    EXPECT_EQ("C", single.FlattenChained());
    EXPECT_EQ(nullptr, single.GetNext());

    // A block too short for the unit fails instead of writing part of it.
    CRtMessageBlock shortBlock(10);
    EXPECT_EQ(RT_ERROR_FAILURE, CRtConnRlbTcpPduConnReq(0x1E, 1, 2, 3).Encode(shortBlock));
}

class RlbTcpStreamTest : public ::testing::Test {
protected:
    // Several units back to back, with empty and multi-read payloads, ending in "C" and bytes
    // that must never be looked at.
    void SetUp() override {
        // clang-format off
        m_Stream = CWireBytes()
            .U8('A').U16(0x1E).U16(0).U16(0).U32(0)
            .U8('B').I32(0).U16(7).U16(65535).U32(0xCAFEF00D)
            .U8('D').U16(3)
            .U8('E').U32(5).Raw("hello")
            .U8('F').U16(1).U32(0)
            .U8('G').U16(2).U32(40).Raw(Pattern(40))
            .U8('H').U32(0x80000001)
            .U8('G').U16(4).U32(1).Raw("!")
            .U8('C')
            .U8(0x49).U8('E').U32(0xFFFFFFFF);
        // clang-format on
        m_Expected = {"A conn=30 ch=0 ack=0 ticket=0",
                      "B rv=0 ch=7 ack=65535 ticket=3405705229",
                      "D ack=3",
                      "E:hello",
                      "ack=1",
                      "F:",
                      "ack=2",
                      "G:" + Pattern(40),
                      "H ts=2147483649",
                      "ack=4",
                      "G:!",
                      "C"};
    }

    std::string m_Stream;
    std::vector<std::string> m_Expected;
};

TEST_F(RlbTcpStreamTest, SameUnitsWhereverTheStreamIsCut) {
    for (size_t cut = 0; cut <= m_Stream.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        CRecordingSink sink;
        CRtRlbTcpStreamCutter cutter(&sink);
        ASSERT_EQ(RT_OK, FeedInPieces(cutter, m_Stream, {cut}));
        ASSERT_EQ(m_Expected, sink.Events());
    }

    std::vector<size_t> everyByte;
    for (size_t i = 1; i < m_Stream.size(); ++i) everyByte.push_back(i);
    CRecordingSink sink;
    CRtRlbTcpStreamCutter cutter(&sink);
    ASSERT_EQ(RT_OK, FeedInPieces(cutter, m_Stream, everyByte));
    EXPECT_EQ(m_Expected, sink.Events());
    EXPECT_EQ(0u, cutter.GetBufferedLength());
}

TEST_F(RlbTcpStreamTest, NothingBehindDisconnectIsLookedAt) {
    CRecordingSink sink;
    CRtRlbTcpStreamCutter cutter(&sink);
    ASSERT_EQ(RT_OK, FeedInPieces(cutter, m_Stream, {}));
    EXPECT_EQ(0u, cutter.GetBufferedLength());
    // Later bytes, even an invalid type, are ignored as well.
    EXPECT_EQ(RT_OK, FeedInPieces(cutter, CWireBytes().U8('D').U16(1).U8(0x40), {}));
    EXPECT_EQ(m_Expected, sink.Events());

    cutter.Reset();
    EXPECT_EQ(RT_OK, FeedInPieces(cutter, CWireBytes().U8('D').U16(9), {}));
    EXPECT_EQ("D ack=9", sink.Events().back());
}

TEST(RlbTcpPduTest, InvalidTypeEndsTheStream) {
    for (unsigned char bad : {0x40, 0x49, 0x00, 0xFF, 0x61}) {
        SCOPED_TRACE(static_cast<int>(bad));
        CRecordingSink sink;
        CRtRlbTcpStreamCutter cutter(&sink);
        std::string stream = CWireBytes().U8('D').U16(1).U8(bad).U8('D').U16(2);
        EXPECT_EQ(RT_ERROR_NETWORK_RLBTCP_INVALID_PDU, FeedInPieces(cutter, stream, {}));
        EXPECT_EQ(bad, cutter.GetType());
        EXPECT_EQ(0u, cutter.GetBufferedLength());
        // The failure sticks: nothing more comes out until the stream starts over.
        EXPECT_EQ(RT_ERROR_NETWORK_RLBTCP_INVALID_PDU, FeedInPieces(cutter, CWireBytes().U8('D').U16(3), {}));
        EXPECT_EQ(std::vector<std::string>{"D ack=1"}, sink.Events());

        cutter.Reset();
        EXPECT_EQ(RT_OK, FeedInPieces(cutter, CWireBytes().U8('D').U16(4), {}));
        EXPECT_EQ("D ack=4", sink.Events().back());
    }
}

TEST(RlbTcpPduTest, OversizedLengthIsInvalidWithoutAllocating) {
    for (unsigned char type : {'E', 'F', 'G'}) {
        for (uint32_t length : {RT_RLBTCP_MAX_UNIT_LENGTH + 1, 0xFFFFFFFFu}) {
            SCOPED_TRACE(std::string(1, static_cast<char>(type)) + " " + std::to_string(length));
            CWireBytes unit;
            unit.U8(type);
            if (type != 'E') unit.U16(1);
            unit.U32(length).Raw("abc");
            CRecordingSink sink;
            CRtRlbTcpStreamCutter cutter(&sink);
            rttest::g_largestAllocation = 0;
            EXPECT_EQ(RT_ERROR_NETWORK_RLBTCP_INVALID_PDU, FeedInPieces(cutter, unit, {}));
            // Far below the claimed length; the logger's own buffers stay under this too.
            EXPECT_LT(rttest::g_largestAllocation.load(), 1024u * 1024u);
            // Not even the ack of the refused header is applied.
            EXPECT_TRUE(sink.Events().empty());
        }
    }

    // The maximum itself is a unit to wait for.
    CRecordingSink sink;
    CRtRlbTcpStreamCutter cutter(&sink);
    EXPECT_EQ(RT_OK, FeedInPieces(cutter, CWireBytes().U8('E').U32(RT_RLBTCP_MAX_UNIT_LENGTH).Raw("ab"), {}));
    EXPECT_EQ('E', cutter.GetType());
    EXPECT_EQ(2u, cutter.GetBufferedLength());
    EXPECT_TRUE(sink.Events().empty());
}

TEST(RlbTcpPduTest, SinkMayResetOrFeedFromInsideADelivery) {
    std::string const stream = CWireBytes().U8('E').U32(1).Raw("x").U8('E').U32(1).Raw("y").U8('D').U16(1);

    // A connection that closes on its first message: the rest of that read is dropped.
    CRecordingSink closing;
    CRtRlbTcpStreamCutter resetCutter(&closing);
    closing.m_OnData = [&] { resetCutter.Reset(); };
    EXPECT_EQ(RT_OK, FeedInPieces(resetCutter, stream, {}));
    EXPECT_EQ(std::vector<std::string>{"E:x"}, closing.Events());
    EXPECT_EQ(0u, resetCutter.GetBufferedLength());

    // Bytes fed from inside are cut after those already there.
    CRecordingSink feeding;
    CRtRlbTcpStreamCutter feedCutter(&feeding);
    bool fed = false;
    feeding.m_OnData = [&] {
        if (fed) return;
        fed = true;
        FeedInPieces(feedCutter, CWireBytes().U8('D').U16(9), {});
    };
    EXPECT_EQ(RT_OK, FeedInPieces(feedCutter, stream, {}));
    EXPECT_EQ((std::vector<std::string>{"E:x", "E:y", "D ack=1", "D ack=9"}), feeding.Events());

    // A read ending in half a unit, whose other half is fed from inside: the half already there
    // comes first.
    CRecordingSink halves;
    CRtRlbTcpStreamCutter halvesCutter(&halves);
    fed = false;
    halves.m_OnData = [&] {
        if (fed) return;
        fed = true;
        FeedInPieces(halvesCutter, CWireBytes().U8(0).U8('D').U16(9), {});
    };
    EXPECT_EQ(RT_OK, FeedInPieces(halvesCutter, stream.substr(0, stream.size() - 1), {}));
    EXPECT_EQ((std::vector<std::string>{"E:x", "E:y", "D ack=1", "D ack=9"}), halves.Events());
    EXPECT_EQ(0u, halvesCutter.GetBufferedLength());

    // A connection that starts a new stream from inside: the rest of the old read is dropped, the
    // new bytes are cut.
    CRecordingSink restarting;
    CRtRlbTcpStreamCutter restartCutter(&restarting);
    fed = false;
    restarting.m_OnData = [&] {
        if (fed) return;
        fed = true;
        restartCutter.Reset();
        FeedInPieces(restartCutter, CWireBytes().U8('D').U16(7), {});
    };
    EXPECT_EQ(RT_OK, FeedInPieces(restartCutter, stream, {}));
    EXPECT_EQ((std::vector<std::string>{"E:x", "D ack=7"}), restarting.Events());
}

}  // namespace
