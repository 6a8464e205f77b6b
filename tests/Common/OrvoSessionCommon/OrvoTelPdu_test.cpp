/*
 * Checks the telephony messages against hand-written bytes, in both directions. A table of named
 * cases, built on first use, joins a maker, the expected bytes, the length and a typed comparison;
 * four tests run the whole table through shared helpers, and others fetch single entries by name.
 * Phone records, which several messages carry, have their own builders for the object and for its
 * bytes, and the two must be kept in step. The later tests cover what the table cannot: list
 * counts at and beyond their limits, invalid identifiers that are kept, ownership of a linked
 * payload, and a password that must stay out of the log.
 */
#include "OrvoTelPdu.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "AllocationHook.h"
#include "LogCapture.h"
#include "PduWire.h"
#include "SvrPduCaseTable.h"

namespace {

using namespace svrpdu;

// Type 1 without a virtual IP: refused by the identifier's own Encode, carried by the plain form.
uint32_t const kWordInvalid = 0x00100105;
COrvoSID const kInvalid = Sid(kWordInvalid);

// A long and unusual number, so that a match in the log text can hardly be a coincidence.
unsigned const kPassword = 987654321;

// Carries an invalid identifier on purpose. A phone record writes its identifier in the plain
// form, so the cases that use this record would fail to encode if the checked form took its place.
CPhoneInfo Phone1() {
    return CPhoneInfo(kInvalid, "+8613800", "Ann", CPhoneInfo::INVITE_FIRST_WORD, 0,
                      CPhoneInfo::INVITE_THIRD_WORD);
}
// Holds the edge values: an empty identifier, an empty name and a second word with all bits set.
CPhoneInfo Phone2() {
    return CPhoneInfo(COrvoSID(), "555", "", 8, 0xFFFFFFFF, 0);
}
// A phone record: identifier, number, name, three words.
CWireBytes& Phone1Bytes(CWireBytes& aBytes) {
    // Returns its argument so that calls can nest: Phone2Bytes(Phone1Bytes(x)) writes phone 1
    // first, as the inner call runs first. The words are literals, so a changed INVITE constant
    // fails the tests.
    return aBytes.Sid(kWordInvalid).Str("+8613800").Str("Ann").U32(0x48000008).U32(0).U32(2);
}
CWireBytes& Phone2Bytes(CWireBytes& aBytes) {
    return aBytes.Sid(0).Str("555").Str("").U32(8).U32(0xFFFFFFFF).U32(0);
}
// The terms are the identifier, the number and the name with a 2-byte length each, and three
// words: 39 bytes for phone 1 and 31 for phone 2.
int const kPhone1Length = 12 + 10 + 5 + 12;
int const kPhone2Length = 12 + 5 + 2 + 12;

std::string const kTenBytes = "0123456789";

// This overload hides the one for identifiers that the using directive brings in, which is why
// identifier comparisons in this namespace spell out svrpdu::.
void ExpectSame(CPhoneInfo const& aMade, CPhoneInfo const& aDecoded) {
    svrpdu::ExpectSame(aMade.GetPhoneId(), aDecoded.GetPhoneId());
    EXPECT_EQ(aMade.GetPhoneNumber(), aDecoded.GetPhoneNumber());
    EXPECT_EQ(aMade.GetName(), aDecoded.GetName());
    EXPECT_EQ(aMade.GetFirstWord(), aDecoded.GetFirstWord());
    EXPECT_EQ(aMade.GetSecondWord(), aDecoded.GetSecondWord());
    EXPECT_EQ(aMade.GetThirdWord(), aDecoded.GetThirdWord());
}

template <class ListT>
void ExpectSameList(ListT const& aMade, ListT const& aDecoded) {
    // The sizes must agree before the loop, which advances the second iterator without checking
    // for its end.
    ASSERT_EQ(aMade.size(), aDecoded.size());
    auto decoded = aDecoded.begin();
    for (auto const& made : aMade) ExpectSame(made, *decoded++);
}

// Senders' payloads live only while the message is built: the message keeps its own share.
CAppDataBetweenClientAndTCS* AppData(std::string const& aPayload) {
    // This block is destroyed on return, so a message that only pointed to it would fail in the
    // tests. The caller owns the message returned.
    COwnedBlock payload(aPayload);
    return new CAppDataBetweenClientAndTCS(kA, kB, payload.Get());
}
std::string AppDataBytes(COrvoSvrPduBase const& aPdu) {
    // A cast to a reference throws when the decoded message has another type, so a wrong class
    // cannot pass unnoticed.
    return Bytes(dynamic_cast<CAppDataBetweenClientAndTCS const&>(aPdu).GetData());
}
std::string SessionDataBytes(COrvoSvrPduBase const& aPdu) {
    return Bytes(dynamic_cast<COrvoSvrSessionApplicationData const&>(aPdu).GetData());
}

// Tests look up "create" and "invite_response" by name, so those names must stay; the order of the
// entries is free.
std::vector<MessageCase> const& Cases() {
    static std::vector<MessageCase> const cases = [] {
        // The comparisons take auto parameters, so the std::function type is what ties each one to
        // its message. Those for create, invite and app data serve two cases each.
        std::function<void(CRegisterToCTIServerPdu const&, CRegisterToCTIServerPdu const&)> sameRegister =
            [](auto const& a, auto const& b) { EXPECT_EQ(a.GetServerType(), b.GetServerType()); };
        std::function<void(CRegisterToCTIServerRespPdu const&, CRegisterToCTIServerRespPdu const&)>
            sameRegisterResp = [](auto const& a, auto const& b) { EXPECT_EQ(a.GetResult(), b.GetResult()); };
        std::function<void(CCreateTelMeetingPdu const&, CCreateTelMeetingPdu const&)> sameCreate =
            [](auto const& a, auto const& b) {
                EXPECT_EQ(a.GetTelMeetingID(), b.GetTelMeetingID());
                EXPECT_EQ(a.GetMeetingType(), b.GetMeetingType());
                EXPECT_EQ(a.GetTopOrvoServerIP(), b.GetTopOrvoServerIP());
                EXPECT_EQ(a.GetTopOrvoServerPort(), b.GetTopOrvoServerPort());
                EXPECT_EQ(a.GetSiteID(), b.GetSiteID());
                EXPECT_EQ(a.GetConferenceID(), b.GetConferenceID());
                EXPECT_EQ(a.GetDisplayPhoneNo(), b.GetDisplayPhoneNo());
                EXPECT_EQ(a.GetPassword(), b.GetPassword());
                svrpdu::ExpectSame(a.GetCreatorID(), b.GetCreatorID());
            };
        std::function<void(CCreateTelMeetingRespPdu const&, CCreateTelMeetingRespPdu const&)> sameCreateResp =
            [](auto const& a, auto const& b) {
                EXPECT_EQ(a.GetTelMeetingID(), b.GetTelMeetingID());
                EXPECT_EQ(a.GetSiteID(), b.GetSiteID());
                svrpdu::ExpectSame(a.GetCreatorID(), b.GetCreatorID());
                EXPECT_EQ(a.GetConferenceID(), b.GetConferenceID());
                EXPECT_EQ(a.GetResult(), b.GetResult());
            };
        std::function<void(CTelMeetingAttachConferencePdu const&, CTelMeetingAttachConferencePdu const&)>
            sameAttach = [](auto const& a, auto const& b) {
                EXPECT_EQ(a.GetWord1(), b.GetWord1());
                EXPECT_EQ(a.GetText(), b.GetText());
                EXPECT_EQ(a.GetWord2(), b.GetWord2());
                EXPECT_EQ(a.GetWord3(), b.GetWord3());
                ExpectSameList(a.GetPhoneNos(), b.GetPhoneNos());
            };
        std::function<void(CTelMeetingAttachConferenceRespPdu const&,
                           CTelMeetingAttachConferenceRespPdu const&)>
            sameAttachResp = [](auto const& a, auto const& b) {
                svrpdu::ExpectSame(a.GetFirstID(), b.GetFirstID());
                svrpdu::ExpectSame(a.GetSecondID(), b.GetSecondID());
                EXPECT_EQ(a.GetResult(), b.GetResult());
            };
        std::function<void(CCloseTelMeetingPdu const&, CCloseTelMeetingPdu const&)> sameClose =
            [](auto const& a, auto const& b) {
                EXPECT_EQ(a.GetWord(), b.GetWord());
                EXPECT_EQ(a.GetValue(), b.GetValue());
            };
        std::function<void(CNetworkUserUpdateNotifyPdu const&, CNetworkUserUpdateNotifyPdu const&)>
            sameNetwork = [](auto const& a, auto const& b) {
                EXPECT_EQ(a.GetOpType(), b.GetOpType());
                // Leaves the lambda on a mismatch, before the iterator below could run past the
                // end. Identifiers are compared in a loop of their own because ExpectSameList
                // reaches the phone overload.
                ASSERT_EQ(a.GetIDs().size(), b.GetIDs().size());
                auto decoded = b.GetIDs().begin();
                for (COrvoSID const& id : a.GetIDs()) svrpdu::ExpectSame(id, *decoded++);
            };
        std::function<void(CInviteTelUserRequestPdu const&, CInviteTelUserRequestPdu const&)> sameInvite =
            [](auto const& a, auto const& b) {
                EXPECT_EQ(a.GetInviteType(), b.GetInviteType());
                EXPECT_EQ(a.GetSiteID(), b.GetSiteID());
                svrpdu::ExpectSame(a.GetInviterNodeID(), b.GetInviterNodeID());
                EXPECT_EQ(a.GetTelMeetingID(), b.GetTelMeetingID());
                ExpectSameList(a.GetPhoneNos(), b.GetPhoneNos());
            };
        std::function<void(CInviteTelUserResponsePdu const&, CInviteTelUserResponsePdu const&)>
            sameInviteResp = [](auto const& a, auto const& b) {
                ExpectSame(a.GetPhoneNo(), b.GetPhoneNo());
                EXPECT_EQ(a.GetResult(), b.GetResult());
                EXPECT_EQ(a.GetInviteState(), b.GetInviteState());
            };
        std::function<void(CCancelInviteTelUserPdu const&, CCancelInviteTelUserPdu const&)> sameCancel =
            [](auto const& a, auto const& b) { EXPECT_EQ(a.GetPhoneNo(), b.GetPhoneNo()); };
        std::function<void(CTelUserUpdateIndication const&, CTelUserUpdateIndication const&)> sameUpdate =
            [](auto const& a, auto const& b) {
                EXPECT_EQ(a.GetUpdateType(), b.GetUpdateType());
                ExpectSameList(a.GetPhoneNos(), b.GetPhoneNos());
            };
        std::function<void(CAppDataBetweenClientAndTCS const&, CAppDataBetweenClientAndTCS const&)>
            sameAppData = [](auto const& a, auto const& b) {
                EXPECT_EQ(Bytes(a.GetData()), Bytes(b.GetData()));
                // Whether there is a block at all is compared apart from the bytes in it.
                EXPECT_EQ(a.GetData() == nullptr, b.GetData() == nullptr);
            };
        std::function<void(CSubscribeAudioDataUpdatePdu const&, CSubscribeAudioDataUpdatePdu const&)>
            sameSubscribe = [](auto const& a, auto const& b) {
                EXPECT_EQ(a.GetOpType(), b.GetOpType());
                svrpdu::ExpectSame(a.GetID(), b.GetID());
            };
        std::function<void(CTCSTelUserLeaveNotify const&, CTCSTelUserLeaveNotify const&)> sameLeave =
            [](auto const& a, auto const& b) { ExpectSame(a.GetPhoneNo(), b.GetPhoneNo()); };
        std::function<void(COrvoSvrSessionApplicationData const&, COrvoSvrSessionApplicationData const&)>
            sameSessionData =
                [](auto const& a, auto const& b) { EXPECT_EQ(Bytes(a.GetData()), Bytes(b.GetData())); };

        // The fixed part takes 4 + 2 + 4 + 4 + 2 = 16 bytes and the text 3 more, followed by the
        // two phones that the count announces.
        CWireBytes attach = EmptyHead(505).U32(0x11).Str("txt").U32(0x22).U32(0x33).U16(2);
        Phone2Bytes(Phone1Bytes(attach));
        // The fixed part is 1 + 4 + 12 + 4 + 2 = 23 bytes, hence the 55 in both invite cases;
        // phone 1 brings this one to 94.
        CWireBytes eject = Head(509).U8(2).U32(7).Sid(kWordInvalid).U32(0).U16(1);
        Phone1Bytes(eject);
        CWireBytes inviteResp = Head(510);
        // The phone precedes the result and the state on the wire, although the constructor takes
        // it last.
        Phone1Bytes(inviteResp).I32(-5).U16(3);
        CWireBytes update = Head(512).U8(1).U16(2);
        Phone2Bytes(Phone1Bytes(update));
        CWireBytes leave = Head(516);
        Phone1Bytes(leave);

        return std::vector<MessageCase>{
            Case<CRegisterToCTIServerPdu>(
                "register", [] { return new CRegisterToCTIServerPdu(CTI_Server_Type(3)); },
                EmptyHead(501).U8(3), 33, sameRegister),
            Case<CRegisterToCTIServerRespPdu>(
                "register_response", [] { return new CRegisterToCTIServerRespPdu(-2); },
                EmptyHead(502).I32(-2), 36, sameRegisterResp),
            Case<CCreateTelMeetingPdu>(
                "create",
                [] {
                    // The wire order differs from the argument order: 99 is written first and 7
                    // comes after the port. The byte 1 behind the 99 is not an argument; both
                    // constructors supply it. With all strings empty the body takes 33 bytes, and
                    // the three strings add 8 + 7 + 6, for 86 in total.
                    return new CCreateTelMeetingPdu(7, "8812345", "+86100", 99, "10.1.2.3", 8443, kPassword,
                                                    kA);
                },
                EmptyHead(503)
                    .U32(99)
                    .U8(1)
                    .Str("10.1.2.3")
                    .U16(8443)
                    .U32(7)
                    .Str("8812345")
                    .Str("+86100")
                    .U32(kPassword)
                    .Sid(kWordA, kVipA),
                32 + 33 + 8 + 7 + 6, sameCreate),
            Case<CCreateTelMeetingPdu>(
                "create_short", [] { return new CCreateTelMeetingPdu(7, 99, 5); },
                EmptyHead(503).U32(99).U8(1).Str("").U16(0).U32(7).Str("").Str("").U32(5).Sid(0), 32 + 33,
                sameCreate),
            Case<CCreateTelMeetingRespPdu>(
                "create_response", [] { return new CCreateTelMeetingRespPdu(-1, "8812345", 99, kA, 7); },
                EmptyHead(504).U32(99).U32(7).Sid(kWordA, kVipA).Str("8812345").I32(-1), 32 + 26 + 7,
                sameCreateResp),
            Case<CTelMeetingAttachConferencePdu>(
                "attach",
                [] {
                    return new CTelMeetingAttachConferencePdu(0x11, "txt", 0x22, 0x33, {Phone1(), Phone2()});
                },
                attach, 32 + 16 + 3 + kPhone1Length + kPhone2Length, sameAttach),
            Case<CTelMeetingAttachConferenceRespPdu>(
                "attach_response",
                [] { return new CTelMeetingAttachConferenceRespPdu(kA, kB, kInvalid, kC, 404); },
                Head(506).Sid(kWordInvalid).Sid(kWordC).I32(404), 32 + 28, sameAttachResp),
            Case<CCloseTelMeetingPdu>(
                "close", [] { return new CCloseTelMeetingPdu(kA, kB, 0xFEEDBEEF, -9); },
                Head(507).U32(0xFEEDBEEF).I32(-9), 40, sameClose),
            Case<CNetworkUserUpdateNotifyPdu>(
                "network_users",
                [] {
                    return new CNetworkUserUpdateNotifyPdu(kA, kB, OpType(3), {kA, kC});
                },
                Head(508).U8(3).U16(2).Sid(kWordA, kVipA).Sid(kWordC), 32 + 3 + 24, sameNetwork),
            Case<CInviteTelUserRequestPdu>(
                "invite_no_phones",
                [] { return new CInviteTelUserRequestPdu(kA, kB, OP_TYPE_INVITE, 7, kA, 0, {}); },
                Head(509).U8(1).U32(7).Sid(kWordA, kVipA).U32(0).U16(0), 55, sameInvite),
            Case<CInviteTelUserRequestPdu>(
                "eject_one_phone",
                [] {
                    // The inviter is invalid here and still encodes, so this field is written
                    // without a validity check.
                    return new CInviteTelUserRequestPdu(kA, kB, OP_TYPE_EJECT, 7, kInvalid, 0, {Phone1()});
                },
                eject, 55 + kPhone1Length, sameInvite),
            Case<CInviteTelUserResponsePdu>(
                "invite_response", [] { return new CInviteTelUserResponsePdu(kA, kB, -5, 3, Phone1()); },
                inviteResp, 32 + 6 + kPhone1Length, sameInviteResp),
            Case<CCancelInviteTelUserPdu>(
                "cancel_invite", [] { return new CCancelInviteTelUserPdu(kA, kB, "+8613800"); },
                Head(511).Str("+8613800"), 32 + 10, sameCancel),
            Case<CTelUserUpdateIndication>(
                "phones_joined",
                [] {
                    return new CTelUserUpdateIndication(kA, kB, 1, {Phone1(), Phone2()});
                },
                update, 32 + 3 + kPhone1Length + kPhone2Length, sameUpdate),
            Case<CAppDataBetweenClientAndTCS>(
                "app_data_10", [] { return AppData(kTenBytes); }, Head(514).Raw(kTenBytes), 32, sameAppData)
                .Payload(32, AppDataBytes),
            Case<CAppDataBetweenClientAndTCS>(
                "app_data_none", [] { return AppData(""); }, Head(514), 32, sameAppData)
                .Payload(32, AppDataBytes),
            Case<CSubscribeAudioDataUpdatePdu>(
                "subscribe_audio",
                [] { return new CSubscribeAudioDataUpdatePdu(kA, kB, kInvalid, OpType(2)); },
                Head(515).U8(2).Sid(kWordInvalid), 32 + 13, sameSubscribe),
            Case<CTCSTelUserLeaveNotify>(
                "phone_left", [] { return new CTCSTelUserLeaveNotify(kA, kB, Phone1()); }, leave,
                32 + kPhone1Length, sameLeave)
                .NotInFactory(),
            Case<COrvoSvrSessionApplicationData>(
                "second_session_data_class",
                [] {
                    COwnedBlock payload("chat");
                    // The header is written out by hand in this case because its last two fields
                    // are both 2. As with app data, the length of 32 leaves out the payload.
                    return new COrvoSvrSessionApplicationData(kA, kB, DATA_PRIORITY_LOW, 2u, payload.Get());
                },
                CWireBytes().U16(209).Sid(kWordB, kVipB).Sid(kWordA, kVipA).U32(2).U16(2).Raw("chat"), 32,
                sameSessionData)
                .Payload(32, SessionDataBytes)
                .NotInFactory(),
        };
    }();
    return cases;
}

// Returns a reference into the static table, which stays valid for the rest of the run. An unknown
// name throws, so a mistyped one ends the test instead of using a wrong case.
MessageCase const& Find(std::string const& aName) {
    for (MessageCase const& c : Cases())
        if (c.name == aName) return c;
    throw std::invalid_argument(aName);
}

// Identifiers count as 12 bytes in these lengths, with no allowance on top. For the messages with
// a payload, the expected 32 covers the header alone.
TEST(OrvoTelPduTest, EncodesTheLayoutWithItsExactLength) {
    ExpectEncodesTheLayout(Cases());
}

TEST(OrvoTelPduTest, FactoryDecodesEveryFieldAcrossAnySegmentSplit) {
    ExpectDecodesAtEverySplit(Cases());
}

// A payload has no length of its own on the wire, so cutting into it is no error: "app_data_10"
// cut to 35 bytes still decodes, with "012" as its payload. A cut within the 32 header bytes
// fails.
TEST(OrvoTelPduTest, EveryTruncationFailsOrCarriesThePayloadThatIsLeft) {
    ExpectEveryTruncationFails(Cases());
}

TEST(OrvoTelPduTest, EncodeIntoTooLittleRoomFails) {
    ExpectTooLittleRoomFails(Cases());
}

TEST(OrvoTelPduTest, BytesAfterTheLastFieldAreLeftUnread) {
    for (MessageCase const& c : Cases()) {
        // In these messages the extra bytes would simply become part of the payload.
        if (c.payload) continue;
        SCOPED_TRACE(c.name);
        COwnedBlock block(c.bytes + "zz");
        int rv = -1;
        // Goes through the case and not straight to the factory, since the table also holds type
        // 516, which the factory refuses.
        PduPtr decoded = c.Decode(block.Get(), rv);
        EXPECT_EQ(rv, RT_OK);
        // Decoding consumes the block as it reads, so exactly the two added bytes must remain.
        EXPECT_EQ(block.Get().GetChainedLength(), 2u);
    }
}

TEST(OrvoTelPduTest, TheFactoryBuildsNeither513Nor516) {
    rttest::CLogCapture log;
    for (unsigned type : {513u, 516u}) {
        SCOPED_TRACE(type);
        CWireBytes bytes = Head(type);
        // A full phone record follows the header, which makes the 516 bytes the same as those of
        // "phone_left". The refusal therefore comes from the type and not from a short body.
        Phone1Bytes(bytes);
        COwnedBlock block(bytes);
        int rv = -1;
        PduPtr decoded = Decoded(block.Get(), rv);
        EXPECT_EQ(rv, RT_ERROR_NO_SUCH_PDU);
        EXPECT_EQ(decoded, nullptr);
    }
    std::string const text = log.Text();
    EXPECT_NE(text.find("COrvoSvrPduBase::DecodePdu, have no such pdu, pduType=513\n"), std::string::npos);
    EXPECT_NE(text.find("COrvoSvrPduBase::DecodePdu, have no such pdu, pduType=516\n"), std::string::npos);
}

TEST(OrvoTelPduTest, ListsShorterThanTheirCountOrBeyondTheBlockFailBeforeAllocating) {
    // Three records are announced, but only 39 + 31 = 70 bytes follow, so the decode must fail
    // after reading two good ones.
    CWireBytes threeSaidTwoSent = Head(512).U8(1).U16(3);
    Phone2Bytes(Phone1Bytes(threeSaidTwoSent));
    // The number claims 0x7000 = 28672 characters and has 3.
    CWireBytes longNumber = Head(510).Sid(0).U16(0x7000).Raw("+86");
    CWireBytes oneOfMany = Head(512).U8(0).U16(0xFFFF);
    Phone2Bytes(oneOfMany);
    struct Case {
        char const* name;
        std::string bytes;
    } const cases[] = {
        {"update_count_3_of_2", threeSaidTwoSent},
        {"update_count_ffff", oneOfMany},
        {"invite_count_ffff", Head(509).U8(1).U32(7).Sid(0).U32(0).U16(0xFFFF)},
        {"network_ids_ffff", Head(508).U8(1).U16(0xFFFF).Sid(kWordC)},
        {"phone_number_0x7000", longNumber},
        {"attach_text_0x7000", EmptyHead(505).U32(0).U16(0x7000).Raw("t")},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        COwnedBlock block(c.bytes);
        // Reset once the block exists, so that only allocations from the decode onwards are
        // measured.
        rttest::g_largestAllocation = 0;
        int rv = -1;
        PduPtr decoded = Decoded(block.Get(), rv);
        EXPECT_EQ(rv, RT_ERROR_FAILURE);
        EXPECT_EQ(decoded, nullptr);
        // Reserving 0xFFFF identifiers at 12 bytes each would take 786420 bytes, and the long
        // strings 28672, so trusting a count or a length would break this bound.
        EXPECT_LT(rttest::g_largestAllocation.load(), 4096u);
    }
}

TEST(OrvoTelPduTest, ListsLongerThanTheirCountCanSayAreNotEncoded) {
    // One entry more than a 16-bit count can hold; cut to 16 bits, 0x10000 would be written as 0
    // and announce an empty list.
    COrvoSIDList ids(0x10000, kC);
    CNetworkUserUpdateNotifyPdu tooMany(kA, kB, OpType(1), ids);
    int rv = -1;
    rttest::EncodeChainToBytes(tooMany, rv);
    EXPECT_EQ(rv, RT_ERROR_FAILURE);

    // Leaves 0xFFFF entries, the largest list that can be encoded.
    ids.pop_back();
    CNetworkUserUpdateNotifyPdu most(kA, kB, OpType(1), ids);
    std::string const bytes = rttest::EncodeChainToBytes(most, rv);
    ASSERT_EQ(rv, RT_OK);
    EXPECT_EQ(bytes.substr(32, 3), CWireBytes().U8(1).U16(0xFFFF).Get());
    // The header takes 32 bytes, the operation type and the count 3, and the identifiers 12 each:
    // 35 + 786420 = 786455.
    EXPECT_EQ(bytes.size(), 35u + 12u * 0xFFFF);

    CPhoneInfoList phones(0x10000, Phone2());
    CTelUserUpdateIndication tooManyPhones(kA, kB, 1, phones);
    // rv still holds RT_OK from the encode above, so the failure expected next must come from this
    // call.
    rttest::EncodeChainToBytes(tooManyPhones, rv);
    EXPECT_EQ(rv, RT_ERROR_FAILURE);
}

// Each case decodes successfully in spite of the invalid identifier; what differs is whether the
// read leaves an assertion in the log.
TEST(OrvoTelPduTest, InvalidIdentifiersAreKeptAndOnlyTheCheckedReadsLogThem) {
    std::string const check = "Assert failed: IsValid() || ( m_dwBuffer == 0 && m_VirtualIP == 0 )";
    struct Case {
        char const* name;
        std::string bytes;
        bool logged;
        // Returns a copy of the identifier under test, so the loop can treat the message types
        // alike.
        std::function<COrvoSID(COrvoSvrPduBase const&)> id;
    } const cases[] = {
        {"create_creator",
         EmptyHead(503).U32(0).U8(1).Str("").U16(0).U32(0).Str("").Str("").U32(0).Sid(kWordInvalid), true,
         [](COrvoSvrPduBase const& a) {
             return dynamic_cast<CCreateTelMeetingPdu const&>(a).GetCreatorID();
         }},
        {"create_response_creator", EmptyHead(504).U32(0).U32(0).Sid(kWordInvalid).Str("").I32(0), true,
         [](COrvoSvrPduBase const& a) {
             return dynamic_cast<CCreateTelMeetingRespPdu const&>(a).GetCreatorID();
         }},
        {"network_ids", Head(508).U8(1).U16(1).Sid(kWordInvalid), true,
         [](COrvoSvrPduBase const& a) {
             return dynamic_cast<CNetworkUserUpdateNotifyPdu const&>(a).GetIDs().front();
         }},
        {"invite_inviter", Head(509).U8(1).U32(7).Sid(kWordInvalid).U32(0).U16(0), true,
         [](COrvoSvrPduBase const& a) {
             return dynamic_cast<CInviteTelUserRequestPdu const&>(a).GetInviterNodeID();
         }},
        {"attach_response_first", Head(506).Sid(kWordInvalid).Sid(0).I32(0), false,
         [](COrvoSvrPduBase const& a) {
             return dynamic_cast<CTelMeetingAttachConferenceRespPdu const&>(a).GetFirstID();
         }},
        {"subscribe_audio_id", Head(515).U8(1).Sid(kWordInvalid), false,
         [](COrvoSvrPduBase const& a) {
             return dynamic_cast<CSubscribeAudioDataUpdatePdu const&>(a).GetID();
         }},
        {"phone_id", Find("invite_response").bytes, false,
         [](COrvoSvrPduBase const& a) {
             return dynamic_cast<CInviteTelUserResponsePdu const&>(a).GetPhoneNo().GetPhoneId();
         }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each case keeps one case's assertion from counting for the next.
        rttest::CLogCapture log;
        COwnedBlock block(c.bytes);
        int rv = -1;
        PduPtr decoded = Decoded(block.Get(), rv);
        ASSERT_EQ(rv, RT_OK);
        EXPECT_EQ(c.id(*decoded).GetBuffer(), kWordInvalid);
        // The message is destroyed before the log is read, so that anything logged on the way out
        // is included.
        decoded.reset();
        EXPECT_EQ(log.Text().find(check) != std::string::npos, c.logged);
    }
}

TEST(OrvoTelPduTest, AppDataKeepsItsOwnPayloadAndReplacesItOnDecode) {
    std::unique_ptr<CAppDataBetweenClientAndTCS> sent(AppData(kTenBytes));
    // GetLength leaves out the payload, so this block has room for the header only.
    CRtMessageBlock out(static_cast<unsigned>(sent->GetLength()));
    ASSERT_EQ(sent->Encode(out), RT_OK);
    // The header fills the block; the payload is linked behind it, not copied into it.
    EXPECT_EQ(out.GetTopLevelLength(), 32u);
    EXPECT_EQ(Bytes(out.GetNext()), kTenBytes);
    // Releases the linked payload from the output; the message must still have its own share
    // afterwards.
    out.DestroyChained();
    EXPECT_EQ(Bytes(sent->GetData()), kTenBytes);

    // The same object decodes twice. The second input has no payload, so the first one must be
    // dropped and not left over.
    CAppDataBetweenClientAndTCS received;
    COwnedBlock first(Head(514).Raw("first"));
    ASSERT_EQ(received.Decode(first.Get()), RT_OK);
    COwnedBlock headerOnly(Head(514));
    ASSERT_EQ(received.Decode(headerOnly.Get()), RT_OK);
    EXPECT_EQ(received.GetData(), nullptr);
}

// Runs both directions at every size from 0 to 86 bytes, so that each point of failure gets its
// chance to write to the log.
TEST(OrvoTelPduTest, ThePasswordNeverReachesTheLog) {
    rttest::CLogCapture log;
    MessageCase const& c = Find("create");
    // One message serves all the encodes, so a failed attempt must leave it fit to be encoded
    // again.
    std::unique_ptr<COrvoSvrPduBase> pdu = c.make();
    for (size_t n = 0; n <= c.bytes.size(); ++n) {
        COwnedBlock block(c.bytes.substr(0, n));
        int rv = -1;
        PduPtr decoded = Decoded(block.Get(), rv);
        // Only the complete input decodes. The encode below has the same limit, as the message
        // needs exactly as many bytes as the case holds.
        EXPECT_EQ(rv == RT_OK, n == c.bytes.size());
        CRtMessageBlock room(static_cast<unsigned>(n));
        EXPECT_EQ(pdu->Encode(room) == RT_OK, n == c.bytes.size());
    }
    std::string const text = log.Text();
    // Shows that the failures were really logged; without this, an empty log would satisfy the
    // next check.
    EXPECT_NE(text.find("decode pdu failed, pduType=503"), std::string::npos);
    // The search is for the decimal digits, the form that to_string gives.
    EXPECT_EQ(text.find(std::to_string(kPassword)), std::string::npos);
}

}  // namespace
