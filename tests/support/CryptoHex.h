// Hexadecimal text of byte strings, for comparing digests and cipher texts with published vectors.
#pragma once

#include <stddef.h>

#include <string>

namespace rttest {

inline std::string ToHex(void const* aData, size_t aLength) {
    static char const kDigits[] = "0123456789abcdef";
    unsigned char const* bytes = static_cast<unsigned char const*>(aData);
    std::string hex;
    for (size_t i = 0; i < aLength; ++i) {
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 0x0f];
    }
    return hex;
}

inline std::string ToHex(std::string const& aBytes) {
    return ToHex(aBytes.data(), aBytes.size());
}

}  // namespace rttest
