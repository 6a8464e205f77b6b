// Feeds arbitrary bytes to the SPS reader as one NAL unit; a size it reports must be whole
// macroblocks within the legal range.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "H264SpsReader.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* aData, size_t aSize) {
    std::vector<unsigned char> unit(aData, aData + aSize);
    int width = -1, height = -1, fps = -1;
    if (h264_decode_sps(unit.data(), static_cast<unsigned>(unit.size()), width, height, fps) == 1) {
        if (width < 16 || height < 16 || width % 16 || height % 16 || width > 1055 * 16 || height > 1055 * 16 ||
            fps < 0) {
            __builtin_trap();
        }
    }
    return 0;
}
