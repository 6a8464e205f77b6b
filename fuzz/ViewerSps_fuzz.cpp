// Feeds arbitrary bytes to the viewer's SPS reader, with or without a start code; a size it reports
// lies in 1..65535 and nothing is read outside the given length.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "H264ParseSps.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* aData, size_t aSize) {
    // A copy of exactly the input's size, so that ASan sees every read past it.
    std::vector<char> unit(aData, aData + aSize);
    h264_sps_info sps = {};
    if (h264_parse_sps(unit.data(), static_cast<int>(unit.size()), &sps) == 1) {
        if (sps.width == 0 || sps.height == 0) __builtin_trap();
    }
    return 0;
}
