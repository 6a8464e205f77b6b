/*
 * Wraps the socket calls around one descriptor, where -1 means none. Opening first closes what was
 * held, and a failure after the socket exists closes it again while keeping the errno of the call
 * that failed. The stream and datagram classes only choose the socket type and whether to bind. A
 * local address lookup stands apart from the classes.
 */
#include "RtSocket.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <netdb.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

#include "RtLog.h"

int RT_IPC_SAP::Control(int aCmd, void* aArg) const {
    return ::ioctl(m_Handle, aCmd, aArg);
}

int RT_IPC_SAP::Enable(int aValue) const {
    if (aValue != NON_BLOCK) {
        RT_ERROR_TRACE("RT_IPC_SAP::Enable, aValue=" << aValue);
        return -1;
    }
    return SetStatusFlag(O_NONBLOCK, true);
}

int RT_IPC_SAP::Disable(int aValue) const {
    if (aValue != NON_BLOCK) {
        RT_ERROR_TRACE("RT_IPC_SAP::Disable, aValue=" << aValue);
        return -1;
    }
    return SetStatusFlag(O_NONBLOCK, false);
}

int RT_IPC_SAP::SetStatusFlag(int aFlag, bool aOn) const {
    // The flags are read first and written back with one bit changed, so the other status flags
    // survive.
    int nFlags = ::fcntl(m_Handle, F_GETFL, 0);
    if (nFlags == -1) return -1;
    nFlags = aOn ? (nFlags | aFlag) : (nFlags & ~aFlag);
    return ::fcntl(m_Handle, F_SETFL, nFlags) == -1 ? -1 : 0;
}

int CRtSocketBase::Open(int aFamily, int aType, int aProtocol, int aReuseAddr) {
    Close();
    m_Handle = ::socket(aFamily, aType, aProtocol);
    if (m_Handle == -1) return -1;
    // The option has to be set before bind to have an effect, so it is done here and not left to
    // OpenAndBind.
    if (aFamily != AF_UNIX && aReuseAddr) {
        int nOne = 1;
        if (SetOption(SOL_SOCKET, SO_REUSEADDR, &nOne, sizeof(nOne)) == -1) return CloseKeepErrno();
    }
    return 0;
}

int CRtSocketBase::Close(int aReason) {
    (void)aReason;
    if (m_Handle == -1) return 0;
    int rv = ::close(m_Handle);
    // Forgotten even when close fails: the number may soon belong to another open file, and a
    // second close would hit that one.
    m_Handle = -1;
    return rv;
}

int CRtSocketBase::CloseKeepErrno() {
    // close may overwrite errno, and callers need the reason of the first failure.
    int nErr = errno;
    Close();
    errno = nErr;
    return -1;
}

int CRtSocketBase::OpenAndBind(int aType, int aReuseAddr, CRtInetAddr const& aLocal) {
    if (CRtSocketBase::Open(AF_INET, aType, 0, aReuseAddr) == -1) return -1;
    if (::bind(m_Handle, aLocal.GetPtr(), static_cast<socklen_t>(aLocal.GetSize())) == -1)
        return CloseKeepErrno();
    return 0;
}

int CRtSocketBase::GetLocalAddr(CRtInetAddr& aAddr) const {
    // In: the room in aAddr. The length the system writes back is not passed on.
    socklen_t nSize = static_cast<socklen_t>(aAddr.GetSize());
    return ::getsockname(m_Handle, aAddr.GetPtr(), &nSize);
}

int CRtSocketBase::GetRemoteAddr(CRtInetAddr& aAddr) const {
    socklen_t nSize = static_cast<socklen_t>(aAddr.GetSize());
    return ::getpeername(m_Handle, aAddr.GetPtr(), &nSize);
}

// A request for 3000000000 bytes is cut to INT_MAX, 2147483647. On a stream socket, 0 for a
// nonzero request means the peer has finished sending.
int CRtSocketBase::Recv(char* aBuf, unsigned aLen, int aFlag) const {
    // The count must fit the int result.
    size_t nLen = std::min<size_t>(aLen, INT_MAX);
    return static_cast<int>(::recv(m_Handle, aBuf, nLen, aFlag));
}

int CRtSocketBase::SetOption(int aLevel, int aOption, void const* aOptval, int aOptlen) const {
    return ::setsockopt(m_Handle, aLevel, aOption, aOptval, static_cast<socklen_t>(aOptlen));
}

int CRtSocketBase::GetOption(int aLevel, int aOption, void* aOptval, int* aOptlen) const {
    // The system call wants a socklen_t, so the caller's int is copied in before the call and back
    // out after it, also when the call fails.
    socklen_t nLen = static_cast<socklen_t>(*aOptlen);
    int rv = ::getsockopt(m_Handle, aLevel, aOption, aOptval, &nLen);
    *aOptlen = static_cast<int>(nLen);
    return rv;
}

int CRtSocketStream::Open(int aReuseAddr) {
    return CRtSocketBase::Open(AF_INET, SOCK_STREAM, 0, aReuseAddr);
}

int CRtSocketStream::Open(int aReuseAddr, CRtInetAddr const& aLocal) {
    return OpenAndBind(SOCK_STREAM, aReuseAddr, aLocal);
}

int CRtSocketDgram::Open(CRtInetAddr const& aLocal) {
    return OpenAndBind(SOCK_DGRAM, 0, aLocal);
}

unsigned int RtGetLocalIP() {
    char szName[256];
    if (::gethostname(szName, sizeof(szName)) != 0) return 0;
    // A name cut to fit the buffer may come back without a terminator.
    szName[sizeof(szName) - 1] = '\0';
    hostent* pHost = ::gethostbyname(szName);
    // The length check matches the four bytes copied below. The result of gethostbyname lies in
    // storage that a later call may overwrite, so the address is copied out.
    if (!pHost || pHost->h_addrtype != AF_INET || pHost->h_length != 4 || !pHost->h_addr_list[0]) return 0;
    unsigned int nIp;
    ::memcpy(&nIp, pHost->h_addr_list[0], sizeof(nIp));
    return nIp;
}
