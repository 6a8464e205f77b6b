// Conversions between the UTF-16LE byte strings that names travel in and UTF-8 text.
#pragma once

#include <stddef.h>

#include <string>

#include "RtString.h"

// UTF-8 text of a UTF-16LE byte string, fit for an XML 1.0 document: a surrogate pair becomes one
// 4-byte character; a lone surrogate, a unit below 0x20 other than tab, LF and CR, and the
// non-characters U+FFFE and U+FFFF become U+FFFD. At most aMaxBytes bytes: the text ends before
// the first character that would not fit whole. An odd last byte is ignored.
std::string Utf16LeToXmlUtf8(CRtString const& aUtf16Le, size_t aMaxBytes);

// UTF-16LE bytes of UTF-8 text, at most aMaxUnits units. Stops at the first malformed, overlong or
// incomplete sequence; code points of the surrogate range or above U+10FFFF become U+FFFD; a
// surrogate pair that no longer fits is dropped.
CRtString Utf8ToUtf16Le(char const* aText, size_t aLength, size_t aMaxUnits);
