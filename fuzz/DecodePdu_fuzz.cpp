// Feeds arbitrary bytes to the session-server factory, whole and split over two segments, and
// re-encodes whatever it accepts.
#include <stddef.h>
#include <stdint.h>

#include "FuzzBlocks.h"
#include "OrvoSvrPduBase.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* aData, size_t aSize) {
    return FuzzFactory<COrvoSvrPduBase>(aData, aSize, &COrvoSvrPduBase::DecodePdu);
}
