// Feeds arbitrary bytes to the controller-ping decoder, whole and split over two segments,
// re-encodes whatever it accepts and releases it.
#include <stddef.h>
#include <stdint.h>

#include "FuzzBlocks.h"
#include "GcPdu.h"
#include "RtMessageBlock.h"

namespace {

void DecodeAndReencode(CRtMessageBlock& aBlock) {
    CGcPduBase* pdu = nullptr;
    if (CGcClientPduDecoder::DecodePdu(aBlock, pdu) != RT_OK) return;
    CRtMessageBlock out(static_cast<unsigned>(pdu->GetLength()));
    pdu->Encode(out);
    // The appended block that Encode linked behind the fields belongs to the chain.
    out.DestroyChained();
    pdu->ReleaseReference();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* aData, size_t aSize) {
    char const* data = reinterpret_cast<char const*>(aData);
    unsigned size = static_cast<unsigned>(aSize);
    ReadWholeAndSplit(data, size, &DecodeAndReencode);
    return 0;
}
