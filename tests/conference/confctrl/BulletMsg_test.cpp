/*
 * Checks the byte form of CBulletMsg and its equality. One message is encoded behind text already
 * in the string and compared with a fixed record, then that record is decoded into a second
 * message. Equality is tested separately, because it covers two of the fields and a full
 * comparison of messages needs more than ==.
 */
#include "BulletMsg.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The seven fields in order: three texts as a u16 length and the bytes, four u32, little-endian.
const std::string kGolden("\x01\x00" "a"
                          "\x00\x00"
                          "\x01\x00\x00\x00"
                          "\x03\x00" "sub"
                          "\x00\x00\x00\x00"
                          "\x05\x00\x00\x00"
                          "\x09\x00\x00\x00",
                          26);

}  // namespace

TEST(BulletMsgTest, ByteFormMatchesTheRecord) {
    CBulletMsg msg;
    EXPECT_EQ(1u, msg.m_firstNumber);
    EXPECT_EQ(0xFFFFFFFFu, msg.m_serial);
    msg.m_firstText = "a";
    msg.m_subtitle = "sub";
    msg.m_serial = 5;
    msg.m_thirdNumber = 9;
    CRtString out = "x";
    ASSERT_TRUE(msg.Encode(out));
    EXPECT_EQ("x" + kGolden, out) << "appended to what the string held";

    std::string bytes = kGolden;
    CBulletMsg read;
    ASSERT_TRUE(read.Decode(reinterpret_cast<unsigned char*>(&bytes[0]), static_cast<unsigned>(bytes.size())));
    EXPECT_EQ("a", read.m_firstText);
    EXPECT_EQ("sub", read.m_subtitle);
    EXPECT_EQ(9u, read.m_thirdNumber);
    EXPECT_TRUE(read == msg);

    // The record has 26 bytes, so 25 cut the last u32 and the decode must fail rather than accept
    // a partial number.
    EXPECT_FALSE(read.Decode(reinterpret_cast<unsigned char*>(&bytes[0]), 25)) << "one byte short";
    EXPECT_FALSE(read.Decode(nullptr, 4));
}

TEST(BulletMsgTest, EqualityLooksAtTheSubtitleAndTheSerial) {
    CBulletMsg a, b;
    a.m_subtitle = b.m_subtitle = "same";
    a.m_serial = b.m_serial = 3;
    a.m_firstText = "differs";
    EXPECT_TRUE(a == b);
    // Clean changes the subtitle or serial, so a matches b again after its own Clean.
    b.Clean();
    EXPECT_FALSE(a == b);
    a.Clean();
    EXPECT_TRUE(a == b);
    b.m_subtitle = "other";
    EXPECT_FALSE(a == b);
}
