/*
 * Checks the detail record against hand-built bytes, in both directions. DetailHead lays out the
 * fields up to the resource count, and the tests append resources or padding to it before
 * decoding. The rest covers how decoding reacts to a false count, what survives a decode or
 * InitMember, and that failed calls keep the password out of the log.
 */
#include "ConfDetailInfo.h"

#include <gtest/gtest.h>

#include "LogCapture.h"
#include "RecordBytes.h"
#include "RecordSamples.h"

using recordtest::CWire;

namespace {

// The detail's own fields up to and including the resource count.
CWire DetailHead(unsigned aResourceCount) {
    // The seven-byte string is built with an explicit length, because the zero after its first
    // byte would end a plain C string there.
    CWire wire;
    wire.Str("1234567")
        .Str("c1")
        .Str("weekly")
        .Str("secret")
        .U32(0x82000000)  // options word
        .U16(0xBEEF)      // maximum attendee number
        .U32(0x01020304)  // start
        .U32(3600)        // duration
        .U32(7)           // service type
        .Str("lic")
        .Str("cn")
        .Str(CRtString("\x01\x00\x02\x00\x03\xD0\x02", 7))
        .Str("7654321")
        .U32(0x99)  // site id
        .U32(aResourceCount);
    return wire;
}

CRtString SampleDetailWire() {
    // A text value fills 256 bytes on the wire: 8 characters and 248 zeros. The second resource
    // has a number type and sends a 4-byte word there instead.
    CRtString text = CRtString("key text") + CRtString(248, '\0');
    return DetailHead(2)
        .U8(3)
        .Str("host key")
        .Str(text)
        .U32(0x101)
        .U32(0x202)
        .U8(8)
        .Str("as")
        .U32(0xA1B2C3D4)
        .U32(0x303)
        .U32(0x404)
        .Bytes();
}

TEST(ConfDetailInfo, GoldenBytes) {
    CConfDetailInfo const sample = recordtest::SampleDetail();
    EXPECT_EQ(SampleDetailWire(), recordtest::Encode(sample));

    CConfDetailInfo decoded;
    ASSERT_EQ(0, recordtest::Decode(SampleDetailWire(), decoded));
    recordtest::ExpectSame(sample, decoded);
}

TEST(ConfDetailInfo, DefaultIsEmpty) {
    CRtString wire = CWire()
                         .Str("")
                         .Str("")
                         .Str("")
                         .Str("")
                         .U32(0)
                         .U16(0)
                         .U32(0)
                         .U32(0)
                         .U32(0)
                         .Str("")
                         .Str("")
                         .Str("")
                         .Str("")
                         .U32(0)
                         .U32(0)
                         .Bytes();
    EXPECT_EQ(wire, recordtest::Encode(CConfDetailInfo()));
}

TEST(ConfDetailInfo, ResourceCountBeyondTheRemainingBytesIsRefusedBeforeAllocating) {
    // The smallest resource takes 15 bytes: 1 for the type, 2 for the name length and three 4-byte
    // words. A count of 2 thus needs 30 bytes and fails with 29, while a count of 1 fits exactly
    // in 15.
    struct Case {
        unsigned count;
        unsigned trailing;
        int result;
    } const cases[] = {
        {0xFFFFFFFF, 0, 10001},
        {0xFFFFFFFF, 64, 10001},
        {0x40000000, 15 * 3, 10001},  // the product would wrap
        {2, 29, 10001},               // room for at most one
        {1, 15, 0},                   // exactly one number resource
    };
    for (Case const& c : cases) {
        CWire wire = DetailHead(c.count);
        // One whole number resource leads the trailing bytes when there is room, and zeros fill
        // the rest: 29 becomes 15 + 14.
        if (c.trailing >= 15) wire.U8(2).Str("").U32(1).U32(2).U32(3);
        wire.Zeros(c.trailing >= 15 ? c.trailing - 15 : c.trailing);
        CConfDetailInfo decoded;
        EXPECT_EQ(c.result, recordtest::Decode(wire.Bytes(), decoded)) << c.count;
        if (c.result == 0) {
            EXPECT_EQ(1u, decoded.resources.size());
        }
    }
}

TEST(ConfDetailInfo, DecodeReplacesEarlierResources) {
    // Starts with the sample's two resources, so that appending instead of replacing would show.
    CConfDetailInfo detail = recordtest::SampleDetail();
    ASSERT_EQ(0, recordtest::Decode(DetailHead(0).Bytes(), detail));
    EXPECT_TRUE(detail.resources.empty());
}

TEST(ConfDetailInfo, InitMemberZeroesNumbersAndKeepsStrings) {
    CConfDetailInfo detail = recordtest::SampleDetail();
    detail.InitMember();
    EXPECT_EQ(0u, detail.flag);
    EXPECT_EQ(0, detail.attendee);
    EXPECT_EQ(0u, detail.start);
    EXPECT_EQ(0u, detail.duration);
    EXPECT_EQ(0u, detail.type);
    EXPECT_TRUE(detail.resources.empty());
    EXPECT_EQ("1234567", detail.ID);
}

TEST(ConfDetailInfo, FailuresNeverLogThePassword) {
    rttest::CLogCapture log;
    CConfDetailInfo detail = recordtest::SampleDetail();
    detail.pass = "pw-Zq81x";
    CRtString wire = recordtest::Encode(detail);
    // Each prefix is too short to decode, and a block of the same size is too small to encode, so
    // both directions fail at each possible cut.
    for (size_t cut = 0; cut < wire.size(); ++cut) {
        CConfDetailInfo decoded;
        ASSERT_EQ(10001, recordtest::Decode(wire.substr(0, cut), decoded));
        CRtMessageBlock small(static_cast<unsigned>(cut));
        ASSERT_EQ(10001, detail.Encode(small));
    }
    std::string text = log.Text();
    // Without logged output the search below would pass without proving anything.
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(std::string::npos, text.find("pw-Zq81x"));
}

}  // namespace
