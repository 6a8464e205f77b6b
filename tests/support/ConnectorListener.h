// Loopback TCP listeners for connector tests: a plain POSIX listening socket on 127.0.0.1 that
// accepts on request, can be made to leave new connects pending, and a port that refuses.
#pragma once

#include <netinet/in.h>

#include <vector>

namespace rttest {

class CConnectorListener {
public:
    // Bound to 127.0.0.1 on a port of the system's choice; aBacklog as listen takes it.
    explicit CConnectorListener(int aBacklog = 16);
    ~CConnectorListener();
    CConnectorListener(CConnectorListener const&) = delete;
    CConnectorListener& operator=(CConnectorListener const&) = delete;

    bool IsOk() const { return m_nFd != -1; }
    // Host order.
    unsigned short Port() const { return ntohs(m_Addr.sin_port); }
    // One accepted, blocking socket, waiting up to aMsec (poll, not a sleep); -1 on time-out.
    // The caller closes it.
    int Accept(int aMsec = 5000);
    // Connects plain sockets until one stays pending: the accept queue is then full and the system
    // drops further connect requests, so connects to this port neither succeed nor fail. Each try
    // waits at most aMsec for its answer; false when the queue never filled.
    bool FillBacklog(int aMsec = 200);

private:
    int m_nFd = -1;
    sockaddr_in m_Addr = sockaddr_in();
    std::vector<int> m_Fillers;
};

// A port on 127.0.0.1 that nothing listened on a moment ago, so a connect there is refused.
unsigned short RefusingTcpPort();

}  // namespace rttest
