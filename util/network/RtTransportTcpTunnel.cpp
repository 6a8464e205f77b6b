/*
 * Delivers the constructor's early bytes as a first input event, which Open_t raises through the
 * reactor, then reads like plain TCP.
 */
#include "RtTransportTcpTunnel.h"

#include "RtMessageBlock.h"

CRtTransportTcpTunnel::CRtTransportTcpTunnel(IRtReactor* aReactor, CRtString const& aEarlyData)
    : CRtTransportTcp(aReactor), m_strEarlyData(aEarlyData) {}

int CRtTransportTcpTunnel::Open_t() {
    int rv = CRtTransportTcp::Open_t();
    // The socket may stay silent, so the early bytes need an event of their own.
    if (RT_SUCCEEDED(rv) && !m_strEarlyData.empty()) m_pReactor->NotifyHandler(this, IRtEventHandler::READ_MASK);
    return rv;
}

int CRtTransportTcpTunnel::OnInput(int aFd) {
    if (m_strEarlyData.empty()) return CRtTransportTcp::OnInput(aFd);
    CRtString data;
    // Emptied before the sink is called, so the bytes are delivered once.
    data.swap(m_strEarlyData);
    unsigned count = static_cast<unsigned>(data.size());
    CRtMessageBlock block(count, &data[0], CRtMessageBlock::WRAPS_CALLER_DATA, count);
    AddReceivedBytes(count);
    if (m_pSink) m_pSink->OnReceive(block, this, nullptr);
    return 0;
}
