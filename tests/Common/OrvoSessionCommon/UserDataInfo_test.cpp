/*
 * Exercises a string that packs typed values: a 16-bit count, then for each pair a 16-bit size, a
 * type byte and the value. ConvertDataToString appends one pair to such a string, and
 * CUserDataInfo lists the pairs once Decode() has run. Malformed input is answered with 10001 on
 * both paths.
 */
#include "UserDataInfo.h"

#include <gtest/gtest.h>

#include "RecordBytes.h"

using recordtest::CWire;

namespace {

// The output starts with a marker text, so a call that reported success without writing would fail
// the caller's byte comparison.
CRtString Append(CRtString const& aData, tagUserInfoPair const& aPair) {
    CRtString out = "untouched";
    EXPECT_EQ(0, CUserDataInfo::ConvertDataToString(aData, aPair, out));
    return out;
}

TEST(UserDataInfo, AppendingPairsGivesTheWrittenBytes) {
    CRtString data = Append("", tagUserInfoPair::FromNumber(USERDATA_RESOLUTION, 720));
    EXPECT_EQ(CRtString("\x01\x00\x02\x00\x03\xD0\x02", 7), data);
    // In place: the input and the output are the same string.
    ASSERT_EQ(0, CUserDataInfo::ConvertDataToString(
                     data, tagUserInfoPair::FromNumber(USERDATA_H323_INVITE, 1), data));
    // The count at the front is rewritten from 1 to 2, the first pair stays as it was, and the new
    // one follows as size 1, type 1, value 1.
    EXPECT_EQ(CRtString("\x02\x00\x02\x00\x03\xD0\x02\x01\x00\x01\x01", 11), data);
}

// The size counts the value but not the type byte. For a text it includes the text's own 16-bit
// length, so "abc" gives 2 + 3 = 5.
TEST(UserDataInfo, ValueWidthFollowsTheType) {
    struct Case {
        unsigned char type;
        CRtString value;  // what the pair holds
        CRtString wire;   // u16 size, type, value
    } const cases[] = {
        {1, CRtString("\x07", 1), CWire().U16(1).U8(1).U8(7).Bytes()},
        {2, CRtString("\x34\x12", 2), CWire().U16(2).U8(2).U16(0x1234).Bytes()},
        {5, CRtString("\x34", 1), CWire().U16(2).U8(5).U16(0x34).Bytes()},  // short value padded
        {6, "abc", CWire().U16(5).U8(6).Str("abc").Bytes()},
        {7, CRtString("\x04\x03\x02\x01", 4), CWire().U16(4).U8(7).U32(0x01020304).Bytes()},
        {8, "", CWire().U16(2).U8(8).Str("").Bytes()},
        {9, tagUserInfoPair::FromNumber(9, 0xCAFE).value, CWire().U16(4).U8(9).U32(0xCAFE).Bytes()},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(CWire().U16(1).Raw(c.wire).Bytes(), Append("", tagUserInfoPair(c.type, c.value)))
            << int(c.type);
    }
}

TEST(UserDataInfo, RefusesWhatCannotBeAppended) {
    struct Case {
        CRtString data;
        tagUserInfoPair pair;
    } const cases[] = {
        {"", tagUserInfoPair(0, "x")},                                  // type outside 1 to 9
        {"", tagUserInfoPair(10, "x")},                                 //
        {CRtString("\x01", 1), tagUserInfoPair::FromNumber(1, 1)},      // no whole count
        {CRtString("\xFF\xFF", 2), tagUserInfoPair::FromNumber(1, 1)},  // count full
        {"", tagUserInfoPair(USERDATA_TEXT, CRtString(0x7FFF, 't'))},   // text too long
    };
    for (Case const& c : cases) {
        CRtString out = "untouched";
        EXPECT_EQ(10001, CUserDataInfo::ConvertDataToString(c.data, c.pair, out)) << int(c.pair.type);
        // A refusal must leave the output alone, so callers keep what they had.
        EXPECT_EQ("untouched", out);
    }
}

TEST(UserDataInfo, DecodeListsThePairs) {
    CRtString data = Append("", tagUserInfoPair::FromNumber(USERDATA_RESOLUTION, 720));
    data = Append(data, tagUserInfoPair(USERDATA_PSTN_NUMBER, "5550100"));
    data = Append(data, tagUserInfoPair::FromNumber(USERDATA_RESOLUTION, 1080));
    CUserDataInfo info(data);
    ASSERT_EQ(0, info.Decode());
    EXPECT_EQ(3, info.GetCount());

    tagUserInfoPair pair;
    ASSERT_EQ(0, info.GetIndexValue(1, pair));
    EXPECT_EQ(USERDATA_PSTN_NUMBER, pair.type);
    EXPECT_EQ(CWire().Str("5550100").Bytes(), pair.value);  // a text pair keeps its length
    // With three pairs the valid indexes are 0 to 2, so 3 is the first one refused.
    EXPECT_EQ(10001, info.GetIndexValue(3, pair));

    tagUserInfoPair found(0, "unchanged");
    EXPECT_EQ(0, info.GetPaireType(USERDATA_RESOLUTION, found));
    EXPECT_EQ(720u, found.GetNumber());  // the first of its type
    tagUserInfoPair missing(0, "unchanged");
    // A type that is not present also returns 0, with the pair left as it was. The result code
    // therefore can't tell a hit from a miss; the caller has to look at the pair.
    EXPECT_EQ(0, info.GetPaireType(USERDATA_COURSE_NUM, missing));
    EXPECT_EQ("unchanged", missing.value);

    // Decoding again replaces the pairs instead of adding to them.
    ASSERT_EQ(0, info.Decode());
    EXPECT_EQ(3u, info.GetPairs().size());
}

TEST(UserDataInfo, EmptyStringHasNoPairs) {
    CUserDataInfo info("");
    EXPECT_EQ(0, info.Decode());
    EXPECT_TRUE(info.GetPairs().empty());
    tagUserInfoPair pair;
    EXPECT_EQ(10001, info.GetIndexValue(0, pair));
}

TEST(UserDataInfo, EveryCutStringFails) {
    CRtString data = Append("", tagUserInfoPair(USERDATA_TEXT, "hello"));
    data = Append(data, tagUserInfoPair::FromNumber(USERDATA_COURSE_NUM, 7));
    // Starts at 1 because the empty string is valid and has no pairs.
    for (size_t cut = 1; cut < data.size(); ++cut) {
        CUserDataInfo info(data.substr(0, cut));
        EXPECT_EQ(10001, info.Decode()) << cut;
    }
}

// The first case announces 65535 pairs but holds one. The second announces a pair of 65535 bytes
// with three bytes behind its type.
TEST(UserDataInfo, OversizedCountAndSizeAreRefused) {
    struct Case {
        CRtString data;
    } const cases[] = {
        {CWire().U16(0xFFFF).U16(1).U8(1).U8(1).Bytes()},     // count beyond what the bytes can hold
        {CWire().U16(1).U16(0xFFFF).U8(6).Str("a").Bytes()},  // size beyond the string
    };
    for (Case const& c : cases) {
        CUserDataInfo info(c.data);
        EXPECT_EQ(10001, info.Decode());
    }
}

}  // namespace
