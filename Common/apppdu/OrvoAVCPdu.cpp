/*
 * Turns a received block into the message object its type byte names, and holds the encoding
 * shared by several messages. DecodePDU reads the type, looks it up in a constant table and lets
 * the matching entry create the object and decode the rest of the block. A new message class
 * becomes receivable only once it has an entry in that table.
 */
#include "OrvoAVCPdu.h"

#include <new>

#include "OrvoAVCAudioPdu.h"
#include "OrvoAVCMediaDataPdu.h"
#include "OrvoAVCVideoPdu.h"
#include "OrvoPduStream.h"
#include "RtDebug.h"

namespace {

typedef int (*AVCPduDecoder)(CRtMessageBlock& aMb, COrvoAVCPduBase*& aPdu);

// Decode is not virtual: each entry calls the body decoder of its own class.
template <class PduT>
int MakeAndDecode(CRtMessageBlock& aMb, COrvoAVCPduBase*& aPdu) {
    PduT* pdu = new (std::nothrow) PduT;
    RT_ASSERTE_RETURN(pdu, RT_ERROR_OUT_OF_MEMORY);
    // Handed over before decoding, so the caller can delete the object even when its body is cut
    // short.
    aPdu = pdu;
    return pdu->Decode(aMb);
}

struct AVCPduEntry {
    unsigned char type;
    AVCPduDecoder decode;
};

template <class PduT>
constexpr AVCPduEntry Entry() {
    // Brace initialisation rejects narrowing, so a PDU_TYPE that does not fit the type byte fails
    // to compile.
    return AVCPduEntry{PduT::PDU_TYPE, &MakeAndDecode<PduT>};
}

// Types 20 and 37 to 60 have no class.
AVCPduEntry const kAVCPduTypes[] = {
    Entry<COrvoAVCPduSpeakerActiveNotify>(),
    Entry<COrvoAVCPduSpeakerMuteRqst>(),
    Entry<COrvoAVCPduAudioCombineData>(),
    Entry<COrvoAVCPduVideoData>(),
    Entry<COrvoSvrSessRtcpSR>(),
    Entry<COrvoSvrSessRtcpRR>(),
    Entry<COrvoAVCPduSubScribe>(),
    Entry<COrvoAVCPduPassOrBackMicro>(),
    Entry<COrvoAVCPduNewSpeaker>(),
    Entry<COrvoAVCPduNewShow>(),
    Entry<COrvoAVCPduPopShow>(),
    Entry<COrvoAVAudioCodecChangRqst>(),
    Entry<COrvoAVCPduVideoLoop>(),
    Entry<COrvoAVCPduVideoParam>(),
    Entry<COrvoAVCPduVideoFilterParam>(),
    Entry<COrvoAVCPduVideoH323Indication>(),
    Entry<COrvoAVCPduVideoSyncIndication>(),
    Entry<COrvoAVCPduVoipParam>(),
    Entry<COrvoAVCPduVideoCtrlIndication>(),
    Entry<COrvoAVCPduStartVideoBFrame>(),
    Entry<COrvoAVCPduVideoParamInit>(),
    Entry<COrvoAVCPduVideoBanner>(),
    Entry<COrvoAVCPduVideoH323>(),
    Entry<COrvoAVCPduAVDeviceInfo>(),
    Entry<COrvoAVCPduPassOrBackMicroNotify>(),
    Entry<COrvoAvCloseVideo>(),
};

}  // namespace

int COrvoAVCPduBase::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb);
    os << m_Type;
    return os.GetResult();
}

int COrvoAVCPduBase::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb);
    is >> m_Type;
    return is.GetResult();
}

int COrvoAVCPduBase::DecodePDU(CRtMessageBlock& aMb, COrvoAVCPduBase*& aPdu) {
    aPdu = nullptr;
    // A plain base object takes the type byte off aMb, which leaves the block at the body, where
    // the members' own Decode starts.
    COrvoAVCPduBase head;
    if (RT_FAILED(head.Decode(aMb))) return RT_ERROR_FAILURE;
    for (AVCPduEntry const& entry : kAVCPduTypes) {
        if (entry.type == head.GetType()) return entry.decode(aMb, aPdu);
    }
    // An unlisted type is not an error: type 20 matches no entry, so the result is RT_OK with aPdu
    // still null, and callers must test the pointer as well.
    return RT_OK;
}

int COrvoAVCPduTwoIdFlag::Encode(CRtMessageBlock& aMb) const {
    // The type byte is written before the writer is constructed, and its result is passed in so
    // that GetResult can report that failure too.
    COrvoPduWriter os(aMb, COrvoAVCPduBase::Encode(aMb));
    os << m_FirstId << m_SecondId << m_nFlag;
    return os.GetResult();
}

int COrvoAVCPduTwoIdFlag::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb);
    is >> m_FirstId >> m_SecondId >> m_nFlag;
    return is.GetResult();
}
