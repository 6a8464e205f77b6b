/*
 * Pins the wire format of the ping server message: a two-byte type, a two-byte text length, both
 * low byte first, then the text. Encoding is compared byte for byte, and decoding is run on whole,
 * split, cut, foreign and oversized input. Decodes go through one helper that pairs the result
 * code with an owning pointer, so a failure is checked as a code plus a null message. Tests that
 * read the log or the allocation hooks set these up before the decode they observe.
 */
#include "PingSvrPdu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "AllocationHook.h"
#include "LogCapture.h"
#include "PduWire.h"

namespace {

using rttest::COwnedBlock;
using rttest::CSplitBlock;
using rttest::CWireBytes;

using PduPtr = std::unique_ptr<CPingSvrPduBase, void (*)(CPingSvrPduBase*)>;

// Takes over the reference the decoder hands out and gives it back on destruction. The pointer
// starts as null, so a decode that sets nothing yields an empty PduPtr.
PduPtr Decoded(CRtMessageBlock& aBlock, int& aResult) {
    CPingSvrPduBase* pdu = nullptr;
    aResult = CPingServerPduDecoder::DecodePdu(aBlock, pdu);
    return PduPtr(pdu, [](CPingSvrPduBase* aHeld) {
        if (aHeld) aHeld->ReleaseReference();
    });
}

// As the speed ping joins it: two texts and the measured time.
char const kRecord[] = "10.0.0.7|cn-east|125ms";

TEST(PingSvrPduTest, EncodesTypeAndTextWithItsExactLength) {
    struct Case {
        std::string text;
        std::string bytes;
    } const cases[] = {
        {"abc", std::string("\x75\x27\x03\x00"
                            "abc",
                            7)},
        {"", std::string("\x75\x27\x00\x00", 4)},
        {kRecord, CWireBytes().U16(10101).Str(kRecord)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        CClientNetSpeedRecordToPingSvr record(c.text);
        EXPECT_EQ(record.GetType(), 10101);
        EXPECT_EQ(static_cast<size_t>(record.GetLength()), c.bytes.size());
        int rv = -1;
        EXPECT_EQ(rttest::EncodeToBytes(record, rv), c.bytes);
        EXPECT_EQ(rv, RT_OK);
        // Tries each room too small by at least one byte: for "abc", 0 to 6 bytes against the 7
        // needed.
        for (size_t n = 0; n < c.bytes.size(); ++n) {
            CRtMessageBlock room(static_cast<unsigned>(n));
            EXPECT_EQ(record.Encode(room), RT_ERROR_FAILURE) << n;
        }
    }
    EXPECT_EQ(CPingSvrPduBase().GetType(), 10000);
    EXPECT_EQ(CClientNetSpeedRecordToPingSvr().GetRecord(), "");
}

TEST(PingSvrPduTest, DecodesTheRecordAcrossAnySegmentSplit) {
    std::string const bytes = CWireBytes().U16(10101).Str(kRecord);
    // The record takes 26 bytes, so 27 splits run; split 1 cuts the type and split 3 the length.
    for (size_t split = 0; split <= bytes.size(); ++split) {
        SCOPED_TRACE(split);
        // Declared outside the inner scope so that the record is read after its block is gone,
        // which fails if the text still points into it.
        PduPtr decoded(nullptr, nullptr);
        {
            CSplitBlock block(bytes, split);
            int rv = -1;
            decoded = Decoded(block.Get(), rv);
            ASSERT_EQ(rv, RT_OK);
            EXPECT_EQ(block.Get().GetChainedLength(), 0u);
        }
        auto const& record = dynamic_cast<CClientNetSpeedRecordToPingSvr const&>(*decoded);
        EXPECT_EQ(record.GetType(), 10101);
        EXPECT_EQ(record.GetRecord(), kRecord);
        EXPECT_EQ(decoded->GetReference(), 1u);
    }
}

TEST(PingSvrPduTest, EveryCutFailsWithoutAMessage) {
    std::string const bytes = std::string(
        "\x75\x27\x03\x00"
        "abc",
        7);
    // Cuts of 2 and 3 bytes lack a full length, cuts of 4 to 6 lack text.
    for (size_t n = 0; n < bytes.size(); ++n) {
        SCOPED_TRACE(n);
        COwnedBlock block(bytes.substr(0, n));
        int rv = -1;
        PduPtr decoded = Decoded(block.Get(), rv);
        // Without two bytes there is no type to know.
        EXPECT_EQ(rv, n < 2 ? RT_ERROR_NO_SUCH_PING_SVR_PDU : RT_ERROR_FAILURE);
        EXPECT_EQ(decoded, nullptr);
    }
}

TEST(PingSvrPduTest, OtherTypesAreRefusedUntouchedAndLogged) {
    rttest::CLogCapture log;
    struct Case {
        std::string bytes;
        char const* type;
    } const cases[] = {
        {std::string("\x76\x27", 2), "10102"},
        {std::string("\x75", 1), "0"},
        {"", "0"},
        {CWireBytes().U16(10000).Str("abc"), "10000"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.type);
        COwnedBlock block(c.bytes);
        int rv = -1;
        PduPtr decoded = Decoded(block.Get(), rv);
        EXPECT_EQ(rv, 11100);
        EXPECT_EQ(decoded, nullptr);
        // A refused block keeps its bytes, whereas a successful decode leaves none.
        EXPECT_EQ(block.Get().GetChainedLength(), c.bytes.size());
    }
    std::string const text = log.Text();
    for (Case const& c : cases)
        EXPECT_NE(text.find(std::string(" WARN: CPingSvrPduBase::DecodePdu, unknown pdu type! type=") +
                            c.type + "\n"),
                  std::string::npos)
            << c.type;
}

TEST(PingSvrPduTest, TextsOf0x7FFFBytesOrMoreAreRefusedBothWays) {
    CClientNetSpeedRecordToPingSvr longest(std::string(0x7FFE, 'r'));
    int rv = -1;
    std::string const bytes = rttest::EncodeToBytes(longest, rv);
    EXPECT_EQ(rv, RT_OK);
    EXPECT_EQ(bytes.size(), 4u + 0x7FFE);

    CClientNetSpeedRecordToPingSvr tooLong(std::string(0x7FFF, 'r'));
    // Room for 65536 bytes exceeds the 32771 needed, so only the text limit can cause the failure.
    CRtMessageBlock room(0x10000);
    EXPECT_EQ(tooLong.Encode(room), RT_ERROR_FAILURE);

    COwnedBlock received(CWireBytes().U16(10101).U16(0x7FFF).Raw(std::string(0x7FFF, 'r')));
    PduPtr decoded = Decoded(received.Get(), rv);
    EXPECT_EQ(rv, RT_ERROR_FAILURE);
    EXPECT_EQ(decoded, nullptr);

    // A length beyond the bytes received sizes nothing.
    COwnedBlock truncated(CWireBytes().U16(10101).U16(0x7000).Raw("abc"));
    // Reset after the block is built, so that only the decode's own allocations count.
    rttest::g_largestAllocation = 0;
    decoded = Decoded(truncated.Get(), rv);
    EXPECT_EQ(rv, RT_ERROR_FAILURE);
    EXPECT_LT(rttest::g_largestAllocation.load(), 4096u);
}

TEST(PingSvrPduTest, ARecordThatCannotBeMadeIsReported) {
    rttest::CLogCapture log;
    COwnedBlock block(std::string("\x75\x27\x00\x00", 4));
    int rv = -1;
    // Switched on only around the decode: the block already exists, and the checks below run with
    // normal allocation.
    rttest::g_failNothrowObjects = true;
    PduPtr decoded = Decoded(block.Get(), rv);
    rttest::g_failNothrowObjects = false;
    EXPECT_EQ(rv, RT_ERROR_OUT_OF_MEMORY);
    EXPECT_EQ(decoded, nullptr);
    EXPECT_NE(log.Text().find("Assert failed: pdu\n"), std::string::npos);
}

}  // namespace
