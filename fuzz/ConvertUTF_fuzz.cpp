// UTF-16LE bytes to UTF-8 into a target of a chosen size: never a write outside the target, and with
// room enough the result is 0 or a cut surrogate pair.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "ConvertUTF.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* aData, size_t aSize) {
    if (aSize < 1) return 0;
    size_t targetBytes = aData[0];
    char const* source = reinterpret_cast<char const*>(aData + 1);
    int sourceBytes = static_cast<int>(aSize - 1);
    // Exactly sized, so the sanitizer sees any write past the end.
    std::vector<char> target(targetBytes);
    int result = ConvertUTF::UTF16toUTF8(source, sourceBytes, target.data(), static_cast<int>(targetBytes));
    if (result < 0 || result > 2) __builtin_trap();
    std::vector<char> roomy(static_cast<size_t>(sourceBytes) * 2 + 1);
    result = ConvertUTF::UTF16toUTF8(source, sourceBytes, roomy.data(), static_cast<int>(roomy.size()));
    if (result != ConvertUTF::UTF_OK && result != ConvertUTF::UTF_SOURCE_EXHAUSTED) __builtin_trap();
    return 0;
}
