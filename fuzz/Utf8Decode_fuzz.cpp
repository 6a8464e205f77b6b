// The lossy UTF-8 decoder behind every text that reaches Java: any bytes decode within the given
// length, and what it yields is stable when written as UTF-8 and decoded again.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "ConvertUTF.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* aData, size_t aSize) {
    char const* text = reinterpret_cast<char const*>(aData);
    std::u16string units = ConvertUTF::UTF8toUTF16(text, aSize);
    if (units.size() > aSize) __builtin_trap();
    std::string again = ConvertUTF::UTF16toUTF8(units.data(), units.size());
    if (ConvertUTF::UTF8toUTF16(again.data(), again.size()) != units) __builtin_trap();
    // Valid input comes back byte for byte.
    if (units.find(u'\uFFFD') == std::u16string::npos && again != std::string(text, aSize)) __builtin_trap();
    return 0;
}
