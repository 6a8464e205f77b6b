// The sharing messages against hand-written wire forms: every type's bytes, the readers over
// those bytes, and each message cut at every field boundary.
#include "AsPdu.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PduWire.h"

using rttest::CWireBytes;

namespace {

// Returns a view into the string, so the string has to live as long as the pointer is used.
unsigned char const* Bytes(std::string const& aText) { return reinterpret_cast<unsigned char const*>(aText.data()); }

COrvoSID Sid(unsigned aWord, uint64_t aVirtualIP) {
    COrvoSID id(aWord);
    id.SetVirtualIP(aVirtualIP);
    return id;
}

std::string const kChunk = "\x00\x00\x00\x01\x65\x88\x84";
std::string const kSpeex = "speexframe";

// One message kind as an object and as bytes written by hand. Both parameterised tests below run
// over each of these.
struct CWireCase {
    char const* m_name;
    // Returns a new object that the caller owns; the tests put it straight into a unique_ptr.
    std::function<CAsPduBase*()> m_make;
    std::string m_wire;
    // The lengths at which the message is cut inside a field, beyond the 4-byte type.
    std::vector<size_t> m_fieldEnds;
};

// Field ends count from the start of the message. A string is a 2-byte length and its text, so the
// action row ends at 4 + 2 = 6 and 6 + 12 = 18. An id is a 4-byte word and an 8-byte virtual IP,
// so notify goes from 5 to 17 and then 18. The audio row stops at 8 because its sound bytes aren't
// a required field. A new field in a message needs its end added here.
std::vector<CWireCase> Cases() {
    return {
        {"share_info", [] { return new CAsShareInfoPdu(0x12345678, 2); },
         CWireBytes().U32(103).U32(0x12345678).U8(2), {8, 9}},
        {"action", [] { return new CAsActionPdu(CRtString("ABCDEFGHIJKL")); },
         CWireBytes().U32(104).Str("ABCDEFGHIJKL"), {6, 18}},
        {"comment_new", [] { return new CAsCommentPdu(1, 7, 9, CRtString("\xa1\x00\x02", 3)); },
         CWireBytes().U32(106).U8(1).U32(7).U32(9).Str(std::string("\xa1\x00\x02", 3)), {5, 9, 13, 15, 18}},
        {"comment_delete", [] { return new CAsCommentPdu(2, 7, 9); },
         CWireBytes().U32(106).U8(2).U32(7).U32(9).Str(""), {5, 9, 13, 15}},
        {"comment_clear", [] { return new CAsCommentPdu(127); },
         CWireBytes().U32(106).U8(127).U32(0).U32(0).Str(""), {5, 9, 13, 15}},
        {"control", [] { return new CAsControlPdu(5, 1, 0xCAFEBABE, Sid(0x01100203, 0x0A0B0C0D01020304ull)); },
         CWireBytes().U32(107).U8(5).U32(1).U32(0xCAFEBABE).Str("").U32(0x01100203).U64(0x0A0B0C0D01020304ull),
         {5, 9, 13, 15, 19, 23, 27}},
        {"notify", [] { return new CAsNotifyPdu(0, Sid(0x01100201, 0x11), 18); },
         CWireBytes().U32(108).U8(0).Sid(0x01100201, 0x11).U8(18), {5, 17, 18}},
        {"join_channel", [] { return new CAsJoinChannelPdu(3, Sid(0x01100202, 0x22)); },
         CWireBytes().U32(109).U8(3).Sid(0x01100202, 0x22), {5, 17}},
        {"notify_ex", [] { return new CAsNotifyPduEx(1, Sid(0x01100201, 0x11)); },
         CWireBytes().U32(110).U8(1).Sid(0x01100201, 0x11), {5, 17}},
        {"flash_data",
         [] { return new CAsFlashData264Pdu(41, 3, 2, Bytes(kChunk), static_cast<uint32_t>(kChunk.size())); },
         CWireBytes().U32(113).U32(41).U8(3).U8(2).U32(static_cast<uint32_t>(kChunk.size())).Raw(kChunk),
         {8, 9, 10, 14}},
        {"flash_head", [] { return new CAsFlashHead264Pdu(24, 1280, 720, 30); },
         CWireBytes().U32(114).I32(1).I32(24).I32(1280).I32(720).I32(30).Str(""), {8, 12, 16, 20, 24, 26}},
        {"admission", [] { return new CAsAdmissionPdu(1, Sid(0x01100201, 0x11)); },
         CWireBytes().U32(116).U32(1).Sid(0x01100201, 0x11), {8, 20}},
        {"svc_notify", [] { return new CAsSvcNotifyPdu(1, 7); }, CWireBytes().U32(119).U8(1).U8(7).Str(""),
         {5, 6, 8}},
        {"audio", [] { return new CAsAudioPdu(Bytes(kSpeex), static_cast<uint32_t>(kSpeex.size())); },
         CWireBytes().U32(120).U32(static_cast<uint32_t>(kSpeex.size())).Raw(kSpeex), {8}},
    };
}

class AsPduWire : public ::testing::TestWithParam<CWireCase> {};

TEST_P(AsPduWire, EncodesTheWrittenLayoutAndReadsItBack) {
    std::unique_ptr<CAsPduBase> pdu(GetParam().m_make());
    CRtString bytes;
    // Encode reports failure through its result, so it is checked before the bytes are compared.
    ASSERT_TRUE(pdu->Encode(bytes));
    EXPECT_EQ(GetParam().m_wire, std::string(bytes));
    // The type an object reports must be the one found in the first four bytes, since a reader has
    // to pick the record from those.
    EXPECT_EQ(pdu->GetType(), AsPduType(Bytes(GetParam().m_wire), static_cast<unsigned>(GetParam().m_wire.size())));

    // Reading the golden bytes into a fresh record and writing it again gives the same bytes.
    std::unique_ptr<CAsPduBase> read(GetParam().m_make());
    ASSERT_TRUE(read->Decode(Bytes(GetParam().m_wire), static_cast<unsigned>(GetParam().m_wire.size())));
    CRtString again;
    ASSERT_TRUE(read->Encode(again));
    EXPECT_EQ(GetParam().m_wire, std::string(again));
}

TEST_P(AsPduWire, MessageCutInsideAnyFieldIsRefused) {
    std::string const& wire = GetParam().m_wire;
    // The last entry is the shortest length that Decode accepts. For audio that is 8, with no
    // sound present at all.
    size_t lastField = GetParam().m_fieldEnds.back();
    // Tries each shorter length, those inside the 4-byte type included. Starting from a new object
    // each time keeps one failed read from affecting the next.
    for (size_t length = 1; length < lastField; ++length) {
        std::unique_ptr<CAsPduBase> read(GetParam().m_make());
        std::string cut = wire.substr(0, length);
        EXPECT_FALSE(read->Decode(Bytes(cut), static_cast<unsigned>(cut.size()))) << "cut at " << length;
    }
    for (size_t end : GetParam().m_fieldEnds) {
        std::unique_ptr<CAsPduBase> read(GetParam().m_make());
        std::string whole = wire.substr(0, end);
        // Ending exactly between two fields isn't enough: share_info is refused at 8 and accepted
        // at 9, once its last byte is there.
        EXPECT_EQ(end == lastField, read->Decode(Bytes(whole), static_cast<unsigned>(whole.size())))
            << "ends at field boundary " << end;
    }
}

INSTANTIATE_TEST_SUITE_P(Types, AsPduWire, ::testing::ValuesIn(Cases()),
                         [](::testing::TestParamInfo<CWireCase> const& aInfo) { return aInfo.param.m_name; });

TEST(AsPduType, ShortMessagesReadAsTypeZero) {
    std::string wire = CWireBytes().U32(120);
    // Fewer than 4 bytes can't hold a type, so the length must be checked before the read. Zero
    // then serves as the answer for no type.
    for (unsigned length = 0; length < 4; ++length) EXPECT_EQ(0u, AsPduType(Bytes(wire), length));
    // A null pointer gives 0 even when the stated length would be enough.
    EXPECT_EQ(0u, AsPduType(nullptr, 8));
    EXPECT_EQ(120u, AsPduType(Bytes(wire), 4));
}

TEST(AsPduRead, RawTailsPointAtTheBytesAfterTheFields) {
    std::string chunk(5000, 'c');
    // The header announces 4096 bytes while 5000 follow, so the two numbers can be told apart
    // below.
    std::string wire = CWireBytes().U32(113).U32(9).U8(2).U8(1).U32(4096).Raw(chunk);
    CAsFlashData264Pdu data;
    ASSERT_TRUE(data.Decode(Bytes(wire), static_cast<unsigned>(wire.size())));
    EXPECT_EQ(9u, data.m_dwSequence);
    EXPECT_EQ(2, data.m_byCount);
    EXPECT_EQ(1, data.m_byIndex);
    // The length field and the bytes that follow are reported apart, for the reader to compare.
    EXPECT_EQ(4096u, data.m_dwChunkLength);
    EXPECT_EQ(chunk.size(), data.m_nFollowing);
    // 14 is the header: 4 for the type, 4 for the sequence, two single bytes and 4 for the length.
    // The pointer leads into the caller's buffer and nothing is copied, so wire must outlive data.
    EXPECT_EQ(Bytes(wire) + 14, data.m_pChunk);

    // The opposite case: 2000 announced and 3 present. Decode still succeeds, so a reader that
    // trusted m_dwLength would run past the buffer; m_nFollowing is the limit.
    std::string audio = CWireBytes().U32(120).U32(2000).Raw("abc");
    CAsAudioPdu pdu;
    ASSERT_TRUE(pdu.Decode(Bytes(audio), static_cast<unsigned>(audio.size())));
    EXPECT_EQ(2000u, pdu.m_dwLength);
    EXPECT_EQ(3u, pdu.m_nFollowing);
}

TEST(AsPduRead, StringLongerThanTheMessageIsRefused) {
    // The text claims 40 bytes and 5 follow. Unlike the raw tails above, a string is a required
    // field, so the whole message is refused.
    std::string wire = CWireBytes().U32(104).U16(40).Raw("short");
    CAsActionPdu pdu;
    EXPECT_FALSE(pdu.Decode(Bytes(wire), static_cast<unsigned>(wire.size())));
}

}  // namespace
