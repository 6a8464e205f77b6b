// Feeds arbitrary bytes to the controller-ping decoder, whole and split over two segments,
// re-encodes whatever it accepts and releases it.
#include <stddef.h>
#include <stdint.h>

#include "FuzzBlocks.h"
#include "GcPdu.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* aData, size_t aSize) {
    return FuzzFactory<CGcPduBase>(aData, aSize, &CGcClientPduDecoder::DecodePdu);
}
