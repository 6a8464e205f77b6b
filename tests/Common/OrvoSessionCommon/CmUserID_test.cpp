/*
 * Pins the order, equality and byte layout of the user identifier. The site id decides first and
 * the user id breaks ties, both compared as unsigned, and the stream operators write them in that
 * same order as two 4-byte words.
 */
#include "CmUserID.h"

#include <gtest/gtest.h>

#include <map>

#include "RecordBytes.h"

namespace {

TEST(CmUserID, OrderComparesSiteThenUserAsUnsigned) {
    struct Case {
        CCmUserID a;
        CCmUserID b;
        bool less;
        bool equal;
    } const cases[] = {
        {{1, 2}, {1, 2}, false, true},           {{1, 2}, {1, 3}, true, false},
        {{1, 9}, {2, 0}, true, false},            // site first
        {{2, 0}, {1, 9}, false, false},           //
        {{1, 0x80000000}, {1, 1}, false, false},  // unsigned user id
        {{0x80000000, 0}, {1, 0}, false, false},  // unsigned site id
        {{0, 0}, {0, 0xFFFFFFFF}, true, false},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.less, c.a < c.b) << c.a.GetSiteId() << "/" << c.a.GetUserId();
        EXPECT_EQ(c.equal, c.a == c.b);
        EXPECT_EQ(!c.equal, c.a != c.b);
    }
    // Equal ids must share one map entry: the second write to 1/2 replaces the first, so two
    // entries remain, and site 1 sorts before site 2 despite its larger user id.
    std::map<CCmUserID, int> users;
    users[CCmUserID(2, 1)] = 1;
    users[CCmUserID(1, 2)] = 2;
    users[CCmUserID(1, 2)] = 3;
    ASSERT_EQ(2u, users.size());
    EXPECT_EQ(CCmUserID(1, 2), users.begin()->first);
}

TEST(CmUserID, StreamWritesSiteThenUser) {
    CRtMessageBlock block(8);
    CRtByteStreamIntel out(block);
    out << CCmUserID(0x01020304, 0x0A0B0C0D);
    EXPECT_EQ(recordtest::CWire().U32(0x01020304).U32(0x0A0B0C0D).Bytes(), block.FlattenChained());

    CCmUserID read;
    CRtByteStreamIntel in(block);
    in >> read;
    EXPECT_EQ(CCmUserID(0x01020304, 0x0A0B0C0D), read);
}

}  // namespace
