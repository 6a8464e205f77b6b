// Feeds arbitrary bytes to both IM-server factories, whole and split over two segments, re-encodes
// whatever they accept and releases it; the raw wrapper of the IM connection reads the same bytes.
#include <stddef.h>
#include <stdint.h>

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

// Each reader gets its own blocks, both wrapping the fuzzer's buffer unchanged, so a read past its
// end is caught.
template <void (*ReadT)(CRtMessageBlock&)>
void ReadWholeAndSplit(char const* aData, unsigned aSize) {
    CRtMessageBlock whole(aSize, aData, 0, aSize);
    ReadT(whole);

    unsigned half = aSize / 2;
    CRtMessageBlock head(half, aData, 0, half);
    CRtMessageBlock tail(aSize - half, aData + half, 0, aSize - half);
    head.Append(&tail);
    ReadT(head);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* aData, size_t aSize) {
    char const* data = reinterpret_cast<char const*>(aData);
    unsigned size = static_cast<unsigned>(aSize);
    ReadWholeAndSplit<DecodeAndReencode<CZQImPdu>>(data, size);
    ReadWholeAndSplit<DecodeAndReencode<CZQBasePdu>>(data, size);
    ReadWholeAndSplit<Unwrap>(data, size);
    return 0;
}
