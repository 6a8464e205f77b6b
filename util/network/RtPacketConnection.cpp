/*
 * Turns a byte stream into whole messages and back. SendData puts a length before the payload and
 * passes both to the lower transport; what that leaves waits in m_pPendingSend until OnSend.
 * Received bytes are copied into a chain of segments, from which Parse_i, by turns of ReadHeader_i
 * and Deliver_i, cuts one packet at a time for the upper sink. A fault in the received stream and
 * a disconnect from below both end in Close_i. CPkgSender reports how the making of the connection
 * went to the sink of its connector or acceptor.
 */
#include "RtPacketConnection.h"

#include <algorithm>
#include <new>

#include "RtByteStream.h"
#include "RtDebug.h"
#include "RtMessageBlock.h"

namespace {

typedef CRtMutexGuardT<CRtMutexThreadRecursive> CGuard;

// Backdated past any reconnect window, so that a sweep over connections drops this one at once.
constexpr long kDisconnBackdateSec = 90;
// Smallest receive segment: small reads share one instead of each costing a block of its own.
constexpr uint32_t kRecvSegmentSize = 4096;
// What the connection gives its lower transport when it ends the connection, and its upper sink
// when the stream itself is at fault.
constexpr int kEndReason = RT_ERROR_NETWORK_CONNECT_ERROR;

// Null for a null chain, so an emptied receive chain gets a null tail.
CRtMessageBlock* LastOf(CRtMessageBlock* aChain) {
    while (aChain && aChain->GetNext()) aChain = aChain->GetNext();
    return aChain;
}

}  // namespace

CPkgSender::CPkgSender()
    : m_pConnector(nullptr),
      m_pfnConnectorSink(nullptr),
      m_pfnAcceptorSink(nullptr),
      m_disconnTimestamp(CRtTimeValue::GetTimeOfDay()) {}

CPkgSender::~CPkgSender() = default;

// A connector takes precedence over an acceptor. Each id must go with its own function pointer,
// because that function casts the id back to the concrete type it was set with.
void CPkgSender::IndicateUpper(int aResult) {
    IRtAcceptorConnectorId* pId = m_pConnector;
    UpperSinkFn pfnSink = m_pfnConnectorSink;
    if (!pId) {
        pId = m_pAcceptor.Get();
        pfnSink = m_pfnAcceptorSink;
    }
    if (!pId) return;
    if (IRtAcceptorConnectorSink* pSink = pfnSink(pId))
        pSink->OnConnectIndication(aResult, RT_SUCCEEDED(aResult) ? this : nullptr, pId);
}

void CPkgSender::StampDisconnect() {
    // A disconnect at second 1000 is stamped 910.
    m_disconnTimestamp = CRtTimeValue::GetTimeOfDay() - CRtTimeValue(kDisconnBackdateSec);
}

CLenPkgConn::CLenPkgConn(unsigned aType)
    : m_pPendingSend(nullptr),
      m_pRecvChain(nullptr),
      m_pRecvTail(nullptr),
      m_dwRecvLength(0),
      m_dwNeededLength(RT_PACKET_HEADER_LENGTH),
      m_dwPacketLength(0) {
    (void)aType;
    m_wStatus = STATUS_MADE;
}

CLenPkgConn::~CLenPkgConn() {
    m_Timer.Cancel();
    DestroyChains_i();
    CGuard guard(m_Mutex);
    Release();
}

// Once the checks are passed the packet counts as taken, unless memory runs out: an unsent rest is
// kept and the caller still gets 0. Until OnSend has emptied that rest, further packets are
// refused, since their bytes would land in the middle of it. On failure the caller still owns
// aData, even with aTake set.
int CLenPkgConn::SendData(CRtMessageBlock& aData, int aFlush, int aTake, DataPriority aPriority,
                          int aNeedAck) {
    (void)aFlush;
    (void)aPriority;
    (void)aNeedAck;
    // After the user's own Disconnect the status is still connected, but the transport is gone.
    if (m_wStatus != STATUS_CONNECTED || !m_lowerTransport) {
        RT_WARNING_TRACE_THIS("CLenPkgConn::SendData RT_ERROR_NOT_AVAILABLE, m_status=" << m_wStatus);
        return RT_ERROR_NOT_AVAILABLE;
    }
    if (m_pPendingSend) return RT_ERROR_PARTIAL_DATA;

    uint32_t dwDataLen = aData.GetChainedLength();
    RT_ASSERTE(dwDataLen > 0);
    if (dwDataLen == 0) {
        // Answered 0, so a chain handed over is ours to free.
        if (aTake) aData.DestroyChained();
        return RT_OK;
    }

    // The header wraps stack memory; a pending copy duplicates it.
    char header[RT_PACKET_HEADER_LENGTH];
    CRtMessageBlock headerBlock(sizeof(header), header);
    CRtByteStreamIntel stream(headerBlock);
    // A payload of 300 bytes gives the header 2C 01 00 00.
    stream << static_cast<unsigned>(dwDataLen);
    headerBlock.Append(&aData);

    // Take is 0: the header lies on the stack, and the payload is still needed if a rest must be
    // copied.
    int rv = m_lowerTransport->SendData(headerBlock, 1, 0, DP_MEDIUM, 1);
    if (RT_FAILED(rv)) {
        RT_WARNING_TRACE_THIS("CLenPkgConn::SendData, len=" << dwDataLen);
        // Only the unsent rest, from where the lower transport stopped.
        CRtMessageBlock* pRest = headerBlock.DuplicateChained();
        if (!pRest) {
            // Part of the packet may be out already: the stream cannot go on.
            RT_ERROR_TRACE_THIS("CLenPkgConn::SendData, DuplicateChained() failed!");
            m_wStatus = STATUS_DISCONNECTED;
            DropLower_i(kEndReason);
            return RT_ERROR_OUT_OF_MEMORY;
        }
        m_pPendingSend = pRest->ReclaimGarbage();
    }
    if (aTake) aData.DestroyChained();
    return RT_OK;
}

int CLenPkgConn::SetOption(unsigned aCommand, void* aArg) {
    CGuard guard(m_Mutex);
    if (!m_lowerTransport) return RT_ERROR_NOT_AVAILABLE;
    return m_lowerTransport->SetOption(aCommand, aArg);
}

int CLenPkgConn::GetOption(unsigned aCommand, void* aArg) {
    CGuard guard(m_Mutex);
    if (!m_lowerTransport) return RT_ERROR_NOT_AVAILABLE;
    int rv = m_lowerTransport->GetOption(aCommand, aArg);
    if (aCommand == RT_OPT_TRANSPORT_TRAN_TYPE && RT_SUCCEEDED(rv) && aArg)
        *static_cast<unsigned*>(aArg) |= RT_TRANSPORT_TYPE_PACKET_FLAG;
    return rv;
}

int CLenPkgConn::Disconnect(int aReason) {
    // Cleared first, so that an event from the lower transport while it ends reaches no one.
    m_pSink = nullptr;
    DropLower_i(aReason);
    return RT_OK;
}

void CLenPkgConn::OnConnectIndication(int aReason, IRtTransport* aTrpt, IRtAcceptorConnectorId* aRequestId) {
    (void)aRequestId;
    RT_INFO_TRACE("CLenPkgConn::OnConnectIndication(), m_lowerTransport = "
                  << (void const*)m_lowerTransport.Get() << ", aTrpt = " << (void const*)aTrpt);
    if (!HasMaker()) return;
    // A successful connect can still become a failure here: the upper sink hears of success only
    // after the transport has been opened and the status is connected.
    if (RT_SUCCEEDED(aReason)) aReason = Attach_i(aTrpt);
    IndicateUpper(aReason);
}

int CLenPkgConn::Attach_i(IRtTransport* aTrpt) {
    RT_ASSERTE_RETURN(aTrpt, RT_ERROR_INVALID_ARG);
    {
        CGuard guard(m_Mutex);
        // Stored before the open, so that DropLower_i can drop it if the open fails. The lock
        // covers only this assignment; OpenWithSink runs outside it.
        m_lowerTransport = aTrpt;
    }
    int rv = aTrpt->OpenWithSink(this);
    if (RT_FAILED(rv)) {
        // Not a connection to hand up.
        RT_ERROR_TRACE_THIS("CLenPkgConn::OnConnectIndication, OpenWithSink() failed! rv=" << rv);
        DropLower_i(kEndReason);
        return rv;
    }
    m_wStatus = STATUS_CONNECTED;
    return RT_OK;
}

void CLenPkgConn::OnReceive(CRtMessageBlock& aData, IRtTransport* aTrpt, CRtTransportParameter* aParam) {
    (void)aTrpt;
    if (!Buffer_i(aData)) {
        // Bytes lost from the middle of the stream: no later packet can be trusted.
        RT_ERROR_TRACE_THIS("CLenPkgConn::OnReceive, out of memory, len=" << aData.GetChainedLength());
        DestroyChains_i();
        Close_i(kEndReason);
        return;
    }
    // After false the chains are already freed. A sink that reset us leaves no chain either, hence
    // the second test.
    if (!Parse_i(aParam) || !m_pRecvChain) return;
    m_pRecvChain = m_pRecvChain->ReclaimGarbage();
    if (!m_pRecvChain) m_pRecvTail = nullptr;
}

bool CLenPkgConn::Buffer_i(CRtMessageBlock const& aData) {
    for (CRtMessageBlock const* mb = &aData; mb; mb = mb->GetNext()) {
        if (!Append_i(mb->GetTopLevelReadPtr(), mb->GetTopLevelLength())) return false;
    }
    return true;
}

// Fills the last segment before making a new one. With 96 bytes of room, 200 new bytes put 96
// there and 104 into a new segment of 4096, which keeps 3992 free for later reads.
bool CLenPkgConn::Append_i(char const* aData, uint32_t aLength) {
    // No lower transport hands this much at once; refused rather than wrapped.
    if (aLength > UINT32_MAX - m_dwRecvLength) return false;
    if (m_pRecvTail) {
        uint32_t room = std::min(aLength, m_pRecvTail->GetTopLevelSpace());
        m_pRecvTail->Write(aData, room);
        aData += room;
        aLength -= room;
        m_dwRecvLength += room;
    }
    if (aLength == 0) return true;

    CRtMessageBlock* pSegment = new (std::nothrow)
        CRtMessageBlock(std::max(aLength, kRecvSegmentSize), nullptr, CRtMessageBlock::DUPLICATED);
    if (!pSegment) return false;
    // The block can exist without a buffer, so both are tested.
    if (!pSegment->GetDataBlock()) {
        delete pSegment;
        return false;
    }
    pSegment->Write(aData, aLength);
    if (m_pRecvTail)
        m_pRecvTail->Append(pSegment);
    else
        m_pRecvChain = pSegment;
    m_pRecvTail = pSegment;
    m_dwRecvLength += aLength;
    return true;
}

// Works in two steps told apart by m_dwPacketLength. If 7 bytes of a 5-byte packet have come, the
// header is read, the needed length becomes 9 and the loop stops; 2 more bytes let Deliver_i run.
bool CLenPkgConn::Parse_i(CRtTransportParameter* aParam) {
    // Members are read afresh each round: the upper sink may disconnect or reset us in between.
    while (m_pRecvChain && m_dwRecvLength >= m_dwNeededLength) {
        bool ok = m_dwPacketLength == 0 ? ReadHeader_i() : Deliver_i(aParam);
        if (!ok) return false;
    }
    return true;
}

bool CLenPkgConn::ReadHeader_i() {
    char header[RT_PACKET_HEADER_LENGTH];
    // Only peeked: the header stays in the chain and in m_dwRecvLength until Deliver_i skips it,
    // so the needed length counts header and payload together.
    m_pRecvChain->Peek(header, sizeof(header));
    CRtMessageBlock headerBlock(sizeof(header), header, 0, sizeof(header));
    unsigned length = 0;
    CRtByteStreamIntel(headerBlock) >> length;

    if (length > RT_PACKET_MAX_LENGTH) {
        RT_ERROR_TRACE_THIS("CLenPkgConn::OnReceive, packet too long, len=" << length);
        DestroyChains_i();
        // The sink may release us inside Close_i, so no member is touched afterwards: false makes
        // Parse_i and OnReceive return at once.
        Close_i(kEndReason);
        return false;
    }
    if (length == 0) {
        // An empty packet carries nothing to hand up.
        m_pRecvChain->AdvanceChainedReadPtr(RT_PACKET_HEADER_LENGTH);
        m_dwRecvLength -= RT_PACKET_HEADER_LENGTH;
        return true;
    }
    m_dwPacketLength = length;
    m_dwNeededLength = RT_PACKET_HEADER_LENGTH + length;
    return true;
}

bool CLenPkgConn::Deliver_i(CRtTransportParameter* aParam) {
    uint32_t length = m_dwPacketLength;
    // The counters are settled before the sink is called, so that they describe only what follows
    // this packet, even if the sink resets us.
    m_dwPacketLength = 0;
    m_dwNeededLength = RT_PACKET_HEADER_LENGTH;
    m_pRecvChain->AdvanceChainedReadPtr(RT_PACKET_HEADER_LENGTH);
    m_dwRecvLength -= RT_PACKET_HEADER_LENGTH + length;

    // With no one to hear it the payload is skipped, which keeps the next header in its place.
    if (m_wStatus == STATUS_DISCONNECTED || !m_pSink) {
        m_pRecvChain->AdvanceChainedReadPtr(length);
        return true;
    }

    // The payload starts a chain of its own; what follows it stays ours.
    CRtMessageBlock* pPayload = m_pRecvChain->ReclaimGarbage();
    CRtMessageBlock* pRest = pPayload->Disjoint(length);
    // No rest is normal when the packet used up the buffer. With bytes still counted, it means
    // that the split failed.
    if (!pRest && m_dwRecvLength > 0) {
        RT_ERROR_TRACE_THIS("CLenPkgConn::OnReceive, Disjoint() failed! len=" << length);
        // Put back so that DestroyChains_i frees it.
        m_pRecvChain = pPayload;
        DestroyChains_i();
        Close_i(kEndReason);
        return false;
    }
    m_pRecvChain = pRest;
    // The split may have left the old tail in the payload's chain, so the tail is looked up again.
    m_pRecvTail = LastOf(pRest);

    // The payload is held only by this local pointer, so a Reset inside the sink does not free it.
    // It is destroyed right after the call; a sink that needs the bytes longer must keep its own
    // copy.
    m_pSink->OnReceive(*pPayload, this, aParam);
    pPayload->DestroyChained();
    return true;
}

void CLenPkgConn::OnSend(IRtTransport* aTrpt, CRtTransportParameter* aParam) {
    (void)aTrpt;
    RT_INFO_TRACE_THIS("CLenPkgConn::OnSend");
    m_wStatus = STATUS_CONNECTED;
    if (m_pPendingSend && m_lowerTransport) {
        // The rest goes out before the sink is told it may send. Take is 0, so the chain remains
        // ours to free or to shorten.
        int rv = m_lowerTransport->SendData(*m_pPendingSend, 1, 0, DP_MEDIUM, 1);
        if (RT_SUCCEEDED(rv)) {
            m_pPendingSend->DestroyChained();
            m_pPendingSend = nullptr;
        } else {
            m_pPendingSend = m_pPendingSend->ReclaimGarbage();
            RT_WARNING_TRACE_THIS("CLenPkgConn::SendData_i, len="
                                  << (m_pPendingSend ? m_pPendingSend->GetChainedLength() : 0u));
        }
    }
    // Also told when a rest is still pending, so the sink must be ready for another
    // RT_ERROR_PARTIAL_DATA.
    if (m_pSink) m_pSink->OnSend(this, aParam);
}

void CLenPkgConn::OnDisconnect(int aReason, IRtTransport* aTrpt) {
    RT_INFO_TRACE_THIS("CLenPkgConn::OnDisconnect reason = " << aReason
                                                             << " transport = " << (void const*)aTrpt);
    Close_i(aReason);
}

// A second call finds no sink and reports nothing.
void CLenPkgConn::Close_i(int aReason) {
    m_wStatus = STATUS_DISCONNECTED;
    DropLower_i(kEndReason);
    StampDisconnect();
    // Cleared before the call: the sink may release us from inside it.
    IRtTransportSink* pSink = m_pSink;
    m_pSink = nullptr;
    if (pSink) pSink->OnDisconnect(aReason, this);
}

void CLenPkgConn::OnTimer(CRtTimerWrapper* aId) {
    (void)aId;
}

void CLenPkgConn::Reset() {
    DestroyChains_i();
    CGuard guard(m_Mutex);
    Release();
}

void CLenPkgConn::DropLower_i(int aReason) {
    CGuard guard(m_Mutex);
    DropLowerTransport(aReason);
}

// Frees both directions and puts the parser back to waiting for a header. The pointers are
// cleared, so it can be called repeatedly.
void CLenPkgConn::DestroyChains_i() {
    if (m_pPendingSend) m_pPendingSend->DestroyChained();
    if (m_pRecvChain) m_pRecvChain->DestroyChained();
    m_pPendingSend = nullptr;
    m_pRecvChain = nullptr;
    m_pRecvTail = nullptr;
    m_dwRecvLength = 0;
    m_dwNeededLength = RT_PACKET_HEADER_LENGTH;
    m_dwPacketLength = 0;
}
