/*
 * Reads a decimal length digit by digit; the limit check after each digit keeps the 64-bit sum
 * from overflowing, and aLength is written only on success.
 */
#include "RtHttpParser.h"

#include <ctype.h>

bool RtHttpParseContentLength(CRtString const& aText, unsigned aLimit, unsigned& aLength) {
    CRtString const digits = RtHttpTrimSpaces(aText);
    if (digits.empty()) return false;
    unsigned long long value = 0;
    for (char c : digits) {
        if (!::isdigit(static_cast<unsigned char>(c))) return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > aLimit) return false;
    }
    aLength = static_cast<unsigned>(value);
    return true;
}
