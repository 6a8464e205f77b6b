// CRtAcceptorUdp: listens through the shared UDP endpoint of a local address; every unknown sender
// reaches the sink as a new CRtTransportUdp, with this acceptor as id. Network thread only.
#pragma once

#include "RtAcceptorBase.h"
#include "RtEnsureSingleThread.h"
#include "RtInetAddr.h"

class CRtUdpEndpointManager;

class CRtAcceptorUdp : public CRtAcceptorBase, public CRtStopFlag {
public:
    CRtAcceptorUdp();
    ~CRtAcceptorUdp() override;

    // IRtAcceptor: the endpoint's result (10003 when the address has a listener already, 20001
    // when its socket cannot be opened).
    int StartListen(IRtAcceptorConnectorSink* aSink, CRtInetAddr const& aLocal) override;
    // Disconnects the accepted peers; always 0.
    int StopListen(int aReason) override;

    // Reliable-UDP listeners accept a sender only with its SYNC datagram; set before StartListen.
    void SetSyncOnly(int aSyncOnly) { m_nSyncOnly = aSyncOnly; }
    int GetSyncOnly() const { return m_nSyncOnly; }

private:
    CRtUdpEndpointManager* m_pEndpointManager;
    CRtInetAddr m_ListenAddr;
    int m_nSyncOnly;
};
