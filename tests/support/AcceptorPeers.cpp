/*
 * Small POSIX socket helpers over IPv4 that report failure through their return value: they open a
 * connection, wait for a peer to finish, and look up or pick a port. FreeTcpPort binds port 0 and
 * lets BoundPort read back the number the kernel chose.
 */
#include "AcceptorPeers.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rttest {

namespace {

sockaddr_in Loopback(unsigned short aPort) {
    sockaddr_in addr = sockaddr_in();
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(aPort);
    return addr;
}

}  // namespace

int ConnectTcp(unsigned short aPort) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd == -1) return -1;
    sockaddr_in addr = Loopback(aPort);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) return fd;
    // close may overwrite errno, so the connect error is kept across it for the caller.
    int err = errno;
    ::close(fd);
    errno = err;
    return -1;
}

bool WaitTcpEnd(int aFd, int aMsec) {
    pollfd entry = {aFd, POLLIN, 0};
    char byte;
    // Data queued ahead of the end is read and dropped byte by byte; a timeout or poll error
    // leaves the loop with false.
    while (::poll(&entry, 1, aMsec) == 1) {
        ssize_t n = ::recv(aFd, &byte, 1, 0);
        if (n == 0 || (n == -1 && errno == ECONNRESET)) return true;
        if (n == -1) return false;
    }
    return false;
}

unsigned short BoundPort(int aFd) {
    sockaddr_in addr = sockaddr_in();
    socklen_t len = sizeof(addr);
    if (::getsockname(aFd, reinterpret_cast<sockaddr*>(&addr), &len) == -1) return 0;
    return ntohs(addr.sin_port);
}

unsigned short FreeTcpPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd == -1) return 0;
    sockaddr_in addr = Loopback(0);
    unsigned short port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) port = BoundPort(fd);
    ::close(fd);
    return port;
}

}  // namespace rttest
