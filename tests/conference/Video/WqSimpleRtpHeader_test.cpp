// The receiver's RTP header view over packets written byte by byte from the RFC 3550 layout.
#include <gtest/gtest.h>

#include <string>

#include "WqSimpleRtpHeader.h"

namespace {

WqSimpleRtpHeader View(std::string const& aBytes) {
    return WqSimpleRtpHeader(reinterpret_cast<const unsigned char*>(aBytes.data()),
                             static_cast<unsigned>(aBytes.size()));
}

TEST(WqSimpleRtpHeader, ReadsTheFixedHeaderBigEndian) {
    // The literal is split after \x04 because a hex escape swallows every hex digit that follows,
    // and "abc" would be such digits. 0xA0 is binary 10100000: version 2, padding bit set, no
    // extension and no sources, so the payload starts at byte 12 of 16.
    std::string packet("\xA0\xE2\x12\x34\x89\xAB\xCD\xEF\x01\x02\x03\x04" "abc\x02", 16);
    WqSimpleRtpHeader header = View(packet);
    EXPECT_TRUE(header.HeaderFits());
    EXPECT_EQ(header.get_version(), 2);
    EXPECT_TRUE(header.get_pad_flag());
    EXPECT_TRUE(header.get_marker_flag());
    EXPECT_EQ(header.get_sequence_number(), 0x1234);
    EXPECT_EQ(header.get_timestamp(), 0x89ABCDEFu);
    EXPECT_EQ(header.get_sync_source(), 0x01020304u);
    EXPECT_EQ(header.get_header_size(), 12u);
    // The size still counts the padding: 4 bytes, although the last one (2) says that two of them
    // are filler.
    EXPECT_EQ(header.get_payload_size(), 4u);
    EXPECT_EQ(header.get_payload_ptr(), reinterpret_cast<const unsigned char*>(packet.data()) + 12);
    EXPECT_TRUE(header.validate());

    // A header that does not fit reads as zeros.
    WqSimpleRtpHeader cut = View(packet.substr(0, 8));
    EXPECT_FALSE(cut.HeaderFits());
    EXPECT_EQ(cut.get_sequence_number(), 0);
    EXPECT_EQ(cut.get_timestamp(), 0u);
    EXPECT_FALSE(cut.get_marker_flag());
}

TEST(WqSimpleRtpHeader, ValidateChecksVersionSourcesAndPadding) {
    // The explicit length keeps the zero bytes. Each case puts its own first byte in front, which
    // makes the 12 fixed bytes.
    std::string const rest("\x62\x00\x01\x00\x00\x00\x5a\x00\x00\x00\x64", 11);
    // 0x82 announces two sources, so 8 bytes must follow the first 12. 0xB0 sets padding and
    // extension: the extension takes 4 bytes plus one 4-byte word, which leaves 3 of the 11 for
    // padding.
    struct {
        char const* name;
        std::string packet;
        bool valid;
    } const cases[] = {
        {"plain", "\x80" + rest + "xyz", true},
        {"version 1", "\x40" + rest + "xyz", false},
        {"shorter than 12", ("\x80" + rest).substr(0, 11), false},
        {"two sources, one there", "\x82" + rest + "abcd", false},
        {"two sources", "\x82" + rest + "abcdefgh", true},
        {"padding 3 of 3", "\xA0" + rest + "ab\x03", true},
        {"padding 4 of 3", "\xA0" + rest + "ab\x04", false},
        {"padding 0", "\xA0" + rest + std::string("ab\0", 3), false},
        {"padding 3 of 11 with extension", "\xB0" + rest + std::string("\0\0\0\1", 4) + "wxyzab\x03", true},
        {"padding 4 of 11 with extension", "\xB0" + rest + std::string("\0\0\0\1", 4) + "wxyzab\x04", false},
    };
    for (auto const& testCase : cases) EXPECT_EQ(View(testCase.packet).validate(), testCase.valid) << testCase.name;
}

}  // namespace
