/*
 * Stateless text helpers: they map enum values to the names used in requests, decode URL text, and
 * build request paths printf-style.
 */
#include "WebBaseText.h"

#include <stdarg.h>
#include <stdio.h>

namespace {

size_t const kPathSize = 2048;

}  // namespace

CRtString LanguageTranslate(RT_ZQ_LANGUAGE aLanguage) {
    switch (aLanguage) {
        case RT_ZQ_LANGUAGE_ZH_CN:
            return "zh_CN";
        case RT_ZQ_LANGUAGE_ZH_TW:
            return "zh_TW";
        // Languages without a case of their own fall back to English.
        default:
            return "en_US";
    }
}

CRtString OSTranslate(RT_ZQ_OS aOs) {
    switch (aOs) {
        case RT_ZQ_OS_VISTA32:
            return "Vista32";
        case RT_ZQ_OS_VISTA64:
            return "Vista64";
        default:
            return "Win32";
    }
}

unsigned char Char2Int(char aChar) {
    if (aChar >= '0' && aChar <= '9') return static_cast<unsigned char>(aChar - '0');
    if (aChar >= 'a' && aChar <= 'f') return static_cast<unsigned char>(aChar - 'a' + 10);
    if (aChar >= 'A' && aChar <= 'F') return static_cast<unsigned char>(aChar - 'A' + 10);
    return 255;
}

CRtString URLDecode(CRtString const& aText) {
    CRtString decoded;
    for (size_t i = 0; i < aText.size(); ++i) {
        // Needs two characters after the '%', so a cut-off "%4" at the end is copied unchanged.
        // "%41" gives 4 << 4 | 1, the letter A.
        if (aText[i] == '%' && i + 2 < aText.size()) {
            decoded += static_cast<char>((Char2Int(aText[i + 1]) << 4) | (Char2Int(aText[i + 2]) & 0xF));
            i += 2;
        } else if (aText[i] == '+') {
            decoded += ' ';
        } else {
            decoded += aText[i];
        }
    }
    return StrReplace(decoded, "0x0D", "\n");
}

CRtString StrReplace(CRtString const& aText, CRtString const& aFrom, CRtString const& aTo) {
    // An empty text would match at every position and the loop would not end.
    if (aFrom.empty()) return aText;
    CRtString result;
    size_t from = 0;
    for (size_t at = aText.find(aFrom); at != CRtString::npos; at = aText.find(aFrom, from)) {
        result.append(aText, from, at - from);
        result += aTo;
        // Continues behind the match in the source, so inserted text is not searched: replacing
        // "a" with "aa" ends.
        from = at + aFrom.size();
    }
    result.append(aText, from, CRtString::npos);
    return result;
}

CRtString FormatPath(char const* aFormat, ...) {
    char buffer[kPathSize];
    va_list args;
    va_start(args, aFormat);
    int const n = vsnprintf(buffer, sizeof(buffer), aFormat, args);
    va_end(args);
    // A negative count is a formatting error. Longer output is cut, yet vsnprintf still terminates
    // the buffer.
    return n < 0 ? CRtString() : CRtString(buffer);
}
