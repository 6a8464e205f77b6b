// CRtTransportTcpTunnel: the TCP transport of a socket tunnelled through a proxy. Bytes that came
// in behind the proxy's reply, before the tunnel was handed over, reach the sink first.
#pragma once

#include "RtString.h"
#include "RtTransportTcp.h"

class CRtTransportTcpTunnel : public CRtTransportTcp {
public:
    CRtTransportTcpTunnel(IRtReactor* aReactor, CRtString const& aEarlyData);

    // The early bytes, if any, then the socket's own.
    int OnInput(int aFd) override;

protected:
    // Once open, the early bytes are delivered from the reactor loop.
    int Open_t() override;

private:
    CRtString m_strEarlyData;
};
