/*
 * Checks the conversion from UTF-8 to UTF-16LE by turning the resulting bytes back into 16-bit
 * units and comparing those. Well-formed sequences for values that are not characters become
 * U+FFFD and the conversion goes on, while malformed bytes end it and keep what came before. A
 * limit on the number of units cuts long text without splitting a surrogate pair.
 */
#include "UnicodeText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<unsigned> Units(CRtString const& aUtf16Le) {
    std::vector<unsigned> units;
    // The bound i + 1 keeps the high byte inside the string, so an odd last byte is dropped.
    for (size_t i = 0; i + 1 < aUtf16Le.size(); i += 2) {
        units.push_back(static_cast<unsigned char>(aUtf16Le[i]) |
                        (static_cast<unsigned>(static_cast<unsigned char>(aUtf16Le[i + 1])) << 8));
    }
    return units;
}

std::vector<unsigned> FromUtf8(std::string const& aText, size_t aMaxUnits = 128) {
    return Units(Utf8ToUtf16Le(aText.data(), aText.size(), aMaxUnits));
}

}  // namespace

TEST(UnicodeTextTest, Utf8ToUtf16FollowsTheStandardRule) {
    struct Case {
        char const* m_what;
        std::string m_utf8;
        std::vector<unsigned> m_units;
    };
    std::vector<Case> const cases = {
        {"ASCII", "Ab", {'A', 'b'}},
        {"two- and three-byte forms", "\xC3\xA9\xE4\xB8\xAD", {0xE9, 0x4E2D}},
        {"a four-byte form becomes a pair", "\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
        {"an encoded surrogate becomes U+FFFD", "a\xED\xA0\x80" "b", {'a', 0xFFFD, 'b'}},
        {"a code point above U+10FFFF becomes U+FFFD", "\xF4\x90\x80\x80" "c", {0xFFFD, 'c'}},
        {"a stray continuation byte stops", "a\x80" "b", {'a'}},
        {"an overlong form stops", "a\xC0\x81" "b", {'a'}},
        {"a five-byte lead stops", "a\xF8\x88\x80\x80\x80", {'a'}},
        {"a cut sequence stops", "a\xE4\xB8", {'a'}},
        {"a missing continuation stops", "a\xE4" "bc", {'a'}},
        {"a zero byte is a character", std::string("a\0b", 3), {'a', 0, 'b'}},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.m_units, FromUtf8(c.m_utf8)) << c.m_what;
    }
}

TEST(UnicodeTextTest, Utf8ToUtf16StopsAtTheUnitLimit) {
    EXPECT_EQ(128u, FromUtf8(std::string(200, 'n')).size());
    // 127 units, then a pair that would need units 128 and 129: dropped whole.
    std::vector<unsigned> got = FromUtf8(std::string(127, 'n') + "\xF0\x9F\x98\x80");
    EXPECT_EQ(std::vector<unsigned>(127, 'n'), got);
    // 126 units and the pair fill the 128 exactly, so the pair stays and "z" is left out.
    got = FromUtf8(std::string(126, 'n') + "\xF0\x9F\x98\x80" + "z");
    ASSERT_EQ(128u, got.size());
    EXPECT_EQ(0xDE00u, got.back());
}
