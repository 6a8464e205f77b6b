#include "RtSystemErrorInfo.h"

#include <stdio.h>
#include <string.h>

namespace {

constexpr size_t kErrorInfoSize = 1024;

// strerror_r comes in two flavours (XSI returns int, GNU returns the text); both are thread safe.
[[maybe_unused]] char const* PickMessage(int aResult, char const* aBuffer) {
    return aResult == 0 ? aBuffer : "Unknown error";
}
[[maybe_unused]] char const* PickMessage(char const* aResult, char const*) {
    return aResult;
}

}  // namespace

CRtString RtGetSystemErrorInfo(int aErr) {
    char message[kErrorInfoSize] = {0};
    char const* text = PickMessage(::strerror_r(aErr, message, sizeof(message)), message);
    char info[kErrorInfoSize] = {0};
    ::snprintf(info, sizeof(info), "%d:%s", aErr, text);
    return CRtString(info);
}
