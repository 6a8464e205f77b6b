/*
 * Turns a received block into a conference message object. DecodePdu reads the leading type byte
 * with a plain base object, looks the type up in a table and runs the entry's function, which
 * builds the class and decodes the rest of the same block. The reads must keep that order, because
 * a message's own Decode expects the type byte to be gone already.
 */
#include "OrvoConfPdu.h"

#include <new>

#include "OrvoConfMsgPdu.h"
#include "OrvoConfRecognitionPdu.h"
#include "OrvoPduStream.h"
#include "RtDebug.h"
#include "RtLog.h"

namespace {

typedef int (*ConfPduDecoder)(CRtMessageBlock& aMb, COrvoConfPduBase*& aPdu);

// Decode is not virtual: each entry calls the body decoder of its own class.
template <class PduT>
int MakeAndDecode(CRtMessageBlock& aMb, COrvoConfPduBase*& aPdu) {
    PduT* pdu = new (std::nothrow) PduT;
    RT_ASSERTE_RETURN(pdu, RT_ERROR_OUT_OF_MEMORY);
    // aPdu is set before Decode runs, so that after a failed decode DecodePdu still has the object
    // and can delete it.
    aPdu = pdu;
    return pdu->Decode(aMb);
}

struct ConfPduEntry {
    unsigned char type;
    ConfPduDecoder decode;
};

// The key comes from the class's own PDU_TYPE, so a table line names only the class.
template <class PduT>
constexpr ConfPduEntry Entry() {
    return ConfPduEntry{static_cast<unsigned char>(PduT::PDU_TYPE), &MakeAndDecode<PduT>};
}

// Types 26 to 29 have no class.
ConfPduEntry const kConfPduTypes[] = {
    Entry<COrvoConfChannRqst>(),
    Entry<COrvoConfChannRspn>(),
    Entry<COrvoConfOptRqst>(),
    Entry<COrvoConfOptRspn>(),
    Entry<COrvoconfRostNum>(),
    Entry<COrvoConfTipsInfo>(),
    Entry<COrvoConfNeedCreateSession>(),
    Entry<COrvoConfMsg>(),
    Entry<COrvoConfUTPhone>(),
    Entry<COrvoTransparentData>(),
    Entry<CQISRData>(),
    Entry<CIDOCRRqst>(),
    Entry<CIDOCRRspn>(),
    Entry<CIDFaceRqst>(),
    Entry<CIDFaceRspn>(),
    Entry<COrvoConfLiveRqst>(),
    Entry<COrvoConfLiveRspn>(),
};

ConfPduEntry const* FindEntry(unsigned char aType) {
    for (ConfPduEntry const& entry : kConfPduTypes) {
        if (entry.type == aType) return &entry;
    }
    return nullptr;
}

}  // namespace

int COrvoConfPduBase::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb);
    os << m_Type;
    return os.GetResult();
}

int COrvoConfPduBase::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb);
    is >> m_Type;
    return is.GetResult();
}

int COrvoConfPduBase::DecodePdu(CRtMessageBlock& aMb, COrvoConfPduBase*& aPdu) {
    aPdu = nullptr;
    // An empty block leaves the default type, which has no class.
    COrvoConfPduBase head;
    head.Decode(aMb);
    // Widened to unsigned so that the trace shows a number such as 26 and not a character.
    unsigned type = head.GetType();
    ConfPduEntry const* entry = FindEntry(head.GetType());
    if (!entry) {
        RT_ERROR_TRACE("COrvoConfPduBase::DecodePdu, have no such pdu, pdu type= " << type);
        return RT_OK;
    }
    COrvoConfPduBase* pdu = nullptr;
    int rv = entry->decode(aMb, pdu);
    if (RT_SUCCEEDED(rv)) {
        aPdu = pdu;
        return RT_OK;
    }
    // pdu is still null when the allocation failed; there is then nothing to delete and rv is
    // RT_ERROR_OUT_OF_MEMORY.
    if (pdu) {
        RT_ERROR_TRACE("COrvoConfPduBase::DecodePdu, can't decode this pdu, type= " << type);
        delete pdu;
    }
    return rv;
}
