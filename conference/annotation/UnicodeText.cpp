/*
 * Converts between little-endian UTF-16 byte strings and UTF-8, one code point at a time. Both
 * directions put U+FFFD in place of code points they cannot carry, and both stop at the caller's
 * limit without splitting a character. Malformed UTF-8 is not replaced: it ends the conversion,
 * and what was decoded before it is returned.
 */
#include "UnicodeText.h"

namespace {

const unsigned REPLACEMENT = 0xFFFD;

bool IsHighSurrogate(unsigned aUnit) { return aUnit >= 0xD800 && aUnit <= 0xDBFF; }
bool IsLowSurrogate(unsigned aUnit) { return aUnit >= 0xDC00 && aUnit <= 0xDFFF; }

// XML 1.0 allows tab, LF and CR below 0x20, and no U+FFFE or U+FFFF.
bool IsXmlChar(unsigned aCode) {
    if (aCode < 0x20) return aCode == 0x9 || aCode == 0xA || aCode == 0xD;
    return aCode != 0xFFFE && aCode != 0xFFFF;
}

// The lead byte takes the top bits and each following byte six more: 0x20AC becomes E2 82 AC.
std::string EncodeUtf8(unsigned aCode) {
    std::string out;
    if (aCode < 0x80) {
        out += static_cast<char>(aCode);
    } else if (aCode < 0x800) {
        out += static_cast<char>(0xC0 | (aCode >> 6));
        out += static_cast<char>(0x80 | (aCode & 0x3F));
    } else if (aCode < 0x10000) {
        out += static_cast<char>(0xE0 | (aCode >> 12));
        out += static_cast<char>(0x80 | ((aCode >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (aCode & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (aCode >> 18));
        out += static_cast<char>(0x80 | ((aCode >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((aCode >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (aCode & 0x3F));
    }
    return out;
}

// Low byte first, the order that unitAt reads back.
void AppendUnit(CRtString& aOut, unsigned aUnit) {
    aOut += static_cast<char>(aUnit & 0xFF);
    aOut += static_cast<char>(aUnit >> 8);
}

// Reads one UTF-8 sequence at aText; false for a malformed, overlong or incomplete one.
bool DecodeUtf8(unsigned char const* aText, size_t aLeft, unsigned& aCode, size_t& aUsed) {
    unsigned char lead = aText[0];
    size_t trailing;
    unsigned smallest;
    if (lead < 0x80) {
        aCode = lead;
        aUsed = 1;
        return true;
    } else if (lead >= 0xC0 && lead < 0xE0) {
        trailing = 1;
        smallest = 0x80;
        aCode = lead & 0x1F;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        trailing = 2;
        smallest = 0x800;
        aCode = lead & 0x0F;
    } else if (lead >= 0xF0 && lead < 0xF8) {
        trailing = 3;
        smallest = 0x10000;
        aCode = lead & 0x07;
    } else {
        return false;
    }
    // Checked before the loop so that it cannot read past the end of the text.
    if (aLeft < trailing + 1) return false;
    for (size_t i = 1; i <= trailing; ++i) {
        if ((aText[i] & 0xC0) != 0x80) return false;
        aCode = (aCode << 6) | (aText[i] & 0x3F);
    }
    aUsed = trailing + 1;
    // Rejects overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes must reach.
    return aCode >= smallest;
}

}  // namespace

std::string Utf16LeToXmlUtf8(CRtString const& aUtf16Le, size_t aMaxBytes) {
    std::string out;
    // An odd last byte is not a whole unit and is ignored.
    size_t units = aUtf16Le.size() / 2;
    auto unitAt = [&](size_t aIndex) {
        return static_cast<unsigned char>(aUtf16Le[2 * aIndex]) |
               (static_cast<unsigned>(static_cast<unsigned char>(aUtf16Le[2 * aIndex + 1])) << 8);
    };
    for (size_t i = 0; i < units; ++i) {
        unsigned code = unitAt(i);
        if (IsHighSurrogate(code) && i + 1 < units && IsLowSurrogate(unitAt(i + 1))) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of i then
            // skips the low half, which would otherwise be read as a lone surrogate.
            code = 0x10000 + ((code - 0xD800) << 10) + (unitAt(i + 1) - 0xDC00);
            ++i;
        } else if (IsHighSurrogate(code) || IsLowSurrogate(code) || !IsXmlChar(code)) {
            code = REPLACEMENT;
        }
        std::string bytes = EncodeUtf8(code);
        // Stops at the first character that does not fit, even if a shorter one follows, so the
        // result is an unbroken prefix.
        if (out.size() + bytes.size() > aMaxBytes) break;
        out += bytes;
    }
    return out;
}

CRtString Utf8ToUtf16Le(char const* aText, size_t aLength, size_t aMaxUnits) {
    CRtString out;
    unsigned char const* text = reinterpret_cast<unsigned char const*>(aText);
    size_t units = 0;
    size_t pos = 0;
    while (pos < aLength && units < aMaxUnits) {
        unsigned code;
        size_t used;
        if (!DecodeUtf8(text + pos, aLength - pos, code, used)) break;
        pos += used;
        // DecodeUtf8 checks form but not range, so encoded surrogates and values such as 0x110000
        // get this far.
        if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) code = REPLACEMENT;
        if (code < 0x10000) {
            AppendUnit(out, code);
            ++units;
            continue;
        }
        // A pair needs two units; with one left, neither half is written.
        if (units + 2 > aMaxUnits) break;
        code -= 0x10000;
        // The reverse of the pairing above: 0x1F600 less 0x10000 is 0xF600, which splits into 0x3D
        // and 0x200, giving D83D DE00.
        AppendUnit(out, 0xD800 + (code >> 10));
        AppendUnit(out, 0xDC00 + (code & 0x3FF));
        units += 2;
    }
    return out;
}
