/*
 * Checks how a resource travels: type byte, name, value, then two words, where the type decides
 * whether the value is a 256-byte text or a number. Type 34 also carries five numbers that
 * SetSvcInfo writes into the name and text as comma-separated lists, and that decoding, DecodeSvc
 * or a copy reads back from them. Limits on text length, termination and padding are covered too,
 * as is the update form with its action byte.
 */
#include "OrvoResource.h"

#include <gtest/gtest.h>

#include "RecordBytes.h"

using recordtest::CWire;

namespace {

// The value field is passed in as it is, so that tests can send texts of a length the encoder
// would not write.
CRtString TextResourceWire(unsigned aType, CRtString const& aName, CRtString const& aValueField) {
    return CWire().U8(aType).Str(aName).Str(aValueField).U32(0x11).U32(0x22).Bytes();
}

TEST(OrvoResource, TextValueAlwaysTakesTheWhole256Bytes) {
    COrvoResource resource;
    resource.Reset(1, "nm", 0, 0x11, 0x22);
    resource.SetValueText("xy");
    CRtString value = CRtString("xy") + CRtString(254, '\0');
    EXPECT_EQ(TextResourceWire(1, "nm", value), recordtest::Encode(resource));
}

TEST(OrvoResource, NumberValueGoldenBytes) {
    COrvoResource resource;
    resource.Reset(2, "nm", 0xA1B2C3D4, 0x11, 0x22);
    EXPECT_EQ(CWire().U8(2).Str("nm").U32(0xA1B2C3D4).U32(0x11).U32(0x22).Bytes(),
              recordtest::Encode(resource));
}

TEST(OrvoResource, EncodedSizeByType) {
    // The fixed part of a text type is 1 type byte, 2 for the name length, 2 for the text length,
    // 256 of text and 8 for the two words: 269. A number type has 1 + 2 + 4 + 8 = 15. The
    // 300-character name needs a length that does not fit in one byte.
    struct Case {
        RESOURCE_TYPE type;
        int overhead;
    } const cases[] = {{1, 269}, {3, 269}, {30, 269}, {32, 269}, {34, 269}, {0, 15},  {2, 15},
                       {8, 15},  {9, 15},  {22, 15},  {31, 15},  {33, 15},  {255, 15}};
    for (Case const& c : cases) {
        for (CRtString const& name : {CRtString(""), CRtString("name"), CRtString(300, 'n')}) {
            COrvoResource resource;
            resource.Reset(c.type, name, 1, 2, 3);
            resource.SetValueText(CRtString(c.overhead == 269 ? 10 : 0, 'v'));
            EXPECT_EQ(static_cast<int>(name.size()) + c.overhead, resource.GetLength()) << c.type;
            EXPECT_EQ(name.size() + c.overhead, recordtest::Encode(resource).size()) << c.type;
        }
    }
}

TEST(OrvoResource, DecodeTextShorterThanTheBufferIsZeroPadded) {
    COrvoResource resource;
    // Fills the buffer first, so that bytes left behind after "short" would show up as 'q' instead
    // of zero.
    resource.SetValueText(CRtString(200, 'q'));
    ASSERT_EQ(0, recordtest::Decode(TextResourceWire(30, "n", "short"), resource));
    EXPECT_EQ(30u, resource.GetType());
    EXPECT_STREQ("short", resource.GetValueText());
    EXPECT_EQ(CRtString(COrvoResource::VALUE_SIZE - 5, '\0'),
              CRtString(resource.GetValueText() + 5, COrvoResource::VALUE_SIZE - 5));
}

TEST(OrvoResource, DecodeTextOfExactly256BytesIsAlwaysTerminated) {
    COrvoResource resource;
    ASSERT_EQ(0, recordtest::Decode(TextResourceWire(1, "n", CRtString(256, 'k')), resource));
    // The last byte gives way to the terminator, so 256 sent characters come back as 255.
    EXPECT_EQ(CRtString(255, 'k'), CRtString(resource.GetValueText()));
}

TEST(OrvoResource, DecodeRefusesTextLongerThanTheBuffer) {
    COrvoResource resource;
    // One byte more than the buffer holds: decoding fails, whereas SetValueText cuts a long text
    // to 255 characters.
    EXPECT_EQ(10001, recordtest::Decode(TextResourceWire(1, "n", CRtString(257, 'k')), resource));
    // A non-text type reads a number where the text would be, whatever follows.
    EXPECT_EQ(0, recordtest::Decode(CWire().U8(2).Str("n").U32(7).U32(0).U32(0).Bytes(), resource));
    EXPECT_EQ(7u, resource.GetValue());
}

TEST(OrvoResource, SetTextKeeps255Characters) {
    COrvoResource resource;
    resource.SetValueText(CRtString(400, 'z'));
    EXPECT_EQ(CRtString(255, 'z'), CRtString(resource.GetValueText()));
}

TEST(OrvoResource, SvcInfoTexts) {
    COrvoResource resource;
    resource.SetSvcInfo(11, 22, 33, 44, 5);
    EXPECT_EQ(34u, resource.GetType());
    // The name lists source user, destination user, source channel and level; the text lists level
    // and level channel. The level stands in both.
    EXPECT_EQ("11,22,33,5", resource.GetName());
    EXPECT_STREQ("5,44", resource.GetValueText());

    COrvoResource decoded;
    ASSERT_EQ(0, recordtest::Decode(recordtest::Encode(resource), decoded));
    EXPECT_EQ(11u, decoded.GetSvcSrcUserId());
    EXPECT_EQ(22u, decoded.GetSvcDstUserId());
    EXPECT_EQ(33u, decoded.GetSvcSrcChannelId());
    EXPECT_EQ(44u, decoded.GetSvcLevelChannelId());
    EXPECT_EQ(5, decoded.GetSvcLevel());
}

TEST(OrvoResource, DecodeSvcParsesCommaSeparatedNumbers) {
    struct Case {
        char const* name;
        char const* value;
        unsigned src, dst, srcChannel, levelChannel, level;
    } const cases[] = {
        {"1,2,3,4", "9,8", 1, 2, 3, 8, 4},       // the name's level overrides the value's
        {"1,2,3", "9,8", 1, 2, 3, 8, 9},         // no level in the name
        {"", "", 100, 200, 300, 400, 50},        // nothing parsed: fields as they were
        {"7", "6", 7, 200, 300, 400, 6},         //
        {"1,,3,4,5,6", "9,8,7", 1, 0, 3, 8, 4},  // empty field is 0; extra numbers ignored
        {"4294967295,0,0,0", "0,0", 4294967295u, 0, 0, 0, 0},
        {"1,2,3,300", "1,1", 1, 2, 3, 1, 300 & 0xFF},  // the level is one byte
    };
    for (Case const& c : cases) {
        COrvoResource resource;
        // Sets the type that DecodeSvc accepts, and known starting numbers. It must come before
        // SetName and SetValueText, because it writes both texts itself. With "7" and "6" only the
        // source user and the level then change.
        resource.SetSvcInfo(100, 200, 300, 400, 50);
        resource.SetName(c.name);
        resource.SetValueText(c.value);
        ASSERT_EQ(0, resource.DecodeSvc()) << c.name;
        EXPECT_EQ(c.src, resource.GetSvcSrcUserId()) << c.name;
        EXPECT_EQ(c.dst, resource.GetSvcDstUserId()) << c.name;
        EXPECT_EQ(c.srcChannel, resource.GetSvcSrcChannelId()) << c.name;
        EXPECT_EQ(c.levelChannel, resource.GetSvcLevelChannelId()) << c.name;
        EXPECT_EQ(c.level, resource.GetSvcLevel()) << c.name;
    }
}

TEST(OrvoResource, DecodeSvcRefusesOtherTypes) {
    COrvoResource resource;
    // Type 1 also holds a text, but not one to be parsed: the call fails and the numbers stay 0.
    resource.Reset(1, "1,2,3,4", 0, 0, 0);
    resource.SetValueText("5,6");
    EXPECT_EQ(10001, resource.DecodeSvc());
    EXPECT_EQ(0u, resource.GetSvcSrcUserId());
    EXPECT_EQ(0u, resource.GetSvcLevelChannelId());
}

TEST(OrvoResource, CopyRereadsTheSvcFieldsFromTheTexts) {
    COrvoResource resource;
    resource.SetSvcInfo(1, 2, 3, 4, 5);
    // The text is still "5,4", so the copy takes level channel 4 from it, and level 40 from the
    // new name, which wins over the 5.
    resource.SetName("10,20,30,40");
    COrvoResource copy(resource);
    EXPECT_EQ(10u, copy.GetSvcSrcUserId());
    EXPECT_EQ(40, copy.GetSvcLevel());
    EXPECT_EQ(4u, copy.GetSvcLevelChannelId());
}

TEST(UpdateResource, RecordThenActionByte) {
    COrvoResource resource;
    resource.Reset(2, "", 1, 0, 0);
    EXPECT_EQ(CWire().U8(2).Str("").U32(1).U32(0).U32(0).U8(0).Bytes(),
              recordtest::Encode(CUpdateResource(resource, UPDATE_TYPE_ADD)));
    CUpdateResource fresh;
    EXPECT_EQ(100, static_cast<unsigned char>(recordtest::Encode(fresh).back()));
}

}  // namespace
