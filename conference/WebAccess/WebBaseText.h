// Small text helpers of the site-level client: language and system names, URL decoding and
// replacement of every occurrence of a text.
#pragma once

#include "IWebBase.h"
#include "RtString.h"

CRtString LanguageTranslate(RT_ZQ_LANGUAGE aLanguage);
CRtString OSTranslate(RT_ZQ_OS aOs);
// The value of a hexadecimal digit, 255 for any other character.
unsigned char Char2Int(char aChar);
// %XX and "+" decoded; afterwards every "0x0D" becomes a line feed.
CRtString URLDecode(CRtString const& aText);
// Left to right, resuming after each inserted text; an empty aFrom changes nothing.
CRtString StrReplace(CRtString const& aText, CRtString const& aFrom, CRtString const& aTo);
// printf into a 2048-byte buffer, cut to 2047 bytes.
CRtString FormatPath(char const* aFormat, ...) __attribute__((format(printf, 1, 2)));
