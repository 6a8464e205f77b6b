/*
 * Builds a byte channel from a connected AF_UNIX stream socket pair, with index 0 for reading and
 * index 1 for writing. Open either gives both ends with their buffers sized or leaves both at -1,
 * the mark of a closed end that Close and a later Open rely on.
 */
#include "RtPipe.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "RtDebug.h"

namespace {

const unsigned kMaxBufferSize = 0xFFFF;

int SetNonBlocking(int aFd) {
    int nFlags = ::fcntl(aFd, F_GETFL, 0);
    if (nFlags == -1) return -1;
    // F_SETFL replaces the status flags, so the old ones are passed along.
    return ::fcntl(aFd, F_SETFL, nFlags | O_NONBLOCK) == -1 ? -1 : 0;
}

}  // namespace

CRtPipe::CRtPipe() : m_Handles{-1, -1} {}

CRtPipe::~CRtPipe() {
    Close();
}

int CRtPipe::Open(unsigned aSize) {
    RT_ASSERTE_RETURN(m_Handles[0] == -1 && m_Handles[1] == -1, RT_ERROR_ALREADY_INITIALIZED);
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, m_Handles) == -1) {
        m_Handles[0] = m_Handles[1] = -1;
        RT_ERROR_TRACE_THIS("CRtPipe::Open, socketpair() failed! err=" << errno);
        return -1;
    }

    // Clamped before the cast: a request of 100000 becomes 65535, and the int can't turn negative.
    int nSize = static_cast<int>(aSize > kMaxBufferSize ? kMaxBufferSize : aSize);
    if (::setsockopt(m_Handles[0], SOL_SOCKET, SO_RCVBUF, &nSize, sizeof(nSize)) == -1) {
        RT_ERROR_TRACE("CRtPipe::Open, setsockopt(0) failde! err=" << errno);
        Close();
        return RT_ERROR_NOT_AVAILABLE;
    }
    if (::setsockopt(m_Handles[1], SOL_SOCKET, SO_SNDBUF, &nSize, sizeof(nSize)) == -1) {
        RT_ERROR_TRACE("CRtPipe::Open, setsockopt(1) failde! err=" << errno);
        Close();
        return RT_ERROR_NOT_AVAILABLE;
    }
    return RT_OK;
}

int CRtPipe::Close() {
    int rv = RT_OK;
    for (int& fd : m_Handles) {
        if (fd == -1) continue;
        if (::close(fd) == -1) rv = RT_ERROR_NETWORK_SOCKET_ERROR;
        // Cleared even when close fails, so a second Close skips this end.
        fd = -1;
    }
    return rv;
}

int CRtPipe::SetReadNonBlocking() {
    return SetNonBlocking(m_Handles[0]);
}
