/*
 * Keeps the sink of a transport and drives opening and closing through the Open_t and Close_t of
 * the derived class. A set m_pSink stands for "open": Disconnect closes and clears it silently,
 * while OnClose also tells the sink. The derived class feeds the byte counters, and a rate query
 * through GetOption consumes them, so one query affects the next.
 */
#include "RtTransportBase.h"

#include <errno.h>
#include <netinet/in.h>

#include "RtSocket.h"
#include "RtSystemErrorInfo.h"

namespace {

constexpr uint64_t kRateSampleMsec = 1000;

}  // namespace

unsigned CRtTransportBase::CRate::Sample(uint64_t aNow) {
    uint64_t elapsed = aNow - m_SampleTime;
    // The first test catches a clock that stands still or runs backwards, where the subtraction
    // wraps. The counter is left alone, so these bytes count in the next sample.
    if (aNow <= m_SampleTime || elapsed < kRateSampleMsec) return 0;
    // 64-bit: a counter times 1000 overflows 32 bits beyond 4 MB per sample.
    unsigned raw = static_cast<unsigned>(static_cast<uint64_t>(m_dwBytes) * 1000 / elapsed);
    // Nine parts new rate, one part old: 1000 before and 2000 now give (1000 + 18000) / 10 = 1900.
    // Without an earlier rate the raw one is the answer.
    unsigned answer = m_dwLastRate == 0
                          ? raw
                          : static_cast<unsigned>((static_cast<uint64_t>(m_dwLastRate) + 9ULL * raw) / 10);
    m_dwBytes = 0;
    m_SampleTime = aNow;
    // The raw rate is kept, not the smoothed answer, so smoothing reaches back one sample only.
    m_dwLastRate = raw;
    return answer;
}

CRtTransportBase::CRtTransportBase(IRtReactor* aReactor)
    : m_pReactor(aReactor), m_pSink(nullptr), m_SendRate(GetTickCountEx()), m_RecvRate(GetTickCountEx()) {}

CRtTransportBase::~CRtTransportBase() = default;

unsigned CRtTransportBase::AddReference() {
    return CRtReferenceControlTimerDeleteT<CRtMutexNullSingleThread>::AddReference();
}

unsigned CRtTransportBase::ReleaseReference() {
    return CRtReferenceControlTimerDeleteT<CRtMutexNullSingleThread>::ReleaseReference();
}

int CRtTransportBase::OpenWithSink(IRtTransportSink* aSink) {
    RT_ASSERTE_RETURN(aSink, RT_ERROR_INVALID_ARG);
    // Already open: just the sink changes, and Open_t does not run a second time.
    if (m_pSink) {
        m_pSink = aSink;
        return RT_OK;
    }
    m_pSink = aSink;
    int rv = Open_t();
    if (RT_FAILED(rv)) {
        // Open_t may have failed halfway; clearing the sink as well lets a later OpenWithSink
        // start afresh.
        Close_t(0);
        m_pSink = nullptr;
    }
    return rv;
}

IRtTransportSink* CRtTransportBase::GetSink() {
    return m_pSink;
}

int CRtTransportBase::GetOption(unsigned aCommand, void* aArg) {
    RT_ASSERTE_RETURN(aArg, RT_ERROR_INVALID_ARG);
    switch (aCommand) {
        case RT_OPT_TRANSPORT_RECV_RATE:
            *static_cast<unsigned*>(aArg) = m_RecvRate.Sample(GetTickCountEx());
            return RT_OK;
        case RT_OPT_TRANSPORT_SEND_RATE:
            *static_cast<unsigned*>(aArg) = m_SendRate.Sample(GetTickCountEx());
            return RT_OK;
        default:
            RT_WARNING_TRACE_THIS("CRtTransportBase::GetOption, unknow aCommand=" << aCommand
                                                                                  << " aArg=" << aArg);
            return RT_ERROR_INVALID_ARG;
    }
}

int CRtTransportBase::Disconnect(int aReason) {
    int rv = Close_t(aReason);
    m_pSink = nullptr;
    return rv;
}

int CRtTransportBase::OnClose(int aFd, MASK aMask) {
    (void)aMask;
    RT_INFO_TRACE_THIS("CRtTransportBase::OnClose, fd=" << aFd << " sink=" << (void const*)m_pSink);
    Close_t(0);
    // Cleared before the call: the sink may reopen or release us from inside it.
    IRtTransportSink* pSink = m_pSink;
    m_pSink = nullptr;
    if (pSink) pSink->OnDisconnect(RT_ERROR_NETWORK_SOCKET_ERROR, this);
    return 0;
}

int CRtTransportBase::SetTos2Socket(CRtSocketBase& aSocket, void* aArg) {
    // aArg must point to an int; CRtTransportTcp::SetOption tests it for null before calling.
    int tos = *static_cast<int*>(aArg);
    if (aSocket.SetOption(IPPROTO_IP, IP_TOS, &tos, sizeof(tos)) == -1) {
        RT_ERROR_TRACE_THIS(
            "CRtTransportBase::SetTos2Socket, SetOption(IP_TOS) failed! err=" << RtGetSystemErrorInfo(errno));
        return RT_ERROR_NETWORK_SOCKET_ERROR;
    }
    return RT_OK;
}
