/*
 * Encodes, decodes and recognises the speed record message. The base class handles the leading
 * type and its result is passed to the stream that handles the text, so both parts share one
 * outcome. DecodePdu only peeks at the type, because the message's own Decode reads it again from
 * the start.
 */
#include "PingSvrPdu.h"

#include <new>
#include <utility>

#include "OrvoPduStream.h"
#include "RtLog.h"

CClientNetSpeedRecordToPingSvr::CClientNetSpeedRecordToPingSvr() : CPingSvrPduBase(PDU_TYPE) {}

CClientNetSpeedRecordToPingSvr::CClientNetSpeedRecordToPingSvr(CRtString aRecord)
    : CPingSvrPduBase(PDU_TYPE), m_strRecord(std::move(aRecord)) {}

int CClientNetSpeedRecordToPingSvr::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, CPingSvrPduBase::Encode(aMb));
    os << m_strRecord;
    return os.GetResult();
}

int CClientNetSpeedRecordToPingSvr::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, CPingSvrPduBase::Decode(aMb));
    is >> m_strRecord;
    return is.GetResult();
}

int CClientNetSpeedRecordToPingSvr::GetLength() const {
    // An empty text gives 4 bytes: 2 for the type and 2 for the string's length field.
    return CPingSvrPduBase::GetLength() + COrvoPduWriter::StringLength(m_strRecord);
}

int CPingServerPduDecoder::DecodePdu(CRtMessageBlock& aMb, CPingSvrPduBase*& aPdu) {
    aPdu = nullptr;
    unsigned short type = 0;  // a block too short for the type is an unknown type
    // The result can be ignored: a failed peek leaves type at 0, which the comparison below
    // rejects with the block unread.
    CPingSvrPduBase::PeekType(aMb, type);
    if (type != CClientNetSpeedRecordToPingSvr::PDU_TYPE) {
        RT_WARNING_TRACE("CPingSvrPduBase::DecodePdu, unknown pdu type! type=" << type);
        return RT_ERROR_NO_SUCH_PING_SVR_PDU;
    }
    return CreateAndDecodePdu([] { return new (std::nothrow) CClientNetSpeedRecordToPingSvr; }, aMb, aPdu);
}
