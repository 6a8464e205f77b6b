// Feeds arbitrary bytes to both IM-server factories, whole and split over two segments, re-encodes
// whatever they accept and releases it; the raw wrapper of the IM connection reads the same bytes.
#include <stddef.h>
#include <stdint.h>

#include "FuzzBlocks.h"
#include "RtMessageBlock.h"
#include "ZQImPdu.h"

namespace {

template <class RootT>
void DecodeAndReencode(CRtMessageBlock& aBlock) {
    RootT* pdu = nullptr;
    if (RootT::DecodePdu(aBlock, pdu) != RT_OK) return;
    CRtMessageBlock out(static_cast<unsigned>(pdu->GetLength()));
    pdu->Encode(out);
    out.DestroyChained();
    pdu->ReleaseReference();
}

void Unwrap(CRtMessageBlock& aBlock) {
    CZQPdu raw;
    raw.Decode(aBlock);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* aData, size_t aSize) {
    char const* data = reinterpret_cast<char const*>(aData);
    unsigned size = static_cast<unsigned>(aSize);
    // Each reader gets its own blocks.
    ReadWholeAndSplit(data, size, &DecodeAndReencode<CZQImPdu>);
    ReadWholeAndSplit(data, size, &DecodeAndReencode<CZQBasePdu>);
    ReadWholeAndSplit(data, size, &Unwrap);
    return 0;
}
