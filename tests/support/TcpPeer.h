// Loopback TCP peers for transport tests: connected pairs of plain POSIX sockets on 127.0.0.1,
// and blocking helpers to read and write the peer's end.
#pragma once

#include <string>

namespace rttest {

struct CTcpPairOptions {
    // SO_RCVBUF of the peer's end before the connection is made (0: system default).
    int m_nPeerRcvBuf = 0;
};

// A connected pair: the near end non-blocking (for the code under test), the peer's end blocking.
class CTcpPair {
public:
    explicit CTcpPair(CTcpPairOptions const& aOptions = CTcpPairOptions());
    ~CTcpPair();
    CTcpPair(CTcpPair const&) = delete;
    CTcpPair& operator=(CTcpPair const&) = delete;

    bool IsOk() const { return m_nNear != -1 && m_nPeer != -1; }
    // Hands the near end over: the pair no longer closes it.
    int TakeNear();
    int Peer() const { return m_nPeer; }
    void ClosePeer();

private:
    int m_nNear = -1;
    int m_nPeer = -1;
};

// Reads exactly aCount bytes from a blocking socket; fewer when the stream ends or fails, or when
// nothing arrives for 5 s (so a broken test fails instead of hanging).
std::string ReadExactly(int aFd, size_t aCount);
// Writes all of aData to a blocking socket; false on failure.
bool WriteAll(int aFd, std::string const& aData);
// Waits up to aMsec for the descriptor to become writable (poll, not a sleep).
bool WaitWritable(int aFd, int aMsec);

}  // namespace rttest
