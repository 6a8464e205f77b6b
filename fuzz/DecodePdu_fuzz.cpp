// Feeds arbitrary bytes to the session-server factory, whole and split over two segments, and
// re-encodes whatever it accepts.
#include <stddef.h>
#include <stdint.h>

#include "FuzzBlocks.h"
#include "OrvoSvrPduBase.h"
#include "RtMessageBlock.h"

namespace {

void DecodeAndReencode(CRtMessageBlock& aBlock) {
    COrvoSvrPduBase* pdu = nullptr;
    if (COrvoSvrPduBase::DecodePdu(aBlock, pdu) != RT_OK) return;
    CRtMessageBlock out(static_cast<unsigned>(pdu->GetLength()));
    pdu->Encode(out);
    // Payload segments that Encode linked behind the head belong to the chain.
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
