// Arbitrary bytes as a join-parameter XML: parsed, then copied into the join state.
#include <stddef.h>
#include <stdint.h>

#include <climits>

#include "JoinParam.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* aData, size_t aSize) {
    if (aSize > INT_MAX) return 0;
    CJoinParamMap params;
    CJoinParam::ParseJoinParamXml(reinterpret_cast<char const*>(aData), static_cast<int>(aSize), params);
    CJoinParam param;
    param.SetConfParam(params, aSize % 2 == 0);
    return 0;
}
