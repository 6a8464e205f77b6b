/*
 * Checks that a session key travels as two little-endian 16-bit values, and that a failed read
 * leaves the key alone.
 */
#include "SessionKey.h"

#include <gtest/gtest.h>

#include "RecordBytes.h"

namespace {

TEST(SessionKey, WireCarriesIdBeforeType) {
    CRtMessageBlock block(4);
    CRtByteStreamIntel out(block);
    out << CSessionKey(RT_SESS_TYPE_VIDEO, 5);
    EXPECT_EQ(CRtString("\x05\x00\x20\x00", 4), block.FlattenChained());

    CSessionKey read;
    CRtByteStreamIntel in(block);
    in >> read;
    ASSERT_TRUE(in.IsGood());
    EXPECT_EQ(RT_SESS_TYPE_VIDEO, read.GetType());
    EXPECT_EQ(5, read.GetId());
    EXPECT_EQ(CSessionKey(0x20, 5), read);
    EXPECT_NE(CSessionKey(5, 0x20), read);
}

TEST(SessionKey, ShortReadLeavesTheKey) {
    // The id is complete and only the type's high byte is missing, so a reader that stored the id
    // at once would fail the last check.
    CRtString bytes("\x05\x00\x20", 3);
    recordtest::CExactBlock exact(bytes);
    CSessionKey key(RT_SESS_TYPE_CHAT, 1);
    CRtByteStreamIntel in(exact.Block());
    in >> key;
    EXPECT_FALSE(in.IsGood());
    EXPECT_EQ(CSessionKey(RT_SESS_TYPE_CHAT, 1), key);
}

}  // namespace
