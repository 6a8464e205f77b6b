/*
 * Pins a privilege update in both directions: a 12-byte id, the old privilege, then the new one,
 * 20 bytes in all. The old and new values differ, so swapping them in either direction would be
 * noticed.
 */
#include "UpdatePriviledge.h"

#include <gtest/gtest.h>

#include "RecordBytes.h"

using recordtest::CWire;

namespace {

TEST(UpdatePriviledge, GoldenBytes) {
    CRtString wire = CWire().Id(0x00600302).U32(0x10).U32(0x30).Bytes();
    EXPECT_EQ(wire, recordtest::Encode(CUpdatePriviledge(COrvoSID(0x00600302), 0x10, 0x30)));
    EXPECT_EQ(20, CUpdatePriviledge().GetLength());
    EXPECT_EQ(CRtString(20, '\0'), recordtest::Encode(CUpdatePriviledge()));

    CUpdatePriviledge decoded;
    ASSERT_EQ(0, recordtest::Decode(wire, decoded));
    EXPECT_EQ(0x00600302u, decoded.GetNodeId().GetBuffer());
    EXPECT_EQ(0x10u, decoded.GetOldPrivilege());
    EXPECT_EQ(0x30u, decoded.GetNewPrivilege());
}

}  // namespace
