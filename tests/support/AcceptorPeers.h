// Plain POSIX clients for acceptor tests: blocking TCP connects to 127.0.0.1, waiting for the end
// of a stream, and a TCP port that nothing listens on.
#pragma once

#include <string>

namespace rttest {

// A blocking TCP socket connected to 127.0.0.1:aPort, or -1 with errno of the failed connect.
int ConnectTcp(unsigned short aPort);
// Waits up to aMsec for the peer to end the stream (poll, not a sleep); true on end of stream or reset.
bool WaitTcpEnd(int aFd, int aMsec = 5000);
// The port a socket is bound to (host order), 0 on failure.
unsigned short BoundPort(int aFd);
// A TCP port on 127.0.0.1 that was free a moment ago.
unsigned short FreeTcpPort();

}  // namespace rttest
