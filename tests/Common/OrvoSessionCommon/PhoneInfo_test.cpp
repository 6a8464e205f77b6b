/*
 * Pins the wire layout of a phone record through its stream operators: id, number, name, then
 * three 32-bit words. Write encodes into a block of exactly GetLength() bytes, and the tests
 * compare the result with golden bytes, read it back, and cut it short.
 */
#include "PhoneInfo.h"

#include <gtest/gtest.h>

#include "RecordBytes.h"
#include "RecordSamples.h"

using recordtest::CWire;

namespace {

CRtString Write(CPhoneInfo const& aInfo) {
    CRtMessageBlock block(static_cast<unsigned>(aInfo.GetLength()));
    CRtByteStreamIntel out(block);
    out << aInfo;
    EXPECT_TRUE(out.IsGood());
    return block.FlattenChained();
}

TEST(PhoneInfo, GoldenBytesAndDefaults) {
    CPhoneInfo info(COrvoSID(0x00600309), "555", "bo", 0x48000008, 0, 2);
    CRtString wire = CWire().Id(0x00600309).Str("555").Str("bo").U32(0x48000008).U32(0).U32(2).Bytes();
    EXPECT_EQ(wire, Write(info));
    // The id takes 12 bytes, "555" takes 2 + 3, "bo" takes 2 + 2 and the words take 12, so both
    // sides are 33.
    EXPECT_EQ(static_cast<int>(wire.size()), info.GetLength());

    CPhoneInfo fresh;
    EXPECT_EQ(8u, fresh.GetFirstWord());
    EXPECT_EQ(0u, fresh.GetSecondWord());
    EXPECT_EQ(0u, fresh.GetThirdWord());
}

TEST(PhoneInfo, RoundTripThroughTheStreamWithoutValidityCheck) {
    CPhoneInfo sample = recordtest::SamplePhone();
    sample.SetPhoneId(COrvoSID(0x00100001));  // type 1 without a virtual IP passes the plain operators
    CRtString wire = Write(sample);
    recordtest::CExactBlock exact(wire);
    CPhoneInfo read;
    CRtByteStreamIntel in(exact.Block());
    in >> read;
    ASSERT_TRUE(in.IsGood());
    recordtest::ExpectSame(sample, read);
}

TEST(PhoneInfo, EveryCutFailsTheStream) {
    CRtString wire = Write(recordtest::SamplePhone());
    // The loop stops one byte short of the full wire, which would decode.
    for (size_t cut = 0; cut < wire.size(); ++cut) {
        recordtest::CExactBlock exact(wire.substr(0, cut));
        CPhoneInfo read;
        CRtByteStreamIntel in(exact.Block());
        in >> read;
        EXPECT_FALSE(in.IsGood()) << cut;
    }
}

}  // namespace
