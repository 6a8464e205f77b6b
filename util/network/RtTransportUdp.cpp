/*
 * Gives one UDP peer the transport interface on top of a socket it does not own. Outgoing chains
 * are gathered into a single sendmsg addressed to the peer; incoming datagrams are pushed in by
 * the endpoint, which has already picked the transport by sender address, and go straight to the
 * sink. The endpoint pointer ties the two together: it is cleared when the transport leaves or
 * when the endpoint closes, and from then on sends and options return an error.
 */
#include "RtTransportUdp.h"

#include <errno.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include "RtMessageBlock.h"
#include "RtSystemErrorInfo.h"
#include "RtUdpEndpoint.h"

namespace {

constexpr unsigned kMaxIovPerDatagram = 1024;

// Shared by every UDP transport: all of them run on the network thread and the array is not kept
// across calls.
iovec s_SendIov[kMaxIovPerDatagram];

}  // namespace

CRtTransportUdp::CRtTransportUdp(IRtReactor* aReactor, CRtUdpEndpoint* aEndpoint, CRtInetAddr const& aPeer,
                                 int aAccepted)
    : CRtTransportBase(aReactor), m_pEndpoint(aEndpoint), m_PeerAddr(aPeer), m_bAccepted(aAccepted != 0) {}

CRtTransportUdp::~CRtTransportUdp() = default;

int CRtTransportUdp::Open_t() {
    return RT_OK;
}

int CRtTransportUdp::Close_t(int aReason) {
    (void)aReason;
    if (m_pEndpoint) {
        // Cleared first: leaving may close the endpoint, which detaches whoever is still in it.
        CRtUdpEndpoint* pEndpoint = m_pEndpoint;
        m_pEndpoint = nullptr;
        // This drops the map's reference to us, so a caller must hold one of its own to keep the
        // object alive through the close.
        pEndpoint->RemoveTransport(m_PeerAddr);
    }
    return RT_OK;
}

// The block sits on the stack and wraps the endpoint's receive buffer, so a sink that wants the
// bytes later has to copy them. Without a sink the datagram is counted and dropped.
void CRtTransportUdp::OnReceiveDatagram(char* aData, unsigned aLength) {
    CRtMessageBlock block(aLength, aData, CRtMessageBlock::WRAPS_CALLER_DATA, aLength);
    AddReceivedBytes(aLength);
    if (m_pSink) m_pSink->OnReceive(block, this, nullptr);
}

// The whole chain becomes one datagram: blocks of 12 and 1000 bytes leave as 1012 bytes. With take
// set the chain is freed on a 0 result alone; on 10013 or an error the caller still owns it and
// can offer it again unchanged.
int CRtTransportUdp::SendData(CRtMessageBlock& aData, int aFlush, int aTake, DataPriority aPriority,
                              int aNeedAck) {
    (void)aFlush;
    (void)aPriority;
    (void)aNeedAck;
    if (!m_pEndpoint || m_pEndpoint->GetHandle() == RT_INVALID_HANDLE) {
        RT_WARNING_TRACE_THIS(
            "CRtTransportUdp::SendData, socket is invalid. endpoint=" << (void const*)m_pEndpoint);
        return RT_ERROR_NOT_INITIALIZED;
    }

    unsigned fillLen = 0;
    CRtMessageBlock const* pRemainder = nullptr;
    unsigned iovNum = aData.FillIov(s_SendIov, kMaxIovPerDatagram, fillLen, pRemainder);
    RT_ASSERTE(iovNum > 0);
    if (iovNum == 0) {
        // Taken over with the 0 result, so ours to free although nothing went out.
        if (aTake) aData.DestroyChained();
        return RT_OK;
    }

    msghdr msg = msghdr();
    msg.msg_name = const_cast<sockaddr*>(m_PeerAddr.GetPtr());
    msg.msg_namelen = static_cast<socklen_t>(m_PeerAddr.GetSize());
    msg.msg_iov = s_SendIov;
    msg.msg_iovlen = iovNum;
    // The socket serves many peers and is not connected to one, so the destination goes with each
    // call. A datagram is sent whole or not at all, which is why no partly sent chain has to be
    // handled.
    ssize_t n = ::sendmsg(m_pEndpoint->GetHandle(), &msg, 0);
    if (n < 0) {
        // Saved at once, because the calls made for the trace can change errno.
        int err = errno;
        if (err == EAGAIN || err == EWOULDBLOCK) return RT_ERROR_PARTIAL_DATA;
        RT_WARNING_TRACE_THIS("CRtTransportUdp::SendData, SendVTo() failed! fillLen="
                              << fillLen << " iovNum=" << iovNum << " addr=" << m_PeerAddr.GetIpDisplayName()
                              << " port=" << m_PeerAddr.GetPort() << " errno=" << RtGetSystemErrorInfo(err));
        return RT_ERROR_NETWORK_SOCKET_ERROR;
    }
    AddSentBytes(static_cast<unsigned>(n));
    if (aTake) aData.DestroyChained();
    return RT_OK;
}

// The endpoint is checked before the argument, so a detached transport answers
// RT_ERROR_NETWORK_SOCKET_CLOSE even for a null argument. The buffer options read an int through
// it.
int CRtTransportUdp::SetOption(unsigned aCommand, void* aArg) {
    if (!m_pEndpoint) return RT_ERROR_NETWORK_SOCKET_CLOSE;
    RT_ASSERTE_RETURN(aArg, RT_ERROR_INVALID_ARG);
    switch (aCommand) {
        case RT_OPT_TRANSPORT_RCV_BUF_LEN:
            return SetBufferSize_i(SO_RCVBUF, *static_cast<int*>(aArg), "SO_RCVBUF");
        case RT_OPT_TRANSPORT_SND_BUF_LEN:
            return SetBufferSize_i(SO_SNDBUF, *static_cast<int*>(aArg), "SO_SNDBUF");
        case RT_OPT_TRANSPORT_TOS:
            return SetTos2Socket(m_pEndpoint->GetSocket(), aArg);
        default:
            RT_WARNING_TRACE_THIS("CRtTransportUdp::SetOption, unknow aCommand=" << aCommand
                                                                                 << " aArg=" << aArg);
            return RT_ERROR_INVALID_ARG;
    }
}

int CRtTransportUdp::SetBufferSize_i(int aName, int aValue, char const* aText) {
    if (m_pEndpoint->GetSocket().SetOption(SOL_SOCKET, aName, &aValue, sizeof(aValue)) == -1) {
        RT_ERROR_TRACE_THIS("CRtTransportUdp::SetOption, SetOption(" << aText << ") failed! err=" << errno);
        return RT_ERROR_NETWORK_SOCKET_ERROR;
    }
    return RT_OK;
}

// The caller must pass storage of the type the option writes: CRtInetAddr for the addresses,
// unsigned for the transport type, int for the handle, the alive flag and the buffer sizes.
int CRtTransportUdp::GetOption(unsigned aCommand, void* aArg) {
    if (!m_pEndpoint) return RT_ERROR_NETWORK_SOCKET_CLOSE;
    RT_ASSERTE_RETURN(aArg, RT_ERROR_INVALID_ARG);
    CRtSocketDgram& socket = m_pEndpoint->GetSocket();
    switch (aCommand) {
        case RT_OPT_TRANSPORT_FIO_NREAD:
            // Reports on the shared socket, so the waiting data may come from another peer.
            if (socket.Control(FIONREAD, aArg) == -1) {
                RT_WARNING_TRACE_THIS(
                    "CRtTransportUdp::GetOption, (RT_OPT_TRANSPORT_FIO_NREAD) failed! err=" << errno);
                return RT_ERROR_NETWORK_SOCKET_ERROR;
            }
            return RT_OK;
        case RT_OPT_TRANSPORT_FD:
            *static_cast<int*>(aArg) = socket.GetHandle();
            return RT_OK;
        case RT_OPT_TRANSPORT_LOCAL_ADDR:
            *static_cast<CRtInetAddr*>(aArg) = m_pEndpoint->GetLocalAddr();
            return RT_OK;
        case RT_OPT_TRANSPORT_PEER_ADDR:
            *static_cast<CRtInetAddr*>(aArg) = m_PeerAddr;
            return RT_OK;
        // The answer is given twice: 1 with RT_OK, or 0 with RT_ERROR_NOT_INITIALIZED.
        case RT_OPT_TRANSPORT_SOCK_ALIVE: {
            bool alive = socket.GetHandle() != RT_INVALID_HANDLE;
            *static_cast<int*>(aArg) = alive ? 1 : 0;
            return alive ? RT_OK : RT_ERROR_NOT_INITIALIZED;
        }
        case RT_OPT_TRANSPORT_TRAN_TYPE:
            *static_cast<unsigned*>(aArg) = RT_TRANSPORT_TYPE_UDP;
            return RT_OK;
        case RT_OPT_TRANSPORT_RCV_BUF_LEN:
            return GetBufferSize_i(SO_RCVBUF, *static_cast<int*>(aArg), "GetOption(SO_RCVBUF)");
        case RT_OPT_TRANSPORT_SND_BUF_LEN:
            return GetBufferSize_i(SO_SNDBUF, *static_cast<int*>(aArg), "GetOption(SO_SNDBUF)");
        default:
            return CRtTransportBase::GetOption(aCommand, aArg);
    }
}

// On Linux the kernel doubles a size when it is set, so 65536 within the system limit reads back
// as 131072.
int CRtTransportUdp::GetBufferSize_i(int aName, int& aValue, char const* aText) {
    CRtSocketDgram& socket = m_pEndpoint->GetSocket();
    int length = sizeof(aValue);
    if (socket.GetOption(SOL_SOCKET, aName, &aValue, &length) == -1) {
        RT_ERROR_TRACE_THIS("CRtTransportUdp::GetOption, " << aText << " failed! fd=" << socket.GetHandle()
                                                           << " err=" << errno);
        return RT_ERROR_NETWORK_SOCKET_ERROR;
    }
    return RT_OK;
}
