// Text conversions of the bridge: UTF-16LE bytes to UTF-8 for annotation texts, and the lossy
// decoders behind every string that crosses the Java boundary.
#pragma once

#include <stddef.h>

#include <string>

namespace ConvertUTF {

enum { UTF_OK = 0, UTF_SOURCE_EXHAUSTED = 1, UTF_TARGET_EXHAUSTED = 2, UTF_NO_SOURCE = 3 };

// Converts sourceBytes / 2 little-endian units into the zero-filled target. A lone surrogate is
// taken as its own code point; a high surrogate ending the source gives UTF_SOURCE_EXHAUSTED and a
// code point that no longer fits UTF_TARGET_EXHAUSTED, leaving what was written.
int UTF16toUTF8(char const* aSource, int aSourceBytes, char* aTarget, int aTargetBytes);

// Decodes standard UTF-8; each ill-formed sequence (maximal subpart) becomes one U+FFFD.
std::u16string UTF8toUTF16(char const* aSource, size_t aLength);

// Encodes UTF-16 as standard UTF-8 (a pair as one 4-byte character); a lone surrogate becomes U+FFFD.
std::string UTF16toUTF8(char16_t const* aUnits, size_t aCount);

}  // namespace ConvertUTF
