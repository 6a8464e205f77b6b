#include "RtRlbTcpSendBuffer.h"

#include <new>

#include "RtCleanUp.h"
#include "RtLog.h"
#include "RtMessageBlock.h"

namespace {

RlbTcpPduDataPoolType* g_pPduDataPool = nullptr;

// Filled when the library loads, so that the first sends of a meeting allocate no units.
struct CRlbTcpPduDataPoolPreload {
    CRlbTcpPduDataPoolPreload() { RtRlbTcpPduDataPool().Preallocate(64); }
} s_PoolPreload;

// Frees the pool with its leak report at exit: after the network thread has stopped, while the
// log still writes (a static destructor would run after the log's own statics are gone).
class CRlbTcpPduDataPoolCleanUp : public CRtCleanUpBase {
public:
    void CleanUp() override {
        delete g_pPduDataPool;
        g_pPduDataPool = nullptr;
        delete this;
    }
};

// Network thread: the first connection puts the pool on the clean-up list.
void RegisterPoolCleanUp() {
    static bool s_bRegistered = false;
    if (s_bRegistered) return;
    s_bRegistered = true;
    new (std::nothrow) CRlbTcpPduDataPoolCleanUp();
}

unsigned char DataTypeFor(unsigned aConnType, int aNeedAck) {
    if (!(aConnType & RT_RLBTCP_FEATURE_ACK)) return RT_RLBTCP_PDU_DATA;
    return aNeedAck ? RT_RLBTCP_PDU_DATA_NEED_ACK : RT_RLBTCP_PDU_DATA_WITH_ACK;
}

}  // namespace

RlbTcpPduDataPoolType& RtRlbTcpPduDataPool() {
    if (!g_pPduDataPool) g_pPduDataPool = new RlbTcpPduDataPoolType("RlbTcpPduDataPool");
    return *g_pPduDataPool;
}

CRtConnRlbTcpSendBuffer::CRtConnRlbTcpSendBuffer(IRtConnRlbTcpSendBufferOwner* aOwner) : m_pOwner(aOwner) {
    RegisterPoolCleanUp();
}

CRtConnRlbTcpSendBuffer::~CRtConnRlbTcpSendBuffer() {
    Release();
}

int CRtConnRlbTcpSendBuffer::AddData(CRtMessageBlock* aPayload, unsigned aLength,
                                     IRtTransport::DataPriority aPriority, int aNeedAck) {
    // One queue for every priority: a queue that is never sent would strand its data.
    (void)aPriority;
    CRtConnRlbTcpPduData* unit = RtRlbTcpPduDataPool().Alloc();
    if (!unit) return RT_ERROR_OUT_OF_MEMORY;
    unit->m_cType = DataTypeFor(m_pOwner->GetConnType(), aNeedAck);
    unit->m_wAck = 0;
    unit->SetPayload(aPayload, aLength);
    m_Queue.push_back(unit);
    m_dwBufferedBytes += aLength;
    return RT_OK;
}

int CRtConnRlbTcpSendBuffer::SendBuffer() {
    if (!m_pOwner->GetTcpTransport()) return RT_ERROR_NOT_AVAILABLE;
    while (!m_Queue.empty()) {
        CRtConnRlbTcpPduData* unit = m_Queue.front();
        // The ack is the count at the moment the unit leaves, not when it was queued.
        unit->m_wAck = m_pOwner->GetRecvGCount();
        if (!m_pEncoded) m_pOwner->ResetBytesSinceAck();
        int rv = AppendEncoded(*unit);
        if (RT_FAILED(rv)) return rv;
        m_Queue.pop_front();
        if (unit->m_cType == RT_RLBTCP_PDU_DATA_NEED_ACK) {
            ++m_wSentGCount;
            m_Unacked.push_back(unit);
        } else {
            m_dwBufferedBytes -= unit->m_dwLength;
            FreeUnit(unit);
        }
    }
    return SendEncodedData();
}

int CRtConnRlbTcpSendBuffer::SendEncodedData() {
    if (!m_pEncoded) return RT_OK;
    IRtTransport* transport = m_pOwner->GetTcpTransport();
    if (!transport) return RT_ERROR_NOT_AVAILABLE;
    int rv = transport->SendData(*m_pEncoded, 1, 0, IRtTransport::DP_MEDIUM, 1);
    if (RT_SUCCEEDED(rv)) {
        ReleaseEncodedData();
        return RT_OK;
    }
    // The segments the transport took are gone; the rest waits for its OnSend.
    m_pEncoded = m_pEncoded->ReclaimGarbage();
    return rv;
}

bool CRtConnRlbTcpSendBuffer::OnRecvAck(unsigned short aAck) {
    size_t outstanding = m_Unacked.size();
    if (outstanding) {
        // Both counts wrap at 65536: the peer's count minus the count of "G" units sent before
        // the outstanding ones is what it has received of them.
        size_t confirmed = static_cast<unsigned short>(aAck + outstanding - m_wSentGCount);
        if (confirmed > outstanding) {
            RT_WARNING_TRACE_THIS("CRtConnRlbTcpSendBuffer::OnRecvAck, ack beyond the units sent! ack="
                                  << aAck << " sent=" << m_wSentGCount
                                  << " outstanding=" << static_cast<unsigned>(outstanding));
            confirmed = outstanding;
        }
        for (; confirmed; --confirmed) {
            CRtConnRlbTcpPduData* unit = m_Unacked.front();
            m_Unacked.pop_front();
            m_dwBufferedBytes -= unit->m_dwLength;
            FreeUnit(unit);
        }
    }
    return m_dwBufferedBytes < m_dwMaxSize;
}

int CRtConnRlbTcpSendBuffer::OnReconnect(unsigned short aAck) {
    // Bytes left from the lost transport would cut into the new stream mid-unit.
    ReleaseEncodedData();
    OnRecvAck(aAck);
    m_wSentGCount = aAck;
    for (CRtConnRlbTcpPduData* unit : m_Unacked) {
        unit->m_wAck = m_pOwner->GetRecvGCount();
        ++m_wSentGCount;
        int rv = AppendEncoded(*unit);
        if (RT_FAILED(rv)) {
            // A resend with a gap would put the two counts out of step for good.
            ReleaseEncodedData();
            return rv;
        }
    }
    int rv = SendEncodedData();
    return RT_SUCCEEDED(rv) ? SendBuffer() : rv;
}

int CRtConnRlbTcpSendBuffer::SendKeepAlive() {
    m_pOwner->ResetBytesSinceAck();
    CRtConnRlbTcpPduKeepalive keepalive(m_pOwner->GetRecvGCount());
    return SendControl(keepalive, RtRlbTcpPduHeaderLength(RT_RLBTCP_PDU_KEEPALIVE));
}

// An "H" carries no ack, so it leaves the bytes waiting for one as they are.
int CRtConnRlbTcpSendBuffer::SendRtt(unsigned aValue) {
    CRtConnRlbTcpPduRtt rtt(aValue);
    return SendControl(rtt, RtRlbTcpPduHeaderLength(RT_RLBTCP_PDU_RTT));
}

template <class Pdu>
int CRtConnRlbTcpSendBuffer::SendControl(Pdu const& aPdu, unsigned aLength) {
    CRtMessageBlock block(aLength);
    if (RT_FAILED(aPdu.Encode(block))) return RT_ERROR_FAILURE;
    bool behindPending = m_pEncoded != nullptr;
    int rv = AppendChain(block);
    if (RT_FAILED(rv) || behindPending) return rv;
    return SendEncodedData();
}

void CRtConnRlbTcpSendBuffer::ReleaseEncodedData() {
    if (m_pEncoded) m_pEncoded->DestroyChained();
    m_pEncoded = nullptr;
}

void CRtConnRlbTcpSendBuffer::Release() {
    ReleaseEncodedData();
    // Every unit, also those of no bytes, goes back.
    for (CRtConnRlbTcpPduData* unit : m_Queue) FreeUnit(unit);
    for (CRtConnRlbTcpPduData* unit : m_Unacked) FreeUnit(unit);
    m_Queue.clear();
    m_Unacked.clear();
    m_dwBufferedBytes = 0;
    m_wSentGCount = 0;
}

int CRtConnRlbTcpSendBuffer::AppendEncoded(CRtConnRlbTcpPduData const& aUnit) {
    CRtMessageBlock header(RtRlbTcpPduHeaderLength(aUnit.m_cType));
    if (RT_FAILED(aUnit.Encode(header))) return RT_ERROR_FAILURE;
    // The header links the unit's own payload; the pending copy shares its data blocks, so the
    // unit keeps the payload whole for a resend whatever the transport takes.
    return AppendChain(header);
}

int CRtConnRlbTcpSendBuffer::AppendChain(CRtMessageBlock const& aChain) {
    CRtMessageBlock* copy = aChain.DuplicateChained();
    if (!copy) return RT_ERROR_OUT_OF_MEMORY;
    if (m_pEncoded)
        m_pEncoded->Append(copy);
    else
        m_pEncoded = copy;
    return RT_OK;
}

void CRtConnRlbTcpSendBuffer::FreeUnit(CRtConnRlbTcpPduData* aUnit) {
    RtRlbTcpPduDataPool().Free(aUnit);
}
