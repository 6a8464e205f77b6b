/*
 * Each conversion walks its source one code point at a time, then writes it with EncodeUtf8 or
 * AppendUtf16. The two converters that return strings put U+FFFD in place of ill-formed input,
 * while the one that fills a caller's buffer reports a status and encodes lone surrogates as they
 * stand. The functions work on their arguments alone, so calls share no changing state.
 */
#include "ConvertUTF.h"

#include <string.h>

namespace {

char16_t const kReplacement = 0xFFFD;

bool IsHighSurrogate(unsigned aUnit) {
    return aUnit >= 0xD800 && aUnit <= 0xDBFF;
}

bool IsLowSurrogate(unsigned aUnit) {
    return aUnit >= 0xDC00 && aUnit <= 0xDFFF;
}

// Each half carries ten bits: 0xD83D and 0xDE00 give 0xF400 + 0x200 + 0x10000 = 0x1F600. Both
// arguments must already have passed their surrogate tests, or the unsigned subtractions wrap.
unsigned CombineSurrogates(unsigned aHigh, unsigned aLow) {
    return ((aHigh - 0xD800) << 10) + (aLow - 0xDC00) + 0x10000;
}

size_t Utf8Length(unsigned aCodePoint) {
    return aCodePoint < 0x80 ? 1 : aCodePoint < 0x800 ? 2 : aCodePoint < 0x10000 ? 3 : 4;
}

// Writes the code point's Utf8Length bytes at aOut.
void EncodeUtf8(unsigned aCodePoint, char* aOut) {
    // Indexed by the sequence length. Utf8Length gives at least 1, so entry 0 only fills the
    // place.
    static unsigned char const kLeadMarks[] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};
    size_t length = Utf8Length(aCodePoint);
    // Filled from the back, each byte taking the low six bits, so that what remains at the end
    // belongs to the lead byte. U+20AC gives 0xAC, then 0x82, and leaves 2 for the lead 0xE2.
    for (size_t i = length - 1; i > 0; --i) {
        aOut[i] = static_cast<char>(0x80 | (aCodePoint & 0x3F));
        aCodePoint >>= 6;
    }
    aOut[0] = static_cast<char>(kLeadMarks[length] | aCodePoint);
}

void AppendUtf16(unsigned aCodePoint, std::u16string& aOut) {
    if (aCodePoint < 0x10000) {
        aOut += static_cast<char16_t>(aCodePoint);
        return;
    }
    // U+1F600 leaves 0xF600, whose upper bits 0x3D give 0xD83D and whose lower ten bits 0x200 give
    // 0xDE00.
    aCodePoint -= 0x10000;
    aOut += static_cast<char16_t>(0xD800 + (aCodePoint >> 10));
    aOut += static_cast<char16_t>(0xDC00 + (aCodePoint & 0x3FF));
}

// The sequence a lead byte starts: how many continuation bytes follow and the range allowed for
// the first of them (Unicode's table of well-formed sequences); false for a byte no sequence starts.
bool DescribeLead(unsigned char aLead, int& aFollowing, unsigned char& aLow, unsigned char& aHigh) {
    aLow = 0x80;
    aHigh = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of values below
    // 0x80.
    if (aLead >= 0xC2 && aLead <= 0xDF) {
        aFollowing = 1;
    } else if (aLead >= 0xE0 && aLead <= 0xEF) {
        aFollowing = 2;
        // A smaller second byte after 0xE0 would be an overlong form of a value below 0x800; a
        // larger one after 0xED would encode a surrogate.
        if (aLead == 0xE0) aLow = 0xA0;
        if (aLead == 0xED) aHigh = 0x9F;
    } else if (aLead >= 0xF0 && aLead <= 0xF4) {
        aFollowing = 3;
        // The same for four bytes: 0xF0 must not encode values below 0x10000, nor 0xF4 values
        // above 0x10FFFF.
        if (aLead == 0xF0) aLow = 0x90;
        if (aLead == 0xF4) aHigh = 0x8F;
    } else {
        return false;
    }
    return true;
}

}  // namespace

namespace ConvertUTF {

int UTF16toUTF8(char const* aSource, int aSourceBytes, char* aTarget, int aTargetBytes) {
    if (!aSource || aSourceBytes < 0) return UTF_NO_SOURCE;
    // A null or empty target counts as no room, so the first character returns
    // UTF_TARGET_EXHAUSTED before aTarget is touched.
    size_t room = aTarget && aTargetBytes > 0 ? static_cast<size_t>(aTargetBytes) : 0;
    if (room) memset(aTarget, 0, room);
    auto const* bytes = reinterpret_cast<unsigned char const*>(aSource);
    // An odd last byte is ignored: 5 bytes give 2 units.
    size_t units = static_cast<size_t>(aSourceBytes) / 2;
    size_t written = 0;
    for (size_t i = 0; i < units; ++i) {
        unsigned codePoint = bytes[2 * i] | (bytes[2 * i + 1] << 8);
        if (IsHighSurrogate(codePoint)) {
            if (i + 1 == units) return UTF_SOURCE_EXHAUSTED;
            unsigned next = bytes[2 * i + 2] | (bytes[2 * i + 3] << 8);
            if (IsLowSurrogate(next)) {
                codePoint = CombineSurrogates(codePoint, next);
                ++i;
            }
        }
        size_t length = Utf8Length(codePoint);
        // Written never exceeds room, so the subtraction cannot wrap.
        if (length > room - written) return UTF_TARGET_EXHAUSTED;
        EncodeUtf8(codePoint, aTarget + written);
        written += length;
    }
    return UTF_OK;
}

std::u16string UTF8toUTF16(char const* aSource, size_t aLength) {
    std::u16string out;
    if (!aSource) return out;
    auto const* bytes = reinterpret_cast<unsigned char const*>(aSource);
    // One unit per source byte is enough, since even a four-byte sequence yields only two units.
    out.reserve(aLength);
    size_t i = 0;
    while (i < aLength) {
        unsigned char lead = bytes[i++];
        if (lead < 0x80) {
            out += static_cast<char16_t>(lead);
            continue;
        }
        int following = 0;
        unsigned char low = 0, high = 0;
        if (!DescribeLead(lead, following, low, high)) {
            out += kReplacement;
            continue;
        }
        // Keeps the lead's payload bits: the mask is 0x1F, 0x0F or 0x07 for one, two or three
        // following bytes.
        unsigned codePoint = lead & (0x3F >> following);
        bool complete = true;
        for (int k = 0; k < following; ++k) {
            // The offending byte is not consumed and is read again as a lead, so E2 82 41 becomes
            // U+FFFD followed by A.
            if (i >= aLength || bytes[i] < low || bytes[i] > high) {
                complete = false;
                break;
            }
            codePoint = (codePoint << 6) | (bytes[i++] & 0x3F);
            // The narrowed range holds for the first continuation byte only.
            low = 0x80;
            high = 0xBF;
        }
        if (complete)
            AppendUtf16(codePoint, out);
        else
            out += kReplacement;
    }
    return out;
}

std::string UTF16toUTF8(char16_t const* aUnits, size_t aCount) {
    std::string out;
    if (!aUnits) return out;
    out.reserve(aCount);
    for (size_t i = 0; i < aCount; ++i) {
        unsigned codePoint = aUnits[i];
        if (IsHighSurrogate(codePoint) && i + 1 < aCount && IsLowSurrogate(aUnits[i + 1])) {
            codePoint = CombineSurrogates(codePoint, aUnits[++i]);
        } else if (IsHighSurrogate(codePoint) || IsLowSurrogate(codePoint)) {
            codePoint = kReplacement;
        }
        char bytes[4];
        EncodeUtf8(codePoint, bytes);
        out.append(bytes, Utf8Length(codePoint));
    }
    return out;
}

}  // namespace ConvertUTF
