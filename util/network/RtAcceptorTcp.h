// CRtAcceptorTcp: a listening TCP socket under the network thread's reactor; every accepted peer
// reaches the sink as a connected CRtTransportTcp. Network thread only.
#pragma once

#include "RtAcceptorBase.h"
#include "RtReactor.h"
#include "RtSocket.h"

class CRtAcceptorTcp : public CRtAcceptorBase, public IRtEventHandler {
public:
    CRtAcceptorTcp();
    ~CRtAcceptorTcp() override;

    // IRtAcceptor: 10003 while listening, 10008 without a sink, 20001 when the socket cannot be
    // opened, bound or set listening, else the reactor's code; a failed start leaves the acceptor idle.
    int StartListen(IRtAcceptorConnectorSink* aSink, CRtInetAddr const& aLocal) override;
    // Closes the listening socket and forgets the sink; always 0.
    int StopListen(int aReason) override;

    // IRtEventHandler
    int GetHandle() const override;
    // Accepts one peer per readiness; always 0.
    int OnInput(int aFd) override;
    int OnClose(int aFd, MASK aMask) override;

private:
    int Listen_i(CRtInetAddr const& aLocal);
    void Indicate_i(IRtTransport* aTransport);

    CRtSocketStream m_Socket;
};
