/*
 * Encodes and decodes the units of the reliable TCP protocol and cuts a received byte stream back
 * into them. A unit is a type byte, a header whose length follows from that type and, for data, a
 * payload of the length the header gives. Feed runs the cutter in steps, for the type, the rest of
 * the header and the payload, with m_cType and m_bInPayload telling which comes next. A failure or
 * a disconnect unit stops the cutting until Reset.
 */
#include "RtRlbTcpPdu.h"

#include "RtByteStream.h"
#include "RtLog.h"
#include "RtMessageBlock.h"

namespace {

// Indexed by type from 'A', with the type byte counted: a connect request is 1 + 2 + 2 + 2 + 4 =
// 11. The cutter advances its byte count by this table, not by what Decode read, so a changed
// field needs its entry changed too.
unsigned char const kHeaderLengths[] = {11, 13, 1, 3, 5, 7, 7, 5};

int StreamResult(CRtByteStreamIntel const& aStream) {
    return aStream.IsGood() ? RT_OK : RT_ERROR_FAILURE;
}

// The ack stands between type and length, which makes these headers 7 bytes instead of 5.
bool CarriesAck(unsigned char aType) {
    return aType == RT_RLBTCP_PDU_DATA_WITH_ACK || aType == RT_RLBTCP_PDU_DATA_NEED_ACK;
}

bool IsData(unsigned char aType) {
    return aType == RT_RLBTCP_PDU_DATA || CarriesAck(aType);
}

CRtMessageBlock* LastSegment(CRtMessageBlock* aChain) {
    while (aChain->GetNext()) aChain = aChain->GetNext();
    return aChain;
}

}  // namespace

// Returns 0 for an unknown type. The cutter subtracts 1 for the type byte it has already read, so
// 0 has to be refused before that subtraction.
unsigned RtRlbTcpPduHeaderLength(unsigned char aType) {
    // Below 'A' the index wraps to a large value and is refused as well.
    unsigned index = static_cast<unsigned>(aType) - RT_RLBTCP_PDU_CONN_REQ;
    return index < sizeof(kHeaderLengths) ? kHeaderLengths[index] : 0;
}

// Compares the whole word, so a type with any further bit set yields "Unknown".
char const* RtRlbTcpConnTypeName(unsigned aConnType) {
    if (aConnType == RT_RLBTCP_CONNTYPE_PACKAGE) return "[Package-TCP]";
    if (aConnType == RT_RLBTCP_CONNTYPE_RELIABLE) return "[Reliable-TCP]";
    return "Unknown";
}

int CRtConnRlbTcpPduConnReq::Encode(CRtMessageBlock& aBlock) const {
    CRtByteStreamIntel stream(aBlock);
    stream << m_cType << m_wConnTypeHigh << m_wChannel << m_wAck << m_dwTicket;
    return StreamResult(stream);
}

// Encode writes the type byte but Decode does not read it: the cutter has consumed it to choose
// this class. The other units work the same way.
int CRtConnRlbTcpPduConnReq::Decode(CRtMessageBlock& aBlock) {
    CRtByteStreamIntel stream(aBlock);
    stream >> m_wConnTypeHigh >> m_wChannel >> m_wAck >> m_dwTicket;
    return StreamResult(stream);
}

int CRtConnRlbTcpPduConnResp::Encode(CRtMessageBlock& aBlock) const {
    CRtByteStreamIntel stream(aBlock);
    stream << m_cType << m_nResult << m_wChannel << m_wAck << m_dwTicket;
    return StreamResult(stream);
}

int CRtConnRlbTcpPduConnResp::Decode(CRtMessageBlock& aBlock) {
    CRtByteStreamIntel stream(aBlock);
    stream >> m_nResult >> m_wChannel >> m_wAck >> m_dwTicket;
    return StreamResult(stream);
}

int CRtConnRlbTcpPduDisconn::Encode(CRtMessageBlock& aBlock) const {
    CRtByteStreamIntel stream(aBlock);
    stream << m_cType;
    return StreamResult(stream);
}

int CRtConnRlbTcpPduKeepalive::Encode(CRtMessageBlock& aBlock) const {
    CRtByteStreamIntel stream(aBlock);
    stream << m_cType << m_wAck;
    return StreamResult(stream);
}

int CRtConnRlbTcpPduKeepalive::Decode(CRtMessageBlock& aBlock) {
    CRtByteStreamIntel stream(aBlock);
    stream >> m_wAck;
    return StreamResult(stream);
}

int CRtConnRlbTcpPduRtt::Encode(CRtMessageBlock& aBlock) const {
    CRtByteStreamIntel stream(aBlock);
    stream << m_cType << m_dwTimeStamp;
    return StreamResult(stream);
}

int CRtConnRlbTcpPduRtt::Decode(CRtMessageBlock& aBlock) {
    CRtByteStreamIntel stream(aBlock);
    stream >> m_dwTimeStamp;
    return StreamResult(stream);
}

// The length goes out as SetPayload was given it and is not measured from the chain. If the two
// differ, the receiver cuts the following units at the wrong place.
int CRtConnRlbTcpPduData::Encode(CRtMessageBlock& aBlock) const {
    CRtByteStreamIntel stream(aBlock);
    stream << m_cType;
    if (!IsData(m_cType)) return StreamResult(stream);
    if (CarriesAck(m_cType)) stream << m_wAck;
    stream << m_dwLength;
    if (!stream.IsGood()) return RT_ERROR_FAILURE;
    if (m_pPayload) aBlock.Append(m_pPayload);
    return RT_OK;
}

// Leaves the payload in aBlock and does not judge the length; ReadDataHeader applies the limit.
int CRtConnRlbTcpPduData::DecodeFixLength(CRtMessageBlock& aBlock) {
    if (!IsData(m_cType)) return RT_ERROR_FAILURE;
    CRtByteStreamIntel stream(aBlock);
    if (CarriesAck(m_cType)) stream >> m_wAck;
    stream >> m_dwLength;
    return StreamResult(stream);
}

// Takes ownership of aPayload. The old payload is destroyed first, so the chain already held must
// not be passed in again.
void CRtConnRlbTcpPduData::SetPayload(CRtMessageBlock* aPayload, unsigned int aLength) {
    ReleasePayload();
    m_pPayload = aPayload;
    m_dwLength = aLength;
}

void CRtConnRlbTcpPduData::ReleasePayload() {
    if (m_pPayload) m_pPayload->DestroyChained();
    m_pPayload = nullptr;
}

// Accepts pieces of any size, and aData stays the caller's. A failure is returned again on each
// later call, while bytes arriving after a disconnect unit are ignored with RT_OK.
int CRtRlbTcpStreamCutter::Feed(CRtMessageBlock& aData) {
    if (RT_FAILED(m_nResult)) return m_nResult;
    if (m_bEnded) return RT_OK;
    // With nothing kept the units are cut from the lent bytes themselves: only what is left of an
    // unfinished unit is copied.
    bool const inPlace = !m_bFeeding && !m_pChain && !aData.GetNext();
    if (!inPlace && !Keep(aData, false)) return m_nResult;
    // Fed from inside a sink call: the loop below is running already and cuts these bytes too.
    if (m_bFeeding) return RT_OK;
    m_bFeeding = true;
    if (inPlace) CutInPlace(aData);
    while (CutNext()) {
    }
    m_bFeeding = false;
    return m_nResult;
}

// Appends a duplicate of aData to the kept chain, or puts it in front when older bytes must be cut
// first. Empty input succeeds without creating a segment.
bool CRtRlbTcpStreamCutter::Keep(CRtMessageBlock const& aData, bool aInFront) {
    unsigned length = aData.GetChainedLength();
    if (!length) return true;
    CRtMessageBlock* copy = aData.DuplicateChained();
    if (!copy) {
        RT_ERROR_TRACE_THIS("CRtRlbTcpStreamCutter::Feed, can't keep received data, len=" << length);
        return Fail(RT_ERROR_OUT_OF_MEMORY);
    }
    if (!m_pChain) {
        m_pChain = copy;
        m_pTail = LastSegment(copy);
    } else if (aInFront) {
        copy->Append(m_pChain);
        m_pChain = copy;
    } else {
        // ReadPayload clears the tail after taking segments away, so it is looked up again here
        // when needed.
        if (!m_pTail) m_pTail = LastSegment(m_pChain);
        m_pTail->Append(copy);
        m_pTail = LastSegment(copy);
    }
    m_dwLength += length;
    return true;
}

// Each step gets exactly the bytes it reads as its chain, so that the chain is empty again before
// the step calls the sink and no lent byte stays behind.
void CRtRlbTcpStreamCutter::CutInPlace(CRtMessageBlock& aData) {
    char* pos = aData.GetTopLevelReadPtr();
    unsigned left = aData.GetTopLevelLength();
    // Reset also clears m_bEnded and m_nResult, so only this count shows that the sink reset the
    // cutter during a step.
    unsigned const resets = m_nResets;
    for (;;) {
        // Reset, ended or failed from inside the sink: the rest of these bytes is not looked at.
        if (resets != m_nResets || m_bEnded || RT_FAILED(m_nResult)) return;
        // Fed from inside the sink: those bytes follow the rest of these.
        if (m_pChain) break;
        unsigned const need = NextNeed();
        // With 12 bytes holding a 5-byte data header and the start of a 10-byte payload, the steps
        // take 1 and 4, then 10 > 7 stops here and 7 bytes are kept. A step needing nothing when
        // nothing is left, such as a final "C", is finished by the loop in Feed.
        if (need > left || !left) break;
        if (!need) {
            CutNext();
            continue;
        }
        CRtMessageBlock piece(need, pos, CRtMessageBlock::WRAPS_CALLER_DATA, need);
        pos += need;
        left -= need;
        m_pChain = &piece;
        m_dwLength = need;
        CutNext();
    }
    CRtMessageBlock rest(left, pos, CRtMessageBlock::WRAPS_CALLER_DATA, left);
    Keep(rest, true);
}

// Gives 0 for the header step of a disconnect unit and for an empty payload; those steps run
// without a chain.
unsigned CRtRlbTcpStreamCutter::NextNeed() const {
    if (!m_cType) return 1;
    if (!m_bInPayload) return RtRlbTcpPduHeaderLength(m_cType) - 1;
    return m_dwPayloadLength;
}

void CRtRlbTcpStreamCutter::Reset() {
    ++m_nResets;
    DropBuffer();
    UnitDone();
    m_bEnded = false;
    m_nResult = RT_OK;
}

// Every step finishes with the cutter's own state before it calls the sink, and reads nothing of
// it afterwards, so that the sink may reset or feed the cutter.
bool CRtRlbTcpStreamCutter::CutNext() {
    if (m_bEnded || RT_FAILED(m_nResult)) return false;
    if (!m_cType) return ReadType();
    if (!m_bInPayload) return ReadHeader();
    return ReadPayload();
}

// The type is remembered in m_cType, so a header split over several receives resumes at
// ReadHeader.
bool CRtRlbTcpStreamCutter::ReadType() {
    if (!m_dwLength) return false;
    unsigned char type = 0;
    m_pChain->Read(&type, 1);
    Consumed(1);
    m_cType = type;
    if (!RtRlbTcpPduHeaderLength(type)) return Fail(RT_ERROR_NETWORK_RLBTCP_INVALID_PDU);
    return true;
}

bool CRtRlbTcpStreamCutter::ReadHeader() {
    unsigned need = RtRlbTcpPduHeaderLength(m_cType) - 1;
    if (m_dwLength < need) return false;
    switch (m_cType) {
        case RT_RLBTCP_PDU_CONN_REQ:
            return ReadControl<CRtConnRlbTcpPduConnReq>(need, &IRtRlbTcpStreamSink::OnRecvConnReq);
        case RT_RLBTCP_PDU_CONN_RESP:
            return ReadControl<CRtConnRlbTcpPduConnResp>(need, &IRtRlbTcpStreamSink::OnRecvConnResp);
        case RT_RLBTCP_PDU_KEEPALIVE:
            return ReadControl<CRtConnRlbTcpPduKeepalive>(need, &IRtRlbTcpStreamSink::OnRecvKeepalive);
        case RT_RLBTCP_PDU_RTT:
            return ReadControl<CRtConnRlbTcpPduRtt>(need, &IRtRlbTcpStreamSink::OnRecvRtt);
        case RT_RLBTCP_PDU_DISCONN:
            // The peer is gone: whatever it sent behind is not looked at.
            DropBuffer();
            UnitDone();
            // Set before the sink call, so that a Reset made inside OnRecvDisconn is not
            // overwritten.
            m_bEnded = true;
            m_pSink->OnRecvDisconn();
            return true;
        default:
            return ReadDataHeader(need);
    }
}

// Shared by the control units that have fields: the handler's parameter type must match Pdu, whose
// Decode reads the aNeed bytes after the type.
template <class Pdu>
bool CRtRlbTcpStreamCutter::ReadControl(unsigned aNeed, void (IRtRlbTcpStreamSink::*aHandler)(Pdu const&)) {
    Pdu pdu;
    int rv = pdu.Decode(*m_pChain);
    Consumed(aNeed);
    if (RT_FAILED(rv)) return Fail(RT_ERROR_NETWORK_RLBTCP_INVALID_PDU);
    UnitDone();
    (m_pSink->*aHandler)(pdu);
    return true;
}

bool CRtRlbTcpStreamCutter::ReadDataHeader(unsigned aNeed) {
    CRtConnRlbTcpPduData header(m_cType);
    int rv = header.DecodeFixLength(*m_pChain);
    Consumed(aNeed);
    if (RT_FAILED(rv)) return Fail(RT_ERROR_NETWORK_RLBTCP_INVALID_PDU);
    // Checked before waiting for the payload, because its bytes are kept until the full length has
    // arrived.
    if (header.m_dwLength > RT_RLBTCP_MAX_UNIT_LENGTH) {
        RT_WARNING_TRACE_THIS("CRtRlbTcpStreamCutter::ReadDataHeader, unit too long, type="
                              << static_cast<char>(m_cType) << " len=" << header.m_dwLength
                              << " max=" << RT_RLBTCP_MAX_UNIT_LENGTH);
        return Fail(RT_ERROR_NETWORK_RLBTCP_INVALID_PDU);
    }
    m_bInPayload = true;
    m_dwPayloadLength = header.m_dwLength;
    // The ack is reported as soon as the header is complete, possibly well before the payload and
    // its OnRecvData.
    if (CarriesAck(m_cType)) m_pSink->OnRecvDataAck(header.m_wAck);
    return true;
}

bool CRtRlbTcpStreamCutter::ReadPayload() {
    if (m_dwLength < m_dwPayloadLength) return false;
    // Copied because UnitDone clears m_cType before the sink is told the type.
    unsigned char type = m_cType;
    CRtMessageBlock* message = nullptr;
    if (m_dwPayloadLength) {
        CRtMessageBlock* rest = nullptr;
        if (m_dwPayloadLength < m_dwLength) {
            // Splits off what follows this payload: with 25 bytes held and a payload of 10, rest
            // keeps 15 and m_dwLength drops to 15.
            rest = m_pChain->Disjoint(m_dwPayloadLength);
            if (!rest) {
                RT_ERROR_TRACE_THIS(
                    "CRtRlbTcpStreamCutter::ReadPayload, can't split, len=" << m_dwPayloadLength);
                return Fail(RT_ERROR_OUT_OF_MEMORY);
            }
        }
        message = m_pChain;
        m_pChain = rest;
        m_pTail = nullptr;
        m_dwLength -= m_dwPayloadLength;
    }
    UnitDone();
    if (message) {
        // The message has left the chain, so a Reset inside the sink cannot free it. It is
        // destroyed right after the call, so the sink must not keep a pointer to it.
        m_pSink->OnRecvData(*message, type);
        message->DestroyChained();
    } else {
        // A data unit of length 0 still reaches the sink, as an empty block.
        CRtMessageBlock empty(0u);
        m_pSink->OnRecvData(empty, type);
    }
    return true;
}

// Needs a chain to be present, so steps that read no bytes do not call it.
void CRtRlbTcpStreamCutter::Consumed(unsigned aCount) {
    m_dwLength -= aCount;
    // Segments read to their end are freed as soon as they are.
    m_pChain = m_pChain->ReclaimGarbage();
    if (!m_pChain) m_pTail = nullptr;
}

// Returns false so that a step can return it directly and end the loop. The result stays until
// Reset.
bool CRtRlbTcpStreamCutter::Fail(int aResult) {
    m_nResult = aResult;
    DropBuffer();
    return false;
}

void CRtRlbTcpStreamCutter::DropBuffer() {
    if (m_pChain) m_pChain->DestroyChained();
    m_pChain = nullptr;
    m_pTail = nullptr;
    m_dwLength = 0;
}

// A zero m_cType means that the next byte starts a new unit.
void CRtRlbTcpStreamCutter::UnitDone() {
    m_cType = 0;
    m_bInPayload = false;
    m_dwPayloadLength = 0;
}
