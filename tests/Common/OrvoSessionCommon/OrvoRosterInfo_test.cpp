/*
 * Checks the roster record: node id, site and user ids, role and privilege, three strings and two
 * closing words. A hand-built wire image is the reference for encoding, decoding and the update
 * form, and the decode failure tests alter a copy of it. Encoding rejects an invalid node id,
 * while decoding accepts one.
 */
#include "OrvoRosterInfo.h"

#include <gtest/gtest.h>

#include "RecordBytes.h"
#include "RecordSamples.h"

using recordtest::CWire;

namespace {

CRtString SampleRosterWire() {
    COrvoSID id = recordtest::SampleId(1);
    return CWire()
        .Id(id.GetBuffer(), id.GetVirtualIP())
        .U32(0x80000011)  // site id
        .U32(22)          // user id
        .U32(0x80000001)  // role
        .U32(0x44)        // privilege
        .Str("alice")
        .Str("area-9")
        .Str("ext")
        .U32(0x55)  // status
        .U32(0x66)  // further word
        .Bytes();
}

TEST(OrvoRosterInfo, GoldenBytes) {
    COrvoRosterInfo const sample = recordtest::SampleRoster();
    EXPECT_EQ(SampleRosterWire(), recordtest::Encode(sample));
    // 12 for the node id, 16 for four words, then the strings of 5, 6 and 3 characters, each with
    // a 2-byte length, and 8 for the last two words: 56 bytes.
    EXPECT_EQ(12 + 16 + 7 + 8 + 5 + 8, sample.GetLength());

    COrvoRosterInfo decoded;
    ASSERT_EQ(0, recordtest::Decode(SampleRosterWire(), decoded));
    recordtest::ExpectSame(sample, decoded);
}

TEST(OrvoRosterInfo, ConstructorsStartStatusAndFurtherWordAtZero) {
    COrvoRosterInfo info(COrvoSID(7), CCmUserID(1, 2), "n", 3, 4, "x");
    EXPECT_EQ(0u, info.GetStatus());
    EXPECT_EQ(0u, info.GetFurtherWord());
    EXPECT_TRUE(info.GetArea().empty());
    COrvoRosterInfo empty;
    EXPECT_EQ(CWire().Id(0).U32(0).U32(0).U32(0).U32(0).Str("").Str("").Str("").U32(0).U32(0).Bytes(),
              recordtest::Encode(empty));
}

TEST(OrvoRosterInfo, LogForm) {
    // The role 0x80000001 prints as a signed number, and ID shows the user id without the site id.
    EXPECT_EQ("\n UserInfo: ID=22,name=alice,role=-2147483647,privilege=68,area=area-9,extend=ext,status=85",
              recordtest::SampleRoster().ToString());
}

TEST(OrvoRosterInfo, InvalidNodeIdFailsEncodeButIsKeptOnDecode) {
    COrvoRosterInfo info = recordtest::SampleRoster();
    info.SetNodeId(COrvoSID(0x00100001));  // type 1 without a virtual IP
    CRtMessageBlock block(static_cast<unsigned>(info.GetLength()));
    EXPECT_EQ(10001, info.Encode(block));

    CRtString wire = SampleRosterWire();
    // The node id takes exactly the first 12 bytes, so the rest of the record still lines up.
    wire.replace(0, 12, CWire().Id(0x00100001).Bytes());
    COrvoRosterInfo decoded;
    EXPECT_EQ(0, recordtest::Decode(wire, decoded));
    EXPECT_EQ(0x00100001u, decoded.GetNodeId().GetBuffer());
    EXPECT_EQ("alice", decoded.GetName());
}

TEST(OrvoRosterInfo, StringLongerThanTheRestIsRefused) {
    // Offset 28 follows the 12-byte id and four words. FE 7F, low byte first, claims 32766
    // characters.
    CRtString wire = SampleRosterWire();
    // The name's length claims more bytes than follow.
    wire[28] = '\xFE';
    wire[29] = '\x7F';
    COrvoRosterInfo decoded;
    EXPECT_EQ(10001, recordtest::Decode(wire, decoded));
}

TEST(UpdateRoster, ActionByteFollowsTheRecord) {
    struct Case {
        int updateType;
        unsigned char byte;
    } const cases[] = {{UPDATE_TYPE_ADD, 0}, {UPDATE_TYPE_DELETE, 1}, {UPDATE_TYPE_MODIFY, 2}};
    for (Case const& c : cases) {
        CUpdateRoster update(recordtest::SampleRoster(), c.updateType);
        EXPECT_EQ(CWire().Raw(SampleRosterWire()).U8(c.byte).Bytes(), recordtest::Encode(update));
    }
    // An update that was given no type still encodes, with 100 as its action byte.
    CUpdateRoster fresh;
    EXPECT_EQ(UPDATE_TYPE_NONE, fresh.GetUpdateType());
    CRtString bytes = recordtest::Encode(fresh);
    EXPECT_EQ(100, static_cast<unsigned char>(bytes.back()));
}

}  // namespace
