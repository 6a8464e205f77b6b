/*
 * Builds a byte string from wide text: null gives an empty string, 0xE9 stays one byte and 0x20AC
 * becomes '?'.
 */
#include "RtString.h"

CRtString::CRtString(wchar_t const* aWide) {
    if (!aWide) return;
    for (; *aWide; ++aWide) {
        wchar_t c = *aWide;
        push_back(c >= 0 && c <= 0xFF ? static_cast<char>(c) : '?');
    }
}
