// Feeds arbitrary bytes to the conference-message factory, whole and split over two segments, and
// re-encodes whatever it decodes.
#include <stddef.h>
#include <stdint.h>

#include <memory>

#include "FuzzBlocks.h"
#include "OrvoConfMsgPdu.h"
#include "OrvoConfPdu.h"
#include "OrvoConfRecognitionPdu.h"
#include "RtMessageBlock.h"

namespace {

// Encode is not virtual: the message is re-encoded through its own class.
template <class PduT>
bool Reencode(COrvoConfPduBase& aPdu) {
    if (aPdu.GetType() != PduT::PDU_TYPE) return false;
    PduT& pdu = static_cast<PduT&>(aPdu);
    CRtMessageBlock out(static_cast<unsigned>(pdu.GetLength()));
    pdu.Encode(out);
    // Payload segments that Encode linked behind the head belong to the chain.
    out.DestroyChained();
    return true;
}

template <class... PduTs>
void ReencodeAny(COrvoConfPduBase& aPdu) {
    (Reencode<PduTs>(aPdu) || ...);
}

void DecodeAndReencode(CRtMessageBlock& aBlock) {
    COrvoConfPduBase* decoded = nullptr;
    int rv = COrvoConfPduBase::DecodePdu(aBlock, decoded);
    std::unique_ptr<COrvoConfPduBase> pdu(decoded);
    // A failed body is deleted by the factory.
    if (rv != RT_OK && pdu) __builtin_trap();
    if (!pdu) return;
    ReencodeAny<COrvoConfChannRqst, COrvoConfChannRspn, COrvoConfOptRqst, COrvoConfOptRspn, COrvoconfRostNum,
                COrvoConfTipsInfo, COrvoConfNeedCreateSession, COrvoConfMsg, COrvoConfUTPhone,
                COrvoTransparentData, CQISRData, CIDOCRRqst, CIDOCRRspn, CIDFaceRqst, CIDFaceRspn,
                COrvoConfLiveRqst, COrvoConfLiveRspn>(*pdu);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* aData, size_t aSize) {
    char const* data = reinterpret_cast<char const*>(aData);
    unsigned size = static_cast<unsigned>(aSize);
    ReadWholeAndSplit(data, size, &DecodeAndReencode);
    return 0;
}
