// Golden bits written as text: "0 00000100 010" becomes the bytes a bit stream of those bits
// holds, most significant bit first, the last byte padded with 0 bits. Spaces are for reading.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace rttest {

inline std::vector<uint8_t> BitsToBytes(std::string const& aBits) {
    std::vector<uint8_t> bytes;
    size_t count = 0;
    for (char c : aBits) {
        if (c != '0' && c != '1') continue;
        if (count % 8 == 0) bytes.push_back(0);
        if (c == '1') bytes.back() |= static_cast<uint8_t>(0x80 >> (count % 8));
        ++count;
    }
    return bytes;
}

inline size_t BitCount(std::string const& aBits) {
    size_t count = 0;
    for (char c : aBits) count += c == '0' || c == '1';
    return count;
}

}  // namespace rttest
