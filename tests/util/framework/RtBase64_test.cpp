/*
 * Checks the Base64 encoder and decoder against known pairs, against each other, and on input that
 * is malformed or cut short. The output strings mostly start with old text, because both functions
 * must replace their target and not append to it. The decoder has no error result: it returns the
 * bytes decoded up to the first character it does not accept.
 */
#include "RtBase64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Pair {
    std::string bytes;
    std::string text;
};

// RFC 4648 section 10, then single bytes at both ends of the alphabet and embedded zero bytes.
std::vector<Pair> const kPairs = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
    {"abc", "YWJj"},
    {"\xff", "/w=="},
    {std::string("\x00\x01", 2), "AAE="},
    {std::string("\xfb\xff\x00\x3e", 4), "+/8APg=="},
};

TEST(RtBase64, EncodesAndDecodesThePublishedPairs) {
    for (Pair const& p : kPairs) {
        SCOPED_TRACE(p.text);
        // Even the empty pair has to clear this, so an early return that leaves the output alone
        // would fail.
        std::string text = "stale";
        RtBase64Encode(p.bytes.data(), static_cast<unsigned>(p.bytes.size()), text);
        EXPECT_EQ(p.text, text);
        std::string bytes = "stale";
        RtBase64Decode(p.text.c_str(), bytes);
        EXPECT_EQ(p.bytes, bytes);
    }
}

TEST(RtBase64, AllByteValuesGoThereAndBack) {
    std::string bytes;
    // 769 bytes leave one byte over after 256 full groups, so padding is covered too. As 7 is odd,
    // i * 7 runs through all 256 byte values in each 256 steps.
    for (int i = 0; i < 256 * 3 + 1; ++i) {
        bytes += static_cast<char>(i * 7);
    }
    std::string text;
    RtBase64Encode(bytes.data(), static_cast<unsigned>(bytes.size()), text);
    // Rounded up to whole groups: (769 + 2) / 3 = 257, times 4 gives 1028 characters.
    EXPECT_EQ((bytes.size() + 2) / 3 * 4, text.size());
    std::string back;
    RtBase64Decode(text.c_str(), back);
    EXPECT_EQ(bytes, back);
}

// Some megabytes go through libcrypto in several calls: the seams must not show.
TEST(RtBase64, LongInputsKeepTheirPattern) {
    // 7,500,000 bytes become 10,000,000 characters. As each group encodes to the same "YWJj", a
    // seam at the wrong place would break the pattern.
    size_t const groups = 2500000;
    std::string bytes;
    std::string text;
    for (size_t i = 0; i < groups; ++i) {
        bytes += "abc";
        text += "YWJj";
    }
    bytes += "f";
    text += "Zg==";
    std::string encoded;
    RtBase64Encode(bytes.data(), static_cast<unsigned>(bytes.size()), encoded);
    // A plain truth check, because EXPECT_EQ would print megabytes of text on failure.
    EXPECT_TRUE(text == encoded);
    std::string decoded;
    RtBase64Decode(text.c_str(), decoded);
    EXPECT_TRUE(bytes == decoded);
}

TEST(RtBase64, DecoderTakesTheAlphabetRunAfterLeadingBlanks) {
    struct Case {
        char const* text;
        std::string bytes;
    };
    std::vector<Case> const cases = {
        {" \t Zm9v\r\n", "foo"},
        {"Zm9vYmFy\nZm9v", "foobar"},
        {"YWJj==", "abc"},
        {"Zm9v=Zm9v", "foo"},
        {"Zm9v Zm9v", "foo"},
        {"Zm9v*Yg", "foo"},
        {"Zm9vYmE", "fooba"},  // unpadded final group of 3
        {"Zm9vYg", "foob"},    // unpadded final group of 2
        {"Zm9vY", "foo"},      // a lone final character carries no whole byte
        {"Y", ""},
        {"\nZm9v", ""},  // a line break is not a blank
        {"=Zm9v", ""},
        {"  \t", ""},
        {"", ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        std::string bytes = "stale";
        RtBase64Decode(c.text, bytes);
        EXPECT_EQ(c.bytes, bytes);
    }
}

TEST(RtBase64, DecoderStopsAtEveryCharacterOutsideTheAlphabet) {
    // Starts at 1 because the decoder takes a C string, which a zero byte would end.
    for (int c = 1; c < 256; ++c) {
        char const ch = static_cast<char>(c);
        if (ch == ' ' || ch == '\t') {
            continue;
        }
        std::string const text = std::string("YWJj") + ch + "Zm9v";
        std::string bytes;
        RtBase64Decode(text.c_str(), bytes);
        bool const inAlphabet = std::string(six2pr).find(ch) != std::string::npos;
        // A character of the alphabet makes a run of 9: two full groups give 6 bytes and the ninth
        // character adds none. Otherwise decoding stops after "YWJj" with 3 bytes.
        EXPECT_EQ(inAlphabet ? 6u : 3u, bytes.size()) << "character " << c;
    }
    EXPECT_EQ(64u, std::string(six2pr).size());
}

}  // namespace
