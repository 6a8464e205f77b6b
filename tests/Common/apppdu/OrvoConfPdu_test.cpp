/*
 * Runs the conference messages through one table: ConfCases pairs a maker for each message with
 * its expected bytes, length and fields, and the shared Expect helpers take that table with
 * ConfFamily to check encoding, decoding, truncation and room. The remaining tests mostly call the
 * factory COrvoConfPduBase::DecodePdu directly, for types without a class, log lines, failed
 * allocations and oversized counts. The allocation hooks are global variables, so a test that
 * switches one on must switch it off again before it ends.
 */
#include "OrvoConfPdu.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AllocationHook.h"
#include "AvcConfPduCases.h"
#include "LogCapture.h"
#include "OrvoConfMsgPdu.h"
#include "OrvoConfRecognitionPdu.h"

namespace {

using namespace apppdu;

// Tells the shared helpers how this family behaves: a body that fails to decode leaves the caller
// no message, and an empty block is no error but gives RT_OK with a null message.
struct ConfFamily {
    using Base = COrvoConfPduBase;
    static int DecodePdu(CRtMessageBlock& aMb, Base*& aPdu) { return Base::DecodePdu(aMb, aPdu); }
    static constexpr bool kKeepsFailed = false;
    static constexpr int kEmptyResult = RT_OK;
};

using ConfCase = CFamilyCase<ConfFamily>;

// Fixes the base class so that a row names only its message. PduT must be spelled out in each
// call, because it cannot be deduced from a lambda; once it is given, the lambdas convert to
// std::function.
template <class PduT>
ConfCase Case(std::string const& aName, std::function<PduT*()> aMake, std::string const& aBytes, int aLength,
              std::function<void(CFields&, PduT const&)> aFields) {
    return MakeCase<COrvoConfPduBase, PduT>(aName, aMake, aBytes, aLength, aFields);
}

// Borrowed by the list messages and the data requests below.
COrvoChannInfo const g_channels[] = {COrvoChannInfo(5, kA), COrvoChannInfo(30, kC)};
// There is no terminating zero, so a size has to travel with the pointer.
unsigned char const g_data[] = {'D', 'A', 'T', 'A'};

// Streams the part that types 11 and 12 have in common. The count goes in as well, so a lost entry
// is seen just like a changed one.
template <class PduT>
void ListFields(CFields& aFields, PduT const& aPdu) {
    aFields << aPdu.GetChanType() << aPdu.GetInfoNum();
    for (unsigned i = 0; i < aPdu.GetInfoNum(); ++i) {
        COrvoChannInfo info;
        aPdu.GetChannInfo(i, info);
        aFields << info.GetChannId() << info.GetChannType();
    }
}

// A null pointer becomes an empty string, because building a std::string from null and a nonzero
// size is undefined.
std::string Data(unsigned char const* aData, unsigned aSize) {
    return aData ? std::string(reinterpret_cast<char const*>(aData), aSize) : std::string();
}

// Builds the table, one row per type number and a second one for an empty type 11. A row holds the
// name, a function that makes a filled message, the wire bytes, the expected length and a function
// that streams the fields. Numbers are little-endian, and a string is a 16-bit length followed by
// its characters. A new message class needs a row here to be covered by the four table tests.
std::vector<ConfCase> ConfCases() {
    // 2 bytes of count and two entries of 13, each a 12-byte identifier and the type, make 28. On
    // the wire the identifier comes before the type, the reverse of the constructor.
    CWireBytes const entries = CWireBytes().U16(2).Sid(kWordA, kVipA).U8(5).Sid(kWordC).U8(30);
    return {
        // 5 + 13 n bytes.
        Case<COrvoConfChannRqst>(
            "11", [] { return new COrvoConfChannRqst(1, 2, g_channels, 2); },
            CWireBytes().U8(11).U8(1).U8(2).Raw(entries), 31,
            [](CFields& f, COrvoConfChannRqst const& p) {
                // Type 11 carries one byte more than type 12, so this field is read outside
                // ListFields: 3 + 28 = 31 bytes against 2 + 28 = 30.
                f << p.GetPriType();
                ListFields(f, p);
            }),
        Case<COrvoConfChannRqst>(
            "11 empty", [] { return new COrvoConfChannRqst(1, 2, nullptr, 0); },
            std::string("\x0B\x01\x02\0\0", 5), 5,
            [](CFields& f, COrvoConfChannRqst const& p) {
                f << p.GetPriType();
                ListFields(f, p);
            }),
        Case<COrvoConfChannRspn>(
            "12", [] { return new COrvoConfChannRspn(3, g_channels, 2); },
            CWireBytes().U8(12).U8(3).Raw(entries), 30,
            [](CFields& f, COrvoConfChannRspn const& p) { ListFields(f, p); }),
        Case<COrvoConfOptRqst>(
            "13", [] { return new COrvoConfOptRqst(7); }, CWireBytes().U8(13).U8(7), 2,
            [](CFields& f, COrvoConfOptRqst const& p) { f << p.GetOptType(); }),
        Case<COrvoConfOptRspn>(
            "14", [] { return new COrvoConfOptRspn(7, -1); }, CWireBytes().U8(14).U8(7).I32(-1), 6,
            [](CFields& f, COrvoConfOptRspn const& p) { f << p.GetOptType() << p.GetOptResult(); }),
        Case<COrvoconfRostNum>(
            "15", [] { return new COrvoconfRostNum(300); }, CWireBytes().U8(15).U16(300), 3,
            [](CFields& f, COrvoconfRostNum const& p) { f << p.GeTtotalNum(); }),
        Case<COrvoConfTipsInfo>(
            "16", [] { return new COrvoConfTipsInfo("hello", 2); }, CWireBytes().U8(16).Str("hello").U8(2), 9,
            [](CFields& f, COrvoConfTipsInfo const& p) { f << p.GetTipsInfo() << p.GetTipsType(); }),
        Case<COrvoConfNeedCreateSession>(
            "17", [] { return new COrvoConfNeedCreateSession; }, std::string("\x11"), 1,
            [](CFields&, COrvoConfNeedCreateSession const&) {}),
        Case<COrvoConfMsg>(
            "18", [] { return new COrvoConfMsg(2, 5, "ab"); },
            std::string("\x12\x02\x00\x61\x62\x05\0\0\0\x02", 10), 10,
            [](CFields& f, COrvoConfMsg const& p) { f << p.GetMsg() << p.GetVal() << p.GetMsgType(); }),
        // The node id travels unchecked.
        Case<COrvoConfUTPhone>(
            "19", [] { return new COrvoConfUTPhone(kBad, 3, "5550100", "bob", 9); },
            CWireBytes().U8(19).Sid(kWordBad).U16(3).Str("5550100").Str("bob").U32(9), 33,
            [](CFields& f, COrvoConfUTPhone const& p) {
                f << p.GetUTNodeID() << p.GetUTType() << p.GetUTPhone() << p.GetUTName() << p.GetUTError();
            }),
        Case<COrvoTransparentData>(
            "20",
            [] {
                // Gone when the lambda returns, so the message has to keep the payload alive by
                // itself.
                COwnedBlock data("user-bytes");
                return new COrvoTransparentData(data.Get());
            },
            CWireBytes().U8(20).Raw("user-bytes"), 11,
            [](CFields& f, COrvoTransparentData const& p) { f << p.GetData(); })
            .Payload(1),
        Case<CQISRData>(
            "21", [] { return new CQISRData(kBad, "spoken"); },
            CWireBytes().U8(21).Sid(kWordBad).Str("spoken"), 21,
            [](CFields& f, CQISRData const& p) { f << p.GetUserID() << p.GetMsg(); }),
        Case<CIDOCRRqst>(
            "22", [] { return new CIDOCRRqst("img", 1, 2, 3, 4, 5, g_data, 4, 6); },
            CWireBytes().U8(22).Str("img").U32(1).U32(2).U32(3).U32(4).U32(5).U32(4).U32(6).Raw("DATA"), 38,
            [](CFields& f, CIDOCRRqst const& p) {
                f << p.GetText();
                for (unsigned i = 0; i < CIDOCRRqst::WORD_COUNT; ++i) f << p.GetWord(i);
                // The size and the data word travel ahead of the data, which ends the message: 1 +
                // 5 + 7 * 4 + 4 = 38 bytes.
                f << p.GetDataWord() << Data(p.GetData(), p.GetDataSize());
            }),
        Case<CIDOCRRspn>(
            "23", [] { return new CIDOCRRspn("a", 1, 2, "bb", "ccc", ""); },
            CWireBytes().U8(23).Str("a").U32(1).U32(2).Str("bb").Str("ccc").Str(""), 23,
            [](CFields& f, CIDOCRRspn const& p) {
                // An empty string still costs its 2 length bytes: 1 + 3 + 4 + 4 + 4 + 5 + 2 = 23.
                f << p.GetText1() << p.GetWord1() << p.GetWord2() << p.GetText2() << p.GetText3()
                  << p.GetText4();
            }),
        Case<CIDFaceRqst>(
            "24", [] { return new CIDFaceRqst("a", 1, "bb", "", 2, 3, 4, 5, g_data, 3, 6); },
            CWireBytes()
                .U8(24)
                .Str("a")
                .U32(1)
                .Str("bb")
                .Str("")
                .U32(2)
                .U32(3)
                .U32(4)
                .U32(5)
                .U32(3)
                .U32(6)
                .Raw("DAT"),
            41,
            [](CFields& f, CIDFaceRqst const& p) {
                f << p.GetText1() << p.GetValue() << p.GetText2() << p.GetText3();
                for (unsigned i = 0; i < CIDFaceRqst::WORD_COUNT; ++i) f << p.GetWord(i);
                // The size 3 decides, not the 4 bytes in g_data, so DAT is sent: 1 + 3 + 4 + 4 + 2
                // + 6 * 4 + 3 = 41.
                f << p.GetDataWord() << Data(p.GetData(), p.GetDataSize());
            }),
        Case<CIDFaceRspn>(
            "25", [] { return new CIDFaceRspn("face", 1, 2, "id"); },
            CWireBytes().U8(25).Str("face").U32(1).U32(2).Str("id"), 19,
            [](CFields& f, CIDFaceRspn const& p) {
                f << p.GetText1() << p.GetWord1() << p.GetWord2() << p.GetText2();
            }),
        Case<COrvoConfLiveRqst>(
            "30", [] { return new COrvoConfLiveRqst("live", 1); }, CWireBytes().U8(30).Str("live").U32(1), 11,
            [](CFields& f, COrvoConfLiveRqst const& p) { f << p.GetText() << p.GetLiveStatus(); }),
        Case<COrvoConfLiveRspn>(
            "31", [] { return new COrvoConfLiveRspn(3); }, CWireBytes().U8(31).U32(3), 5,
            [](CFields& f, COrvoConfLiveRspn const& p) { f << p.GetLiveStatus(); }),
    };
}

TEST(OrvoConfPdu, EncodesTheWrittenLayout) {
    ExpectEncodesTheLayout<ConfFamily>(ConfCases());
}

TEST(OrvoConfPdu, FactoryDecodesEveryMessageAtEverySplit) {
    ExpectDecodesAtEverySplit<ConfFamily>(ConfCases());
}

// A short body fails and the factory deletes the message it made.
TEST(OrvoConfPdu, EveryTruncationFailsAndHandsOutNothing) {
    ExpectEveryTruncationFails<ConfFamily>(ConfCases());
}

TEST(OrvoConfPdu, TooLittleRoomFailsToEncode) {
    ExpectTooLittleRoomFails<ConfFamily>(ConfCases());
}

TEST(OrvoConfPdu, DefaultsOfTheDecodingObjects) {
    EXPECT_EQ(COrvoConfPduBase().GetType(), 10);
    EXPECT_EQ(CIDOCRRspn().GetWord2(), 0xFFFFFFFFu);
    EXPECT_EQ(CIDFaceRspn().GetWord2(), 0xFFFFFFFFu);
    EXPECT_EQ(COrvoConfLiveRqst().GetLiveStatus(), 2u);
    EXPECT_EQ(COrvoConfLiveRspn().GetLiveStatus(), 2u);
    EXPECT_EQ(COrvoChannInfo().GetChannType(), 255);
}

// Types without a class give 0 and no message, and say so in the log; an empty block counts as
// the default type 10.
TEST(OrvoConfPdu, TypesWithoutAClassAreLoggedAndGiveNoMessage) {
    rttest::CLogCapture log;
    // 0x1A is 26, 0x1D is 29, 0x20 is 32 and 0xFF is 255: values just outside the ranges 11 to 25
    // and 30 to 31 of the table, and the largest a type byte can hold.
    std::string const blocks[] = {std::string(), std::string("\x1A\x01", 2), std::string("\x1D"),
                                  std::string("\x20"), std::string("\xFF")};
    for (std::string const& bytes : blocks) {
        COwnedBlock block(bytes);
        // Starting from a pointer that is not null proves that DecodePdu clears it; the value is
        // never dereferenced.
        COrvoConfPduBase* pdu = reinterpret_cast<COrvoConfPduBase*>(1);
        EXPECT_EQ(COrvoConfPduBase::DecodePdu(block.Get(), pdu), RT_OK);
        EXPECT_EQ(pdu, nullptr);
    }
    std::string const text = log.Text();
    // The line end is part of the match, so a longer number with the same first digits does not
    // pass.
    for (char const* type : {"10\n", "26\n", "29\n", "32\n", "255\n"}) {
        EXPECT_NE(text.find(std::string("COrvoConfPduBase::DecodePdu, have no such pdu, pdu type= ") + type),
                  std::string::npos)
            << type;
    }
}

TEST(OrvoConfPdu, FailedBodyIsLoggedWithItsType) {
    rttest::CLogCapture log;
    // The count says two entries; one is there.
    COwnedBlock block(CWireBytes().U8(11).U8(1).U8(2).U16(2).Sid(kWordA).U8(5));
    COrvoConfPduBase* pdu = nullptr;
    EXPECT_EQ(COrvoConfPduBase::DecodePdu(block.Get(), pdu), RT_ERROR_FAILURE);
    EXPECT_EQ(pdu, nullptr);
    EXPECT_NE(log.Text().find("COrvoConfPduBase::DecodePdu, can't decode this pdu, type= 11\n"),
              std::string::npos);
}

TEST(OrvoConfPdu, MessageThatCannotBeMadeGives10007) {
    rttest::CLogCapture log;
    COwnedBlock block(std::string("\x11"));
    COrvoConfPduBase* pdu = nullptr;
    // While this is on, the nothrow allocation of the message object fails. It spans only the
    // call: the block is built before, and the flag is cleared before the expectations, which may
    // allocate too.
    rttest::g_failNothrowObjects = true;
    int rv = COrvoConfPduBase::DecodePdu(block.Get(), pdu);
    rttest::g_failNothrowObjects = false;
    EXPECT_EQ(rv, RT_ERROR_OUT_OF_MEMORY);
    EXPECT_EQ(pdu, nullptr);
    EXPECT_NE(log.Text().find(" Assert failed: pdu"), std::string::npos);
}

TEST(OrvoConfPdu, ChannelListThatCannotBeMadeGives10007) {
    rttest::CLogCapture log;
    // The body is complete, so only the array for its one entry can go wrong. By then the message
    // object exists, and it must not reach the caller.
    COwnedBlock block(CWireBytes().U8(12).U8(1).U16(1).Sid(kWordA).U8(5));
    COrvoConfPduBase* pdu = nullptr;
    rttest::g_failNothrowArrays = true;
    int rv = COrvoConfPduBase::DecodePdu(block.Get(), pdu);
    rttest::g_failNothrowArrays = false;
    EXPECT_EQ(rv, RT_ERROR_OUT_OF_MEMORY);
    EXPECT_EQ(pdu, nullptr);
    std::string const text = log.Text();
    size_t check = text.find(" Assert failed: m_ChannInfo");
    ASSERT_NE(check, std::string::npos);
    // Searching from the failed check onwards also proves the order: the list reports first, the
    // factory after it.
    EXPECT_NE(text.find("can't decode this pdu, type= 12", check), std::string::npos);
}

// Counts and sizes that the rest of the message cannot hold are refused before anything is sized.
TEST(OrvoConfPdu, OversizedCountsAreRefusedWithoutALargeAllocation) {
    // 65535 entries would need 851955 bytes where 13 follow. 0xFFFFFFF0 lies so near the 32-bit
    // limit that adding 16 gives 0, so a size check that sums first could be fooled. Type 24 asks
    // for 5 bytes where 4 are left, and the string of type 16 claims 28672 characters where 4
    // follow.
    std::string const cases[] = {
        CWireBytes().U8(11).U8(1).U8(2).U16(0xFFFF).Sid(kWordA).U8(5),
        CWireBytes().U8(12).U8(1).U16(0xFFFF).Sid(kWordA).U8(5),
        CWireBytes().U8(22).Str("").U32(0).U32(0).U32(0).U32(0).U32(0).U32(0xFFFFFFF0).U32(0).Raw("DATA"),
        CWireBytes().U8(24).Str("").U32(0).Str("").Str("").U32(0).U32(0).U32(0).U32(0).U32(5).U32(0).Raw(
            "DATA"),
        CWireBytes().U8(16).U16(0x7000).Raw("tips"),
    };
    for (std::string const& bytes : cases) {
        SCOPED_TRACE(static_cast<unsigned>(static_cast<unsigned char>(bytes[0])));
        COwnedBlock block(bytes);
        // Reset after the block is built, so that the block's own allocations do not count.
        rttest::g_largestAllocation = 0;
        COrvoConfPduBase* pdu = nullptr;
        EXPECT_EQ(COrvoConfPduBase::DecodePdu(block.Get(), pdu), RT_ERROR_FAILURE);
        EXPECT_EQ(pdu, nullptr);
        // Leaves room for the message object itself, yet lies far below what 65535 entries or
        // 28672 characters would take.
        EXPECT_LT(rttest::g_largestAllocation.load(), 1024u);
    }
}

}  // namespace
