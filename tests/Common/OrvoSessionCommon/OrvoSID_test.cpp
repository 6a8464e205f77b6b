/*
 * Checks the identifier that other records embed: a 32-bit word split into server part, type,
 * number and sub id, plus a 64-bit virtual IP. Comparison, ordering and hashing look at the word
 * alone, while validity may also need the virtual IP. Encode and Decode enforce validity, with the
 * all-zero identifier as the one exception; the stream operators do not. It takes 12 bytes on the
 * wire, the word before the virtual IP.
 */
#include "OrvoSID.h"

#include <gtest/gtest.h>

#include <map>
#include <unordered_map>

#include "LogCapture.h"
#include "RecordBytes.h"

using recordtest::CWire;

namespace {

COrvoSID::IType Type(unsigned aType) {
    return static_cast<COrvoSID::IType>(aType);
}

COrvoSID WithVirtualIP(unsigned aWord, uint64_t aVirtualIP) {
    COrvoSID id(aWord);
    id.SetVirtualIP(aVirtualIP);
    return id;
}

TEST(OrvoSID, PartsFillTheirBitRanges) {
    COrvoSID id(Type(0xA), 0x12, 0x345, 0x67, 0x99);
    // Server part 0x12 takes the top 8 bits, type 0xA the next 4, number 0x345 the next 12 and sub
    // id 0x67 the low 8. The virtual IP stays outside the word.
    EXPECT_EQ(0x12A34567u, id.GetBuffer());
    EXPECT_EQ(0x12u, id.GetServerPart());
    EXPECT_EQ(0xAu, id.GetType());
    EXPECT_EQ(0x345u, id.GetNumber());
    EXPECT_EQ(0x67u, id.GetSubId());
    EXPECT_EQ(0x99u, id.GetVirtualIP());
    EXPECT_EQ(0x12A34567u, static_cast<unsigned>(id));
}

TEST(OrvoSID, AudioDestinationGoldenBytesAndLogForm) {
    COrvoSID id(Type(6), 0, 3, 0, 0xFE00000000000000ull);
    EXPECT_EQ(0x00600300u, id.GetBuffer());
    EXPECT_EQ(12, id.GetLength());
    CRtString expected = CWire().Id(0x00600300, 0xFE00000000000000ull).Bytes();
    ASSERT_EQ(expected, recordtest::Encode(id));
    // Spelled out byte by byte to check CWire as well, since other tests use its output as their
    // reference. The explicit length keeps the zero bytes.
    EXPECT_EQ(CRtString("\x00\x03\x60\x00\x00\x00\x00\x00\x00\x00\x00\xFE", 12), expected);

    // The log form prints the virtual IP from its top byte, 0xFE being 254, though that byte goes
    // last on the wire.
    EXPECT_EQ("6292224[S:0 T:6 N:6292224 V:254.0.0.0.0.0.0.0]", id.ToString());
    char buffer[256];
    CRtLog::CRtLogRecorder recorder(buffer, sizeof(buffer));
    recorder << "id=" << id;
    EXPECT_STREQ("id=6292224[S:0 T:6 N:6292224 V:254.0.0.0.0.0.0.0]", static_cast<char*>(recorder));
}

TEST(OrvoSID, LogFormShowsNodeWordWithoutSubId) {
    // The word is 0x12100321; N leaves out the low byte 0x21, so 303039265 becomes 303039232.
    EXPECT_EQ("303039265[S:18 T:1 N:303039232 V:1.2.3.4.5.6.7.8]",
              COrvoSID(Type(1), 0x12, 0x3, 0x21, 0x0102030405060708ull).ToString());
    EXPECT_EQ("255.0.0.0.0.0.0.1", VirtualIPParser(0xFF00000000000001ull).Parser());
}

TEST(OrvoSID, Validity) {
    // A word of 0 is invalid. Otherwise the type is masked with 0xD, and only a result of 1, as
    // for types 1 and 3, calls for a nonzero virtual IP.
    struct Case {
        unsigned word;
        uint64_t virtualIP;
        bool valid;
    } const cases[] = {
        {0, 0, false},          {0, 7, false},  // no word
        {0x00100001, 0, false},                 // type 1 needs a virtual IP
        {0x00100001, 1, true},                  //
        {0x00300001, 0, false},                 // type 3 too
        {0x00300001, 5, true},                  //
        {0x00000001, 0, true},                  // type 0
        {0x00500001, 0, true},                  // 5 & 0xD == 5
        {0x00900001, 0, true},                  // 9 & 0xD == 9
        {0x00B00001, 0, true},                  // 11 & 0xD == 9
        {0x00600300, 0, true},                  // type 6
        {0xFFFFFFFF, 0, true},                  // type 15
        {0x01100000, 0, false},                 // only the type decides, whatever the other parts
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.valid, WithVirtualIP(c.word, c.virtualIP).IsValid())
            << std::hex << c.word << " " << c.virtualIP;
    }
}

TEST(OrvoSID, EqualityAndOrderUseTheWordOnly) {
    COrvoSID a = WithVirtualIP(0x00600305, 1);
    COrvoSID b = WithVirtualIP(0x00600305, 2);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    EXPECT_FALSE(a < b || b < a);
    EXPECT_TRUE(a == 0x00600305u);
    EXPECT_TRUE(a == 0x00600305);
    EXPECT_TRUE(a != 0x00600306u);
    // -1 converts to 0xFFFFFFFF, so signed values match by bit pattern.
    EXPECT_TRUE(COrvoSID(0xFFFFFFFFu) == -1);
    EXPECT_FALSE(COrvoSID(0xFFFFFFFFu) != -1);
    // Unsigned order: the top bit does not make a word smaller.
    EXPECT_TRUE(COrvoSID(1) < COrvoSID(0x80000000u));
    EXPECT_FALSE(COrvoSID(0x80000000u) < COrvoSID(1));

    // a and b differ only in the virtual IP and so are one key: the write through b replaces 1
    // with 2, and three entries remain.
    std::map<COrvoSID, int> ordered;
    ordered[a] = 1;
    ordered[b] = 2;
    ordered[COrvoSID(0x80000000u)] = 3;
    ordered[COrvoSID(1)] = 4;
    ASSERT_EQ(3u, ordered.size());
    EXPECT_EQ(2, ordered[a]);
    EXPECT_EQ(1u, ordered.begin()->first.GetBuffer());
    EXPECT_EQ(0x80000000u, ordered.rbegin()->first.GetBuffer());

    // The hash has to agree with ==, so it must not depend on the virtual IP.
    std::unordered_map<COrvoSID, int> hashed;
    hashed[a] = 1;
    hashed[b] = 2;
    EXPECT_EQ(1u, hashed.size());
}

TEST(OrvoSID, NodeIdClearsTheSubIdAndKeepsTheVirtualIP) {
    COrvoSID node = COrvoSID(Type(1), 0x12, 0x3, 0x21, 0x77).GetNodeId();
    EXPECT_EQ(0x12100300u, node.GetBuffer());
    EXPECT_EQ(0x77u, node.GetVirtualIP());
}

TEST(OrvoSID, ClearAndSetIdLeaveTheVirtualIP) {
    COrvoSID id = WithVirtualIP(0x00100001, 9);
    id.Clear();
    EXPECT_EQ(0u, id.GetBuffer());
    // The word is 0 but the 9 remains, so Clear alone does not yield the all-zero identifier that
    // Encode accepts.
    EXPECT_EQ(9u, id.GetVirtualIP());
    id.SetId(0x00200002);
    EXPECT_EQ(0x00200002u, id.GetBuffer());
    EXPECT_EQ(9u, id.GetVirtualIP());
}

TEST(OrvoSID, EmptyIdentifierTravelsAsTwelveZeros) {
    COrvoSID empty;
    EXPECT_FALSE(empty.IsValid());
    ASSERT_EQ(CRtString(12, '\0'), recordtest::Encode(empty));
    // Starts with a nonempty id, so that only a decode that overwrites it can leave it empty.
    COrvoSID decoded(0x00600300);
    unsigned left = 99;
    EXPECT_EQ(0, recordtest::Decode(CRtString(12, '\0'), decoded, &left));
    EXPECT_EQ(0u, left);
    EXPECT_TRUE(decoded.IsEmpty());
}

TEST(OrvoSID, DecodeReadsTheWordAndVirtualIPLeastSignificantFirst) {
    COrvoSID id;
    EXPECT_EQ(0, recordtest::Decode(CWire().U32(0x00300007).U64(0x1122334455667788ull).Bytes(), id));
    EXPECT_EQ(0x00300007u, id.GetBuffer());
    EXPECT_EQ(0x1122334455667788ull, id.GetVirtualIP());
}

TEST(OrvoSID, InvalidNonEmptyIdentifierIsRefused) {
    COrvoSID invalid(0x00100001);  // type 1, no virtual IP
    CRtMessageBlock block(64);
    EXPECT_EQ(10001, invalid.Encode(block));
    // The check comes before the first write, so a refused identifier leaves the block empty.
    EXPECT_EQ(0u, block.GetChainedLength());

    COrvoSID decoded;
    unsigned left = 99;
    CRtString bytes = CWire().Id(0x00100001).U8(0xAB).Bytes();
    EXPECT_EQ(10001, recordtest::Decode(bytes, decoded, &left));
    EXPECT_EQ(1u, left);  // all twelve bytes consumed
    // Decoding checks only after reading, and the refused word stays in the object, so callers
    // must go by the result.
    EXPECT_EQ(0x00100001u, decoded.GetBuffer());
}

TEST(OrvoSID, RefusalLogsTheFailedCheck) {
    rttest::CLogCapture log;
    CRtMessageBlock block(12);
    ASSERT_EQ(10001, COrvoSID(0x00300001).Encode(block));
    std::string text = log.Text();
    EXPECT_NE(std::string::npos, text.find("OrvoSID.cpp:")) << text;
    EXPECT_NE(std::string::npos,
              text.find(" Assert failed: IsValid() || ( m_dwBuffer == 0 && m_VirtualIP == 0 )"))
        << text;
}

TEST(OrvoSID, StreamOperatorsSkipTheValidityCheck) {
    COrvoSID invalid = WithVirtualIP(0x00300004, 0);
    CRtMessageBlock block(12);
    CRtByteStreamIntel out(block);
    out << invalid;
    ASSERT_TRUE(out.IsGood());
    EXPECT_EQ(CWire().Id(0x00300004).Bytes(), block.FlattenChained());

    COrvoSID read(5);
    CRtByteStreamIntel in(block);
    in >> read;
    EXPECT_TRUE(in.IsGood());
    EXPECT_EQ(0x00300004u, read.GetBuffer());
}

TEST(OrvoSID, ShortBlockFailsAtEveryLength) {
    CRtString bytes = CWire().Id(0x00600300, 0xFE00000000000000ull).Bytes();
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        COrvoSID id;
        EXPECT_EQ(10001, recordtest::Decode(bytes.substr(0, cut), id)) << cut;

        CRtMessageBlock small(static_cast<unsigned>(cut));
        // This id is valid without a virtual IP, so only the missing room makes the encode fail,
        // at sizes 0 to 11.
        EXPECT_EQ(10001, COrvoSID(0x00600300).Encode(small)) << cut;
    }
}

}  // namespace
