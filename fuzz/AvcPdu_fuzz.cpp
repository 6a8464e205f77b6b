// Feeds arbitrary bytes to the audio/video control factory, whole and split over two segments,
// and re-encodes whatever it decodes; a member handed over after a failed body is deleted too.
#include <stddef.h>
#include <stdint.h>

#include <memory>

#include "FuzzBlocks.h"
#include "OrvoAVCAudioPdu.h"
#include "OrvoAVCMediaDataPdu.h"
#include "OrvoAVCPdu.h"
#include "OrvoAVCVideoPdu.h"
#include "RtMessageBlock.h"

namespace {

// Encode is not virtual: the member is re-encoded through its own class.
template <class PduT>
bool Reencode(COrvoAVCPduBase& aPdu) {
    if (aPdu.GetType() != PduT::PDU_TYPE) return false;
    PduT& pdu = static_cast<PduT&>(aPdu);
    CRtMessageBlock out(static_cast<unsigned>(pdu.GetLength()));
    pdu.Encode(out);
    // Payload segments that Encode linked behind the head belong to the chain.
    out.DestroyChained();
    return true;
}

template <class... PduTs>
void ReencodeAny(COrvoAVCPduBase& aPdu) {
    (Reencode<PduTs>(aPdu) || ...);
}

void Walk(COrvoAVCPduBase& aPdu) {
    if (aPdu.GetType() == COrvoAVCPduAudioCombineData::PDU_TYPE) {
        CRtString packet;
        unsigned short length = 0;
        auto& combined = static_cast<COrvoAVCPduAudioCombineData&>(aPdu);
        while (combined.GetPacket(packet, length) == RT_OK) {
        }
    } else if (aPdu.GetType() == COrvoAVCPduVideoData::PDU_TYPE) {
        COrvoSID source;
        static_cast<COrvoAVCPduVideoData&>(aPdu).GetSrcId(source);
    }
}

void DecodeAndReencode(CRtMessageBlock& aBlock) {
    COrvoAVCPduBase* decoded = nullptr;
    int rv = COrvoAVCPduBase::DecodePDU(aBlock, decoded);
    std::unique_ptr<COrvoAVCPduBase> pdu(decoded);
    if (rv != RT_OK || !pdu) return;
    Walk(*pdu);
    ReencodeAny<COrvoAVCPduSpeakerActiveNotify, COrvoAVCPduSpeakerMuteRqst, COrvoAVCPduAudioCombineData,
                COrvoAVCPduVideoData, COrvoSvrSessRtcpSR, COrvoSvrSessRtcpRR, COrvoAVCPduSubScribe,
                COrvoAVCPduPassOrBackMicro, COrvoAVCPduNewSpeaker, COrvoAVCPduNewShow, COrvoAVCPduPopShow,
                COrvoAVAudioCodecChangRqst, COrvoAVCPduVideoLoop, COrvoAVCPduVideoParam,
                COrvoAVCPduVideoFilterParam, COrvoAVCPduVideoH323Indication, COrvoAVCPduVideoSyncIndication,
                COrvoAVCPduVoipParam, COrvoAVCPduVideoCtrlIndication, COrvoAVCPduStartVideoBFrame,
                COrvoAVCPduVideoParamInit, COrvoAVCPduVideoBanner, COrvoAVCPduVideoH323,
                COrvoAVCPduAVDeviceInfo, COrvoAVCPduPassOrBackMicroNotify, COrvoAvCloseVideo>(*pdu);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* aData, size_t aSize) {
    char const* data = reinterpret_cast<char const*>(aData);
    unsigned size = static_cast<unsigned>(aSize);
    ReadWholeAndSplit(data, size, &DecodeAndReencode);
    return 0;
}
