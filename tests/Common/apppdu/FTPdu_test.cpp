/*
 * Checks that file-transfer PDUs travel in fixed little-endian layouts and come back with the same
 * fields. Cases() pairs a builder for each type from 4097 to 4103 with its expected bytes, and the
 * table-driven tests run that list through streaming, decoding at different segment splits,
 * truncation and too little room. Streamed() and Decoded() are the two directions of travel. The
 * other tests cover unknown types, failed allocation, string limits and the log lines that tell
 * these failures apart. The allocation flags and figures in rttest are global, so a test sets or
 * resets them right around the call concerned.
 */
#include "FTPdu.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "AllocationHook.h"
#include "LogCapture.h"
#include "PduWire.h"

namespace {

using rttest::COwnedBlock;
using rttest::CSplitBlock;
using rttest::CWireBytes;

uint32_t const kOwnerWord = 0x01234567;
// All eight bytes differ, so a reversed or shortened virtual IP would show up in the byte
// comparison.
uint64_t const kOwnerVip = 0x1122334455667788ULL;
// Type 1 without a virtual IP: not valid, and still carried unchanged.
uint32_t const kInvalidWord = 0x00100101;

// The word goes in through the constructor and the virtual IP is set separately. Left out, the
// virtual IP is 0, which still takes its eight bytes on the wire.
COrvoSID Sid(uint32_t aWord, uint64_t aVip = 0) {
    COrvoSID id(aWord);
    id.SetVirtualIP(aVip);
    return id;
}

// Compares the two halves on their own, so a failure tells whether the word or the virtual IP was
// lost.
void ExpectSame(COrvoSID const& aMade, COrvoSID const& aRead) {
    EXPECT_EQ(aMade.GetBuffer(), aRead.GetBuffer());
    EXPECT_EQ(aMade.GetVirtualIP(), aRead.GetVirtualIP());
}

// Shared by both share requests, 4097 and 4103, which differ only in the strings that come before
// this block of fields.
void ExpectSameInfo(CFTShareFileInfo const& aMade, CFTShareFileInfo const& aRead) {
    EXPECT_EQ(aMade.m_dwFileSize, aRead.m_dwFileSize);
    EXPECT_EQ(aMade.m_dwFileHandle, aRead.m_dwFileHandle);
    EXPECT_EQ(aMade.m_dwBlockSize, aRead.m_dwBlockSize);
    EXPECT_EQ(aMade.m_dwWord1, aRead.m_dwWord1);
    EXPECT_EQ(aMade.m_dwWord2, aRead.m_dwWord2);
    ExpectSame(aMade.m_OwnerNodeId, aRead.m_OwnerNodeId);
    EXPECT_EQ(aMade.m_strOwnerName, aRead.m_strOwnerName);
    EXPECT_EQ(aMade.m_dwLastWord, aRead.m_dwLastWord);
}

using PduPtr = std::unique_ptr<CFTPdu>;

// One PDU as its sender builds it and the bytes its layout prescribes.
struct FtCase {
    std::string name;
    unsigned short type;
    // Returns a new PDU on each call, and the caller owns it; the tests put it straight into a
    // PduPtr.
    std::function<CFTPdu*()> make;
    std::string bytes;
    // Takes the built PDU first and the decoded one second. Both must really be of the case's
    // type, because the wrapper made by Case() casts them by reference.
    std::function<void(CFTPdu const&, CFTPdu const&)> sameFields;
};

// Erases the concrete type so that PDUs of different classes fit in one table. The type number
// comes from PduT itself, so a case cannot name one class and expect the number of another.
template <class PduT>
FtCase Case(std::string aName, std::function<PduT*()> aMake, std::string const& aBytes,
            std::function<void(PduT const&, PduT const&)> aSame) {
    return FtCase{aName, PduT::PDU_TYPE, [aMake] { return aMake(); }, aBytes,
                  [aSame](CFTPdu const& aMade, CFTPdu const& aRead) {
                      // A dynamic_cast to a reference throws std::bad_cast on a mismatch, so
                      // callers compare the dynamic types before they call this.
                      aSame(dynamic_cast<PduT const&>(aMade), dynamic_cast<PduT const&>(aRead));
                  }};
}

std::vector<FtCase> const& Cases() {
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // and the loops over it stay valid.
    static std::vector<FtCase> const cases = {
        Case<CFTPduShareFileRequest>(
            "share 4097",
            [] {
                return new CFTPduShareFileRequest("C:\\share\\a.txt", "note", 0x00102030, 7, 65536, 0x11,
                                                  0x22, Sid(kInvalidWord), "Ann", 0x33);
            },
            CWireBytes()
                .U16(4097)
                .Str("C:\\share\\a.txt")
                .Str("note")
                .U32(0x00102030)
                .U32(7)
                .U32(65536)
                .U32(0x11)
                .U32(0x22)
                .Sid(kInvalidWord)
                .Str("Ann")
                .U32(0x33),
            [](CFTPduShareFileRequest const& aMade, CFTPduShareFileRequest const& aRead) {
                EXPECT_EQ(aMade.m_strFilePath, aRead.m_strFilePath);
                EXPECT_EQ(aMade.m_strSecondText, aRead.m_strSecondText);
                ExpectSameInfo(aMade, aRead);
            }),
        Case<CFTPduShareFileResponse>(
            "response 4098", [] { return new CFTPduShareFileResponse("enc", 9, -2, "t"); },
            CWireBytes().U16(4098).Str("enc").U32(9).I32(-2).Str("t"),
            [](CFTPduShareFileResponse const& aMade, CFTPduShareFileResponse const& aRead) {
                EXPECT_EQ(aMade.m_strFile, aRead.m_strFile);
                EXPECT_EQ(aMade.m_dwFileHandle, aRead.m_dwFileHandle);
                // The result is signed: the -2 given to the constructor must come back as -2 and
                // not as a large positive number.
                EXPECT_EQ(aMade.m_nResult, aRead.m_nResult);
                EXPECT_EQ(aMade.m_strText, aRead.m_strText);
            }),
        Case<CFTPduFileStatus>(
            "status 4099", [] { return new CFTPduFileStatus("file.bin", 0x0A0B0C0D, 3); },
            CWireBytes().U16(4099).Str("file.bin").U32(0x0A0B0C0D).I32(3),
            [](CFTPduFileStatus const& aMade, CFTPduFileStatus const& aRead) {
                EXPECT_EQ(aMade.m_strFile, aRead.m_strFile);
                EXPECT_EQ(aMade.m_dwFileHandle, aRead.m_dwFileHandle);
                EXPECT_EQ(aMade.m_nStatus, aRead.m_nStatus);
            }),
        Case<CFTPduFileBlock>(
            "block 4100", [] { return new CFTPduFileBlock("f.dat", 0x55, 1234); },
            CWireBytes().U16(4100).Str("f.dat").U32(0x55).U32(1234),
            [](CFTPduFileBlock const& aMade, CFTPduFileBlock const& aRead) {
                EXPECT_EQ(aMade.m_strFile, aRead.m_strFile);
                EXPECT_EQ(aMade.m_dwWord, aRead.m_dwWord);
                EXPECT_EQ(aMade.m_dwBlockNumber, aRead.m_dwBlockNumber);
            }),
        Case<CFTPduSearchFileRequest>(
            "search 4101", [] { return new CFTPduSearchFileRequest("x", 77, 8193); },
            CWireBytes().U16(4101).Str("x").U32(77).U16(8193),
            [](CFTPduSearchFileRequest const& aMade, CFTPduSearchFileRequest const& aRead) {
                EXPECT_EQ(aMade.m_strFile, aRead.m_strFile);
                EXPECT_EQ(aMade.m_dwFileHandle, aRead.m_dwFileHandle);
                EXPECT_EQ(aMade.m_wSearchKind, aRead.m_wSearchKind);
            }),
        Case<CFTPduSearchFileResponse>(
            "search answer 4102", [] { return new CFTPduSearchFileResponse("y", 78, 0x1234, 0xFEDC); },
            CWireBytes().U16(4102).Str("y").U32(78).U16(0x1234).U16(0xFEDC),
            [](CFTPduSearchFileResponse const& aMade, CFTPduSearchFileResponse const& aRead) {
                EXPECT_EQ(aMade.m_strFile, aRead.m_strFile);
                EXPECT_EQ(aMade.m_dwFileHandle, aRead.m_dwFileHandle);
                EXPECT_EQ(aMade.m_wValue1, aRead.m_wValue1);
                // 0x1234 and 0xFEDC differ, so two values read in the wrong order fail here.
                EXPECT_EQ(aMade.m_wValue2, aRead.m_wValue2);
            }),
        Case<CFTPduShareFileRequestEx>(
            "share 4103",
            [] {
                return new CFTPduShareFileRequestEx("first", "D:\\docs\\b.pdf", "third", 0xCAFE, 12, 65536,
                                                    0x44, 0x55, Sid(kOwnerWord, kOwnerVip),
                                                    "Bob \xE2\x9C\x93", 0);
            },
            CWireBytes()
                .U16(4103)
                .Str("first")
                .Str("D:\\docs\\b.pdf")
                .Str("third")
                .U32(0xCAFE)
                .U32(12)
                .U32(65536)
                .U32(0x44)
                .U32(0x55)
                .Sid(kOwnerWord, kOwnerVip)
                .Str("Bob \xE2\x9C\x93")
                .U32(0),
            [](CFTPduShareFileRequestEx const& aMade, CFTPduShareFileRequestEx const& aRead) {
                EXPECT_EQ(aMade.m_strFirstText, aRead.m_strFirstText);
                EXPECT_EQ(aMade.m_strFilePath, aRead.m_strFilePath);
                EXPECT_EQ(aMade.m_strThirdText, aRead.m_strThirdText);
                ExpectSameInfo(aMade, aRead);
            }),
    };
    return cases;
}

// Streams into a block of the PDU's own length; aGood gets the stream's state.
std::string Streamed(CFTPdu const& aPdu, bool& aGood) {
    // The block has exactly the announced length, so a GetStreamLength() that is too small shows
    // up as a failed stream.
    CRtMessageBlock block(aPdu.GetStreamLength());
    CRtByteStreamIntel stream(block);
    // The return value does not tell whether the bytes fitted: it is expected to be true even for
    // the overlong string tested below, where only IsGood() turns false.
    EXPECT_TRUE(aPdu.StreamTo(stream));
    aGood = stream.IsGood();
    return block.FlattenChained();
}

// Takes ownership of what the factory returns; a refused message becomes an empty pointer that
// compares equal to nullptr.
PduPtr Decoded(std::string const& aBytes) {
    COwnedBlock block(aBytes);
    return PduPtr(CFTPdu::StreamFrom(block.Get()));
}

TEST(FTPdu, LayoutsOfTheWrittenExamples) {
    bool good = false;
    CFTPduFileStatus status("a", 2, CFTPduFileStatus::FILE_STATUS_DOWNLOAD_CANCELLED);
    // Type 4099 is 0x1003, low byte first, then a 16-bit string length of 1, the letter, the
    // handle 2 and the status 4: 2 + 2 + 1 + 4 + 4 = 13 bytes. The literal is cut before the
    // letter because a hex escape would take the a as another digit, and the explicit size keeps
    // the zero bytes.
    std::string const statusBytes(
        "\x03\x10\x01\x00"
        "a\x02\x00\x00\x00\x04\x00\x00\x00",
        13);
    EXPECT_EQ(Streamed(status, good), statusBytes);
    EXPECT_TRUE(good);
    EXPECT_EQ(status.GetStreamLength(), 13u);

    CFTPduShareFileRequestEx empty;
    std::string const emptyBytes = Streamed(empty, good);
    EXPECT_TRUE(good);
    // An empty request still writes all its fields: type 2, three string lengths 6, five 32-bit
    // words 20, identifier 12, owner name length 2 and last word 4 make 46.
    EXPECT_EQ(empty.GetStreamLength(), 46u);
    EXPECT_EQ(emptyBytes, std::string("\x07\x10", 2) + std::string(44, '\0'));
}

TEST(FTPdu, EveryTypeStreamsItsLayout) {
    for (FtCase const& c : Cases()) {
        SCOPED_TRACE(c.name);
        PduPtr pdu(c.make());
        bool good = false;
        EXPECT_EQ(Streamed(*pdu, good), c.bytes);
        EXPECT_TRUE(good);
        // The announced length must match the bytes, since senders size their block by it.
        EXPECT_EQ(pdu->GetStreamLength(), c.bytes.size());
        EXPECT_EQ(pdu->GetPduType(), c.type);
    }
}

TEST(FTPdu, FactoryReadsEveryTypeAtEverySplit) {
    for (FtCase const& c : Cases()) {
        PduPtr made(c.make());
        // The loop includes both ends, so a cut before the first byte and one after the last are
        // tried as well as those inside a number or a string.
        for (size_t split = 0; split <= c.bytes.size(); ++split) {
            SCOPED_TRACE(c.name + " split " + std::to_string(split));
            CSplitBlock block(c.bytes, split);
            PduPtr read(CFTPdu::StreamFrom(block.Get()));
            // Has to stop the test, because the typeid of a null pointer's target throws on the
            // next line.
            ASSERT_NE(read, nullptr);
            ASSERT_EQ(typeid(*read), typeid(*made));
            // Decoding consumes the message down to its last byte, in both segments.
            EXPECT_EQ(block.Get().GetChainedLength(), 0u);
            // Handed over uncounted: the receiver deletes it.
            EXPECT_EQ(read->GetReference(), 0u);
            c.sameFields(*made, *read);
        }
    }
}

TEST(FTPdu, EveryTruncationGivesNoPdu) {
    for (FtCase const& c : Cases()) {
        // Stops one short of the full size, which would decode. The status case has 2 + 2 + 8 + 4
        // + 4 = 20 bytes, so lengths 0 to 19 must fail; 0 and 1 already lack a whole type.
        for (size_t n = 0; n < c.bytes.size(); ++n) {
            SCOPED_TRACE(c.name + " length " + std::to_string(n));
            EXPECT_EQ(Decoded(c.bytes.substr(0, n)), nullptr);
        }
    }
}

TEST(FTPdu, TooLittleRoomFailsTheStream) {
    for (FtCase const& c : Cases()) {
        PduPtr pdu(c.make());
        for (size_t n = 0; n < c.bytes.size(); ++n) {
            SCOPED_TRACE(c.name + " room " + std::to_string(n));
            CRtMessageBlock room(static_cast<unsigned>(n));
            CRtByteStreamIntel stream(room);
            // The return value is left alone here; the failure is read from the stream's state.
            pdu->StreamTo(stream);
            EXPECT_FALSE(stream.IsGood());
            // Whatever was written before the failure must lie within the room given.
            EXPECT_LE(room.GetTopLevelLength(), n);
        }
    }
}

// 4096 and 4104 lie just outside the known range of 4097 to 4103. Fewer than two bytes count as
// type 0, so a lone 03, the low byte of 4099, is reported as 0.
TEST(FTPdu, TypesWithoutAClassGiveNoPdu) {
    struct {
        std::string bytes;
        char const* line;
    } const cases[] = {
        {std::string(), "CFTPdu::StreamFrom, error pdu type=0"},
        {std::string("\x03", 1), "CFTPdu::StreamFrom, error pdu type=0"},
        {CWireBytes().U16(0).Str("a").U32(1).I32(3), "CFTPdu::StreamFrom, error pdu type=0"},
        {CWireBytes().U16(4096), "CFTPdu::StreamFrom, error pdu type=4096"},
        {std::string("\x08\x10", 2), "CFTPdu::StreamFrom, error pdu type=4104"},
        {CWireBytes().U16(0xFFFF).U32(0), "CFTPdu::StreamFrom, error pdu type=65535"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.line);
        // A fresh capture for each case, because several cases expect the same line and an earlier
        // one would satisfy the search.
        rttest::CLogCapture log;
        EXPECT_EQ(Decoded(c.bytes), nullptr);
        // The line end is part of the search, so a longer number that merely starts with the
        // expected digits does not match.
        EXPECT_NE(log.Text().find(std::string(c.line) + "\n"), std::string::npos);
    }
}

// 4102 is a known type, so a message that ends after it gets the wrong-format line and not the
// unknown-type one.
TEST(FTPdu, TypeWithoutItsFieldsIsLoggedAsWrongFormat) {
    rttest::CLogCapture log;
    EXPECT_EQ(Decoded(std::string("\x06\x10", 2)), nullptr);
    EXPECT_NE(log.Text().find("CFTPdu::StreamFrom, get wrong data format, type=4102\n"), std::string::npos);
}

TEST(FTPdu, PduThatCannotBeMadeGivesNoPdu) {
    rttest::CLogCapture log;
    // The message is complete, so only the failed allocation can refuse it. The flag is cleared
    // again before the checks, or later allocations in the process would fail too.
    rttest::g_failNothrowObjects = true;
    PduPtr pdu = Decoded(CWireBytes().U16(4099).Str("a").U32(2).I32(4));
    rttest::g_failNothrowObjects = false;
    EXPECT_EQ(pdu, nullptr);
    EXPECT_NE(log.Text().find("CFTPdu::StreamFrom, can't allocate the pdu, type=4099\n"), std::string::npos);
}

TEST(FTPdu, StringLengthsAreHeldAgainstTheBlock) {
    // Announced but not there: refused before anything is sized by it. The first pass sets up the
    // logger, whose own buffers would hide the figure.
    std::string const announced = CWireBytes().U16(4100).U16(0x7FFE).Raw("abc");
    EXPECT_EQ(Decoded(announced), nullptr);
    rttest::g_largestAllocation = 0;
    EXPECT_EQ(Decoded(announced), nullptr);
    EXPECT_LT(rttest::g_largestAllocation.load(), 0x7FFEu);

    // 0x7FFF bytes and more are refused even when present.
    std::string const longName(0x7FFF, 'n');
    EXPECT_EQ(Decoded(CWireBytes().U16(4100).Str(longName).U32(1).U32(2)), nullptr);
    // One byte below the limit, 0x7FFE is the longest string a receiver takes, and it must arrive
    // whole.
    std::string const longest(0x7FFE, 'n');
    PduPtr pdu = Decoded(CWireBytes().U16(4100).Str(longest).U32(1).U32(2));
    ASSERT_NE(pdu, nullptr);
    EXPECT_EQ(dynamic_cast<CFTPduFileBlock&>(*pdu).m_strFile, longest);
}

// The sender keeps the receiver's limit: 0x7FFF characters would still fit a 16-bit length, but a
// peer would refuse them.
TEST(FTPdu, StringTooLongForTheWireFailsTheSendersStream) {
    CFTPduFileBlock block(CRtString(0x7FFF, 'n'), 1, 2);
    // Starts as true so that the false checked below must come from the stream.
    bool good = true;
    Streamed(block, good);
    EXPECT_FALSE(good);
}

TEST(FTPdu, TypeReaderReportsAMissingType) {
    rttest::CLogCapture log;
    COwnedBlock whole(std::string("\x01\x10", 2));
    CRtByteStreamIntel stream(whole.Get());
    EXPECT_EQ(CFTPdu::GetPduType(stream), FT_PDU_SHARE_FILE_REQUEST);

    // One byte is not a type: the reader answers with the none value and logs it, without
    // throwing.
    COwnedBlock cut(std::string("\x01", 1));
    CRtByteStreamIntel cutStream(cut.Get());
    EXPECT_EQ(CFTPdu::GetPduType(cutStream), FT_PDU_TYPE_NONE);
    EXPECT_NE(log.Text().find("CFTPdu::GetPduType, can't get correct pdu type\n"), std::string::npos);
}

}  // namespace
