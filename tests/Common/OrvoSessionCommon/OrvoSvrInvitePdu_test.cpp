/*
 * Checks the wire form of the H.323 invitation, activation and recording messages, plus a small
 * user record that encodes to a byte string of its own. Cases() holds each sample with its
 * expected bytes, size and comparison, and four tests hand that table to the shared checks. The
 * other tests cover what a row cannot show: types the factory refuses, an invitation payload that
 * outlives the received block, and string lengths that reach past the data. Allocation checks read
 * a global counter, which must be reset just before the decoding.
 */
#include "OrvoSvrInvitePdu.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AllocationHook.h"
#include "PduWire.h"
#include "RtDataBlock.h"
#include "SvrPduCaseTable.h"

namespace {

using namespace svrpdu;

// Opaque to the message: the conference core puts an encoded conference detail here.
std::string const kDetail = CWireBytes().Str("8812345").U16(0).U8(0xFF);

// The local block ends on return, so the invitation must hold its own share of the payload. The
// three texts are repeated in Strings() and have to change together with it.
COrvoSvrInviteH323UserRqstPdu* Invite(std::string const& aPayload) {
    COwnedBlock payload(aPayload);
    return new COrvoSvrInviteH323UserRqstPdu(kA, kB, "10.1.1.1", "mcu.example", "h323:alice", payload.Get());
}

std::string InvitePayload(COrvoSvrPduBase const& aPdu) {
    return Bytes(dynamic_cast<COrvoSvrInviteH323UserRqstPdu const&>(aPdu).GetData());
}

// Serves every response whose body is a single result. The expected value comes first only in the
// sample; the decoded message is the second argument.
template <class PduT>
void SameResult(PduT const& a, PduT const& b) {
    EXPECT_EQ(b.m_result, a.m_result);
}
// For messages that are a header and nothing more, where there is no body field to compare but the
// row still needs a function.
template <class PduT>
void Nothing(PduT const&, PduT const&) {}

COrvoStartRecordPdu* StartRecord(std::vector<CRtString> const& aTexts) {
    auto* pdu = new COrvoStartRecordPdu;
    // Takes at most TEXT_COUNT texts, as the index is not checked. Fewer are fine: with an empty
    // list all the texts stay as the constructor left them, which gives the row of five empty
    // strings.
    for (size_t i = 0; i < aTexts.size(); ++i) pdu->m_texts[i] = aTexts[i];
    // The loop below runs to NUMBER_COUNT, so this list must grow with it. The values 0x80000000
    // and 0xFFFFFFFF have the top bit set and would show a conversion that treats the fields as
    // signed or narrows them.
    unsigned const numbers[] = {1, 0x80000000, 0xFFFFFFFF, 42};
    for (int i = 0; i < COrvoStartRecordPdu::NUMBER_COUNT; ++i) pdu->m_numbers[i] = numbers[i];
    return pdu;
}

// With a 2-byte length each, these take 10 + 13 + 12 = 35 bytes. The invitation request and its
// response both start their bodies with them.
CWireBytes Strings() {
    return CWireBytes().Str("10.1.1.1").Str("mcu.example").Str("h323:alice");
}

std::vector<MessageCase> const& Cases() {
    static std::vector<MessageCase> const cases = [] {
        auto sameInvite = [](COrvoSvrInviteH323UserRqstPdu const& a, COrvoSvrInviteH323UserRqstPdu const& b) {
            EXPECT_EQ(b.m_gatewayIP, a.m_gatewayIP);
            EXPECT_EQ(b.m_mcuIP, a.m_mcuIP);
            EXPECT_EQ(b.m_H323UserName, a.m_H323UserName);
            EXPECT_EQ(Bytes(b.GetData()), Bytes(a.GetData()));
        };
        auto sameInviteAnswer = [](COrvoSvrInviteH323UserRspnPdu const& a,
                                   COrvoSvrInviteH323UserRspnPdu const& b) {
            EXPECT_EQ(b.m_gatewayIP, a.m_gatewayIP);
            EXPECT_EQ(b.m_mcuIP, a.m_mcuIP);
            EXPECT_EQ(b.m_H323UserName, a.m_H323UserName);
            EXPECT_EQ(b.m_retcode, a.m_retcode);
        };
        auto sameStart = [](COrvoStartRecordPdu const& a, COrvoStartRecordPdu const& b) {
            // The decoded message is a fresh object, so each index is checked and printed on
            // failure: two texts or numbers swapped on the wire would otherwise be hard to tell
            // apart.
            for (int i = 0; i < COrvoStartRecordPdu::TEXT_COUNT; ++i)
                EXPECT_EQ(b.m_texts[i], a.m_texts[i]) << i;
            for (int i = 0; i < COrvoStartRecordPdu::NUMBER_COUNT; ++i)
                EXPECT_EQ(b.m_numbers[i], a.m_numbers[i]) << i;
        };
        auto sameState = [](COrvoRecordStateResponsePdu const& a, COrvoRecordStateResponsePdu const& b) {
            EXPECT_EQ(b.m_state, a.m_state);
            EXPECT_EQ(b.m_IsRecording, a.m_IsRecording);
        };
        auto sameBegin = [](COrvoSvrPduUserBeginRecordRqst const& a,
                            COrvoSvrPduUserBeginRecordRqst const& b) {
            EXPECT_EQ(b.m_confID, a.m_confID);
            ExpectSame(a.m_nodeID, b.m_nodeID);
            EXPECT_EQ(b.m_dwWord, a.m_dwWord);
        };
        auto sameEnd = [](COrvoSvrPduUserEndRecordRqst const& a, COrvoSvrPduUserEndRecordRqst const& b) {
            EXPECT_EQ(b.m_confID, a.m_confID);
            EXPECT_EQ(b.m_dwWord, a.m_dwWord);
        };
        // Worked out from the bytes so that the rows follow when a text changes. With 35 here, the
        // request has 32 + 35 = 67 bytes before its payload, and the response 32 + 35 + 4 = 71.
        int const strings = static_cast<int>(Strings().Get().size());
        return std::vector<MessageCase>{
            Case<COrvoSvrInviteH323UserRqstPdu>(
                "invite_h323_with_payload", [] { return Invite(kDetail); },
                Head(118).Raw(Strings()).Raw(kDetail), 32 + strings, sameInvite)
                .Payload(32 + strings, InvitePayload),
            Case<COrvoSvrInviteH323UserRqstPdu>(
                "invite_h323_without_payload", [] { return Invite(""); }, Head(118).Raw(Strings()),
                32 + strings, sameInvite)
                .Payload(32 + strings, InvitePayload),
            Case<COrvoSvrInviteH323UserRspnPdu>(
                "invite_h323_response",
                [] {
                    // A negative result shows that the sign survives the four bytes on the wire.
                    return new COrvoSvrInviteH323UserRspnPdu(kA, kB, "10.1.1.1", "mcu.example", "h323:alice",
                                                             -3);
                },
                Head(119).Raw(Strings()).I32(-3), 32 + strings + 4, sameInviteAnswer),
            Case<COrvoSvrActivateAsToH323RqstPdu>(
                "activate_as_to_h323", [] { return new COrvoSvrActivateAsToH323RqstPdu(kA, kB); }, Head(140),
                32, Nothing<COrvoSvrActivateAsToH323RqstPdu>),
            Case<COrvoSvrActivateAsToH323RspnPdu>(
                "activate_as_to_h323_response", [] { return new COrvoSvrActivateAsToH323RspnPdu(kA, kB, 7); },
                Head(141).I32(7), 36, SameResult<COrvoSvrActivateAsToH323RspnPdu>),
            Case<COrvoSvrInactivateAsToH323RqstPdu>(
                "inactivate_as_to_h323", [] { return new COrvoSvrInactivateAsToH323RqstPdu(kA, kB); },
                Head(142), 32, Nothing<COrvoSvrInactivateAsToH323RqstPdu>),
            Case<COrvoSvrInactivateAsToH323RspnPdu>(
                "inactivate_as_to_h323_response",
                [] { return new COrvoSvrInactivateAsToH323RspnPdu(kA, kB, -1); }, Head(143).I32(-1), 36,
                SameResult<COrvoSvrInactivateAsToH323RspnPdu>),
            Case<COrvoStartRecordPdu>(
                "start_record",
                [] {
                    // The texts differ in length, 7, 4, 7, 6 and 2 characters, so a wrong order
                    // shows in the layout. With their length fields they take 36 bytes; the header
                    // adds 32 and the numbers 16, 84 in all.
                    return StartRecord({"6292224", "note", "8812345", "Weekly", "eu"});
                },
                EmptyHead(155)
                    .Str("6292224")
                    .Str("note")
                    .Str("8812345")
                    .Str("Weekly")
                    .Str("eu")
                    .U32(1)
                    .U32(0x80000000)
                    .U32(0xFFFFFFFF)
                    .U32(42),
                32 + 9 + 6 + 9 + 8 + 4 + 16, sameStart),
            // Five empty strings: a body of 5 x 2 + 16 bytes.
            Case<COrvoStartRecordPdu>(
                "start_record_empty_texts", [] { return StartRecord({}); },
                EmptyHead(155)
                    .U16(0)
                    .U16(0)
                    .U16(0)
                    .U16(0)
                    .U16(0)
                    .U32(1)
                    .U32(0x80000000)
                    .U32(0xFFFFFFFF)
                    .U32(42),
                32 + 26, sameStart),
            Case<COrvoStopRecordPdu>(
                "stop_record", [] { return new COrvoStopRecordPdu(kA, kB); }, Head(156), 32,
                Nothing<COrvoStopRecordPdu>),
            Case<COrvoRecordStateResponsePdu>(
                "record_state",
                [] {
                    // Made by the default constructor and filled in by hand, so its header has
                    // empty identifiers and the expected bytes start with EmptyHead. The two
                    // integers bring the 32 bytes to 40.
                    auto* pdu = new COrvoRecordStateResponsePdu;
                    pdu->m_state = -2;
                    pdu->m_IsRecording = 1;
                    return pdu;
                },
                EmptyHead(157).I32(-2).I32(1), 40, sameState),
            Case<COrvoSvrPduUserBeginRecordRqst>(
                "begin_record_request",
                [] { return new COrvoSvrPduUserBeginRecordRqst(kA, kB, "c-77", kC, 3); },
                Head(220).Str("c-77").Sid(kWordC).U32(3), 32 + 6 + 12 + 4, sameBegin)
                .NotInFactory(),
            // Built from a result alone: 24 zero bytes of identifiers behind the type.
            Case<COrvoSvrPduUserBeginRecordRspn>(
                "begin_record_response", [] { return new COrvoSvrPduUserBeginRecordRspn(-5); },
                CWireBytes().U16(221).Raw(std::string(24, '\0')).U32(1).U16(1).I32(-5), 36,
                SameResult<COrvoSvrPduUserBeginRecordRspn>),
            Case<COrvoSvrPduUserEndRecordRqst>(
                "end_record_request", [] { return new COrvoSvrPduUserEndRecordRqst(kA, kB, "c-77", 3); },
                Head(222).Str("c-77").U32(3), 32 + 6 + 4, sameEnd)
                .NotInFactory(),
            Case<COrvoSvrPduUserEndRecordRspn>(
                "end_record_response", [] { return new COrvoSvrPduUserEndRecordRspn(0); },
                EmptyHead(223).I32(0), 36, SameResult<COrvoSvrPduUserEndRecordRspn>),
        };
    }();
    return cases;
}

TEST(OrvoSvrInvitePduTest, EncodesTheLayoutAndSizesItExactly) {
    ExpectEncodesTheLayout(Cases());
}

TEST(OrvoSvrInvitePduTest, DecodesEveryFieldAcrossAnySegmentSplit) {
    ExpectDecodesAtEverySplit(Cases());
}

TEST(OrvoSvrInvitePduTest, EveryTruncationFailsCleanly) {
    ExpectEveryTruncationFails(Cases());
}

TEST(OrvoSvrInvitePduTest, EncodeIntoTooLittleRoomFails) {
    ExpectTooLittleRoomFails(Cases());
}

TEST(OrvoSvrInvitePduTest, FactoryRefusesTheRequestsThatAreOnlySent) {
    // Both requests can be encoded and decoded directly, but the factory does not know their
    // types.
    for (unsigned type : {220u, 222u}) {
        SCOPED_TRACE(type);
        // The body follows the layout of type 220; type 222 has no identifier in its body. That
        // does not matter here, since the expected error names an unknown type and not a bad body.
        COwnedBlock block(Head(type).Str("c").Sid(0).U32(3));
        int rv = -1;
        PduPtr pdu = Decoded(block.Get(), rv);
        EXPECT_EQ(rv, RT_ERROR_NO_SUCH_PDU);
        EXPECT_EQ(pdu, nullptr);
    }
}

TEST(OrvoSvrInvitePduTest, InvitationPayloadSharesTheReceivedBytesAndOutlivesThem) {
    // Large enough that a single copy would stand out against the small objects the decoding
    // allocates.
    std::string const detail(20000, 'd');
    auto received = std::make_unique<COwnedBlock>(Head(118).Raw(Strings()).Raw(detail));
    CRtDataBlock* data = received->Get().GetDataBlock();
    // Placed after the received block is built, whose 20000 bytes would otherwise already be the
    // maximum.
    rttest::g_largestAllocation = 0;
    int rv = -1;
    PduPtr pdu = Decoded(received->Get(), rv);
    ASSERT_EQ(rv, RT_OK);
    EXPECT_LT(rttest::g_largestAllocation.load(), detail.size());
    // Takes a share straight from the message's block, without going through the message again.
    // Both owners can then go in any order.
    COrvoPduPayload payload(*dynamic_cast<COrvoSvrInviteH323UserRqstPdu&>(*pdu).GetData());
    EXPECT_EQ(payload.Get()->GetDataBlock(), data);
    pdu.reset();
    received.reset();
    // Read last, when this holder alone keeps the received data block alive.
    EXPECT_EQ(Bytes(payload.Get()), detail);
}

TEST(OrvoSvrInvitePduTest, StringsBeyondTheBlockFailBeforeAllocating) {
    // The bad string sits first in one row and third in the others, so earlier fields have decoded
    // when it fails. The claimed lengths are 28672, 32766 and 24576 bytes, all far above the limit
    // of 4096 checked below.
    struct Case {
        char const* name;
        std::string bytes;
    } const cases[] = {
        {"invite_gateway", Head(118).U16(0x7000).Raw("abc")},
        {"invite_answer_user", Head(119).Str("g").Str("m").U16(0x7FFE).Raw("u").I32(0)},
        {"start_record_third_text", EmptyHead(155).Str("a").Str("b").U16(0x6000).Raw("c")},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        COwnedBlock block(c.bytes);
        rttest::g_largestAllocation = 0;
        int rv = -1;
        PduPtr pdu = Decoded(block.Get(), rv);
        EXPECT_EQ(rv, RT_ERROR_FAILURE);
        EXPECT_EQ(pdu, nullptr);
        // Decoding must compare a length with the bytes that are left before it makes room for the
        // string; a buffer of the claimed size would exceed this.
        EXPECT_LT(rttest::g_largestAllocation.load(), 4096u);
    }
}

TEST(OrvoSvrInvitePduTest, UserDataRecordRoundsThroughItsByteString) {
    // Here the encoding has no message header: 12 bytes of identifier, then 2 + 5 for the text, 19
    // in all.
    std::string const golden = CWireBytes().Sid(kWordB, kVipB).Str("alice");
    COrvoSvrInviteH323UserData data(kB, "alice");
    // Filled beforehand to show that Encode replaces the string and does not append to it.
    CRtString bytes = "old";
    ASSERT_EQ(data.Encode(bytes), RT_OK);
    EXPECT_EQ(bytes, golden);

    COrvoSvrInviteH323UserData decoded;
    ASSERT_EQ(decoded.Decode(golden), RT_OK);
    ExpectSame(kB, decoded.m_id);
    EXPECT_EQ(decoded.m_text, "alice");
    // Runs through all 19 shorter prefixes, the empty one included. Each uses a new record, so
    // nothing from an earlier attempt can help it.
    for (size_t n = 0; n < golden.size(); ++n) {
        SCOPED_TRACE(n);
        COrvoSvrInviteH323UserData cut;
        EXPECT_EQ(cut.Decode(golden.substr(0, n)), RT_ERROR_FAILURE);
    }

    // An identifier of type 3 without its virtual IP is refused, the output left alone.
    COrvoSvrInviteH323UserData refused(Sid(kWordB), "alice");
    // The string still holds the good bytes of the first Encode, which is how the next check can
    // tell that a refused one wrote nothing.
    EXPECT_EQ(refused.Encode(bytes), RT_ERROR_FAILURE);
    EXPECT_EQ(bytes, golden);
}

}  // namespace
