/*
 * Exchanges datagrams over a loopback socket and finds free ports by binding to them. The probing
 * sockets are closed before the answer is returned, so a port reported free is not reserved and
 * may be taken before the caller binds it.
 */
#include "UdpPeer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace rttest {

namespace {

// Larger than the biggest UDP payload over IPv4 (65507 bytes), so Recv does not truncate a
// datagram.
constexpr size_t kMaxDatagram = 65536;

sockaddr_in Loopback(unsigned short aPort) {
    sockaddr_in addr = sockaddr_in();
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(aPort);
    return addr;
}

}  // namespace

CUdpPeer::CUdpPeer() {
    m_nFd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (m_nFd == -1) return;
    m_Addr = Loopback(0);
    socklen_t len = sizeof(m_Addr);
    // getsockname replaces port 0 with the chosen one, which Port then reports.
    if (::bind(m_nFd, reinterpret_cast<sockaddr*>(&m_Addr), sizeof(m_Addr)) == -1 ||
        ::getsockname(m_nFd, reinterpret_cast<sockaddr*>(&m_Addr), &len) == -1)
        Close();
}

CUdpPeer::~CUdpPeer() {
    Close();
}

void CUdpPeer::Close() {
    if (m_nFd != -1) ::close(m_nFd);
    // Lets the destructor follow an explicit Close without closing the descriptor twice.
    m_nFd = -1;
}

bool CUdpPeer::SendTo(unsigned short aPort, std::string const& aData) const {
    sockaddr_in to = Loopback(aPort);
    ssize_t n = ::sendto(m_nFd, aData.data(), aData.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    return n == static_cast<ssize_t>(aData.size());
}

bool CUdpPeer::Recv(std::string& aData, unsigned short* aFromPort, int aMsec) const {
    pollfd pfd = {m_nFd, POLLIN, 0};
    if (::poll(&pfd, 1, aMsec) != 1) return false;
    std::vector<char> buffer(kMaxDatagram);
    sockaddr_in from = sockaddr_in();
    socklen_t len = sizeof(from);
    ssize_t n = ::recvfrom(m_nFd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
    // Zero is no failure: an empty datagram gives an empty aData and true.
    if (n < 0) return false;
    aData.assign(buffer.data(), static_cast<size_t>(n));
    if (aFromPort) *aFromPort = ntohs(from.sin_port);
    return true;
}

unsigned short FreeUdpPort() {
    CUdpPeer probe;
    // The port is read before probe's destructor releases it.
    return probe.Port();
}

bool UdpPortTaken(unsigned short aPort) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr = sockaddr_in();
    addr.sin_family = AF_INET;
    addr.sin_port = htons(aPort);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool taken = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0;
    close(fd);
    return taken;
}

unsigned short FreeEvenUdpPortPair() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned short port = FreeUdpPort();
        // An even port is at most 65534, so port + 1 stays in range. An odd one fails the first
        // test and costs an attempt.
        if (port % 2 == 0 && !UdpPortTaken(port + 1)) return port;
    }
    return 0;
}

}  // namespace rttest
