/*
 * Pins the bytes of a session roster record (id, 32-bit status, text) and of its update, which
 * appends one action byte. Encoding and decoding go through the shared helpers, so both directions
 * use exactly sized memory.
 */
#include "SessRosterInfo.h"

#include <gtest/gtest.h>

#include "RecordBytes.h"

using recordtest::CWire;

namespace {

TEST(SessRosterInfo, GoldenBytes) {
    CSessRosterInfo info(COrvoSID(0x00600301), 0x12345678, "ab");
    CRtString wire = CWire().Id(0x00600301).U32(0x12345678).Str("ab").Bytes();
    EXPECT_EQ(wire, recordtest::Encode(info));
    EXPECT_EQ(12 + 4 + 4, info.GetLength());

    CSessRosterInfo decoded;
    ASSERT_EQ(0, recordtest::Decode(wire, decoded));
    EXPECT_EQ(0x00600301u, decoded.GetNodeId().GetBuffer());
    EXPECT_EQ(0x12345678u, decoded.GetStatus());
    EXPECT_EQ("ab", decoded.GetText());
}

TEST(UpdateSessRoster, RecordThenActionByte) {
    CUpdateSessRoster update(CSessRosterInfo(COrvoSID(5), 0, ""), UPDATE_TYPE_MODIFY);
    EXPECT_EQ(CWire().Id(5).U32(0).Str("").U8(2).Bytes(), recordtest::Encode(update));
    // A default update writes action 100 rather than zero, so its wire form differs from an
    // all-zero record.
    EXPECT_EQ(CWire().Id(0).U32(0).Str("").U8(100).Bytes(), recordtest::Encode(CUpdateSessRoster()));

    CUpdateSessRoster decoded;
    ASSERT_EQ(0, recordtest::Decode(CWire().Id(5).U32(9).Str("z").U8(1).Bytes(), decoded));
    EXPECT_EQ(UPDATE_TYPE_DELETE, decoded.GetUpdateType());
    EXPECT_EQ(9u, decoded.GetRecord().GetStatus());
}

}  // namespace
