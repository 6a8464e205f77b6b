/*
 * Holds the conference messages to their exact wire layout: one type byte, then little-endian
 * fields. AvcCases() lists the messages with builder, expected bytes, length and a function that
 * gathers their fields, and shared templates run that list through encoding, decoding, truncation
 * and short room by way of AvcFamily. The later tests go past the table: types without a class,
 * invalid identifiers, an optional last field, failed allocation and oversized counts. Those using
 * the global allocation flags clear them before any check can leave the test.
 */
#include "OrvoAVCPdu.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AllocationHook.h"
#include "AvcConfPduCases.h"
#include "LogCapture.h"
#include "OrvoAVCAudioPdu.h"
#include "OrvoAVCMediaDataPdu.h"
#include "OrvoAVCVideoPdu.h"

namespace {

using namespace apppdu;

// Tells the shared test templates how this family decodes, so that they need not know its base
// class.
struct AvcFamily {
    using Base = COrvoAVCPduBase;
    static int DecodePdu(CRtMessageBlock& aMb, Base*& aPdu) { return Base::DecodePDU(aMb, aPdu); }
    // A member whose body fails to decode is still handed to the caller, who must delete it;
    // checking the result code alone would leak it.
    static constexpr bool kKeepsFailed = true;
    static constexpr int kEmptyResult = RT_ERROR_FAILURE;
};

using AvcCase = CFamilyCase<AvcFamily>;

// Fixes the base class, so the table below names only the concrete message. The length is what
// GetLength must report, which is less than the number of bytes when a message links its payload.
template <class PduT>
AvcCase Case(std::string const& aName, std::function<PduT*()> aMake, std::string const& aBytes, int aLength,
             std::function<void(CFields&, PduT const&)> aFields) {
    return MakeCase<COrvoAVCPduBase, PduT>(aName, aMake, aBytes, aLength, aFields);
}

// Borrowed by the active-speaker notice below until it is encoded.
MICROPHONE_PRIVILEGE_INFO g_first = {1001, 1};
// 0x80 must travel as a positive 32-bit value, 80 00 00 00; treated as a signed byte it would turn
// into -128.
MICROPHONE_PRIVILEGE_INFO g_second = {2002, 0x80};
// Holds pointers only, so the entries they point to must outlive any notice made from this list.
// At namespace scope they do.
std::vector<MICROPHONE_PRIVILEGE_INFO*> const g_privileges = {&g_first, &g_second};
COrvoSID const g_speakers[] = {kB, kC};

// The start shared by many messages: type byte and two 12-byte identifiers, 25 bytes in all. A
// single 32-bit field behind it gives the 29 seen in several cases.
CWireBytes Ids(unsigned aType) {
    return CWireBytes().U8(aType).Sid(kWordA, kVipA).Sid(kWordB, kVipB);
}

// An RTP header (synchronisation source 00 00 01 02 at bytes 8 to 11) and some payload.
std::string const kRtp = std::string("\x80\x60\x00\x07\x00\x00\x04\xD2\x00\x00\x01\x02", 12) + "frame";

std::vector<AvcCase> AvcCases() {
    // Different values in the fields make a swapped pair visible. The builder for type 25 captures
    // them by copy, because it runs after this function has returned.
    CVideoParamFields params;
    params.wSizeIndex = 3;
    params.dwParam1 = 0x11223344;
    params.wParam2 = 0x5566;
    params.nParam3 = -7;
    params.wParam4 = 0x7788;
    params.dwParam5 = 0x99AABBCC;

    return {
        // Plain identifiers travel even when they are not valid.
        Case<COrvoAVCPduSpeakerActiveNotify>(
            "11", [] { return new COrvoAVCPduSpeakerActiveNotify(kBad, kC, g_privileges); },
            CWireBytes().U8(11).Sid(kWordBad).Sid(kWordC).U8(2).U32(1001).I32(1).U32(2002).I32(0x80), 42,
            [](CFields& f, COrvoAVCPduSpeakerActiveNotify const& p) {
                // The entries are left out, because the getter for them serves decoded notices
                // only; the byte comparison covers them on the sending side.
                f << p.GetSrcID() << p.GetDestID() << p.GetActiveNum();
            }),
        Case<COrvoAVCPduSpeakerMuteRqst>(
            "12", [] { return new COrvoAVCPduSpeakerMuteRqst(kA, kB, 1); }, Ids(12).I32(1), 29,
            [](CFields& f, COrvoAVCPduSpeakerMuteRqst const& p) {
                f << p.GetSrcId() << p.GetMutedSpeakerId() << p.IsMuted();
            }),
        Case<COrvoAVCPduAudioCombineData>(
            "13",
            [] {
                auto* p = new COrvoAVCPduAudioCombineData;
                p->AddPacket("ab");
                // An empty packet still costs its two length bytes. The packed string is 2 + 2 + 2
                // = 6 bytes, and with type, count and its own length the message has 10.
                p->AddPacket("");
                return p;
            },
            CWireBytes().U8(13).U8(2).Str(CWireBytes().U16(2).Raw("ab").U16(0)), 10,
            [](CFields& f, COrvoAVCPduAudioCombineData const& p) {
                f << p.GetpackNum() << p.GetPackedData();
            }),
        Case<COrvoAVCPduVideoData>(
            "14",
            [] {
                // This block is gone once the builder returns, so the message must hold the
                // packet's data by itself and not through the caller's block.
                COwnedBlock rtp(kRtp);
                return new COrvoAVCPduVideoData(rtp.Get());
            },
            CWireBytes().U8(14).Raw(kRtp), 1,
            [](CFields& f, COrvoAVCPduVideoData const& p) { f << p.GetData() << p.GetVideoDataLen(); })
            .Payload(1),
        Case<COrvoSvrSessRtcpSR>(
            "15", [] { return new COrvoSvrSessRtcpSR(kBad, "sender-report"); },
            CWireBytes().U8(15).Sid(kWordBad).Str("sender-report"), 28,
            [](CFields& f, COrvoSvrSessRtcpSR const& p) { f << p.GetSrcId() << p.GetSRData(); }),
        Case<COrvoSvrSessRtcpRR>(
            "16", [] { return new COrvoSvrSessRtcpRR(kC, "rr"); }, CWireBytes().U8(16).Sid(kWordC).Str("rr"),
            17, [](CFields& f, COrvoSvrSessRtcpRR const& p) { f << p.GetSrcId() << p.GetRRData(); }),
        Case<COrvoAVCPduSubScribe>(
            "17", [] { return new COrvoAVCPduSubScribe(kA, 1); },
            CWireBytes().U8(17).Sid(kWordA, kVipA).I32(1), 17,
            [](CFields& f, COrvoAVCPduSubScribe const& p) { f << p.GetSrcId() << p.IsSubScribe(); }),
        // 1 + 12 + 12 + 4 bytes.
        Case<COrvoAVCPduPassOrBackMicro>(
            "18", [] { return new COrvoAVCPduPassOrBackMicro(kA, kB, 1); }, Ids(18).I32(1), 29,
            [](CFields& f, COrvoAVCPduPassOrBackMicro const& p) {
                f << p.GetRqstId() << p.GetDstId() << p.IsPassMicro();
            }),
        Case<COrvoAVCPduNewSpeaker>(
            "19", [] { return new COrvoAVCPduNewSpeaker(kA, g_speakers, 2, 1); },
            CWireBytes().U8(19).Sid(kWordA, kVipA).U16(2).Sid(kWordB, kVipB).Sid(kWordC).I32(1), 43,
            [](CFields& f, COrvoAVCPduNewSpeaker const& p) {
                f << p.GetSrcId() << p.GetSpeakerNum() << p.IsNewSpeaker();
                // The array is read only up to the count the message reports. Two speakers give 1
                // + 12 + 2 + 24 + 4 = 43 bytes.
                for (unsigned i = 0; i < p.GetSpeakerNum(); ++i) f << p.GetSpeakerId()[i];
            }),
        Case<COrvoAVCPduNewShow>(
            "21", [] { return new COrvoAVCPduNewShow(kA, kB, 1); }, Ids(21).I32(1), 29,
            [](CFields& f, COrvoAVCPduNewShow const& p) {
                f << p.GetSrcId() << p.GetShowId() << p.IsNewShow();
            }),
        // Screen 1 and pop-view 0: pop-view travels first.
        Case<COrvoAVCPduPopShow>(
            "22", [] { return new COrvoAVCPduPopShow(1, 0); }, std::string("\x16\0\0\0\0\x01\0\0\0", 9), 9,
            [](CFields& f, COrvoAVCPduPopShow const& p) { f << p.IsPopView() << p.IsScreen(); }),
        Case<COrvoAVAudioCodecChangRqst>(
            "23", [] { return new COrvoAVAudioCodecChangRqst; }, std::string("\x17\xFF"), 2,
            [](CFields& f, COrvoAVAudioCodecChangRqst const& p) { f << p.GetNewCodec(); }),
        Case<COrvoAVCPduVideoLoop>(
            "24", [] { return new COrvoAVCPduVideoLoop(1, 300, 7); },
            CWireBytes().U8(24).I32(1).U16(300).U16(7), 9,
            [](CFields& f, COrvoAVCPduVideoLoop const& p) {
                // The flag takes four bytes and both numbers two, so 300 is a value that one byte
                // could not carry.
                f << p.IsLoop() << p.ElipsTime() << p.LoopNum();
            }),
        // A message that stops after its ninth field is whole.
        Case<COrvoAVCPduVideoParam>(
            "25", [params] { return new COrvoAVCPduVideoParam(kA, kB, 1, 0, params); },
            Ids(25).I32(1).I32(0).U16(3).U32(0x11223344).U16(0x5566).I32(-7).U16(0x7788).U32(0x99AABBCC), 51,
            [](CFields& f, COrvoAVCPduVideoParam const& p) {
                // The fields add up to 25 + 4 + 4 + 2 + 4 + 2 + 4 + 2 + 4 = 51. Without the last
                // four bytes the message is still whole, hence the second accepted size of 47.
                CVideoParamFields const& v = p.GetFields();
                f << p.GetSrcId() << p.GetDestId() << p.IsSet() << p.IsGet() << p.GetSizeIndex() << v.dwParam1
                  << v.wParam2 << v.nParam3 << v.wParam4 << v.dwParam5;
            })
            .WholeAt(47),
        // The constructor takes get (0) before set (1); set travels first.
        Case<COrvoAVCPduVideoFilterParam>(
            "26", [] { return new COrvoAVCPduVideoFilterParam(kA, kB, 0, 1, 0xDEADBEEF, -2); },
            Ids(26).I32(1).I32(0).U32(0xDEADBEEF).I32(-2), 41,
            [](CFields& f, COrvoAVCPduVideoFilterParam const& p) {
                // Set and get differ, 1 and 0, so mixing up the constructor order and the wire
                // order would show in the bytes.
                f << p.GetSrcId() << p.GetDestId() << p.IsSet() << p.IsGet() << p.GetParam1()
                  << p.GetParam2();
            }),
        Case<COrvoAVCPduVideoH323Indication>(
            "27", [] { return new COrvoAVCPduVideoH323Indication(kA, kB, kC, -5); },
            Ids(27).Sid(kWordC).I32(-5), 41,
            [](CFields& f, COrvoAVCPduVideoH323Indication const& p) {
                f << p.GetFirstId() << p.GetSecondId() << p.GetThirdId() << p.GetValue();
            }),
        Case<COrvoAVCPduVideoSyncIndication>(
            "28", [] { return new COrvoAVCPduVideoSyncIndication(kA, kB, kC, 1, 2, 3, 4); },
            Ids(28).Sid(kWordC).I32(2).I32(1).I32(3).I32(4), 53,
            [](CFields& f, COrvoAVCPduVideoSyncIndication const& p) {
                // The constructor's first two numbers change places on the wire: 1, 2, 3, 4
                // travels as 2, 1, 3, 4. Encode and Decode must agree on this, or a round trip
                // would hand back swapped values.
                f << p.GetFirstId() << p.GetSecondId() << p.GetThirdId() << p.GetParam1() << p.GetParam2()
                  << p.GetParam3() << p.GetParam4();
            }),
        Case<COrvoAVCPduVoipParam>(
            "29", [] { return new COrvoAVCPduVoipParam(kA, kB, 1, 2, 3, 4); },
            Ids(29).I32(2).I32(1).U32(3).U32(4), 41,
            [](CFields& f, COrvoAVCPduVoipParam const& p) {
                // The same exchange as in type 28: the second number travels before the first.
                f << p.GetSrcId() << p.GetDestId() << p.GetParam1() << p.GetParam2() << p.GetParam3()
                  << p.GetParam4();
            }),
        Case<COrvoAVCPduVideoCtrlIndication>(
            "30", [] { return new COrvoAVCPduVideoCtrlIndication(kA, 9); },
            CWireBytes().U8(30).Sid(kWordA, kVipA).U32(9), 17,
            [](CFields& f, COrvoAVCPduVideoCtrlIndication const& p) { f << p.GetId() << p.GetValue(); }),
        Case<COrvoAVCPduStartVideoBFrame>(
            "31", [] { return new COrvoAVCPduStartVideoBFrame; }, std::string("\x1F"), 1,
            [](CFields&, COrvoAVCPduStartVideoBFrame const&) {}),
        // Wire order B, A, C, D, E, F1 to F4, G, H; a message that stops before H is whole.
        Case<COrvoAVCPduVideoParamInit>(
            "32",
            [] {
                // After the identifiers the arguments are A = 4, B = 0x01020304, C = 5, D = 0, E =
                // -2, the four F letters, G = 7 and H = 0xFFFF. B moves in front of A on the wire,
                // and E takes two bytes, so -2 is written as 0xFFFE.
                return new COrvoAVCPduVideoParamInit(kA, kB, 4, 0x01020304, 5, 0, -2, 'a', 'b', 'c', 'd', 7,
                                                     0xFFFF);
            },
            Ids(32).U32(0x01020304).U8(4).U8(5).U8(0).U16(0xFFFE).Raw("abcd").U8(7).U16(0xFFFF), 41,
            [](CFields& f, COrvoAVCPduVideoParamInit const& p) {
                // A is read through GetSizeIndex and G through GetSizeClass. H is the optional
                // end: 41 bytes with it, 39 without.
                f << p.GetSrcId() << p.GetDestId() << p.GetSizeIndex() << p.GetParamB() << p.GetParamC()
                  << p.GetParamD() << p.GetParamE() << p.GetParamF(0) << p.GetParamF(1) << p.GetParamF(2)
                  << p.GetParamF(3) << p.GetSizeClass() << p.GetParamH();
            })
            .WholeAt(39),
        Case<COrvoAVCPduVideoBanner>(
            "33",
            [] {
                COwnedBlock first("first");
                COwnedBlock second("2nd");
                // Both blocks end with this builder, so the banner has to keep the two runs alive
                // by itself. Only the fixed 29 bytes count towards its length; the runs and their
                // lengths, 7 and 5 bytes, are linked behind.
                return new COrvoAVCPduVideoBanner(kA, kB, 77, first.Get(), second.Get());
            },
            Ids(33).U32(77).Str("first").Str("2nd"), 29,
            [](CFields& f, COrvoAVCPduVideoBanner const& p) {
                f << p.GetSrcId() << p.GetDestId() << p.GetValue() << p.GetFirstData() << p.GetSecondData();
            })
            .Linked(29),
        Case<COrvoAVCPduVideoH323>(
            "34", [] { return new COrvoAVCPduVideoH323; }, std::string("\x22"), 1,
            [](CFields&, COrvoAVCPduVideoH323 const&) {}),
        Case<COrvoAVCPduAVDeviceInfo>(
            "35",
            [] {
                auto* p = new COrvoAVCPduAVDeviceInfo(kA, kB);
                p->SetDeviceType(2);
                // The size has to come before the values, since a value set at an index outside
                // the list is dropped.
                p->SetSize(2);
                p->SetVal(0, "mic");
                // An empty name is a real entry and travels as a zero length, so the list still
                // counts two.
                p->SetVal(1, "");
                p->SetSel(1);
                p->SetEnableSel(1);
                return p;
            },
            Ids(35).U16(2).U16(2).U16(1).I32(1).Str("mic").Str(""), 42,
            [](CFields& f, COrvoAVCPduAVDeviceInfo const& p) {
                f << p.GetSrcId() << p.GetDestId() << p.GetDeviceType() << p.GetSize() << p.GetSel()
                  << p.GetEnableSel();
                // Goes by the decoded size, so a lost or an extra name changes the gathered
                // fields.
                for (unsigned short i = 0; i < p.GetSize(); ++i) f << p.GetVal(i);
            }),
        Case<COrvoAVCPduPassOrBackMicroNotify>(
            "36", [] { return new COrvoAVCPduPassOrBackMicroNotify(kA, kB, 0); }, Ids(36).I32(0), 29,
            [](CFields& f, COrvoAVCPduPassOrBackMicroNotify const& p) {
                f << p.GetSrcId() << p.GetDstId() << p.IsPassMicro();
            }),
        Case<COrvoAvCloseVideo>(
            "61", [] { return new COrvoAvCloseVideo(kBad, kC, 1); },
            CWireBytes().U8(61).Sid(kWordBad).Sid(kWordC).I32(1), 29,
            [](CFields& f, COrvoAvCloseVideo const& p) {
                f << p.GetUserId() << p.GetChannelId() << p.GetOnorClose();
            }),
    };
}

// The bytes in the table are written by hand, field by field, so this catches a layout change that
// Encode and Decode make together and a round trip would hide.
TEST(OrvoAVCPdu, EncodesTheWrittenLayout) {
    ExpectEncodesTheLayout<AvcFamily>(AvcCases());
}

TEST(OrvoAVCPdu, FactoryDecodesEveryMemberAtEverySplit) {
    ExpectDecodesAtEverySplit<AvcFamily>(AvcCases());
}

// A short body fails, and the member made for it is still handed over for the caller to delete.
TEST(OrvoAVCPdu, EveryTruncationFailsAndLeavesTheMemberToTheCaller) {
    ExpectEveryTruncationFails<AvcFamily>(AvcCases());
}

TEST(OrvoAVCPdu, TooLittleRoomFailsToEncode) {
    ExpectTooLittleRoomFails<AvcFamily>(AvcCases());
}

TEST(OrvoAVCPdu, TypesWithoutAClassGiveNoMember) {
    // These numbers include the neighbours of the known types: 10 before 11, 20 in the gap between
    // 19 and 21, 37 after 36, and 60 and 62 around 61. 0 and 255 are the ends of the byte.
    for (unsigned type : {0u, 10u, 20u, 37u, 48u, 60u, 62u, 255u}) {
        SCOPED_TRACE(type);
        COwnedBlock block(CWireBytes().U8(type).U32(0xFFFFFFFF));
        int rv = -1;
        auto pdu = DecodeFamily<AvcFamily>(block.Get(), rv);
        // A type without a class is not an error: the result is RT_OK with a null member, so
        // callers must test the pointer as well as the code.
        EXPECT_EQ(rv, RT_OK);
        EXPECT_EQ(pdu, nullptr);
    }
}

// Each checked identifier refuses one that is neither valid nor empty; the message writes
// nothing behind it.
TEST(OrvoAVCPdu, EncodeRefusesAnInvalidCheckedIdentifier) {
    // The invalid identifier is the second one, so a check of the first speaker alone would not
    // find it.
    COrvoSID const speakers[] = {kA, kBad};
    COwnedBlock empty("");
    std::vector<std::function<int(CRtMessageBlock&)>> encodes = {
        [](CRtMessageBlock& aMb) { return COrvoAVCPduSpeakerMuteRqst(kBad, kB, 1).Encode(aMb); },
        [](CRtMessageBlock& aMb) { return COrvoAVCPduPassOrBackMicro(kA, kBad, 1).Encode(aMb); },
        [&](CRtMessageBlock& aMb) { return COrvoAVCPduNewSpeaker(kA, speakers, 2, 1).Encode(aMb); },
        [](CRtMessageBlock& aMb) {
            return COrvoAVCPduVideoSyncIndication(kA, kB, kBad, 1, 2, 3, 4).Encode(aMb);
        },
        [&](CRtMessageBlock& aMb) {
            return COrvoAVCPduVideoBanner(kA, kBad, 0, empty.Get(), empty.Get()).Encode(aMb);
        },
    };
    for (size_t i = 0; i < encodes.size(); ++i) {
        SCOPED_TRACE(i);
        // The largest of these messages needs 53 bytes, so 128 leave the identifier as the only
        // reason to fail.
        CRtMessageBlock block(128);
        EXPECT_EQ(encodes[i](block), RT_ERROR_FAILURE);
        // Matters for the banner, whose runs would otherwise be linked behind a message that was
        // refused.
        EXPECT_EQ(block.GetNext(), nullptr);
    }
}

// A received identifier that is not valid is logged and kept; the message still decodes.
TEST(OrvoAVCPdu, DecodeKeepsAnInvalidIdentifier) {
    // Type 18 with a bad identifier cannot be encoded, as the test above shows, but it can be
    // received. Code that handles a decoded message must therefore expect identifiers that are not
    // valid.
    COwnedBlock block(CWireBytes().U8(18).Sid(kWordBad).Sid(kWordB, kVipB).I32(1));
    int rv = -1;
    auto pdu = DecodeFamily<AvcFamily>(block.Get(), rv);
    ASSERT_EQ(rv, RT_OK);
    auto const& pass = static_cast<COrvoAVCPduPassOrBackMicro const&>(*pdu);
    EXPECT_EQ(pass.GetRqstId().GetBuffer(), kWordBad);
    EXPECT_EQ(pass.GetDstId().GetBuffer(), kWordB);
    EXPECT_EQ(pass.IsPassMicro(), 1);
}

// A type-25 message cut inside its optional last field is not whole; one without it keeps the
// value the field had.
TEST(OrvoAVCPdu, OptionalLastFieldIsKeptOnlyWhenWhollyAbsent) {
    std::string const full = Ids(25).I32(0).I32(0).U16(1).U32(2).U16(3).I32(4).U16(5).U32(6);
    // The last field has four bytes. Cutting 1 or 3 leaves 3 or 1 of them, which is neither whole
    // nor absent and must fail.
    for (size_t cut : {0u, 1u, 3u}) {
        SCOPED_TRACE(cut);
        // Starts at 1 to drop the type byte, because Decode is called directly and expects only
        // the body.
        COwnedBlock block(full.substr(1, full.size() - 1 - cut));
        COrvoAVCPduVideoParam param;
        EXPECT_EQ(param.Decode(block.Get()), cut == 0 || cut == 4 ? RT_OK : RT_ERROR_FAILURE);
    }
    COwnedBlock nine(full.substr(1, full.size() - 1 - 4));
    CVideoParamFields kept;
    // Differs from the 6 in the full message, so the check at the end shows that Decode left the
    // field alone. The field before it, 5, proves that the rest was read.
    kept.dwParam5 = 0xCAFE;
    COrvoAVCPduVideoParam param(COrvoSID(), COrvoSID(), 0, 0, kept);
    EXPECT_EQ(param.Decode(nine.Get()), RT_OK);
    EXPECT_EQ(param.GetFields().wParam4, 5);
    EXPECT_EQ(param.GetFields().dwParam5, 0xCAFEu);
}

TEST(OrvoAVCPdu, MemberThatCannotBeMadeGives10007AndTheFailedCheck) {
    rttest::CLogCapture log;
    COwnedBlock block(std::string("\x1F"));
    // A non-null start value that is never followed; only a factory that writes null itself passes
    // the check below.
    COrvoAVCPduBase* pdu = reinterpret_cast<COrvoAVCPduBase*>(1);
    // Type 31 has no body, so making the member is the one step that can fail. The flag is cleared
    // before the checks.
    rttest::g_failNothrowObjects = true;
    int rv = COrvoAVCPduBase::DecodePDU(block.Get(), pdu);
    rttest::g_failNothrowObjects = false;
    EXPECT_EQ(rv, RT_ERROR_OUT_OF_MEMORY);
    EXPECT_EQ(pdu, nullptr);
    EXPECT_NE(log.Text().find(" Assert failed: pdu"), std::string::npos);
}

// The lists of 11 and 19 are made from the received count; when they cannot be, the member
// fails with 10007 and the failed check names the list.
TEST(OrvoAVCPdu, ListThatCannotBeMadeGives10007) {
    struct ListCase {
        std::string bytes;
        char const* check;
    } const cases[] = {
        {CWireBytes().U8(11).Sid(kWordA).Sid(kWordC).U8(1).U32(7).I32(1), " Assert failed: m_pAcitveInfo"},
        {CWireBytes().U8(19).Sid(kWordA).U16(1).Sid(kWordC).I32(1), " Assert failed: m_pNewSpeakerId"},
    };
    // One capture serves both cases; the text is searched after the loop, once for the name of
    // each list.
    rttest::CLogCapture log;
    for (ListCase const& c : cases) {
        SCOPED_TRACE(c.check);
        COwnedBlock block(c.bytes);
        // Only array allocations fail here. The member itself is still made, which is why a
        // non-null pointer comes back together with the out-of-memory code.
        rttest::g_failNothrowArrays = true;
        int rv = -1;
        auto pdu = DecodeFamily<AvcFamily>(block.Get(), rv);
        rttest::g_failNothrowArrays = false;
        EXPECT_EQ(rv, RT_ERROR_OUT_OF_MEMORY);
        EXPECT_NE(pdu, nullptr);
    }
    std::string const text = log.Text();
    for (ListCase const& c : cases) EXPECT_NE(text.find(c.check), std::string::npos) << c.check;
}

// Counts that the rest of the message cannot hold are refused before anything is sized by them.
TEST(OrvoAVCPdu, OversizedCountsAreRefusedWithoutALargeAllocation) {
    // The counts are the largest their fields can hold. Type 11 claims 255 entries of 8 bytes,
    // 2040 in all, where 8 follow; type 19 claims 65535 identifiers of 12 bytes, where 16 bytes
    // follow; type 35 claims 65535 strings and brings one.
    std::string const cases[] = {
        CWireBytes().U8(11).Sid(kWordA).Sid(kWordC).U8(255).U32(7).I32(1),
        CWireBytes().U8(19).Sid(kWordA).U16(0xFFFF).Sid(kWordC).I32(1),
        CWireBytes().U8(35).Sid(kWordA).Sid(kWordC).U16(1).U16(0xFFFF).U16(0).I32(0).Str("x"),
    };
    for (std::string const& bytes : cases) {
        // Traces the type number. The step through unsigned char keeps a byte above 127 from
        // turning negative first.
        SCOPED_TRACE(static_cast<unsigned>(static_cast<unsigned char>(bytes[0])));
        COwnedBlock block(bytes);
        // Reset after the block is built, so that only allocations made while decoding count.
        rttest::g_largestAllocation = 0;
        int rv = -1;
        auto pdu = DecodeFamily<AvcFamily>(block.Get(), rv);
        // A plain failure and not the out-of-memory code: the count is refused before an
        // allocation is tried.
        EXPECT_EQ(rv, RT_ERROR_FAILURE);
        // Leaves room for the member itself and small helpers, yet lies below the 2040 bytes that
        // even the smallest claimed list would need.
        EXPECT_LT(rttest::g_largestAllocation.load(), 1024u);
    }
}

}  // namespace
