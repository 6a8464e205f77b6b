// Base64 (RFC 4648, standard alphabet, "=" padding) to and from byte strings.
#pragma once

#include <string>

extern "C" {

// The 64-character alphabet, zero-terminated.
extern char const six2pr[65];

// aResult becomes the encoded text of aLength bytes: 4 characters per started group of 3 bytes.
void RtBase64Encode(char const* aData, unsigned aLength, std::string& aResult);

// aResult becomes the decoded bytes of aText: leading blanks and tabs are skipped, and the text ends
// at the first character outside the alphabet ("=", a line break, anything). A final lone character
// carries less than a byte and decodes to nothing. Never fails.
void RtBase64Decode(char const* aText, std::string& aResult);

}  // extern "C"
