/*
 * Moves bytes between a connected TCP socket and the sink, driven by reactor events. OnInput reads
 * into a shared buffer and lends it to the sink; SendData writes a block chain directly and queues
 * nothing itself. When the socket takes less than offered, m_bWriteBlocked is set and further
 * sends are refused until OnOutput clears it and calls the sink's OnSend. Close_t and
 * ForgetHandle_i both take the handler out of the reactor, but only the first closes the
 * descriptor.
 */
#include "RtTransportTcp.h"

#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include "RtMessageBlock.h"
#include "RtSystemErrorInfo.h"

namespace {

constexpr unsigned kRecvBufferSize = 131072;
// Linux refuses a sendmsg of more than 1024 segments, so a larger value would make long chains
// fail.
constexpr unsigned kMaxIovPerWrite = 1024;
constexpr int kSocketBufferSize = 65535;

// Shared by every TCP transport: all of them run on the network thread, and neither buffer is
// kept across calls.
char s_RecvBuffer[kRecvBufferSize];
// Filled by FillIov and read by WriteIov_i right after it; nothing that sends may run between the
// two.
iovec s_SendIov[kMaxIovPerWrite];

bool IsWouldBlock(int aErr) {
    return aErr == EAGAIN || aErr == EWOULDBLOCK;
}

}  // namespace

CRtTransportTcp::CRtTransportTcp(IRtReactor* aReactor) : CRtTransportBase(aReactor), m_bWriteBlocked(false) {}

// Closing has to happen here: in the base destructor Close_t would be pure virtual again. The
// reactor must still exist if the socket is open.
CRtTransportTcp::~CRtTransportTcp() {
    Close_t(0);
}

int CRtTransportTcp::GetHandle() const {
    return m_Socket.GetHandle();
}

int CRtTransportTcp::Open_t() {
    // Buffer sizes and TCP_NODELAY are tuning: their failures are logged and the open goes on.
    // Only a failed registration makes it fail.
    int size = kSocketBufferSize;
    SetOption(RT_OPT_TRANSPORT_RCV_BUF_LEN, &size);
    SetOption(RT_OPT_TRANSPORT_SND_BUF_LEN, &size);
    int on = 1;
    // Switches off Nagle's algorithm, so small writes do not wait for the acknowledgement of
    // earlier ones.
    if (m_Socket.SetOption(IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on)) == -1)
        RT_ERROR_TRACE("CRtTransportTcp::Open_t, SetOption(TCP_NODELAY) failed! err=" << errno);

    int rv = m_pReactor->RegisterHandler(this, IRtEventHandler::READ_MASK);
    if (rv == RT_OK || rv == RT_ERROR_FOUND) return RT_OK;
    RT_ERROR_TRACE_THIS("CRtTransportTcp::Open_t, RegisterHandler(READ_MASK|WRITE_MASK) failed!");
    return rv;
}

int CRtTransportTcp::Close_t(int aReason) {
    (void)aReason;
    // Makes closing harmless for a handle that was never set or was given away. The handler leaves
    // the reactor before the close, since the system may reuse the descriptor number at once.
    if (m_Socket.GetHandle() != RT_INVALID_HANDLE) {
        m_pReactor->RemoveHandler(this, IRtEventHandler::ALL_EVENTS_MASK);
        m_Socket.Close();
    }
    return RT_OK;
}

int CRtTransportTcp::Recv_i(char* aBuf, unsigned aLen) {
    int n = m_Socket.Recv(aBuf, aLen);
    if (n == 0) {
        RT_WARNING_TRACE_THIS("CRtTransportTcp::Recv_i, recv() 0! fd=" << m_Socket.GetHandle());
    } else if (n < 0 && !IsWouldBlock(errno)) {
        // Logging may change errno, and OnInput still has to read it, so it is saved and put back.
        int err = errno;
        RT_WARNING_TRACE_THIS("CRtTransportTcp::Recv_i, recv() failed! fd=" << m_Socket.GetHandle() << " err="
                                                                            << RtGetSystemErrorInfo(err));
        errno = err;
    }
    return n;
}

// Answers 0 after data was delivered, -2 when there was nothing to read, and -1 at the end of the
// stream or after a failed read.
int CRtTransportTcp::OnInput(int aFd) {
    (void)aFd;
    // One read per readiness: the reactor comes back while data remains.
    int n = Recv_i(s_RecvBuffer, kRecvBufferSize);
    if (n > 0) {
        unsigned count = static_cast<unsigned>(n);
        // The block wraps the shared buffer without copying; its bytes are overwritten by the next
        // read of whichever TCP transport comes next.
        CRtMessageBlock block(count, s_RecvBuffer, CRtMessageBlock::WRAPS_CALLER_DATA, count);
        AddReceivedBytes(count);
        if (m_pSink) m_pSink->OnReceive(block, this, nullptr);
        return 0;
    }
    // errno only means something after a failed read: the end of the stream leaves it stale.
    return n < 0 && IsWouldBlock(errno) ? -2 : -1;
}

// Three outcomes: all written, where aTake destroys the chain; RT_ERROR_PARTIAL_DATA, where the
// caller keeps the chain and waits for OnSend; another error, where the chain stays the caller's
// and its read position does not move.
int CRtTransportTcp::SendData(CRtMessageBlock& aData, int aFlush, int aTake, DataPriority aPriority,
                              int aNeedAck) {
    (void)aFlush;
    (void)aPriority;
    (void)aNeedAck;
    if (m_Socket.GetHandle() == RT_INVALID_HANDLE) return RT_ERROR_NOT_AVAILABLE;
    // Refused before the chain is touched, so newer data cannot slip in ahead of a rest still
    // owed.
    if (m_bWriteBlocked) return RT_ERROR_PARTIAL_DATA;

    unsigned sent = 0;
    int rv = Send_i(aData, sent);
    // Counted before the result is checked, as earlier rounds may have written bytes before one
    // failed.
    AddSentBytes(sent);
    if (RT_FAILED(rv)) return rv;
    if (m_bWriteBlocked) {
        // Of 3000 bytes with 1200 accepted, the read position moves by 1200 and the caller offers
        // the other 1800 again.
        aData.AdvanceChainedReadPtr(sent);
        WaitWritable_i();
        return RT_ERROR_PARTIAL_DATA;
    }
    if (aTake) aData.DestroyChained();
    return RT_OK;
}

// Writes the chain in rounds and adds up aSent over them. RT_OK also covers a full socket; the
// caller tells the two apart by m_bWriteBlocked.
int CRtTransportTcp::Send_i(CRtMessageBlock const& aData, unsigned& aSent) {
    for (CRtMessageBlock const* next = &aData; next;) {
        unsigned offered = 0;
        CRtMessageBlock const* remainder = nullptr;
        // FillIov reports the bytes it gathered in offered and where to go on in remainder: 2500
        // segments take rounds of 1024, 1024 and 452.
        unsigned count = next->FillIov(s_SendIov, kMaxIovPerWrite, offered, remainder);
        // Nothing left to write, as with an empty chain, counts as success.
        if (count == 0) break;

        ssize_t n = WriteIov_i(count);
        if (n < 0) {
            if (IsWouldBlock(errno)) {
                m_bWriteBlocked = true;
                return RT_OK;
            }
            RT_WARNING_TRACE_THIS(
                "CRtTransportTcp::SendData, sendv() failed! err=" << RtGetSystemErrorInfo(errno));
            return RT_ERROR_NETWORK_SOCKET_ERROR;
        }
        aSent += static_cast<unsigned>(n);
        // A short write, say 3000 of 5000, means the socket is full; trying the rest now would
        // gain nothing.
        if (static_cast<unsigned>(n) < offered) {
            m_bWriteBlocked = true;
            return RT_OK;
        }
        next = remainder;
    }
    return RT_OK;
}

ssize_t CRtTransportTcp::WriteIov_i(unsigned aCount) {
    // MSG_NOSIGNAL: a peer that has gone must not raise SIGPIPE. A single segment skips the
    // message header the kernel would otherwise copy in.
    if (aCount == 1)
        return ::send(m_Socket.GetHandle(), s_SendIov[0].iov_base, s_SendIov[0].iov_len, MSG_NOSIGNAL);
    // Zeroed, so there is no destination address and no control data; the socket is already
    // connected.
    msghdr msg = msghdr();
    msg.msg_iov = s_SendIov;
    msg.msg_iovlen = aCount;
    return ::sendmsg(m_Socket.GetHandle(), &msg, MSG_NOSIGNAL);
}

// Sends are refused until OnOutput runs, so this registration is what gets them going again.
void CRtTransportTcp::WaitWritable_i() {
    int rv = m_pReactor->RegisterHandler(this, IRtEventHandler::READ_MASK | IRtEventHandler::WRITE_MASK);
    if (RT_FAILED(rv) && rv != RT_ERROR_FOUND)
        RT_ERROR_TRACE_THIS("RegisterHandler IRtEventHandler::WRITE_MASK failed");
}

int CRtTransportTcp::OnOutput(int aFd) {
    // Lets OnTimer call in at any time: without a blocked write or a handle nothing happens.
    if (!m_bWriteBlocked || m_Socket.GetHandle() == RT_INVALID_HANDLE) return 0;
    RT_INFO_TRACE_THIS("CRtTransportTcp::OnOutput, fd=" << aFd);
    // Cleared before OnSend, because the sink may send from inside it and would be refused
    // otherwise.
    m_bWriteBlocked = false;
    // Also before OnSend: if the sink fills the socket again, WaitWritable_i registers anew, and a
    // later removal would undo that.
    if (RT_FAILED(m_pReactor->RemoveHandler(this, IRtEventHandler::WRITE_MASK)))
        RT_ERROR_TRACE("RemoveHandler IRtEventHandler::WRITE_MASK failed");
    if (m_pSink) m_pSink->OnSend(this, nullptr);
    return 0;
}

void CRtTransportTcp::OnTimer(CRtTimerWrapper* aId) {
    (void)aId;
    OnOutput(m_Socket.GetHandle());
}

int CRtTransportTcp::SetOption(unsigned aCommand, void* aArg) {
    RT_ASSERTE_RETURN(aArg, RT_ERROR_INVALID_ARG);
    switch (aCommand) {
        case RT_OPT_TRANSPORT_FD:
            return ForgetHandle_i(*static_cast<int*>(aArg));
        case RT_OPT_TRANSPORT_PEER_ADDR:
            // Takes effect only with a nonzero port; an address with port 0 makes GetPeerAddr_i
            // ask the socket again.
            m_PeerAddrOverride = *static_cast<CRtInetAddr*>(aArg);
            return RT_OK;
        case RT_OPT_TRANSPORT_TCP_KEEPALIVE:
            return SetKeepAlive_i(*static_cast<unsigned*>(aArg));
        case RT_OPT_TRANSPORT_RCV_BUF_LEN:
            return SetSocketOption_i(SOL_SOCKET, SO_RCVBUF, *static_cast<int*>(aArg), "SO_RCVBUF");
        case RT_OPT_TRANSPORT_SND_BUF_LEN:
            return SetSocketOption_i(SOL_SOCKET, SO_SNDBUF, *static_cast<int*>(aArg), "SO_SNDBUF");
        case RT_OPT_TRANSPORT_TOS:
            return SetTos2Socket(m_Socket, aArg);
        default:
            RT_WARNING_TRACE_THIS("CRtTransportTcp::SetOption, unknow aCommand=" << aCommand
                                                                                 << " aArg=" << aArg);
            return RT_ERROR_INVALID_ARG;
    }
}

int CRtTransportTcp::ForgetHandle_i(int hdNew) {
    RT_ASSERTE_RETURN(hdNew == RT_INVALID_HANDLE, RT_ERROR_INVALID_ARG);
    // The reactor must not keep calling us for a descriptor that now belongs to another owner.
    if (m_Socket.GetHandle() != RT_INVALID_HANDLE)
        m_pReactor->RemoveHandler(this, IRtEventHandler::ALL_EVENTS_MASK);
    // The descriptor stays open for its new owner. From here on Close_t does nothing and SendData
    // answers RT_ERROR_NOT_AVAILABLE.
    m_Socket.SetHandle(RT_INVALID_HANDLE);
    return RT_OK;
}

int CRtTransportTcp::SetKeepAlive_i(unsigned aSeconds) {
    int on = aSeconds ? 1 : 0;
    if (m_Socket.SetOption(SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on)) == -1) {
        RT_ERROR_TRACE_THIS("CRtTransportTcp::SetOption, SetOption(SO_KEEPALIVE) failed! dwTime="
                            << aSeconds << " err=" << errno);
        return RT_ERROR_NETWORK_SOCKET_ERROR;
    }
    // With 0 seconds keep-alive is now off and no idle time is set; 300 would go on to ask for a
    // first probe after 300 idle seconds.
    if (!on) return RT_OK;
    // The idle time before the first probe; the system keeps its probe interval and count.
    int idle = static_cast<int>(aSeconds);
    if (m_Socket.SetOption(IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof(idle)) == -1) {
        RT_ERROR_TRACE_THIS("CRtTransportTcp::SetOption, SetOption(TCP_KEEPIDLE) failed! dwTime="
                            << aSeconds << " err=" << errno);
        return RT_ERROR_NETWORK_SOCKET_ERROR;
    }
    return RT_OK;
}

int CRtTransportTcp::SetSocketOption_i(int aLevel, int aName, int aValue, char const* aText) {
    if (m_Socket.SetOption(aLevel, aName, &aValue, sizeof(aValue)) == -1) {
        RT_ERROR_TRACE_THIS("CRtTransportTcp::SetOption, SetOption(" << aText << ") failed! err=" << errno);
        return RT_ERROR_NETWORK_SOCKET_ERROR;
    }
    return RT_OK;
}

int CRtTransportTcp::GetOption(unsigned aCommand, void* aArg) {
    RT_ASSERTE_RETURN(aArg, RT_ERROR_INVALID_ARG);
    switch (aCommand) {
        case RT_OPT_TRANSPORT_FIO_NREAD:
            return CheckGet_i(m_Socket.Control(FIONREAD, aArg), "(RT_OPT_TRANSPORT_FIO_NREAD)");
        case RT_OPT_TRANSPORT_FD:
            *static_cast<int*>(aArg) = m_Socket.GetHandle();
            return RT_OK;
        case RT_OPT_TRANSPORT_LOCAL_ADDR:
            return CheckGet_i(m_Socket.GetLocalAddr(*static_cast<CRtInetAddr*>(aArg)),
                              "(RT_OPT_TRANSPORT_LOCAL_ADDR)");
        case RT_OPT_TRANSPORT_PEER_ADDR:
            return GetPeerAddr_i(*static_cast<CRtInetAddr*>(aArg));
        case RT_OPT_TRANSPORT_SOCK_ALIVE:
            return IsAlive_i(*static_cast<int*>(aArg));
        case RT_OPT_TRANSPORT_TRAN_TYPE:
            *static_cast<unsigned*>(aArg) = RT_TRANSPORT_TYPE_TCP;
            return RT_OK;
        // Linux doubles a buffer size when it is set and reports the doubled value, so the answer
        // can differ from what was set.
        case RT_OPT_TRANSPORT_RCV_BUF_LEN:
            return GetSocketOption_i(SO_RCVBUF, *static_cast<int*>(aArg), "GetOption(SO_RCVBUF)");
        case RT_OPT_TRANSPORT_SND_BUF_LEN:
            return GetSocketOption_i(SO_SNDBUF, *static_cast<int*>(aArg), "GetOption(SO_SNDBUF)");
        default:
            // The byte rates are answered by the base, which also rejects unknown commands.
            return CRtTransportBase::GetOption(aCommand, aArg);
    }
}

int CRtTransportTcp::CheckGet_i(int aResult, char const* aText) {
    if (aResult != -1) return RT_OK;
    RT_WARNING_TRACE_THIS("CRtTransportTcp::GetOption, " << aText << " failed! err=" << errno);
    return RT_ERROR_NETWORK_SOCKET_ERROR;
}

int CRtTransportTcp::GetPeerAddr_i(CRtInetAddr& aAddr) {
    if (m_PeerAddrOverride.GetPort() != 0) {
        aAddr = m_PeerAddrOverride;
        return RT_OK;
    }
    return CheckGet_i(m_Socket.GetRemoteAddr(aAddr), "(RT_OPT_TRANSPORT_PEER_ADDR)");
}

int CRtTransportTcp::GetSocketOption_i(int aName, int& aValue, char const* aText) {
    int length = sizeof(aValue);
    return CheckGet_i(m_Socket.GetOption(SOL_SOCKET, aName, &aValue, &length), aText);
}

int CRtTransportTcp::IsAlive_i(int& aAlive) {
    aAlive = 0;
    if (m_Socket.GetHandle() == RT_INVALID_HANDLE) return RT_ERROR_NOT_INITIALIZED;
    char byte;
    // MSG_DONTWAIT: the probe never blocks, whatever mode the socket is in.
    int n = m_Socket.Recv(&byte, 1, MSG_PEEK | MSG_DONTWAIT);
    // A waiting byte or an idle connection counts as alive, an orderly end or another error as
    // dead. The peeked byte stays for OnInput; unread data hides an end of stream behind it.
    aAlive = (n > 0 || (n < 0 && IsWouldBlock(errno))) ? 1 : 0;
    return RT_OK;
}
