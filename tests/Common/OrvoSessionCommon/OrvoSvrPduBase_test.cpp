/*
 * Checks how a server message header is encoded, decoded, peeked at and turned into an object by
 * the factory. HeaderCases supplies the expected wire bytes and the fields a reader should end up
 * with, and the encode, decode, truncation and peek tests loop over that one table, so changing a
 * row moves them together. Decoding starts from an object preloaded by NewPreset, which makes a
 * field that was read, implied by the type, or left untouched distinguishable. The factory and
 * counter tests watch static creation and destruction counters, and compare differences because
 * other tests in the process also change them.
 */
#include "OrvoSvrPduBase.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "OrvoSvrMembershipPdu.h"
#include "PduWire.h"

namespace {

using rttest::COwnedBlock;
using rttest::CSplitBlock;
using rttest::CWireBytes;

// Two valid identifiers; B has type 3, which needs its virtual IP.
uint32_t const kWordA = 0x01234567;
uint64_t const kVipA = 0x1122334455667788ULL;
uint32_t const kWordB = 0x02345678;
uint64_t const kVipB = 0x8877665544332211ULL;
uint32_t const kWordC = 0x05000101;
// The four bytes all differ, so a swapped byte order changes the value and shows up in the
// comparison.
uint32_t const kId = 0x0A0B0C0D;

COrvoSID SidB() {
    COrvoSID id(kWordB);
    id.SetVirtualIP(kVipB);
    return id;
}
COrvoSID SidA() {
    COrvoSID id(kWordA);
    id.SetVirtualIP(kVipA);
    return id;
}

void ExpectSid(COrvoSID const& aActual, uint32_t aWord, uint64_t aVip) {
    EXPECT_EQ(aActual.GetBuffer(), aWord);
    EXPECT_EQ(aActual.GetVirtualIP(), aVip);
}

// The header of a unit built as (type, source A, destination B, kId, priority 3), as it must
// travel, and what reading it gives an object that held (100, C, C, 77, priority 2) before.
struct HeaderCase {
    char const* name;
    unsigned short type;
    std::string bytes;
    uint32_t destWord;
    uint64_t destVip;
    uint32_t srcWord;
    uint64_t srcVip;
    unsigned id;
    unsigned priority;
};

// Each row lists bytes in travel order: type, destination, source, id, priority. With 12 bytes per
// identifier the rows are 32, 26, 14, 14 and 20 bytes long. Bit 0x1000 goes with a missing
// destination and 0x2000 with a missing source, while the three types starting with 0xC, 0xD and
// 0xE also drop id and priority. For audio_data, a reader fills in destination 0x00600300 and id 3
// itself; for share_data the source stays at the preset kWordC.
std::vector<HeaderCase> HeaderCases() {
    return {
        {"full", 104, CWireBytes().U16(104).Sid(kWordB, kVipB).Sid(kWordA, kVipA).U32(kId).U16(3), kWordB,
         kVipB, kWordA, kVipA, kId, 3},
        {"audio_combine", 0xC12E, CWireBytes().U16(0xC12E).Sid(kWordB, kVipB).Sid(kWordA, kVipA), kWordB,
         kVipB, kWordA, kVipA, 4, 2},
        {"audio_data", 0xD12C, CWireBytes().U16(0xD12C).Sid(kWordA, kVipA), 0x00600300, 0xFE00000000000000ULL,
         kWordA, kVipA, 3, 2},
        {"share_data", 0xE12D, CWireBytes().U16(0xE12D).Sid(kWordB, kVipB), kWordB, kVipB, kWordC, 0, 2, 2},
        // Any other type with a flag bit: the field left out keeps what the object had.
        {"other_flagged", 0x1065, CWireBytes().U16(0x1065).Sid(kWordA, kVipA).U32(kId).U16(3), kWordC, 0,
         kWordA, kVipA, kId, 3},
    };
}

// The caller owns the result. The tests hold it in a unique_ptr, which deletes it directly instead
// of going through ReleaseReference.
COrvoSvrPduBase* NewPreset() {
    return new COrvoSvrPduBase(100, COrvoSID(kWordC), COrvoSID(kWordC), 77, DATA_PRIORITY_LOW);
}

// For a field absent from the wire, the expected value in the case is either the one implied by
// the type or the preset one.
void ExpectHeader(COrvoSvrPduBase const& aPdu, HeaderCase const& aCase) {
    EXPECT_EQ(aPdu.GetType(), aCase.type);
    ExpectSid(aPdu.GetDestination(), aCase.destWord, aCase.destVip);
    ExpectSid(aPdu.GetSource(), aCase.srcWord, aCase.srcVip);
    EXPECT_EQ(aPdu.GetId(), aCase.id);
    EXPECT_EQ(aPdu.GetPriority(), aCase.priority);
}

TEST(OrvoSvrPduBaseTest, EncodesHeaderFieldsInWireOrderLeavingOutFlaggedOnes) {
    for (HeaderCase const& c : HeaderCases()) {
        SCOPED_TRACE(c.name);
        COrvoSvrPduBase pdu(c.type, SidA(), SidB(), kId, DATA_PRIORITY_LOWEST);
        int rv = -1;
        EXPECT_EQ(rttest::EncodeToBytes(pdu, rv), c.bytes);
        EXPECT_EQ(rv, RT_OK);
        EXPECT_EQ(pdu.GetLength(), static_cast<int>(c.bytes.size()));
        // The const slot of the root still answers the type's two bytes.
        EXPECT_EQ(static_cast<CPduBase const&>(pdu).GetLength(), 2);
    }
    // Two type bytes, two identifiers of 12, four for the id and two for the priority make 32.
    // Other tests cut this row at 20 and 31 bytes and rely on that size.
    EXPECT_EQ(HeaderCases()[0].bytes.size(), 32u);
}

TEST(OrvoSvrPduBaseTest, DecodesHeaderWithImpliedValuesAcrossAnySegmentSplit) {
    for (HeaderCase const& c : HeaderCases()) {
        // Both ends are included, so one of the two segments is empty at split 0 and at the full
        // size. The splits in between cut through the middle of every multi-byte field.
        for (size_t split = 0; split <= c.bytes.size(); ++split) {
            SCOPED_TRACE(std::string(c.name) + " split " + std::to_string(split));
            CSplitBlock block(c.bytes, split);
            // A new preset object for each split keeps values from an earlier successful decode
            // from hiding a field that was not read.
            std::unique_ptr<COrvoSvrPduBase> pdu(NewPreset());
            ASSERT_EQ(pdu->Decode(block.Get()), RT_OK);
            ExpectHeader(*pdu, c);
            EXPECT_EQ(block.Get().GetChainedLength(), 0u);
        }
    }
}

TEST(OrvoSvrPduBaseTest, HeaderCutShortOrWrittenIntoTooLittleRoomFails) {
    for (HeaderCase const& c : HeaderCases()) {
        // Stops one short of the full size, so for the 32-byte header it tries 0 to 31 bytes, both
        // as input and as output room.
        for (size_t n = 0; n < c.bytes.size(); ++n) {
            SCOPED_TRACE(std::string(c.name) + " length " + std::to_string(n));
            COwnedBlock cut(c.bytes.substr(0, n));
            COrvoSvrPduBase decoded;
            EXPECT_EQ(decoded.Decode(cut.Get()), RT_ERROR_FAILURE);

            CRtMessageBlock room(static_cast<unsigned>(n));
            COrvoSvrPduBase pdu(c.type, SidA(), SidB(), kId, DATA_PRIORITY_LOWEST);
            EXPECT_EQ(pdu.Encode(room), RT_ERROR_FAILURE);
        }
    }
}

TEST(OrvoSvrPduBaseTest, InvalidIdentifierIsRefusedOnEncodeButKeptOnDecode) {
    // Type 1 without a virtual IP.
    COrvoSID const invalid(0x00100001);
    COrvoSvrPduBase pdu(104, invalid, SidB());
    // 64 bytes is twice what the header needs, so lack of room cannot be the cause of the failure.
    CRtMessageBlock room(64);
    EXPECT_EQ(pdu.Encode(room), RT_ERROR_FAILURE);

    COwnedBlock block(CWireBytes().U16(104).Sid(kWordB, kVipB).Sid(0x00100001).U32(1).U16(1));
    COrvoSvrPduBase decoded;
    EXPECT_EQ(decoded.Decode(block.Get()), RT_OK);
    EXPECT_EQ(decoded.GetSource().GetBuffer(), 0x00100001u);
}

TEST(OrvoSvrPduBaseTest, PeekPduHeadNeverMovesTheReadPosition) {
    std::string const body = "body";
    for (HeaderCase const& c : HeaderCases()) {
        std::string const bytes = c.bytes + body;
        for (size_t n = 0; n <= bytes.size(); ++n) {
            SCOPED_TRACE(std::string(c.name) + " length " + std::to_string(n));
            // The split moves with the length. With the full header and body, 36 bytes are cut at
            // 18, inside the source identifier, so peeking has to cross into the second segment.
            CSplitBlock block(bytes.substr(0, n), n / 2);
            // Both this pointer and the chained length are compared afterwards, since reading
            // across segments could disturb either one.
            char* read = block.Get().GetTopLevelReadPtr();
            std::unique_ptr<COrvoSvrPduBase> head(NewPreset());
            int rv = COrvoSvrPduBase::PeekPduHead(block.Get(), *head);
            EXPECT_EQ(rv, n >= c.bytes.size() ? RT_OK : RT_ERROR_FAILURE);
            EXPECT_EQ(block.Get().GetTopLevelReadPtr(), read);
            EXPECT_EQ(block.Get().GetChainedLength(), n);
            if (rv == RT_OK) ExpectHeader(*head, c);
        }
    }
}

TEST(OrvoSvrPduBaseTest, PeekPduHeadLogsWhichPartWasMissing) {
    rttest::CLogCapture log;
    COrvoSvrPduBase head;
    COwnedBlock oneByte(std::string(1, '\x68'));
    EXPECT_EQ(COrvoSvrPduBase::PeekPduHead(oneByte.Get(), head), RT_ERROR_FAILURE);
    EXPECT_NE(log.Text().find("COrvoSvrPduBase::PeekPduHead, peektype failed. "), std::string::npos);

    // Type and destination take 14 bytes, so 20 bytes end six bytes into the source. The type can
    // be read here, and the failure is reported by the stream check instead of the type message.
    COwnedBlock midSource(HeaderCases()[0].bytes.substr(0, 20));
    EXPECT_EQ(COrvoSvrPduBase::PeekPduHead(midSource.Get(), head), RT_ERROR_FAILURE);
    EXPECT_NE(log.Text().find("Assert failed: bsStream.IsGood()"), std::string::npos);
}

TEST(OrvoSvrPduBaseTest, FactoryAnswers1236ForTypesWithoutAClass) {
    rttest::CLogCapture log;
    // Below 101, gaps of the table, client-only requests, above 516, and flag bits on a known type.
    unsigned const types[] = {0,   1,   100, 128, 131,  139,    150,    216,   220,
                              222, 513, 516, 517, 2000, 0x1065, 0xC12F, 0xFFFF};
    std::vector<std::string> blocks;
    // The 40 zero bytes are more than the 30 a full header needs after its type, so the refusal
    // comes from the type and not from missing data.
    for (unsigned type : types) blocks.push_back(CWireBytes().U16(type).Raw(std::string(40, '\0')));
    // With one byte or none no type can be read, and the factory gives the same result as for an
    // unknown type.
    blocks.push_back(std::string(1, '\x68'));
    blocks.push_back(std::string());
    for (std::string const& bytes : blocks) {
        // Rebuilds the type from its low byte first, for the trace label. The casts to unsigned
        // char prevent sign extension of bytes such as 0xC1.
        SCOPED_TRACE(bytes.size() >= 2 ? std::to_string(static_cast<unsigned char>(bytes[0]) |
                                                        (static_cast<unsigned char>(bytes[1]) << 8))
                                       : "short");
        COwnedBlock block(bytes);
        COrvoSvrPduBase stale;
        // Starts non-null, so the null check below proves that DecodePdu overwrites the pointer on
        // failure.
        COrvoSvrPduBase* pdu = &stale;
        EXPECT_EQ(COrvoSvrPduBase::DecodePdu(block.Get(), pdu), RT_ERROR_NO_SUCH_PDU);
        EXPECT_EQ(pdu, nullptr);
        EXPECT_EQ(block.Get().GetChainedLength(), bytes.size());
    }
    std::string const text = log.Text();
    // The newline ends the searched text so that type 1 is not found inside the line logged for
    // type 100.
    for (unsigned type : types)
        EXPECT_NE(
            text.find("COrvoSvrPduBase::DecodePdu, have no such pdu, pduType=" + std::to_string(type) + "\n"),
            std::string::npos)
            << type;
}

TEST(OrvoSvrPduBaseTest, FactoryHandsOutOneReferenceThatDeletesTheMessage) {
    COwnedBlock block(HeaderCases()[0].bytes + "trailing");
    int const destroyed = COrvoSvrPduBase::s_pdu_destoycount.load();
    COrvoSvrPduBase* pdu = nullptr;
    ASSERT_EQ(COrvoSvrPduBase::DecodePdu(block.Get(), pdu), RT_OK);
    ASSERT_NE(dynamic_cast<COrvoSvrLeaveConfRspnPdu*>(pdu), nullptr);
    ExpectHeader(*pdu, HeaderCases()[0]);
    // The message is consumed; what follows it is left alone.
    EXPECT_EQ(block.Get().GetChainedLength(), 8u);
    EXPECT_EQ(pdu->GetReference(), 1u);
    // The count drops from one to zero here and the object is deleted, so pdu must not be used
    // after this line.
    EXPECT_EQ(pdu->ReleaseReference(), 0u);
    EXPECT_EQ(COrvoSvrPduBase::s_pdu_destoycount.load(), destroyed + 1);
}

TEST(OrvoSvrPduBaseTest, FactoryDeletesAMessageThatFailsToDecode) {
    rttest::CLogCapture log;
    // One byte short of the full header: the type is readable and an object gets created, but its
    // decoding fails. The counters then show one creation matched by one destruction.
    COwnedBlock block(HeaderCases()[0].bytes.substr(0, 31));
    int const created = COrvoSvrPduBase::s_pdu_createcount.load();
    int const destroyed = COrvoSvrPduBase::s_pdu_destoycount.load();
    COrvoSvrPduBase* pdu = nullptr;
    EXPECT_EQ(COrvoSvrPduBase::DecodePdu(block.Get(), pdu), RT_ERROR_FAILURE);
    EXPECT_EQ(pdu, nullptr);
    EXPECT_EQ(COrvoSvrPduBase::s_pdu_createcount.load() - created, 1);
    EXPECT_EQ(COrvoSvrPduBase::s_pdu_destoycount.load() - destroyed, 1);
    EXPECT_NE(log.Text().find("COrvoSvrPduBase::DecodePdu, decode pdu failed, pduType=104\n"),
              std::string::npos);
}

TEST(OrvoSvrPduBaseTest, CountersCountEveryMessageBuiltOnAnyThread) {
    int const kThreads = 4;
    int const kEach = 2000;
    int const created = COrvoSvrPduBase::s_pdu_createcount.load();
    int const destroyed = COrvoSvrPduBase::s_pdu_destoycount.load();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([] {
            // Each pass builds and destroys one message on the stack. Four threads of 2000 should
            // add exactly 8000 to both counters; a lost concurrent update would leave less.
            for (int i = 0; i < kEach; ++i) COrvoSvrLeaveConfRspnPdu pdu;
        });
    }
    // The counters may be read for the final comparison once every thread has finished.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(COrvoSvrPduBase::s_pdu_createcount.load() - created, kThreads * kEach);
    EXPECT_EQ(COrvoSvrPduBase::s_pdu_destoycount.load() - destroyed, kThreads * kEach);
}

TEST(OrvoSvrPduBaseTest, PeekTypeReadsTwoBytesWithoutConsumingThem) {
    struct Case {
        std::string bytes;
        size_t split;
        int result;
        unsigned short type;
    } const cases[] = {
        {"", 0, RT_ERROR_PARTIAL_DATA, 0x7777},
        {"\x2C", 1, RT_ERROR_PARTIAL_DATA, 0x7777},
        {"\x2C\xD1", 1, RT_OK, 0xD12C},
        {CWireBytes().U16(101).U8(1), 3, RT_OK, 101},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        CSplitBlock block(c.bytes, c.split);
        // A failed peek must leave this marker value unchanged. In the third case the type lies
        // across two segments, and 0x2C followed by 0xD1 gives 0xD12C.
        unsigned short type = 0x7777;
        EXPECT_EQ(CPduBaseEx<unsigned short>::PeekType(block.Get(), type), c.result);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(block.Get().GetChainedLength(), c.bytes.size());
    }
}

}  // namespace
