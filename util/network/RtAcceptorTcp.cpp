/*
 * Listens on a TCP socket and turns each accepted connection into a transport for the sink.
 * StartListen opens the socket and registers it with the reactor, whose input events then drive
 * OnInput. StopListen undoes both and serves as the cleanup for a failed start and for
 * destruction.
 */
#include "RtAcceptorTcp.h"

#include <errno.h>
#include <sys/socket.h>

#include "RtAutoPtr.h"
#include "RtDebug.h"
#include "RtLog.h"
#include "RtSystemErrorInfo.h"
#include "RtTransportTcp.h"

namespace {

// Upper bound on connections waiting in the kernel for OnInput to accept them; the system may cap
// it lower.
constexpr int kListenBacklog = 1024;

}  // namespace

CRtAcceptorTcp::CRtAcceptorTcp() = default;

CRtAcceptorTcp::~CRtAcceptorTcp() {
    StopListen(RT_OK);
}

// Refused while a socket is open, so StopListen must come before a second start. A failure at any
// later step goes through StopListen, which leaves the acceptor ready for another try.
int CRtAcceptorTcp::StartListen(IRtAcceptorConnectorSink* aSink, CRtInetAddr const& aLocal) {
    RT_ASSERTE_RETURN(m_Socket.GetHandle() == RT_INVALID_HANDLE, RT_ERROR_ALREADY_INITIALIZED);
    RT_ASSERTE_RETURN(aSink, RT_ERROR_INVALID_ARG);
    RT_ASSERTE_RETURN(m_pReactor, RT_ERROR_NOT_INITIALIZED);

    m_pSink = aSink;
    int rv = Listen_i(aLocal);
    if (RT_SUCCEEDED(rv)) rv = m_pReactor->RegisterHandler(this, IRtEventHandler::ACCEPT_MASK);
    if (RT_FAILED(rv)) {
        StopListen(rv);
        return rv;
    }
    RT_INFO_TRACE_THIS("CRtAcceptorTcp::StartListen, addr=" << aLocal.GetIpDisplayName() << " port="
                                                            << aLocal.GetPort() << " aSink=" << aSink
                                                            << " fd=" << m_Socket.GetHandle());
    return RT_OK;
}

// Leaves the socket open when bind or listen fails; StartListen closes it.
int CRtAcceptorTcp::Listen_i(CRtInetAddr const& aLocal) {
    if (m_Socket.Open(1) == -1) {
        RT_ERROR_TRACE_THIS("CRtAcceptorTcp::StartListen, Open() failed! addr="
                            << aLocal.GetIpDisplayName() << " port=" << aLocal.GetPort()
                            << " err=" << RtGetSystemErrorInfo(errno));
        return RT_ERROR_NETWORK_SOCKET_ERROR;
    }
    if (::bind(m_Socket.GetHandle(), aLocal.GetPtr(), static_cast<socklen_t>(aLocal.GetSize())) == -1) {
        RT_ERROR_TRACE_THIS("CRtAcceptorTcp::StartListen, bind() failed! addr="
                            << aLocal.GetIpDisplayName() << " port=" << aLocal.GetPort()
                            << " err=" << RtGetSystemErrorInfo(errno));
        return RT_ERROR_NETWORK_SOCKET_ERROR;
    }
    if (::listen(m_Socket.GetHandle(), kListenBacklog) == -1) {
        RT_ERROR_TRACE_THIS(
            "CRtAcceptorTcp::StartListen, listen() failed! err=" << RtGetSystemErrorInfo(errno));
        return RT_ERROR_NETWORK_SOCKET_ERROR;
    }
    return RT_OK;
}

// May be called repeatedly or before any start: without an open socket it just clears the sink.
int CRtAcceptorTcp::StopListen(int /*aReason*/) {
    if (m_Socket.GetHandle() != RT_INVALID_HANDLE) {
        // Removed while the descriptor is still open, since the system can give a closed number to
        // another socket, and the reactor would then hold a stale entry for it.
        m_pReactor->RemoveHandler(this, IRtEventHandler::ALL_EVENTS_MASK);
        m_Socket.Close();
    }
    m_pSink = nullptr;
    return RT_OK;
}

int CRtAcceptorTcp::GetHandle() const {
    return m_Socket.GetHandle();
}

// Accepts one connection per call. A failed accept frees the unused transport and tells the sink
// nothing.
int CRtAcceptorTcp::OnInput(int /*aFd*/) {
    // Held here, so that a transport the sink does not take is freed, which closes its socket.
    CRtAutoPtr<CRtTransportTcp> transport(new CRtTransportTcp(m_pReactor));
    CRtInetAddr peer;
    socklen_t len = static_cast<socklen_t>(peer.GetSize());
    int fd = ::accept(m_Socket.GetHandle(), peer.GetPtr(), &len);
    if (fd == -1) return 0;

    CRtSocketStream& socket = transport->GetPeer();
    // The transport owns the descriptor from here, so the early return below closes it too.
    socket.SetHandle(fd);
    // On Linux an accepted socket does not inherit non-blocking mode from the listener, and a
    // blocking one could stall the reactor's thread.
    if (socket.Enable(RT_IPC_SAP::NON_BLOCK) == -1) {
        RT_ERROR_TRACE_THIS(
            "CRtAcceptorTcp::OnInput, Enable(NON_BLOCK) failed! err=" << RtGetSystemErrorInfo(errno));
        return 0;
    }
    RT_INFO_TRACE_THIS("CRtAcceptorTcp::OnInput, addr="
                       << peer.GetIpDisplayName() << " port=" << peer.GetPort() << " fd=" << fd
                       << " trpt=" << static_cast<IRtTransport*>(transport.Get()));
    if (m_pSink) m_pSink->OnConnectIndication(RT_OK, transport.Get(), this);
    // Nothing of this acceptor is touched from here on: the sink may have released it.
    return 0;
}

// Only logs: the socket, the registration and the sink stay as they are.
int CRtAcceptorTcp::OnClose(int aFd, MASK aMask) {
    RT_ERROR_TRACE_THIS("CRtAcceptorTcp::OnClose, it's impossible! aFd=" << aFd << " aMask=" << aMask);
    return 0;
}
