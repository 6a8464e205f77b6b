// Loopback UDP peers for transport tests: a plain POSIX datagram socket on 127.0.0.1 that sends to
// and awaits datagrams from the code under test.
#pragma once

#include <netinet/in.h>

#include <string>

namespace rttest {

class CUdpPeer {
public:
    // Bound to 127.0.0.1 on a port of the system's choice.
    CUdpPeer();
    ~CUdpPeer();
    CUdpPeer(CUdpPeer const&) = delete;
    CUdpPeer& operator=(CUdpPeer const&) = delete;

    bool IsOk() const { return m_nFd != -1; }
    int Fd() const { return m_nFd; }
    // Host order.
    unsigned short Port() const { return ntohs(m_Addr.sin_port); }

    // One datagram to 127.0.0.1:aPort; false when the system refused it.
    bool SendTo(unsigned short aPort, std::string const& aData) const;
    // Waits up to aMsec for one datagram (poll, not a sleep); false on time-out. aFromPort gets the
    // sender's port when given.
    bool Recv(std::string& aData, unsigned short* aFromPort = nullptr, int aMsec = 5000) const;
    void Close();

private:
    int m_nFd = -1;
    sockaddr_in m_Addr = sockaddr_in();
};

// A port on 127.0.0.1 that was free a moment ago (nothing listens there now).
unsigned short FreeUdpPort();
// True once something else holds the UDP port aPort on 127.0.0.1 (a tool has opened its socket).
bool UdpPortTaken(unsigned short aPort);
// An even free port whose odd neighbour is free too, as an RTP receiver takes both; 0 when none.
unsigned short FreeEvenUdpPortPair();

}  // namespace rttest
