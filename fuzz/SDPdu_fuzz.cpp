// Feeds arbitrary bytes to the share-data factory, whole and split over two segments, and re-encodes
// whatever it accepts.
#include <stddef.h>
#include <stdint.h>

#include "FuzzBlocks.h"
#include "sdpdu.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* aData, size_t aSize) {
    return FuzzFactory<CSDPduBase>(aData, aSize, &CSDPduBase::DecodePdu);
}
