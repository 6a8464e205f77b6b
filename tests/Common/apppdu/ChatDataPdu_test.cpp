/*
 * Checks the chat message's byte layout by encoding it against literal bytes and decoding
 * hand-built ones. The wire order is a flag byte, text, extra string, code byte and reserved
 * string, each string led by a two-byte little-endian length. Failure cases cut the input, shrink
 * the output room or use a string that is too long.
 */
#include "ChatDataPdu.h"

#include <gtest/gtest.h>

#include <string>

#include "PduWire.h"
#include "RtByteStream.h"

namespace {

using rttest::COwnedBlock;
using rttest::CSplitBlock;
using rttest::CWireBytes;

TEST(ChatDataPdu, PublicMessageHasTheWrittenLayout) {
    CChatDataPdu chat;
    chat.m_bPublic = true;
    chat.m_strText = "hi";
    EXPECT_EQ(chat.GetLength(), 10);
    int rv = -1;
    // Flag 1, length 2 with "hi", then five zero bytes: empty extra (2), code (1), empty reserved
    // (2), so 1+4+2+1+2 = 10.
    EXPECT_EQ(rttest::EncodeToBytes(chat, rv), std::string("\x01\x02\x00\x68\x69\x00\x00\x00\x00\x00", 10));
    EXPECT_EQ(rv, RT_OK);
}

TEST(ChatDataPdu, EveryFieldComesBackAtEverySplit) {
    // The embedded zero byte shows that strings end by their length prefix, not at a terminator.
    std::string const bytes = CWireBytes().U8(0).Str("text").Str(std::string("x\0y", 3)).U8(7).Str("res");
    for (size_t split = 0; split <= bytes.size(); ++split) {
        SCOPED_TRACE(split);
        CSplitBlock block(bytes, split);
        CChatDataPdu chat;
        // Starts opposite to the encoded flag, so a Decode that left it untouched would be caught.
        chat.m_bPublic = true;
        ASSERT_EQ(chat.Decode(block.Get()), RT_OK);
        EXPECT_FALSE(chat.m_bPublic);
        EXPECT_EQ(chat.m_strText, "text");
        EXPECT_EQ(chat.m_strExtra, std::string("x\0y", 3));
        EXPECT_EQ(chat.m_cCode, 7);
        EXPECT_EQ(chat.m_strReserved, "res");
        EXPECT_EQ(chat.GetLength(), static_cast<int>(bytes.size()));
        int rv = -1;
        EXPECT_EQ(rttest::EncodeToBytes(chat, rv), bytes);
    }
}

TEST(ChatDataPdu, AnyNonZeroFlagIsPublic) {
    COwnedBlock block(CWireBytes().U8(5).Str("").Str("").U8(0).Str(""));
    CChatDataPdu chat;
    ASSERT_EQ(chat.Decode(block.Get()), RT_OK);
    EXPECT_TRUE(chat.m_bPublic);
}

// Among the cuts: a block holding only the first three fields.
TEST(ChatDataPdu, EveryTruncationFails) {
    // 12 bytes in all; the cut at 8 (1+4+3) ends exactly after the extra string.
    std::string const bytes = CWireBytes().U8(1).Str("hi").Str("e").U8(0).Str("r");
    for (size_t n = 0; n < bytes.size(); ++n) {
        SCOPED_TRACE(n);
        COwnedBlock block(bytes.substr(0, n));
        CChatDataPdu chat;
        EXPECT_EQ(chat.Decode(block.Get()), RT_ERROR_FAILURE);
    }
}

TEST(ChatDataPdu, TooLittleRoomOrTooLongTextFailsToEncode) {
    CChatDataPdu chat;
    chat.m_strText = "hello";
    for (int n = 0; n < chat.GetLength(); ++n) {
        CRtMessageBlock room(static_cast<unsigned>(n));
        EXPECT_EQ(chat.Encode(room), RT_ERROR_FAILURE) << n;
    }
    chat.m_strText = CRtString(CRtByteStreamIntel::MAX_STRING_LENGTH, 'x');
    // The 16 spare bytes keep lack of room from being the reason for the failure.
    CRtMessageBlock block(static_cast<unsigned>(chat.GetLength()) + 16);
    EXPECT_EQ(chat.Encode(block), RT_ERROR_FAILURE);
}

TEST(ChatDataPdu, StringLengthOfTheLimitIsRefused) {
    // All 0x7FFF bytes are present, so the refusal comes from the length, not from truncation.
    COwnedBlock block(CWireBytes().U8(1).U16(0x7FFF).Raw(std::string(0x7FFF, 'x')).Str("").U8(0).Str(""));
    CChatDataPdu chat;
    EXPECT_EQ(chat.Decode(block.Get()), RT_ERROR_FAILURE);
}

}  // namespace
