/*
 * Checks that kind 0 packs a 32-bit value into five bytes and reads it back, and that a refusal
 * leaves the outputs as they were.
 */
#include "OrvoUserInfo.h"

#include <gtest/gtest.h>

#include <string>

#include "RtDefines.h"

namespace {

TEST(OrvoUserInfo, KindZeroPacksItsValueLittleEndian) {
    unsigned char kind = 0;
    unsigned value = 0x01020304;
    CRtString packed = "old";
    ASSERT_EQ(COrvoUserInfo::Encode(kind, &value, packed), RT_OK);
    // The length is given because the first byte is 0 and would end a C string.
    EXPECT_EQ(packed, CRtString("\x00\x04\x03\x02\x01", 5));

    unsigned char readKind = 9;
    unsigned readValue = 0;
    ASSERT_EQ(COrvoUserInfo::Decode(packed, readKind, &readValue), RT_OK);
    EXPECT_EQ(readKind, 0);
    EXPECT_EQ(readValue, 0x01020304u);
}

TEST(OrvoUserInfo, OtherKindsAndShortStringsAreRefused) {
    unsigned char kind = 1;
    unsigned value = 7;
    CRtString packed = "old";
    EXPECT_EQ(COrvoUserInfo::Encode(kind, &value, packed), RT_ERROR_FAILURE);
    EXPECT_EQ(packed, "old");

    // The first string is one byte short; the second has the right length but kind 1.
    for (CRtString const& bad : {CRtString("\x00\x04\x03\x02", 4), CRtString("\x01\x04\x03\x02\x01", 5)}) {
        unsigned char readKind = 9;
        unsigned readValue = 5;
        EXPECT_EQ(COrvoUserInfo::Decode(bad, readKind, &readValue), RT_ERROR_FAILURE);
        EXPECT_EQ(readKind, 9);
        EXPECT_EQ(readValue, 5u);
    }
}

}  // namespace
