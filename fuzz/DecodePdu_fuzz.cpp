// Feeds arbitrary bytes to the session-server factory, whole and split over two segments, and
// re-encodes whatever it accepts.
#include <stddef.h>
#include <stdint.h>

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
    // Both wrap the fuzzer's buffer unchanged, so a read past its end is caught.
    CRtMessageBlock whole(size, data, 0, size);
    DecodeAndReencode(whole);

    unsigned half = size / 2;
    CRtMessageBlock head(half, data, 0, half);
    CRtMessageBlock tail(size - half, data + half, 0, size - half);
    head.Append(&tail);
    DecodeAndReencode(head);
    return 0;
}
