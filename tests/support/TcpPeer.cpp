/*
 * Builds a connected loopback pair within one thread: the listener's backlog lets the kernel
 * complete the connect, so the accept that follows finds the connection waiting. A failed step
 * leaves at least one end at -1, which IsOk reports. The read and write helpers loop because one
 * call may move only part of the data.
 */
#include "TcpPeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rttest {

namespace {

int OpenListener(CTcpPairOptions const& aOptions, sockaddr_in& aAddr) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd == -1) return -1;
    // Set before listen: accepted sockets inherit it and the window is sized from it.
    if (aOptions.m_nPeerRcvBuf > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &aOptions.m_nPeerRcvBuf, sizeof(aOptions.m_nPeerRcvBuf));
    aAddr = sockaddr_in();
    aAddr.sin_family = AF_INET;
    aAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(aAddr);
    // The bind asks for port 0, so the system picks one; getsockname writes it into aAddr for the
    // connect.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&aAddr), sizeof(aAddr)) == -1 || ::listen(fd, 1) == -1 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&aAddr), &len) == -1) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

CTcpPair::CTcpPair(CTcpPairOptions const& aOptions) {
    sockaddr_in addr;
    int listener = OpenListener(aOptions, addr);
    if (listener == -1) return;
    m_nNear = ::socket(AF_INET, SOCK_STREAM, 0);
    // The near end turns non-blocking only after this connect, which could otherwise return before
    // the connection is made.
    if (m_nNear != -1 && ::connect(m_nNear, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
        m_nPeer = ::accept(listener, nullptr, nullptr);
        ::fcntl(m_nNear, F_SETFL, ::fcntl(m_nNear, F_GETFL) | O_NONBLOCK);
    }
    ::close(listener);
}

CTcpPair::~CTcpPair() {
    if (m_nNear != -1) ::close(m_nNear);
    ClosePeer();
}

// IsOk turns false after this, though the connection lives on.
int CTcpPair::TakeNear() {
    int fd = m_nNear;
    m_nNear = -1;
    return fd;
}

void CTcpPair::ClosePeer() {
    if (m_nPeer != -1) ::close(m_nPeer);
    m_nPeer = -1;
}

std::string ReadExactly(int aFd, size_t aCount) {
    std::string data(aCount, '\0');
    size_t got = 0;
    while (got < aCount) {
        pollfd entry = {aFd, POLLIN, 0};
        // The limit restarts for each chunk, so a slow stream may take longer in all.
        if (::poll(&entry, 1, 5000) != 1) break;
        ssize_t n = ::recv(aFd, &data[got], aCount - got, 0);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    data.resize(got);
    return data;
}

bool WriteAll(int aFd, std::string const& aData) {
    size_t done = 0;
    while (done < aData.size()) {
        // MSG_NOSIGNAL makes a write to a closed connection return an error instead of raising
        // SIGPIPE, which would end the process.
        ssize_t n = ::send(aFd, aData.data() + done, aData.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool WaitWritable(int aFd, int aMsec) {
    pollfd pfd = {aFd, POLLOUT, 0};
    // An error or hang-up also makes poll return 1, so POLLOUT is tested as well.
    return ::poll(&pfd, 1, aMsec) == 1 && (pfd.revents & POLLOUT);
}

}  // namespace rttest
