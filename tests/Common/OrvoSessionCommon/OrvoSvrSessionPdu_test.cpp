/*
 * Checks that session messages encode to an exact byte layout and decode back to the same fields.
 * One table of cases, built on first use, pairs a maker function with hand-written bytes and the
 * length the message should report. Four tests hand the whole table to shared helpers, while
 * others pick entries by position, so the order of the table matters. ExpectSameBody overloads
 * compare the fields, chosen by message type. The remaining tests cover refused input, failed or
 * oversized allocations and who frees a create request's resources; the allocation hooks they use
 * are globals, set just before the call under test.
 */
#include "OrvoSvrSessionPdu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AllocationHook.h"
#include "ListsPduCases.h"
#include "LogCapture.h"
#include "PduWire.h"
#include "RecordSamples.h"

namespace {

using recordtest::ExpectSame;
using rttest::COwnedBlock;
using rttest::CPduCase;
using rttest::CWireBytes;

uint32_t const kWordA = 0x01234567;  // type 2
uint64_t const kVipA = 0x1122334455667788ULL;
uint32_t const kWordB = 0x02345678;  // type 3: needs its virtual IP
uint64_t const kVipB = 0x8877665544332211ULL;
// Needs no virtual IP: case 124 sends it as the session server, a field that is checked for
// validity, and still encodes.
uint32_t const kWordC = 0x05000101;
// Type 1 without a virtual IP: refused by the identifier's own Encode and Decode.
uint32_t const kWordInvalid = 0x00100203;

// Sets the virtual IP after construction, so even a combination that the identifier's own Encode
// refuses can be built. Validity matters later, when a message is encoded or decoded.
COrvoSID Sid(uint32_t aWord, uint64_t aVip = 0) {
    COrvoSID id(aWord);
    id.SetVirtualIP(aVip);
    return id;
}
COrvoSID const kA = Sid(kWordA, kVipA);
COrvoSID const kB = Sid(kWordB, kVipB);
COrvoSID const kC = Sid(kWordC);
COrvoSID const kInvalid = Sid(kWordInvalid);

// The constructor takes the type first and the id second, while the wire carries the id first.
CSessionKey const kVideo(RT_SESS_TYPE_VIDEO, 5);

// The full header of a message sent from A to B with id 1 and priority 1.
CWireBytes Head(unsigned aType) {
    // The receiver comes first on the wire, although the message constructors take the sender
    // first. The sizes are 2 for the type, 12 for each identifier (a 32-bit word and a 64-bit
    // virtual IP), then 4 and 2, which gives the 32 bytes that the expected lengths below start
    // from.
    return CWireBytes().U16(aType).Sid(kWordB, kVipB).Sid(kWordA, kVipA).U32(1).U16(1);
}

// The header, then the video session's key: id 5, then type 0x20.
CWireBytes VideoHead(unsigned aType) {
    return Head(aType).U16(5).U16(0x20);
}

// recordtest::SampleSessRoster(): identifier SampleId(2), status 0x77, the string "s\0t".
CWireBytes& SessRosterBytes(CWireBytes& aBytes) {
    // Appends to the caller's bytes and returns the same object, so more fields can follow; it
    // adds 12 + 4 + (2 + 3) = 21 bytes. The string gets an explicit size because a plain literal
    // would end at the embedded zero.
    return aBytes.Sid(0x21134502, 0xFE00000000000002ULL).U32(0x77).Str(std::string("s\0t", 3));
}

// Borrowed by the create requests below; a message that freed it fails under ASan.
COrvoResource g_resources[] = {recordtest::SampleTextResource(), recordtest::SampleNumberResource()};

void ExpectSameBody(COrvoSvrSessionCreateRqstPdu const& a, COrvoSvrSessionCreateRqstPdu const& b) {
    EXPECT_TRUE(a.m_sessionKey == b.m_sessionKey);
    EXPECT_EQ(a.m_sessionName, b.m_sessionName);
    // A mismatch leaves this function here, so the loop below indexes both arrays only within a
    // shared count.
    ASSERT_EQ(a.m_wCount, b.m_wCount);
    // The second argument is the decoded message: with a count of zero it must hold a null
    // pointer, not an empty allocation.
    EXPECT_EQ(b.m_pResources == nullptr, b.m_wCount == 0);
    for (unsigned i = 0; i < a.m_wCount; ++i) ExpectSame(a.m_pResources[i], b.m_pResources[i]);
}
void ExpectSameBody(COrvoSvrSessionCreateRspnPdu const& a, COrvoSvrSessionCreateRspnPdu const& b) {
    EXPECT_TRUE(a.m_sessionKey == b.m_sessionKey);
    EXPECT_EQ(a.m_result, b.m_result);
}
void ExpectSameBody(COrvoSvrSessionCreateIndicatePdu const& a, COrvoSvrSessionCreateIndicatePdu const& b) {
    EXPECT_TRUE(a.m_sessionKey == b.m_sessionKey);
    ExpectSame(a.m_sessSvrID, b.m_sessSvrID);
    ExpectSame(a.m_CreatorID, b.m_CreatorID);
    EXPECT_EQ(a.m_sessionName, b.m_sessionName);
    for (int i = 0; i < COrvoSvrSessionCreateIndicatePdu::FURTHER_ID_COUNT; ++i)
        ExpectSame(a.m_furtherIDs[i], b.m_furtherIDs[i]);
}
void ExpectSameBody(COrvoSvrEnrollSessionRqstPdu const& a, COrvoSvrEnrollSessionRqstPdu const& b) {
    EXPECT_TRUE(a.m_sessionKey == b.m_sessionKey);
    ExpectSame(a.m_RosterInfo, b.m_RosterInfo);
    EXPECT_EQ(a.m_dwWord, b.m_dwWord);
}
void ExpectSameBody(COrvoSvrEnrollSessionRspnPdu const& a, COrvoSvrEnrollSessionRspnPdu const& b) {
    EXPECT_TRUE(a.m_sessionKey == b.m_sessionKey);
    ExpectSame(a.m_userID, b.m_userID);
    ExpectSame(a.m_svrID, b.m_svrID);
    ExpectSame(a.m_topID, b.m_topID);
    EXPECT_EQ(a.m_result, b.m_result);
}
void ExpectSameBody(COrvoSvrUserDetachRqstPdu const& a, COrvoSvrUserDetachRqstPdu const& b) {
    EXPECT_EQ(a.m_reason, b.m_reason);
}
void ExpectSameBody(COrvoSvrUpdateSessUserStatusPdu const& a, COrvoSvrUpdateSessUserStatusPdu const& b) {
    ExpectSame(a.m_UpdatedID, b.m_UpdatedID);
    EXPECT_EQ(a.m_oldStatus, b.m_oldStatus);
    EXPECT_EQ(a.m_newStatus, b.m_newStatus);
}
void ExpectSameBody(COrvoSvrQueryUserIdRqstPdu const& a, COrvoSvrQueryUserIdRqstPdu const& b) {
    ExpectSame(a.m_queryNodeID, b.m_queryNodeID);
}
void ExpectSameBody(COrvoSvrUpdateVideoPdu const& a, COrvoSvrUpdateVideoPdu const& b) {
    EXPECT_EQ(a.m_dwVideoWord, b.m_dwVideoWord);
}
void ExpectSameBody(COrvoSvrSessionNotifyRqstPdu const& a, COrvoSvrSessionNotifyRqstPdu const& b) {
    EXPECT_TRUE(a.m_sessionKey == b.m_sessionKey);
    ExpectSame(a.m_RosterInfo, b.m_RosterInfo);
}

// Binds a message type to its ExpectSameBody overload and passes the rest on. An overload for a
// new message belongs above this template, since ordinary lookup from here sees only earlier
// declarations. The expected length is a separate argument because it can differ from the number
// of bytes.
template <class PduT, class MakeT>
CPduCase Case(std::string const& aName, MakeT aMake, std::string const& aBytes, int aLength,
              bool aViaFactory = true) {
    return rttest::MakePduCase<PduT>(
        aName, aMake, aBytes, aLength,
        [](PduT const& aMade, PduT const& aDecoded) { ExpectSameBody(aMade, aDecoded); }, aViaFactory);
}

// Sizes of the two resource records in the first case. The text record is a type byte, an
// 8-character name with a 2-byte length, a 2-byte size with 256 bytes of value, and two words: 277
// in all. The number record is a type byte, the name "as" in 4 bytes, a 4-byte value and two
// words: 17.
enum { TEXT_RESOURCE = 1 + 10 + 258 + 8, NUMBER_RESOURCE = 1 + 4 + 4 + 8 };

// Tests below take entries 0 and 5 and the last one by position, so a new case must leave those
// where they are. The table is built inside the first call, after the identifiers and resources
// above have been initialised.
std::vector<CPduCase> const& Cases() {
    static std::vector<CPduCase> const cases = [] {
        CWireBytes create = VideoHead(120).Str("video").U16(2);
        create.U8(3)
            .Str("host key")
            .U16(256)
            .Raw(std::string("key text") + std::string(248, '\0'))
            .U32(0x101)
            .U32(0x202);
        create.U8(8).Str("as").U32(0xA1B2C3D4).U32(0x303).U32(0x404);
        CWireBytes enroll = VideoHead(201);
        SessRosterBytes(enroll).U32(0xCAFEF00D);
        CWireBytes notify = VideoHead(216);
        SessRosterBytes(notify);
        return std::vector<CPduCase>{
            Case<COrvoSvrSessionCreateRqstPdu>(
                "120_two_resources",
                [] { return new COrvoSvrSessionCreateRqstPdu(kA, kB, kVideo, 2, g_resources, "video"); },
                create, 32 + 4 + 7 + 2 + TEXT_RESOURCE + NUMBER_RESOURCE),
            // The count's two zero bytes end it.
            Case<COrvoSvrSessionCreateRqstPdu>(
                "120_no_resources",
                [] {
                    return new COrvoSvrSessionCreateRqstPdu(kA, kB, CSessionKey(RT_SESS_TYPE_CHAT, 1), 0,
                                                            nullptr, "chat");
                },
                Head(120).U16(1).U16(RT_SESS_TYPE_CHAT).Str("chat").U16(0), 32 + 4 + 6 + 2),
            // Bodies of exactly 8 bytes: session id, session type, the i32.
            Case<COrvoSvrSessionCreateRspnPdu>(
                "121_create_response", [] { return new COrvoSvrSessionCreateRspnPdu(kA, kB, kVideo, -3); },
                VideoHead(121).I32(-3), 40),
            Case<COrvoSvrSessionClosedRqstPdu>(
                "122_closed_request", [] { return new COrvoSvrSessionClosedRqstPdu(kA, kB, kVideo, 7); },
                VideoHead(122).I32(7), 40),
            Case<COrvoSvrSessionClosedIndicatePdu>(
                "123_closed_indicate",
                [] {
                    // 0x1234 has two different bytes, so a swapped byte order would show. 40501
                    // lies above 32767 and would change if it passed through a signed 16-bit
                    // value.
                    return new COrvoSvrSessionClosedIndicatePdu(kA, kB, CSessionKey(RT_SESS_TYPE_AS, 0x1234),
                                                                40501);
                },
                Head(123).U16(0x1234).U16(RT_SESS_TYPE_AS).I32(40501), 40),
            Case<COrvoSvrSessionCreateIndicatePdu>(
                "124_create_indicate",
                [] {
                    // The invalid identifier sits in the first of the three trailing slots, which
                    // are not checked. The empty identifier at the end still takes 12 bytes, so
                    // the tail is 3 * 12 = 36.
                    return new COrvoSvrSessionCreateIndicatePdu(kA, kB, CSessionKey(RT_SESS_TYPE_AS, 3), kC,
                                                                kA, "as", kInvalid, kB, COrvoSID());
                },
                Head(124)
                    .U16(3)
                    .U16(RT_SESS_TYPE_AS)
                    .Sid(kWordC)
                    .Sid(kWordA, kVipA)
                    .Str("as")
                    .Sid(kWordInvalid)
                    .Sid(kWordB, kVipB)
                    .Sid(0),
                32 + 4 + 24 + 4 + 36),
            Case<COrvoSvrEnrollSessionRqstPdu>(
                "201_enroll_request",
                [] {
                    return new COrvoSvrEnrollSessionRqstPdu(kA, kB, kVideo, recordtest::SampleSessRoster(),
                                                            0xCAFEF00D);
                },
                enroll, 32 + 4 + (12 + 4 + 5) + 4),
            // GetLength counts 16 bytes for each identifier.
            Case<COrvoSvrEnrollSessionRspnPdu>(
                "202_enroll_response",
                [] { return new COrvoSvrEnrollSessionRspnPdu(kA, kB, kVideo, kA, kB, kC, -1); },
                VideoHead(202).Sid(kWordA, kVipA).Sid(kWordB, kVipB).Sid(kWordC).I32(-1),
                32 + 4 + 3 * 16 + 4),
            Case<COrvoSvrUserDetachRqstPdu>(
                "205_detach", [] { return new COrvoSvrUserDetachRqstPdu(kA, kB, -40); }, Head(205).I32(-40),
                36),
            Case<COrvoSvrUpdateSessUserStatusPdu>(
                "208_user_status",
                [] { return new COrvoSvrUpdateSessUserStatusPdu(kA, kB, kB, 1, 0x80000002); },
                Head(208).Sid(kWordB, kVipB).U32(1).U32(0x80000002), 32 + 12 + 8),
            Case<COrvoSvrQueryUserIdRqstPdu>(
                "210_query_request", [] { return new COrvoSvrQueryUserIdRqstPdu(kA, kB, kC); },
                Head(210).Sid(kWordC), 32 + 16),
            Case<COrvoSvrQueryUserIdRspnPdu>(
                "211_query_response", [] { return new COrvoSvrQueryUserIdRspnPdu(kA, kB, kB); },
                Head(211).Sid(kWordB, kVipB), 32 + 16),
            Case<COrvoSvrUpdateVideoPdu>(
                "215_video", [] { return new COrvoSvrUpdateVideoPdu(kA, kB, 0x00010002); },
                Head(215).U32(0x00010002), 36),
            Case<COrvoSvrSessionNotifyRqstPdu>(
                "216_notify_request",
                [] {
                    return new COrvoSvrSessionNotifyRqstPdu(kA, kB, kVideo, recordtest::SampleSessRoster());
                },
                notify, 32 + 4 + 21, false),
        };
    }();
    return cases;
}

// In cases 202, 210 and 211 the reported length exceeds the bytes written, because it allows 16
// for an identifier that encodes to 12. Case 202 writes 76 and reports 88; case 210 writes 44 and
// reports 48.
TEST(OrvoSvrSessionPduTest, EncodesTheLayoutAndSizesItWithTheAllowances) {
    rttest::ExpectEncodesTheLayout(Cases());
}

TEST(OrvoSvrSessionPduTest, DecodesEveryFieldAcrossAnySegmentSplit) {
    rttest::ExpectDecodesAtEverySplit(Cases());
}

// This can hold for the whole table because each message ends in a fixed-size or counted field, so
// a missing last byte is noticed.
TEST(OrvoSvrSessionPduTest, EveryTruncationFailsWithoutAMessage) {
    rttest::ExpectEveryTruncationFails(Cases());
}

TEST(OrvoSvrSessionPduTest, EncodeIntoTooLittleRoomFails) {
    rttest::ExpectTooLittleRoomFails(Cases());
}

TEST(OrvoSvrSessionPduTest, TheFactoryLeavesTheNotifyRequestAlone) {
    // The notify request must stay the last entry. Its bytes are complete, so the refusal comes
    // from the type alone.
    COwnedBlock block(Cases().back().bytes);
    int rv = -1;
    rttest::CDecodedPdu decoded = rttest::DecodeWithFactory(block.Get(), rv);
    EXPECT_EQ(rv, RT_ERROR_NO_SUCH_PDU);
    EXPECT_EQ(decoded, nullptr);
}

TEST(OrvoSvrSessionPduTest, OnlyTheTrailingIdentifiersOfTheCreateIndicationSkipTheValidityCheck) {
    rttest::CLogCapture log;
    COwnedBlock block(Cases()[5].bytes);
    int rv = -1;
    rttest::CDecodedPdu decoded = rttest::DecodeWithFactory(block.Get(), rv);
    ASSERT_EQ(rv, RT_OK);
    EXPECT_EQ(dynamic_cast<COrvoSvrSessionCreateIndicatePdu&>(*decoded).m_furtherIDs[0].GetBuffer(),
              kWordInvalid);

    // Read before the refused encode below, so that nothing logged there can count here.
    EXPECT_EQ(log.Text().find("Assert failed"), std::string::npos);

    // The same identifier as the session server is refused, as everywhere else.
    COrvoSvrSessionCreateIndicatePdu refused(kA, kB, kVideo, kInvalid, kA, "as", kC, kC, kC);
    // The room matches the full encoded size, so the failure can only come from the identifier and
    // not from a lack of space.
    CRtMessageBlock room(static_cast<unsigned>(refused.GetLength()));
    EXPECT_EQ(refused.Encode(room), RT_ERROR_FAILURE);
}

TEST(OrvoSvrSessionPduTest, CreateRequestResourceCountsBeyondTheBlockFailBeforeAllocating) {
    for (unsigned count : {2u, 0x4000u, 0xFFFFu}) {
        SCOPED_TRACE(count);
        // One record of 15 bytes follows the count, so even a count of 2 promises more than the
        // block holds.
        COwnedBlock block(VideoHead(120).Str("v").U16(count).U8(2).Str("").U32(0).U32(0).U32(0));
        // Reset after the block is built, so that the block's own allocation is not measured.
        rttest::g_largestAllocation = 0;
        int rv = -1;
        rttest::CDecodedPdu decoded = rttest::DecodeWithFactory(block.Get(), rv);
        EXPECT_EQ(rv, RT_ERROR_FAILURE);
        EXPECT_EQ(decoded, nullptr);
        // An array of 0x4000 or 0xFFFF entries takes at least that many bytes, far above this
        // bound, so allocating before checking the count would show here.
        EXPECT_LT(rttest::g_largestAllocation.load(), 4096u);
    }
}

TEST(OrvoSvrSessionPduTest, AFailedResourceArrayAnswers10007) {
    rttest::CLogCapture log;
    COwnedBlock block(Cases()[0].bytes);
    // Set only after the block exists and cleared right after the decode, so that no other
    // allocation in the test is made to fail.
    rttest::g_failNothrowArrays = true;
    int rv = -1;
    rttest::CDecodedPdu decoded = rttest::DecodeWithFactory(block.Get(), rv);
    rttest::g_failNothrowArrays = false;
    EXPECT_EQ(rv, RT_ERROR_OUT_OF_MEMORY);
    EXPECT_EQ(decoded, nullptr);
    EXPECT_NE(log.Text().find("Assert failed: m_pResources\n"), std::string::npos);
}

TEST(OrvoSvrSessionPduTest, ADecodedCreateRequestOwnsItsResourcesAndABuiltOneBorrowsThem) {
    COwnedBlock block(Cases()[0].bytes);
    int rv = -1;
    rttest::CDecodedPdu decoded = rttest::DecodeWithFactory(block.Get(), rv);
    ASSERT_EQ(rv, RT_OK);
    auto& create = dynamic_cast<COrvoSvrSessionCreateRqstPdu&>(*decoded);
    // The decoded request holds an array of its own, which its destructor must free.
    EXPECT_NE(create.m_pResources, g_resources);
    decoded.reset();  // ASan reports a second free or a leak

    COrvoResource mine[1];
    mine[0].Reset(RESOURCE_PLAYER_USER, "p", 1, 2, 3);
    {
        COrvoSvrSessionCreateRqstPdu built(kA, kB, kVideo, 1, mine, "v");
        int encoded = -1;
        rttest::EncodeToBytes(built, encoded);
        EXPECT_EQ(encoded, RT_OK);
    }
    // The built request is already destroyed here; these reads show that it neither freed nor
    // changed the caller's array.
    EXPECT_EQ(mine[0].GetName(), "p");
    EXPECT_EQ(mine[0].GetValue(), 1u);
}

}  // namespace
