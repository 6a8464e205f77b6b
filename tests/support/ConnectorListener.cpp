/*
 * Provides loopback TCP ports that accept, leave a connection attempt unanswered, or refuse. The
 * listener takes a port the system picks and keeps it in m_Addr, where FillBacklog aims its own
 * connections until one gets no answer. Those sockets stay in m_Fillers until the destructor, so
 * the queue remains full unless Accept takes a connection out.
 */
#include "ConnectorListener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rttest {

namespace {

constexpr int kMaxFillers = 64;

sockaddr_in Loopback() {
    sockaddr_in addr = sockaddr_in();
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

// A TCP socket bound to 127.0.0.1 on a port of the system's choice; aAddr gets that port.
int BindLoopback(sockaddr_in& aAddr) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd == -1) return -1;
    // Port 0 here lets bind choose; getsockname then writes the chosen port into aAddr.
    aAddr = Loopback();
    socklen_t len = sizeof(aAddr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&aAddr), sizeof(aAddr)) == -1 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&aAddr), &len) == -1) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool WaitFor(int aFd, short aEvents, int aMsec) {
    pollfd pfd = {aFd, aEvents, 0};
    return ::poll(&pfd, 1, aMsec) == 1;
}

}  // namespace

CConnectorListener::CConnectorListener(int aBacklog) {
    m_nFd = BindLoopback(m_Addr);
    if (m_nFd != -1 && ::listen(m_nFd, aBacklog) == -1) {
        ::close(m_nFd);
        m_nFd = -1;
    }
}

CConnectorListener::~CConnectorListener() {
    for (int fd : m_Fillers) ::close(fd);
    if (m_nFd != -1) ::close(m_nFd);
}

int CConnectorListener::Accept(int aMsec) {
    if (m_nFd == -1 || !WaitFor(m_nFd, POLLIN, aMsec)) return -1;
    return ::accept(m_nFd, nullptr, nullptr);
}

bool CConnectorListener::FillBacklog(int aMsec) {
    for (int i = 0; i < kMaxFillers && m_nFd != -1; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd == -1) return false;
        m_Fillers.push_back(fd);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        // A nonblocking connect normally returns -1 while the handshake runs. Becoming writable
        // within aMsec means this attempt was settled, so the loop adds another.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&m_Addr), sizeof(m_Addr)) == 0) continue;
        // Unanswered: the system dropped the request, so the queue is full.
        if (!WaitFor(fd, POLLOUT, aMsec)) return true;
    }
    return false;
}

// Nothing listens on the port once the socket is closed, so connecting to it is refused until
// another program takes it. 0 means no port could be bound.
unsigned short RefusingTcpPort() {
    sockaddr_in addr;
    int fd = BindLoopback(addr);
    if (fd == -1) return 0;
    ::close(fd);
    return ntohs(addr.sin_port);
}

}  // namespace rttest
