/*
 * Walks the UTF-16 units once, joins surrogate pairs into code points and appends each as one to
 * four bytes.
 */
#include "VoeJniUtf8.h"

namespace voejni {

namespace {

const unsigned REPLACEMENT = 0xFFFD;

bool IsHigh(unsigned aUnit) { return aUnit >= 0xD800 && aUnit <= 0xDBFF; }
bool IsLow(unsigned aUnit) { return aUnit >= 0xDC00 && aUnit <= 0xDFFF; }

// Picks the shortest form for the code: 0xE9 is below 0x800 and gives C3 A9.
void Append(std::string& aOut, unsigned aCode) {
    if (aCode < 0x80) {
        aOut += static_cast<char>(aCode);
    } else if (aCode < 0x800) {
        aOut += static_cast<char>(0xC0 | (aCode >> 6));
        aOut += static_cast<char>(0x80 | (aCode & 0x3F));
    } else if (aCode < 0x10000) {
        aOut += static_cast<char>(0xE0 | (aCode >> 12));
        aOut += static_cast<char>(0x80 | ((aCode >> 6) & 0x3F));
        aOut += static_cast<char>(0x80 | (aCode & 0x3F));
    } else {
        aOut += static_cast<char>(0xF0 | (aCode >> 18));
        aOut += static_cast<char>(0x80 | ((aCode >> 12) & 0x3F));
        aOut += static_cast<char>(0x80 | ((aCode >> 6) & 0x3F));
        aOut += static_cast<char>(0x80 | (aCode & 0x3F));
    }
}

}  // namespace

std::string Utf16ToUtf8(jchar const* aUnits, jsize aCount) {
    std::string out;
    for (jsize i = 0; i < aCount; ++i) {
        unsigned unit = aUnits[i];
        // The bound is checked before the next unit is read, so a high surrogate at the end counts
        // as unpaired.
        if (IsHigh(unit) && i + 1 < aCount && IsLow(aUnits[i + 1])) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written as F0 9F 98 80.
            Append(out, 0x10000 + ((unit - 0xD800) << 10) + (aUnits[i + 1] - 0xDC00));
            ++i;
        } else {
            Append(out, IsHigh(unit) || IsLow(unit) ? REPLACEMENT : unit);
        }
    }
    return out;
}

}  // namespace voejni
