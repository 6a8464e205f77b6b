#include "ConvertUTF.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Little-endian bytes of the given UTF-16 units.
std::string Utf16LE(std::u16string const& aUnits) {
    std::string bytes;
    for (char16_t unit : aUnits) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

}  // namespace

TEST(ConvertUTF, Utf16LEToUtf8) {
    struct Case {
        std::u16string source;
        int targetBytes;
        int result;
        std::string written;
    };
    Case const cases[] = {
        {u"a", 8, 0, "a"},
        {u"\u00E9", 8, 0, "\xC3\xA9"},
        {u"\u20AC", 8, 0, "\xE2\x82\xAC"},
        {u"\U0001F600", 8, 0, "\xF0\x9F\x98\x80"},
        // A high surrogate ending the source; what came before it stays.
        {u"a\xD83D", 8, 1, "a"},
        // A lone low surrogate, or a high one not followed by a low one, is its own code point.
        {u"\xDC00", 8, 0, "\xED\xB0\x80"},
        {u"\xD83Dz", 8, 0, "\xED\xA0\xBDz"},
        // One byte short: the character is not written, the earlier one is.
        {u"a\u20AC", 3, 2, "a"},
        // Exactly filled: no terminator.
        {u"\u20AC", 3, 0, "\xE2\x82\xAC"},
        {u"", 4, 0, ""},
    };
    for (Case const& c : cases) {
        std::string source = Utf16LE(c.source);
        char target[8];
        memset(target, 'x', sizeof(target));
        int result = ConvertUTF::UTF16toUTF8(source.data(), static_cast<int>(source.size()), target, c.targetBytes);
        std::string text(target, strnlen(target, static_cast<size_t>(c.targetBytes)));
        EXPECT_EQ(c.result, result) << c.written;
        EXPECT_EQ(c.written, text) << c.written;
        // The rest of the given target is zero-filled, nothing beyond it is touched.
        for (int i = static_cast<int>(text.size()); i < c.targetBytes; ++i) {
            EXPECT_EQ(0, target[i]) << c.written;
        }
        if (c.targetBytes < 8) {
            EXPECT_EQ('x', target[c.targetBytes]);
        }
    }
    char target[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(3, ConvertUTF::UTF16toUTF8(nullptr, 4, target, 4));
    EXPECT_EQ('x', target[0]) << "no source leaves the target untouched";
    // An odd final byte is not a unit.
    EXPECT_EQ(0, ConvertUTF::UTF16toUTF8("a\0b", 3, target, 4));
    EXPECT_EQ(std::string("a"), std::string(target));
}

TEST(ConvertUTF, Utf8DecodingReplacesEachIllFormedSequenceOnce) {
    struct Case {
        std::string source;
        std::u16string expected;
    };
    Case const cases[] = {
        {"abc", u"abc"},
        {"\xC3\xA9\xE2\x82\xAC", u"\u00E9\u20AC"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        // Overlong forms, surrogates and values beyond U+10FFFF: every byte a replacement.
        {"\xC0\x80", u"\uFFFD\uFFFD"},
        {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"\xF5z", u"\uFFFDz"},
        // A cut sequence is one replacement, and the next character survives.
        {"\xE2\x82z", u"\uFFFDz"},
        {"\xF0\x9F\x98", u"\uFFFD"},
        {"\x80\xBF", u"\uFFFD\uFFFD"},
    };
    for (Case const& c : cases) EXPECT_EQ(c.expected, ConvertUTF::UTF8toUTF16(c.source.data(), c.source.size()));
    // The length bounds the read: the bytes after it are never looked at.
    EXPECT_EQ(u"\uFFFD", ConvertUTF::UTF8toUTF16("\xE2\x82\xAC", 2));
    EXPECT_EQ(u"", ConvertUTF::UTF8toUTF16(nullptr, 5));
}

TEST(ConvertUTF, Utf16ToStandardUtf8WritesPairsAsOneCharacter) {
    struct Case {
        std::u16string source;
        std::string expected;
    };
    Case const cases[] = {
        {u"a\u00E9\u20AC", "a\xC3\xA9\xE2\x82\xAC"},
        // Not two 3-byte halves, as modified UTF-8 would have it.
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
        {u"\xD83D", "\xEF\xBF\xBD"},
        {u"\xDE00x", "\xEF\xBF\xBDx"},
        {u"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
    };
    for (Case const& c : cases) EXPECT_EQ(c.expected, ConvertUTF::UTF16toUTF8(c.source.data(), c.source.size()));
}
